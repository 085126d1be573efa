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

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    root = Test_TempDir("tovek_editor_services_");
  }
  void TearDown() override { fs::remove_all(root); }
  static void touch(const fs::path& p) { WriteText(p.string(), "x"); }
  fs::path root;
};

// --- Untrusted scripts ---------------------------------------------------------

using ScriptLimits = TempDir;

TEST_F(ScriptLimits, ProcessDebugAndOutsideFilesAreRefusedInsideFilesWork) {
  const fs::path project = root / "project";
  touch(project / "data.txt");
  touch(root / "outside.txt");
  const std::string marker = (root / "started").string();
  struct Case {
    std::string chunk;
    bool ok;  // the chunk runs without an error
  };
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
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    Trust_RestrictScripts(L, project.string());
    const int status = luaL_dostring(L, c.chunk.c_str());
    EXPECT_EQ(status == LUA_OK, c.ok) << c.chunk << " -> " << (status != LUA_OK ? lua_tostring(L, -1) : "ok");
    lua_close(L);
  }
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
    for (lua_Integer i = (lua_Integer)lua_rawlen(L, -1); i >= 2; --i) {
      lua_rawgeti(L, -1, i);
      lua_rawseti(L, -2, i + 1);
    }
    lua_pushcfunction(L, lua_vfs_searcher);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);
    Trust_RestrictScripts(L, in);
    const int status = luaL_dostring(L, c.chunk.c_str());
    EXPECT_EQ(status == LUA_OK, c.ok) << c.chunk << " -> " << (status != LUA_OK ? lua_tostring(L, -1) : "ok");
    EXPECT_EQ(lua_getglobal(L, "ran_outside"), LUA_TNIL) << c.chunk;
    lua_close(L);
  }
}

TEST_F(ScriptLimits, PathInsideFollowsDotsAndLinks) {
  const fs::path project = root / "project";
  fs::create_directories(project / "sub");
  fs::create_directory_symlink(root, project / "escape");
  EXPECT_TRUE(Trust_PathInside((project / "sub/../a.txt").string(), project.string()));
  EXPECT_FALSE(Trust_PathInside((project / "../a.txt").string(), project.string()));
  EXPECT_FALSE(Trust_PathInside((project / "escape/a.txt").string(), project.string()));
  EXPECT_FALSE(Trust_PathInside((root / "project-other/a.txt").string(), project.string()));
  EXPECT_FALSE(Trust_PathInside("a.txt", ""));
}

// --- Settings --------------------------------------------------------------------

TEST(EditorSettings, IniRoundTripsAndSkipsBadValues) {
  Editor_Settings s;
  s.grid_size = 16;
  s.snap_to_grid = false;
  s.autosave_minutes = 5;
  s.recent_projects = {"/a", "/b c"};
  Editor_Settings back;
  settings_from_ini(settings_to_ini(s), &back);
  EXPECT_EQ(back.grid_size, 16);
  EXPECT_FALSE(back.snap_to_grid);
  EXPECT_EQ(back.autosave_minutes, 5);
  EXPECT_EQ(back.recent_projects, (std::vector<std::string>{"/a", "/b c"}));

  Editor_Settings kept;
  settings_from_ini("grid_size = lots\nshow_grid = maybe\nunknown = 1\n", &kept);
  EXPECT_EQ(kept.grid_size, 32);
  EXPECT_TRUE(kept.show_grid);
}

using EditorSettingsFile = TempDir;

TEST_F(EditorSettingsFile, OlderJsonIsReadWhenNoIniAndRecentProjectGoesFirst) {
  std::ofstream(root / "settings.json") << R"({"grid_size": 8, "show_grid": false, "recent_projects": ["/p1", "/p2"]})";
  Editor_LoadSettings((root / "settings.ini").string());
  EXPECT_EQ(GlobalSettings.grid_size, 8);
  EXPECT_FALSE(GlobalSettings.show_grid);
  Editor_AddRecentProject("/p2");
  EXPECT_EQ(GlobalSettings.recent_projects, (std::vector<std::string>{"/p2", "/p1"}));
  ASSERT_TRUE(Editor_SaveSettings());
  Editor_LoadSettings((root / "settings.ini").string());
  EXPECT_EQ(GlobalSettings.recent_projects.front(), "/p2");
  GlobalSettings = Editor_DefaultSettings();
  settingsPath.clear();
}

// --- Resource folder -------------------------------------------------------------

using ResourceSearch = TempDir;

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
  const Case cases[] = {
      {(checkout / "build/editor/tovek_editor").string(), nullptr, checkout, true},
      {(bundle / "bin/tovek_editor").string(), nullptr, bundle / "Resources", false},
      {(plain / "tovek_editor").string(), nullptr, plain, false},
      {(plain / "tovek_editor").string(), checkout_env.c_str(), checkout, true},
  };
  const fs::path saved = fs::current_path();
  fs::current_path(checkout);  // a checkout as working directory supplies nothing
  for (const Case& c : cases) {
    Editor_Resources r = Resources_Find(c.exe, c.env);
    EXPECT_EQ(fs::weakly_canonical(r.dir), fs::weakly_canonical(c.dir)) << c.exe;
    EXPECT_EQ(r.checkout, c.checkout) << c.exe;
  }
  fs::current_path(saved);
}

// --- Console log -----------------------------------------------------------------

TEST(EditorLog, KeepsTheNewest500Lines) {
  Log_SetStderrEnabled(false);
  EditorState state;
  for (int i = 0; i < 501; ++i) Editor_Log(&state, Editor_LogLevel::Info, "line %d", i);
  Log_SetStderrEnabled(true);
  ASSERT_EQ(state.log.size(), 500u);
  EXPECT_EQ(state.log.front().message, "line 1");
  EXPECT_EQ(state.log.back().message, "line 500");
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
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  io.Fonts->SetTexID(ImTextureID(1));
  ImGui::NewFrame();
  const std::string title = "Inspector Panel";
  const float whole = ImGui::CalcTextSize(title.c_str()).x;
  const float eight = ImGui::CalcTextSize("Inspector\xE2\x80\xA6").x;
  ASSERT_LT(eight, whole);
  const std::string cut = UI_FitTitle(title, eight);
  EXPECT_EQ(UI_FitTitle(title, 0), title);
  EXPECT_EQ(UI_FitTitle(title, whole), title);
  EXPECT_EQ(cut, "Inspector\xE2\x80\xA6");
  EXPECT_EQ(UI_FitTitle(title, 1), title);  // not even "I…" fits: drawn whole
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
  EXPECT_EQ(s.WindowMenuButtonPosition, ImGuiDir_None);
  EXPECT_EQ(s.Colors[ImGuiCol_WindowBg].x, UI_BG_PANEL.x);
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
  GlobalEditor.log.clear();
  const struct {
    int level;
    Editor_LogLevel console;
  } cases[] = {{SCRIPT_INFO, Editor_LogLevel::Info},
               {SCRIPT_WARNING, Editor_LogLevel::Warn},
               {SCRIPT_ERROR, Editor_LogLevel::Error},
               {99, Editor_LogLevel::Error}};
  for (const auto& c : cases) Editor_ScriptLogSink(c.level, "hello");
  Log_SetStderrEnabled(true);
  ASSERT_EQ(GlobalEditor.log.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(GlobalEditor.log[i].message, "[Lua] hello");
    EXPECT_EQ(GlobalEditor.log[i].level, cases[i].console);
  }
  GlobalEditor.log.clear();
}

}  // namespace
