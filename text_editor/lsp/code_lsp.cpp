/*
 * Connects the code editor to a lua-language-server process through a Client: it decides whether
 * and how to start the server, pumps it once per frame, and mirrors open Lua buffers to it as
 * full-text didOpen and didChange notifications. It also turns the server's replies into editor
 * state. Each request records the client's generation counter for that kind of reply at send time,
 * and ready_work treats a changed counter as a reply that has arrived. update moves state from Off
 * to Starting to Ready, or to Failed. Most request methods do nothing unless the state is Ready
 * and the document is Lua. Runtime errors reported by running scripts are merged with the server's
 * diagnostics for each document.
 */
#include "text_editor/lsp/code_lsp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "lib/text/path_match.h"
#include "lib/text/paths.h"

namespace tovek::lsp {

namespace {

// Empty completion replies are retried only while less than this long (30 s) has passed since the
// server became Ready.
constexpr int64_t kRetryWindowNs = 30'000'000'000;
// Least time between scheduling a retry and sending it, compared against now() - retry_time in
// ready_work.
constexpr int64_t kRetryDelayNs = 250'000'001;
// The test is empty_reply_retries <= kMaxRetries, so counts 0 through 39 pass, which allows at
// most 40 retries per non-retry request.
constexpr int64_t kMaxRetries = 39;

// Only '_' and ASCII letters and digits count. Any byte of 0x80 or above is a non-word byte, so
// word_start_at stops at a multibyte character. The unsigned cast keeps isalnum's argument in its
// defined range.
bool is_word_byte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return c == '_' || (u < 0x80 && std::isalnum(u));
}

// Lowercases byte by byte and is used only for the suffix test in make_document, so "Init.LUA"
// counts as Lua.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// stat follows symbolic links, so a link to a regular file passes. Any stat failure gives false.
bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// When getcwd fails (for example, a path that does not fit the 4096-byte buffer), relative paths
// are resolved against "." instead.
std::string current_dir() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

// path lies inside folder (both absolute, compared after resolving links).
bool path_inside(const std::string& path, const std::string& folder) {
  // With no resource folder set, nothing counts as inside it, so location never makes a project
  // trusted.
  if (folder.empty()) return false;
  const std::string p = canonical_path(path), f = canonical_path(folder);
  // The byte after the prefix must be '/'. Example: with folder "/a/res", "/a/res/p" is inside but
  // "/a/resources" is not, even though it shares the prefix.
  return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/');
}

// A negative line or one past the end yields an empty view instead of indexing lines. The view
// refers to the buffer's own line string.
std::string_view line_of(const Buffer& b, int64_t line) {
  return line >= 0 && line < buffer_line_count(&b) ? std::string_view(b.lines[static_cast<std::size_t>(line)])
                                                  : std::string_view();
}

// Completion, signature help and definition use this first cursor, while references, peek and code
// actions use primary_caret. With no cursors it returns a default Text_Pos.
Text_Pos first_caret(const Buffer& b) {
  return b.cursors.empty() ? Text_Pos{} : Text_Pos{b.cursors.front().line, b.cursors.front().col};
}

// The primary caret is the last one.
Text_Pos primary_caret(const Buffer& b) {
  return b.cursors.empty() ? Text_Pos{} : Text_Pos{b.cursors.back().line, b.cursors.back().col};
}

// Clamps the column to the line length, then walks left over word bytes. Example: line "foo.bar"
// with the caret at column 7 steps over 'r', 'a' and 'b' and returns 4.
int64_t word_start_at(const Buffer& b, Text_Pos caret) {
  const std::string_view line = line_of(b, caret.line);
  int64_t col = std::clamp<int64_t>(caret.col, 0, static_cast<int64_t>(line.size()));
  while (col > 0 && is_word_byte(line[static_cast<std::size_t>(col - 1)])) --col;
  return col;
}

}  // namespace

// uri and the lowercase copy are built from path before path is moved into d.path. Moving it
// earlier would compute them from a moved-from string.
LspDocument make_document(std::string path, Buffer* buffer, bool indents_with_tabs) {
  LspDocument d;
  d.uri = file_uri(path);
  const std::string lower = ascii_lower(path);
  // Needs at least four bytes, so "lua" alone is not Lua, while "x.Lua" is.
  d.is_lua = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".lua") == 0;
  d.path = std::move(path);
  d.buffer = buffer;
  d.indents_with_tabs = indents_with_tabs;
  return d;
}

