// Importing outside files: content checks by kind, the report and its
// results window flag, and the test driver's "import." queries.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/assets/asset_import.h"
#include "editor/drive/drive_query.h"
#include "editor/services/frame_upkeep.h"
#include "editor/shell/editor_state.h"
#include "engine/base/log.h"
#include "engine/osx/files.h"
#include "tests/editor/assets/asset_bytes.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Fixture with a project folder and a sibling "desk" folder holding the files to import, which lie
// outside the project.
class AssetImportTest : public ::testing::Test {
 protected:
  // Both the engine log and raylib's trace log are silenced, and the results window is closed so
  // the report flag starts false.
  void SetUp() override {
    Log_SetStderrLevel(LogLevel::Fatal);
    SetTraceLogLevel(LOG_NONE);
    root = Test_TempDir("tovek_import_");
    fs::create_directories(root / "project");
    fs::create_directories(root / "desk");
    state.projectDir = (root / "project").string();
    AssetImport_CloseResults();
  }
  // projectTypesMark and the import results are globals, so they are reset for the next test.
  void TearDown() override {
    projectTypesMark = {};
    AssetImport_CloseResults();
    fs::remove_all(root);
    Log_SetStderrLevel(LogLevel::Info);
  }
  // Returns the written path, which is what Asset_ImportFiles takes.
  std::string Desk(const std::string& name, const std::string& bytes) {
    return WriteText((root / "desk" / name).string(), bytes);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const LogEntry& e : state.log) out.push_back(e.message);
    return out;
  }
  std::string Query(std::string_view name) const {
    std::string text;
    // A name the import queries do not answer gives "<unknown>", which tells an unhandled name
    // apart from an answer with empty text.
    return AssetImport_DriveQuery(name, &text) ? text : "<unknown>";
  }

  fs::path root;
  EditorState state;
};

}  // namespace

TEST(AssetKinds, ImagesAndSoundsGoByTheExtensionOfTheLastElement) {
  // The extension comes from the last path element only: "a/b.c/readme" has none, ".hidden" is its
  // own extension, and "x." gives ".".
  const std::pair<const char*, const char*> extensions[] = {
      {"a/b.tar.png", ".png"}, {"a/b.c/readme", ""}, {"readme", ""}, {".hidden", ".hidden"}, {"x.", "."}};
  for (const auto& [path, ext] : extensions) EXPECT_EQ(Asset_Extension(path), ext) << path;
  // Kind matching ignores case ("Hero.PNG", "x.ASE"); a plain ".json" and ".flac" are Other, and
  // "a.png/readme" is Other because only its last element counts.
  const std::pair<const char*, Asset_Kind> kinds[] = {
      {"Hero.PNG", Asset_Kind::Texture}, {"dir.old/hero.png", Asset_Kind::Texture},
      {"dir.old/readme", Asset_Kind::Other}, {"scene.json", Asset_Kind::Other},
      {"x.frag.png", Asset_Kind::Texture}, {"song.flac", Asset_Kind::Other},
      {"a.png/readme", Asset_Kind::Other}, {"x.ASE", Asset_Kind::Sprite},
  };
  for (const auto& [path, kind] : kinds) EXPECT_EQ(Asset_KindOf(path), kind) << path;
}

