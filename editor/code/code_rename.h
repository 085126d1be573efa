#pragma once
// Rename Symbol: a popup at the identifier takes the new name, the language
// server answers with the edits of every file, and a preview shows each
// changed line before and after; Apply edits the documents (opening files
// that are not open), leaving them modified, one undo group per document.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_editor/lsp/client.h"

struct Code_Doc;
struct EditorState;

struct Code_RenameLine {
  std::string file;
  int64_t line = 0;
  std::string before, after;
};

struct Code_Rename {
  bool request = false;
  std::string text;  // the new name, at most 127 bytes
  int64_t line = 0, col = 0;
  Code_Doc* doc = nullptr;
  bool pending = false;
  int64_t generation = 0;
  // The preview.
  bool open_request = false;
  std::vector<tovek::lsp::TextEdit> edits;
  std::vector<Code_RenameLine> lines;
  std::string new_name;
};

extern Code_Rename rename_state;

// Opens the popup for the identifier at the primary caret of a Lua document;
// while the language server is not ready it logs a warning that rename needs
// it instead, and opens nothing.
void Code_CmdRename(EditorState* state, Code_Doc* doc);

// Sends the rename of the popup's identifier to `new_name` (Enter in the
// popup); false when the server is not ready.
bool code_rename_send(const std::string& new_name);

// Takes the server's rename reply when it came: builds the preview, or logs
// "Nothing to rename here".
void code_rename_reply(EditorState* state);

// Builds the preview from an edit list.
void Code_RenamePreviewOpen(const std::vector<tovek::lsp::TextEdit>& edits);

// Why a new name cannot be given: not a Lua name, or a keyword; empty when
// it can.
std::string code_rename_name_refusal(std::string_view name);

// Applies the previewed edits and logs the counts; refused, with a console
// line, when a new name is no Lua name or the rename would change what a
// script does (the new name already stands for another variable).
void code_rename_apply(EditorState* state);

// The popup and the preview window, every frame.
void code_draw_rename(EditorState* state);
