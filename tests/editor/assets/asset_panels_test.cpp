// The asset side's pure rules and its services without a window: thumbnail
// sizes, display names, grid columns, the drag payload, selection routing,
// the Texture tab's import settings file, the audio preview's length, rate
// and playback, global script names, Aseprite launching and plugin
// importers.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/assets/aseprite_editor.h"
#include "editor/assets/asset_browser.h"
#include "editor/assets/asset_globals.h"
#include "editor/assets/asset_import.h"
#include "editor/assets/asset_thumbs.h"
#include "editor/assets/file_drops.h"
#include "editor/assets/plugin_importers.h"
#include "editor/assets/preview_panel.h"
#include "editor/drive/drive_query.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "engine/base/log.h"
#include "engine/osx/files.h"
#include "engine/script/script_manager.h"
#include "tests/env_override.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh temporary project in root and an EditorState pointing at it. LastLog and
// Logged read state.log.
class AssetPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fatal-only stderr keeps the error logs these tests expect off the console, and TearDown puts
    // the level back to Info.
    Log_SetStderrLevel(LogLevel::Fatal);
    root = Test_TempDir("tovek_panels_");
    state.projectDir = root.string();
    // previewMedia is global state. It is emptied here and in TearDown so media loaded by one test
    // does not reach the next.
    previewMedia = {};
    Editor_InvalidateProjectFiles();
  }
  void TearDown() override {
    previewMedia = {};
    // The Aseprite test sets this global setting, and clearing it keeps later tests from launching
    // that program.
    GlobalSettings.aseprite_path.clear();
    fs::remove_all(root);
    Log_SetStderrLevel(LogLevel::Info);
  }
  // Returns an empty string when nothing has been logged, so tests can compare without checking
  // the size first.
  std::string LastLog() const { return state.log.empty() ? "" : state.log.back().message; }
  // Unlike LastLog, this matches an exact message anywhere in the log.
  bool Logged(const std::string& line) const {
    for (const LogEntry& e : state.log)
      if (e.message == line) return true;
    return false;
  }
  fs::path root;
  EditorState state;
};

