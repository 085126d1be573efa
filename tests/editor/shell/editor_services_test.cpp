// Editor services that need no window: the limits on untrusted scripts, the
// settings file, the resource folder search and the console log.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "editor/shell/editor_state.h"
#include "editor/shell/project_trust.h"
#include "editor/shell/resources.h"
#include "editor/shell/settings.h"
#include "engine/base/log.h"
#include "engine/script/script_fs.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a new temporary root, and everything under it is removed afterwards.
class ServicesTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    root = Test_TempDir("tovek_editor_services_");
  }
  void TearDown() override { fs::remove_all(root); }
  // Writes "x"; the inside-read case below expects exactly that content.
  static void touch(const fs::path& p) { WriteText(p.string(), "x"); }
  fs::path root;
};

// --- Untrusted scripts ---------------------------------------------------------

using ScriptLimits = ServicesTempDir;

TEST_F(ScriptLimits, ProcessDebugAndOutsideFilesAreRefusedInsideFilesWork) {
  const fs::path project = root / "project";
  touch(project / "data.txt");
  touch(root / "outside.txt");
  const std::string marker = (root / "started").string();
  struct Case {
    std::string chunk;
    bool ok;  // the chunk runs without an error
  };
  // Process start, the debug library, os.exit, loadlib, and any file access outside the project
  // (including through "..") must raise an error. Reading and writing inside the project, and
  // harmless standard calls, must still work. The marker would appear if a refused command had
  // run.
  const Case cases[] = {
      {"os.execute('touch " + marker + "')", false},
      {"io.popen('touch " + marker + "')", false},
      {"debug.getinfo(1)", false},
      {"os.exit(3)", false},
      {"package.loadlib('libc.so.6', 'system')", false},
      {"assert(io.open('" + (root / "outside.txt").string() + "'))", false},
      {"assert(io.open('" + (project / "../outside.txt").string() + "'))", false},
      {"for l in io.lines('" + (root / "outside.txt").string() + "') do end", false},
      {"assert(loadfile('" + (root / "outside.txt").string() + "'))", false},
      {"os.remove('" + (root / "outside.txt").string() + "')", false},
      {"os.rename('" + (project / "data.txt").string() + "', '" + (root / "moved.txt").string() + "')", false},
      {"local f = assert(io.open('" + (project / "data.txt").string() + "')); assert(f:read('a') == 'x'); f:close()", true},
      {"local f = assert(io.open('" + (project / "new.txt").string() + "', 'w')); f:write('y'); f:close()", true},
      {"assert(os.time() > 0 and string.format('%d', 1) == '1')", true},
  };
  for (const Case& c : cases) {
    // A fresh state for each chunk, so no case's globals or errors carry into the next.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // Applied after luaL_openlibs, to the libraries already loaded, as a script would see them.
    Trust_RestrictScripts(L, project.string());
    const int status = luaL_dostring(L, c.chunk.c_str());
    // On failure the error message is on top of the stack and is printed with the chunk.
    EXPECT_EQ(status == LUA_OK, c.ok) << c.chunk << " -> " << (status != LUA_OK ? lua_tostring(L, -1) : "ok");
    lua_close(L);
  }
  // Besides returning errors, the refused calls had no effect on disk: nothing was created,
  // removed or moved.
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(fs::exists(root / "outside.txt"));
  EXPECT_FALSE(fs::exists(root / "moved.txt"));
}

