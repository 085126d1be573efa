#pragma once
// A plugin changes the edited scene only inside Editor.edit, whose undo step
// covers the change and marks the scene modified, or while the handle drag
// of one of its overlays runs, which recorded its own step. Elsewhere (a
// command, an event, a panel's or an inspector's draw, a job's callback)
// every engine function of the plugin's state that may change a node, the
// camera or the scene refuses with "<function>: a plugin changes the scene
// only inside Editor.edit", setting a node's field among them; what only
// reads (ScriptApi_OnlyReads) works anywhere. Main thread only.

struct Plugin;
struct lua_State;

// Wraps the functions of the plugin state's node metatable and of its Camera
// and Scene tables that do not only read. Run before the metatables are
// protected.
void PluginSceneGate_Install(lua_State* L, const Plugin* plugin);
// Calls the function on top of the plugin's stack (no arguments, no results)
// with its scene changes allowed; an error inside it is raised again once
// they are not.
void PluginSceneGate_Edit(lua_State* L);
// Raises "<what>: a plugin changes the scene only inside Editor.edit" unless
// the calling plugin may change the scene now.
void PluginSceneGate_Check(lua_State* L, const char* what);
