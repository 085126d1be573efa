/*
 * Writes generated signal handler methods into Lua scripts held by the code editor, and takes them
 * out again. Adding opens the script, reads the class name from its closing return line, and then
 * does one of two things. If the method already exists, it only moves the caret there. Otherwise
 * it inserts the text from signal_handler_text before the last "return <Class>" line, then an
 * indented body line, both in one undo group. Removing finds the method and widens the range over
 * its "---" comment lines and one neighbouring blank line, then deletes it and clamps every cursor
 * back into the buffer. When the body holds code and force is unset, it instead records the
 * request in the file-local removePrompt. Both edits save the script only when it had no unsaved
 * changes beforehand.
 */
#include "editor/dialogs/signal_handlers.h"

#include <filesystem>

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "engine/base/text_case.h"
#include "engine/script/script_text.h"

namespace {

// The single pending Remove Handler request; Signals_RemoveRequest hands out a reference to it so
// the prompt can read and clear it.
Signals_RemovePrompt removePrompt;

// Whitespace-only lines count as blank, since the test runs on the trimmed text.
bool blank_handler_line(std::string_view line) { return Text_Trim(line).empty(); }

}  // namespace

Signals_RemovePrompt& Signals_RemoveRequest() { return removePrompt; }

std::string signal_handler_text(std::string_view klass, std::string_view method, std::string_view sourceName,
                                std::string_view signal, std::string_view argName, std::string_view description) {
  // For example, class "Player", method "on_door_opened", source "Door", signal "opened", with no
  // argument and no description, gives "---Signal: Door.opened", "---@param source Node",
  // "function Player:on_door_opened(_, source)", "end".
  std::string out = "---Signal: ";
  out.append(sourceName).append(".").append(signal);
  if (!description.empty()) out.append(" - ").append(description);
  out += '\n';
  if (!argName.empty()) out.append("---@param ").append(argName).append(" any\n");
  out += "---@param source Node\n";
  out.append("function ").append(klass).append(":").append(method).append("(");
  // "_" fills the first slot when there is no argument, so source is always the second parameter.
  out.append(argName.empty() ? std::string_view("_") : argName).append(", source)\n");
  out += "end\n";
  return out;
}

void Code_AddSignalHandler(EditorState* state, const Signal_Handler& h) {
  Code_Doc* doc = Editor_OpenScript(state, h.path);
  if (doc == nullptr) return;
  Buffer* b = &doc->buffer;
  const std::string klass = Script_ClassName(buffer_to_string(b));
  if (klass.empty()) {
    Editor_Log(state, Editor_LogLevel::Warn, "%s doesn't end with `return <Module>`; add %s yourself", h.path.c_str(),
               h.method.c_str());
    return;
  }
  const Script_Method found = Script_FindMethod(b->lines, klass, h.method);
  if (found.found) {
    // Puts the caret at column 4 of the line after the method's first line, which is where its
    // body starts.
    code_set_single_cursor(doc, {found.first + 1, 4});
    doc->reveal_caret = true;
    return;
  }
  const int64_t count = buffer_line_count(b);
  const std::string returnLine = "return " + klass;
  int64_t at = count;
  // Scans from the end so that the last matching return line wins; `at` stays at count when there
  // is none.
  for (int64_t i = count; i-- > 0;)
    if (Text_Trim(b->lines[static_cast<size_t>(i)]) == returnLine) {
      at = i;
      break;
    }
  const std::string_view indent = doc->use_tabs ? "\t" : "    ";
  const std::string stub = signal_handler_text(klass, h.method, h.sourceName, h.signal, h.argName, h.description);
  // Where the text goes and the line breaks before the stub: a blank_handler_line line
  // separates it from code above. Without a return line it goes at the end
  // of the text.
  std::string text;
  int64_t line = at;
  int64_t col = 0;
  // There is no return line and the last line has text, so the stub is appended to that line's
  // end. "\n\n" ends the line and leaves a blank one, while a whitespace-only last line needs only
  // "\n".
  if (at >= count && !b->lines.back().empty()) {
    line = count - 1;
    col = static_cast<int64_t>(b->lines.back().size());
    text = blank_handler_line(b->lines.back()) ? "\n" : "\n\n";
  } else {
    if (at >= count) line = count - 1;
    // The stub goes in at column 0 of the return line (or of an empty last line); one "\n" is
    // added only when the line above is not already blank.
    if (line >= 1 && !blank_handler_line(b->lines[static_cast<size_t>(line - 1)])) text = "\n";
  }
  // At this point `text` holds only line feeds, so its size is the number of lines the stub is
  // pushed down. For example, with the return line at 10 and code on 9, text is "\n" and the stub
  // starts on 11.
  const int64_t stubFirst = line + static_cast<int64_t>(text.size());
  text += stub;
  text += '\n';
  // The "end" line comes 3 lines after the header, or 4 with a @param line. For a stub starting on
  // 11 without an argument, "end" is on 14; inserting the body there moves "end" down to 15.
  const int64_t endLine = stubFirst + (h.argName.empty() ? 3 : 4);  // header, [param], source, function, end
  // This is read before any edit, so only the user's own earlier changes prevent the automatic
  // save.
  const bool wasModified = code_doc_modified(*doc);
  const int64_t group = buffer_begin_group(b);
  buffer_insert_text(b, line, col, text, group);
  buffer_insert_text(b, endLine, 0, std::string(indent) + "\n", group);
  code_set_single_cursor(doc, {endLine, static_cast<int64_t>(indent.size())});
  doc->reveal_caret = true;
  if (!wasModified) Code_SaveDoc(state, doc);
  Editor_Log(state, Editor_LogLevel::Info, "Added %s:%s to %s", klass.c_str(), h.method.c_str(), h.path.c_str());
}

