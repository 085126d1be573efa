/*
 * Builds and reads single-file packages. Building gathers folder files and in-memory extras,
 * deflates each entry that is larger than the store limit and actually shrinks, appends the table
 * of contents, then patches the header with the table's offset and size before an atomic write.
 * Opening loads the whole file into a TovekBuffer (anonymous mapped memory from 1 MiB up), checks
 * magic, version and table bounds, and indexes the records by path. Reading an entry looks it up,
 * checks its range and sizes against the buffer, inflates in bounded steps when it is deflated,
 * and verifies the CRC before returning the contents.
 */
#include "engine/project/tovek_package.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>

#include "engine/base/log.h"
#include "engine/osx/files.h"
#include "engine/osx/osx.h"
#include "engine/base/text_case.h"

namespace {

constexpr char MAGIC[4] = {'T', 'V', 'K', '1'};
constexpr char LEGACY_MAGIC[4] = {'Q', 'I', 'V', '1'};
// Fixed bytes of one table record: the u16 path length plus 29 bytes of offset (8), stored size
// (8), size (8), compression (1) and CRC (4); the path itself comes on top.
constexpr size_t TOC_RECORD_FIXED = 2 + 29;
// zlib's deflate cannot expand data by more than about 1032 to 1, so a claim
// beyond that ratio is damage, not data.
constexpr uint64_t MAX_DEFLATE_RATIO = 1032;
// Output reserved before inflating when the claimed size is larger than this
// and far above the stored size; the buffer then grows with the real output.
constexpr uint64_t TRUSTED_RESERVE = 64ull << 20;
// zlib counts in 32-bit units; larger buffers go through in steps.
constexpr uint64_t ZLIB_STEP = 1ull << 30;

void put_u16(std::string* out, uint16_t v) {
  char b[2] = {(char)(v & 0xFF), (char)(v >> 8)};
  out->append(b, 2);
}
void put_u32(std::string* out, uint32_t v) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = (char)((v >> (8 * i)) & 0xFF);
  out->append(b, 4);
}
void put_u64(std::string* out, uint64_t v) {
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = (char)((v >> (8 * i)) & 0xFF);
  out->append(b, 8);
}
// Overwrites 8 bytes already in `out`; used for the header fields that are written as zero before
// the table's place is known.
void patch_u64(std::string* out, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) (*out)[at + (size_t)i] = (char)((v >> (8 * i)) & 0xFF);
}
// Builds the value from the highest byte down, so bytes {0x01, 0x02} read with bytes=2 give
// 0x0201.
uint64_t get_le(const char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | (unsigned char)p[i];
  return v;
}

// Empty contents get 0 both when building and when checking, so an empty entry always matches its
// stored CRC.
uint32_t crc_of(std::string_view bytes) {
  if (bytes.empty()) return 0;
  return (uint32_t)crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
}

// Buffers from this size on are mapped directly and asked for huge pages.
constexpr size_t MAPPED_BUFFER = 1u << 20;

}  // namespace

// Frees this buffer's own memory first, then takes the other's; the other is left empty and not
// mapped, so its destructor releases nothing.
TovekBuffer& TovekBuffer::operator=(TovekBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    mapped_ = other.mapped_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
    other.mapped_ = false;
  }
  return *this;
}

// Mapped memory goes back through munmap with the full capacity, not size_, which SetSize may have
// lowered.
void TovekBuffer::Release() {
  if (data_ && mapped_) ::munmap(data_, capacity_);
  else std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
  mapped_ = false;
}

// Any old memory is released first, so a failure leaves the buffer empty. A size of 0 still
// mallocs one byte, giving a non-null data pointer.
bool TovekBuffer::Allocate(size_t size) {
  Release();
  if (size >= MAPPED_BUFFER) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    ::madvise(p, size, MADV_HUGEPAGE);  // fewer page faults; a refusal changes nothing
    data_ = static_cast<char*>(p);
    mapped_ = true;
  } else {
    data_ = static_cast<char*>(std::malloc(size ? size : 1));
    if (!data_) return false;
  }
  size_ = capacity_ = size;
  return true;
}


namespace {

// Reads a package file whole: the bytes it had when opened (a package that
// changes meanwhile fails its checks later rather than being read torn).
bool read_package_file(const std::string& path, TovekBuffer* out) {
  size_t size = 0;
  int fd = File_OpenRegular(path, &size);
  if (fd < 0) return false;
  if (!out->Allocate(size)) {
    ::close(fd);
    return false;
  }
  int64_t done = File_ReadUpTo(fd, out->data(), size);
  ::close(fd);
  if (done < 0) return false;
  // A file that shrank after it was opened yields fewer bytes; the header and table checks then
  // reject the truncated package.
  out->SetSize((size_t)done);
  return true;
}

}  // namespace

