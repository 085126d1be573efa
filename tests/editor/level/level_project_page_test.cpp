// The Project tab on a copy of a sample project: clamped numbers, the level
// name pattern, one undo step per colour drag, backups only inside the
// project's folder, the trust row, the two project-wide conversions, and
// the page drawn in a headless frame.

#include "editor/level/level_project_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory_resource>
#include <string>

#include "editor/level/level_commands.h"
#include "editor/level/level_state.h"
#include "editor/services/system_run.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_doc_settings.h"
#include "engine/ldtk_doc/ldtk_json.h"
#include "tests/editor/gui_headless.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> pageOpened;
bool page_fake_open(const std::string& target, std::string*) {
  pageOpened.push_back(target);
  return true;
}

class LevelProjectPage : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Test_TempDir("level_project_");
    savedOpen = systemOpenProc;
    systemOpenProc = page_fake_open;
    savedSettings = settingsPath;
    settingsPath = (dir / "settings.ini").string();
    pageOpened.clear();
    savedThumbsStale = assetThumbsStale;
  }
  void TearDown() override {
    Ldtk_Doc_Destroy(GlobalLevel.doc);
    GlobalLevel = Level_State{};
    LevelProject_Shutdown();
    LevelProject_TrustKey = nullptr;
    GlobalSettings.ldtk_trust.clear();
    GlobalEditor.log.clear();
    systemOpenProc = savedOpen;
    settingsPath = savedSettings;
    assetThumbsStale = savedThumbsStale;
    fs::remove_all(dir);
  }
  Ldtk_Doc* Open(const char* sample, const char* as = nullptr) {
    const fs::path to = dir / (as ? as : sample);
    fs::create_directories(to.parent_path());
    fs::copy_file(fs::path(LEVEL_RULES_SAMPLES) / sample, to);
    Ldtk_Doc_Destroy(GlobalLevel.doc);
    GlobalLevel.doc = Ldtk_Doc_Load(to.string(), std::pmr::new_delete_resource());
    return GlobalLevel.doc;
  }
  int64_t Int(const char* key) { return ldtk_int(GlobalLevel.doc->root, key, -1); }
  std::string Text(const char* key) { return std::string(ldtk_text(GlobalLevel.doc->root, key)); }
  fs::path dir;
  System_OpenProc savedOpen = nullptr;
  std::string savedSettings;
  bool savedThumbsStale = false;
};

// The Project tab in a 1000 x 880 window.
void draw_page() {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1000, 880));
  ImGui::Begin("Project host");
  LevelProject_Page();
  ImGui::End();
}

}  // namespace

// Backups kept stay in 3..50 and the grid in 1..1024, each change one undo
// step; a grid of 0 stores nothing; a cleared level-name box stores the
// default pattern.
TEST_F(LevelProjectPage, NumbersAreClampedAndNamesDefault) {
  Ldtk_Doc* doc = Open("AutoLayers_1_basic.ldtk");
  ASSERT_TRUE(doc);
  struct Case {
    void (*set)(int64_t);
    const char* key;
    int64_t typed, stored;
  };
  const Case cases[] = {{project_set_backup_limit, "backupLimit", 2, 3},
                        {project_set_backup_limit, "backupLimit", 99, 50},
                        {project_set_backup_limit, "backupLimit", 7, 7},
                        {project_set_grid, "defaultGridSize", 2000, 1024},
                        {project_set_grid, "defaultGridSize", 8, 8}};
  for (const Case& c : cases) {
    const size_t steps = doc->undo.size();
    c.set(c.typed);
    EXPECT_EQ(Int(c.key), c.stored) << c.key << " " << c.typed;
    EXPECT_EQ(doc->undo.size(), steps + 1);
    EXPECT_TRUE(doc->modified);
  }
  const size_t steps = doc->undo.size();
  project_set_grid(0);
  project_set_grid(-4);
  EXPECT_EQ(Int("defaultGridSize"), 8);
  EXPECT_EQ(doc->undo.size(), steps);

  project_set_level_names("Room_%idx1");
  EXPECT_EQ(Text("levelNamePattern"), "Room_%idx1");
  project_set_level_names("");
  EXPECT_EQ(Text("levelNamePattern"), "Level_%idx");
  EXPECT_EQ(doc->undo.back().label, "Level Names");

  project_set_entity_size(0, 12);
  EXPECT_EQ(doc->undo.back().label, "Level Names");
  project_set_entity_size(24, 12);
  EXPECT_EQ(Int("defaultEntityWidth"), 24);
  EXPECT_EQ(Int("defaultEntityHeight"), 12);
}