TEST_F(AssetImportTest, ContentMustFitTheKindTheNameGives) {
  struct Case {
    const char* name;
    std::string bytes;
    // The reason is a message prefix, compared with starts_with, so messages that add detail, such
    // as the JSON error or the read error, still match.
    const char* reason;  // empty: imported
  };
  // 128 zero bytes with two bytes set; unlike the 127-byte case, which fails as "not an Aseprite
  // file", this one is expected to get past that check and fail with "can't be read: ".
  std::string sprite(128, '\0');
  sprite[4] = '\xE0';
  sprite[5] = '\xA5';
  // The WAV header needs all 12 bytes ending in "WAVE"; "Oggs" fails where "OggS" passes;
  // "low.mp3" differs from "sync.mp3" only in its second byte and fails; a zero byte makes a Lua
  // or shader file not text.
  const Case cases[] = {
      {"x.wav", std::string("RIFF\0\0\0\0WAV", 11), "not a WAV file"},
      {"y.wav", std::string("RIFF\0\0\0\0WAVX", 12), "not a WAV file"},
      {"ok.wav", std::string("RIFF\0\0\0\0WAVE", 12), ""},
      {"m.ogg", "Oggs....", "not an Ogg Vorbis file"},
      {"ok.ogg", "OggS....", ""},
      {"sync.mp3", "\xFF\xFB\x90", ""},
      {"tag.mp3", "ID3...", ""},
      {"low.mp3", "\xFF\xDF\x90", "not an MP3 file"},
      {"bad.png", "not a png at all", "not a readable image (corrupt, or a format the engine can't load)"},
      {"ok.png", AssetBytes("ok.png"), ""},
      {"zero.lua", std::string("return\0", 7), "not a text file"},
      {"glow.fs", std::string("void\0", 5), "not a text file"},
      {"ok.lua", "return {}", ""},
      {"broken.scene.json", "{\"root\": ", "invalid JSON ("},
      {"list.scene.json", "[1, 2]", "invalid JSON (not an object)"},
      {"plain.scene.json", "{\"nodes\": {\"root\": 1}}", "not a scene file (no \"root\")"},
      {"e.component.json", "{\"name\": \"x\"}", "not a component file (no \"type\")"},
      {"w.ldtk", "{\"levels\": []}", "not an LDtk project (no \"defs\")"},
      {"short.aseprite", std::string(127, '\0'), "not an Aseprite file"},
      {"junk.ase", sprite, "can't be read: "},
      {"empty.lua", "", "the file is empty"},
  };
  for (const Case& c : cases) {
    // Each call replaces the report, so every case leaves exactly one entry.
    const std::vector<std::string> results = Asset_ImportFiles(&state, {Desk(c.name, c.bytes)});
    ASSERT_EQ(AssetImport_Report().size(), 1u) << c.name;
    const Import_Report_Entry& entry = AssetImport_Report()[0];
    // The expected destination is the kind's import folder plus the bare file name, for example
    // "textures/ok.png".
    const std::string dest = std::string(Asset_ImportFolder(Asset_KindOf(c.name))) + "/" + c.name;
    if (std::string(c.reason).empty()) {
      EXPECT_EQ(entry.status, Import_Status::Imported) << c.name << ": " << entry.message;
      EXPECT_EQ(results, std::vector<std::string>{dest});
    } else {
      EXPECT_EQ(entry.status, Import_Status::Failed) << c.name;
      EXPECT_TRUE(entry.message.starts_with(c.reason)) << c.name << ": " << entry.message;
      EXPECT_TRUE(results.empty()) << c.name;
      // A failed file leaves nothing at its destination.
      EXPECT_FALSE(fs::exists(root / "project" / dest)) << c.name;  // nothing written for a failed file
    }
  }
}

TEST_F(AssetImportTest, AShortWavFailsAndTheReportAnswersTheDriverUntilClosed) {
  EXPECT_EQ(Query("import.report"), "false");
  const std::string wav = Desk("x.wav", std::string("RIFF\x03\0\0\0WAV", 11));
  const std::string hero = Desk("hero.png", AssetBytes("hero.png", 1));
  Asset_ImportFiles(&state, {wav, hero});
  // Each line is "name: Status destination message": a failure has no destination, giving two
  // spaces, and a clean import has no message, giving a trailing space.
  EXPECT_EQ(Query("import.messages"), "x.wav: Failed  not a WAV file\nhero.png: Imported textures/hero.png \n");
  EXPECT_EQ(Query("import.failed"), "1");
  EXPECT_EQ(Query("import.imported"), "1");
  EXPECT_EQ(Query("import.skipped"), "0");
  EXPECT_EQ(Query("import.report"), "true");
  EXPECT_EQ(Query("import.dialog"), "false");
  // An "import." name with no answer is not handled.
  EXPECT_EQ(Query("import.nothing"), "<unknown>");
  // The general driver query passes "import." names to the import queries and gets the same
  // answer.
  const Drive_Answer viaDriver = Drive_Query("import.failed");  // the driver hands "import." names on
  EXPECT_TRUE(viaDriver.handled);
  EXPECT_EQ(viaDriver.text, "1");
  const std::vector<std::string> log = Messages();
  // Each summary or failure line must be logged exactly once, not once per query.
  for (const char* line : {"Import x.wav: not a WAV file", "Imported 1 asset(s), 1 failed - see Import Results"})
    EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line;
  // Only the imported path is highlighted, and the view is asked to scroll to it.
  EXPECT_EQ(importHighlight.paths, std::vector<std::string>{"textures/hero.png"});
  EXPECT_TRUE(importHighlight.scroll);

  // A clean import keeps the window shown; only closing it clears the flag.
  Asset_ImportFiles(&state, {hero});
  EXPECT_EQ(Query("import.report"), "true");
  EXPECT_EQ(Query("import.skipped"), "1");
  AssetImport_CloseResults();
  EXPECT_EQ(Query("import.report"), "false");
}

TEST_F(AssetImportTest, TheSameHeroTwiceIsFoundAndADifferentOneGetsAFreeName) {
  // Variant 1 and variant 2 give two different images under the same name.
  const std::string hero = Desk("hero.png", AssetBytes("hero.png", 1));
  ASSERT_EQ(Asset_ImportFiles(&state, {hero}), std::vector<std::string>{"textures/hero.png"});
  state.log.clear();
  // Identical content is found in the project and its path returned again; only one log line is
  // written and no summary.
  EXPECT_EQ(Asset_ImportFiles(&state, {hero}), std::vector<std::string>{"textures/hero.png"});
  EXPECT_EQ(Messages(), std::vector<std::string>{"Already in the project: textures/hero.png"});

  fs::create_directories(root / "desk" / "other");
  const std::string other = Desk("other/hero.png", AssetBytes("hero.png", 2));
  state.log.clear();
  // A different file with a taken name gets the first free "_2" name, and the report entry says
  // why it was renamed.
  EXPECT_EQ(Asset_ImportFiles(&state, {other}), std::vector<std::string>{"textures/hero_2.png"});
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Imported hero.png -> textures/hero_2.png", "Imported 1 asset(s)"}));
  EXPECT_EQ(AssetImport_Report()[0].message, "renamed to hero_2.png (a different hero.png exists)");
  std::string written;
  ASSERT_TRUE(File_ReadAll((root / "project" / "textures" / "hero_2.png").string(), &written));
  EXPECT_EQ(written, AssetBytes("hero.png", 2));
}

