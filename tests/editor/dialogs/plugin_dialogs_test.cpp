// New plugins (names, escaping, failed writes and the trust they may take
// without asking), the Project Plugins answer and the plugin dialog queue.

#include <gtest/gtest.h>

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "editor/code/code_docs.h"
#include "editor/dialogs/new_plugin.h"
#include "editor/dialogs/plugin_dialogs.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/services/plugins.h"
#include "editor/settings/plugin_switches.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "engine/script/script_manager.h"
#include "tests/editor/gui_headless.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a temporary project, a settings file inside it, no stored plugin trust and an
// empty registry; TearDown unloads plugins while the registry still holds them, then empties it
// and restores the settings.
class PluginDialogs : public testing::Test {
 protected:
  void SetUp() override {
    dir = Test_TempDir("tovek_plugin_dialogs_");
    state.projectDir = dir.string();
    savedSettings = GlobalSettings;
    savedPath = settingsPath;
    settingsPath = (dir / "settings.ini").string();
    // With the trust table empty, Trust() is nullopt until the code under test stores an answer.
    GlobalSettings.plugin_trust.clear();
    GlobalPlugins = Plugin_Registry{};
  }
  void TearDown() override {
    Plugins_Unload(&state);  // also what the started plugins registered
    GlobalPlugins = Plugin_Registry{};
    Code_CloseAll();
    GlobalSettings = savedSettings;
    settingsPath = savedPath;
    fs::remove_all(dir);
  }
  // True if any log entry has both this level and exactly this text.
  bool Logged(Editor_LogLevel level, const std::string& text) const {
    for (const LogEntry& e : state.log)
      if (e.level == level && e.message == text) return true;
    return false;
  }
  // The stored trust answer for this project, under Plugins_TrustKey; nullopt means no answer was
  // stored.
  std::optional<bool> Trust() const {
    const auto it = GlobalSettings.plugin_trust.find(Plugins_TrustKey(&state));
    if (it == GlobalSettings.plugin_trust.end()) return std::nullopt;
    return it->second;
  }
  // Makes a running plugin with its own initialised Lua state and hands it to the registry, which
  // owns it through the unique_ptr; the returned pointer is valid while the registry keeps it.
  Plugin* NewPlugin(const char* name) {
    auto plugin = std::make_unique<Plugin>();
    plugin->name = name;
    plugin->state = Plugin_State::Running;
    plugin->lua = new ScriptManager();
    EXPECT_TRUE(ScriptManager_Init(plugin->lua, nullptr));
    GlobalPlugins.plugins.push_back(std::move(plugin));
    return GlobalPlugins.plugins.back().get();
  }
  // Runs code that must leave a function on top of the stack; luaL_ref pops it into the Lua
  // registry and returns the reference handed to PluginDialog_Push as the callback.
  static int Ref(Plugin* plugin, const char* code) {
    lua_State* L = plugin->lua->L;
    EXPECT_EQ(luaL_dostring(L, code), LUA_OK);
    return luaL_ref(L, LUA_REGISTRYINDEX);
  }
  // A global's value as text, "nil" when unset; luaL_tolstring pushes a string, cleared with
  // everything else by lua_settop(0).
  static std::string Global(Plugin* plugin, const char* name) {
    lua_State* L = plugin->lua->L;
    lua_getglobal(L, name);
    std::string text = lua_isnil(L, -1) ? "nil" : luaL_tolstring(L, -1, nullptr);
    lua_settop(L, 0);
    return text;
  }

  fs::path dir;
  EditorState state;
  Editor_Settings savedSettings;
  std::string savedPath;
};

// The rows show spaces and punctuation turning into underscores inside the name but dropped at its
// ends ("-Zebra-" to "zebra"), two spaces giving two underscores, letters lowercased, "Über_2"
// giving "ber_2", and a name with nothing left ("!!?") becoming "plugin".
TEST(NewPluginNames, FolderNames) {
  const struct {
    const char* name;
    const char* folder;
  } rows[] = {{"My Cool Tool!", "my_cool_tool"}, {"-Zebra-", "zebra"}, {"!!?", "plugin"},
              {"a  b", "a__b"},                  {"My Plugin", "my_plugin"}, {"Über_2", "ber_2"}};
  for (const auto& r : rows) EXPECT_EQ(plugin_folder_name(r.name), r.folder) << r.name;
}