// start calls init again, so each server start begins from a freshly initialised client.
CodeLsp::CodeLsp() { client.init(); }

// shutdown is a no-op in state Off, so destroying an editor whose server never started or was
// restarted does not destroy the client twice.
CodeLsp::~CodeLsp() { shutdown(); }

// The default active_tab of -1 gives nullptr. The stored entry may itself be null, which is why
// loops over docs check each pointer.
LspDocument* CodeLsp::active_doc() const {
  return active_tab >= 0 && active_tab < static_cast<int64_t>(docs.size()) ? docs[static_cast<std::size_t>(active_tab)]
                                                                           : nullptr;
}

void CodeLsp::log(LogLevel level, const std::string& line) const {
  if (services.log) services.log(level, line);
}

// An injected clock wins over steady_clock. ready_time, retry_time and write_progress_time_ are
// all compared with this same source.
int64_t CodeLsp::now() const {
  if (services.now_ns) return services.now_ns();
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// Keeps the line and converts the byte column into the server's column unit using that line's
// text. A line outside the buffer converts against an empty line.
Position CodeLsp::server_position(const Buffer& buffer, Text_Pos pos) {
  return Position{pos.line, code_u16_from_byte(line_of(buffer, pos.line), pos.col)};
}

// The injected trust callback decides alone when it is set. Otherwise the setting or having no
// project means trusted, and only then is the project's location checked.
bool CodeLsp::project_trusted() const {
  if (services.project_trusted) return services.project_trusted();
  if (services.lsp_untrusted_projects || services.project_folder.empty()) return true;
  std::string folder = services.project_folder;
  // A relative project folder is joined onto the current directory, for example "demo" under
  // "/home/u", before the containment test.
  if (folder.front() != '/') folder = Path_Join(current_dir(), folder);
  return path_inside(folder, services.resource_folder);
}

// Each early return sets Failed and a status_text that status_line shows. update calls start only
// from Off, so a failed start is not retried until restart.
void CodeLsp::start() {
  // Resets the stall tracking so bytes left over from a previous server do not show the new one as
  // not responding.
  client.init();
  stalled = false;
  write_progress_time_ = now();
  bytes_written_seen_ = 0;
  // The lambda captures this; copying is deleted, so the pointer cannot end up referring to a
  // copy.
  client.on_warning = [this](const std::string& line) { log(LogLevel::Warn, line); };
  if (!services.lsp_enabled) {
    state = LspState::Failed;
    status_text = "Language server off (Settings > Code Editor)";
    return;
  }
  // A configured server path is used as given without a file check. The bundled binary is used
  // only when it exists as a regular file.
  std::string program = services.lua_server_path;
  if (program.empty()) {
    const std::string bundled =
        Path_Join(Path_Join(Path_Join(services.resource_folder, "lua-language-server"), "bin"), "lua-language-server");
    if (!services.resource_folder.empty() && is_regular_file(bundled)) program = bundled;
  }
  if (program.empty()) {
    state = LspState::Failed;
    status_text = "lua-language-server not built (no completion)";
    log(LogLevel::Warn, "lua-language-server not found; build it in lua-language-server/ for Lua completion");
    return;
  }
  if (!project_trusted()) {
    state = LspState::Failed;
    status_text = "Language server off for untrusted projects";
    log(LogLevel::Info, "lua-language-server not started: the project is not trusted");
    return;
  }
  // The project setup's returned folder feeds the server settings. An empty string is passed when
  // no setup callback is set.
  client.settings = code_lua_settings(services.lua_project_setup ? services.lua_project_setup() : std::string());

  std::string root = services.project_folder;
  // Empty root becomes the current directory; a relative root is joined onto it; an absolute root
  // is kept.
  if (root.empty() || root.front() != '/') root = root.empty() ? current_dir() : Path_Join(current_dir(), root);

  process::SpawnOptions opts;
  opts.program = program;
  opts.working_dir = root;
  // Outside a checkout, the server's meta and log paths go under XDG_CACHE_HOME if it is set and
  // non-empty, otherwise under $HOME/.cache. With neither, no paths are passed and the server uses
  // its defaults.
  if (!services.from_checkout) {
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) cache = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) cache = Path_Join(home, ".cache");
    if (!cache.empty()) {
      opts.args.push_back("--metapath=" + cache + "/tovek_editor/luals/meta");
      opts.args.push_back("--logpath=" + cache + "/tovek_editor/luals/log");
    }
  }
  // Writing to the pipe of an exited server would otherwise raise SIGPIPE, whose default action
  // ends the editor.
  process::ignore_sigpipe();
  std::string error;
  if (!client.process.spawn(opts, &error)) {
    state = LspState::Failed;
    status_text = "lua-language-server failed to start";
    log(LogLevel::Warn, "Could not start " + program);
    return;
  }
  // The flags are set before initialize sends its request. The state stays Starting until update
  // sees client.initialized.
  client.running = true;
  client.dead = false;
  client.initialize(root);
  state = LspState::Starting;
}

