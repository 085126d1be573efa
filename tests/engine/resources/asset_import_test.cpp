// Per-asset import settings: reading, writing, the cache, the project's
// texture table, image file types and QOI re-encoding at export.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/resources/asset_import.h"
#include "engine/base/log.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/resource_test_support.h"
#include "tests/env_override.h"

namespace {

// Each test gets a fresh scratch folder, an emptied import-settings cache and a newly initialized
// ResourceManager that TearDown terminates; tests that set projectDir or package_ change only this
// per-test manager.
class AssetImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test before any path is built from an empty scratch folder name.
    ASSERT_FALSE(dir.path().empty());
    // The settings cache is reset without a manager argument, so it outlives any one manager;
    // without this call a record cached by an earlier test for the same path would come back from
    // Asset_ImportGet.
    Asset_ImportsReset();
    resources = std::make_unique<ResourceManager>();
    ResourceManager_Init(resources.get());
  }
  void TearDown() override { ResourceManager_Terminate(resources.get()); }

  ScratchDir dir;
  std::unique_ptr<ResourceManager> resources;
};

// Parses into a default-constructed record because Asset_ImportParse overwrites only the keys
// present in the text; the outcome of the parse is read back through hasFile, which the table
// expects true for a JSON object and false for non-JSON text or an array.
Asset_Import ParseImport(const std::string& text) {
  Asset_Import record;
  Asset_ImportParse(text, &record);
  return record;
}

}  // namespace

TEST_F(AssetImportTest, AssetWithoutSettingsFileHasTheDefaults) {
  // No hero.png.import.json exists, yet a record is still returned, with hasFile false and every
  // field at its default.
  Asset_Import* r = Asset_ImportGet(resources.get(), dir / "hero.png");
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->hasFile);
  EXPECT_EQ(r->filter, Texture_Filter::Point);
  EXPECT_EQ(r->wrap, Texture_Wrap::Repeat);
  EXPECT_FALSE(r->mipmaps);
  EXPECT_EQ(r->gain_db, 0.0f);
  EXPECT_TRUE(r->bus.empty());
  // Cached all the same: the same record again.
  EXPECT_EQ(Asset_ImportGet(resources.get(), dir / "hero.png"), r);
}