namespace {

// Splits on "/" and tests each component; "a/.git/x" is hidden because ".git" starts with a dot.
// Empty components from "//" are skipped by the slash > start test.
bool is_hidden(std::string_view packagePath) {
  size_t start = 0;
  while (start <= packagePath.size()) {
    size_t slash = packagePath.find('/', start);
    if (slash == std::string_view::npos) slash = packagePath.size();
    if (slash > start && packagePath[start] == '.') return true;
    start = slash + 1;
  }
  return false;
}

bool inflate_entry(const TovekEntry& entry, std::string_view stored, std::string* out, int* zlibCode) {
  uint64_t want = (uint64_t)entry.uncompressedSize;
  uint64_t reserve = want;
  // A large claimed size with few stored bytes reserves less at first: want 1 GiB from 1 MiB
  // stored gives max(64 MiB, 16 MiB) = 64 MiB. The buffer then grows with the real output.
  if (want > TRUSTED_RESERVE && want / 16 > stored.size()) reserve = std::max<uint64_t>(TRUSTED_RESERVE, stored.size() * 16);
  out->resize((size_t)reserve);

  z_stream z{};
  *zlibCode = inflateInit(&z);
  if (*zlibCode != Z_OK) return false;
  size_t inAt = 0, outAt = 0;
  int rc = Z_OK;
  while (true) {
    // Input goes to zlib in chunks of at most ZLIB_STEP because avail_in is a 32-bit count.
    if (z.avail_in == 0 && inAt < stored.size()) {
      size_t step = (size_t)std::min<uint64_t>(stored.size() - inAt, ZLIB_STEP);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data() + inAt));
      z.avail_in = (uInt)step;
      inAt += step;
    }
    // Output is full: at the claimed size any further output means the claim is wrong. Below it
    // the buffer doubles (at least 64 KiB), capped at the claimed size.
    if (outAt == out->size()) {
      if (outAt >= want) {
        rc = Z_BUF_ERROR;  // more output than the entry claims
        break;
      }
      out->resize((size_t)std::min<uint64_t>(want, std::max<uint64_t>(outAt * 2, 65536)));
    }
    size_t room = (size_t)std::min<uint64_t>(out->size() - outAt, ZLIB_STEP);
    z.next_out = reinterpret_cast<Bytef*>(out->data() + outAt);
    z.avail_out = (uInt)room;
    uInt inBefore = z.avail_in;
    rc = inflate(&z, Z_NO_FLUSH);
    size_t produced = room - z.avail_out;
    outAt += produced;
    if (rc == Z_STREAM_END) break;
    // Without this, a truncated stream would loop forever: zlib keeps reporting Z_BUF_ERROR while
    // neither producing output nor taking input.
    if (rc == Z_BUF_ERROR && produced == 0 && z.avail_in == inBefore) break;  // the input ran out
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  inflateEnd(&z);
  out->resize(outAt);
  if (rc == Z_STREAM_END) {
    *zlibCode = Z_OK;
    return true;
  }
  *zlibCode = rc == Z_OK ? Z_BUF_ERROR : rc;
  return false;
}

}  // namespace

bool Is_PackagePath(std::string_view path) {
  return Text_EndsWithFold(path, ".tovek") || Text_EndsWithFold(path, ".qiv");
}

bool TovekPackage_CreateFromDirectory(const std::string& dir, const std::string& outPath, bool compress,
                                      TovekPackage_Filter filter, void* filterData,
                                      const TovekPackage_ExtraFiles* extraFiles) {
  std::error_code ec;
  // The absolute, normalized root with a trailing slash means the prefix test only matches files
  // inside it and the cut leaves a relative package path.
  std::filesystem::path absolute = std::filesystem::absolute(dir, ec);
  if (ec) return false;
  std::string root = absolute.lexically_normal().string();
  if (root.empty()) return false;
  if (root.back() != '/') root.push_back('/');

  std::vector<TovekPackage_Source> list;
  for (const std::string& file : walk_files(root)) {
    if (file.size() <= root.size() || file.compare(0, root.size(), root) != 0) continue;
    std::string packagePath = file.substr(root.size());
    std::replace(packagePath.begin(), packagePath.end(), '\\', '/');
    if (is_hidden(packagePath)) continue;
    if (filter && !filter(packagePath, filterData)) continue;
    // A folder file with the same path as an extra file is skipped; the extra file is added after
    // the loop instead.
    if (extraFiles && extraFiles->count(packagePath)) continue;
    list.push_back(TovekPackage_Source{std::move(packagePath), file, {}});
  }
  if (extraFiles) {
    for (const auto& [packagePath, bytes] : *extraFiles) list.push_back(TovekPackage_Source{packagePath, "", bytes});
  }
  return TovekPackage_CreateFromFiles(list, outPath, compress);
}

