// Levels on the canvas and in the Levels window: adding next to the active
// level, moving with the Move_Level tool, resizing by a handle, renaming,
// the filter box, going to neighbouring levels and depths, fitting the
// world, and the watch on the project file.

#include <gtest/gtest.h>

#include <raylib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/level/level_editor.h"
#include "editor/level/level_keys.h"
#include "editor/level/level_level_ops.h"
#include "editor/level/level_levels_panel.h"
#include "editor/level/level_navigation.h"
#include "editor/level/level_new_project.h"
#include "editor/level/level_project.h"
#include "editor/level/level_state.h"
#include "editor/level/level_watch.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/status_bar.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_defs.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_entity_defs.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_project.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_doc_tilesets.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_enum_sources.h"
#include "engine/ldtk_doc/ldtk_json.h"
#include "engine/osx/files.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/level/level_test_support.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

double levelsNow = 0;

class LevelLevels : public LevelTabTest {
 protected:
  LevelLevels() : LevelTabTest("tovek_level_levels_", &GlobalEditor) {}
  void SetUp() override {
    LevelTabTest::SetUp();
    open_new_world();
    GlobalLevel.canvasHovered = true;
    levelsNow = 0;
    clock = levelWatchClock;
    levelWatchClock = [] { return levelsNow; };
  }
  void TearDown() override {
    LevelTabTest::TearDown();
    levelWatchClock = clock;
    GlobalEditor.log.clear();
    GlobalEditor.projectDir.clear();
  }
  static std::string last_log() { return GlobalEditor.log.empty() ? "" : GlobalEditor.log.back().message; }
  static Ldtk_Doc* doc() { return GlobalLevel.doc; }
  // A root key set to a number or a text.
  static void set_root(std::string_view key, int64_t value) {
    LdtkJson_SetInt(doc()->root, key, value, &doc()->allocator);
  }
  static void set_root(std::string_view key, std::string_view value) {
    LdtkJson_SetStr(doc()->root, key, value, &doc()->allocator);
  }
  // Levels of size (w, h) at each position, after the first one moved to
  // the first position; the first stays active.
  static void levels_at(std::initializer_list<std::array<int64_t, 2>> positions, int64_t w, int64_t h) {
    bool first = true;
    for (const auto& at : positions) {
      if (first) {
        Ldtk_Doc_MoveLevel(doc(), 0, at[0], at[1]);
        LdtkJson_SetInt(doc()->levels[0].level, "pxWid", w, &doc()->allocator);
        LdtkJson_SetInt(doc()->levels[0].level, "pxHei", h, &doc()->allocator);
        first = false;
        continue;
      }
      Ldtk_Doc_AddLevel(doc(), 0, at[0], at[1], w, h);
    }
  }
  // One canvas frame of level input with the mouse at world (x, y).
  static void at(Gui_Headless& gui, float x, float y, int button = -1, bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(x, y);
    if (button >= 0) io.AddMouseButtonEvent(button, down);
    gui.frame([x, y] {
      level_ops_input(&GlobalEditor, {x, y}, ImGui::IsMouseClicked(ImGuiMouseButton_Left),
                      ImGui::IsMouseClicked(ImGuiMouseButton_Right));
      level_ops_overlay({x, y});
    });
  }
  // Presses a key chord for one frame of the Level tab's key table.
  static void key(Gui_Headless& gui, ImGuiKey mod, ImGuiKey k) {
    ImGuiIO& io = ImGui::GetIO();
    const ImGuiKey flag = mod == ImGuiKey_LeftAlt ? ImGuiMod_Alt : mod == ImGuiKey_LeftShift ? ImGuiMod_Shift : ImGuiKey_None;
    if (mod != ImGuiKey_None) io.AddKeyEvent(flag, true), io.AddKeyEvent(mod, true);
    io.AddKeyEvent(k, true);
    gui.frame([] { LevelKeys_Dispatch(&GlobalEditor); });
    io.AddKeyEvent(k, false);
    if (mod != ImGuiKey_None) io.AddKeyEvent(mod, false), io.AddKeyEvent(flag, false);
    gui.frame([] {});
  }
  double (*clock)() = nullptr;
};

}  // namespace