// A mono 16-bit WAV of `frames` samples at `rate`.
std::string wav_bytes(int rate, int frames) {
  // frames samples of two zero bytes each, so the sound is silence. For example, 96000 frames make
  // 192000 data bytes.
  std::string data(size_t(frames) * 2, '\0');
  // Both helpers emit little-endian bytes, lowest first, as the RIFF format needs.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // This is the standard 44-byte header. The RIFF size is 36 plus the data, then a 16-byte fmt
  // chunk with PCM format 1, one channel, the rate, a byte rate of rate * 2, a block align of 2
  // and 16 bits. For 48000 and 96000 that is two seconds of sound.
  return "RIFF" + u32(uint32_t(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(uint32_t(rate)) +
         u32(uint32_t(rate * 2)) + u16(2) + u16(16) + "data" + u32(uint32_t(data.size())) + data;
}

}  // namespace

TEST(AssetThumbs, LongerSideIsAtMost128AndNoSideBelowOne) {
  const struct {
    int w, h, tw, th;
  } cases[] = {{512, 256, 128, 64}, {100, 300, 42, 128}, {1, 1000, 1, 128}, {64, 64, 64, 64}, {128, 128, 128, 128}};
  for (const auto& c : cases) {
    int w = 0, h = 0;
    Thumb_Size(c.w, c.h, &w, &h);
    EXPECT_EQ(w, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.th) << c.w << "x" << c.h;
  }
}

// Three decodes a frame: the fourth request of a frame gets nothing and is not
// cached; the next frame makes it. Failures are cached too.
TEST(AssetThumbs, ThreeDecodesPerFrameAndFailuresAreRemembered) {
  const fs::path dir = Test_TempDir("tovek_thumbs_");
  int frame = 1;
  // The frame source is a capture-free lambda, so it reads the local frame through this static
  // pointer.
  static int* framePtr = nullptr;
  framePtr = &frame;
  thumbFrameProc = [] { return *framePtr; };
  // Marking the thumbnails stale empties the cache on the next request, so entries from earlier
  // tests do not count.
  assetThumbsStale = true;
  std::vector<std::string> paths;
  // Each file holds only an x, so every decode fails and the thumbnail is null.
  for (int i = 0; i < 4; ++i) paths.push_back(WriteText((dir / ("bad" + std::to_string(i) + ".png")).string(), "x"));
  for (const std::string& p : paths) EXPECT_EQ(Asset_Thumbnail(p), nullptr);
  // Frame 1 allows three decodes. The fourth request is refused before decoding and leaves no
  // cache entry.
  EXPECT_EQ(Thumb_CachedCount(), 3);
  EXPECT_EQ(Asset_Thumbnail(paths[3]), nullptr);
  // Asking again in the same frame still finds the budget spent.
  EXPECT_EQ(Thumb_CachedCount(), 3);
  frame = 2;
  EXPECT_EQ(Asset_Thumbnail(paths[3]), nullptr);
  // A new frame renews the budget, so the fourth file is decoded, fails, and its failure is
  // cached.
  EXPECT_EQ(Thumb_CachedCount(), 4);
  assetThumbsStale = true;
  EXPECT_EQ(Asset_Thumbnail(paths[0]), nullptr);
  // After the stale mark the four entries are dropped, and only the new request for bad0.png is
  // cached.
  EXPECT_EQ(Thumb_CachedCount(), 1);
  fs::remove_all(dir);
}

TEST(AssetBrowser, DisplayNamesGridColumnsAndIcons) {
  // Scene and component endings are dropped. With false a script keeps its folders below scripts/,
  // and with true only the file name is shown.
  EXPECT_EQ(Asset_DisplayName("scenes/level1.scene.json", false), "level1");
  EXPECT_EQ(Asset_DisplayName("scripts/enemies/boss.lua", false), "enemies/boss.lua");
  EXPECT_EQ(Asset_DisplayName("scripts/enemies/boss.lua", true), "boss.lua");
  EXPECT_EQ(Asset_DisplayName("components/e.component.json", true), "e");
  EXPECT_EQ(Asset_DisplayName("a.png", false), "a.png");
  // A width of 400 gives 4 columns, and narrow or zero widths still give at least one.
  EXPECT_EQ(Asset_GridColumns(400), 4);
  EXPECT_EQ(Asset_GridColumns(75), 1);
  EXPECT_EQ(Asset_GridColumns(0), 1);
  EXPECT_STREQ(Asset_KindIcon(Asset_Kind::Scene), "\uE131");
  EXPECT_STREQ(Asset_KindIcon(Asset_Kind::Other), "\uF15B");
}

TEST(AssetBrowser, DragPayloadCarriesAtMost512BytesOfPath) {
  const auto small = Asset_DragPayload("textures/a.png");
  // A 14-character path still yields 520 bytes, so the payload has a fixed size.
  // Drops_AssetPayloadPath reads the path back out of it.
  EXPECT_EQ(small.size(), 520u);
  EXPECT_EQ(Drops_AssetPayloadPath(small.data(), int(small.size())), "textures/a.png");
  const std::string longPath(600, 'x');
  const auto cut = Asset_DragPayload(longPath);
  // A 600-character path comes back cut to its first 512 characters.
  EXPECT_EQ(Drops_AssetPayloadPath(cut.data(), int(cut.size())), longPath.substr(0, 512));
}

TEST_F(AssetPanelsTest, FolderOpenQueryFollowsThePanelState) {
  // assetView is global, so the folder map is cleared before and after the test and other tests
  // see no open folders.
  assetView.folderOpen.clear();
  // With no entry, the top folder (the empty key) reads as open and any other folder reads as
  // closed.
  EXPECT_EQ(Drive_Query("folder-open:").text, "true");
  EXPECT_EQ(Drive_Query("folder-open:textures").text, "false");
  assetView.folderOpen["textures"] = true;
  EXPECT_EQ(Drive_Query("folder-open:textures").text, "true");
  assetView.folderOpen.clear();
}

// The tab follows the extension whether or not the load worked; a scene
// switches only on the exact ".scene.json" ending.
TEST_F(AssetPanelsTest, SelectingAnAssetRoutesItToItsPreviewTab) {
  const struct {
    const char* path;
    PreviewPanelTab tab;
  } cases[] = {{"/p/Hero.PNG", PreviewPanelTab::Texture}, {"/p/song.flac", PreviewPanelTab::Audio},
               {"/p/a/level.scene.json", PreviewPanelTab::Scene}, {"/p/hero.lua", PreviewPanelTab::Script},
               {"/p/Main.SCENE.JSON", PreviewPanelTab::Animation}, {"/p/e.component.json", PreviewPanelTab::Animation},
               {"/p/world.ldtk", PreviewPanelTab::Animation}};
  // Every path is made up and never loaded, so the tab follows the name alone. Case is ignored for
  // Hero.PNG. The upper-case .SCENE.JSON, the component and the LDtk file leave the preset
  // Animation tab unchanged.
  for (const auto& c : cases) {
    state.previewTab = PreviewPanelTab::Animation;
    Editor_SelectAsset(&state, c.path);
    EXPECT_EQ(state.previewTab, c.tab) << c.path;
    EXPECT_EQ(state.selectedAsset, c.path);
  }
  // The script case records its path in the preview media, and the later selections leave it
  // there.
  EXPECT_EQ(previewMedia.scriptPath, "/p/hero.lua");
  state.previewTab = PreviewPanelTab::Audio;
  // An empty selection clears the selected asset but keeps whatever tab was showing.
  Editor_SelectAsset(&state, "");
  EXPECT_EQ(state.selectedAsset, "");
  EXPECT_EQ(state.previewTab, PreviewPanelTab::Audio);
}

TEST_F(AssetPanelsTest, TitleDropsSceneAndComponentEndings) {
  // With no selection the title is a fixed phrase. Otherwise the file name loses its .scene.json
  // or .component.json ending.
  EXPECT_EQ(PreviewPanel_Title(&state), "Nothing selected");
  state.selectedAsset = "/p/levels/forest.scene.json";
  EXPECT_EQ(PreviewPanel_Title(&state), "forest");
  state.selectedAsset = "/p/x/enemy.component.json";
  EXPECT_EQ(PreviewPanel_Title(&state), "enemy");
}

TEST(PreviewPanel, FittedAndZoomedImageSizes) {
  // Both fitted results match fitting into 390 x 290, ten pixels under the panel. For 64 x 32 the
  // width limits the scale to 390 / 64, giving 390 x 195. For 32 x 64 the height limits it to 290
  // / 64, giving 145 x 290.
  const Vector2 fit = Preview_ImageSize(400, 300, 64, 32, true, 1);
  EXPECT_FLOAT_EQ(fit.x, 390);
  EXPECT_FLOAT_EQ(fit.y, 195);
  const Vector2 tall = Preview_ImageSize(400, 300, 32, 64, true, 1);
  EXPECT_FLOAT_EQ(tall.x, 145);
  EXPECT_FLOAT_EQ(tall.y, 290);
  // Unfitted, the image is scaled by the zoom alone: 64 * 4 = 256.
  const Vector2 zoom = Preview_ImageSize(400, 300, 64, 64, false, 4);
  EXPECT_FLOAT_EQ(zoom.x, 256);
  EXPECT_FLOAT_EQ(zoom.y, 256);
}

// Bilinear with mipmaps writes the four-line file; back at the defaults the
// file goes. The project's older table entry of the image goes too.
TEST_F(AssetPanelsTest, TextureImportSettingsWriteExactBytesAndDefaultsDeleteTheFile) {
  const std::string image = WriteText((root / "textures/a.png").string(), "png");
  // These are two older entries in the project's own table. Applying settings to a.png removes its
  // entry, keeps b.png's and saves project.json.
  state.project.texture_import.push_back({"textures/a.png", Texture_Filter::Bilinear, Texture_Wrap::Repeat, false});
  state.project.texture_import.push_back({"textures/b.png", Texture_Filter::Bilinear, Texture_Wrap::Repeat, false});
  Asset_Import settings;
  settings.filter = Texture_Filter::Bilinear;
  settings.mipmaps = true;
  Preview_ApplyTextureImport(&state, image, "textures/a.png", settings);
  // Only settings that differ from the defaults appear in the file: filter and mipmaps, but not
  // the default Repeat wrap.
  EXPECT_EQ(ReadText(image + ".import.json"), "{\n  \"filter\": \"bilinear\",\n  \"mipmaps\": true\n}\n");
  EXPECT_EQ(LastLog(), "Import settings of textures/a.png: Bilinear filter, Repeat wrap, mipmaps");
  ASSERT_EQ(state.project.texture_import.size(), 1u);
  EXPECT_EQ(state.project.texture_import[0].path, "textures/b.png");
  EXPECT_NE(ReadText((root / "project.json").string()).find("textures/b.png"), std::string::npos);
  // Asset_Import{} holds the defaults: point filter, repeat wrap and no mipmaps. So the sidecar is
  // removed and the log line has no mipmaps part.
  Preview_ApplyTextureImport(&state, image, "textures/a.png", Asset_Import{});
  EXPECT_FALSE(fs::exists(image + ".import.json"));
  EXPECT_EQ(LastLog(), "Import settings of textures/a.png: Point filter, Repeat wrap");
}

TEST_F(AssetPanelsTest, AnUnwritableSidecarIsReportedAndLeavesWhatWasThere) {
  const std::string image = WriteText((root / "textures/a.png").string(), "png");
  // A folder where the settings file would go: neither written nor deleted.
  WriteText(image + ".import.json/keep", "k");
  Asset_Import settings;
  settings.atlas = true;
  // With atlas set the sidecar must be written. That fails on the folder and is logged with the
  // project-relative name.
  EXPECT_FALSE(preview_save_import(&state, image, "textures/a.png", settings));
  EXPECT_EQ(LastLog(), "Could not write textures/a.png.import.json");
  // Defaults would delete the sidecar, but the non-empty folder is left alone and the call still
  // returns false.
  EXPECT_FALSE(preview_save_import(&state, image, "textures/a.png", Asset_Import{}));
  EXPECT_EQ(ReadText(image + ".import.json/keep"), "k");
}

// The length and the rate come from the decoded wave, so they hold without
// an audio device; playback goes through the output seam.
TEST_F(AssetPanelsTest, AudioPreviewShowsTheRealRateAndPlaysForItsDuration) {
  const std::string path = WriteText((root / "audio/a.wav").string(), wav_bytes(48000, 96000));
  PreviewPanel_LoadAudio(&state, path);
  ASSERT_TRUE(previewMedia.soundLoaded);
  // Traced: 48000 Hz and 96000 frames give 2.00 s and 48.0 kHz.
  EXPECT_EQ(Preview_AudioInfo(), "[Duration: 2.00s | 48.0 kHz]");
  const std::string slow = WriteText((root / "audio/b.wav").string(), wav_bytes(22050, 11025));
  PreviewPanel_LoadAudio(&state, slow);
  // 22050 Hz with 11025 frames is half a second, and the rate is shown to one decimal as 22.1.
  EXPECT_EQ(Preview_AudioInfo(), "[Duration: 0.50s | 22.1 kHz]");
  PreviewPanel_LoadAudio(&state, (root / "audio/missing.wav").string());
  // A file that fails to load keeps the previous sound's path.
  EXPECT_EQ(previewMedia.audioPath, slow);

  PreviewPanel_LoadAudio(&state, path);
  previewMedia.audioPlaying = true;
  state.previewAudioLoop = false;
  // At 1.5 s into the 2-second sound, playback is still running.
  Preview_AudioStep(&state, 1.5f);
  EXPECT_TRUE(previewMedia.audioPlaying);
  EXPECT_FLOAT_EQ(previewMedia.audioTime, 1.5f);
  // The next 0.5 s reaches the end. Without loop, playback stops and rewinds to 0.
  Preview_AudioStep(&state, 0.5f);
  EXPECT_FALSE(previewMedia.audioPlaying);
  EXPECT_FLOAT_EQ(previewMedia.audioTime, 0);
  previewMedia.audioPlaying = true;
  state.previewAudioLoop = true;
  // With loop on, stepping 2.5 s from 0 passes the end and restarts at 0, not at the 0.5 s
  // overshoot.
  Preview_AudioStep(&state, 2.5f);
  EXPECT_TRUE(previewMedia.audioPlaying);
  EXPECT_FLOAT_EQ(previewMedia.audioTime, 0);
}

TEST(AssetGlobals, DefaultNamesFromFileNames) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {{"scripts/player_controller.lua", "PlayerController"}, {"scripts/enemy-spawner.lua", "EnemySpawner"},
               {"scripts/2d_hud.lua", "_2dHud"},  {"scripts/game state.lua", "GameState"},
               {"scripts/.lua", "Global"},        {"scripts/ü_ö.lua", "Global"},
               {"ui.LUA", "UiLUA"},               {"scripts/myHUD.lua", "MyHUD"}};
  // Traced: _, - and space split words, which are capitalised and joined. A leading digit gets an
  // underscore. Existing capitals stay, as in MyHUD. Only a lower-case .lua is dropped, so ui.LUA
  // keeps LUA as a word. A name left empty or without ASCII letters becomes Global.
  for (const auto& c : cases) EXPECT_EQ(Globals_DefaultName(c.path), c.name) << c.path;
}

