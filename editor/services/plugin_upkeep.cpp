#include "editor/services/plugin_upkeep.h"

#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "editor/shell/editor_state.h"
#include "engine/base/ticker.h"
#include "engine/osx/files.h"
#include "engine/script/script_manager.h"

Plugin_Registry GlobalPlugins;

namespace {

constexpr int64_t RELOAD_POLL_NS = 1'000'000'000;

bool has_lua(const Plugin* plugin) { return plugin->lua && plugin->lua->L; }

}  // namespace

void plugin_log(Plugin* plugin, std::string_view line) { plugin->log.emplace_back(line); }

int64_t plugin_newest(const std::string& folder) {
  namespace fs = std::filesystem;
  int64_t newest = File_ModTime(folder);
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(".")) {
      it.disable_recursion_pending();
      continue;
    }
    newest = std::max(newest, File_ModTime(it->path().string()));
  }
  return newest;
}

bool Plugin_Call(EditorState* state, Plugin* plugin, int nargs, int nresults, std::string_view label) {
  lua_State* L = plugin->lua->L;
  if (lua_pcall(L, nargs, nresults, 0) == LUA_OK) return true;
  const char* message = lua_tostring(L, -1);
  const std::string text = std::string(label) + ": " + (message ? message : "error");
  lua_pop(L, 1);
  plugin_log(plugin, text);
  Editor_Log(state, Editor_LogLevel::Error, "[Plugin %s] %s", plugin->name.c_str(), text.c_str());
  plugin->state = Plugin_State::Failed;
  plugin->lastError = text;
  return false;
}

namespace {

// Calls every running handler of the event with the arguments `push` puts on
// its plugin's stack (it gives how many), until one vetoes: its first result
// is false. The veto's reason is its second result when that is a string,
// else "<plugin> said no"; `allowed` tells whether no handler vetoed.
template <typename Push>
std::string emit(EditorState* state, std::string_view event, const Push& push, bool* allowed) {
  if (allowed) *allowed = true;
  // A handler may register or forget handlers: the list is walked on a copy.
  const std::vector<Plugin_Handler> handlers = GlobalPlugins.handlers;
  for (const Plugin_Handler& h : handlers) {
    if (h.event != event || h.plugin->state != Plugin_State::Running || !has_lua(h.plugin)) continue;
    lua_State* L = h.plugin->lua->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.fnRef);
    if (!Plugin_Call(state, h.plugin, push(L), 2, event)) continue;  // a failed handler does not veto
    const bool vetoed = lua_isboolean(L, -2) && !lua_toboolean(L, -2);
    std::string reason;
    if (vetoed) reason = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : h.plugin->name + " said no";
    lua_pop(L, 2);
    if (!vetoed) continue;
    if (allowed) *allowed = false;
    return reason;
  }
  return std::string();
}

}  // namespace

std::string PluginEvents_Emit(EditorState* state, std::string_view event, const std::vector<Node*>& nodes,
                              bool* allowed) {
  return emit(
      state, event,
      [&](lua_State* L) {
        lua_createtable(L, int(nodes.size()), 0);
        for (size_t i = 0; i < nodes.size(); ++i) {
          push_node_userdata(L, nodes[i]);
          lua_rawseti(L, -2, lua_Integer(i + 1));
        }
        return 1;
      },
      allowed);
}

std::string PluginEvents_EmitTexts(EditorState* state, std::string_view event, const std::vector<std::string>& texts,
                                   bool* allowed) {
  return emit(
      state, event,
      [&](lua_State* L) {
        for (const std::string& text : texts) lua_pushlstring(L, text.data(), text.size());
        return int(texts.size());
      },
      allowed);
}

void PluginDialog_Push(Plugin* plugin, Plugin_DialogKind kind, std::string_view text, std::string_view defaultText,
                       int callbackRef) {
  auto dialog = std::make_unique<Plugin_Dialog>();
  dialog->plugin = plugin;
  dialog->kind = kind;
  dialog->text = std::string(text);
  const size_t n = std::min(defaultText.size(), sizeof dialog->input - 1);
  defaultText.copy(dialog->input, n);
  dialog->callbackRef = callbackRef;
  GlobalPlugins.dialogs.push_back(std::move(dialog));
}

void Plugins_Load(EditorState*, bool) {}

void PluginAPI_Forget(Plugin* plugin) {
  std::vector<Plugin_Handler>& handlers = GlobalPlugins.handlers;
  for (const Plugin_Handler& h : handlers)
    if (h.plugin == plugin && has_lua(plugin)) luaL_unref(plugin->lua->L, LUA_REGISTRYINDEX, h.fnRef);
  std::erase_if(handlers, [&](const Plugin_Handler& h) { return h.plugin == plugin; });
}

