// The code editor's side of the language server: when the server starts, the
// per-frame pump, document synchronisation, the requests the editor makes and
// what it does with the replies.
//
// Nothing here includes the engine or the editor shell: the editor services
// these features need arrive through `EditorServices`.
#pragma once

#include "text_editor/buffer/buffer.h"
#include "text_editor/lsp/client.h"
#include "text_editor/lsp/completion_filter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tovek::lsp {

enum class LspState : int64_t { Off = 0, Starting = 1, Ready = 2, Failed = 3 };
enum class LogLevel : int { Info = 0, Warn = 1, Error = 2 };

// The language-server fields of one open script tab.
struct LspDocument {
  std::string path;  // absolute
  std::string uri;   // file_uri(path)
  Buffer* buffer = nullptr;
  bool is_lua = false;
  bool indents_with_tabs = false;
  bool opened_on_server = false;
  int64_t last_version_sent = 0;
};

// Makes the language-server fields of a tab opened on path.
LspDocument make_document(std::string path, Buffer* buffer, bool indents_with_tabs = false);

// An error or warning reported by a running script.
struct RuntimeDiagnostic {
  std::string file;  // a path or a path suffix
  int64_t line = 0;  // 0-based
  std::string message;
  bool warning = false;
  int64_t repeat_count = 1;
  // Where the script ran: "game" (the player), "simulation" (the editor's
  // simulation) or "editor" (the editor reading it); the diagnostic says so.
  std::string origin = "game";
};

// The editor services the language features use; the editor shell fills
// them in. Every callback may be left empty.
struct EditorServices {
  std::function<void(LogLevel, const std::string&)> log;
  // The editor's resource folder and whether the editor runs from a checkout.
  std::string resource_folder;
  bool from_checkout = false;
  // The open project's folder as given (may be relative; empty: none).
  std::string project_folder;
  // Settings of the "code" section.
  bool lsp_enabled = true;
  std::string lua_server_path;
  // Starting the server lets the project's own server configuration run code,
  // so it is started for trusted projects only. Until project trust exists,
  // projects inside the editor's resource folder count as trusted and others
  // only when this setting is on.
  bool lsp_untrusted_projects = false;
  // The project trust of the plugins subsystem, once it exists.
  std::function<bool()> project_trusted;
  // Prepares the project for the server; returns the definitions folder.
  std::function<std::string()> lua_project_setup;
  // Opens (or activates) a script with the first caret at line/column and
  // returns its document, or nullptr when it could not be opened.
  std::function<LspDocument*(const std::string& path, int64_t line, int64_t column)> open_script;
  // Completion filtering: recomputes the visible rows or closes the popup.
  std::function<void(LspDocument&)> refilter;
  // Monotonic clock in nanoseconds (tests inject their own).
  std::function<int64_t()> now_ns;
  // How long queued messages may wait on a server that takes none of them
  // before the status line shows the server as not responding.
  int stall_after_ms = 1000;
};

class CodeLsp {
 public:
  CodeLsp();
  ~CodeLsp();
  CodeLsp(const CodeLsp&) = delete;
  CodeLsp& operator=(const CodeLsp&) = delete;

  EditorServices services;
  Client client;
  LspState state = LspState::Off;
  std::string status_text;
  int64_t ready_time = 0;
  // The server has left queued messages untaken for stall_after_ms: shown in
  // the status line until it reads again.
  bool stalled = false;

  // The open documents in tab order and the active tab.
  std::vector<LspDocument*> docs;
  int64_t active_tab = -1;
  LspDocument* active_doc() const;

  // Completion request and filtering state; its items mirror the client's
  // stored completion list.
  Completion_State completion;
  int64_t completion_generation_at_request = 0;
  int64_t empty_reply_retries = 0;
  int64_t retry_time = 0;
  // Signature help.
  bool signature_popup_open = false;
  bool signature_reply_awaited = false;
  int64_t signature_generation_at_request = 0;
  // Definition jump and references list.
  bool definition_jump_awaited = false;
  int64_t locations_generation_at_request = 0;
  bool references_awaited = false;
  int64_t references_generation_at_request = 0;
  // Formatting and rename.
  bool edits_awaited = false;
  int64_t edits_generation_at_request = 0;
  LspDocument* format_target = nullptr;
  // Hover and code actions.
  int64_t hover_generation_at_request = 0;
  int64_t code_action_generation_at_request = 0;
  // The last resolve request: item index and completion generation.
  int64_t last_resolve_index = -1;
  int64_t last_resolve_generation = -1;

  std::vector<RuntimeDiagnostic> runtime_diagnostics;

  // code_lsp_update: once per frame before the code editor draws.
  void update();
  // code_lsp_start: starts the server (state Off, a Lua document open).
  void start();
  // client_destroy at editor exit.
  void shutdown();
  // Ends the server (running or failed) and forgets what it was sent; the
  // next update starts it again while a Lua document is open.
  void restart();

  // Document synchronisation.
  void sync(LspDocument& doc);
  void did_save(LspDocument& doc);
  void did_close(LspDocument& doc);
  void watched_file_changed(std::string_view path);

  // Requests.
  void request_completion(LspDocument& doc, bool new_word, bool retry);
  void after_typing(LspDocument& doc, std::string_view typed);
  void after_edit(LspDocument& doc, bool buffer_changed);
  void request_signature(LspDocument& doc);
  std::string signature_label() const;
  // The stored signature that activeSignature names (clamped), or nullptr.
  const SignatureInfo* active_signature() const;
  void goto_definition(LspDocument& doc);
  void request_references(LspDocument& doc);
  void peek(LspDocument& doc, bool references);
  void request_hover(LspDocument& doc, int64_t line, int64_t byte_column);
  void request_rename(LspDocument& doc, Position identifier_start_bytes, std::string_view new_name);
  void request_code_actions(LspDocument& doc);
  void format(LspDocument& doc);
  // Sends completionItem/resolve for the item of the selected row when it
  // has not been resolved yet (the completion popup calls this each frame).
  void resolve_selected();

  // The code editor's status-line text for a Lua document.
  std::string status_line() const;

  // Server and runtime diagnostics of a document.
  std::vector<Diagnostic> diagnostics(const LspDocument& doc) const;
  int64_t diagnostic_counts(const LspDocument& doc) const;

  // Position of a caret as the server counts it.
  static Position server_position(const Buffer& buffer, Text_Pos pos);

 private:
  void log(LogLevel level, const std::string& line) const;
  int64_t now() const;
  bool usable(const LspDocument& doc) const { return state == LspState::Ready && doc.is_lua; }
  bool project_trusted() const;
  void ready_work();
  // code_refilter of the code view, or every item when none is connected.
  void refilter(LspDocument& doc);
  // Copies the client's stored items into the completion state when the
  // stored list or an item's documentation changed.
  void mirror_completion_items();
  int64_t mirrored_resolve_generation_ = 0;
  // When the server last took bytes (or had none waiting), and how many.
  int64_t write_progress_time_ = 0;
  int64_t bytes_written_seen_ = 0;
  void watch_writes();
};

}  // namespace tovek::lsp