// Images that the LDtk file references inside its own folder are imported to textures and their
// paths rewritten relative to levels/; the duplicate tiles reference is imported once; paths that
// leave the folder, an absolute path, a non-image, a missing file and null are left as they were
// in the written file and reported, except null, which gets no report line.
TEST_F(AssetImportTest, AnLdtkProjectBringsItsImagesAndLevelsAndNothingOutsideItsFolder) {
  fs::create_directories(root / "desk" / "world");
  fs::create_directories(root / "desk" / "gfx");
  Desk("gfx/tiles.png", AssetBytes("tiles.png", 1));
  Desk("bg.png", AssetBytes("bg.png", 2));
  Desk("fake.png", "not an image");
  // The level file in the project's folder is copied to levels/world with its paths rewritten,
  // including the one under "t", not only under the usual keys.
  Desk("world/Level_0.ldtkl", "{\"bgRelPath\": \"bg.png\", \"t\": \"gfx/tiles.png\"}");
  Desk("world/notes.txt", "x");
  // secret.png is a readable image beside the desk folder, so "../secret.png" resolves to a real
  // file and must still fail only for being outside the folder.
  WriteText((root / "secret.png").string(), AssetBytes("secret.png", 3));  // beside the source folder
  const std::string level =
      "{\"defs\": {\"tilesets\": [{\"relPath\": \"gfx/tiles.png\"}, {\"relPath\": \"gfx/tiles.png\"},"
      " {\"relPath\": \"../secret.png\"}, {\"relPath\": \"/etc/passwd.png\"}, {\"relPath\": \"fake.png\"},"
      " {\"relPath\": \"missing.png\"}, {\"relPath\": null}]},"
      " \"levels\": [{\"bgRelPath\": \"bg.png\"}, {\"bgRelPath\": null}]}";
  fs::create_directories(root / "project" / "textures");
  // An identical bg.png already in the project is reused: the paths point at it and it gets no
  // line in the report.
  WriteText((root / "project" / "textures" / "bg.png").string(), AssetBytes("bg.png", 2));  // identical: reused

  const std::vector<std::string> results = Asset_ImportFiles(&state, {Desk("world.ldtk", level)});
  EXPECT_EQ(results, std::vector<std::string>{"levels/world.ldtk"});
  std::string written;
  ASSERT_TRUE(File_ReadAll((root / "project" / "levels" / "world.ldtk").string(), &written));
  EXPECT_EQ(written,
            "{\"defs\": {\"tilesets\": [{\"relPath\": \"../textures/tiles.png\"}, {\"relPath\": "
            "\"../textures/tiles.png\"}, {\"relPath\": \"../secret.png\"}, {\"relPath\": \"/etc/passwd.png\"}, "
            "{\"relPath\": \"fake.png\"}, {\"relPath\": \"missing.png\"}, {\"relPath\": null}]}, \"levels\": "
            "[{\"bgRelPath\": \"../textures/bg.png\"}, {\"bgRelPath\": null}]}");
  ASSERT_TRUE(File_ReadAll((root / "project" / "levels" / "world" / "Level_0.ldtkl").string(), &written));
  EXPECT_EQ(written, "{\"bgRelPath\": \"../textures/bg.png\", \"t\": \"../textures/tiles.png\"}");
  EXPECT_FALSE(fs::exists(root / "project" / "levels" / "world" / "notes.txt"));
  EXPECT_FALSE(fs::exists(root / "project" / "textures" / "secret.png"));
  EXPECT_FALSE(fs::exists(root / "project" / "textures" / "passwd.png"));
  EXPECT_FALSE(fs::exists(root / "project" / "textures" / "fake.png"));
  EXPECT_EQ(Query("import.messages"),
            "tiles.png: Imported textures/tiles.png used by world.ldtk\n"
            "secret.png: Failed  image referenced by world.ldtk is outside its folder\n"
            "passwd.png: Failed  image referenced by world.ldtk is outside its folder\n"
            "fake.png: Failed  image referenced by world.ldtk is not a readable image\n"
            "missing.png: Failed  image referenced by world.ldtk not found\n"
            "world.ldtk: Imported levels/world.ldtk \n");
  EXPECT_EQ(Query("import.report"), "true");
}