void PluginAPI_Update(EditorState* state) {
  auto& jobs = GlobalPlugins.jobs;
  // From the last job to the first: two jobs done in one frame answer the
  // newer one first.
  for (size_t i = jobs.size(); i-- > 0;) {
    if (!jobs[i]->done.load(std::memory_order_acquire)) continue;
    std::unique_ptr<Plugin_Job> job = std::move(jobs[i]);
    jobs.erase(jobs.begin() + std::ptrdiff_t(i));
    if (job->worker.joinable()) job->worker.join();
    Plugin* plugin = job->plugin;
    if (plugin && plugin->state == Plugin_State::Running && has_lua(plugin)) {
      lua_State* L = plugin->lua->L;
      lua_rawgeti(L, LUA_REGISTRYINDEX, job->callbackRef);
      lua_pushboolean(L, job->ok);
      lua_pushlstring(L, job->output.data(), job->output.size());
      lua_pushinteger(L, job->exitCode);
      Plugin_Call(state, plugin, 3, 0, "job callback");
      if (has_lua(plugin)) luaL_unref(plugin->lua->L, LUA_REGISTRYINDEX, job->callbackRef);
    }
  }
}

void PluginEvents_Update(EditorState* state) {
  if (GlobalPlugins.handlers.empty()) return;
  std::vector<Node*> current = state->selection;
  if (current.empty() && state->selected) current.push_back(state->selected);
  if (current == GlobalPlugins.announcedSelection) return;
  GlobalPlugins.announcedSelection = current;
  PluginEvents_Emit(state, "selection_changed", current);
}

void Plugins_ReleaseFailed(EditorState*) {
  for (const std::unique_ptr<Plugin>& plugin : GlobalPlugins.plugins) {
    if (plugin->state != Plugin_State::Failed || !plugin->lua) continue;
    PluginAPI_Forget(plugin.get());
    ScriptManager_Destroy(plugin->lua);
    delete plugin->lua;
    plugin->lua = nullptr;
  }
}

void Plugins_PollReload(EditorState* state) {
  const int64_t now = Time_MonotonicNs();
  if (now - GlobalPlugins.lastReloadPollNs < RELOAD_POLL_NS) return;
  GlobalPlugins.lastReloadPollNs = now;
  const Plugin_Lifecycle& life = GlobalPlugins.lifecycle;
  for (const std::unique_ptr<Plugin>& plugin : GlobalPlugins.plugins) {
    const int64_t newest = plugin_newest(plugin->folder);
    if (newest == plugin->newestFileNs) continue;
    plugin->newestFileNs = newest;
    // Plugins that are off or blocked do not start on their own.
    if (plugin->state != Plugin_State::Running && plugin->state != Plugin_State::Failed) continue;
    plugin_log(plugin.get(), "(files changed: reloading)");
    if (life.stop) life.stop(state, plugin.get());
    if (life.readManifest) life.readManifest(state, plugin.get());
    if (life.start) life.start(state, plugin.get());
  }
}

void Editor_PluginUpkeep(EditorState* state) {
  PluginAPI_Update(state);
  PluginEvents_Update(state);
  Plugins_ReleaseFailed(state);
  Plugins_PollReload(state);
}

bool PluginOverlays_Render(EditorState*, ImDrawList*, Vector2) { return false; }

bool Plugins_DriveQuery(std::string_view query, std::string* answer) {
  if (!query.starts_with("plugin:")) return false;
  query.remove_prefix(7);
  if (query == "count") {
    *answer = std::to_string(GlobalPlugins.plugins.size());
    return true;
  }
  const size_t dot = query.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view id = query.substr(0, dot), field = query.substr(dot + 1);
  *answer = "missing";
  for (const std::unique_ptr<Plugin>& plugin : GlobalPlugins.plugins) {
    const std::string_view folder = plugin->folder;
    const size_t slash = folder.find_last_of('/', folder.size() > 1 ? folder.size() - 2 : 0);
    std::string_view name = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
    if (name.ends_with('/')) name.remove_suffix(1);
    if (name != id) continue;
    if (field == "state") {
      static constexpr const char* STATES[] = {"off", "untrusted", "running", "failed"};
      *answer = STATES[size_t(plugin->state)];
    } else if (field == "error") {
      *answer = plugin->lastError;
    } else if (field == "log") {
      answer->clear();
      for (size_t i = 0; i < plugin->log.size(); ++i) *answer += (i ? "\n" : "") + plugin->log[i];
    }
    break;
  }
  return true;
}