// A drag through many colours is one undo step, written in upper-case hex;
// the next drag is another step. The level background follows into levels
// without their own colour.
TEST_F(LevelProjectPage, OneColourDragIsOneUndoStep) {
  Ldtk_Doc* doc = Open("AutoLayers_1_basic.ldtk");
  ASSERT_TRUE(doc);
  const size_t steps = doc->undo.size();
  for (float v : {0.1f, 0.2f, 0.5f, 0.75f}) {
    const float rgb[3] = {v, 1 - v, 0.5f};
    project_colour_change("bgColor", "Workspace", rgb);
  }
  EXPECT_EQ(doc->undo.size(), steps + 1);
  EXPECT_EQ(doc->undo.back().label, "Workspace");
  EXPECT_EQ(Text("bgColor"), "#BF4080");
  project_colour_end("bgColor");
  const float red[3] = {1, 0, 0};
  project_colour_change("bgColor", "Workspace", red);
  EXPECT_EQ(doc->undo.size(), steps + 2);
  EXPECT_EQ(Text("bgColor"), "#FF0000");
  // Another key is another edit, even without the end of the first.
  project_colour_change("defaultLevelBgColor", "Level background", red);
  EXPECT_EQ(doc->undo.size(), steps + 3);
  EXPECT_EQ(Text("defaultLevelBgColor"), "#FF0000");
}