// Two scripts of the same file name get different globals; making a global
// script global again changes nothing.
TEST_F(AssetPanelsTest, SameNamedScriptsGetUniqueGlobalNames) {
  // Both scripts default to Hud, so the second is given Hud_2 to keep the names unique.
  Editor_SetScriptGlobal(&state, "scripts/hud.lua", true);
  EXPECT_EQ(LastLog(), "scripts/hud.lua is global: every script can use Hud");
  Editor_SetScriptGlobal(&state, "scripts/ui/hud.lua", true);
  EXPECT_EQ(LastLog(), "scripts/ui/hud.lua is global: every script can use Hud_2");
  const size_t lines = state.log.size();
  Editor_SetScriptGlobal(&state, "scripts/hud.lua", true);
  // Making an already global script global again adds no log line.
  EXPECT_EQ(state.log.size(), lines);
  ASSERT_EQ(state.project.globals.size(), 2u);
  // The globals are saved to project.json.
  EXPECT_NE(ReadText((root / "project.json").string()).find("Hud_2"), std::string::npos);
  Editor_SetScriptGlobal(&state, "scripts/hud.lua", false);
  EXPECT_EQ(LastLog(), "scripts/hud.lua is no longer global (Hud)");
  ASSERT_EQ(state.project.globals.size(), 1u);
  // Removing hud.lua leaves the other entry as Hud_2; it is not renamed to Hud.
  EXPECT_EQ(state.project.globals[0].name, "Hud_2");
}