// `require` through the engine's searcher (absolute names) and Lua's file
// searcher (package.path) finds modules in the project only.
TEST_F(ScriptLimits, RequireLoadsNoModuleFromOutsideTheProject) {
  const fs::path project = root / "project";
  fs::create_directories(project);
  std::ofstream(project / "inside_mod.lua") << "return 7";
  std::ofstream(root / "outside_mod.lua") << "ran_outside = true return 8";
  const std::string in = project.string(), out = root.string();
  struct Case {
    std::string chunk;
    bool ok;
  };
  // Outside modules are refused whether they are reached through package.path, through an absolute
  // name, or through ".." from the project. Inside modules load by either route, and built-in
  // modules such as string still resolve.
  const Case cases[] = {
      {"package.path = '" + out + "/?.lua'; require('outside_mod')", false},
      {"package.path = ''; require('" + out + "/outside_mod')", false},
      {"package.path = '" + in + "/../?.lua'; require('outside_mod')", false},
      {"package.path = '" + in + "/?.lua'; assert(require('inside_mod') == 7)", true},
      {"package.path = ''; assert(require('" + in + "/inside_mod') == 7)", true},
      {"assert(require('string') == string)", true},
  };
  for (const Case& c : cases) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // The engine's searcher goes at index 2, as the script manager puts it.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    // Shifts searchers 2..n up by one slot, starting from the end so no entry is overwritten
    // before it is copied. With 4 searchers: 4→5, 3→4, 2→3, which leaves slot 2 free.
    for (lua_Integer i = (lua_Integer)lua_rawlen(L, -1); i >= 2; --i) {
      lua_rawgeti(L, -1, i);
      lua_rawseti(L, -2, i + 1);
    }
    // lua_vfs_searcher takes slot 2, ahead of Lua's file searcher.
    lua_pushcfunction(L, lua_vfs_searcher);
    lua_rawseti(L, -2, 2);
    // Pops the searchers table and package.
    lua_pop(L, 2);
    // The limits are applied after the searcher list is final, so they cover the engine's searcher
    // too.
    Trust_RestrictScripts(L, in);
    const int status = luaL_dostring(L, c.chunk.c_str());
    EXPECT_EQ(status == LUA_OK, c.ok) << c.chunk << " -> " << (status != LUA_OK ? lua_tostring(L, -1) : "ok");
    // The outside module sets ran_outside when it runs. A nil value shows its code never executed,
    // even in cases that fail with an error.
    EXPECT_EQ(lua_getglobal(L, "ran_outside"), LUA_TNIL) << c.chunk;
    lua_close(L);
  }
}

TEST_F(ScriptLimits, PathInsideFollowsDotsAndLinks) {
  const fs::path project = root / "project";
  fs::create_directories(project / "sub");
  fs::create_directory_symlink(root, project / "escape");
  // ".." is resolved before comparing, so sub/.. stays inside.
  EXPECT_TRUE(Trust_PathInside((project / "sub/../a.txt").string(), project.string()));
  EXPECT_FALSE(Trust_PathInside((project / "../a.txt").string(), project.string()));
  // A symlink in the project pointing at its parent counts as outside.
  EXPECT_FALSE(Trust_PathInside((project / "escape/a.txt").string(), project.string()));
  // A sibling whose name begins with the project's name is not inside; a text prefix is not
  // enough.
  EXPECT_FALSE(Trust_PathInside((root / "project-other/a.txt").string(), project.string()));
  // An empty project root contains nothing.
  EXPECT_FALSE(Trust_PathInside("a.txt", ""));
}

// --- Settings --------------------------------------------------------------------

TEST(EditorSettings, DefaultsAreWrittenInTheFileLayout) {
  const std::string want =
      "; Tovek editor settings (Settings in the editor writes this file)\n\n"
      "[general]\nui_scale = 1.00\nautosave_minutes = 0\ngrid_size = 32\nsnap_to_grid = true\nshow_grid = true\n"
      "confirm_quit = true\nshow_welcome = true\ncheck_updates = true\nshow_tab_bars = false\n"
      "auto_bottom_panel = true\n\n"
      "[code]\nfont_size = 14\ntab_width = 4\ninsert_spaces = true\nauto_close_pairs = true\nformat_on_save = false\n"
      "lsp_enabled = true\nrainbow_brackets = true\nindent_guides = true\nsoft_wrap = false\nsticky_scroll = true\n"
      "breadcrumbs = true\ninlay_hints = true\ncolor_swatches = true\nshow_whitespace = selection\n"
      "lua_server_path = \n\n"
      "[tools]\naseprite_path = \n\n"
      "[theme]\nname = Default\nbg_app = #111317ff\nbg_panel = #171a1fff\nbg_raised = #1e2229ff\n"
      "bg_hover = #262b34ff\nbg_active = #2e343fff\ntext = #dee2e8ff\ntext_dim = #8d95a2ff\ntext_faint = #616874ff\n"
      "accent = #5c8dffff\nsuccess = #4cce8dff\nwarning = #f5b84cff\ndanger = #ef5f5fff\ncode_bg = #121418ff\n\n"
      "[paths]\nimport = \nexport = \nprojects = \n\n"
      "[recent_projects]\n\n"
      "[keymap]\n";
  // The default record must produce exactly this text: section order, key order, blank lines and
  // colour format.
  EXPECT_EQ(settings_to_ini(Editor_DefaultSettings()), want);
}