// Runs each frame. From Off, it starts the server only while some Lua document is open, then
// continues in the same frame. Failed stays put until restart.
void CodeLsp::update() {
  if (state == LspState::Off) {
    const bool any_lua = std::any_of(docs.begin(), docs.end(), [](const LspDocument* d) { return d && d->is_lua; });
    if (!any_lua) return;
    start();
  }
  if (state == LspState::Failed || state == LspState::Off) return;
  if (client.running && client.process.stdout_open()) client.read_available();
  // Runs before the dead check, so the stall flag is cleared once the client is dead.
  watch_writes();
  if (client.dead) {
    state = LspState::Failed;
    status_text = "lua-language-server stopped";
    log(LogLevel::Warn, "lua-language-server exited (code " + std::to_string(client.exit_code) + ")");
    return;
  }
  // ready_time is the base of the empty-reply retry window.
  if (state == LspState::Starting && client.initialized) {
    state = LspState::Ready;
    ready_time = now();
  }
  // Mirroring runs in Starting as well as Ready, so the completion state tracks the client's list
  // before ready_work runs.
  mirror_completion_items();
  if (state != LspState::Ready) return;
  ready_work();
}

void CodeLsp::watch_writes() {
  const int64_t t = now();
  // Progress is restarted whenever the client is dead, nothing is queued, or the count of bytes
  // written has moved since the last check.
  if (client.dead || client.queued_bytes() == 0 || client.bytes_written != bytes_written_seen_) {
    write_progress_time_ = t;
    bytes_written_seen_ = client.bytes_written;
  }
  // Example: with stall_after_ms 1000, bytes that stay queued with no write for 1,000,000,000 ns
  // set stalled.
  stalled = !client.dead && client.queued_bytes() > 0 &&
            t - write_progress_time_ >= static_cast<int64_t>(services.stall_after_ms) * 1'000'000;
}

