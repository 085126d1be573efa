#pragma once
// Members of the Lua `Crash` table: the pending crash reports of the crash
// folder, and notes for the next report.

struct lua_State;

// Crash.pending(): an array of {path, text}, one per pending report.
int lua_crash_pending(lua_State* L);
// Crash.dismiss(path): true when the report was marked as seen.
int lua_crash_dismiss(lua_State* L);
// Crash.note(text): one "[lua] " line in the ring of recent lines.
int lua_crash_note(lua_State* L);
// Crash.dir(): the crash folder.
int lua_crash_dir(lua_State* L);
