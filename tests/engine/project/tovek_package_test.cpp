/*
 * Tests the Tovek package format end to end: building a package from a folder, with in-memory
 * extras and a filter, then opening it from disk or memory and reading entries back. Little-endian
 * helpers read and patch the 32-byte header and the table of contents directly, so tests can check
 * the exact layout and damage known fields. Each damage case starts from a freshly built package,
 * changes one field or byte, and expects a single specific error line while the other entry still
 * reads. Fixture tests raise the stderr log level to Fatal and restore it afterward, and
 * LogCapture checks the messages.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "engine/project/tovek_package.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/test_support.h"

namespace fs = std::filesystem;

namespace {

// Reads eight bytes at at as a little-endian integer by shifting the highest byte in first; e.g.
// bytes 01 00 00 00 00 00 00 00 give 1. Callers must keep at+8 within b.
uint64_t U64(const std::string& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | (unsigned char)b[at + (size_t)i];
  return v;
}
// Pads a copy with eight zero bytes so that a four-byte field in the last four bytes can still go
// through the eight-byte reader, then keeps the low 32 bits.
uint32_t U32(const std::string& b, size_t at) { return (uint32_t)(U64(b + std::string(8, '\0'), at) & 0xFFFFFFFFu); }
// Overwrites eight existing bytes little-endian; the string must already reach at+8, since it is
// not grown.
void PutU64(std::string* b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) (*b)[at + (size_t)i] = (char)(v >> (8 * i));
}
// Four-byte counterpart of PutU64, keeping only the low 32 bits of v.
void PutU32(std::string* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + (size_t)i] = (char)(v >> (8 * i));
}

// One TOC record as the file holds it, with where its fixed fields start.
struct RawRecord {
  std::string path;
  size_t fields = 0;  // offset of dataOffset in the file
  // The fixed fields follow in this order: u64 values at fields, fields+8 and fields+16, the
  // compression byte at fields+24 and the CRC at fields+25.
  uint64_t dataOffset = 0, compressedSize = 0, uncompressedSize = 0;
  int compression = 0;
  uint32_t crc = 0;
};

// Walks the table using the header's table offset at byte 12 and record count at byte 8. Each
// record is a two-byte little-endian path length, the path bytes, then 29 bytes of fixed fields.
// There are no bounds checks, so it is only given packages this test built.
std::vector<RawRecord> RawToc(const std::string& b) {
  std::vector<RawRecord> records;
  size_t at = (size_t)U64(b, 12);
  for (uint32_t i = 0; i < U32(b, 8); ++i) {
    RawRecord r;
    size_t n = (unsigned char)b[at] | ((unsigned char)b[at + 1] << 8);
    r.path = b.substr(at + 2, n);
    r.fields = at + 2 + n;
    r.dataOffset = U64(b, r.fields);
    r.compressedSize = U64(b, r.fields + 8);
    r.uncompressedSize = U64(b, r.fields + 16);
    r.compression = (unsigned char)b[r.fields + 24];
    r.crc = U32(b, r.fields + 25);
    records.push_back(r);
    // The next record starts after 8+8+8+1+4 = 29 fixed bytes; e.g. a 9-byte path whose record
    // starts at 32 puts fields at 43 and the next record at 72.
    at = r.fields + 29;
  }
  return records;
}

// Linear search by exact path. On a miss it records a test failure and returns a function-static
// record with all fields zero, so the caller still gets a valid reference.
const RawRecord& Record(const std::vector<RawRecord>& records, const std::string& path) {
  for (const RawRecord& r : records) {
    if (r.path == path) return r;
  }
  static RawRecord none;
  ADD_FAILURE() << "no record " << path;
  return none;
}

// The same seed gives the same bytes on every run; only the low byte of each 32-bit draw is kept.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = (char)(rng() & 0xFF);
  return s;
}

// Repetitive text of exactly n bytes, cut mid-sentence by the resize, for entries that should
// deflate well.
std::string Repeated(size_t n) {
  std::string s;
  while (s.size() < n) s += "the quick brown fox jumps over the lazy dog; ";
  s.resize(n);
  return s;
}

// Plain zlib CRC-32 started from 0, the value each record's crc field is compared with.
uint32_t Crc(const std::string& s) { return (uint32_t)crc32_z(0, (const Bytef*)s.data(), s.size()); }

}  // namespace

class TovekPackageTest : public ::testing::Test {
 protected:
  // Keeps the many expected error lines off stderr; TearDown puts Info back for later tests.
  void SetUp() override { Log_SetStderrLevel(LogLevel::Fatal); }
  void TearDown() override { Log_SetStderrLevel(LogLevel::Info); }

  // Builds with the default filter and no extras, then returns the raw file bytes; a failed build
  // is recorded, but the file is still read.
  std::string Pack(const TempDir& dir, const std::string& out, bool compress = true) {
    EXPECT_TRUE(TovekPackage_CreateFromDirectory(dir.path(), out, compress));
    return ReadText(out);
  }
};

// The layout of a small package: hidden files left out, small files stored,
// larger ones compressed, the table at the end.
TEST_F(TovekPackageTest, LayoutOfAPackedFolder) {
  TempDir src, out;
  // 64 and 65 bytes of one letter straddle the size at which the builder starts compressing: 64
  // stays stored and 65 is deflated.
  src.Write("small.bin", std::string(64, 'a'));
  src.Write("big.txt", std::string(65, 'a'));
  src.Write(".git/x", "hidden folder");
  src.Write(".hidden", "hidden file");
  LogCapture log;
  std::string path = out / "game.tovek";
  std::string b = Pack(src, path);
  ASSERT_GE(b.size(), 32u);
  EXPECT_EQ(b.substr(0, 4), "TVK1");
  // The header holds the version at 4, the entry count at 8, the table offset at 12, the table
  // size at 20, and a field at 28 that must be zero.
  EXPECT_EQ(U32(b, 4), 1u);
  EXPECT_EQ(U32(b, 8), 2u);
  uint64_t tocOffset = U64(b, 12);
  // The table runs to the end of the file, so its size is the file size minus its offset.
  EXPECT_EQ(U64(b, 20), b.size() - tocOffset);
  EXPECT_EQ(U32(b, 28), 0u);
  std::vector<RawRecord> toc = RawToc(b);
  ASSERT_EQ(toc.size(), 2u);
  const RawRecord& small = Record(toc, "small.bin");
  EXPECT_EQ(small.compression, 0);
  EXPECT_EQ(small.compressedSize, 64u);
  EXPECT_EQ(b.substr(small.dataOffset, 64), std::string(64, 'a'));
  const RawRecord& big = Record(toc, "big.txt");
  EXPECT_EQ(big.compression, 1);
  EXPECT_EQ(big.uncompressedSize, 65u);
  EXPECT_LT(big.compressedSize, 65u);
  // The CRC is taken over the uncompressed bytes, not over the deflated stream.
  EXPECT_EQ(big.crc, Crc(std::string(65, 'a')));
  // Data follows the header without gaps, in table order.
  EXPECT_EQ(toc[0].dataOffset, 32u);
  // Each entry's data starts where the previous entry's stored bytes end; e.g. if small.bin comes
  // first, the second entry starts at 32 + 64 = 96.
  EXPECT_EQ(toc[1].dataOffset, 32 + toc[0].compressedSize);
  EXPECT_EQ(tocOffset, toc[1].dataOffset + toc[1].compressedSize);
  // The size in the success line is the whole file, header and table included.
  EXPECT_EQ(log.Count(LogLevel::Info, "[TovekPackage] Successfully built package '" + path + "' (2 files, " +
                                          std::to_string(b.size()) + " bytes)"),
            1);
}

TEST_F(TovekPackageTest, EmptyFolderGivesTheHeaderAlone) {
  TempDir src, out;
  std::string b = Pack(src, out / "empty.tovek");
  ASSERT_EQ(b.size(), 32u);
  EXPECT_EQ(U32(b, 8), 0u);
  // With no files, the table starts right after the 32-byte header and has size 0.
  EXPECT_EQ(U64(b, 12), 32u);
  EXPECT_EQ(U64(b, 20), 0u);
  std::unique_ptr<TovekPackage> package = TovekPackage_Open(out / "empty.tovek");
  ASSERT_NE(package, nullptr);
  EXPECT_TRUE(package->entries.empty());
  EXPECT_EQ(package->filePath, out / "empty.tovek");
}

// Covers the filter callback, in-memory extras that add or replace files, hidden paths under
// nested folders, and the path forms that lookups accept.
TEST_F(TovekPackageTest, FilesReadBackWithFilterAndExtraFiles) {
  TempDir src, out;
  const std::string text = Repeated(100000);
  const std::string noise = RandomBytes(50000, 7);
  src.Write("scenes/level1.scene.json", text);
  src.Write("img/hero.png", noise);
  src.Write("img/hero.png.import.json", "{\"mipmaps\": true}");
  src.Write("empty.txt", "");
  src.Write("a.txt", "from disk");
  src.Write("art/hero.psd", "layers");
  src.Write("old.tovek", "a package inside the folder is packed like any file");
  src.Write("deep/.cache/x", "hidden");
  // Extras bypass the filter; a.txt replaces the folder copy, and gen/empty shows that zero-length
  // extras are kept.
  TovekPackage_ExtraFiles extra{{"a.txt", "from memory"}, {"atlas/atlas.json", "{}"}, {"gen/empty", ""}};
  // Counts each call through the user data pointer and rejects paths ending in .psd.
  auto noPsd = [](std::string_view path, void* data) {
    ++*static_cast<int*>(data);
    return path.size() < 4 || path.substr(path.size() - 4) != ".psd";
  };
  int asked = 0;
  std::string path = out / "g.tovek";
  // The trailing /./ on the source folder must not leak into stored names, as the exact lookups
  // below show.
  ASSERT_TRUE(TovekPackage_CreateFromDirectory(src.path() + "/./", path, true, noPsd, &asked, &extra));
  EXPECT_EQ(asked, 7);  // every visible folder file, not the extra ones

  std::unique_ptr<TovekPackage> package = TovekPackage_Open(path);
  ASSERT_NE(package, nullptr);
  // Seven files asked about, minus the rejected .psd, plus the two extras with new names: 6 + 2 =
  // 8, with a.txt counted once.
  EXPECT_EQ(package->entries.size(), 8u);
  struct Want {
    const char* path;
    std::string bytes;
  };
  // The last four rows show lookups mapping backslashes, a leading ./, a leading / and a leading
  // ../ onto the stored forward-slash names.
  const Want wants[] = {
      {"scenes/level1.scene.json", text},
      {"img/hero.png", noise},
      {"img/hero.png.import.json", "{\"mipmaps\": true}"},
      {"empty.txt", ""},
      {"a.txt", "from memory"},
      {"atlas/atlas.json", "{}"},
      {"gen/empty", ""},
      {"old.tovek", "a package inside the folder is packed like any file"},
      {"scenes\\level1.scene.json", text},
      {"./img/hero.png", noise},
      {"/img/hero.png", noise},
      {"../empty.txt", ""},
  };
  for (const Want& w : wants) {
    // Starts non-empty, so reading an empty entry must clear the output rather than leave it.
    std::string bytes = "junk";
    EXPECT_TRUE(TovekPackage_ReadFile(package.get(), w.path, &bytes)) << w.path;
    EXPECT_TRUE(bytes == w.bytes) << w.path;
    EXPECT_TRUE(TovekPackage_HasFile(package.get(), w.path)) << w.path;
  }
  EXPECT_EQ(TovekPackage_Find(package.get(), "scenes/level1.scene.json")->compression, TovekCompression::Deflate);
  // Although it is well above 64 bytes and built with compression on, the random-byte file is
  // expected to be stored.
  EXPECT_EQ(TovekPackage_Find(package.get(), "img/hero.png")->compression, TovekCompression::Store);
  // The replaced folder file went in once, from memory, after the folder files.
  EXPECT_GT(TovekPackage_Find(package.get(), "a.txt")->dataOffset,
            TovekPackage_Find(package.get(), "scenes/level1.scene.json")->dataOffset);
  std::string bytes;
  // Files rejected by the filter and hidden files are absent, and a null package makes the read
  // return false.
  EXPECT_FALSE(TovekPackage_ReadFile(package.get(), "art/hero.psd", &bytes));
  EXPECT_FALSE(TovekPackage_ReadFile(package.get(), "deep/.cache/x", &bytes));
  EXPECT_FALSE(TovekPackage_ReadFile(nullptr, "a.txt", &bytes));
  EXPECT_FALSE(TovekPackage_HasFile(package.get(), "missing"));

  // Without compression everything is stored.
  ASSERT_TRUE(TovekPackage_CreateFromDirectory(src.path(), out / "s.tovek", false));
  // With compress false, no record may use compression, not even the large text.
  for (const RawRecord& r : RawToc(ReadText(out / "s.tovek"))) EXPECT_EQ(r.compression, 0) << r.path;
  // Close takes the unique_ptr by address and leaves it null.
  TovekPackage_Close(&package);
  EXPECT_EQ(package, nullptr);
}

TEST_F(TovekPackageTest, LegacyMagicAndTruncatedTable) {
  TempDir src, out;
  src.Write("a.txt", Repeated(1000));
  src.Write("b.txt", "bee");
  std::string b = Pack(src, out / "p.tovek");
  std::string legacy = b;
  // Only the magic changes; the older QIV1 magic must still open.
  legacy.replace(0, 4, "QIV1");
  std::unique_ptr<TovekPackage> package = TovekPackage_OpenFromMemory(legacy, "p.qiv");
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->entries.size(), 2u);

  // The second record loses its last byte: the first is still there.
  std::vector<RawRecord> toc = RawToc(b);
  // Dropping the final byte and lowering the table size by one keeps the header bounds consistent.
  // Only the last record is then incomplete, because the table is the tail of the file.
  std::string cut = b.substr(0, b.size() - 1);
  PutU64(&cut, 20, U64(b, 20) - 1);
  package = TovekPackage_OpenFromMemory(cut);
  ASSERT_NE(package, nullptr);
  ASSERT_EQ(package->entries.size(), 1u);
  std::string bytes;
  EXPECT_TRUE(TovekPackage_ReadFile(package.get(), toc[0].path, &bytes));
}

// Damaged packages give one error line, fail the open or the read, and never
// crash or allocate what the file merely claims.
TEST_F(TovekPackageTest, DamagedPackagesFailCleanly) {
  TempDir src, out;
  const std::string stored = RandomBytes(100, 3);
  const std::string deflated = Repeated(10000);
  src.Write("s.bin", stored);
  src.Write("d.txt", deflated);
  const std::string good = Pack(src, out / "p.tovek");
  const std::vector<RawRecord> toc = RawToc(good);
  const RawRecord s = Record(toc, "s.bin");
  const RawRecord d = Record(toc, "d.txt");

  struct Case {
    const char* name;
    std::function<void(std::string*)> damage;
    const char* entry;  // the entry read; nullptr when opening fails
    const char* error;
  };
  // All-ones 64-bit value. Small amounts below it give sizes that wrap around when added to an
  // offset, or offsets that read as negative when signed.
  const uint64_t huge = ~0ull;
  // Stored entries must have equal stored and claimed sizes. A deflated entry whose claim is off
  // by one either way fails. The -5 and -3 in the messages are zlib's Z_BUF_ERROR and
  // Z_DATA_ERROR.
  const Case cases[] = {
      {"short header", [](std::string* b) { b->resize(20); }, nullptr,
       "[TovekPackage] Buffer too small for a package header"},
      {"magic", [](std::string* b) { b->replace(0, 4, "ZIP!"); }, nullptr,
       "[TovekPackage] Invalid magic header (not a Tovek package)"},
      {"version", [](std::string* b) { PutU32(b, 4, 2); }, nullptr, "[TovekPackage] Unsupported package version: 2"},
      {"toc past the end", [](std::string* b) { PutU64(b, 12, b->size() + 1); }, nullptr,
       "[TovekPackage] Corrupted TOC bounds in the package"},
      {"toc size overflows", [&](std::string* b) { PutU64(b, 20, huge - 10); }, nullptr,
       "[TovekPackage] Corrupted TOC bounds in the package"},
      {"offset past the end", [&](std::string* b) { PutU64(b, s.fields, b->size() + 5); }, "s.bin",
       "[TovekPackage] Read offset out of bounds for 's.bin'"},
      {"offset plus size overflows",
       [&](std::string* b) {
         // 0x7FFFFFFFFFFFFFF0 + 0x20 = 0x8000000000000010, past the largest signed 64-bit value,
         // and it must still be caught as out of bounds.
         PutU64(b, s.fields, 0x7FFFFFFFFFFFFFF0ull);
         PutU64(b, s.fields + 8, 0x20);
       },
       "s.bin", "[TovekPackage] Read offset out of bounds for 's.bin'"},
      {"negative offset", [&](std::string* b) { PutU64(b, s.fields, huge - 3); }, "s.bin",
       "[TovekPackage] Read offset out of bounds for 's.bin'"},
      {"stored size too large", [&](std::string* b) { PutU64(b, s.fields + 8, b->size()); }, "s.bin",
       "[TovekPackage] Read offset out of bounds for 's.bin'"},
      {"stored entry claims more", [&](std::string* b) { PutU64(b, s.fields + 16, 1ull << 40); }, "s.bin",
       "[TovekPackage] Damaged entry 's.bin'"},
      {"stored bytes changed", [&](std::string* b) { (*b)[s.dataOffset + 50] ^= 0x40; }, "s.bin",
       "[TovekPackage] Checksum mismatch for 's.bin'"},
      {"checksum changed", [&](std::string* b) { PutU32(b, d.fields + 25, d.crc ^ 1); }, "d.txt",
       "[TovekPackage] Checksum mismatch for 'd.txt'"},
      {"impossible ratio", [&](std::string* b) { PutU64(b, d.fields + 16, 1ull << 60); }, "d.txt",
       "[TovekPackage] Damaged entry 'd.txt'"},
      {"one byte more claimed", [&](std::string* b) { PutU64(b, d.fields + 16, d.uncompressedSize + 1); }, "d.txt",
       "[TovekPackage] Damaged entry 'd.txt'"},
      {"one byte less claimed", [&](std::string* b) { PutU64(b, d.fields + 16, d.uncompressedSize - 1); }, "d.txt",
       "[TovekPackage] Zlib decompression failed for 'd.txt': -5"},
      {"stream cut short", [&](std::string* b) { PutU64(b, d.fields + 8, d.compressedSize / 2); }, "d.txt",
       "[TovekPackage] Zlib decompression failed for 'd.txt'"},
      {"stream garbled", [&](std::string* b) { (*b)[d.dataOffset] = 0x00; }, "d.txt",
       "[TovekPackage] Zlib decompression failed for 'd.txt': -3"},
      {"unknown compression", [&](std::string* b) { (*b)[d.fields + 24] = 7; }, "d.txt",
       "[TovekPackage] Damaged entry 'd.txt': unknown compression 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy of the good package, so no case affects another.
    std::string bytes = good;
    c.damage(&bytes);
    LogCapture log;
    std::unique_ptr<TovekPackage> package = TovekPackage_OpenFromMemory(bytes, "p.tovek");
    if (!c.entry) {
      EXPECT_EQ(package, nullptr);
    } else {
      ASSERT_NE(package, nullptr);
      std::string contents = "junk";
      EXPECT_FALSE(TovekPackage_ReadFile(package.get(), c.entry, &contents));
      // A failed read must leave the output empty, neither partly filled nor still holding the old
      // junk.
      EXPECT_TRUE(contents.empty());
      // The other entry still reads.
      const char* other = std::strcmp(c.entry, "s.bin") == 0 ? "d.txt" : "s.bin";
      std::string fine;
      EXPECT_TRUE(TovekPackage_ReadFile(package.get(), other, &fine));
      EXPECT_EQ(fine, std::strcmp(other, "s.bin") == 0 ? stored : deflated);
    }
    // Exactly one line at Warning or above per case, and it must be the expected error.
    EXPECT_EQ(log.CountAtLeast(LogLevel::Warning), 1);
    // On a mismatch, the first captured line is printed to show what was logged instead.
    EXPECT_EQ(log.Count(LogLevel::Error, c.error), 1) << (log.lines().empty() ? "" : log.lines()[0].text);
  }

  // A count far beyond what the table holds is not trusted for memory.
  std::string many = good;
  // A count of 0xFFFFFFFF over a two-record table: reading stops when the table runs out, and the
  // small bucket count shows the map was not sized from the claimed count.
  PutU32(&many, 8, 0xFFFFFFFFu);
  std::unique_ptr<TovekPackage> package = TovekPackage_OpenFromMemory(many);
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->entries.size(), 2u);
  EXPECT_LT(package->entries.bucket_count(), 1000u);
}

// A folder file that cannot be read fails the build, names the file, and the
// old package stays as it was.
TEST_F(TovekPackageTest, UnreadableFileFailsTheBuild) {
  TempDir src, out;
  src.Write("a.txt", "a");
  src.Write("gone.txt", "soon gone");
  // Existing output that a failed build must leave byte-for-byte intact.
  std::string path = out.Write("game.tovek", "old package");
  struct Remover {
    std::string file;
  } remover{src / "gone.txt"};
  // The filter runs after the folder is listed but before files are read, so deleting the file
  // here makes it vanish between the two; returning true keeps it in the build.
  auto removeIt = [](std::string_view packagePath, void* data) {
    if (packagePath == "gone.txt") fs::remove(static_cast<Remover*>(data)->file);
    return true;
  };
  LogCapture log;
  EXPECT_FALSE(TovekPackage_CreateFromDirectory(src.path(), path, true, removeIt, &remover));
  EXPECT_EQ(ReadText(path), "old package");
  EXPECT_EQ(log.Count(LogLevel::Error, "[TovekPackage] Cannot read '" + (src / "gone.txt") + "'"), 1);
  EXPECT_EQ(log.Count(LogLevel::Info, "Successfully built"), 0);

  // The same guarantee holds for an explicit file list whose source path does not exist.
  std::vector<TovekPackage_Source> files{{"x", src / "missing", {}}};
  EXPECT_FALSE(TovekPackage_CreateFromFiles(files, path, true));
  EXPECT_EQ(ReadText(path), "old package");
}

TEST_F(TovekPackageTest, UnwritableOutputIsReported) {
  TempDir src, out;
  src.Write("a.txt", "a");
  LogCapture log;
  std::string path = out / "no/such/folder/game.tovek";
  EXPECT_FALSE(TovekPackage_CreateFromDirectory(src.path(), path, true));
  // The build logs only the write failure; the open error appears once Open is called afterward.
  EXPECT_EQ(log.Count(LogLevel::Error, "[TovekPackage] Failed to write .tovek file to: " + path), 1);
  EXPECT_EQ(log.Count(LogLevel::Error, "[TovekPackage] Failed to open .tovek file at: " + path), 0);
  EXPECT_EQ(TovekPackage_Open(path), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "[TovekPackage] Failed to open .tovek file at: " + path), 1);
  // Opening a directory path also yields null.
  EXPECT_EQ(TovekPackage_Open(out.path()), nullptr);  // a folder is not a package file
}

TEST(TovekPackagePathTest, PackageSuffixes) {
  struct Case {
    const char* path;
    bool package;
  };
  // Only a final .tovek or .qiv suffix counts, in any letter case; a bare name or an empty string
  // does not.
  const Case cases[] = {{"game.tovek", true}, {"dir/GAME.TOVEK", true}, {"old.qiv", true}, {"OLD.QIV", true},
                        {"game.tovek.bak", false}, {"game.tovekx", false}, {"tovek", false}, {"", false},
                        {"projects/game", false}};
  for (const Case& c : cases) EXPECT_EQ(Is_PackagePath(c.path), c.package) << c.path;
}
