#pragma once
// The code editor's side of the language server: the services it is given
// from the editor, its per-frame update, and saving with formatting first.
// A save waiting for formatting never waits for ever: with no reply after
// FORMAT_SAVE_WAIT_NS, or a server that stops, the text is saved as it is
// and a warning says why.

#include <cstdint>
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

// Applies the server's stored formatting edits to `doc` in one undo group.
void code_apply_format_edits(Code_Doc* doc);

// Applies edits to one document from the bottom up, in one undo group; the
// carets are clamped into the new text.
void code_apply_edits_to(Code_Doc* doc, std::vector<tovek::lsp::TextEdit> edits);

// Applies an edit list by file: open documents are edited in their buffers,
// other files are opened first (the active tab stays), edits without a file
// go to `format_doc`. Nothing is saved. Gives the number of files edited.
int code_apply_edit_list(EditorState* state, const std::vector<tovek::lsp::TextEdit>& edits, Code_Doc* format_doc);
