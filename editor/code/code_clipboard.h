#pragma once
// Copy, cut and paste in the code editor: whole-line copies that paste back
// as lines, one clipboard line per caret, re-indented blocks, the history of
// the last 20 copies and its picker, and the path and Markdown copies.

#include <string>
#include <string_view>
#include <vector>

struct Code_Doc;
struct EditorState;

struct Code_ClipEntry {
  std::string text;
  bool whole_line = false;
};

struct Code_Clip {
  std::string last_text;       // what the code editor last put on the clipboard
  bool last_whole_line = false;
  std::vector<Code_ClipEntry> history;  // newest first, at most CODE_CLIP_HISTORY
  bool picker_open = false;    // request for the history picker
  int picker_index = 0;
};

inline constexpr size_t CODE_CLIP_HISTORY = 20;

extern Code_Clip clip;

// Puts `text` on the system clipboard and records it; a text that is not
// blank moves to the front of the history.
void code_clipboard_set(std::string_view text, bool whole_line);

// Inserts `text` at every caret as Paste does, in one edit group.
void code_paste_text(Code_Doc* doc, std::string_view text);

void Code_CmdCopy(Code_Doc* doc, bool cut);
void Code_CmdPaste(Code_Doc* doc);
void Code_CmdClipboardHistory(Code_Doc* doc);
// kind 0: the display name, 1: the absolute path, 2: "name:line".
void Code_CmdCopyPath(EditorState* state, Code_Doc* doc, int kind);
void Code_CmdCopyMarkdown(Code_Doc* doc);

// The history picker under the first caret, while it is open or requested.
void code_draw_clip_picker(Code_Doc* doc);

// A history entry's row label (without the id suffix): its first line, cut
// to 68 bytes and "…" from 71 bytes on, and "   (+%d lines)" for the rest.
std::string code_clip_label(std::string_view text);
