#pragma once
// The code editor's side of the language server: the services it is given
// from the editor, its per-frame update, and saving with formatting first.
// A save waiting for formatting never waits for ever: with no reply after
// FORMAT_SAVE_WAIT_NS, or a server that stops, the text is saved as it is
// and a warning says why.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "text_editor/lsp/client.h"

struct Code_Doc;
struct EditorState;

inline constexpr int64_t FORMAT_SAVE_WAIT_NS = 2'000'000'000;

// Once per frame: fills the server's services from the editor and its
// settings, runs its update and finishes a save waiting for formatting.
void Code_LspFrame(EditorState* state);

// Saves `doc`: Lua documents are formatted by the server first when
// format_on_save is on and the server is ready.
void Code_CmdSave(EditorState* state, Code_Doc* doc);

// Applies the server's stored formatting edits to `doc` in one undo group,
// unless they would change what the script does (a console line says so);
// whether they were applied.
bool code_apply_format_edits(EditorState* state, Code_Doc* doc);

// The lines of a file: an open document's (unsaved edits included), else
// the file on disk; none when it cannot be read.
std::vector<std::string> code_file_lines(const std::string& file);

// A further check of one file's edits, given its lines before and after
// them: why they may not be made, empty when they may.
using Code_EditCheck = std::function<std::string(const std::vector<std::string>& before,
                                                 const std::vector<std::string>& after,
                                                 const std::vector<tovek::lsp::TextEdit>& edits)>;

// Applies an edit list by file: open documents are edited in their buffers,
// other files are opened first (the active tab stays), edits without a file
// go to `format_doc`. First every Lua file's edits go through the check of
// the code editor's rewriting commands (and `check`): when one would break
// its script, nothing is edited and the console says why. Nothing is saved.
// Gives the number of files edited.
int code_apply_edit_list(EditorState* state, const std::vector<tovek::lsp::TextEdit>& edits, Code_Doc* format_doc,
                         const Code_EditCheck& check = {});