// Under a driver script nothing starts; otherwise the program is started with
// the file as its one argument (found along PATH by the setting's name) and
// reaped, and a program that cannot start is reported.
TEST_F(AssetPanelsTest, AsepriteStartsTheProgramWithTheFileOrReportsWhy) {
  const fs::path bin = root / "bin";
  const fs::path seen = root / "seen.txt";
  WriteText((bin / "fake-aseprite").string(), "#!/bin/sh\nprintf '%s' \"$1\" > \"" + seen.string() + "\"\n");
  fs::permissions(bin / "fake-aseprite", fs::perms::owner_all);
  // The file name holds a semicolon and spaces. The script writes its first argument as received,
  // so the later comparison shows the name arrived as one argument.
  const std::string file = (root / "hero; rm -rf x.aseprite").string();
  {
    const char* oldPath = std::getenv("PATH");
    // bin goes first on PATH so the bare name in the setting is found there. The override lasts
    // only for this block.
    const EnvOverride path("PATH", (bin.string() + ":" + (oldPath ? oldPath : "")).c_str());
    GlobalSettings.aseprite_path = "fake-aseprite";
    Aseprite_Edit(&state, file);
    EXPECT_EQ(LastLog(), "Editing hero; rm -rf x.aseprite in Aseprite (saving there updates the editor)");
    // The drive query reports the file just opened.
    EXPECT_EQ(Drive_Query("aseprite-open").text, file);
    // Aseprite_Reap returns how many programs are not yet reaped. This polls up to 100000 times
    // until that reaches zero, after which seen.txt is complete.
    for (int i = 0; i < 100000 && Aseprite_Reap() > 0; ++i) {
    }
    EXPECT_EQ(Aseprite_Reap(), 0);
    EXPECT_EQ(ReadText(seen.string()), file);
  }

  GlobalSettings.aseprite_path = (root / "no/such/aseprite").string();
  Aseprite_Edit(&state, file);
  // A path to nothing makes the start fail. rfind at position 0 checks only that the log line
  // begins with this text, so the reason after it may vary.
  EXPECT_EQ(LastLog().rfind("Could not start Aseprite (" + GlobalSettings.aseprite_path + "): ", 0), 0u)
      << LastLog();
}