bool Code_RemoveSignalHandler(EditorState* state, const std::string& given, const std::string& method, bool force) {
  // Backslashes become "/" so the path can match the names and paths of open documents.
  std::string path = given;
  for (char& c : path)
    if (c == '\\') c = '/';
  bool open = false;
  for (const auto& d : GlobalCode.docs)
    if (d->name == path || d->path == path) open = true;
  // A script that is not open must exist on disk (a relative path is resolved against the project
  // folder) before a tab is opened for it.
  if (!open) {
    const std::string full = !path.empty() && path[0] == '/' ? path : state->projectDir + "/" + path;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(full, ec)) return false;
  }
  // Editor_OpenScript can switch the active tab. The previous tab, tab selection and focus request
  // are put back when a tab was active, so the visible tab does not change.
  const int previous = GlobalCode.active;
  const int previousSelect = GlobalCode.select_tab;
  const bool previousFocus = GlobalCode.focus_request;
  Code_Doc* doc = Editor_OpenScript(state, path);
  if (previous >= 0) {
    GlobalCode.active = previous;
    GlobalCode.select_tab = previousSelect;
    GlobalCode.focus_request = previousFocus;
  }
  if (doc == nullptr) return false;
  Buffer* b = &doc->buffer;
  const std::string klass = Script_ClassName(buffer_to_string(b));
  const Script_Method m = Script_FindMethod(b->lines, klass, method);
  if (klass.empty() || !m.found) return false;
  // A body holding code only records the prompt request, and the method stays until a call with
  // force.
  if (!m.emptyBody && !force) {
    removePrompt = {true, path, method};
    return false;
  }
  const int64_t count = buffer_line_count(b);
  int64_t start = m.first;
  while (start > 0 && Text_Trim(b->lines[static_cast<size_t>(start - 1)]).starts_with("---")) --start;
  int64_t end = m.last + 1;  // the line after the method
  // Takes at most one blank line: the one after the method if there is one, otherwise the one
  // before it.
  if (end < count && blank_handler_line(b->lines[static_cast<size_t>(end)]))
    ++end;
  else if (start > 0 && blank_handler_line(b->lines[static_cast<size_t>(start - 1)]))
    --start;
  Text_Pos from{start, 0};
  Text_Pos to{end, 0};
  if (end >= count) {
    // Nothing follows: take the line break before the range instead of after it.
    to = {count - 1, static_cast<int64_t>(b->lines.back().size())};
    if (start > 0) from = {start - 1, static_cast<int64_t>(b->lines[static_cast<size_t>(start - 1)].size())};
  }
  const bool wasModified = code_doc_modified(*doc);
  buffer_delete_range(b, from, to, buffer_begin_group(b));
  // Cursors and anchors may point into deleted lines; clamping keeps each of them inside the
  // shorter buffer.
  for (Cursor& c : b->cursors) {
    const Text_Pos p = buffer_clamp(b, {c.line, c.col});
    const Text_Pos a = buffer_clamp(b, {c.anchor_line, c.anchor_col});
    c.line = p.line, c.col = p.col, c.anchor_line = a.line, c.anchor_col = a.col;
  }
  if (!wasModified) Code_SaveDoc(state, doc);
  Editor_Log(state, Editor_LogLevel::Info, "Removed %s:%s from %s", klass.c_str(), method.c_str(), path.c_str());
  return true;
}