bool TovekPackage_CreateFromFiles(const std::vector<TovekPackage_Source>& files, const std::string& outPath,
                                  bool compress) {
  // The header holds the entry count as u32 and each path length as u16, so larger values are
  // refused before anything is written.
  if (files.size() > std::numeric_limits<uint32_t>::max()) {
    Log_Error("[TovekPackage] Too many files for one package (%zu)", files.size());
    return false;
  }
  uint64_t estimate = TOVEK_HEADER_SIZE;
  for (const TovekPackage_Source& f : files) {
    if (f.packagePath.size() > std::numeric_limits<uint16_t>::max()) {
      Log_Error("[TovekPackage] Package path too long (%zu bytes): %.120s...", f.packagePath.size(),
                f.packagePath.c_str());
      return false;
    }
    uint64_t size = f.bytes.size();
    struct stat st;
    // The estimate only sizes the reservation; a disk file that cannot be stat'ed counts as 0
    // here, and a failed read stops the build further down.
    if (f.bytes.empty() && !f.diskPath.empty() && ::stat(f.diskPath.c_str(), &st) == 0) size = (uint64_t)st.st_size;
    estimate += size + TOC_RECORD_FIXED + f.packagePath.size();
  }

  std::string out;
  // A failed reservation (too large or no memory) is ignored; appending still works.
  try {
    out.reserve((size_t)estimate + 1024);
  } catch (const std::exception&) {
    // Grows as it goes instead.
  }
  // Header with zero placeholders: the TOC offset at byte 12 and TOC size at byte 20 are patched
  // after the data, and the reserved u32 ends at byte 32.
  out.append(MAGIC, 4);
  put_u32(&out, TOVEK_PACKAGE_VERSION);
  put_u32(&out, (uint32_t)files.size());
  put_u64(&out, 0);
  put_u64(&out, 0);
  put_u32(&out, 0);

  std::vector<TovekEntry> entries;
  entries.reserve(files.size());
  std::string scratch;
  for (const TovekPackage_Source& f : files) {
    std::string_view contents = f.bytes;
    if (contents.empty() && !f.diskPath.empty()) {
      // scratch is reused for every disk file, so `contents` is only valid until the next file is
      // read.
      if (!File_ReadAll(f.diskPath, &scratch)) {
        Log_Error("[TovekPackage] Cannot read '%s' (%s); package '%s' was not built", f.diskPath.c_str(),
                  std::strerror(errno), outPath.c_str());
        return false;
      }
      contents = scratch;
    }
    TovekEntry entry;
    entry.path = f.packagePath;
    // The entry's bytes start where the output currently ends; the first entry starts at byte 32.
    entry.dataOffset = (int64_t)out.size();
    entry.uncompressedSize = (int64_t)contents.size();
    entry.crc32 = crc_of(contents);
    bool deflated = false;
    if (compress && contents.size() > TOVEK_STORE_LIMIT) {
      size_t start = out.size();
      uLongf bound = compressBound((uLong)contents.size());
      out.resize(start + bound);
      uLongf length = bound;
      int rc = ::compress(reinterpret_cast<Bytef*>(out.data() + start), &length,
                          reinterpret_cast<const Bytef*>(contents.data()), (uLong)contents.size());
      // Compressed output is kept only when strictly smaller; a 100-byte file that deflates to 110
      // bytes is cut back and stored as is.
      if (rc == Z_OK && length < contents.size()) {
        out.resize(start + length);
        entry.compression = TovekCompression::Deflate;
        entry.compressedSize = (int64_t)length;
        deflated = true;
      } else {
        out.resize(start);
      }
    }
    if (!deflated) {
      out.append(contents);
      entry.compression = TovekCompression::Store;
      entry.compressedSize = (int64_t)contents.size();
    }
    entries.push_back(std::move(entry));
  }

  uint64_t tocOffset = out.size();
  for (const TovekEntry& e : entries) {
    put_u16(&out, (uint16_t)e.path.size());
    out.append(e.path);
    put_u64(&out, (uint64_t)e.dataOffset);
    put_u64(&out, (uint64_t)e.compressedSize);
    put_u64(&out, (uint64_t)e.uncompressedSize);
    out.push_back((char)e.compression);
    put_u32(&out, e.crc32);
  }
  // Both patches go in only after the whole table is appended, so the TOC size is the output's end
  // minus its start.
  patch_u64(&out, 12, tocOffset);
  patch_u64(&out, 20, out.size() - tocOffset);

  std::string error;
  if (!File_WriteAtomic(outPath, out, &error)) {
    Log_Error("[TovekPackage] Failed to write .tovek file to: %s (%s)", outPath.c_str(), error.c_str());
    return false;
  }
  Log_Info("[TovekPackage] Successfully built package '%s' (%zu files, %zu bytes)", outPath.c_str(), entries.size(),
           out.size());
  return true;
}