TEST(EditorSettings, TablesAndKeymapAreWrittenInOrder) {
  Editor_Settings s;
  s.ui_scale = 1.256f;
  s.recent_projects = {"/a", "/b = c"};
  s.plugins_off = {{"/p", false}};
  s.ldtk_trust = {{"/l", false}};
  s.keymap["file.save"] = {Chord{ImGuiKey_K, CHORD_PRIMARY}, Chord{}, Chord{ImGuiKey_F2, CHORD_SHIFT}};
  s.keymap["edit.undo"] = {};
  const std::string text = settings_to_ini(s);
  // The scale is written with two decimals, so 1.256 becomes 1.26.
  EXPECT_NE(text.find("ui_scale = 1.26\n"), std::string::npos) << text;
  // Sections appear in this order. Keymap entries are sorted by name, so edit.undo comes before
  // file.save. Empty chords are left out of a list, and an action with no chords is written with
  // an empty value. A value containing " = " is written without quotes.
  EXPECT_NE(text.find("\n[ldtk_trust]\n/l = false\n\n[plugins_off]\n/p = true\n\n[recent_projects]\n0 = /a\n"
                      "1 = /b = c\n\n[keymap]\nedit.undo = \nfile.save = Ctrl+K, Shift+F2\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("[plugin_trust]"), std::string::npos);  // an empty table has no section
  EXPECT_EQ(text.find("[services]"), std::string::npos);      // release addresses at their defaults
}

TEST(EditorSettings, ReadingRulesOfEachKind) {
  struct Case {
    const char* text;
    bool (*holds)(const Editor_Settings&);
  } cases[] = {
      {"[general]\nsnap_to_grid = yes", [](const Editor_Settings& s) { return s.snap_to_grid; }},
      {"[general]\nsnap_to_grid = 1", [](const Editor_Settings& s) { return s.snap_to_grid; }},
      {"[general]\nsnap_to_grid = True", [](const Editor_Settings& s) { return !s.snap_to_grid; }},
      {"[general]\nsnap_to_grid = 0", [](const Editor_Settings& s) { return !s.snap_to_grid; }},
      {"[general]\nsnap_to_grid =", [](const Editor_Settings& s) { return !s.snap_to_grid; }},
      {"[general]\nautosave_minutes = 2.9", [](const Editor_Settings& s) { return s.autosave_minutes == 2; }},
      {"[general]\nui_scale = big", [](const Editor_Settings& s) { return s.ui_scale == 1.0f; }},
      {"grid_size = 8", [](const Editor_Settings& s) { return s.grid_size == 32; }},  // no section: not read
      {"[general]\ngrid_size = 8\n[general]\ngrid_size = 9",
       [](const Editor_Settings& s) { return s.grid_size == 9; }},  // later key wins, sections merge
      {"[code]\nshow_whitespace = ALL",
       [](const Editor_Settings& s) { return s.show_whitespace == Whitespace_Mode::Selection; }},
      {"[code]\nshow_whitespace = none",
       [](const Editor_Settings& s) { return s.show_whitespace == Whitespace_Mode::None; }},
      {"[code]\nlua_server_path = \"/opt/l s\\\\x\"",
       [](const Editor_Settings& s) { return s.lua_server_path == "/opt/l s\\x"; }},
      {"[recent_projects]\n0 = /a\n1 = /b\n3 = /d",
       [](const Editor_Settings& s) { return s.recent_projects == std::vector<std::string>{"/a", "/b"}; }},
      {"[recent_projects]\n0 = /a = b",
       [](const Editor_Settings& s) { return s.recent_projects == std::vector<std::string>{"/a = b"}; }},
      {"[theme]\nname = Mine\nbg_app = #5c8df",
       [](const Editor_Settings& s) {
         // colors[0] is bg_app, the first colour written in [theme]. A five-digit colour is
         // rejected and the default stays.
         return s.theme.name == "Mine" && theme_color_text(s.theme.colors[0]) == "#111317ff";
       }},
      {"[theme]\naccent = #ff0000", [](const Editor_Settings& s) { return theme_color_text(s.theme.colors[8]) == "#ff0000ff"; }},
      {"[plugins_off]\n/a = true\n/b = false",
       [](const Editor_Settings& s) { return s.plugins_off.size() == 1 && s.plugins_off.at("/a"); }},
      {"[ldtk_trust]\n/a = true\n/b = yes",
       [](const Editor_Settings& s) { return s.ldtk_trust.at("/a") && !s.ldtk_trust.at("/b"); }},
      {"[keymap]\nfile.save = ctrl+k, , nonsense, shift+f2, alt+x, ctrl+y\nedit.undo =",
       [](const Editor_Settings& s) {
         // The empty and "nonsense" entries are skipped, so the valid chords fill slots 0, 1 and 2
         // in order.
         const auto& c = s.keymap.at("file.save");
         return c[0].key == ImGuiKey_K && c[0].mods == CHORD_PRIMARY && c[1].key == ImGuiKey_F2 &&
                c[1].mods == CHORD_SHIFT && c[2].key == ImGuiKey_X && c[2].mods == CHORD_ALT &&
                s.keymap.at("edit.undo")[0].key == 0;
       }},
      // The former layout: one [editor] section.
      {"[editor]\ngrid_size = 16\ncode_font_size = 18\nrecent_project = /a\nrecent_project = /b",
       [](const Editor_Settings& s) {
         return s.grid_size == 16 && s.font_size == 18 && s.recent_projects == std::vector<std::string>{"/a", "/b"};
       }},
  };
  // Booleans accept "yes" and "1" but not "True" or an empty value. Integers are truncated (2.9
  // becomes 2). Bad values keep the default. Keys before any section are ignored, and a later
  // duplicate wins. Recent projects stop at the first missing index. In ldtk_trust only "true" is
  // true. The older [editor] layout is still read.
  for (const Case& c : cases) {
    Editor_Settings s;
    settings_from_ini(c.text, &s);
    EXPECT_TRUE(c.holds(s)) << c.text;
  }
}

TEST(EditorSettings, SavedFileReadsBackToTheSameRecord) {
  Editor_Settings s;
  s.grid_size = 16;
  s.snap_to_grid = false;
  s.autosave_minutes = 5;
  s.font_size = 15;
  s.show_whitespace = Whitespace_Mode::All;
  s.aseprite_path = "/opt/aseprite";
  s.theme = Theme_PresetColors(Theme_Preset::Light);
  s.import_dir = "/in";
  s.plugin_trust = {{"/g", true}};
  s.recent_projects = {"/a", "/b c"};
  s.keymap["file.save"] = {Chord{ImGuiKey_S, CHORD_PRIMARY | CHORD_SHIFT}, Chord{}, Chord{}};
  Editor_Settings back;
  // The record is compared through its written text, which covers every field the writer emits.
  settings_from_ini(settings_to_ini(s), &back);
  EXPECT_EQ(settings_to_ini(back), settings_to_ini(s));
  EXPECT_EQ(back.theme.name, "Light");
  EXPECT_EQ(back.recent_projects, (std::vector<std::string>{"/a", "/b c"}));
}

TEST(EditorSettings, ValuesThatWouldReadBackChangedAreQuoted) {
  struct Case {
    const char* value;
    const char* written;  // "" when the value is written as it is
  } cases[] = {
      {"/opt/lua", ""},
      {"a = b", ""},
      {"\"quoted\"", "\"\\\"quoted\\\"\""},
      {"'single'", "\"'single'\""},
      {"two\nlines", "\"two\\nlines\""},
      {"tab\there", "\"tab\\there\""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"\x01" "bell\\", "\"\\x01bell\\\\\""},
  };
  for (const Case& c : cases) {
    Editor_Settings s;
    s.lua_server_path = c.value;
    // A second entry after the value checks that quoting does not swallow or merge the entry that
    // follows.
    s.recent_projects = {c.value, "/next"};
    const std::string text = settings_to_ini(s);
    const std::string want = *c.written ? c.written : c.value;
    // Quotes, a leading or trailing space, line breaks, tabs and control bytes force quoting with
    // backslash escapes. "a = b" stays bare because it reads back unchanged.
    EXPECT_NE(text.find("\nlua_server_path = " + want + "\n"), std::string::npos) << text;
    Editor_Settings back;
    settings_from_ini(text, &back);
    EXPECT_EQ(back.lua_server_path, c.value) << text;
    EXPECT_EQ(back.recent_projects, (std::vector<std::string>{c.value, "/next"})) << text;
  }
}

TEST(EditorSettings, TrustKeysReadBackWhole) {
  const std::string keys[] = {"/home/u/a =b/level.ldtk", "/p/x = y = z", "/p/==", "[not a section]", ";not a comment",
                              "\"quoted\" = path", " lead", "tab\tkey", "/plain/path"};
  Editor_Settings s;
  // The comma operator makes both assignments. The plugin_trust value alternates with the parity
  // of the key's length.
  for (const std::string& k : keys) s.ldtk_trust[k] = true, s.plugin_trust[k] = k.size() % 2 == 0;
  const std::string text = settings_to_ini(s);
  Editor_Settings back;
  settings_from_ini(text, &back);
  EXPECT_EQ(back.ldtk_trust, s.ldtk_trust) << text;
  EXPECT_EQ(back.plugin_trust, s.plugin_trust) << text;
  // A key containing " =" is quoted so the reader does not split it there. A plain path stays
  // bare.
  EXPECT_NE(text.find("\n\"/home/u/a =b/level.ldtk\" = true\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n/plain/path = true\n"), std::string::npos) << text;
  // Files written before keys were quoted still read.
  Editor_Settings old;
  // Unquoted keys from older files still read, including spaces and an '=' with no spaces around
  // it.
  settings_from_ini("[ldtk_trust]\n/a b/c.ldtk = true\n/d=e = false\n\"/q\" = true\n", &old);
  EXPECT_EQ(old.ldtk_trust, (std::map<std::string, bool>{{"/a b/c.ldtk", true}, {"/d=e", false}, {"/q", true}}));
}

TEST(EditorSettings, ChordTexts) {
  struct Case {
    const char* text;
    int key, mods;  // key 0: the text fails
  } cases[] = {{"ctrl+shift+p", ImGuiKey_P, CHORD_PRIMARY | CHORD_SHIFT},
               {"Alt+F4", ImGuiKey_F4, CHORD_ALT},
               {"opt+cmd+left", ImGuiKey_LeftArrow, CHORD_ALT | CHORD_PRIMARY},
               {"ctrl+del", ImGuiKey_Delete, CHORD_PRIMARY},
               {"ESC", ImGuiKey_Escape, 0},
               {"P", ImGuiKey_P, 0},
               {"Tab", ImGuiKey_Tab, 0},
               {"shift+", 0, 0},
               {"ctrl++", 0, 0},
               {"hyper+x", 0, 0},
               {"ctrl+]", ImGuiKey_RightBracket, CHORD_PRIMARY},  // every name Chord_Text writes reads back
               {"F13", ImGuiKey_F13, 0},
               {"Ctrl+Comma", ImGuiKey_Comma, CHORD_PRIMARY},
               {"LeftShift", 0, 0}};
  for (const Case& c : cases) {
    // Starts at {7,7}, so a failed parse must reset both the key and the modifiers to 0 rather
    // than leave them.
    Chord chord{7, 7};
    // ctrl and cmd both map to the primary modifier, and opt maps to alt. A missing key, an
    // unknown modifier, or a key name such as LeftShift fails.
    EXPECT_EQ(Chord_Parse(c.text, &chord), c.key != 0) << c.text;
    EXPECT_EQ(chord.key, c.key) << c.text;
    EXPECT_EQ(chord.mods, c.mods) << c.text;
  }
}

TEST(EditorSettings, ApplyingClampsTheScaleAndTheGrid) {
  // Applying the settings writes the ImGui style, so a context must exist.
  ImGuiContext* context = ImGui::CreateContext();
  EditorState state;
  // GlobalSettings is shared, so it is restored after the cases.
  const Editor_Settings saved = GlobalSettings;
  struct Case {
    float uiScale, grid, wantScale, wantGrid;
  } cases[] = {{0.5f, 0, 0.75f, 1}, {3.0f, 16, 2.0f, 16}, {1.25f, 0.5f, 1.25f, 1}};
  for (const Case& c : cases) {
    GlobalSettings.ui_scale = c.uiScale;
    GlobalSettings.grid_size = c.grid;
    Editor_ApplySettings(&state);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().FontScaleMain, c.wantScale) << c.uiScale;
    EXPECT_FLOAT_EQ(state.gridSize, c.wantGrid) << c.grid;
  }
  GlobalSettings = saved;
  ImGui::DestroyContext(context);
}

TEST(EditorSettings, ApplyingSetsTheThemeAndTheKeymap) {
  Actions_Init();
  EditorState state;
  const Editor_Settings saved = GlobalSettings;
  GlobalSettings = Editor_DefaultSettings();
  Editor_ApplySettings(&state);
  Action* undo = Action_Find("edit.undo");
  ASSERT_NE(undo, nullptr);
  // Remembers the built-in chord before the override replaces it.
  const Chord builtIn = undo->chords[0];
  GlobalSettings.theme = Theme_PresetColors(Theme_Preset::Light);
  GlobalSettings.keymap["edit.undo"] = {Chord{ImGuiKey_U, CHORD_ALT}, Chord{}, Chord{}};
  Editor_ApplySettings(&state);
  EXPECT_TRUE(UI_THEME_LIGHT);
  EXPECT_EQ(theme_color_text(UI_BG_PANEL), "#eef0f3ff");
  // The override replaces the first chord of the registered action itself.
  EXPECT_EQ(undo->chords[0].key, ImGuiKey_U);
  GlobalSettings.keymap.clear();  // no override: the built-in chords come back
  GlobalSettings.theme = Theme_PresetColors(Theme_Preset::Default);
  Editor_ApplySettings(&state);
  EXPECT_EQ(undo->chords[0].key, builtIn.key);
  EXPECT_EQ(undo->chords[0].mods, builtIn.mods);
  EXPECT_FALSE(UI_THEME_LIGHT);
  GlobalSettings = saved;
}

using EditorSettingsFile = ServicesTempDir;

TEST_F(EditorSettingsFile, OlderJsonIsReadWhenNoIniAndRecentProjectGoesFirst) {
  // Only settings.json exists beside the ini path, so loading falls back to it. A bad chord text
  // is dropped and the remaining chords move up.
  std::ofstream(root / "settings.json") << R"({"grid_size": 8, "show_grid": false, "recent_projects": ["/p1", "/p2"],
      "keymap": {"file.save": ["ctrl+k", "nonsense", "shift+f2"], "edit.undo": []}})";
  Editor_LoadSettings((root / "settings.ini").string());
  EXPECT_EQ(GlobalSettings.grid_size, 8);
  EXPECT_FALSE(GlobalSettings.show_grid);
  ASSERT_EQ(GlobalSettings.keymap.size(), 2u);
  const auto& save = GlobalSettings.keymap.at("file.save");
  EXPECT_EQ(save[0].key, ImGuiKey_K);
  EXPECT_EQ(save[1].key, ImGuiKey_F2);
  EXPECT_EQ(save[2].key, 0);
  EXPECT_EQ(GlobalSettings.keymap.at("edit.undo")[0].key, 0);
  // Adding a project that is already in the list moves it to the front without duplicating it.
  Editor_AddRecentProject("/p2");
  EXPECT_EQ(GlobalSettings.recent_projects, (std::vector<std::string>{"/p2", "/p1"}));
  // Saving writes the ini at the path that loading recorded. The reload then reads that ini
  // instead of the json.
  ASSERT_TRUE(Editor_SaveSettings());
  Editor_LoadSettings((root / "settings.ini").string());
  EXPECT_EQ(GlobalSettings.recent_projects.front(), "/p2");
  GlobalSettings = Editor_DefaultSettings();
  // Clears the recorded path so later saves cannot write into the removed temporary folder.
  settingsPath.clear();
}