void CodeLsp::ready_work() {
  // Syncing every document first means replies handled below, and requests sent later, refer to
  // the current text. sync returns early when the version is unchanged.
  for (LspDocument* d : docs)
    if (d) sync(*d);

  LspDocument* active = active_doc();
  if (completion.reply_awaited && client.completion_generation != completion_generation_at_request) {
    completion.reply_awaited = false;
    if (completion.popup_open) {
      const int64_t t = now();
      // An empty reply within the window and under the retry limit schedules a retry instead of
      // filtering. Example: Ready at 0 s and an empty reply at 5 s with 3 retries so far schedules
      // retry 4. After 30 s or 40 retries, the empty list is filtered and shown.
      if (client.completion_items.empty() && t - ready_time < kRetryWindowNs && empty_reply_retries <= kMaxRetries) {
        ++empty_reply_retries;
        completion.retry_pending = true;
        retry_time = t;
      } else if (active) {
        refilter(*active);
      }
    }
  }
  // Also refilters when the client's list changed after the last filter without an awaited reply,
  // so a later reply still reaches the popup.
  if (completion.popup_open && !completion.reply_awaited && active &&
      completion.filtered_generation != client.completion_generation)
    refilter(*active);
  if (completion.retry_pending && now() - retry_time >= kRetryDelayNs) {
    completion.retry_pending = false;
    // retry=true keeps the retry count; new_word=false keeps the word start taken by the first
    // request.
    if (completion.popup_open && active) request_completion(*active, false, true);
  }

  if (signature_reply_awaited && client.signature_generation != signature_generation_at_request) {
    signature_reply_awaited = false;
    // A non-empty reply opens the popup and an empty one closes it.
    signature_popup_open = !client.signatures.empty();
  }

  // references and peek clear definition_jump_awaited because they share locations_generation;
  // otherwise their reply would trigger this jump.
  if (definition_jump_awaited && client.locations_generation != locations_generation_at_request) {
    definition_jump_awaited = false;
    if (client.locations.empty()) {
      log(LogLevel::Info, "No definition found");
    } else {
      // Only the first location is used. The script opens at column 0, then the column is
      // converted from server units back to bytes on the target line and the selection collapsed.
      const Location loc = client.locations.front();
      LspDocument* target = services.open_script ? services.open_script(loc.key, loc.range.start.line, 0) : nullptr;
      if (target && target->buffer && !target->buffer->cursors.empty()) {
        Cursor& c = target->buffer->cursors.front();
        c.col = code_byte_from_u16(line_of(*target->buffer, c.line), loc.range.start.character);
        c.anchor_line = c.line;
        c.anchor_col = c.col;
        c.has_selection = false;
      }
    }
  }
}

void CodeLsp::refilter(LspDocument& doc) {
  // Mirrors first so the filter works on the client's current items.
  mirror_completion_items();
  if (services.refilter) services.refilter(doc);
  else if (doc.buffer) code_refilter(&completion, doc.buffer);
}

void CodeLsp::mirror_completion_items() {
  // A new resolve generation means an item's documentation may have changed, so the whole list is
  // copied again, not just the one item.
  if (completion.generation == client.completion_generation &&
      mirrored_resolve_generation_ == client.resolve_generation)
    return;
  completion.items.clear();
  completion.items.reserve(client.completion_items.size());
  for (const CompletionItem& it : client.completion_items) {
    Completion_Entry e;
    e.label = it.label;
    e.filter_text = it.filterText;
    e.insert_text = it.insertText;
    e.documentation = it.documentation;
    e.has_edit_range = it.has_edit_range;
    e.edit_start_line = it.edit_range.start.line;
    e.edit_start_character = it.edit_range.start.character;
    e.snippet = it.snippet;
    completion.items.push_back(std::move(e));
  }
  completion.generation = client.completion_generation;
  mirrored_resolve_generation_ = client.resolve_generation;
}

void CodeLsp::shutdown() {
  // Returning in Off avoids destroying the client twice, for example when the destructor follows a
  // restart.
  if (state == LspState::Off) return;
  client.destroy();
  state = LspState::Off;
}

void CodeLsp::restart() {
  // Unlike shutdown, it destroys the client in any state, including Failed.
  client.destroy();
  state = LspState::Off;
  status_text.clear();
  stalled = false;
  for (LspDocument* d : docs)
    if (d) d->opened_on_server = false, d->last_version_sent = 0;
}

// Sends the whole buffer every time; a didChange is skipped only when the buffer version equals
// the last one sent.
void CodeLsp::sync(LspDocument& doc) {
  if (!usable(doc) || !doc.buffer) return;
  const int64_t version = doc.buffer->version;
  if (!doc.opened_on_server) {
    Json item = Json::object();
    item["uri"] = doc.uri;
    item["languageId"] = "lua";
    item["version"] = version;
    item["text"] = buffer_to_string(doc.buffer);
    Json params = Json::object();
    params["textDocument"] = std::move(item);
    client.notify("textDocument/didOpen", json_dump(params));
    doc.opened_on_server = true;
  } else {
    if (version == doc.last_version_sent) return;
    Json id = text_document(doc.uri);
    id["version"] = version;
    Json change = Json::object();
    change["text"] = buffer_to_string(doc.buffer);
    Json params = Json::object();
    params["textDocument"] = std::move(id);
    params["contentChanges"] = Json::array({std::move(change)});
    client.notify("textDocument/didChange", json_dump(params));
  }
  // Recorded after either notification, so the first didChange is sent only after the version
  // moves past the opened one.
  doc.last_version_sent = version;
}