namespace {

// A running plugin whose Lua importer for ".xcf" returns the table the test
// puts in the global `result` (and `reason` as its second result).
class PluginImporterTest : public AssetPanelsTest {
 protected:
  void SetUp() override {
    AssetPanelsTest::SetUp();
    // The chunk below returns the importer, which luaL_ref pops into the registry. The importer
    // records name and data in seen and returns the globals result and reason.
    manager.L = luaL_newstate();
    luaL_openlibs(manager.L);
    plugin.name = "xcf-plugin";
    plugin.state = Plugin_State::Running;
    plugin.lua = &manager;
    luaL_dostring(manager.L, "return function(name, data) seen = name .. ':' .. data return result, reason end");
    // The extension is registered as XCF, yet PluginImporters_Exts reports xcf in lower case.
    PluginImporters_Register(&plugin, "XCF", luaL_ref(manager.L, LUA_REGISTRYINDEX));
    // The source's bytes, XCFDATA, are what the importer receives as data.
    source = WriteText((root / "outside/pic.xcf").string(), "XCFDATA");
  }
  void TearDown() override {
    // Importers are forgotten before the Lua state closes, because their function refs live in
    // that state's registry.
    PluginImporters_Forget(&plugin);
    lua_close(manager.L);
    manager.L = nullptr;
    plugin.lua = nullptr;
    AssetPanelsTest::TearDown();
  }
  std::string Run(const char* table) {
    // The snippet sets the globals the importer will return.
    luaL_dostring(manager.L, table);
    std::string out;
    const int top = lua_gettop(manager.L);
    PluginImporters_Run(&state, source, "pic.xcf", &out);
    // Running the importer must leave the Lua stack as it found it.
    EXPECT_EQ(lua_gettop(manager.L), top);
    return out;
  }
  std::string LastReport() {
    const auto& r = AssetImport_Report();
    // Joins status name, target and message with single spaces. An empty target shows as two
    // spaces, as in the Failed lines below.
    return r.empty() ? "" : std::string(Import_StatusName(r.back().status)) + " " + r.back().target + " " + r.back().message;
  }
  ScriptManager manager;
  Plugin plugin;
  std::string source;
};

}  // namespace

