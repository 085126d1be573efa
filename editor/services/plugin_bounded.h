#pragma once
// The standard library functions of a plugin's Lua state that could run for
// ever inside C, where the time budget's hook never fires, replaced by
// bounded ones: string.find, match, gmatch and gsub run the same matcher as
// Lua's with a step budget, and string.rep and table.move refuse work that
// allocates nothing but loops for ever. Past a bound they raise an ordinary
// Lua error, at a point where the matcher holds nothing. Main thread only.

#include <cstddef>
#include <cstdint>

struct lua_State;

// What one call of a C function a plugin reaches may do. Tests lower them.
struct Plugin_Limits {
  int64_t patternSteps = 50'000'000;   // matcher steps of one find, match, gsub or gmatch step
  size_t listItems = 100'000;          // entries one Editor.fs.list or Editor.assets takes
  size_t readBytes = size_t(64) << 20;  // bytes one Editor.fs.read or module file holds
  int64_t moveItems = int64_t(1) << 25;  // elements one table.move copies
};
extern Plugin_Limits pluginLimits;

// Replaces the functions above in the state's `string` and `table` tables
// (the string metatable's `__index` is the same `string` table).
void PluginBounded_Install(lua_State* L);