void CodeLsp::did_save(LspDocument& doc) {
  if (state != LspState::Ready || !doc.opened_on_server || !doc.buffer) return;
  // Syncing first makes the server's copy match the text being saved, which is also sent with
  // didSave.
  sync(doc);
  Json params = Json::object();
  params["textDocument"] = text_document(doc.uri);
  params["text"] = buffer_to_string(doc.buffer);
  client.notify("textDocument/didSave", json_dump(params));
}

void CodeLsp::did_close(LspDocument& doc) {
  // Cleared whatever the state, so format_target never keeps pointing at a closed document.
  if (format_target == &doc) format_target = nullptr;
  if (state != LspState::Ready || !doc.opened_on_server) return;
  Json params = Json::object();
  params["textDocument"] = text_document(doc.uri);
  client.notify("textDocument/didClose", json_dump(params));
  doc.opened_on_server = false;
}

void CodeLsp::watched_file_changed(std::string_view path) {
  // Allowed while Starting too, unlike the document notifications, which need Ready.
  if (state != LspState::Starting && state != LspState::Ready) return;
  Json change = Json::object();
  change["uri"] = file_uri(path);
  // Type 2 is the LSP file-change type for a changed file.
  change["type"] = 2;
  Json params = Json::object();
  params["changes"] = Json::array({std::move(change)});
  client.notify("workspace/didChangeWatchedFiles", json_dump(params));
}

void CodeLsp::request_completion(LspDocument& doc, bool new_word, bool retry) {
  if (!usable(doc) || !doc.buffer) return;
  // sync does not move cursors, so taking the caret before it gives the same position.
  const Text_Pos caret = first_caret(*doc.buffer);
  sync(doc);
  if (!retry) {
    empty_reply_retries = 0;
    completion.retry_pending = false;
  }
  // A new word or closed popup anchors word_start at the caret's word. Otherwise the anchor is
  // kept, so filtering covers everything typed since the popup opened.
  if (new_word || !completion.popup_open) {
    completion.line = caret.line;
    completion.word_start = word_start_at(*doc.buffer, caret);
    completion.selected = 0;
  }
  completion_generation_at_request = client.completion_generation;
  client.request_completion(doc.uri, server_position(*doc.buffer, caret));
  completion.popup_open = true;
  completion.reply_awaited = true;
}

void CodeLsp::after_typing(LspDocument& doc, std::string_view typed) {
  if (!doc.is_lua || typed.empty() || !doc.buffer) return;
  const char c = typed.back();
  // After '.' or ':', the popup is closed first so request_completion re-anchors at the new word.
  if (c == '.' || c == ':') {
    completion.popup_open = false;
    request_completion(doc, true, false);
  } else if (is_word_byte(c)) {
    const Text_Pos caret = first_caret(*doc.buffer);
    const std::string_view line = line_of(*doc.buffer, caret.line);
    const int64_t start = word_start_at(*doc.buffer, caret);
    // A word that starts with a digit is a number, so no completion is offered. Example: typing
    // '3' in "x = 3" closes the popup.
    if (start < static_cast<int64_t>(line.size()) && std::isdigit(static_cast<unsigned char>(line[start]))) {
      completion.popup_open = false;
    } else if (!completion.popup_open || client.isIncomplete) {
      request_completion(doc, !completion.popup_open, false);
    } else {
      refilter(doc);
    }
  } else {
    completion.popup_open = false;
  }
  // Checked after the completion branch, so ',' and '(' both close completion and ask for
  // signature help.
  if (c == ',' || c == '(') request_signature(doc);
  if (c == ')') signature_popup_open = false;
}

void CodeLsp::after_edit(LspDocument& doc, bool buffer_changed) {
  if (!doc.is_lua) return;
  if (completion.popup_open) refilter(doc);
  // Only text changes re-request a signature; caret moves alone just refilter the completion
  // popup.
  if (buffer_changed && signature_popup_open) request_signature(doc);
}