// "Open backups" and "Back up now" act only for a backup folder inside the
// project's folder: "../x" and an absolute path give one warning each and
// make nothing.
TEST_F(LevelProjectPage, BackupsOnlyInsideTheProjectFolder) {
  Ldtk_Doc* doc = Open("AutoLayers_1_basic.ldtk", "proj/world.ldtk");
  ASSERT_TRUE(doc);
  const std::string outside = (dir / "elsewhere").string();
  for (const std::string& rel : {std::string("../x"), outside}) {
    LdtkJson_SetStr(doc->root, "backupRelPath", rel, &doc->allocator);
    GlobalEditor.log.clear();
    EXPECT_FALSE(project_open_backups()) << rel;
    EXPECT_FALSE(project_backup_now()) << rel;
    ASSERT_EQ(GlobalEditor.log.size(), 2u) << rel;
    EXPECT_EQ(GlobalEditor.log[0].level, Editor_LogLevel::Warn);
    EXPECT_NE(GlobalEditor.log[0].message.find("outside the project's folder"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_TRUE(pageOpened.empty());

  LdtkJson_SetStr(doc->root, "backupRelPath", "kept", &doc->allocator);
  EXPECT_TRUE(project_open_backups());
  ASSERT_EQ(pageOpened.size(), 1u);
  EXPECT_TRUE(fs::is_directory(pageOpened[0]));
  EXPECT_TRUE(project_backup_now());
  EXPECT_EQ(GlobalEditor.log.back().message.rfind("Backup: ", 0), 0u);
}

// The trust row reads and resets the entry of the runner's key, which
// covers the file's place and its commands: a copy of a trusted project
// (the same iid) is not trusted, and an entry under the bare iid is neither
// shown nor removed.
TEST_F(LevelProjectPage, TrustUsesTheRunnersKey) {
  Ldtk_Doc* doc = Open("AutoLayers_1_basic.ldtk");
  ASSERT_TRUE(doc);
  const std::string iid(ldtk_text(doc->root, "iid"));
  GlobalSettings.ldtk_trust[iid] = true;
  EXPECT_EQ(project_trust(), -1);  // no runner key installed
  LevelProject_TrustKey = LevelCommands_TrustKey;
  EXPECT_EQ(project_trust(), -1);
  GlobalSettings.ldtk_trust[LevelCommands_TrustKey(doc)] = false;
  EXPECT_EQ(project_trust(), 0);

  ASSERT_TRUE(Open("AutoLayers_1_basic.ldtk", "copy/world.ldtk"));
  EXPECT_EQ(ldtk_text(GlobalLevel.doc->root, "iid"), iid);
  EXPECT_EQ(project_trust(), -1);
  project_reset_trust();
  EXPECT_EQ(GlobalSettings.ldtk_trust.size(), 2u);

  doc = Open("AutoLayers_1_basic.ldtk", "again/AutoLayers_1_basic.ldtk");
  GlobalSettings.ldtk_trust[LevelCommands_TrustKey(doc)] = true;
  EXPECT_EQ(project_trust(), 1);
  project_reset_trust();
  EXPECT_EQ(project_trust(), -1);
  EXPECT_TRUE(GlobalSettings.ldtk_trust.contains(iid));
}

// Levels move into files of their own and back; the project file then
// names the old files as stale.
TEST_F(LevelProjectPage, ExternalLevelsBothWays) {
  Ldtk_Doc* doc = Open("AutoLayers_1_basic.ldtk");
  ASSERT_TRUE(doc);
  ASSERT_FALSE(doc->externalLevels);
  Ldtk_Doc_SetExternalLevels(doc, true);
  EXPECT_TRUE(doc->externalLevels);
  for (const Ldtk_DocLevel& level : doc->levels) {
    ASSERT_TRUE(level.external);
    EXPECT_EQ(level.data, level.external);
    EXPECT_EQ(LdtkJson_Get(level.level, "layerInstances")->kind, LdtkJson_Kind::Null);
    EXPECT_FALSE(ldtk_text(level.level, "externalRelPath").empty());
    EXPECT_EQ(level.external->keys[0], "__header__");
    EXPECT_TRUE(level.dirty);
  }
  Ldtk_Doc_SetExternalLevels(doc, false);
  EXPECT_FALSE(doc->externalLevels);
  EXPECT_EQ(doc->staleFiles.size(), doc->levels.size());
  for (const Ldtk_DocLevel& level : doc->levels) {
    EXPECT_FALSE(level.external);
    EXPECT_EQ(LdtkJson_Get(level.level, "layerInstances")->kind, LdtkJson_Kind::Array);
  }
}

// Upper-case converts every identifier and keeps each level's automatic
// naming as it was.
TEST_F(LevelProjectPage, IdentifierStyleConverts) {
  Ldtk_Doc* doc = Open("AutoLayers_1_basic.ldtk");
  ASSERT_TRUE(doc);
  Ldtk_Doc_SetIdentifierStyle(doc, 1);
  EXPECT_EQ(Text("identifierStyle"), "Uppercase");
  EXPECT_EQ(doc->layerDefs[0].identifier, "INTGRID_LAYER");
  EXPECT_EQ(ldtk_text(doc->levels[0].level, "identifier"), "AUTOLAYER");
  EXPECT_FALSE(ldtk_bool(doc->levels[0].level, "useAutoIdentifier", true));
  EXPECT_EQ(ldtk_text(LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "tilesets")[0], "identifier"),
            "CAVERNAS_BY_ADAM_SALTSMAN");
  EXPECT_TRUE(doc->levels[0].dirty);
}

// The page draws its sections with their automation ids.
TEST_F(LevelProjectPage, PageInAFrame) {
  Ldtk_Doc* doc = Open("AutoLayers_1_basic.ldtk");
  ASSERT_TRUE(doc);
  LdtkJson_SetBool(doc->root, "backupOnSave", true, &doc->allocator);
  Gui_Headless gui(1600, 900);
  auto draw = draw_page;
  gui.frame(draw);
  gui.frame(draw);
  for (const char* id : {"defs.project.help", "defs.project.ext", "defs.project.backup", "defs.project.backuplimit",
                         "defs.project.openbackups", "defs.project.minify", "defs.project.external",
                         "defs.project.style", "defs.project.levelnames", "defs.project.grid",
                         "defs.project.pivot:4", "section:Exports", "defs.field.add"})
    EXPECT_TRUE(Drive_Find(id)) << id;
  const size_t steps = doc->undo.size();
  ASSERT_TRUE(gui.click("defs.project.minify", draw));
  EXPECT_TRUE(doc->minifyJson);
  EXPECT_EQ(doc->undo.size(), steps + 1);
  EXPECT_EQ(doc->undo.back().label, "Minify JSON");
}

// A custom command's "When" box is wide enough for its longest choice.
TEST_F(LevelProjectPage, CommandWhenBoxShowsItsChoicesWhole) {
  Ldtk_Doc* doc = Open("AutoLayers_1_basic.ldtk");
  ASSERT_TRUE(doc);
  LdtkJson_Set(doc->root, "customCommands",
               LdtkJson_Parse(R"([{"command": "make", "when": "Manual"}])", &doc->allocator), &doc->allocator);
  Gui_Headless gui(1600, 900);
  auto draw = draw_page;
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("section:Custom commands", draw));
  gui.frame(draw);
  const Drive_Rect* box = Drive_Find("defs.command.when:0");
  ASSERT_NE(box, nullptr);
  float widest = 0;
  for (const char* label : LDTK_COMMAND_WHEN_LABELS) widest = std::max(widest, ImGui::CalcTextSize(label).x);
  EXPECT_GE(box->max.x - box->min.x, widest + ImGui::GetFrameHeight());
}

// The file extension renames the project file, refusing a name taken; the
// PNG name pattern is stored trimmed unless it is the mode's default.
TEST_F(LevelProjectPage, ExtensionAndPngPattern) {
  Ldtk_Doc* doc = Open("AutoLayers_1_basic.ldtk", "levels/world.ldtk");
  ASSERT_TRUE(doc);
  GlobalLevel.path = "levels/world.ldtk";
  const size_t steps = doc->undo.size();
  EXPECT_FALSE(project_set_extension(".ldtk"));
  ASSERT_TRUE(project_set_extension(".json"));
  EXPECT_TRUE(fs::exists(dir / "levels/world.json"));
  EXPECT_FALSE(fs::exists(dir / "levels/world.ldtk"));
  EXPECT_EQ(GlobalLevel.path, "levels/world.json");
  EXPECT_EQ(GlobalEditor.log.back().message, "The project file is now world.json");
  EXPECT_EQ(doc->undo.size(), steps);
  fs::copy_file(dir / "levels/world.json", dir / "levels/world.ldtk");
  EXPECT_FALSE(project_set_extension(".ldtk"));
  EXPECT_EQ(GlobalEditor.log.back().message, "world.ldtk already exists");
  EXPECT_EQ(GlobalEditor.log.back().level, Editor_LogLevel::Warn);
  fs::remove(dir / "levels/world.ldtk");
  ASSERT_TRUE(project_set_extension(".ldtk"));
  EXPECT_FALSE(fs::exists(dir / "levels/world.json"));

  LdtkJson_SetStr(doc->root, "imageExportMode", "OneImagePerLayer", &doc->allocator);
  struct Case {
    const char* typed;
    const char* stored;  // nil: null
  };
  const Case cases[] = {{"  rooms_%level_idx ", "rooms_%level_idx"},
                        {" %level_name__%layer_name  ", nullptr},
                        {"x", "x"},
                        {"   ", nullptr}};
  for (const Case& c : cases) {
    project_set_png_pattern(c.typed);
    const LdtkJson* stored = LdtkJson_Get(doc->root, "pngFilePattern");
    ASSERT_TRUE(stored) << c.typed;
    if (c.stored) EXPECT_EQ(Text("pngFilePattern"), c.stored) << c.typed;
    else EXPECT_EQ(stored->kind, LdtkJson_Kind::Null) << c.typed;
    EXPECT_EQ(doc->undo.back().label, "PNG File Names");
  }
}

// Commands move within the list's ends and are removed in place; Export
// now logs its count; Open folder opens the project's own folder, made
// first; the default pivot is written.
TEST_F(LevelProjectPage, CommandsExportsAndPivot) {
  Ldtk_Doc* doc = Open("AutoLayers_1_basic.ldtk");
  ASSERT_TRUE(doc);
  LdtkJson_Set(doc->root, "customCommands",
               LdtkJson_Parse(R"([{"command": "a", "when": "Manual"}, {"command": "b", "when": "AfterLoad"},
                                 {"command": "c", "when": "Manual"}])",
                              &doc->allocator),
               &doc->allocator);
  auto commands = [&] {
    std::string out;
    for (const LdtkJson* entry : LdtkJson_Arr(doc->root, "customCommands")) out += ldtk_text(entry, "command");
    return out;
  };
  const size_t steps = doc->undo.size();
  project_move_command(0, -1);
  project_move_command(2, +1);
  EXPECT_EQ(commands(), "abc");
  EXPECT_EQ(doc->undo.size(), steps);
  project_move_command(0, +1);
  EXPECT_EQ(commands(), "bac");
  EXPECT_EQ(doc->undo.back().label, "Move Custom Command");
  project_move_command(2, -1);
  EXPECT_EQ(commands(), "bca");
  project_remove_command(1);
  EXPECT_EQ(commands(), "ba");
  EXPECT_EQ(doc->undo.back().label, "Remove Custom Command");

  EXPECT_EQ(project_export_now(), 0);
  EXPECT_EQ(GlobalEditor.log.back().message, "Exported 0 file(s)");
  ASSERT_TRUE(project_open_exports());
  ASSERT_EQ(pageOpened.size(), 1u);
  EXPECT_EQ(pageOpened[0], Ldtk_Doc_ExternalDir(doc));
  EXPECT_TRUE(fs::is_directory(pageOpened[0]));

  project_set_pivot(0.5, 1);
  EXPECT_EQ(ldtk_num(doc->root, "defaultPivotX", -1), 0.5);
  EXPECT_EQ(ldtk_num(doc->root, "defaultPivotY", -1), 1);
  EXPECT_EQ(doc->undo.back().label, "Default Pivot");
}

