#pragma once
// Editor.on: a plugin subscribes a function to one of the editor's events
// (PluginEvents_Emit in plugin_upkeep.h raises them). Main thread only.

#include <array>
#include <string_view>

struct lua_State;

inline constexpr std::array<std::string_view, 6> PLUGIN_EVENTS = {
    "project_opened", "selection_changed", "scene_saved", "asset_imported", "before_play", "after_export"};

// Editor.on(event, function): unknown names raise "on: unknown event ...".
int api_on(lua_State* L);