// A GridVania world of 256: a grab 10 px into the level and the mouse at 140
// moves it to 256 (130 / 256 rounds to 1); at 130 it rounds back to 0 and a
// drag that ends where it began records no step.
TEST_F(LevelLevels, MoveLevelSnapsToTheWorldGrid) {
  Gui_Headless gui(800, 600);
  set_root("worldLayout", "GridVania");
  GlobalLevel.tool = Level_Tool::Move_Level;
  const std::string undo = ask("level.undo");
  at(gui, 10, 10);
  at(gui, 10, 10, 0, true);
  at(gui, 140, 10);
  EXPECT_EQ(ask("level.pos"), "256,0");
  at(gui, 140, 10, 0, false);
  at(gui, 140, 10);
  EXPECT_FALSE(GlobalLevel.movingLevel);
  EXPECT_EQ(std::stoi(ask("level.undo")), std::stoi(undo) + 1);
  // Back: grab at 266 (10 into the level), then to 130 + 256 - 256.
  Ldtk_Doc_MoveLevel(doc(), 0, 0, 0);
  const std::string before = ask("level.undo");
  at(gui, 10, 10, 0, true);
  at(gui, 130, 10);
  at(gui, 130, 10, 0, false);
  at(gui, 130, 10);
  EXPECT_EQ(ask("level.pos"), "0,0");
  EXPECT_EQ(ask("level.undo"), before);
}

// The Right handle dragged 37 px on an active layer of grid 16: two whole
// steps, 288 wide, one project step; in a GridVania world of 256 the edge
// rounds back to 256 and nothing changes; a handle dragged past the other
// edge is refused with a message.
TEST_F(LevelLevels, ResizeByAHandleSnapsToTheGrid) {
  Gui_Headless gui(800, 600);
  struct Case {
    const char* layout;
    const char* handle;
    float dx, dy;
    const char* size;
    int steps;
  };
  for (const Case& c : {Case{"Free", "level.resize:Right", 37, 0, "288,256", 1},
                        Case{"GridVania", "level.resize:Right", 37, 0, "256,256", 0},
                        Case{"Free", "level.resize:Bottom", 0, -300, "256,256", 0}}) {
    SCOPED_TRACE(std::string(c.layout) + " " + c.handle);
    set_root("worldLayout", c.layout);
    at(gui, -100, -100);
    const Drive_Rect* r = Drive_Find(c.handle);
    ASSERT_NE(r, nullptr);
    const float x = (r->min.x + r->max.x) / 2, y = (r->min.y + r->max.y) / 2;
    const int undo = std::stoi(ask("level.undo"));
    at(gui, x, y);
    at(gui, x, y, 0, true);
    at(gui, x + c.dx, y + c.dy);
    at(gui, x + c.dx, y + c.dy, 0, false);
    at(gui, x + c.dx, y + c.dy);
    EXPECT_EQ(GlobalLevel.resizeHandle, Level_Handle::None);
    EXPECT_EQ(ask("level.size"), c.size);
    EXPECT_EQ(std::stoi(ask("level.undo")), undo + c.steps);
    if (c.dy < 0) {
      EXPECT_EQ(last_log(), "A level can't be smaller than one cell");
    }
    if (c.steps == 0) continue;
    // A project step: undo brings the old size back.
    EXPECT_EQ(doc()->undo.back().kind, Ldtk_UndoKind::Project);
    Ldtk_Doc_Undo(doc());
    EXPECT_EQ(ask("level.size"), "256,256");
  }
}

// Shift+click on the add button in a GridVania world of 256, next to a level
// at x = 0 of width 300: the new level goes to 512, then past a level in its
// way; it becomes the active level and one undo step.
TEST_F(LevelLevels, AddNextToTheActiveLevel) {
  set_root("worldLayout", "GridVania");
  set_root("defaultLevelWidth", 256);
  set_root("defaultLevelHeight", 256);
  levels_at({{0, 0}, {512, 0}}, 300, 256);
  const int undo = std::stoi(ask("level.undo"));
  level_add_next();
  EXPECT_EQ(ask("level.levels"), "3");
  EXPECT_EQ(GlobalLevel.level, 2);
  EXPECT_EQ(ask("level.pos"), "1024,0");
  EXPECT_EQ(ask("level.size"), "256,256");
  EXPECT_EQ(std::stoi(ask("level.undo")), undo + 1);
}

