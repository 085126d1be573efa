#pragma once
// The library functions of a plugin's Lua state and why the C work of each
// call ends soon. A call into a plugin has a time budget (plugin_upkeep.h):
// its Lua code is stopped by an instruction-count hook, and once the call is
// late the watchdog hooks the running Lua thread on every instruction, call
// and return, so that a loop of any calls, to Lua or to C, stops at its next
// call. What remains is the work one C function, or one instruction, does
// between two calls. The state's memory cap (256 MiB) bounds every text and
// table, and so any work linear in them (a full pass over the whole heap
// takes about 0.1 s); work that grows faster than its data is done here, or
// refused, and looks at the deadline as it goes.
//
// After a stop no plugin code runs unwatched. Lua raises the stop inside the
// hook, where it has switched hooks off, and would then run an xpcall
// handler at that point, and the pending __close handlers of a coroutine
// that died of the stop, whose hooks stay off: xpcall's handler is not handed
// a stop (plugin_api.cpp), and once a call has timed out no coroutine is
// closed (plugin_upkeep.h). Every other __close handler runs with hooks on.
//
// Each function the plugin can reach, and what bounds it:
//
//   base      assert, error, rawequal, rawget, rawlen, select, type, ipairs,
//             pairs, next: constant work, or work over their arguments (at
//             most Lua's stack) or one table (next skips empty slots: the
//             memory cap); __pairs runs as a call.
//             getmetatable, setmetatable, rawset: wrapped (plugin_api.cpp):
//             constant work, except the first seal of a metatable whose own
//             metatable the plugin set: one pass over that table, looking at
//             the deadline every 1024 entries.
//             tostring, tonumber, print, warn: linear in texts the memory cap
//             bounds; __tostring and __name run as calls.
//             pcall, xpcall: run their function as a call (watched); a stop
//             inside them is not swallowed (plugin_api.cpp).
//             load: done here (bounded_load), text only. Lua's compiler walks
//             a list of jumps at each link of a chain of `or`s, `and`s or
//             `elseif`s: quadratic (80,000 links take about 10 s, a few MB
//             of them hours), in one call of C. So it is handed the text in
//             pieces of 64 bytes and the reader looks at the deadline before
//             each; a reader function's pieces are calls, and are cut the
//             same way. require's module files (of at most readBytes) and a
//             plugin's main file (compiled inside a call of its own) go
//             through PluginBounded_Load.
//             collectgarbage: at most one cycle over the heap (the steps that
//             allocation runs do no more), linear in what the cap bounds: no
//             value has a `__gc` (no finalizer runs) and no table a weak mode
//             (plugin_api.cpp refuses `__mode`; a table with weak keys makes
//             the collector settle them in as many passes over the table as
//             a chain of keys through its values needs: 200,000 keys in
//             shuffled order take minutes).
//             dofile, loadfile: removed.
//   operators comparison of two texts (<, <=, >, >=): Lua's strcoll over
//             each run of the texts up to a zero byte; linear, but each zero
//             byte costs a run of its own (about 14 ns), so that one
//             comparison of the longest text the cap allows (about 128 MiB of
//             zero bytes) takes about 2 s in one instruction, which no hook
//             splits. A loop of them stops at the next instruction. Equality,
//             concatenation, length and indexing: linear (a long text's hash
//             is made once) or constant.
//   string    byte, char, len, sub, lower, upper, reverse, format, pack,
//             packsize, unpack, dump: linear in their arguments and results,
//             which the memory cap bounds (byte and unpack push at most
//             Lua's stack; format's widths have two digits).
//             rep: wrapped (bounded_rep): an empty text with an empty
//             separator gives "" at once instead of copying nothing n times;
//             any other result is allocated, and the cap refuses a large one.
//             find, match, gmatch, gsub: Lua's matcher backtracks (its steps
//             grow with the subject to the power of the pattern's
//             repetitions); replaced by a copy of it that counts its steps,
//             looks at the call's deadline every few thousand steps and
//             raises "stopped after 1 s" past it; the step count is a
//             backstop for a match outside any call (patternSteps +
//             patternStepsPerByte per subject byte). A plain find counts no
//             steps and looks at the deadline every MiB compared (a long
//             needle at many places is quadratic). gsub's and gmatch's Lua
//             functions are calls; gsub's text replacement is linear in the
//             result.
//   table     insert, remove, move, concat, unpack: wrapped: done here as
//             Lua does them, access for access, looking at the deadline every
//             1024 steps (a value with a metatable can give any length by
//             __len and make each access walk a chain of 2000 __index or
//             __newindex tables, calling nothing); insert, remove and move
//             refuse more than tableItems steps ("insert: more than N
//             elements"); unpack pushes at most Lua's stack. On a table
//             without a metatable every step is a raw access of an entry
//             the memory cap bounds.
//             sort: done here (bounded_sort): Lua's quicksort, access for
//             access and comparison for comparison. Lua's own makes n log n
//             comparisons in C with no call between them when the table has
//             no metatable and no comparison function is given, and one
//             comparison of two long texts is linear in them (20,000 copies
//             of one 8 MB text: minutes). Here it counts its comparisons,
//             the bytes of the texts it compares (Lua's comparison, done
//             here run by run) and each access of a value with a metatable,
//             and looks at the deadline every 256 counts. A table of only
//             numbers and texts of at most 4 KiB, without a metatable or a
//             comparison function, is compared by Lua's own comparison: no
//             code runs, and no comparison is long. The comparison function
//             and __lt metamethods are calls.
//             pack: linear in its arguments.
//   math      every function: constant work or linear in its arguments.
//   utf8      char, codepoint, len, offset, codes: linear in their text or
//             arguments (codepoint pushes at most Lua's stack).
//   coroutine create, running, status, isyieldable, yield: constant work.
//             resume, close and the functions wrap makes: the coroutine they
//             run counts as the running thread for the watchdog, also while
//             close (or a failed wrap) runs its pending __close handlers; wrap
//             is done here, so that a coroutine that died of a stop is not
//             closed (plugin_upkeep.h).
//   os        clock, time, date, difftime: constant work, or linear in the
//             date format.
//   package   require: the preload table and the folder searcher (module
//             files of at most readBytes, text only, compiled as load is);
//             other searchers the plugin adds are calls. searchpath: wrapped:
//             it opens a file per template of its path, so more than
//             pathTemplates are refused; only files in the project or the
//             plugin's folder are tried (links resolved), so its answer
//             tells nothing of the rest of the machine.
//   Editor    fs.read (readBytes), fs.list and assets (listItems), fs.write,
//             fs.exists, fs.mkdir: one file or folder each; run and http
//             start a job on a worker; select, run's arguments and
//             pick_file's extensions read at most listItems list items (a
//             list's __len may claim any length), looking at the deadline
//             every 1024 (select toggles its nodes through a map: linear);
//             the rest register, ask or log with caps of their own
//             (plugin_budget.h) or act on the edited scene.
//   ui, overlay drawing: one widget or shape per call, within the drawing
//             time of a frame (plugin_budget.h).
//   engine tables and node methods: work on one node or value, or walks
//             of the scene; lists they take are read up to their border
//             (rawlen: the cap); the plugin grows the scene only by calls.
//             A node's script table lives in the game's state, and is not
//             reached from a plugin's (get_script and the "script." fields).
//
// Past a limit a function raises an ordinary Lua error at a point where it
// holds nothing. Main thread only.

