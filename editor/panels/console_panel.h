#pragma once
// The bottom panel's Console tab: the editor's console log with level
// toggles, a text filter, auto-scroll, a clear button, copying, jumping to
// script locations named in a line, and the Lua line under it. Main thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/shell/console_log.h"

struct EditorState;

// Which levels are listed (indexed by Editor_LogLevel) and the filter text.
extern bool consoleShow[3];
extern char consoleFilterBuf[128];

// Whether a log line passes the level toggles and the (lower-case) filter.
bool Console_LineShown(const LogEntry& entry, std::string_view lowerFilter);
// Every line of the log as "<time> <text>" and a line feed, in log order.
std::string Console_AllText(const EditorState& state);
// Empties the log.
void Console_Clear(EditorState* state);

// A script location named in a text: a file name ending ".lua" (starting
// after a blank, quote, bracket or tab, or at the start), ":" and a line
// number. Gives false when the text names none.
bool Code_ParseLocation(std::string_view text, std::string* file, int64_t* line);
// Opens a script named by a project-relative or absolute path at a 0-based
// line and column (code_open_at).
void Panel_OpenScriptAt(EditorState* state, const std::string& path, int64_t line, int64_t column);

// The Console tab's content: header row, log view, Lua line.
void BottomPanel_RenderConsole(EditorState* state);
// The height the header row and the Lua line need; the log view between
// them shrinks to nothing in a lower panel.
float Console_MinHeight(const EditorState& state);
// The height at which the log view shows CONSOLE_READABLE_LINES lines
// between the header row and the Lua line.
inline constexpr int CONSOLE_READABLE_LINES = 5;
float Console_ReadableHeight();