// A rename to another level's identifier is refused before any undo step;
// punctuation becomes "_"; delete keeps a world's last level.
TEST_F(LevelLevels, RenameAndDelete) {
  levels_at({{0, 0}, {300, 0}}, 256, 256);
  ASSERT_TRUE(Ldtk_Doc_RenameLevel(doc(), 1, "Cave"));
  GlobalLevel.renameLevel = 0;
  const std::string undo = ask("level.undo");
  GlobalLevel.renameBuf = {};
  std::string("Cave").copy(GlobalLevel.renameBuf.data(), 127);
  level_rename_confirm(&GlobalEditor);
  EXPECT_EQ(last_log(), "A level is already called Cave");
  EXPECT_EQ(ask("level.undo"), undo);
  GlobalLevel.renameBuf = {};
  std::string("big hall!").copy(GlobalLevel.renameBuf.data(), 127);
  level_rename_confirm(&GlobalEditor);
  EXPECT_NE(ask("level.level").find("_"), std::string::npos) << ask("level.level");
  EXPECT_EQ(std::stoi(ask("level.undo")), std::stoi(undo) + 1);
  EXPECT_TRUE(level_delete_level(1));
  EXPECT_EQ(ask("level.levels"), "1");
  EXPECT_FALSE(level_delete_level(0));
  EXPECT_EQ(ask("level.levels"), "1");
}

// The filter box keeps a text per list, trimmed and lower-cased; the match
// ignores case.
TEST_F(LevelLevels, FilterBoxMatchesIgnoringCase) {
  Gui_Headless gui(800, 600);
  std::string filter;
  gui.frame([&] { filter = level_filter_box("levels", "Filter levels"); });
  EXPECT_EQ(filter, "");
  ASSERT_NE(Drive_Find("filter:levels"), nullptr);
  gui.click("filter:levels", [&] { filter = level_filter_box("levels", "Filter levels"); });
  ImGui::GetIO().AddInputCharactersUTF8("LvL ");
  for (int i = 0; i < 3; ++i) gui.frame([&] { filter = level_filter_box("levels", "Filter levels"); });
  EXPECT_EQ(filter, "lvl");
  EXPECT_TRUE(level_filter_match(filter, "Big_LVL_2"));
  EXPECT_FALSE(level_filter_match(filter, "Cave"));
  EXPECT_TRUE(level_filter_match("", "Cave"));
}

// A at (0,0) 100 x 100 (active), B at (120,0), C at (110,200): Alt+Right
// goes to B (score 120 against 510), Alt+Left finds nothing.
TEST_F(LevelLevels, AltArrowsGoToTheNeighbour) {
  Gui_Headless gui(800, 600);
  levels_at({{0, 0}, {120, 0}, {110, 200}}, 100, 100);
  key(gui, ImGuiKey_LeftAlt, ImGuiKey_RightArrow);
  EXPECT_EQ(GlobalLevel.level, 1);
  EXPECT_TRUE(GlobalLevel.fitPending);
  GlobalLevel.level = -1;
  LevelEditor_SetLevel(0);
  key(gui, ImGuiKey_LeftAlt, ImGuiKey_LeftArrow);
  EXPECT_EQ(GlobalLevel.level, 0);
  EXPECT_EQ(last_log(), "No level that way");
}

// Depths 0 (active), 0, 2 and -1: PageUp goes to 2, PageDown from there to
// the nearest of depth 0 and then -1; above 2 there is nothing. Shift+PageUp
// moves the level's own depth by one, one undo step.
TEST_F(LevelLevels, PageKeysGoThroughDepths) {
  Gui_Headless gui(800, 600);
  levels_at({{0, 0}, {300, 0}, {600, 0}, {900, 0}}, 100, 100);
  Ldtk_Doc_SetLevelDepth(doc(), 2, 2);
  Ldtk_Doc_SetLevelDepth(doc(), 3, -1);
  key(gui, ImGuiKey_None, ImGuiKey_PageUp);
  EXPECT_EQ(GlobalLevel.level, 2);
  EXPECT_EQ(last_log(), "World depth 2");
  key(gui, ImGuiKey_None, ImGuiKey_PageUp);
  EXPECT_EQ(last_log(), "No level above (depth 2)");
  key(gui, ImGuiKey_None, ImGuiKey_PageDown);
  EXPECT_EQ(GlobalLevel.level, 1);
  key(gui, ImGuiKey_None, ImGuiKey_PageDown);
  EXPECT_EQ(GlobalLevel.level, 3);
  EXPECT_EQ(ask("level.depth"), "-1");
  const int undo = std::stoi(ask("level.undo"));
  key(gui, ImGuiKey_LeftShift, ImGuiKey_PageUp);
  EXPECT_EQ(ask("level.depth"), "0");
  EXPECT_EQ(std::stoi(ask("level.undo")), undo + 1);
}

