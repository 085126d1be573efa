/*
 * Keeps the open script documents in the global code state. Opening turns a path into an absolute,
 * project-spelled form, then either activates the tab holding that exact string or loads the file
 * into a new buffer registered with the language server and git. Saving, reloading and the
 * once-a-second disk check keep saved_version and disk_time in step with the file, and they are
 * what code_doc_modified compares. Closing unregisters a document from the language server, git,
 * the inlay cache and the token cache before erasing it, then moves the active index. The
 * line-state update records every subsystem's edited lines before the token cache pass takes the
 * buffer's pending edit span.
 */
#include "editor/code/code_docs.h"
#include "editor/code/code_inlays.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <sys/stat.h>

#include <filesystem>

#include "editor/code/code_history.h"
#include "editor/code/code_runtime.h"
#include "editor/shell/console_log.h"
#include "editor/shell/dock_layout.h"
#include "editor/shell/editor_state.h"
#include "engine/osx/files.h"
#include "text_editor/buffer/fileio.h"
#include "text_editor/syntax/engine_lang.h"
#include "text_editor/syntax/lua_lang.h"

Code_Global GlobalCode;

namespace {

int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// When the absolute form cannot be made, the given path is kept. lexically_normal only folds "."
// and ".." textually and never reads the disk, so a path through a link still names the link.
std::string absolute_clean(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) p = path;
  return p.lexically_normal().string();
}

// A file reached through a link inside the project keeps the project's own
// spelling of the folder.
std::string project_spelling(const std::string& project_dir, const std::string& path) {
  // Example: project "/p" is really "/data/p", and "/p/link/x.lua" resolves to
  // "/data/p/src/x.lua"; the prefix matches, so the result is "/p/src/x.lua". The '/' check keeps
  // "/data/p2/..." from matching "/data/p".
  if (project_dir.empty()) return path;
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
  const std::filesystem::path project_real = std::filesystem::weakly_canonical(project_dir, ec);
  if (ec) return path;
  const std::string r = real.string(), pr = project_real.string();
  if (r.size() > pr.size() && r.compare(0, pr.size(), pr) == 0 && r[pr.size()] == '/')
    return absolute_clean(project_dir) + r.substr(pr.size());
  return path;
}

// Indents with tabs when more lines start with a tab than with spaces.
bool indents_with_tabs(const Buffer& b) {
  // Empty lines are skipped. A tie, including a file with no indented lines, picks spaces.
  int tabs = 0, spaces = 0;
  for (const std::string& line : b.lines) {
    if (line.empty()) continue;
    if (line[0] == '\t') ++tabs;
    else if (line[0] == ' ') ++spaces;
  }
  return tabs > spaces;
}

}  // namespace

Code_Language code_language_for(std::string_view path) {
  std::string lower(path);
  // The path is lowered so ".LUA" matches too. The size check makes a bare ".lua" count as an
  // engine file.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.size() > 4 && lower.ends_with(".lua")) return {"lua", tokenize_lua_line, "--"};
  return {"engine", tokenize_engine_line, "//"};
}

// Tests set now_ns to drive the disk check and the caret blink with their own time.
int64_t code_now_ns() { return GlobalCode.now_ns ? GlobalCode.now_ns() : steady_ns(); }

Code_Doc* Code_ActiveDoc() {
  // Both -1 (no document) and a stale index past the end give null.
  if (GlobalCode.active < 0 || GlobalCode.active >= static_cast<int>(GlobalCode.docs.size())) return nullptr;
  return GlobalCode.docs[static_cast<size_t>(GlobalCode.active)].get();
}

// Any version change counts as modified, even one that brings the text back to its saved bytes.
bool code_doc_modified(const Code_Doc& doc) { return doc.buffer.version != doc.saved_version; }

