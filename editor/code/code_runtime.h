#pragma once
// Errors and warnings that running scripts report with a position such as
// "scripts/enemy.lua:42: attempt to index a nil value", kept as diagnostics
// of the script line they name until the game starts again, the file is
// saved, or the running game reloads it. Main thread only.

#include <string_view>
#include <vector>

#include "text_editor/lsp/code_lsp.h"

// At most this many distinct entries are kept; later ones are dropped.
inline constexpr int CODE_RUNTIME_MAX = 200;

// Records one message into `list`: its ".lua:<line>" position gives the file
// and the 0-based line, the rest (trimmed, up to its first line feed) the
// text; `origin` says where the script ran ("game", "simulation", "editor").
// A repeat of an entry counts on it; a message without a position is
// ignored, and so is a new entry past CODE_RUNTIME_MAX.
void code_runtime_report(std::vector<tovek::lsp::RuntimeDiagnostic>& list, std::string_view message, bool warning,
                         std::string_view origin = "game");

// code_runtime_report into the code editor's runtime diagnostics; the
// procedure behind editorRuntimeReport.
void CodeRuntime_Report(std::string_view message, bool warning, std::string_view origin = "game");
// Removes the entries whose file is exactly `file`, or every entry when
// `file` is empty.
void CodeRuntime_Clear(std::string_view file);
// A running game reloaded `file` (a path in the project folder `projectDir`,
// or an absolute one): removes every entry a document of that file shows
// (those naming it by its path, or by a path it ends with), since they were
// raised by the code it had before.
void CodeRuntime_FileReloaded(std::string_view projectDir, std::string_view file);
// How many entries are kept.
int CodeRuntime_Count();
// Points editorRuntimeReport at CodeRuntime_Report.
void CodeRuntime_InstallReport();