// Shift+W frames the world: levels over (0,0)..(2000,1000) in a 1000 x 600
// canvas give camera (1000,500) and zoom 0.48; one 32 x 32 level is clamped
// to zoom 8.
TEST_F(LevelLevels, FitWorld) {
  GlobalLevel.canvasSize = {1000, 600};
  levels_at({{0, 0}, {1900, 900}}, 100, 100);
  level_fit_world();
  EXPECT_FLOAT_EQ(GlobalLevel.camera[0], 1000);
  EXPECT_FLOAT_EQ(GlobalLevel.camera[1], 500);
  EXPECT_FLOAT_EQ(GlobalLevel.zoom, 0.48f);
  level_delete_level(1);
  LdtkJson_SetInt(doc()->levels[0].level, "pxWid", 32, &doc()->allocator);
  LdtkJson_SetInt(doc()->levels[0].level, "pxHei", 32, &doc()->allocator);
  level_fit_world();
  EXPECT_FLOAT_EQ(GlobalLevel.zoom, 8);
}

// The watch looks once a second: a write by another program brings up the
// prompt once, the editor's own save does not; "Reload" of a file that no
// longer reads keeps the document and its unsaved changes.
TEST_F(LevelLevels, WatchTellsOutsideWritesFromSaves) {
  Gui_Headless gui(800, 600);
  const std::string file = (root / "world.ldtk").string();
  auto tick = [&] {
    levelsNow += 1;
    gui.frame([] { LevelWatch_Render(&GlobalEditor); });
  };
  tick();
  EXPECT_FALSE(lwatch.reloadPrompt);
  // The editor's save moves the file time: no prompt.
  Ldtk_Doc_Checkpoint(doc(), -1, "Edit");
  doc()->modified = true;
  ASSERT_TRUE(LevelEditor_SaveNow(&GlobalEditor));
  tick();
  EXPECT_FALSE(lwatch.reloadPrompt);
  EXPECT_EQ(Drive_Find("reload.ok"), nullptr);
  // Another program's write: the prompt, once.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
  tick();
  EXPECT_TRUE(lwatch.reloadPrompt);
  tick();
  tick();  // a popup sized to its content shows from its second frame
  EXPECT_NE(Drive_Find("reload.ok"), nullptr);
  EXPECT_FALSE(lwatch.reloadPrompt);
  tick();
  EXPECT_FALSE(lwatch.reloadPrompt);
  // A broken file: Reload keeps the document, still modified.
  doc()->modified = true;
  const Ldtk_Doc* before = doc();
  { std::ofstream(file) << "{ broken"; }
  EXPECT_FALSE(level_watch_reload(&GlobalEditor));
  EXPECT_EQ(doc(), before);
  EXPECT_EQ(ask("level.modified"), "true");
  // A good file replaces it and is not modified.
  ASSERT_TRUE(Ldtk_Doc_Save(doc(), file));
  EXPECT_TRUE(level_watch_reload(&GlobalEditor));
  EXPECT_EQ(ask("level.modified"), "false");
}