TEST_F(PluginImporterTest, StringPairsAreWrittenAndOtherKeysIgnored) {
  EXPECT_EQ(PluginImporters_Exts(), std::vector<std::string>{"xcf"});
  // Only string keys with string values are written. [3] has a number key and x.txt a number
  // value, so both are skipped and out holds the one written path.
  EXPECT_EQ(Run("result = {['data/a.txt'] = 't', [3] = 'u', ['x.txt'] = 4}"), "data/a.txt");
  EXPECT_EQ(ReadText((root / "data/a.txt").string()), "t");
  EXPECT_FALSE(fs::exists(root / "x.txt"));
  // The report's message is empty, hence the trailing space.
  EXPECT_EQ(LastReport(), "Imported data/a.txt ");
  EXPECT_EQ(LastLog(), "Imported pic.xcf -> data/a.txt");
}

// Paths outside the project, over existing files, project.json and the
// plugins folder are refused and nothing is written.
TEST_F(PluginImporterTest, RefusedPathsWriteNothing) {
  // This existing project file must not be overwritten by an import.
  WriteText((root / "scenes/main.scene.json").string(), "{}");
  const struct {
    const char* table;
    const char* reason;
  } cases[] = {
      {"result = {['../evil.txt'] = 'x'}", "xcf-plugin: \"../evil.txt\" is outside the project"},
      {"result = {['/abs.txt'] = 'x'}", "xcf-plugin: \"/abs.txt\" is outside the project"},
      {"result = {['a/../../evil.txt'] = 'x'}", "xcf-plugin: \"../evil.txt\" is outside the project"},
      {"result = {['.tovek/x'] = 'x'}", "xcf-plugin: \".tovek/x\" is outside the project"},
      {"result = {['project.json'] = 'x'}", "xcf-plugin: \"project.json\" would replace a project file"},
      {"result = {['plugins/p/main.lua'] = 'x'}", "xcf-plugin: \"plugins/p/main.lua\" would replace a project file"},
      {"result = {['scenes/main.scene.json'] = 'x'}",
       "xcf-plugin: \"scenes/main.scene.json\" would replace a project file"},
      {"result = {}", "xcf-plugin: it returned no files"},
      {"result = nil reason = 'bad header'", "xcf-plugin: bad header"},
      {"result = nil reason = nil", "xcf-plugin: it returned no files"},
  };
  // Traced: a/../../evil.txt is reduced to ../evil.txt before the check, and .tovek counts as
  // outside. An empty table and a nil without a reason both read as no files, while a given reason
  // is passed through.
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.table), "") << c.table;
    EXPECT_EQ(LastReport(), std::string("Failed  ") + c.reason) << c.table;
  }
  // None of the refused targets were created or changed.
  EXPECT_FALSE(fs::exists(root / "project.json"));
  EXPECT_EQ(ReadText((root / "scenes/main.scene.json").string()), "{}");
  EXPECT_FALSE(fs::exists(root / "plugins"));
}