// --- Resource folder -------------------------------------------------------------

using ResourceSearch = ServicesTempDir;

TEST_F(ResourceSearch, ExecutableChainOnlyAndTheVariableWins) {
  const fs::path checkout = root / "checkout";
  touch(checkout / "editor/shell/main.cpp");
  fs::create_directories(checkout / "engine");
  fs::create_directories(checkout / "build/editor");
  const fs::path bundle = root / "app";
  fs::create_directories(bundle / "bin");
  fs::create_directories(bundle / "Resources");
  const fs::path plain = root / "plain/bin";
  fs::create_directories(plain);

  struct Case {
    std::string exe;
    const char* env;
    fs::path dir;
    bool checkout;
  };
  const std::string checkout_env = checkout.string();
  // A binary under build/ in a checkout (which has editor/shell/main.cpp and engine) resolves to
  // the checkout root. A binary in bin/ beside Resources resolves to that folder. Otherwise the
  // binary's own folder is used. A set variable overrides all of these and is recognised as a
  // checkout.
  const Case cases[] = {
      {(checkout / "build/editor/tovek_editor").string(), nullptr, checkout, true},
      {(bundle / "bin/tovek_editor").string(), nullptr, bundle / "Resources", false},
      {(plain / "tovek_editor").string(), nullptr, plain, false},
      {(plain / "tovek_editor").string(), checkout_env.c_str(), checkout, true},
  };
  const fs::path saved = fs::current_path();
  // The working directory is changed, then restored after the loop.
  fs::current_path(checkout);  // a checkout as working directory supplies nothing
  for (const Case& c : cases) {
    Editor_Resources r = Resources_Find(c.exe, c.env);
    // weakly_canonical on both sides, so separators or ".." in the returned path do not matter.
    EXPECT_EQ(fs::weakly_canonical(r.dir), fs::weakly_canonical(c.dir)) << c.exe;
    EXPECT_EQ(r.checkout, c.checkout) << c.exe;
  }
  fs::current_path(saved);
}

