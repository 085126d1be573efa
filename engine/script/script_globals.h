#pragma once
// Global scripts: named modules whose tables become Lua globals shared by
// every script, with `ready` and `update` called without a node.

#include <span>
#include <string_view>

#include "engine/script/script_manager.h"

// Replaces the loaded global scripts by the given ones. A nil manager does
// nothing.
void Globals_Load(ScriptManager* manager, std::span<const Script_Global> list);
// Calls one method of a global script with its module table as `self`, and
// the frame time as second argument when `withTime` is set.
void call_global(ScriptManager* manager, const Script_Global& global, const char* method, bool withTime, float time);
// `ready` of every global script, in list order.
void Globals_CallReady(ScriptManager* manager);
// `update` of every global script, unless the manager is suspended.
void Globals_Update(ScriptManager* manager, float dt);
void globals_clear(ScriptManager* manager);
