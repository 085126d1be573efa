/*
 * Connects the code editor to the language server client. Each frame, Code_LspFrame refreshes the
 * services the client calls back into, restarts the server when trust or the project changes, and
 * finishes any save that waits on formatting. Code_CmdSave records the client's edits generation
 * and the request time in GlobalCode, and the frame loop compares against them to detect the
 * reply. Server edits, whether formatting or an edit list, are applied through apply_edits, but
 * only after a validity check that can refuse them.
 */
#include "editor/code/code_lsp_host.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_peek.h"
#include "editor/code/code_rename.h"
#include "editor/code/lua_project.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/resources.h"
#include "editor/shell/settings.h"
#include "text_editor/lsp/protocol.h"

namespace {

using tovek::lsp::LspState;

// Runs every frame, so changed settings or a new project folder reach the client before its
// update; trust and the project setup are read through lambdas at each call.
void fill_services(EditorState* state) {
  tovek::lsp::EditorServices& s = GlobalCode.lsp.services;
  s.log = [state](tovek::lsp::LogLevel level, const std::string& line) {
    const Editor_LogLevel to = level == tovek::lsp::LogLevel::Error  ? Editor_LogLevel::Error
                               : level == tovek::lsp::LogLevel::Warn ? Editor_LogLevel::Warn
                                                                     : Editor_LogLevel::Info;
    Editor_Log(state, to, "%s", line.c_str());
  };
  s.resource_folder = editorResources.dir;
  s.from_checkout = editorResources.checkout;
  s.project_folder = state->projectDir;
  s.lsp_enabled = GlobalSettings.lsp_enabled;
  s.lua_server_path = GlobalSettings.lua_server_path;
  s.project_trusted = [state] { return state->projectTrusted; };
  s.lua_project_setup = [state] { return Lua_ProjectSetup(state); };
  s.now_ns = [] { return code_now_ns(); };
  s.open_script = [state](const std::string& path, int64_t line, int64_t column) -> tovek::lsp::LspDocument* {
    Code_Doc* doc = Editor_OpenScriptAt(state, path, line, column);
    return doc ? &doc->lsp : nullptr;
  };
}

// A null `why` means formatting was applied; a reason means the text is saved unformatted with a
// warning. save_after_format is cleared first so the frame loop stops waiting.
void finish_save(EditorState* state, const char* why) {
  Code_Doc* doc = GlobalCode.save_after_format;
  GlobalCode.save_after_format = nullptr;
  if (why != nullptr)
    Editor_Log(state, Editor_LogLevel::Warn, "Saved %s without formatting: %s", doc->name.c_str(), why);
  Code_SaveDoc(state, doc);
}

}  // namespace

namespace {

// Applies one document's edits to a buffer from the last to the first, so
// that earlier positions stay valid.
void apply_edits(Buffer* b, std::vector<tovek::lsp::TextEdit> edits, int64_t group) {
  // Sorting by start position, descending, means each edit lands above the ones already applied.
  // The stable sort keeps edits with the same start in their given order.
  std::stable_sort(edits.begin(), edits.end(), [](const tovek::lsp::TextEdit& x, const tovek::lsp::TextEdit& y) {
    return std::tie(x.range.start.line, x.range.start.character) > std::tie(y.range.start.line, y.range.start.character);
  });
  const auto to_pos = [b](const tovek::lsp::Position& p) {
    // Lines are clamped into the buffer and the UTF-16 character offset is turned into a byte
    // column of that line; a line past the end falls on the last line.
    const int64_t line = std::clamp<int64_t>(p.line, 0, static_cast<int64_t>(b->lines.size()) - 1);
    return Text_Pos{line, tovek::lsp::code_byte_from_u16(b->lines[static_cast<size_t>(line)], p.character)};
  };
  for (const tovek::lsp::TextEdit& e : edits) {
    const Text_Pos from = to_pos(e.range.start), to = to_pos(e.range.end);
    if (from != to) buffer_delete_range(b, from, to, group);
    if (!e.newText.empty()) buffer_insert_text(b, from.line, from.col, e.newText, group);
  }
}

// After edits, a caret can sit past a shortened or removed line, so each caret is clamped into the
// text and its selection dropped.
void carets_into_text(Buffer* b) {
  for (Cursor& c : b->cursors) {
    const Text_Pos p = buffer_clamp(b, {c.line, c.col});
    c.line = p.line, c.col = p.col, c.has_selection = false;
  }
}

bool is_lua_file(const std::string& file) { return file.ends_with(".lua"); }

}  // namespace