void CodeLsp::request_signature(LspDocument& doc) {
  if (!usable(doc) || !doc.buffer) return;
  sync(doc);
  const Text_Pos caret = first_caret(*doc.buffer);
  signature_generation_at_request = client.signature_generation;
  client.request_signature_help(doc.uri, server_position(*doc.buffer, caret));
  signature_reply_awaited = true;
}

const SignatureInfo* CodeLsp::active_signature() const {
  if (client.signatures.empty()) return nullptr;
  const int64_t n = std::ssize(client.signatures);
  // Clamps activeSignature into range. Example: -1 gives index 0, and 5 with three signatures
  // gives index 2.
  return &client.signatures[static_cast<std::size_t>(std::min(std::max<int64_t>(client.activeSignature, 0), n - 1))];
}

std::string CodeLsp::signature_label() const {
  const SignatureInfo* s = active_signature();
  return s ? s->label : std::string();
}

void CodeLsp::goto_definition(LspDocument& doc) {
  if (!usable(doc) || !doc.buffer) return;
  sync(doc);
  const Position pos = server_position(*doc.buffer, first_caret(*doc.buffer));
  locations_generation_at_request = client.locations_generation;
  client.request_definition(doc.uri, pos.line, pos.character);
  definition_jump_awaited = true;
}

void CodeLsp::request_references(LspDocument& doc) {
  if (!usable(doc) || !doc.buffer) return;
  sync(doc);
  const Position pos = server_position(*doc.buffer, primary_caret(*doc.buffer));
  references_generation_at_request = client.locations_generation;
  client.request_references(doc.uri, pos.line, pos.character);
  references_awaited = true;
  // Both requests advance locations_generation, so a pending jump is cancelled, leaving this reply
  // to the references list.
  definition_jump_awaited = false;
}

void CodeLsp::peek(LspDocument& doc, bool references) {
  if (!usable(doc) || !doc.buffer) return;
  sync(doc);
  const Position pos = server_position(*doc.buffer, primary_caret(*doc.buffer));
  if (references) client.request_references(doc.uri, pos.line, pos.character);
  else client.request_definition(doc.uri, pos.line, pos.character);
  // Neither awaited flag stays set, so ready_work neither jumps nor treats this reply as a
  // references result.
  definition_jump_awaited = false;
  references_awaited = false;
}

void CodeLsp::request_hover(LspDocument& doc, int64_t line, int64_t byte_column) {
  if (!usable(doc) || !doc.buffer) return;
  sync(doc);
  hover_generation_at_request = client.hover_generation;
  // The position comes from the caller, for example a pointer position, not from a caret.
  client.request_hover(doc.uri, server_position(*doc.buffer, Text_Pos{line, byte_column}));
}

void CodeLsp::request_rename(LspDocument& doc, Position identifier_start, std::string_view new_name) {
  if (state != LspState::Ready || !doc.buffer) return;
  sync(doc);
  edits_generation_at_request = client.edits_generation;
  // identifier_start holds a byte column and is converted like a caret.
  const Position pos = server_position(*doc.buffer, Text_Pos{identifier_start.line, identifier_start.character});
  client.request_rename(doc.uri, pos, utf8_prefix(new_name, 127));
  edits_awaited = true;
}

void CodeLsp::request_code_actions(LspDocument& doc) {
  if (!usable(doc) || !doc.buffer) return;
  sync(doc);
  const Text_Pos caret = primary_caret(*doc.buffer);
  std::vector<Diagnostic> covering;
  for (const Diagnostic& d : diagnostics(doc))
    if (d.range.start.line <= caret.line && d.range.end.line >= caret.line) covering.push_back(d);
  const Position pos = server_position(*doc.buffer, caret);
  code_action_generation_at_request = client.code_action_generation;
  client.request_code_action(doc.uri, Range{pos, pos}, covering);
}

void CodeLsp::format(LspDocument& doc) {
  if (!usable(doc) || !doc.buffer) return;
  sync(doc);
  edits_generation_at_request = client.edits_generation;
  // Remembers which document the formatting edits belong to. edits_awaited is shared with rename.
  format_target = &doc;
  // Passes 4 and spaces-instead-of-tabs as the inverse of the document's indents_with_tabs.
  client.request_formatting(doc.uri, 4, !doc.indents_with_tabs);
  edits_awaited = true;
}