// Going to an entity of another level: that level becomes active, the
// entity the whole selection and the inspected one, the camera its centre,
// the zoom unchanged; an unknown iid changes nothing.
TEST_F(LevelLevels, GotoEntityCentresOnIt) {
  levels_at({{0, 0}, {300, 0}}, 256, 256);
  const int64_t uid = Ldtk_Doc_AddEntityDef(doc());
  int64_t layer = -1;
  for (size_t i = 0; i < doc()->levels[1].layers.size(); ++i)
    if (doc()->layerDefs[size_t(doc()->levels[1].layers[i].defIndex)].type == LdtkLayerType::Entities)
      layer = int64_t(i);
  ASSERT_GE(layer, 0);
  LdtkJson* entity = Ldtk_Doc_AddEntity(doc(), 1, layer, Ldtk_Doc_EntityDef(doc(), uid), 32, 48);
  ASSERT_NE(entity, nullptr);
  GlobalLevel.zoom = 3;
  level_goto_entity(ldtk_text(entity, "iid"));
  EXPECT_EQ(GlobalLevel.level, 1);
  EXPECT_EQ(GlobalLevel.inspectedEntity, entity);
  EXPECT_EQ(ask("level.selection"), "0 cells, 1 entities");
  const Ldtk_EntityRect rect = Ldtk_Doc_EntityRect(entity);
  EXPECT_FLOAT_EQ(GlobalLevel.camera[0], float(300 + rect.x + rect.w / 2));
  EXPECT_FLOAT_EQ(GlobalLevel.camera[1], float(rect.y + rect.h / 2));
  EXPECT_FLOAT_EQ(GlobalLevel.zoom, 3);
  level_goto_entity("no-such-iid");
  EXPECT_EQ(GlobalLevel.level, 1);
  EXPECT_EQ(GlobalLevel.inspectedEntity, entity);
}

// Add-level mode: a right click ends it with nothing added; a click on free
// space adds one level there (one step), makes it active and ends the mode.
TEST_F(LevelLevels, AddLevelModePlacesALevel) {
  Gui_Headless gui(800, 600);
  GlobalLevel.addingLevel = true;
  at(gui, 1000, 1000);
  at(gui, 1000, 1000, 1, true);
  at(gui, 1000, 1000, 1, false);
  EXPECT_FALSE(GlobalLevel.addingLevel);
  EXPECT_EQ(ask("level.levels"), "1");
  GlobalLevel.addingLevel = true;
  const int undo = std::stoi(ask("level.undo"));
  at(gui, 1000, 1000, 0, true);
  at(gui, 1000, 1000, 0, false);
  EXPECT_FALSE(GlobalLevel.addingLevel);
  EXPECT_EQ(ask("level.levels"), "2");
  EXPECT_EQ(GlobalLevel.level, 1);
  EXPECT_EQ(std::stoi(ask("level.undo")), undo + 1);
}

// Two tileset images changed in the same second are taken in at two looks,
// one second apart; their first sight is no change.
TEST_F(LevelLevels, WatchReloadsOneTilesetImagePerLook) {
  Gui_Headless gui(800, 600);
  for (const char* name : {"a.png", "b.png"}) {
    Image image = GenImageColor(32, 16, ORANGE);
    ASSERT_TRUE(ExportImage(image, (root / name).c_str()));
    Ldtk_Doc_AddTileset(doc(), name, image);
    UnloadImage(image);
  }
  auto tick = [&] {
    levelsNow += 1;
    gui.frame([] { LevelWatch_Render(&GlobalEditor); });
  };
  tick();
  EXPECT_EQ(last_log().find("Reloaded"), std::string::npos);
  for (const char* name : {"a.png", "b.png"})
    fs::last_write_time(root / name, fs::last_write_time(root / name) + std::chrono::seconds(5));
  tick();
  EXPECT_EQ(last_log(), "Reloaded the tileset image a.png");
  levelsNow += 0.5;  // within the second: no look
  gui.frame([] { LevelWatch_Render(&GlobalEditor); });
  EXPECT_EQ(last_log(), "Reloaded the tileset image a.png");
  tick();
  EXPECT_EQ(last_log(), "Reloaded the tileset image b.png");
  tick();
  EXPECT_EQ(last_log(), "Reloaded the tileset image b.png");
}

static std::vector<std::string> levelsSynced;