// --- Console log -----------------------------------------------------------------

TEST(EditorLog, KeepsTheNewest500Lines) {
  // stderr is turned off only for the 501 calls, to keep the test output short.
  Log_SetStderrEnabled(false);
  EditorState state;
  for (int i = 0; i < 501; ++i) Editor_Log(&state, Editor_LogLevel::Info, "line %d", i);
  Log_SetStderrEnabled(true);
  ASSERT_EQ(state.log.size(), 500u);
  EXPECT_EQ(state.log.front().message, "line 1");
  EXPECT_EQ(state.log.back().message, "line 500");
  // Each entry carries an eight-character time text.
  EXPECT_EQ(state.log.back().time.size(), 8u);
}

}  // namespace

// --- GUI style ---------------------------------------------------------------------

#include <imgui.h>

#include "editor/shell/ui_style.h"

namespace {

TEST(UiStyle, PanelTitlesAreCutByCodePointsWithAnEllipsis) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(800, 600);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Building the font atlas and giving it a nonzero texture id lets NewFrame and CalcTextSize run
  // without a renderer.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  io.Fonts->SetTexID(ImTextureID(1));
  ImGui::NewFrame();
  const std::string title = "Inspector Panel";
  const float whole = ImGui::CalcTextSize(title.c_str()).x;
  // The width of the first word plus the ellipsis, used as the cut limit.
  const float eight = ImGui::CalcTextSize("Inspector\xE2\x80\xA6").x;
  ASSERT_LT(eight, whole);
  const std::string cut = UI_FitTitle(title, eight);
  // A width of 0 means no limit, and the title is returned whole.
  EXPECT_EQ(UI_FitTitle(title, 0), title);
  EXPECT_EQ(UI_FitTitle(title, whole), title);
  EXPECT_EQ(cut, "Inspector\xE2\x80\xA6");
  EXPECT_EQ(UI_FitTitle(title, 1), title);  // not even "I…" fits: drawn whole
  // The cut lands on code point boundaries, so a two-byte first character stays whole.
  EXPECT_EQ(UI_FitTitle("\xC3\xA9t\xC3\xA9 long title", 20).substr(0, 2), "\xC3\xA9");  // never splits a code point
  ImGui::EndFrame();
  ImGui::DestroyContext();
}