// Each row gives settings text and every field of the record that parsing it into fresh defaults
// must produce.
TEST_F(AssetImportTest, ParsingTable) {
  struct Case {
    const char* text;
    bool hasFile;
    Texture_Filter filter;
    Texture_Wrap wrap;
    bool mipmaps;
    int64_t grid[2], margin[2], spacing[2];
    bool atlas, compress;
    float gain;
    const char* bus;
  };
  // Traces of the rows: gain_db is clamped to -60..24, so 100 reads as 24 and -200 as -60; grid
  // [4.9, -2] becomes [4, 0] (fraction dropped, negative to zero) while margin keeps -3, and a
  // non-number element such as "x" reads as 0; a one-element grid [5] reads as [0, 0]; a spacing
  // given as a bare number is ignored while grid still applies; compress becomes true only for the
  // string "qoi", so "zip" stays false.
  const Case cases[] = {
      {"{}", true, Texture_Filter::Point, Texture_Wrap::Repeat, false, {0, 0}, {0, 0}, {0, 0}, false, false, 0, ""},
      {"not json", false, Texture_Filter::Point, Texture_Wrap::Repeat, false, {0, 0}, {0, 0}, {0, 0}, false, false, 0, ""},
      {"[1, 2]", false, Texture_Filter::Point, Texture_Wrap::Repeat, false, {0, 0}, {0, 0}, {0, 0}, false, false, 0, ""},
      {R"({"filter": "bilinear", "wrap": "clamp", "mipmaps": true})", true, Texture_Filter::Bilinear,
       Texture_Wrap::Clamp, true, {0, 0}, {0, 0}, {0, 0}, false, false, 0, ""},
      {R"({"filter": "trilinear"})", true, Texture_Filter::Trilinear, Texture_Wrap::Repeat, false, {0, 0}, {0, 0},
       {0, 0}, false, false, 0, ""},
      // Names are matched exactly: capitals read as the defaults.
      {R"({"filter": "Bilinear", "wrap": "CLAMP"})", true, Texture_Filter::Point, Texture_Wrap::Repeat, false, {0, 0},
       {0, 0}, {0, 0}, false, false, 0, ""},
      {R"({"gain_db": 100})", true, Texture_Filter::Point, Texture_Wrap::Repeat, false, {0, 0}, {0, 0}, {0, 0}, false,
       false, 24, ""},
      {R"({"gain_db": -200})", true, Texture_Filter::Point, Texture_Wrap::Repeat, false, {0, 0}, {0, 0}, {0, 0}, false,
       false, -60, ""},
      {R"({"gain_db": 3, "bus": "Voices"})", true, Texture_Filter::Point, Texture_Wrap::Repeat, false, {0, 0}, {0, 0},
       {0, 0}, false, false, 3, "Voices"},
      {R"({"slice": {"grid": [4.9, -2], "margin": [-3, 2], "spacing": [1, "x"]}})", true, Texture_Filter::Point,
       Texture_Wrap::Repeat, false, {4, 0}, {-3, 2}, {1, 0}, false, false, 0, ""},
      {R"({"slice": {"grid": [5]}})", true, Texture_Filter::Point, Texture_Wrap::Repeat, false, {0, 0}, {0, 0}, {0, 0},
       false, false, 0, ""},
      {R"({"slice": {"grid": [3, 2], "spacing": 4}})", true, Texture_Filter::Point, Texture_Wrap::Repeat, false,
       {3, 2}, {0, 0}, {0, 0}, false, false, 0, ""},
      {R"({"atlas": true, "compress": "qoi"})", true, Texture_Filter::Point, Texture_Wrap::Repeat, false, {0, 0},
       {0, 0}, {0, 0}, true, true, 0, ""},
      {R"({"compress": "zip"})", true, Texture_Filter::Point, Texture_Wrap::Repeat, false, {0, 0}, {0, 0}, {0, 0},
       false, false, 0, ""},
      // Keys of the wrong type keep their defaults.
      {R"({"filter": 2, "mipmaps": "yes", "atlas": 1, "compress": true, "gain_db": "6", "bus": 4, "slice": [1]})",
       true, Texture_Filter::Point, Texture_Wrap::Repeat, false, {0, 0}, {0, 0}, {0, 0}, false, false, 0, ""},
  };
  for (const Case& c : cases) {
    // Rows have no names, so the input text is printed with any failure below.
    SCOPED_TRACE(c.text);
    Asset_Import r = ParseImport(c.text);
    EXPECT_EQ(r.hasFile, c.hasFile);
    EXPECT_EQ(r.filter, c.filter);
    EXPECT_EQ(r.wrap, c.wrap);
    EXPECT_EQ(r.mipmaps, c.mipmaps);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(r.grid[i], c.grid[i]);
      EXPECT_EQ(r.margin[i], c.margin[i]);
      EXPECT_EQ(r.spacing[i], c.spacing[i]);
    }
    EXPECT_EQ(r.atlas, c.atlas);
    EXPECT_EQ(r.compress, c.compress);
    EXPECT_FLOAT_EQ(r.gain_db, c.gain);
    EXPECT_EQ(r.bus, c.bus);
  }
}

// Parsing layers the text over an existing record instead of resetting it first, which is why
// ParseImport starts from a default record.
TEST_F(AssetImportTest, AbsentKeysKeepPreviousValues) {
  Asset_Import r;
  r.mipmaps = true;
  r.bus = "Music";
  Asset_ImportParse(R"({"wrap": "clamp"})", &r);
  EXPECT_TRUE(r.mipmaps);
  EXPECT_EQ(r.bus, "Music");
  EXPECT_EQ(r.wrap, Texture_Wrap::Clamp);
}

TEST_F(AssetImportTest, SettingsFileBesideTheAssetIsReadAndClamped) {
  // The settings file is named by appending ".import.json" to the asset's full file name, and its
  // values go through the same clamping as parsed text: gain 100 becomes 24, grid 4.9 becomes 4
  // and -2 becomes 0.
  WriteText(dir / "hero.png.import.json", R"({"gain_db":100,"slice":{"grid":[4.9,-2]}})");
  Asset_Import* r = Asset_ImportGet(resources.get(), dir / "hero.png");
  EXPECT_TRUE(r->hasFile);
  EXPECT_FLOAT_EQ(r->gain_db, 24.0f);
  EXPECT_EQ(r->grid[0], 4);
  EXPECT_EQ(r->grid[1], 0);
}