std::unique_ptr<TovekPackage> TovekPackage_Open(const std::string& path) {
  TovekBuffer bytes;
  if (!read_package_file(path, &bytes)) {
    Log_Error("[TovekPackage] Failed to open .tovek file at: %s", path.c_str());
    return nullptr;
  }
  return TovekPackage_OpenBuffer(std::move(bytes), path);
}

std::unique_ptr<TovekPackage> TovekPackage_OpenFromMemory(std::string_view bytes, const std::string& path) {
  TovekBuffer copy;
  if (!copy.Allocate(bytes.size())) {
    Log_Error("[TovekPackage] Out of memory opening a package of %zu bytes", bytes.size());
    return nullptr;
  }
  if (!bytes.empty()) std::memcpy(copy.data(), bytes.data(), bytes.size());
  return TovekPackage_OpenBuffer(std::move(copy), path);
}

std::unique_ptr<TovekPackage> TovekPackage_OpenBuffer(TovekBuffer bytes, const std::string& path) {
  if (bytes.size() < TOVEK_HEADER_SIZE) {
    Log_Error("[TovekPackage] Buffer too small for a package header");
    return nullptr;
  }
  const char* h = bytes.data();
  if (std::memcmp(h, MAGIC, 4) != 0 && std::memcmp(h, LEGACY_MAGIC, 4) != 0) {
    Log_Error("[TovekPackage] Invalid magic header (not a Tovek package)");
    return nullptr;
  }
  uint32_t version = (uint32_t)get_le(h + 4, 4);
  if (version != TOVEK_PACKAGE_VERSION) {
    Log_Error("[TovekPackage] Unsupported package version: %u", version);
    return nullptr;
  }
  uint32_t count = (uint32_t)get_le(h + 8, 4);
  uint64_t tocOffset = get_le(h + 12, 8);
  uint64_t tocSize = get_le(h + 20, 8);
  uint64_t size = bytes.size();
  // The subtraction form keeps tocOffset + tocSize from overflowing on a damaged header.
  if (tocOffset > size || tocSize > size - tocOffset) {
    Log_Error("[TovekPackage] Corrupted TOC bounds in the package");
    return nullptr;
  }

  auto package = std::make_unique<TovekPackage>();
  // The count comes from the file: no more records fit than the table holds.
  package->entries.reserve((size_t)std::min<uint64_t>(count, tocSize / TOC_RECORD_FIXED));
  const char* toc = h + tocOffset;
  uint64_t p = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // A record that would run past the table's end stops the scan; the records read so far stay
    // usable.
    if (tocSize - p < 2) break;
    uint64_t n = get_le(toc + p, 2);
    // The room after the length field must hold the path and all 29 fixed bytes. When two records
    // share a path, insert_or_assign keeps the later one.
    if (tocSize - p - 2 < n + 29) break;
    const char* r = toc + p + 2;
    TovekEntry entry;
    entry.path.assign(r, (size_t)n);
    r += n;
    entry.dataOffset = (int64_t)get_le(r, 8);
    entry.compressedSize = (int64_t)get_le(r + 8, 8);
    entry.uncompressedSize = (int64_t)get_le(r + 16, 8);
    entry.compression = (TovekCompression)(unsigned char)r[24];
    entry.crc32 = (uint32_t)get_le(r + 25, 4);
    std::string mapKey = entry.path;
    package->entries.insert_or_assign(std::move(mapKey), std::move(entry));
    p += 2 + n + 29;
  }
  package->data = std::move(bytes);
  package->filePath = path;
  package->isMemory = true;
  return package;
}