TEST(NewPluginNames, QuotesAndBackslashesStayInsideTheirStrings) {
  const std::string name = "Say \"Hi\" \\ now\\";
  // A name with quotes and backslashes must come back from a JSON parse of the manifest unchanged.
  const nlohmann::json manifest = nlohmann::json::parse(plugin_manifest_text(name));
  EXPECT_EQ(manifest["name"], name);
  EXPECT_EQ(manifest["description"], name + " - a Tovek editor plugin");
  EXPECT_EQ(manifest["main"], "main.lua");
  // Pins the manifest's length for the name "$NAME", so any change to the manifest template shows
  // here.
  EXPECT_EQ(plugin_manifest_text("$NAME").size(), 137u);
  // The Lua text compiles and carries the name as typed in both strings.
  const std::string main = plugin_main_text(name + "\nos.exit()");
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  ASSERT_EQ(luaL_loadbuffer(L, main.data(), main.size(), "main"), LUA_OK) << lua_tostring(L, -1);
  // Run it against a stand-in Editor table that records what it was given.
  ASSERT_EQ(luaL_dostring(L, "Editor = { add_command = function(t) label = t.label end,"
                             " add_panel = function(t) title = t.title end, on = function() end }"),
            LUA_OK);
  // luaL_dostring left the chunk loaded above on the stack, so this runs the generated main.lua.
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK) << lua_tostring(L, -1);
  lua_getglobal(L, "label");
  EXPECT_EQ(std::string(lua_tostring(L, -1)), "Say Hello (" + name + "\nos.exit())");
  lua_getglobal(L, "title");
  EXPECT_EQ(std::string(lua_tostring(L, -1)), name + "\nos.exit()");
  lua_close(L);
}

// In a fresh project whose only plugin is the new one, creation trims the name, writes both files,
// stores trust without asking and logs the Info line; making it again fails with "already exists".
TEST_F(PluginDialogs, TheProjectsOnlyPluginIsTrustedWithoutAsking) {
  ASSERT_TRUE(Plugins_Create(&state, "  My Plugin "));
  EXPECT_TRUE(fs::is_regular_file(dir / "plugins/my_plugin/plugin.json"));
  EXPECT_TRUE(fs::is_regular_file(dir / "plugins/my_plugin/main.lua"));
  EXPECT_EQ(Trust(), true);
  EXPECT_TRUE(state.projectTrusted);
  EXPECT_FALSE(GlobalPlugins.trustPromptPending);
  EXPECT_TRUE(Logged(Editor_LogLevel::Info, "New plugin plugins/my_plugin (Settings > Plugins; saving main.lua reloads it)"));
  EXPECT_FALSE(Plugins_Create(&state, "My Plugin"));
  EXPECT_EQ(state.log.back().message, "plugins/my_plugin already exists");
}

// Another folder under plugins/ means the project is not trusted for the new plugin: no answer is
// stored and the trust prompt is queued.
TEST_F(PluginDialogs, BesideAnUnapprovedPluginTheTrustPromptAsks) {
  fs::create_directories(dir / "plugins/stranger");
  ASSERT_TRUE(Plugins_Create(&state, "Mine"));
  EXPECT_EQ(Trust(), std::nullopt);
  EXPECT_FALSE(state.projectTrusted);
  EXPECT_TRUE(GlobalPlugins.trustPromptPending);
}

// A stored "no" stays: the plugin is still written, but it gets a Warn line instead of the Info
// line, no prompt, and its state reads "untrusted".
TEST_F(PluginDialogs, ABlockedProjectStaysBlocked) {
  GlobalSettings.plugin_trust[Plugins_TrustKey(&state)] = false;
  ASSERT_TRUE(Plugins_Create(&state, "Mine"));
  EXPECT_EQ(Trust(), false);
  EXPECT_FALSE(state.projectTrusted);
  EXPECT_FALSE(GlobalPlugins.trustPromptPending);
  EXPECT_TRUE(Logged(Editor_LogLevel::Warn, "New plugin plugins/mine does not run: plugins are not allowed in this "
                                            "project: Settings > Plugins"));
  EXPECT_FALSE(Logged(Editor_LogLevel::Info, "New plugin plugins/mine (Settings > Plugins; saving main.lua reloads it)"));
  std::string answer;
  EXPECT_TRUE(Plugins_DriveQuery("plugin:mine.state", &answer));
  EXPECT_EQ(answer, "untrusted");
}

TEST_F(PluginDialogs, AFolderThatCannotBeMadeIsOneErrorAndNoSuccess) {
  // A file where plugins/ should be makes the folder impossible to create.
  WriteText((dir / "plugins").string(), "a file where the folder should be");
  EXPECT_FALSE(Plugins_Create(&state, "Mine"));
  // Exactly one log line in all, the error, and no trust stored.
  ASSERT_EQ(state.log.size(), 1u);
  EXPECT_EQ(state.log.back().level, Editor_LogLevel::Error);
  EXPECT_EQ(state.log.back().message, "Could not create " + (dir / "plugins/mine").string());
  EXPECT_EQ(Trust(), std::nullopt);
}

// Allowing stores true and trusts the project; refusing clears projectTrusted again.
TEST_F(PluginDialogs, AllowingTrustsTheProject) {
  Plugins_SetTrust(&state, true);
  EXPECT_TRUE(state.projectTrusted);
  EXPECT_EQ(Trust(), true);
  Plugins_SetTrust(&state, false);
  EXPECT_FALSE(state.projectTrusted);
}