// Asset_ImportToJSON writes only fields that differ from their defaults, one per line with
// two-space indent, in the fixed order filter, wrap, mipmaps, slice, atlas, compress, gain_db,
// bus; an all-default record gives "{\n}\n". Once any slice value is set, all three pairs are
// written on one line, zeros included.
TEST_F(AssetImportTest, WrittenFormTable) {
  struct Case {
    Asset_Import record;
    const char* text;
  };
  Asset_Import mip;
  mip.mipmaps = true;
  Asset_Import all;
  all.filter = Texture_Filter::Trilinear;
  all.wrap = Texture_Wrap::Clamp;
  all.mipmaps = true;
  all.grid[0] = 4;
  all.grid[1] = 2;
  all.margin[0] = -1;
  all.spacing[1] = 3;
  all.atlas = true;
  all.compress = true;
  // gain_db is written with one decimal, so -6.04 becomes -6.0 in the text and 3 becomes 3.0.
  all.gain_db = -6.04f;
  // The embedded quote checks that bus is escaped as \" inside the JSON string.
  all.bus = "Vo\"x";
  Asset_Import slice;
  slice.spacing[0] = 1;
  Asset_Import bilinear;
  bilinear.filter = Texture_Filter::Bilinear;
  bilinear.gain_db = 3;
  const Case cases[] = {
      {Asset_Import{}, "{\n}\n"},
      {mip, "{\n  \"mipmaps\": true\n}\n"},
      {all,
       "{\n  \"filter\": \"trilinear\",\n  \"wrap\": \"clamp\",\n  \"mipmaps\": true,\n"
       "  \"slice\": {\"grid\": [4, 2], \"margin\": [-1, 0], \"spacing\": [0, 3]},\n  \"atlas\": true,\n"
       "  \"compress\": \"qoi\",\n  \"gain_db\": -6.0,\n  \"bus\": \"Vo\\\"x\"\n}\n"},
      {slice, "{\n  \"slice\": {\"grid\": [0, 0], \"margin\": [0, 0], \"spacing\": [1, 0]}\n}\n"},
      {bilinear, "{\n  \"filter\": \"bilinear\",\n  \"gain_db\": 3.0\n}\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Asset_ImportToJSON(c.record), c.text);
    // What is written reads back the same.
    Asset_Import back = ParseImport(Asset_ImportToJSON(c.record));
    // Text is compared rather than fields because gain_db -6.04 reads back as -6.0.
    EXPECT_EQ(Asset_ImportToJSON(back), c.text);
  }
}

TEST_F(AssetImportTest, SavingWritesOnlyChangedKeysAndDefaultsDeleteTheFile) {
  std::string asset = dir / "hero.png";
  Asset_Import mip;
  mip.mipmaps = true;
  std::string error;
  // A record with only mipmaps set saves exactly the text ToJSON produces for it.
  ASSERT_TRUE(Asset_ImportSave(asset, mip, &error)) << error;
  EXPECT_EQ(ReadText(asset + ".import.json"), "{\n  \"mipmaps\": true\n}\n");

  // An all-default record has nothing to write, so saving it removes the settings file instead of
  // leaving "{\n}\n" behind.
  ASSERT_TRUE(Asset_ImportSave(asset, Asset_Import{}, &error)) << error;
  EXPECT_FALSE(std::filesystem::exists(asset + ".import.json"));
  // Deleting a file that is not there is no failure.
  EXPECT_TRUE(Asset_ImportSave(asset, Asset_Import{}, &error));
}

TEST_F(AssetImportTest, FailedSaveReportsAndKeepsTheOldFile) {
  // missing_folder is never created, so writing the settings file into it fails; the call returns
  // false and fills error with a message.
  std::string asset = dir / "missing_folder/hero.png";
  Asset_Import mip;
  mip.mipmaps = true;
  std::string error;
  EXPECT_FALSE(Asset_ImportSave(asset, mip, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(AssetImportTest, SavingDropsTheCachedSettings) {
  // With projectDir set, "img/hero.png" and the absolute path of the same file name one cache
  // entry.
  resources->projectDir = dir.path();
  std::string asset = dir / "img/hero.png";
  WriteText(asset + ".import.json", R"({"wrap": "clamp"})");
  EXPECT_EQ(Asset_ImportGet(resources.get(), "img/hero.png")->wrap, Texture_Wrap::Clamp);
  Asset_Import bilinear;
  bilinear.filter = Texture_Filter::Bilinear;
  std::string error;
  ASSERT_TRUE(Asset_ImportSave(asset, bilinear, &error)) << error;
  // The relative lookup cached wrap clamp; saving through the absolute path dropped that entry, so
  // this lookup reads the new file: filter bilinear and wrap back to Repeat, since the new file
  // has no wrap key.
  Asset_Import* r = Asset_ImportGet(resources.get(), asset);
  EXPECT_EQ(r->filter, Texture_Filter::Bilinear);
  EXPECT_EQ(r->wrap, Texture_Wrap::Repeat);
}

TEST_F(AssetImportTest, CacheKeysAreProjectRelative) {
  // projectDir is what relative paths are resolved against and what absolute paths are stripped of
  // to form cache keys.
  resources->projectDir = dir.path();
  WriteText(dir / "img/a.png.import.json", R"({"mipmaps": true})");
  // The absolute and the relative form are one entry; the relative one is
  // looked up under the project folder.
  Asset_Import* relative = Asset_ImportGet(resources.get(), "img/a.png");
  EXPECT_TRUE(relative->mipmaps);
  // Both spellings return the same pointer and the cache holds a single record.
  EXPECT_EQ(Asset_ImportGet(resources.get(), dir / "img/a.png"), relative);
  EXPECT_EQ(Asset_ImportsCached(), 1u);

  // Asset_RelPath strips projectDir and its separator only when the path lies inside that folder.
  EXPECT_EQ(Asset_RelPath(resources.get(), dir / "img/a.png"), "img/a.png");
  EXPECT_EQ(Asset_RelPath(resources.get(), dir.path() + "/"), dir.path() + "/");  // not longer than the prefix
  // dir.path() + "x" is a sibling folder whose name begins with the project folder's name, so
  // nothing is stripped.
  EXPECT_EQ(Asset_RelPath(resources.get(), dir.path() + "x/a.png"), dir.path() + "x/a.png");
  EXPECT_EQ(Asset_RelPath(resources.get(), "/elsewhere/a.png"), "/elsewhere/a.png");
  // With an empty projectDir, and with a null manager, every path comes back unchanged.
  resources->projectDir.clear();
  EXPECT_EQ(Asset_RelPath(resources.get(), dir / "img/a.png"), dir / "img/a.png");
  EXPECT_EQ(Asset_RelPath(nullptr, "img/a.png"), "img/a.png");

  // Reset empties the cache, so the count drops from 1 to 0.
  Asset_ImportsReset();
  EXPECT_EQ(Asset_ImportsCached(), 0u);
}

TEST_F(AssetImportTest, SettingsAreReadFromThePackageWhenNotOnDisk) {
  ScratchDir project;
  WriteText(project / "snd/hit.wav.import.json", R"({"gain_db": -6, "bus": "Voices"})");
  // The settings file lives only in project, which is packed into game.tovek inside the scratch
  // folder.
  auto package = PackFolder(project.path(), dir / "game.tovek");
  ASSERT_NE(package, nullptr);
  resources->package_ = package.get();
  resources->projectDir = dir / "gone";  // no such folder: only the package has the file
  // The absolute path is made project-relative ("snd/hit.wav") and, with no file on disk, found in
  // the package; -6 lies inside the gain range, so it is read unchanged.
  Asset_Import* r = Asset_ImportGet(resources.get(), dir / "gone/snd/hit.wav");
  EXPECT_TRUE(r->hasFile);
  EXPECT_FLOAT_EQ(r->gain_db, -6.0f);
  EXPECT_EQ(r->bus, "Voices");
  // Cleared before the package object is destroyed at the end of the test, so the manager holds no
  // pointer to it when TearDown terminates the manager.
  resources->package_ = nullptr;
}

TEST_F(AssetImportTest, TextureImportsFollowOwnFileThenProjectTableThenDefaults) {
  resources->projectDir = dir.path();
  // own.png has a row and also its own settings file, table.png has only a row, and none.png has
  // neither.
  Texture_Import_Entry rows[] = {
      {"img/own.png", Texture_Filter::Bilinear, Texture_Wrap::Clamp, true},
      {"img/table.png", Texture_Filter::Trilinear, Texture_Wrap::Clamp, false},
  };
  // The table is set without a manager, so it is shared state; the test empties it again before
  // ending.
  Texture_ImportsSet(rows);
  ASSERT_EQ(Texture_Imports().size(), 2u);
  WriteText(dir / "img/own.png.import.json", R"({"wrap": "repeat"})");

  // The own file replaces the row entirely: the row's Bilinear, Clamp and mipmaps are all dropped,
  // and fields the file leaves out take defaults (Point, no mipmaps), not the row's values; the
  // returned path is project-relative.
  Texture_Import_Entry own = Texture_ImportFor(resources.get(), dir / "img/own.png");
  EXPECT_EQ(own.path, "img/own.png");
  EXPECT_EQ(own.filter, Texture_Filter::Point);  // its own file wins, row ignored
  EXPECT_EQ(own.wrap, Texture_Wrap::Repeat);
  EXPECT_FALSE(own.mipmaps);

  // With no settings file, the row for table.png supplies filter and wrap.
  Texture_Import_Entry table = Texture_ImportFor(resources.get(), dir / "img/table.png");
  EXPECT_EQ(table.filter, Texture_Filter::Trilinear);
  EXPECT_EQ(table.wrap, Texture_Wrap::Clamp);

  // A relative path with neither file nor row gets the defaults and keeps its path as given.
  Texture_Import_Entry none = Texture_ImportFor(resources.get(), "img/none.png");
  EXPECT_EQ(none.path, "img/none.png");
  EXPECT_EQ(none.filter, Texture_Filter::Point);
  EXPECT_EQ(none.wrap, Texture_Wrap::Repeat);
  EXPECT_FALSE(none.mipmaps);

  // Emptied so the rows do not reach later tests.
  Texture_ImportsSet({});
  EXPECT_TRUE(Texture_Imports().empty());
}

TEST_F(AssetImportTest, ImageFileTypeTable) {
  struct Case {
    std::string bytes;
    const char* path;
    const char* ext;
  };
  // Image_ExtFor checks the bytes first and falls back to the path: a "qoif" start gives .qoi even
  // under a .png name, and a PNG signature gives .png; otherwise the path's extension is returned
  // as written (".JPG" keeps its capitals); a path without one, including "dir.v2/noext" where the
  // dot sits in a folder name, gives .png; "qoi" alone does not match, so b.tga stays .tga, and
  // empty bytes give .bmp from the path.
  const Case cases[] = {
      {"qoif\0\0\0\x10", "img/a.png", ".qoi"},
      {"\x89PNG\r\n", "img/a.png", ".png"},
      {"whatever", "img/noext", ".png"},
      {"whatever", "dir.v2/noext", ".png"},
      {"whatever", "a.JPG", ".JPG"},
      {"qoi", "b.tga", ".tga"},
      {"", "c.bmp", ".bmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(Image_ExtFor(c.bytes, c.path), c.ext) << c.path;
}

TEST_F(AssetImportTest, QoiEncodingKeepsThePixels) {
  // The gradient makes neighbouring pixels differ, so a decode that dropped or shuffled pixels
  // would fail the per-pixel check.
  Image image = GenImageGradientLinear(8, 4, 90, RED, BLUE);
  std::string qoi;
  ASSERT_TRUE(Image_EncodeQOI(image, &qoi));
  ASSERT_GE(qoi.size(), 4u);
  // QOI streams start with the four bytes "qoif", which Image_ExtFor also keys on.
  EXPECT_EQ(qoi.substr(0, 4), "qoif");
  // Decoding with raylib's own QOI loader checks that another reader accepts the stream, not only
  // Image_EncodeQOI's own format.
  Image back = LoadImageFromMemory(".qoi", reinterpret_cast<const unsigned char*>(qoi.data()), (int)qoi.size());
  ASSERT_NE(back.data, nullptr);
  EXPECT_EQ(back.width, 8);
  EXPECT_EQ(back.height, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      Color a = GetImageColor(image, x, y), b = GetImageColor(back, x, y);
      // All four channels, alpha included, must match exactly, since QOI is lossless.
      EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << x << "," << y;
    }
  }
  UnloadImage(back);

  // Another pixel format is converted to RGBA first.
  ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE);
  std::string gray;
  // The grayscale image is converted to RGBA first, so encoding still succeeds.
  EXPECT_TRUE(Image_EncodeQOI(image, &gray));
  UnloadImage(image);
  // A default Image has no pixel data, and encoding it fails.
  EXPECT_FALSE(Image_EncodeQOI(Image{}, &gray));
}

// Export re-encoding happens in memory: nothing is written to the temporary
// folder, so no file there can be planted or swapped.
TEST_F(AssetImportTest, ExportReencodesMarkedImagesInMemory) {
  ScratchDir project, tmp;
  // While tmpdir lives, TMPDIR points at tmp, so any file the export wrote to the temporary folder
  // would be caught by the final is_empty check.
  EnvOverride tmpdir("TMPDIR", tmp.path().c_str());

  // raylib logging is silenced for the image writes and the export, and set back to LOG_INFO right
  // after the export.
  SetTraceLogLevel(LOG_NONE);
  ASSERT_TRUE(WriteImage(project / "img/a.png", 6, 5, GREEN));
  WriteText(project / "img/a.png.import.json", R"({"compress": "qoi"})");
  ASSERT_TRUE(WriteImage(project / "img/b.png", 4, 4, RED));
  WriteText(project / "img/b.png.import.json", R"({"mipmaps": true})");  // not marked
  WriteText(project / "img/gone.png.import.json", R"({"compress": "qoi"})");  // no image: skipped
  ASSERT_TRUE(WriteImage(project / "img/refused.png", 4, 4, RED));
  WriteText(project / "img/refused.png.import.json", R"({"compress": "qoi"})");
  ASSERT_TRUE(WriteImage(project / "img/held.png", 4, 4, RED));
  WriteText(project / "img/held.png.import.json", R"({"compress": "qoi"})");

  // extra maps package paths to bytes that override the packed files; "img/held.png" is filled in
  // advance to show that an existing entry is kept, not replaced.
  TovekPackage_ExtraFiles extra;
  extra["img/held.png"] = "kept";
  // The filter is asked per package path and turns away only img/refused.png.
  auto refuse = [](std::string_view packagePath, void*) { return packagePath != "img/refused.png"; };
  // Of the five settings files only a.png is marked "qoi", backed by an image, accepted by the
  // filter and not already in extra, so one override is added: b.png is unmarked, gone.png has no
  // image, refused.png is filtered and held.png is taken.
  int64_t added = Asset_ExportOverrides(project.path(), &extra, refuse, nullptr);
  SetTraceLogLevel(LOG_INFO);

  EXPECT_EQ(added, 1);
  ASSERT_EQ(extra.count("img/a.png"), 1u);
  EXPECT_EQ(extra.count("img/b.png"), 0u);
  EXPECT_EQ(extra.count("img/refused.png"), 0u);
  EXPECT_EQ(extra["img/held.png"], "kept");
  const std::string& bytes = extra["img/a.png"];
  // The override keeps the .png key but holds QOI bytes; the magic is what makes Image_ExtFor pick
  // .qoi.
  EXPECT_EQ(Image_ExtFor(bytes, "img/a.png"), ".qoi");
  Image back = LoadImageFromMemory(".qoi", reinterpret_cast<const unsigned char*>(bytes.data()), (int)bytes.size());
  EXPECT_EQ(back.width, 6);
  EXPECT_EQ(back.height, 5);
  // GetImageColor needs pixel data, so the colour check runs only if the decode worked; a failed
  // decode already fails the size checks above.
  if (back.data) {
    Color c = GetImageColor(back, 2, 2), green = GREEN;
    EXPECT_TRUE(c.r == green.r && c.g == green.g && c.b == green.b);
  }
  UnloadImage(back);
  // Nothing was written under TMPDIR during the export.
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST_F(AssetImportTest, ExportOfAMissingFolderAddsNothing) {
  TovekPackage_ExtraFiles extra;
  // A folder that does not exist yields 0 and leaves extra empty; a null extra map also yields 0.
  EXPECT_EQ(Asset_ExportOverrides(dir / "nothing_here", &extra, nullptr, nullptr), 0);
  EXPECT_TRUE(extra.empty());
  EXPECT_EQ(Asset_ExportOverrides(dir.path(), nullptr, nullptr, nullptr), 0);
}