void CodeLsp::resolve_selected() {
  // completion.selected indexes visible_rows, which maps popup rows to item indexes.
  if (state != LspState::Ready || completion.selected < 0 || completion.selected >= std::ssize(completion.visible_rows)) return;
  const int64_t index = completion.visible_rows[static_cast<std::size_t>(completion.selected)];
  if (index < 0 || index >= std::ssize(client.completion_items)) return;
  const CompletionItem& item = client.completion_items[static_cast<std::size_t>(index)];
  if (item.resolved || !item.documentation.empty()) return;
  // Called every frame, so the same item in the same list is asked for at most once.
  if (index == last_resolve_index && client.completion_generation == last_resolve_generation) return;
  last_resolve_index = index;
  last_resolve_generation = client.completion_generation;
  const std::string& raw = client.completion_raw(static_cast<std::size_t>(index));
  // Skips items whose stored raw JSON is empty or does not parse.
  if (raw.empty() || !json_parse(raw)) return;
  // Recording the index and generation lets the client attach the reply to this item.
  client.resolve_item_index = index;
  client.resolve_completion_generation = client.completion_generation;
  client.request_resolve(raw);
}

std::string CodeLsp::status_line() const {
  switch (state) {
    case LspState::Off: return "Language server off";
    case LspState::Starting:
      // stalled overrides both the Starting and Ready texts.
      return stalled ? "lua-language-server not responding" : "Starting lua-language-server\xE2\x80\xA6";
    case LspState::Ready: return stalled ? "lua-language-server not responding" : "lua-language-server";
    case LspState::Failed: return status_text.empty() ? "Language server unavailable" : status_text;
  }
  return {};
}

std::vector<Diagnostic> CodeLsp::diagnostics(const LspDocument& doc) const {
  if (!doc.is_lua) return {};
  std::vector<Diagnostic> runtime;
  for (const RuntimeDiagnostic& r : runtime_diagnostics) {
    // A runtime entry matches when its file is a path suffix of the document's path.
    if (!Path_EndsWithPath(doc.path, r.file)) continue;
    Diagnostic d;
    // Example: origin "simulation", a warning, message "nil value", repeated 3 times gives
    // "Simulation warning: nil value (3 times)" with severity 2 and source "simulation".
    std::string msg = r.repeat_count > 1 ? r.message + " (" + std::to_string(r.repeat_count) + " times)" : r.message;
    const bool game = r.origin.empty() || r.origin == "game";
    const std::string head = game ? "Runtime" : r.origin == "simulation" ? "Simulation" : "Editor";
    d.message = head + (r.warning ? " warning: " : ": ") + msg;
    d.severity = r.warning ? 2 : 1;
    d.source = game ? "game" : r.origin;
    const std::string_view line = doc.buffer ? line_of(*doc.buffer, r.line) : std::string_view();
    int64_t start = 0;
    while (start < std::ssize(line) && (line[start] == ' ' || line[start] == '\t')) ++start;
    // The range runs from the first non-blank byte to the line end and is at least one byte wide.
    // An empty or missing line gives {line,0} to {line,1}.
    d.range = Range{{r.line, start}, {r.line, std::max<int64_t>(std::ssize(line), start + 1)}};
    runtime.push_back(std::move(d));
  }
  // Without a live server, only runtime entries are returned. Otherwise the server's entries come
  // first and the runtime ones follow.
  if (state == LspState::Off || state == LspState::Failed) return runtime;
  std::vector<Diagnostic> out;
  auto it = client.diagnostics.find(uri_key(doc.uri));
  if (it != client.diagnostics.end()) out = it->second;
  out.insert(out.end(), runtime.begin(), runtime.end());
  return out;
}

int64_t CodeLsp::diagnostic_counts(const LspDocument& doc) const {
  const std::vector<Diagnostic> all = diagnostics(doc);
  // Counts only severity 1, which is what non-warning runtime entries get, plus server entries
  // with that severity.
  return std::count_if(all.begin(), all.end(), [](const Diagnostic& d) { return d.severity == 1; });
}

}  // namespace tovek::lsp
