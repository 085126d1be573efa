#pragma once
// Hot reload: changed script files are re-run and their module tables refilled
// in place, so every instance runs the new code and keeps its own state.

#include <string_view>

#include "engine/script/script_manager.h"

inline constexpr int64_t SCRIPT_HOT_RELOAD_INTERVAL_NS = 500'000'000;

// Polls the module files (at most every half second unless forced) and
// reloads the changed ones; the number reloaded.
int ScriptManager_CheckForChanges(ScriptManager* manager, bool force);
bool ScriptManager_ReloadModule(ScriptManager* manager, std::string_view path, bool quiet);
// Puts back the global table saved when a simulation started and re-runs
// every module.
void ScriptManager_RestoreGlobals(ScriptManager* manager);
// Saves a shallow copy of the global table as the simulation's start state.
void ScriptManager_SaveGlobals(ScriptManager* manager);