// An open document, matched by path or by its URI key, wins over the disk. A trailing CR is
// dropped from lines read from disk, so CRLF files give the same lines as LF ones.
std::vector<std::string> code_file_lines(const std::string& file) {
  for (const auto& d : GlobalCode.docs)
    if (d->path == file || tovek::lsp::uri_key(d->lsp.uri) == file) return d->buffer.lines;
  std::vector<std::string> out;
  std::ifstream in(file, std::ios::binary);
  if (!in) return out;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

bool code_apply_format_edits(EditorState* state, Code_Doc* doc) {
  const std::vector<tovek::lsp::TextEdit>& edits = GlobalCode.lsp.client.edits;
  if (edits.empty()) return false;
  // Formatting only moves blanks and line breaks: what would run differently
  // is not a format.
  if (!code_edit_keeping_lua_valid(
          state, doc, [&](Buffer* b, int64_t group) { apply_edits(b, edits, group); },
          "Not formatted: the formatter's edits would change what the script does"))
    return false;
  carets_into_text(&doc->buffer);
  return true;
}

int code_apply_edit_list(EditorState* state, const std::vector<tovek::lsp::TextEdit>& edits, Code_Doc* format_doc,
                         const Code_EditCheck& check) {
  // Files are kept in the order they first appear; an empty key stands for edits without a file,
  // which go to format_doc.
  std::vector<std::string> files;
  for (const auto& e : edits)
    if (std::find(files.begin(), files.end(), e.key) == files.end()) files.push_back(e.key);
  const auto edits_of = [&](const std::string& file) {
    std::vector<tovek::lsp::TextEdit> mine;
    for (const auto& e : edits)
      if (e.key == file) mine.push_back(e);
    return mine;
  };
  const auto open_doc = [&](const std::string& file) -> Code_Doc* {
    if (file.empty()) return format_doc;
    for (const auto& d : GlobalCode.docs)
      if (d->path == file || tovek::lsp::uri_key(d->lsp.uri) == file) return d.get();
    return nullptr;
  };
  // Every file's edits pass the check before any file is edited: a list that
  // would break one script changes none.
  for (const std::string& file : files) {
    const Code_Doc* doc = open_doc(file);
    // Non-Lua files skip the check but are still edited in the second pass.
    if (doc != nullptr ? !doc->is_lua : !is_lua_file(file)) continue;
    const std::vector<std::string> lines = doc != nullptr ? doc->buffer.lines : code_file_lines(file);
    if (lines.empty()) continue;  // not readable: skipped below
    const std::vector<tovek::lsp::TextEdit> mine = edits_of(file);
    std::string why;
    // The caller's check runs first, on a scratch copy with the edits applied. Only when it passes
    // does the Lua check run, with the open document's carets if there is one.
    if (check) {
      Buffer edited;
      edited.lines = lines;
      apply_edits(&edited, mine, 1);
      why = check(lines, edited.lines, mine);
    }
    if (why.empty())
      why = code_lua_edit_refusal(lines, doc != nullptr ? doc->buffer.cursors : std::vector<Cursor>{},
                                  [&](Buffer* b, int64_t group) { apply_edits(b, mine, group); });
    if (why.empty()) continue;
    const std::string name = doc != nullptr ? doc->name : std::filesystem::path(file).filename().string();
    Editor_Log(state, Editor_LogLevel::Info, "%s (in %s)", why.c_str(), name.c_str());
    return 0;
  }
  int edited = 0;
  for (const std::string& file : files) {
    Code_Doc* doc = open_doc(file);
    if (doc == nullptr && !file.empty()) {
      // Opened as a regular tab without taking the active tab or the focus.
      const int active = GlobalCode.active, select = GlobalCode.select_tab;
      const bool focus = GlobalCode.focus_request;
      doc = Editor_OpenScript(state, file);
      GlobalCode.active = active, GlobalCode.select_tab = select, GlobalCode.focus_request = focus;
    }
    if (doc == nullptr) continue;
    apply_edits(&doc->buffer, edits_of(file), buffer_begin_group(&doc->buffer));
    carets_into_text(&doc->buffer);
    ++edited;
  }
  return edited;
}

void Code_LspFrame(EditorState* state) {
  fill_services(state);
  tovek::lsp::CodeLsp& lsp = GlobalCode.lsp;
  // Trust given or withdrawn (or another project): the server starts again
  // under the new answer, also after it failed for the old one.
  const int trusted = state->projectTrusted ? 1 : 0;
  // A negative lsp_trusted skips the restart. After the first frame it holds 0 or 1, so any later
  // change of trust or of the project folder restarts the server.
  if (GlobalCode.lsp_trusted >= 0 && (trusted != GlobalCode.lsp_trusted || state->projectDir != GlobalCode.lsp_project))
    lsp.restart();
  GlobalCode.lsp_trusted = trusted;
  GlobalCode.lsp_project = state->projectDir;
  lsp.active_tab = GlobalCode.active;
  if (!GlobalCode.docs.empty()) lsp.update();
  // The replies the code editor waits for: the peek's, the References
  // list's and a rename's.
  Code_PeekUpdate(state);
  if (lsp.state == LspState::Ready) {
    code_rename_reply(state);
    Palette_ShowLocations(state);
  }
  if (GlobalCode.save_after_format == nullptr) return;
  // A new edits generation since Code_CmdSave means the format reply arrived: the edits are
  // applied or refused, and the save goes on either way. Otherwise the save keeps waiting, unless
  // the server is no longer Ready, its client is dead, or FORMAT_SAVE_WAIT_NS has passed since the
  // request.
  if (lsp.client.edits_generation != GlobalCode.format_edits_generation) {
    code_apply_format_edits(state, GlobalCode.save_after_format);
    lsp.edits_awaited = false;
    finish_save(state, nullptr);
  } else if (lsp.state != LspState::Ready || lsp.client.dead) {
    finish_save(state, "the language server stopped");
  } else if (code_now_ns() - GlobalCode.format_requested_ns >= FORMAT_SAVE_WAIT_NS) {
    lsp.edits_awaited = false;
    finish_save(state, "the language server did not answer within 2 s");
  }
}

// The save is deferred only for a Lua document with format_on_save on and a Ready server. The
// recorded generation lets Code_LspFrame tell a new reply from an older one.
void Code_CmdSave(EditorState* state, Code_Doc* doc) {
  if (doc == nullptr) return;
  tovek::lsp::CodeLsp& lsp = GlobalCode.lsp;
  if (GlobalSettings.format_on_save && doc->is_lua && lsp.state == LspState::Ready) {
    GlobalCode.format_edits_generation = lsp.client.edits_generation;
    GlobalCode.format_requested_ns = code_now_ns();
    GlobalCode.save_after_format = doc;
    lsp.format(doc->lsp);
    return;
  }
  Code_SaveDoc(state, doc);
}