// The style dialog in a frame: choosing a style asks first; Convert is one
// undo step and the level editor's active layer stays on its definition.
TEST_F(LevelProjectPage, StyleDialogConvertsAndKeepsTheLayer) {
  Ldtk_Doc* doc = Open("AutoLayers_1_basic.ldtk");
  ASSERT_TRUE(doc);
  GlobalLevel.level = 0;
  GlobalLevel.layer = int64_t(doc->levels[0].layers.size()) - 1;
  const int64_t def = doc->layerDefs[size_t(doc->levels[0].layers.back().defIndex)].uid;
  GlobalLevel.layerDefUid = def;
  Gui_Headless gui(1600, 900);
  auto draw = draw_page;
  gui.frame(draw);
  gui.frame(draw);
  const size_t steps = doc->undo.size();
  ASSERT_TRUE(gui.click("defs.project.style", draw));
  ASSERT_TRUE(gui.click("pick:Uppercase: MY_IDENTIFIER_1", draw));
  EXPECT_EQ(doc->undo.size(), steps);  // nothing yet: the dialog asks
  ASSERT_TRUE(gui.click("style.ok", draw));
  EXPECT_EQ(doc->undo.size(), steps + 1);
  EXPECT_EQ(doc->undo.back().label, "Identifier Style");
  EXPECT_EQ(Text("identifierStyle"), "Uppercase");
  ASSERT_GE(GlobalLevel.layer, 0);
  EXPECT_EQ(doc->layerDefs[size_t(doc->levels[0].layers[size_t(GlobalLevel.layer)].defIndex)].uid, def);
}
