#pragma once
// A document and a fake-server session for the language-server tests.

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/project_test_support.h"
#include "text_editor/lsp/code_lsp.h"

namespace tovek::lsp {

// A buffer filled with lines; every edit raises its version.
class LinesDoc {
 public:
  explicit LinesDoc(const std::vector<std::string>& lines) {
    buffer_init(&b);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    buffer_set_text(&b, text);
  }
  ~LinesDoc() { buffer_destroy(&b); }
  LinesDoc(const LinesDoc&) = delete;
  LinesDoc& operator=(const LinesDoc&) = delete;

  std::string_view line(int64_t i) const { return b.lines[static_cast<std::size_t>(i)]; }
  Text_Pos first_caret() const { return {b.cursors.front().line, b.cursors.front().col}; }
  void set_line(int64_t i, const std::string& text) {
    buffer_raw_delete(&b, {i, 0}, {i, static_cast<int64_t>(line(i).size())});
    buffer_raw_insert(&b, i, 0, text);
  }
  // Types text at the caret and moves the caret after it.
  void type(const std::string& text) {
    const Text_Pos end = buffer_raw_insert(&b, b.cursors.front().line, b.cursors.front().col, text);
    set_caret(end.line, end.col);
  }
  void set_caret(int64_t line, int64_t col) {
    Cursor& c = b.cursors.front();
    c.line = c.anchor_line = line;
    c.col = c.anchor_col = col;
  }

  Buffer b;
};

// A code editor talking to the fake server in a fresh project folder.
class FakeServerSession {
 public:
  explicit FakeServerSession(const Json& script = Json::object()) {
    dir.Write("fake_lsp.json", script.dump());
    lsp.services.lua_server_path = TOVEK_FAKE_LSP_SERVER;
    lsp.services.project_folder = dir.path();
    lsp.services.from_checkout = true;
    lsp.services.lsp_untrusted_projects = true;
    lsp.services.log = [this](LogLevel level, const std::string& line) { logs.emplace_back(level, line); };
    lsp.services.now_ns = [this] { return clock_ns; };
  }

  // Opens a Lua document of the project and makes it the active tab.
  LspDocument& open(const std::string& name, LinesDoc& text) {
    docs_.push_back(std::make_unique<LspDocument>(make_document(dir.path() + "/" + name, &text.b)));
    lsp.docs.push_back(docs_.back().get());
    lsp.active_tab = static_cast<int64_t>(lsp.docs.size()) - 1;
    return *docs_.back();
  }

  // Closes a tab as the code editor does: didClose, then off the list.
  void close(LspDocument& doc) {
    lsp.did_close(doc);
    std::erase(lsp.docs, &doc);
    lsp.active_tab = static_cast<int64_t>(lsp.docs.size()) - 1;
  }

  // Runs frames until done() holds, waiting on the server's output between
  // them; false when it never did within a generous limit.
  template <typename Done>
  bool pump_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      lsp.update();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (lsp.client.process.stdout_open()) lsp.client.process.poll_stdout(100);
      else if (lsp.state == LspState::Failed || lsp.state == LspState::Off) return done();
    }
  }
  bool pump_until_ready() {
    return pump_until([this] { return lsp.state == LspState::Ready || lsp.state == LspState::Failed; }) &&
           lsp.state == LspState::Ready;
  }

  // Every message the server received so far, in order.
  std::vector<Json> received() const {
    std::vector<Json> out;
    std::ifstream in(dir / "received.jsonl");
    std::string line;
    while (std::getline(in, line)) out.push_back(*json_parse(line));
    return out;
  }
  std::vector<std::string> received_methods() const {
    std::vector<std::string> out;
    for (const Json& m : received()) out.push_back(m.contains("method") ? m["method"].get<std::string>() : "(reply)");
    return out;
  }
  // Makes sure the server has logged everything sent so far: a hover
  // request answered by the server comes after it in the log.
  bool barrier() {
    const int64_t gen = lsp.client.hover_generation;
    lsp.client.request_hover("file:///barrier", Position{});
    return pump_until([&] { return lsp.client.hover_generation != gen; });
  }
  int count_logs(const std::string& line) const {
    int n = 0;
    for (const auto& l : logs) n += l.second == line;
    return n;
  }

  TempDir dir;
  CodeLsp lsp;
  std::vector<std::pair<LogLevel, std::string>> logs;
  int64_t clock_ns = 1'000'000'000;

 private:
  std::vector<std::unique_ptr<LspDocument>> docs_;
};

// The script step list of a method.
inline Json steps(std::initializer_list<Json> list) {
  Json a = Json::array();
  for (const Json& step : list) a.push_back(step);
  return a;
}

}  // namespace tovek::lsp