// Dialogs are answered front first: a Confirm callback gets the bool, a Prompt callback gets its
// input on OK and nil on cancel; "second" is still nil after the first answer, so a callback runs
// only when its own dialog is answered.
TEST_F(PluginDialogs, DialogsAnswerTheirCallbacksInQueueOrder) {
  Plugin* p = NewPlugin("Asker");
  PluginDialog_Push(p, Plugin_DialogKind::Confirm, "Sure?", "", Ref(p, "return function(ok) first = ok end"));
  PluginDialog_Push(p, Plugin_DialogKind::Prompt, "Name?", "hero", Ref(p, "return function(t) second = t end"));
  PluginDialog_Push(p, Plugin_DialogKind::Prompt, "Again?", "x", Ref(p, "return function(t) third = t or 'nil!' end"));
  ASSERT_EQ(GlobalPlugins.dialogs.size(), 3u);
  // A Prompt's input starts as the default text passed in.
  EXPECT_STREQ(GlobalPlugins.dialogs[1]->input, "hero");
  PluginDialog_Answer(&state, false);
  EXPECT_EQ(Global(p, "first"), "false");
  EXPECT_EQ(Global(p, "second"), "nil");
  PluginDialog_Answer(&state, true);
  EXPECT_EQ(Global(p, "second"), "hero");
  PluginDialog_Answer(&state, false);
  EXPECT_EQ(Global(p, "third"), "nil!");
  EXPECT_TRUE(GlobalPlugins.dialogs.empty());
  // A plugin that stopped gets no callback.
  PluginDialog_Push(p, Plugin_DialogKind::Confirm, "Late", "", Ref(p, "return function() late = true end"));
  // The plugin has failed before its dialog is answered, so the callback must not run.
  p->state = Plugin_State::Failed;
  PluginDialog_Answer(&state, true);
  EXPECT_EQ(Global(p, "late"), "nil");
}

// A long question stays inside the window at both common sizes: cut with a
// marker past PLUGIN_DIALOG_TEXT_BYTES, wrapped, and scrolled when it is
// taller than half the window; the buttons stay on screen.
TEST_F(PluginDialogs, ALongQuestionIsCutAndWrappedInsideTheWindow) {
  // Each question, at two window sizes, is pushed, drawn headless, measured, then cancelled so the
  // next question is at the front of the queue.
  Plugin* p = NewPlugin("Asker");
  const std::string word = "question ";
  std::string lines;
  for (int i = 0; i < 400; ++i) lines += "line " + std::to_string(i) + "\n";
  const struct {
    const char* name;
    std::string text;
  } questions[] = {
      {"3 MiB on one line", [&] {
         std::string text;
         while (text.size() < (size_t(3) << 20)) text += word;
         return text;
       }()},
      {"400 short lines", lines},
      {"one short line", "Sure?"},
  };
  for (const ImVec2 display : {ImVec2(1600, 900), ImVec2(1280, 720)}) {
    for (const auto& q : questions) {
      SCOPED_TRACE(std::string(q.name) + " at " + std::to_string(int(display.x)));
      PluginDialog_Push(p, Plugin_DialogKind::Prompt, q.text, "", Ref(p, "return function() end"));
      const std::string& kept = GlobalPlugins.dialogs.front()->text;
      // Text within the limit is kept as is; longer text is cut to at most the limit, keeps its
      // first 64 bytes and ends with the "more bytes" marker.
      if (q.text.size() <= PLUGIN_DIALOG_TEXT_BYTES) {
        EXPECT_EQ(kept, q.text);
      } else {
        EXPECT_LE(kept.size(), PLUGIN_DIALOG_TEXT_BYTES);
        EXPECT_EQ(kept.substr(0, 64), q.text.substr(0, 64));
        EXPECT_TRUE(kept.ends_with(" more bytes]")) << kept.substr(kept.size() - 40);
      }
      Gui_Headless gui(display.x, display.y);
      // Several frames are drawn before measuring, as ImGui window sizes can take frames to
      // settle.
      for (int i = 0; i < 3; ++i) gui.frame([&] { PluginDialogs_Render(&state); });
      const Drive_Rect* window = Drive_Find("window:plugin.dialog");
      ASSERT_NE(window, nullptr);
      EXPECT_GE(window->min.x, 0);
      EXPECT_GE(window->min.y, 0);
      EXPECT_LE(window->max.x, display.x);
      EXPECT_LE(window->max.y, display.y);
      // The question is wrapped inside the window, and at most half its
      // height.
      const Drive_Rect* question = Drive_Find("plugin.dialog.question");
      ASSERT_NE(question, nullptr);
      EXPECT_GE(question->min.x, window->min.x);
      EXPECT_LE(question->max.x, window->max.x);
      // The question's box is at most half the window height; the 1 allows for rounding.
      EXPECT_LE(question->max.y - question->min.y, display.y / 2 + 1);
      for (const char* button : {"plugin.dialog.input", "plugin.dialog.ok", "plugin.dialog.cancel",
                                 "plugin.dialog.stop"}) {
        const Drive_Rect* r = Drive_Find(button);
        ASSERT_NE(r, nullptr) << button;
        EXPECT_GT(r->max.x - r->min.x, 0) << button;
        EXPECT_LE(r->max.x, display.x) << button;
        EXPECT_LE(r->max.y, display.y) << button;
      }
      // Cancelling removes the dialog, as the queue test shows, so front() next time is the new
      // question.
      PluginDialog_Answer(&state, false);
    }
  }
}

}  // namespace