std::string code_doc_name(std::string_view project_dir, std::string_view path) {
  std::string_view dir = project_dir;
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  if (!dir.empty() && path.size() > dir.size() + 1 && path.substr(0, dir.size()) == dir && path[dir.size()] == '/')
    return std::string(path.substr(dir.size() + 1));
  if (path.empty()) return ".";
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Code_Doc* Editor_OpenScript(EditorState* state, const std::string& given) {
  // The project folder is cleaned the same way as the path, so the prefix test in project_spelling
  // and the tab lookup below compare like spellings.
  const std::string project = state != nullptr ? absolute_clean(state->projectDir) : std::string();
  std::string path = given;
  if (!path.empty() && path[0] != '/' && !project.empty()) path = project + "/" + path;
  path = project_spelling(project, absolute_clean(path));
  // The Code tab and focus are asked for even when the file turns out to be open already or fails
  // to load.
  GlobalDock.space.select(WINDOW_CODE);
  GlobalCode.focus_request = true;
  // A tab is reused only when its stored path string equals the cleaned, project-spelled one.
  for (size_t i = 0; i < GlobalCode.docs.size(); ++i) {
    if (GlobalCode.docs[i]->path == path) {
      GlobalCode.active = static_cast<int>(i);
      GlobalCode.select_tab = static_cast<int>(i);
      return GlobalCode.docs[i].get();
    }
  }
  auto doc = std::make_unique<Code_Doc>();
  buffer_init(&doc->buffer);
  if (!buffer_load_file(&doc->buffer, path)) {
    // errno is read at once, before the logging calls can overwrite it.
    const int error = errno;
    if (state != nullptr) {
      Editor_Log(state, Editor_LogLevel::Error, "Could not open %s: %s", path.c_str(),
                 error == EFBIG    ? "larger than 64 MB"
                 : error == EINVAL ? "not a regular file"
                                   : std::strerror(error));
    }
    return nullptr;
  }
  doc->path = path;
  doc->name = code_doc_name(project, path);
  doc->language = code_language_for(path);
  doc->is_lua = doc->language.name == "lua";
  doc->use_tabs = indents_with_tabs(doc->buffer);
  // A freshly loaded document counts as clean.
  doc->saved_version = doc->buffer.version;
  doc->disk_time = code_file_time(path);
  // The language server document takes a pointer to this buffer, and lsp.docs keeps a pointer into
  // the heap-allocated Code_Doc. Both stay valid when the unique_ptr is moved into docs.
  doc->lsp = tovek::lsp::make_document(path, &doc->buffer, doc->use_tabs);
  GlobalCode.lsp.docs.push_back(&doc->lsp);
  code_git_load(doc.get());
  GlobalCode.docs.push_back(std::move(doc));
  GlobalCode.active = static_cast<int>(GlobalCode.docs.size()) - 1;
  GlobalCode.select_tab = GlobalCode.active;
  return GlobalCode.docs.back().get();
}

Code_Doc* Editor_OpenScriptAt(EditorState* state, const std::string& path, int64_t line, int64_t column) {
  Code_Doc* doc = Editor_OpenScript(state, path);
  if (doc == nullptr) return nullptr;
  // The asked position is held to the loaded text, so a stale line from a log or a stack frame
  // still gives a valid caret.
  const Text_Pos at = buffer_clamp(&doc->buffer, {line, column});
  Cursor caret{};
  caret.line = caret.anchor_line = at.line;
  caret.col = caret.anchor_col = at.col;
  // All existing carets are replaced by this one.
  doc->buffer.cursors.assign(1, caret);
  doc->reveal_caret = true;
  return doc;
}

bool Code_SaveDoc(EditorState* state, Code_Doc* doc) {
  if (doc == nullptr) return false;
  CodeRuntime_Clear(doc->name);
  if (!buffer_save_file(&doc->buffer, doc->path)) {
    if (state != nullptr) Editor_Log(state, Editor_LogLevel::Error, "Could not save %s", doc->name.c_str());
    return false;
  }
  // These steps run only after a successful write, so a failed save leaves the document modified
  // and its disk state untouched.
  doc->saved_version = doc->buffer.version;
  doc->disk_time = code_file_time(doc->path);
  doc->disk_changed = false;
  doc->transient = false;
  code_history_snapshot(state, doc);
  // did_save is skipped while the server is not ready.
  if (GlobalCode.lsp.state == tovek::lsp::LspState::Ready) GlobalCode.lsp.did_save(doc->lsp);
  // The git marks are loaded again, since the saved file is what the committed version is compared
  // with.
  code_git_load(doc);
  if (state != nullptr) Editor_Log(state, Editor_LogLevel::Info, "Saved %s", doc->name.c_str());
  return true;
}

int64_t code_file_time(const std::string& path) {
  struct stat st {};
  // A failed stat gives 0, which code_check_disk reads as "skip this file". Example: 2 s and 5 ns
  // give 2000000005.
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool code_reload_from_disk(Code_Doc* doc) {
  std::string text;
  if (!File_ReadAll(doc->path, &text)) return false;
  // Equal text adds no undo step; the document is still marked clean and the new disk time is
  // taken.
  if (text != buffer_to_string(&doc->buffer)) code_replace_text(doc, text);
  doc->saved_version = doc->buffer.version;
  doc->disk_time = code_file_time(doc->path);
  doc->disk_changed = false;
  return true;
}

void code_check_disk() {
  const int64_t now = code_now_ns();
  // disk_check_time starts at -1, so the first call checks at once. After that, checks are at
  // least 1e9 ns (one second) apart.
  if (GlobalCode.disk_check_time >= 0 && now - GlobalCode.disk_check_time < 1000000000) return;
  GlobalCode.disk_check_time = now;
  for (const std::unique_ptr<Code_Doc>& doc : GlobalCode.docs) {
    const int64_t time = code_file_time(doc->path);
    // A missing or unstatable file (time 0) and an unchanged time both leave the document alone.
    if (time == 0 || time == doc->disk_time) continue;
    if (code_doc_modified(*doc)) {
      // The new time is recorded so the banner is raised once per change on disk, and the unsaved
      // edits are never overwritten.
      doc->disk_time = time;
      doc->disk_changed = true;
      continue;
    }
    // A file that cannot be read now is tried again at its next change.
    std::string text;
    if (!File_ReadAll(doc->path, &text)) continue;
    // disk_time moves only after a successful read, so an unreadable file is retried when its time
    // changes again.
    doc->disk_time = time;
    if (text == buffer_to_string(&doc->buffer)) continue;
    code_replace_text(doc.get(), text);
    doc->saved_version = doc->buffer.version;
  }
}

int Code_SaveModified(EditorState* state) {
  // Only saves that succeed are counted; a failed one has already logged its error.
  int saved = 0;
  for (auto& doc : GlobalCode.docs)
    if (code_doc_modified(*doc) && Code_SaveDoc(state, doc.get())) ++saved;
  return saved;
}

void code_close_doc(int index) {
  if (index < 0 || index >= static_cast<int>(GlobalCode.docs.size())) return;
  Code_Doc* doc = GlobalCode.docs[static_cast<size_t>(index)].get();
  // The path is recorded before the document is freed, newest at the end.
  GlobalCode.closed.push_back(doc->path);
  GlobalCode.lsp.did_close(doc->lsp);
  // The pointer into this document is removed from the server's list before the document is
  // destroyed, and a pending format-then-save aimed at it is dropped.
  std::erase(GlobalCode.lsp.docs, &doc->lsp);
  if (GlobalCode.save_after_format == doc) GlobalCode.save_after_format = nullptr;
  code_git_destroy(doc);
  code_inlay_cache_destroy(doc);
  Token_CacheDestroy(&doc->token_cache);
  buffer_destroy(&doc->buffer);
  GlobalCode.docs.erase(GlobalCode.docs.begin() + index);
  const int count = static_cast<int>(GlobalCode.docs.size());
  // Example with three tabs: closing 0 while 2 is active makes 1 active. Closing the active tab 2
  // makes 1 active because 2 is now past the end. Closing the active tab 1 keeps index 1, which is
  // now the tab that followed it.
  if (GlobalCode.active > index || GlobalCode.active >= count) --GlobalCode.active;
  if (count == 0) GlobalCode.active = -1;
  GlobalCode.select_tab = GlobalCode.active;
}

void Code_CloseAll() {
  while (!GlobalCode.docs.empty()) code_close_doc(static_cast<int>(GlobalCode.docs.size()) - 1);
  GlobalCode.closed.clear();
  GlobalCode.lsp_project.clear();
  GlobalCode.lsp_trusted = -1;
}

void code_update_line_states(Code_Doc* doc) {
  const int64_t start = steady_ns();
  // The counter is reset so doc->misses reports this pass alone.
  doc->token_cache.misses = 0;
  // The three note calls must come before Token_CachePass, which consumes the pending edit span
  // they read.
  code_display_note_edits(doc);
  code_inlay_note_edits(doc);
  code_structure_note_edits(doc);
  Token_CachePass(&doc->token_cache, doc->language.tokenize, &doc->buffer, &doc->line_states);
  doc->misses = doc->token_cache.misses;
  doc->line_states_ms = static_cast<double>(steady_ns() - start) / 1e6;
}

bool code_line_starts_in_long(const Code_Doc* doc, int64_t line) {
  // Lines past the end of the state list, or negative ones, count as not starting inside a long
  // construct.
  return line >= 0 && line < static_cast<int64_t>(doc->line_states.start.size()) &&
         doc->line_states.start[static_cast<size_t>(line)] != 0;
}

Token_Lookup code_line_tokens(Code_Doc* doc, int64_t line, int64_t* state_in) {
  // The states are updated first so the start state read below matches the current text; a line
  // the list does not cover starts in state 0.
  code_update_line_states(doc);
  const auto& lines = doc->buffer.lines;
  if (line < 0 || line >= static_cast<int64_t>(lines.size())) return {};
  const auto at = static_cast<size_t>(line);
  const int64_t state = at < doc->line_states.start.size() ? doc->line_states.start[at] : 0;
  if (state_in != nullptr) *state_in = state;
  return Token_CacheGet(&doc->token_cache, doc->language.tokenize, lines[at], state, doc->buffer.version);
}

Code_Token_Bench code_token_bench(Code_Doc* doc) {
  Code_Token_Bench out;
  std::vector<Token> tokens;
  int64_t state = 0;
  const int64_t start = steady_ns();
  // Each line is tokenized in the state the previous one ended in, as a full pass from scratch
  // would be.
  for (const std::string& line : doc->buffer.lines) state = doc->language.tokenize(line, state, tokens);
  out.full_ms = static_cast<double>(steady_ns() - start) / 1e6;
  // Resetting the version forces the update to re-derive every line state from the cache, and that
  // update is what gets timed.
  doc->line_states.version = -1;
  code_update_line_states(doc);
  out.cached_ms = doc->line_states_ms;
  out.tokenized = doc->misses;
  return out;
}

Code_Problems code_problem_counts(const Code_Doc& doc) {
  Code_Problems out;
  for (const tovek::lsp::Diagnostic& g : GlobalCode.lsp.diagnostics(doc.lsp)) {
    // Severity 0 and 1 are errors and 2 is a warning. Hints and information (3, 4) are not
    // counted.
    if (g.severity <= 1) ++out.errors;
    else if (g.severity == 2) ++out.warnings;
  }
  return out;
}