#include <lua.hpp>

#include <cstddef>
#include <cstdint>

// What one call of a C function a plugin reaches may do. Tests lower them.
struct Plugin_Limits {
  int64_t patternSteps = 50'000'000;   // matcher steps of one find, match, gsub or gmatch step, ...
  int64_t patternStepsPerByte = 64;    // ... and as many more per byte of its subject
  size_t listItems = 100'000;          // entries fs.list or assets takes; items an Editor function reads of a list
  size_t readBytes = size_t(64) << 20;  // bytes one Editor.fs.read or module file holds
  int64_t tableItems = int64_t(1) << 25;  // elements one table.move copies or table.insert or remove shifts
  int64_t pathTemplates = 256;            // templates of one package.searchpath
};
extern Plugin_Limits pluginLimits;

// Replaces the functions above in the state's `string`, `table` and
// `package` tables (the string metatable's `__index` is the same `string`
// table).
void PluginBounded_Install(lua_State* L);
// Replaces the field `name` of the table on top of the stack by a C closure
// of `fn` whose upvalue 1 is the field's old value.
void PluginBounded_Wrap(lua_State* L, const char* name, int (*fn)(lua_State*));
// Compiles `text` as a text chunk named `chunkname` and pushes it, or Lua's
// message, as luaL_loadbufferx does (its status); the compiler gets the
// text in pieces, and is stopped with "stopped after 1 s" between two
// pieces once the running call is past its deadline.
int PluginBounded_Load(lua_State* L, const char* text, size_t size, const char* chunkname);
// The length of the list at `index` that a C function reads item by item
// (luaL_len: a __len metamethod counts, as for Lua's table functions);
// raises "<function>: more than <listItems> items" (the message alone, as
// the Editor functions raise theirs) past listItems.
lua_Integer PluginBounded_ListLength(lua_State* L, int index, const char* function);
// A step of such a loop, at item `i`: every 1024 items it looks at the
// deadline (an item's access may walk a chain of __index tables).
void PluginBounded_ListStep(lua_State* L, lua_Integer i);
// Raises the time budget's stop ("stopped after 1 s") when the running call
// is past its deadline: C functions of a plugin state that loop call it at
// points where they hold nothing.
void PluginBounded_StopIfLate(lua_State* L);
// Calls the function a wrapper stands for (upvalue 1 of the running C
// closure) with the arguments as they are now; returns its results' count.
int PluginBounded_CallOriginal(lua_State* L);