const TovekEntry* TovekPackage_Find(const TovekPackage* package, std::string_view path) {
  if (!package) return nullptr;
  // Backslashes become slashes so Windows-style paths find their entries.
  std::string key(path);
  std::replace(key.begin(), key.end(), '\\', '/');
  auto it = package->entries.find(key);
  if (it != package->entries.end()) return &it->second;
  // The fallback drops leading "." and "/" characters: ".//assets/a.png" becomes "assets/a.png".
  // start 0 means nothing was dropped, so a second lookup would repeat the first; a key made only
  // of dots and slashes becomes empty.
  size_t start = key.find_first_not_of("./");
  if (start == 0) return nullptr;
  it = package->entries.find(start == std::string::npos ? std::string() : key.substr(start));
  return it != package->entries.end() ? &it->second : nullptr;
}

bool TovekPackage_HasFile(const TovekPackage* package, std::string_view path) {
  return TovekPackage_Find(package, path) != nullptr;
}

bool TovekPackage_ReadFile(const TovekPackage* package, std::string_view path, std::string* out) {
  out->clear();
  const TovekEntry* entry = TovekPackage_Find(package, path);
  if (!entry) return false;
  std::string name(path);
  uint64_t size = package->data.size();
  uint64_t offset = (uint64_t)entry->dataOffset;
  uint64_t stored = (uint64_t)entry->compressedSize;
  uint64_t want = (uint64_t)entry->uncompressedSize;
  // The signed values are checked before their unsigned copies are used, and the range check
  // subtracts so offset + stored cannot overflow.
  if (entry->dataOffset < 0 || entry->compressedSize < 0 || offset > size || stored > size - offset) {
    Log_Error("[TovekPackage] Read offset out of bounds for '%s'", name.c_str());
    return false;
  }
  std::string_view bytes = package->data.view().substr((size_t)offset, (size_t)stored);
  try {
    switch (entry->compression) {
      case TovekCompression::Store:
        // Stored bytes are the contents: a larger size would be made up.
        if (entry->uncompressedSize < 0 || want > stored) {
          Log_Error("[TovekPackage] Damaged entry '%s': size %lld for %llu stored bytes", name.c_str(),
                    (long long)entry->uncompressedSize, (unsigned long long)stored);
          return false;
        }
        // A stored entry whose size is smaller than its stored bytes yields only the first `want`
        // of them.
        out->assign(bytes.data(), (size_t)want);
        break;
      case TovekCompression::Deflate: {
        // The ratio check rejects impossible claims before any memory is reserved: with 1000
        // stored bytes, sizes up to 1,032,999 pass (want/1032 ≤ 1000).
        if (entry->uncompressedSize < 0 || want / MAX_DEFLATE_RATIO > stored) {
          Log_Error("[TovekPackage] Damaged entry '%s': size %lld for %llu compressed bytes", name.c_str(),
                    (long long)entry->uncompressedSize, (unsigned long long)stored);
          return false;
        }
        int code = Z_OK;
        if (!inflate_entry(*entry, bytes, out, &code)) {
          out->clear();
          Log_Error("[TovekPackage] Zlib decompression failed for '%s': %d", name.c_str(), code);
          return false;
        }
        // Inflation stops at the end of the stream, so a stream shorter than the claimed size is
        // caught here, not inside inflate_entry.
        if (out->size() != want) {
          Log_Error("[TovekPackage] Damaged entry '%s': %zu bytes instead of %llu", name.c_str(), out->size(),
                    (unsigned long long)want);
          out->clear();
          return false;
        }
        break;
      }
      default:
        Log_Error("[TovekPackage] Damaged entry '%s': unknown compression %d", name.c_str(), (int)entry->compression);
        return false;
    }
  } catch (const std::bad_alloc&) {
    out->clear();
    Log_Error("[TovekPackage] Out of memory reading '%s' (%llu bytes)", name.c_str(), (unsigned long long)want);
    return false;
  }
  // The CRC covers the final contents, so it applies to stored and inflated entries alike.
  if (crc_of(*out) != entry->crc32) {
    out->clear();
    Log_Error("[TovekPackage] Checksum mismatch for '%s' (damaged package)", name.c_str());
    return false;
  }
  return true;
}

void TovekPackage_Close(std::unique_ptr<TovekPackage>* package) {
  // The package and its buffer are freed through the unique_ptr; a null pointer to the holder is
  // ignored.
  if (package) package->reset();
}