// An external enum file changed on disk is synced at the next look, an image
// used by a tileset and a level background reloads as both, and a tileset
// image missing at first appears at the look after it is written.
TEST_F(LevelLevels, WatchTakesEnumsSharedImagesAndLateImages) {
  Gui_Headless gui(800, 600);
  auto tick = [&] {
    levelsNow += 1;
    gui.frame([] { LevelWatch_Render(&GlobalEditor); });
  };
  auto logged = [](const std::string& text) {
    for (const auto& entry : GlobalEditor.log)
      if (entry.message == text) return true;
    return false;
  };
  auto bump = [&](const char* name) {
    fs::last_write_time(root / name, fs::last_write_time(root / name) + std::chrono::seconds(5));
  };
  WriteText((root / "enums.txt").string(), "Weapon: Sword, Bow\n");
  Ldtk_EnumDiff diff;
  ASSERT_TRUE(Ldtk_Doc_ExternalEnumDiff(doc(), "enums.txt", &diff));
  ASSERT_TRUE(Ldtk_Doc_ApplyEnumSync(doc(), diff));
  Image image = GenImageColor(32, 16, ORANGE);
  ASSERT_TRUE(ExportImage(image, (root / "shared.png").c_str()));
  Ldtk_Doc_AddTileset(doc(), "shared.png", image);
  Ldtk_Doc_AddTileset(doc(), "late.png", image);
  LdtkJson_SetStr(doc()->levels[0].level, "bgRelPath", "shared.png", &doc()->allocator);
  levelsSynced.clear();
  void (*const sync)(std::string_view, bool) = LevelEditor_EnumSync;
  LevelEditor_EnumSync = [](std::string_view path, bool) { levelsSynced.emplace_back(path); };
  tick();
  tick();
  EXPECT_TRUE(levelsSynced.empty());
  EXPECT_FALSE(logged("Reloaded the tileset image late.png"));

  WriteText((root / "enums.txt").string(), "Weapon: Axe, Sword\n");
  bump("enums.txt");
  bump("shared.png");
  tick();
  EXPECT_EQ(levelsSynced, std::vector<std::string>{"enums.txt"});
  EXPECT_TRUE(logged("Reloaded the tileset image shared.png"));
  EXPECT_TRUE(logged("Reloaded the background image shared.png"));

  ASSERT_TRUE(ExportImage(image, (root / "late.png").c_str()));
  UnloadImage(image);
  tick();
  EXPECT_TRUE(logged("Reloaded the tileset image late.png"));
  LevelEditor_EnumSync = sync;
}

// The Levels window lists the active world's levels; the world box shows
// only with several worlds, and choosing another world makes its first
// level active; the remove button deletes the active level but never a
// world's last one.
TEST_F(LevelLevels, PanelListsTheActiveWorld) {
  Gui_Headless gui(1200, 900);
  auto draw = [] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(320, 600));
    ImGui::Begin("Levels under test");
    level_levels_panel(&GlobalEditor);
    ImGui::End();
  };
  gui.frame(draw);
  EXPECT_EQ(Drive_Find("level.world"), nullptr);
  const int64_t other = Ldtk_Doc_AddWorld(doc());
  Ldtk_Doc_AddLevel(doc(), 0, 300, 0, 0, 0);
  const char* names[] = {"A", "B", "C"};
  int next = 0;
  for (int64_t world : {int64_t(0), other})
    for (size_t i = 0; i < doc()->levels.size(); ++i)
      if (doc()->levels[i].world == world) {
        ASSERT_TRUE(Ldtk_Doc_RenameLevel(doc(), int64_t(i), names[next++]));
      }
  ASSERT_EQ(next, 3);
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_NE(Drive_Find("level.world"), nullptr);
  EXPECT_NE(Drive_Find("level.pick:A"), nullptr);
  EXPECT_NE(Drive_Find("level.pick:B"), nullptr);
  EXPECT_EQ(Drive_Find("level.pick:C"), nullptr);
  ASSERT_TRUE(gui.click("level.pick:B", draw));
  EXPECT_EQ(ask("level.level"), "B");
  ASSERT_TRUE(gui.click("level.remove", draw));
  EXPECT_EQ(ask("level.levels"), "2");
  EXPECT_EQ(ask("level.level"), "A");
  ASSERT_TRUE(gui.click("level.remove", draw));
  EXPECT_EQ(ask("level.levels"), "2");
  ASSERT_TRUE(gui.click("level.world", draw));
  const std::string pick = "pick:" + std::string(Ldtk_Doc_WorldName(doc(), other));
  ASSERT_TRUE(gui.click(pick.c_str(), draw));
  EXPECT_EQ(GlobalLevel.world, other);
  EXPECT_EQ(ask("level.level"), "C");
  EXPECT_NE(Drive_Find("level.pick:C"), nullptr);
  EXPECT_EQ(Drive_Find("level.pick:A"), nullptr);
}