TEST_F(PluginImporterTest, AnImporterErrorFailsThePluginAndStoppedPluginsAreNotAsked) {
  std::string out;
  // The importer function replaced by one that raises.
  luaL_dostring(manager.L, "return function() error('boom') end");
  // The raising function replaces the registered ref directly in the last importer entry.
  pluginImporters.back().fnRef = luaL_ref(manager.L, LUA_REGISTRYINDEX);
  EXPECT_FALSE(PluginImporters_Run(&state, source, "pic.xcf", &out));
  // The error marks the plugin Failed and drops its extension, so the next run finds no importer
  // for .xcf.
  EXPECT_EQ(LastReport(), "Failed  xcf-plugin failed (Settings > Plugins)");
  EXPECT_EQ(plugin.state, Plugin_State::Failed);
  EXPECT_TRUE(PluginImporters_Exts().empty());
  EXPECT_FALSE(PluginImporters_Run(&state, source, "pic.xcf", &out));
  EXPECT_EQ(LastReport(), "Failed  unsupported file type (.xcf)");
}

// Importing goes through the plugin for a type no built-in kind takes.
TEST_F(PluginImporterTest, ImportingAFileOfThePluginsTypeUsesIt) {
  // The importer returns this global. Asset_ImportFiles picks the plugin because no built-in kind
  // takes .xcf.
  luaL_dostring(manager.L, "result = {['textures/pic.png'] = 'png'}");
  const std::vector<std::string> got = Asset_ImportFiles(&state, {source});
  EXPECT_EQ(got, std::vector<std::string>{"textures/pic.png"});
  EXPECT_EQ(ReadText((root / "textures/pic.png").string()), "png");
  // seen shows the importer got the file name and the file's full contents.
  lua_getglobal(manager.L, "seen");
  EXPECT_STREQ(lua_tostring(manager.L, -1), "pic.xcf:XCFDATA");
  lua_pop(manager.L, 1);
}
