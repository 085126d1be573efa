/*
 * Tests the project config reader and writer. Project_ParseConfig fills a ProjectConfig from JSON
 * text and keeps the default for any member that is missing or has the wrong type.
 * Project_SerializeToJSON writes a record back in a fixed layout, and Project_SaveConfigToFile
 * writes that text to project.json in a folder. Parse, ExpectSameConfig and RichConfig are shared:
 * round-trip tests write RichConfig, read it back with Parse and compare the two with
 * ExpectSameConfig. The fixture lowers stderr logging to Fatal for each test and restores Info
 * afterwards, while LogCapture still counts the expected messages.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/project/project_config.h"
#include "engine/base/version.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/test_support.h"

namespace {

// Records a failure that shows the input text when the parser returns false, but still returns the
// record so the test goes on checking it.
ProjectConfig Parse(const std::string& text) {
  ProjectConfig config;
  EXPECT_TRUE(Project_ParseConfig(text, &config)) << text;
  return config;
}

// Compares two records field by field, floats within the two decimals the
// writer keeps.
void ExpectSameConfig(const ProjectConfig& a, const ProjectConfig& b) {
  // engine_version is not compared because the writer stamps the running engine's version;
  // WrittenRecordReadsBackEqual checks that member on its own.
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.initial_scene, b.initial_scene);
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  // A tolerance of 0.005 is half of the last kept decimal, so 180.5 written as "180.50" still
  // compares equal after it is read back.
  EXPECT_NEAR(a.virtual_width, b.virtual_width, 0.005);
  EXPECT_NEAR(a.virtual_height, b.virtual_height, 0.005);
  EXPECT_EQ(a.target_fps, b.target_fps);
  EXPECT_NEAR(a.gravity.x, b.gravity.x, 0.005);
  EXPECT_NEAR(a.gravity.y, b.gravity.y, 0.005);
  EXPECT_EQ(a.debug_draw, b.debug_draw);
  EXPECT_EQ(a.layers, b.layers);
  EXPECT_EQ(a.scenes, b.scenes);
  EXPECT_EQ(a.icon, b.icon);
  EXPECT_EQ(a.language, b.language);
  EXPECT_EQ(a.fullscreen, b.fullscreen);
  EXPECT_EQ(a.sharp_scaling, b.sharp_scaling);
  EXPECT_EQ(a.integer_scaling, b.integer_scaling);
  EXPECT_EQ(a.pixel_snap, b.pixel_snap);
  EXPECT_EQ(a.smooth_camera, b.smooth_camera);
  EXPECT_EQ(a.vsync, b.vsync);
  EXPECT_EQ(a.resizable, b.resizable);
  EXPECT_EQ(a.msaa, b.msaa);
  EXPECT_EQ(a.high_dpi, b.high_dpi);
  EXPECT_NEAR(a.master_volume, b.master_volume, 0.005);
  EXPECT_NEAR(a.music_volume, b.music_volume, 0.005);
  EXPECT_NEAR(a.sfx_volume, b.sfx_volume, 0.005);
  EXPECT_EQ(a.buses, b.buses);
  EXPECT_EQ(a.accessibility, b.accessibility);
  // ASSERT_EQ returns from this helper when the sizes differ, so the index loops below never read
  // past the shorter vector.
  ASSERT_EQ(a.actions.size(), b.actions.size());
  for (size_t i = 0; i < a.actions.size(); ++i) {
    EXPECT_EQ(a.actions[i].name, b.actions[i].name);
    ASSERT_EQ(a.actions[i].bindings.size(), b.actions[i].bindings.size());
    for (size_t k = 0; k < a.actions[i].bindings.size(); ++k) {
      EXPECT_EQ(a.actions[i].bindings[k].device, b.actions[i].bindings[k].device);
      EXPECT_EQ(a.actions[i].bindings[k].name, b.actions[i].bindings[k].name);
      EXPECT_EQ(a.actions[i].bindings[k].positive, b.actions[i].bindings[k].positive);
      EXPECT_NEAR(a.actions[i].bindings[k].deadzone, b.actions[i].bindings[k].deadzone, 0.005);
    }
  }
  const Export_Settings& e = a.exportSettings;
  const Export_Settings& f = b.exportSettings;
  EXPECT_EQ(e.executable, f.executable);
  EXPECT_EQ(e.output_dir, f.output_dir);
  EXPECT_EQ(e.targets, f.targets);
  EXPECT_EQ(e.compress, f.compress);
  EXPECT_EQ(e.include_font, f.include_font);
  EXPECT_EQ(e.bundle_id, f.bundle_id);
  EXPECT_EQ(e.macos_sign, f.macos_sign);
  EXPECT_EQ(e.macos_notary_profile, f.macos_notary_profile);
  ASSERT_EQ(e.presets.size(), f.presets.size());
  for (size_t i = 0; i < e.presets.size(); ++i) {
    const Export_Preset& p = e.presets[i];
    const Export_Preset& q = f.presets[i];
    EXPECT_EQ(p.name, q.name);
    EXPECT_EQ(p.target, q.target);
    EXPECT_EQ(p.executable, q.executable);
    EXPECT_EQ(p.output_dir, q.output_dir);
    EXPECT_EQ(p.version, q.version);
    EXPECT_EQ(p.icon, q.icon);
    EXPECT_EQ(p.window_title, q.window_title);
    EXPECT_EQ(p.window_width, q.window_width);
    EXPECT_EQ(p.window_height, q.window_height);
    EXPECT_EQ(p.fullscreen, q.fullscreen);
    EXPECT_EQ(p.include, q.include);
    EXPECT_EQ(p.exclude, q.exclude);
    EXPECT_EQ(p.debug, q.debug);
  }
  ASSERT_EQ(a.texture_import.size(), b.texture_import.size());
  for (size_t i = 0; i < a.texture_import.size(); ++i) {
    EXPECT_EQ(a.texture_import[i].path, b.texture_import[i].path);
    EXPECT_EQ(a.texture_import[i].filter, b.texture_import[i].filter);
    EXPECT_EQ(a.texture_import[i].wrap, b.texture_import[i].wrap);
    EXPECT_EQ(a.texture_import[i].mipmaps, b.texture_import[i].mipmaps);
  }
  ASSERT_EQ(a.globals.size(), b.globals.size());
  for (size_t i = 0; i < a.globals.size(); ++i) {
    EXPECT_EQ(a.globals[i].name, b.globals[i].name);
    EXPECT_EQ(a.globals[i].script, b.globals[i].script);
  }
}

// The exact text a default record is saved as. TOVEK_VERSION is spliced in so the expectation
// follows the engine build. Icon, language, layers, input, texture_import and globals are absent
// because empty or default members are not written.
const std::string EMPTY_PROJECT_TEXT =
    std::string("{\n"
                "  \"name\": \"Untitled Project\",\n"
                "  \"version\": \"1.0.0\",\n"
                "  \"engine_version\": \"") +
    TOVEK_VERSION +
    "\",\n"
    "  \"initial_scene\": \"main\",\n"
    "  \"window\": {\n"
    "    \"title\": \"Tovek\",\n"
    "    \"width\": 1280,\n"
    "    \"height\": 720,\n"
    "    \"virtual_width\": 1280.00,\n"
    "    \"virtual_height\": 720.00,\n"
    "    \"target_fps\": 60\n"
    "  },\n"
    "  \"video\": {\"fullscreen\": false, \"vsync\": true, \"resizable\": true, \"msaa\": false, \"high_dpi\": false, "
    "\"sharp_scaling\": false, \"integer_scaling\": false, \"pixel_snap\": false, \"smooth_camera\": false},\n"
    "  \"audio\": {\"master_volume\": 1.00, \"music_volume\": 1.00, \"sfx_volume\": 1.00},\n"
    "  \"physics\": {\n"
    "    \"gravity\": [0.00, 980.00],\n"
    "    \"debug_draw\": true\n"
    "  },\n"
    "  \"export\": {\"executable\": \"\", \"output_dir\": \"\", \"targets\": [\"linux\"], \"compress\": true, "
    "\"include_font\": true},\n"
    "  \"scenes\": [\n"
    "  ]\n"
    "}\n";

}  // namespace

class ProjectConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { Log_SetStderrLevel(LogLevel::Fatal); }
  void TearDown() override { Log_SetStderrLevel(LogLevel::Info); }
};

// Parsing "{}" must succeed and give every default. These are the same values that
// EMPTY_PROJECT_TEXT shows written out, and engine_version stays empty when absent.
TEST_F(ProjectConfigTest, EmptyObjectGivesEveryDefault) {
  ProjectConfig c = Parse("{}");
  EXPECT_EQ(c.name, "Untitled Project");
  EXPECT_EQ(c.version, "1.0.0");
  EXPECT_EQ(c.engine_version, "");
  EXPECT_EQ(c.initial_scene, "main");
  EXPECT_EQ(c.title, "Tovek");
  EXPECT_EQ(c.width, 1280);
  EXPECT_EQ(c.height, 720);
  EXPECT_EQ(c.virtual_width, 1280.0f);
  EXPECT_EQ(c.virtual_height, 720.0f);
  EXPECT_EQ(c.target_fps, 60);
  EXPECT_EQ(c.gravity.x, 0.0f);
  EXPECT_EQ(c.gravity.y, 980.0f);
  EXPECT_TRUE(c.debug_draw);
  // layers is a fixed-size array, and every slot starts as an empty string.
  for (const std::string& layer : c.layers) EXPECT_EQ(layer, "");
  EXPECT_TRUE(c.vsync);
  EXPECT_TRUE(c.resizable);
  EXPECT_FALSE(c.fullscreen || c.sharp_scaling || c.integer_scaling || c.pixel_snap || c.smooth_camera || c.msaa ||
               c.high_dpi);
  EXPECT_EQ(c.master_volume, 1.0f);
  EXPECT_EQ(c.music_volume, 1.0f);
  EXPECT_EQ(c.sfx_volume, 1.0f);
  EXPECT_EQ(c.buses, "");
  EXPECT_EQ(c.accessibility, "");
  // targets is a bit set, and only the Linux bit is set by default.
  EXPECT_EQ(c.exportSettings.targets, Export_TargetBit(Export_Target::Linux));
  EXPECT_TRUE(c.exportSettings.compress);
  EXPECT_TRUE(c.exportSettings.include_font);
  EXPECT_TRUE(c.scenes.empty() && c.actions.empty() && c.exportSettings.presets.empty() && c.texture_import.empty() &&
              c.globals.empty());
}

// An empty project saved by the engine: the fixed layout, the running
// engine's version, one-line "video" in its own order and "scenes" last.
TEST_F(ProjectConfigTest, EmptyProjectSavesTheFixedLayout) {
  // The project is read from disk and saved back, so the test covers the full load-and-save path.
  // No project.json.tmp may remain after a successful save, and a null record serializes to "{}".
  TempDir dir;
  dir.Write("project.json", "{}");
  ProjectConfig c = Parse(ReadText(dir / "project.json"));
  ASSERT_TRUE(Project_SaveConfigToFile(dir.path(), &c));
  EXPECT_EQ(ReadText(dir / "project.json"), EMPTY_PROJECT_TEXT);
  EXPECT_FALSE(std::filesystem::exists(dir / "project.json.tmp"));
  EXPECT_EQ(Project_SerializeToJSON(nullptr), "{}");
}

// Every case must still parse successfully. Bad members fall back to their defaults and do not
// fail the document.
TEST_F(ProjectConfigTest, LenientMembers) {
  struct Case {
    const char* text;
    std::function<void(const ProjectConfig&)> check;
  };
  const Case cases[] = {
      {R"({"window": {"width": 1280.9}})", [](const ProjectConfig& c) { EXPECT_EQ(c.width, 1280); }},
      {R"({"window": {"width": "wide", "height": -3.7}})",
       [](const ProjectConfig& c) {
         // "wide" is not a number, so width keeps 1280. A height of -3.7 is cut toward zero to -3,
         // not floored to -4, just as 1280.9 gives 1280 and 1e300 is clamped to INT64_MAX.
         EXPECT_EQ(c.width, 1280);
         EXPECT_EQ(c.height, -3);
       }},
      {R"({"window": {"width": 1e300}})", [](const ProjectConfig& c) { EXPECT_EQ(c.width, INT64_MAX); }},
      {R"({"physics": {"gravity": [5]}})",
       [](const ProjectConfig& c) {
         // A gravity array with fewer than two elements is ignored as a whole, so x keeps 0 rather
         // than taking the 5.
         EXPECT_EQ(c.gravity.x, 0);
         EXPECT_EQ(c.gravity.y, 980);
       }},
      {R"({"physics": {"gravity": [5, "down"], "debug_draw": false}})",
       [](const ProjectConfig& c) {
         // With two elements, each one is judged on its own: the number 5 sets x, and the string
         // leaves y at 980.
         EXPECT_EQ(c.gravity.x, 5);
         EXPECT_EQ(c.gravity.y, 980);
         EXPECT_FALSE(c.debug_draw);
       }},
      {R"({"physics": {"gravity": [NaN, Infinity]}})",
       [](const ProjectConfig& c) {
         // The reader accepts the NaN and Infinity tokens, but values that are not finite are
         // refused and both defaults stay.
         EXPECT_EQ(c.gravity.x, 0);
         EXPECT_EQ(c.gravity.y, 980);
       }},
      {R"({"export": {"targets": ["linux", "MACOS", "web", "amiga", 3]}})",
       [](const ProjectConfig& c) {
         // Target names are matched without regard to case, and unknown names and non-strings are
         // skipped. An empty array clears every bit to 0, while a value that is not an array
         // leaves the Linux default.
         EXPECT_EQ(c.exportSettings.targets, Export_TargetBit(Export_Target::MacOS) |
                                                 Export_TargetBit(Export_Target::Linux) |
                                                 Export_TargetBit(Export_Target::Web));
       }},
      {R"({"export": {"targets": []}})", [](const ProjectConfig& c) { EXPECT_EQ(c.exportSettings.targets, 0); }},
      {R"({"export": {"targets": "web"}})",
       [](const ProjectConfig& c) { EXPECT_EQ(c.exportSettings.targets, Export_TargetBit(Export_Target::Linux)); }},
      {R"({"name": 5, "engine_version": 7, "icon": "i.png", "scenes": ["a", "", 3, "b"]})",
       [](const ProjectConfig& c) {
         // Wrong-typed strings keep their defaults. The scenes list keeps empty strings and their
         // order but drops elements that are not strings.
         EXPECT_EQ(c.name, "Untitled Project");
         EXPECT_EQ(c.engine_version, "");
         EXPECT_EQ(c.icon, "i.png");
         EXPECT_EQ(c.scenes, (std::vector<std::string>{"a", "", "b"}));
       }},
      {R"({"accessibility": {}, "audio": {"buses": [{"name": "Master", "volume": 0.5}]}})",
       [](const ProjectConfig& c) {
         // An empty accessibility object is stored as an empty string, so nothing is written back
         // for it. Buses are kept as the array's JSON text.
         EXPECT_EQ(c.accessibility, "");
         EXPECT_NE(c.buses.find("\"volume\""), std::string::npos);
       }},
      {R"({"globals": [{"name": "G", "script": "g.lua"}, {"name": "", "script": "x.lua"}, {"name": "H"}, 4]})",
       [](const ProjectConfig& c) {
         // A global needs a non-empty name and a script. The empty name, the missing script and
         // the bare number are each dropped.
         ASSERT_EQ(c.globals.size(), 1u);
         EXPECT_EQ(c.globals[0].script, "g.lua");
       }},
      {R"({"input": {"actions": [{"name": "jump", "bindings": [{"key": "space"}, {"nothing": 1}, 3,
            {"axis": "left_x", "positive": true}]}, {"bindings": []}, {"name": ""}]}})",
       [](const ProjectConfig& c) {
         // Actions without a non-empty name are dropped. A binding is kept only when it is an
         // object whose member names a device, so {"nothing": 1} and 3 go. The device string is
         // that member's name, and deadzone defaults to 0.25.
         ASSERT_EQ(c.actions.size(), 1u);
         ASSERT_EQ(c.actions[0].bindings.size(), 2u);
         EXPECT_EQ(c.actions[0].bindings[0].device, "key");
         EXPECT_EQ(c.actions[0].bindings[1].device, "axis");
         EXPECT_TRUE(c.actions[0].bindings[1].positive);
         EXPECT_EQ(c.actions[0].bindings[1].deadzone, 0.25f);
       }},
      {R"({"texture_import": {"a.png": {"filter": "trilinear", "wrap": "clamp", "mipmaps": true},
            "b.png": {"filter": "Bilinear"}, "c.png": 3}})",
       [](const ProjectConfig& c) {
         // texture_import is an object keyed by path, and the non-object value for c.png is
         // dropped. The checks branch on the path because the tests do not fix the order of the
         // rows.
         ASSERT_EQ(c.texture_import.size(), 2u);
         for (const Texture_Import_Entry& t : c.texture_import) {
           if (t.path == "a.png") {
             EXPECT_EQ(t.filter, Texture_Filter::Trilinear);
             EXPECT_EQ(t.wrap, Texture_Wrap::Clamp);
             EXPECT_TRUE(t.mipmaps);
           } else {
             EXPECT_EQ(t.path, "b.png");
             EXPECT_TRUE(Texture_Import_IsDefault(t));  // "Bilinear" is not "bilinear"
           }
         }
       }},
  };
  // SCOPED_TRACE attaches the case's JSON to every failure in check, including the EXPECT_TRUE
  // inside Parse.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    test.check(Parse(test.text));
  }
}

// Of the 20 names only the first 16 are kept, so "p" is the last. The writer lists layers up to
// the last named slot: with only slot 3 set it writes four entries, three of them empty, as the
// last physics member.
TEST_F(ProjectConfigTest, LayersKeepSixteenAndWriteUpToTheLastNamed) {
  ProjectConfig c = Parse(R"({"physics": {"layers": ["a","b","c","d","e","f","g","h","i","j","k","l","m","n","o",
      "p","q","r","s","t"]}})");
  EXPECT_EQ(c.layers[15], "p");
  ProjectConfig only;
  only.layers[3] = "walls";
  std::string text = Project_SerializeToJSON(&only);
  EXPECT_NE(text.find("    \"layers\": [\"\", \"\", \"\", \"walls\"]\n  },"), std::string::npos) << text;
}

// A preset needs a recognised target, which is matched without regard to case, so the amiga one
// and the one without a target are dropped and 3 remain. A preset without a name takes its
// target's lowercase name. fullscreen holds 1 for true and 2 for false. include drops empty
// strings and non-strings, and 1024.7 is cut to 1024.
TEST_F(ProjectConfigTest, Presets) {
  ProjectConfig c = Parse(R"({"export": {"presets": [
      {"target": "WEB"},
      {"target": "amiga", "name": "old"},
      {"name": "no target"},
      {"target": "linux", "name": "Steam", "fullscreen": false, "window_width": 800, "window_height": 0,
       "include": ["a", "", 5, "b/"], "debug": true},
      {"target": "windows", "window_width": 1024.7, "window_height": 768, "fullscreen": true}]}})");
  const std::vector<Export_Preset>& presets = c.exportSettings.presets;
  ASSERT_EQ(presets.size(), 3u);
  EXPECT_EQ(presets[0].name, "web");
  EXPECT_EQ(presets[0].target, Export_Target::Web);
  EXPECT_EQ(presets[1].fullscreen, 2);
  EXPECT_EQ(presets[1].include, (std::vector<std::string>{"a", "b/"}));
  EXPECT_EQ(presets[2].window_width, 1024);
  std::string text = Project_SerializeToJSON(&c);
  // Steam's line has no window members: its height is 0, and neither width nor height appears.
  // Each preset is on its own line.
  EXPECT_NE(text.find("\n    {\"name\": \"Steam\", \"target\": \"linux\", \"fullscreen\": false, "
                      "\"include\": [\"a\", \"b/\"], \"debug\": true}"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("{\"name\": \"windows\", \"target\": \"windows\", \"window_width\": 1024, "
                      "\"window_height\": 768, \"fullscreen\": true}\n  ]},"),
            std::string::npos)
      << text;
}

// A row whose settings all equal the defaults is not written, and when every row is a default one
// the whole texture_import member is left out. The second row differs in its wrap, so it is
// written with all three settings and its quoted path escaped.
TEST_F(ProjectConfigTest, DefaultTextureRowsAreNotWritten) {
  ProjectConfig c;
  c.texture_import.push_back(Texture_Import_Entry{"plain.png"});
  EXPECT_EQ(Project_SerializeToJSON(&c).find("texture_import"), std::string::npos);
  c.texture_import.push_back(Texture_Import_Entry{"a \"b\".png", Texture_Filter::Bilinear, Texture_Wrap::Clamp, false});
  std::string text = Project_SerializeToJSON(&c);
  EXPECT_NE(text.find("  \"texture_import\": {\n    \"a \\\"b\\\".png\": {\"filter\": \"bilinear\", \"wrap\": "
                      "\"clamp\", \"mipmaps\": false}\n  },\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("plain.png"), std::string::npos);
}

// Everything written reads back the same, strings with quotes, backslashes
// and line breaks included, and every element stays on its own line.
namespace {

// A record that sets every field the writer writes, strings with quotes,
// backslashes and line breaks included.
ProjectConfig RichConfig() {
  ProjectConfig c;
  // The name holds a quote, a line break, a backslash and a tab, so that every escape the writer
  // makes is exercised.
  c.name = "Quest \"II\"\nC:\\games\ttab";
  c.version = "2.0";
  // The writer replaces this value with the running engine's version, which
  // WrittenRecordReadsBackEqual checks.
  c.engine_version = "0.0.1";
  c.initial_scene = "scenes/title.scene.json";
  // A non-ASCII title, which the exact text shows written as raw bytes without escapes.
  c.title = "Qu\xC3\xA9st";
  c.width = 1920;
  c.height = 1080;
  c.virtual_width = 320.25f;
  c.virtual_height = 180.5f;
  c.target_fps = 144;
  c.gravity = {1.5f, -9.75f};
  c.debug_draw = false;
  // Setting slots 0 and 5 makes the written list six entries long, with four empty ones in
  // between.
  c.layers[0] = "ground";
  c.layers[5] = "enemies";
  c.scenes = {"scenes/title.scene.json", "scenes/a \"b\".scene.json"};
  c.icon = "icon.png";
  c.language = "de";
  c.fullscreen = c.sharp_scaling = c.integer_scaling = c.pixel_snap = c.smooth_camera = c.msaa = c.high_dpi = true;
  c.vsync = c.resizable = false;
  c.master_volume = 0.5f;
  c.music_volume = 0.25f;
  c.sfx_volume = 0.75f;
  // buses and accessibility are raw JSON text, and the writer inserts them unchanged.
  c.buses = R"([{"name": "Master", "volume": 0.5}, {"name": "Voice", "output": "Master", "pan": -0.25}])";
  c.accessibility = R"({"ui_scale": 1.5, "subtitles": false})";
  // The second binding sets positive and a deadzone of 0.5. The "empty" action has no bindings but
  // is still written because it has a name.
  c.actions = {{"jump", {{"key", "SPACE"}, {"axis", "LEFT_Y", true, 0.5f}}}, {"empty", {}}};
  c.exportSettings.executable = "quest";
  c.exportSettings.output_dir = "build/out";
  c.exportSettings.targets = Export_TargetBit(Export_Target::Windows) | Export_TargetBit(Export_Target::Web);
  c.exportSettings.compress = false;
  c.exportSettings.include_font = false;
  c.exportSettings.bundle_id = "com.example.quest";
  c.exportSettings.macos_sign = "Dev ID";
  c.exportSettings.macos_notary_profile = "notary";
  Export_Preset preset;
  preset.name = "Demo";
  preset.target = Export_Target::MacOS;
  preset.executable = "demo";
  preset.output_dir = "out/demo";
  preset.version = "0.9";
  preset.icon = "demo.png";
  preset.window_title = "Demo \"1\"";
  preset.window_width = 800;
  preset.window_height = 600;
  preset.fullscreen = 1;
  preset.include = {"scenes/", "*.png"};
  preset.exclude = {"*.psd"};
  preset.debug = true;
  // The second preset sets only a name and a target, so only those two members are written for it.
  c.exportSettings.presets = {preset, Export_Preset{"web", Export_Target::Web}};
  c.texture_import = {{"a.png", Texture_Filter::Trilinear, Texture_Wrap::Clamp, true},
                      {"b.png", Texture_Filter::Bilinear, Texture_Wrap::Repeat, false}};
  c.globals = {{"Game", "globals/game.lua"}, {"Audio", "globals/audio.lua"}};

  return c;
}

}  // namespace

TEST_F(ProjectConfigTest, WrittenRecordReadsBackEqual) {
  ProjectConfig c = RichConfig();
  // The round trip must give an equal record. Writing the parsed record again must give the same
  // text, so the writer's output reads back to itself.
  std::string text = Project_SerializeToJSON(&c);
  ProjectConfig back = Parse(text);
  ExpectSameConfig(back, c);
  EXPECT_EQ(back.engine_version, TOVEK_VERSION);
  EXPECT_EQ(Project_SerializeToJSON(&back), text);
  // One element per line: every scene and global is on a line of its own.
  EXPECT_NE(text.find("\n    \"scenes/a \\\"b\\\".scene.json\"\n  ]\n}\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n    {\"name\": \"Audio\", \"script\": \"globals/audio.lua\"}\n  ],\n"), std::string::npos);
  EXPECT_NE(text.find("  \"input\": {\"actions\": [\n    {\"name\": \"jump\", \"bindings\": [{\"key\": \"SPACE\"}, "
                      "{\"axis\": \"LEFT_Y\", \"positive\": true, \"deadzone\": 0.50}]},\n    {\"name\": \"empty\", "
                      "\"bindings\": []}\n  ]},\n"),
            std::string::npos)
      << text;

  // Clone gives a record that compares equal, and Destroy empties its vectors.
  ProjectConfig copy = ProjectConfig_Clone(&c);
  ExpectSameConfig(copy, c);
  ProjectConfig_Destroy(&copy);
  EXPECT_TRUE(copy.scenes.empty() && copy.exportSettings.presets.empty());
}

// A failed parse resets the record to defaults, so "kept?" does not survive. Each failure logs
// exactly one error, and a root that is not an object fails too.
TEST_F(ProjectConfigTest, MalformedDocumentsFailWithDefaults) {
  LogCapture log;
  ProjectConfig c;
  c.name = "kept?";
  EXPECT_FALSE(Project_ParseConfig("{\"name\": ", &c));
  EXPECT_EQ(c.name, "Untitled Project");
  EXPECT_EQ(log.Count(LogLevel::Error, "[ProjectParser] JSON parse error: "), 1);
  EXPECT_FALSE(Project_ParseConfig("[1, 2]", &c));
  EXPECT_EQ(log.Count(LogLevel::Error, "[ProjectParser] Expected root JSON object"), 1);
}

// A failed save says so in one line and leaves the old file as it was.
TEST_F(ProjectConfigTest, FailedSaveKeepsTheOldFile) {
  TempDir dir;
  dir.Write("project.json", "{\"name\": \"old\"}");
  // A folder at the temporary path makes the temporary write fail, so the rename over project.json
  // never happens.
  std::filesystem::create_directory(dir / "project.json.tmp");  // the temporary file cannot be made
  ProjectConfig c;
  c.name = "new";
  LogCapture log;
  EXPECT_FALSE(Project_SaveConfigToFile(dir.path(), &c));
  EXPECT_EQ(ReadText(dir / "project.json"), "{\"name\": \"old\"}");
  // The single error names the target project.json, not the temporary path.
  EXPECT_EQ(log.Count(LogLevel::Error, "[ProjectLoader] Could not save " + (dir / "project.json")), 1);
  // A folder that does not exist and a null record both make the save return false.
  EXPECT_FALSE(Project_SaveConfigToFile(dir / "missing", &c));
  EXPECT_FALSE(Project_SaveConfigToFile(dir.path(), nullptr));
}

// The text of a record, byte for byte: key order, indentation, one-line
// objects and two-decimal reals.
TEST_F(ProjectConfigTest, WrittenTextIsExact) {
  ProjectConfig c = RichConfig();
  // The member order is fixed, from name first to scenes last. Reals have two decimals, and video,
  // audio, export and each preset, action and texture row stay on one line.
  std::string want = R"json({
  "name": "Quest \"II\"\nC:\\games\ttab",
  "version": "2.0",
  "engine_version": "@VERSION@",
  "initial_scene": "scenes/title.scene.json",
  "icon": "icon.png",
  "language": "de",
  "window": {
    "title": "Quést",
    "width": 1920,
    "height": 1080,
    "virtual_width": 320.25,
    "virtual_height": 180.50,
    "target_fps": 144
  },
  "video": {"fullscreen": true, "vsync": false, "resizable": false, "msaa": true, "high_dpi": true, "sharp_scaling": true, "integer_scaling": true, "pixel_snap": true, "smooth_camera": true},
  "audio": {"master_volume": 0.50, "music_volume": 0.25, "sfx_volume": 0.75, "buses": [{"name": "Master", "volume": 0.5}, {"name": "Voice", "output": "Master", "pan": -0.25}]},
  "accessibility": {"ui_scale": 1.5, "subtitles": false},
  "physics": {
    "gravity": [1.50, -9.75],
    "debug_draw": false,
    "layers": ["ground", "", "", "", "", "enemies"]
  },
  "input": {"actions": [
    {"name": "jump", "bindings": [{"key": "SPACE"}, {"axis": "LEFT_Y", "positive": true, "deadzone": 0.50}]},
    {"name": "empty", "bindings": []}
  ]},
  "export": {"executable": "quest", "output_dir": "build/out", "targets": ["windows", "web"], "compress": false, "include_font": false, "bundle_id": "com.example.quest", "macos_sign": "Dev ID", "macos_notary_profile": "notary", "presets": [
    {"name": "Demo", "target": "macos", "executable": "demo", "output_dir": "out/demo", "version": "0.9", "icon": "demo.png", "window_title": "Demo \"1\"", "window_width": 800, "window_height": 600, "fullscreen": true, "include": ["scenes/", "*.png"], "exclude": ["*.psd"], "debug": true},
    {"name": "web", "target": "web"}
  ]},
  "texture_import": {
    "a.png": {"filter": "trilinear", "wrap": "clamp", "mipmaps": true},
    "b.png": {"filter": "bilinear", "wrap": "repeat", "mipmaps": false}
  },
  "globals": [
    {"name": "Game", "script": "globals/game.lua"},
    {"name": "Audio", "script": "globals/audio.lua"}
  ],
  "scenes": [
    "scenes/title.scene.json",
    "scenes/a \"b\".scene.json"
  ]
}
)json";
  // The version comes from the build, so "@VERSION@", which is 9 characters long, is replaced
  // before comparing.
  want.replace(want.find("@VERSION@"), 9, TOVEK_VERSION);
  EXPECT_EQ(Project_SerializeToJSON(&c), want);
}
