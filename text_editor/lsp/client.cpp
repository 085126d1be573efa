/*
 * Runs a language server as a child process and talks to it over its stdin and stdout with framed
 * JSON-RPC messages. Each request gets the next id, kept in pending with its kind, and the newest
 * id of each kind is recorded so that only the reply to the latest request of a kind reaches its
 * store. Output is queued and written without waiting by send and flush. read_available polls
 * stdout, feeds the bytes through the frame splitter and routes each body in handle_message_body.
 * A pipe failure, an exit, an overfull queue or broken framing calls mark_dead, after which
 * nothing more is sent or read.
 */
#include "text_editor/lsp/client.h"

#include <cmath>

namespace tovek::lsp {

// Sets every field back to its starting value. Unlike destroy, it does not close, kill or wait for
// a running process before replacing it, and on_warning and max_queued_bytes keep their values.
void Client::init() {
  process = process::ChildProcess();
  running = false;
  next_id = 0;
  input.clear();
  pending.clear();
  diagnostics.clear();
  completion_items.clear();
  signatures.clear();
  activeSignature = activeParameter = 0;
  initialized = false;
  completion_generation = signature_generation = 0;
  latest_completion_id = latest_signature_id = 0;
  hover_text.clear();
  hover_is_markdown = false;
  hover_generation = latest_hover_id = 0;
  locations.clear();
  locations_kind = RequestKind::Definition;
  locations_generation = latest_location_id = 0;
  code_actions.clear();
  code_action_generation = 0;
  resolve_generation = latest_resolve_id = resolve_item_index = resolve_completion_generation = 0;
  edits.clear();
  edits_kind = RequestKind::Formatting;
  edits_generation = latest_edits_id = latest_code_action_id = 0;
  dead = false;
  exit_code = 0;
  isIncomplete = false;
  settings.clear();
  malformed_frames = 0;
  out_queue.clear();
  out_head = 0;
  bytes_written = 0;
}

// The server's input is closed and the process killed and waited for before its output pipe is
// closed and the stores freed.
void Client::destroy() {
  if (running) {
    process.close_stdin();
    process.kill();
    process.wait(-1);
    process.close_stdout();
    running = false;
  }
  process = process::ChildProcess();
  input.clear();
  out_queue.clear();
  out_head = 0;
  settings.clear();
  pending.clear();
  diagnostics.clear();
  clear_completion();
  clear_signatures();
  clear_locations();
  clear_code_actions();
  clear_edits();
  hover_text.clear();
}

void Client::mark_dead() {
  // A second call returns at once, so every failure path can call it. Clearing pending means
  // replies still in flight are never routed. The exit code is kept only when the wait with 500
  // reports that the process ended.
  if (dead) return;
  dead = true;
  initialized = false;
  pending.clear();
  input.clear();
  out_queue.clear();
  out_head = 0;
  process.close_stdin();
  process.close_stdout();
  if (running) {
    process.kill();
    if (process.wait(500)) exit_code = process.exit_code();
    running = false;
  }
}

void Client::note_malformed(int count) {
  // One console line per session, however much garbage follows.
  if (malformed_frames == 0 && on_warning) on_warning("lua-language-server sent malformed output; skipped it");
  // malformed_frames goes back to 0 only in init, so the warning is given once until then.
  malformed_frames += count;
}

void Client::send(const std::string& framed) {
  // Does nothing when the server is not running or its input is closed.
  if (!running || !process.stdin_open()) return;
  // The limit counts unsent bytes plus the new message: with the default of 64 MiB and 63 MiB
  // still unsent, a 2 MiB message stops the server instead of being queued.
  if (queued_bytes() + framed.size() > max_queued_bytes) {
    if (on_warning) on_warning("lua-language-server stopped reading its input; stopped it");
    mark_dead();
    return;
  }
  out_queue += framed;
  flush();
}

void Client::flush() {
  if (queued_bytes() == 0 || !running || !process.stdin_open()) return;
  // write_some may take only part of what is offered; a negative result is a failure, and zero
  // leaves everything queued for a later flush.
  const long n = process.write_some(std::string_view(out_queue).substr(out_head));
  if (n < 0) {
    mark_dead();
    return;
  }
  out_head += static_cast<std::size_t>(n);
  bytes_written += n;
  // Drop what was written once it is most of the queue.
  if (out_head == out_queue.size()) {
    out_queue.clear();
    out_head = 0;
  } else if (out_head * 2 >= out_queue.size()) {
    out_queue.erase(0, out_head);
    out_head = 0;
  }
}

int64_t Client::request(RequestKind kind, std::string_view method, std::string_view params) {
  // Ids start at 1 after init, and 0 stays free to mean that no request of a kind was made, as
  // handle_message_body checks for completion.
  const int64_t id = ++next_id;
  const std::string framed = frame_message(encode_request(id, method, params));
  // The newest id per kind is recorded before sending, so a late reply to an older request of that
  // kind is dropped. Definition and References share one slot, as do Rename and Formatting.
  pending[id] = kind;
  switch (kind) {
    case RequestKind::Initialize: break;
    case RequestKind::Completion: latest_completion_id = id; break;
    case RequestKind::SignatureHelp: latest_signature_id = id; break;
    case RequestKind::Hover: latest_hover_id = id; break;
    case RequestKind::CodeAction: latest_code_action_id = id; break;
    case RequestKind::Definition:
    case RequestKind::References: latest_location_id = id; break;
    case RequestKind::Rename:
    case RequestKind::Formatting: latest_edits_id = id; break;
    case RequestKind::Resolve: latest_resolve_id = id; break;
  }
  // The id is returned even when send drops the message.
  send(framed);
  return id;
}

void Client::notify(std::string_view method, std::string_view params) {
  send(frame_message(encode_notification(method, params)));
}

void Client::read_available() {
  // Loops until poll reports nothing ready, reading at most 4096 bytes per round.
  flush();
  while (running && process.stdout_open() && !dead) {
    const int ready = process.poll_stdout(0);
    if (ready < 0) {
      mark_dead();
      return;
    }
    // With nothing to read, try_wait checks whether the server has exited. If it has, its exit
    // code is kept and running cleared, so mark_dead skips its own kill and wait.
    if (ready == 0) {
      if (process.try_wait()) {
        running = false;
        exit_code = process.exit_code();
        mark_dead();
      }
      return;
    }
    std::string bytes;
    const process::ReadStatus st = process.read_stdout(bytes, 4096);
    if (st == process::ReadStatus::NoData) return;
    if (st == process::ReadStatus::EndOfStream) {
      mark_dead();  // reaps the process and records its exit code
      return;
    }
    feed_bytes(bytes);
    // Bytes read together with an error are still handled before the client is marked dead.
    if (st == process::ReadStatus::Error) {
      mark_dead();
      return;
    }
  }
}

void Client::feed_bytes(std::string_view bytes) {
  input.append(bytes);
  for (;;) {
    int dropped = 0;
    // next returns one body at a time and reports through dropped how many malformed header blocks
    // it skipped. The loop ends when no whole body is left or when handling one marked the client
    // dead.
    std::optional<std::string> body = input.next(&dropped);
    if (dropped > 0) note_malformed(dropped);
    if (!body) break;
    handle_message_body(*body);
    if (dead) return;
  }
  if (input.broken()) {
    // A header or a length no server sends: the stream cannot be trusted.
    if (on_warning) on_warning("lua-language-server sent an oversized message header or length; stopped it");
    mark_dead();
  }
}

void Client::handle_message_body(std::string_view body) {
  // While the newest completion request is pending, take_completion_reply sees the raw text first;
  // the full JSON parse runs only when it declines.
  if (latest_completion_id != 0 && pending.count(latest_completion_id) && take_completion_reply(body)) return;
  std::optional<Json> msg = json_parse(body);
  if (!msg || !msg->is_object()) {
    note_malformed(1);
    return;
  }
  const Json* method = json_object_get(*msg, "method");
  // Messages with a method come from the server: those with an id are requests that get a reply,
  // and of the notifications only publishDiagnostics is stored.
  if (method) {
    const std::string name = method->is_string() ? method->get<std::string>() : std::string();
    const Json* params = json_object_get(*msg, "params");
    if (const Json* id = json_object_get(*msg, "id")) {
      answer_server_request(*id, name, params);
    } else if (name == "textDocument/publishDiagnostics" && params && params->is_object()) {
      store_diagnostics(*params);
    }
    return;
  }
  int64_t id = 0;
  // A reply without an id keeps 0, which request never hands out, so it finds no pending entry and
  // is dropped.
  if (const Json* idv = json_object_get(*msg, "id")) json_number(*idv, &id);
  auto it = pending.find(id);
  if (it == pending.end()) return;
  const RequestKind kind = it->second;
  pending.erase(it);
  // The initialize reply marks the client initialized and is answered with the initialized
  // notification; its result is not read.
  if (kind == RequestKind::Initialize) {
    initialized = true;
    notify("initialized", "{}");
    return;
  }
  const Json* result = json_object_get(*msg, "result");
  switch (kind) {
    case RequestKind::Completion:
      if (id == latest_completion_id) store_completion(result);
      break;
    case RequestKind::SignatureHelp:
      if (id == latest_signature_id) store_signature_help(result);
      break;
    case RequestKind::Hover:
      if (id == latest_hover_id) store_hover(result);
      break;
    case RequestKind::CodeAction:
      if (id == latest_code_action_id) store_code_actions(result);
      break;
    case RequestKind::Definition:
    case RequestKind::References:
      if (id == latest_location_id) store_locations(kind, result);
      break;
    case RequestKind::Rename:
    case RequestKind::Formatting:
      if (id == latest_edits_id) store_edits(kind, result);
      break;
    case RequestKind::Resolve:
      // A resolve reply is also dropped when completion_generation has changed from the value
      // recorded with the resolve.
      if (id == latest_resolve_id && resolve_completion_generation == completion_generation) store_resolve(result);
      break;
    case RequestKind::Initialize: break;
  }
}

// The server's id is echoed back exactly as it came. Only workspace/configuration gets a result,
// looked up in settings; every other server request gets null.
void Client::answer_server_request(const Json& id, std::string_view method, const Json* params) {
  std::string reply = "{\"jsonrpc\":\"2.0\",\"id\":";
  reply += json_dump(id);
  reply += ",\"result\":";
  reply += method == "workspace/configuration" ? lookup_section(settings, params) : std::string("null");
  reply += '}';
  send(frame_message(reply));
}

namespace {

// The params shared by the position requests: the document and the position in it.
Json position_params(std::string_view uri, Position pos) {
  Json j = Json::object();
  j["textDocument"] = text_document(uri);
  j["position"] = to_json(pos);
  return j;
}

}  // namespace

// processId and initializationOptions are sent as null. Workspace configuration is offered only
// when settings is not empty, matching answer_server_request, which answers configuration requests
// from settings.
int64_t Client::initialize(std::string_view root_path) {
  Json params = Json::object();
  params["processId"] = nullptr;
  params["rootUri"] = file_uri(root_path);
  Json caps = Json::object();
  Json td = Json::object();
  td["completion"]["completionItem"]["snippetSupport"] = true;
  td["completion"]["completionItem"]["documentationFormat"] = Json::array({"markdown", "plaintext"});
  td["publishDiagnostics"]["tagSupport"]["valueSet"] = Json::array({1, 2});
  td["codeAction"]["codeActionLiteralSupport"]["codeActionKind"]["valueSet"] =
      Json::array({"", "quickfix", "refactor", "refactor.rewrite", "source", "source.organizeImports"});
  caps["textDocument"] = td;
  caps["workspace"]["configuration"] = !settings.empty();
  params["capabilities"] = caps;
  params["initializationOptions"] = nullptr;
  return request(RequestKind::Initialize, "initialize", json_dump(params));
}

int64_t Client::request_completion(std::string_view uri, Position pos) {
  return request(RequestKind::Completion, "textDocument/completion", json_dump(position_params(uri, pos)));
}

int64_t Client::request_resolve(std::string_view item_raw) {
  return request(RequestKind::Resolve, "completionItem/resolve", item_raw);
}

int64_t Client::request_signature_help(std::string_view uri, Position pos) {
  return request(RequestKind::SignatureHelp, "textDocument/signatureHelp", json_dump(position_params(uri, pos)));
}

int64_t Client::request_hover(std::string_view uri, Position pos) {
  return request(RequestKind::Hover, "textDocument/hover", json_dump(position_params(uri, pos)));
}

int64_t Client::request_definition(std::string_view uri, int64_t line, int64_t character) {
  return request(RequestKind::Definition, "textDocument/definition",
                 json_dump(position_params(uri, Position{line, character})));
}

int64_t Client::request_references(std::string_view uri, int64_t line, int64_t character) {
  Json p = position_params(uri, Position{line, character});
  // The references request also asks for the declaration.
  p["context"]["includeDeclaration"] = true;
  return request(RequestKind::References, "textDocument/references", json_dump(p));
}

int64_t Client::request_rename(std::string_view uri, Position pos, std::string_view new_name) {
  Json p = position_params(uri, pos);
  p["newName"] = std::string(new_name);
  return request(RequestKind::Rename, "textDocument/rename", json_dump(p));
}

// Formats the whole document with the caller's tab size and choice of spaces; the reply goes to
// the edits store that rename also uses.
int64_t Client::request_formatting(std::string_view uri, int64_t tab_size, bool insert_spaces) {
  Json p = Json::object();
  p["textDocument"] = text_document(uri);
  p["options"]["tabSize"] = tab_size;
  p["options"]["insertSpaces"] = insert_spaces;
  return request(RequestKind::Formatting, "textDocument/formatting", json_dump(p));
}

// Only the diagnostics passed in are sent as context, each with its range, severity, message and
// source.
int64_t Client::request_code_action(std::string_view uri, Range range, const std::vector<Diagnostic>& diags) {
  Json p = Json::object();
  p["textDocument"] = text_document(uri);
  p["range"] = to_json(range);
  Json list = Json::array();
  for (const Diagnostic& d : diags) {
    Json j = Json::object();
    j["range"] = to_json(d.range);
    j["severity"] = d.severity;
    j["message"] = d.message;
    j["source"] = d.source;
    list.push_back(std::move(j));
  }
  p["context"]["diagnostics"] = std::move(list);
  return request(RequestKind::CodeAction, "textDocument/codeAction", json_dump(p));
}

}  // namespace tovek::lsp
