#pragma once
// Package files (".tovek"; the older ".qiv" is still read): a whole project
// in one file for a shipped game.
//
// Layout, little-endian, unpadded: a 32-byte header (magic "TVK1" or the
// older "QIV1", u32 version 1, u32 entry count, u64 TOC offset at byte 12,
// u64 TOC size at byte 20, u32 reserved), the entries' stored bytes one after
// another from byte 32, then the table of contents: per entry a u16 path
// length, the path, u64 data offset, u64 stored size, u64 size, u8
// compression (0 store, 1 zlib) and the u32 CRC-32 of the contents.
//
// An open package keeps the whole file in memory; every read checks the
// entry's range, its sizes and its CRC, so a damaged package gives an error
// line and never a crash.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class TovekCompression : uint8_t { Store = 0, Deflate = 1 };

inline constexpr uint32_t TOVEK_PACKAGE_VERSION = 1;
inline constexpr size_t TOVEK_HEADER_SIZE = 32;
// Files up to this size are always stored.
inline constexpr size_t TOVEK_STORE_LIMIT = 64;

struct TovekEntry {
  std::string path;
  int64_t dataOffset = 0;
  int64_t compressedSize = 0;
  int64_t uncompressedSize = 0;
  TovekCompression compression = TovekCompression::Store;
  uint32_t crc32 = 0;
};

// The bytes of a whole package file. Large files are held in memory that is
// not cleared first and may use huge pages, so that opening a big package
// costs little more than reading it.
class TovekBuffer {
 public:
  TovekBuffer() = default;
  ~TovekBuffer() { Release(); }
  TovekBuffer(TovekBuffer&& other) noexcept { *this = std::move(other); }
  TovekBuffer& operator=(TovekBuffer&& other) noexcept;
  TovekBuffer(const TovekBuffer&) = delete;
  TovekBuffer& operator=(const TovekBuffer&) = delete;

  // Room for `size` bytes of undefined contents; false when there is no memory.
  bool Allocate(size_t size);
  void SetSize(size_t size) { size_ = size <= capacity_ ? size : capacity_; }
  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  std::string_view view() const { return std::string_view(data_, size_); }

 private:
  void Release();
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool mapped_ = false;
};

struct TovekPackage {
  std::unordered_map<std::string, TovekEntry> entries;  // by package path
  TovekBuffer data;      // the whole file
  std::string filePath;  // where it was opened from
  bool isMemory = true;  // the package owns `data`
};

// Whether a path names a package file (".tovek" or ".qiv", any case).
bool Is_PackagePath(std::string_view path);

// Chooses which folder files go in: true keeps the file.
using TovekPackage_Filter = bool (*)(std::string_view packagePath, void* filterData);
// Files that go in from memory, by package path; they replace folder files of
// the same path.
using TovekPackage_ExtraFiles = std::map<std::string, std::string>;

// One file of a package to write: its bytes, or the disk file to read them
// from when `bytes` is empty.
struct TovekPackage_Source {
  std::string packagePath;
  std::string diskPath;
  std::string_view bytes;
};

// Packs every file below `dir` except hidden ones (any path component that
// begins with "."), filtered, plus the extra files, into `outPath`, written
// atomically. A folder file that cannot be read fails the build (logged with
// its name) and leaves any old package file as it was.
bool TovekPackage_CreateFromDirectory(const std::string& dir, const std::string& outPath, bool compress,
                                      TovekPackage_Filter filter = nullptr, void* filterData = nullptr,
                                      const TovekPackage_ExtraFiles* extraFiles = nullptr);
// Packs a prepared list of files.
bool TovekPackage_CreateFromFiles(const std::vector<TovekPackage_Source>& files, const std::string& outPath,
                                  bool compress);

// Reads a package file whole and opens it; null (logged) when it cannot be
// read or is not a valid package.
std::unique_ptr<TovekPackage> TovekPackage_Open(const std::string& path);
// Opens package bytes (copied into the package).
std::unique_ptr<TovekPackage> TovekPackage_OpenFromMemory(std::string_view bytes, const std::string& path = "");
// Opens package bytes, taking the buffer over.
std::unique_ptr<TovekPackage> TovekPackage_OpenBuffer(TovekBuffer bytes, const std::string& path);

// The contents of one entry; false (logged, unless the path is simply
// absent) when it is missing or damaged. A path is looked up as given with
// "\" turned into "/", then without its leading "." and "/" characters.
bool TovekPackage_ReadFile(const TovekPackage* package, std::string_view path, std::string* out);
bool TovekPackage_HasFile(const TovekPackage* package, std::string_view path);
const TovekEntry* TovekPackage_Find(const TovekPackage* package, std::string_view path);
void TovekPackage_Close(std::unique_ptr<TovekPackage>* package);