TEST(UiStyle, ThemeWritesTheSizesAndColours) {
  ImGui::CreateContext();
  UI_ApplyTheme();
  const ImGuiStyle& s = ImGui::GetStyle();
  EXPECT_EQ(s.WindowPadding.x, 12);
  EXPECT_EQ(s.FrameRounding, 5);
  // No menu button in window title bars.
  EXPECT_EQ(s.WindowMenuButtonPosition, ImGuiDir_None);
  EXPECT_EQ(s.Colors[ImGuiCol_WindowBg].x, UI_BG_PANEL.x);
  // Child windows are transparent and show the panel behind them.
  EXPECT_EQ(s.Colors[ImGuiCol_ChildBg].w, 0);
  EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_Border].w, 0.06f);
  EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_HeaderActive].w, 0.26f);
  ImGui::DestroyContext();
}

}  // namespace

#include "engine/script/script_manager.h"

namespace {

TEST(EditorLog, ScriptLinesReachTheConsoleAtTheirLevel) {
  Log_SetStderrEnabled(false);
  // GlobalEditor is shared, so its log is cleared before and after.
  GlobalEditor.log.clear();
  const struct {
    int level;
    Editor_LogLevel console;
  } cases[] = {{SCRIPT_INFO, Editor_LogLevel::Info},
               {SCRIPT_WARNING, Editor_LogLevel::Warn},
               {SCRIPT_ERROR, Editor_LogLevel::Error},
               {99, Editor_LogLevel::Error}};
  // Known levels map one to one. An unknown level such as 99 is logged as an error. Every message
  // gets the "[Lua] " prefix.
  for (size_t i = 0; i < 4; ++i) Editor_ScriptLogSink(cases[i].level, "hello " + std::to_string(i));
  ASSERT_EQ(GlobalEditor.log.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(GlobalEditor.log[i].message, "[Lua] hello " + std::to_string(i));
    EXPECT_EQ(GlobalEditor.log[i].level, cases[i].console);
  }
  // A problem raised again (its first line the same) counts on its line.
  Editor_ScriptLogSink(SCRIPT_ERROR, "hello 2\nstack traceback:\n\t[C]: in ?");
  Editor_ScriptLogSink(SCRIPT_ERROR, "hello 2");
  Log_SetStderrEnabled(true);
  ASSERT_EQ(GlobalEditor.log.size(), 4u);
  // Three occurrences in all: the original and two repeats, shown as a count on one line.
  EXPECT_EQ(Editor_LogText(GlobalEditor.log[2]), "[Lua] hello 2 (x3)");
  GlobalEditor.log.clear();
}

}  // namespace
