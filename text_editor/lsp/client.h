// The language-server client: the server process, requests with their ids,
// the routing of replies and the stores that keep what the editor draws.
#pragma once

#include "lib/process/child_process.h"
#include "text_editor/lsp/protocol.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovek::lsp {

enum class RequestKind : int {
  Initialize = 0,
  Completion = 1,
  SignatureHelp = 2,
  Hover = 3,
  CodeAction = 4,
  Definition = 5,
  References = 6,
  Rename = 7,
  Formatting = 8,
  Resolve = 9,
};

struct CompletionItem {
  std::string label;
  int64_t kind = 0;
  std::string detail;
  std::string insertText;
  std::string filterText;
  bool has_edit_range = false;
  Range edit_range;
  bool snippet = false;
  std::string documentation;
  bool documentation_is_markdown = false;
  std::string command;
  // The item's JSON text: made from the reply when first asked for
  // (Client::completion_raw), since a list can hold thousands of items.
  std::string raw;
  bool resolved = false;
};

// The parsed reply the stored completion items came from.
struct CompletionSource;

struct SignatureInfo {
  std::string label;
  std::vector<std::string> parameters;
  int64_t activeParameter = -1;
};

struct Location {
  std::string uri;
  std::string key;
  Range range;
};

struct TextEdit {
  std::string key;  // empty for a formatting edit
  Range range;
  std::string newText;
};

struct CodeAction {
  std::string title;
  std::string kind;
  bool isPreferred = false;
  std::vector<TextEdit> edits;
};

struct Diagnostic {
  Range range;
  int64_t severity = 1;
  std::string message;
  std::string source;
  bool unnecessary = false;  // never written to JSON
  bool deprecated = false;   // never written to JSON
};

// Reading a reply member as a number: integers, or floats truncated.
bool json_number(const Json& value, int64_t* out);
// json_object_get: the member when value is an object that has key.
const Json* json_object_get(const Json& value, std::string_view key);
// The member as a string when value is an object and the member a string.
std::string json_clone_string_field(const Json& value, std::string_view key);
Range parse_range(const Json* value);
void append_text_edits(std::vector<TextEdit>& list, std::string_view uri, const Json* edits);

struct Client {
  process::ChildProcess process;
  bool running = false;
  int64_t next_id = 0;
  FrameSplitter input;
  std::unordered_map<int64_t, RequestKind> pending;
  std::map<std::string, std::vector<Diagnostic>> diagnostics;

  std::vector<CompletionItem> completion_items;
  std::shared_ptr<CompletionSource> completion_source;
  std::vector<SignatureInfo> signatures;
  int64_t activeSignature = 0;
  int64_t activeParameter = 0;
  bool initialized = false;
  int64_t completion_generation = 0;
  int64_t signature_generation = 0;
  int64_t latest_completion_id = 0;
  int64_t latest_signature_id = 0;
  std::string hover_text;
  bool hover_is_markdown = false;
  int64_t hover_generation = 0;
  int64_t latest_hover_id = 0;
  std::vector<Location> locations;
  RequestKind locations_kind = RequestKind::Definition;
  int64_t locations_generation = 0;
  int64_t latest_location_id = 0;
  std::vector<CodeAction> code_actions;
  int64_t code_action_generation = 0;
  int64_t resolve_generation = 0;
  int64_t latest_resolve_id = 0;
  int64_t resolve_item_index = 0;
  int64_t resolve_completion_generation = 0;
  std::vector<TextEdit> edits;
  RequestKind edits_kind = RequestKind::Formatting;
  int64_t edits_generation = 0;
  int64_t latest_edits_id = 0;
  int64_t latest_code_action_id = 0;
  bool dead = false;
  int exit_code = 0;
  bool isIncomplete = false;
  std::string settings;

  // Messages not yet taken by the server's input pipe, oldest first, from
  // out_head on. Writing never waits: what the pipe does not take now stays
  // queued and goes out on a later frame. A server that lets more than
  // max_queued_bytes pile up counts as dead.
  std::string out_queue;
  std::size_t out_head = 0;
  std::size_t max_queued_bytes = 64u * 1024 * 1024;
  // Every byte the server's input pipe has taken so far.
  int64_t bytes_written = 0;
  // Receives the one console line about malformed server output.
  std::function<void(const std::string&)> on_warning;
  // Header blocks without a Content-Length and bodies that are not a JSON
  // object, skipped so far.
  int malformed_frames = 0;

  // client_init: every field zero or empty.
  void init();
  // client_destroy: stops the server (SIGKILL, waits) and frees the stores.
  void destroy();
  void mark_dead();
  void note_malformed(int count);

  // Queues a framed message and writes what the pipe takes now.
  void send(const std::string& framed);
  // Writes queued bytes until the pipe is full or the queue empty.
  void flush();
  std::size_t queued_bytes() const { return out_queue.size() - out_head; }
  int64_t request(RequestKind kind, std::string_view method, std::string_view params);
  void notify(std::string_view method, std::string_view params);

  // Reads all available server output and handles the messages in it.
  void read_available();
  void feed_bytes(std::string_view bytes);
  void handle_message_body(std::string_view body);
  void answer_server_request(const Json& id, std::string_view method, const Json* params);

  // Requests of the table: each returns the id.
  int64_t initialize(std::string_view root_path);
  int64_t request_completion(std::string_view uri, Position pos);
  int64_t request_resolve(std::string_view item_raw);
  int64_t request_signature_help(std::string_view uri, Position pos);
  int64_t request_hover(std::string_view uri, Position pos);
  int64_t request_definition(std::string_view uri, int64_t line, int64_t character);
  int64_t request_references(std::string_view uri, int64_t line, int64_t character);
  int64_t request_rename(std::string_view uri, Position pos, std::string_view new_name);
  int64_t request_formatting(std::string_view uri, int64_t tab_size, bool insert_spaces);
  int64_t request_code_action(std::string_view uri, Range range, const std::vector<Diagnostic>& diagnostics);

  // Stores (one per reply kind) and the clear procedures.
  void store_completion(const Json* result);
  // Handles body when it is the reply to a pending completion request,
  // storing its items straight from the text (a list can hold thousands);
  // false, with nothing changed, for every other message.
  bool take_completion_reply(std::string_view body);
  void store_resolve(const Json* result);
  void store_signature_help(const Json* result);
  void store_hover(const Json* result);
  void store_locations(RequestKind kind, const Json* result);
  void store_code_actions(const Json* result);
  void store_edits(RequestKind kind, const Json* result);
  void store_diagnostics(const Json& params);
  void clear_completion() {
    completion_items.clear();
    completion_source.reset();
  }
  // The JSON text of stored completion item `index`; empty when there is no
  // such item.
  const std::string& completion_raw(std::size_t index);
  void clear_signatures() {
    signatures.clear();
    activeSignature = 0;
    activeParameter = 0;
  }
  void clear_locations() { locations.clear(); }
  void clear_code_actions() { code_actions.clear(); }
  void clear_edits() { edits.clear(); }
};

}  // namespace tovek::lsp
