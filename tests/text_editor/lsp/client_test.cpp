/*
 * Runs the LSP client against a scripted fake server and checks what reaches the server and what
 * the client keeps. Each script maps a method under "on" to steps the server plays when that
 * method arrives, such as replying, sending raw bytes, holding a reply, waiting on a FIFO, hanging
 * or crashing. Tests drive the session with update and pump loops and edit documents through
 * LinesDoc. They read received() for the wire messages, logs for warnings, and lsp.state and
 * status_line for the status shown. Positions on the wire are in UTF-16 units, while buffer
 * columns are in bytes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/text_editor/lsp/lsp_test_support.h"

namespace tovek::lsp {
namespace {

const std::string kEAcute = "\xC3\xA9";         // é: 2 bytes, 1 UTF-16 unit
const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600: 4 bytes, 2 units

// A one-step script that answers initialize with empty capabilities.
Json initialize_ok() { return steps({{{"result", {{"capabilities", Json::object()}}}}}); }

// An edit session as the server sees it: initialize, initialized, didOpen,
// one whole-text didChange per frame with edits, positions in UTF-16 units on
// a line holding non-ASCII text, didClose.
TEST(LspClient, EditSessionMessageSequence) {
  Json script;
  script["on"]["initialize"] = initialize_ok();
  script["on"]["textDocument/completion"] = steps({{{"result", Json::array({{{"label", "len"}}})}}});
  FakeServerSession s(script);
  LinesDoc text({"local s = \"h" + kEAcute + "llo\"", "print(s)"});
  LspDocument& doc = s.open("main.lua", text);
  ASSERT_TRUE(s.pump_until_ready());

  // Three characters typed within one frame reach the server as one change.
  text.set_caret(0, static_cast<int64_t>(text.line(0).size()));
  // The three type calls raise the document version from 1 to 4 but reach the server as a single
  // whole-text didChange; the second update sends nothing because the text has not changed.
  text.type(" ..");
  text.type(" ");
  text.type(kEmoji);
  s.lsp.update();
  s.lsp.update();  // unchanged text is not sent again
  // Completion right after the emoji, then after é on a new line.
  const int64_t gen = s.lsp.client.completion_generation;
  s.lsp.request_completion(doc, true, false);
  ASSERT_TRUE(s.pump_until([&] { return s.lsp.client.completion_generation != gen; }));
  s.close(doc);
  EXPECT_FALSE(doc.opened_on_server);
  ASSERT_TRUE(s.barrier());

  const std::vector<Json> got = s.received();
  // The list ends with a hover message after didClose; the first six messages are checked in
  // detail below.
  ASSERT_EQ(s.received_methods(),
            (std::vector<std::string>{"initialize", "initialized", "textDocument/didOpen", "textDocument/didChange",
                                      "textDocument/completion", "textDocument/didClose", "textDocument/hover"}));
  // The root URI is the session directory, and the document URI is the file inside it.
  const std::string root_uri = file_uri(s.dir.path());
  const std::string uri = file_uri(s.dir.path() + "/main.lua");
  // initialize advertises snippet support, markdown and plain-text documentation, diagnostic tags,
  // code action kinds and workspace configuration.
  EXPECT_EQ(json_dump(got[0]),
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"processId\":null,\"rootUri\":\"" +
                root_uri +
                "\",\"capabilities\":{\"textDocument\":{\"completion\":{\"completionItem\":{\"snippetSupport\":true,"
                "\"documentationFormat\":[\"markdown\",\"plaintext\"]}},\"publishDiagnostics\":{\"tagSupport\":{"
                "\"valueSet\":[1,2]}},\"codeAction\":{\"codeActionLiteralSupport\":{\"codeActionKind\":{\"valueSet\":"
                "[\"\",\"quickfix\",\"refactor\",\"refactor.rewrite\",\"source\",\"source.organizeImports\"]}}}},"
                "\"workspace\":{\"configuration\":true}},\"initializationOptions\":null}}");
  EXPECT_EQ(json_dump(got[1]), "{\"jsonrpc\":\"2.0\",\"method\":\"initialized\",\"params\":{}}");
  EXPECT_EQ(json_dump(got[2]), "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":"
                               "{\"uri\":\"" + uri + "\",\"languageId\":\"lua\",\"version\":1,\"text\":\"local s = \\\"h" +
                               kEAcute + "llo\\\"\\nprint(s)\"}}}");
  EXPECT_EQ(json_dump(got[3]), "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didChange\",\"params\":{"
                               "\"textDocument\":{\"uri\":\"" + uri + "\",\"version\":4},\"contentChanges\":[{\"text\":"
                               "\"local s = \\\"h" + kEAcute + "llo\\\" .. " + kEmoji + "\\nprint(s)\"}]}}");
  // 'local s = "héllo" .. ' is 21 units (é is one), the emoji two more.
  EXPECT_EQ(got[4]["params"]["position"], (Json{{"line", 0}, {"character", 23}}));
  EXPECT_EQ(got[4]["params"]["textDocument"]["uri"], uri);
  EXPECT_EQ(json_dump(got[5]), "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didClose\",\"params\":{\"textDocument\":"
                               "{\"uri\":\"" + uri + "\"}}}");
}

TEST(LspClient, StartRefusalsEndInFailedWithTheirStatus) {
  TempDir elsewhere;
  const struct {
    const char* name;
    bool enabled;
    std::string server_path;
    bool untrusted_allowed;
    const char* status;
    const char* log;
  } cases[] = {
      {"setting off", false, TOVEK_FAKE_LSP_SERVER, true, "Language server off (Settings > Code Editor)", nullptr},
      {"not built", true, "", true, "lua-language-server not built (no completion)",
       "lua-language-server not found; build it in lua-language-server/ for Lua completion"},
      {"cannot start", true, "/no/such/lua-language-server", true, "lua-language-server failed to start",
       "Could not start /no/such/lua-language-server"},
      {"untrusted project", true, TOVEK_FAKE_LSP_SERVER, false, "Language server off for untrusted projects",
       "lua-language-server not started: the project is not trusted"},
  };
  // Each refusal leaves the client Failed with its own status text and at most one log; the
  // disabled setting logs nothing. resource_folder points elsewhere, so the project does not count
  // as one shipped with the editor.
  for (const auto& c : cases) {
    FakeServerSession s;
    s.lsp.services.lsp_enabled = c.enabled;
    s.lsp.services.lua_server_path = c.server_path;
    s.lsp.services.resource_folder = elsewhere.path();
    s.lsp.services.lsp_untrusted_projects = c.untrusted_allowed;
    LinesDoc text({"x = 1"});
    s.open("main.lua", text);
    s.lsp.update();
    EXPECT_EQ(s.lsp.state, LspState::Failed) << c.name;
    EXPECT_EQ(s.lsp.status_text, c.status) << c.name;
    if (c.log) {
      ASSERT_EQ(s.logs.size(), 1u) << c.name;
      EXPECT_EQ(s.logs[0].second, c.log) << c.name;
    } else {
      EXPECT_TRUE(s.logs.empty()) << c.name;
    }
    // Failed is final: turning the setting on changes nothing.
    s.lsp.services.lsp_enabled = true;
    s.lsp.update();
    EXPECT_EQ(s.lsp.state, LspState::Failed) << c.name;
    EXPECT_FALSE(s.lsp.client.running) << c.name;
  }
}

TEST(LspClient, EditorOwnProjectsAreTrustedAndStartOnlyWithALuaDocument) {
  // The server answers "initialize" only once the test has read the starting
  // status: a quick server could otherwise be ready within the first update.
  FakeServerSession s(Json{{"on", {{"initialize", steps({{{"wait_fifo", "release"},
                                                          {"result", {{"capabilities", Json::object()}}}}})}}}});
  // The fake server waits on this FIFO before answering initialize.
  ASSERT_EQ(::mkfifo((s.dir / "release").c_str(), 0600), 0);
  s.lsp.services.lsp_untrusted_projects = false;
  s.lsp.services.resource_folder = s.dir.path();  // a project shipped with the editor
  LinesDoc readme({"# notes"});
  // A Markdown document does not start the server, so the state stays Off.
  s.open("README.md", readme);
  s.lsp.update();
  EXPECT_EQ(s.lsp.state, LspState::Off);
  EXPECT_EQ(s.lsp.status_line(), "Language server off");
  LinesDoc script({"x = 1"});
  s.open("main.lua", script);
  s.lsp.update();
  EXPECT_EQ(s.lsp.status_line(), "Starting lua-language-server\xE2\x80\xA6");
  // Opening a FIFO for writing blocks until a reader has it open, so this returns only once the
  // server is waiting on it; closing at once ends that wait.
  const int release = ::open((s.dir / "release").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(release, 0);
  ::close(release);
  EXPECT_TRUE(s.pump_until_ready());
  EXPECT_EQ(s.lsp.status_line(), "lua-language-server");
  // With the status text empty, a Failed state falls back to a generic message.
  s.lsp.status_text.clear();
  s.lsp.state = LspState::Failed;
  EXPECT_EQ(s.lsp.status_line(), "Language server unavailable");
}

TEST(LspClient, ServerCrashMidSessionIsOneWarningAndKeepsResults) {
  Json script;
  script["on"]["initialize"] = initialize_ok();
  script["on"]["textDocument/didOpen"] = steps({{{"send", Json::array({{{"jsonrpc", "2.0"},
                                                                        {"method", "textDocument/publishDiagnostics"},
                                                                        {"params",
                                                                         {{"uri", file_uri("/gone.lua")},
                                                                          {"diagnostics",
                                                                           Json::array({{{"message", "m"}}})}}}}})}}});
  // The server exits with code 3 when asked for completion.
  script["on"]["textDocument/completion"] = steps({{{"crash", 3}}});
  FakeServerSession s(script);
  LinesDoc text({"x = 1"});
  LspDocument& doc = s.open("main.lua", text);
  ASSERT_TRUE(s.pump_until_ready());
  // These diagnostics come from didOpen for another file's URI, and they are still held after the
  // crash.
  ASSERT_TRUE(s.pump_until([&] { return !s.lsp.client.diagnostics.empty(); }));
  s.lsp.request_completion(doc, true, false);
  ASSERT_TRUE(s.pump_until([&] { return s.lsp.state == LspState::Failed; }));
  EXPECT_EQ(s.lsp.status_text, "lua-language-server stopped");
  // Further updates add no second warning, and the pending requests are dropped.
  for (int i = 0; i < 3; ++i) s.lsp.update();
  EXPECT_EQ(s.count_logs("lua-language-server exited (code 3)"), 1);
  EXPECT_EQ(s.logs.size(), 1u);
  EXPECT_TRUE(s.lsp.client.pending.empty());
  EXPECT_EQ(s.lsp.client.diagnostics.size(), 1u);
  // Requests after the death are skipped without a sound.
  s.lsp.request_completion(doc, true, false);
  s.lsp.update();
  EXPECT_EQ(s.logs.size(), 1u);
}

TEST(LspClient, ServerKilledFromOutside) {
  FakeServerSession s(Json{{"on", {{"initialize", initialize_ok()}}}});
  LinesDoc text({"x = 1"});
  s.open("main.lua", text);
  ASSERT_TRUE(s.pump_until_ready());
  // The exit code 137 expected below is 128 plus SIGKILL.
  ASSERT_EQ(::kill(s.lsp.client.process.pid(), SIGKILL), 0);
  ASSERT_TRUE(s.pump_until([&] { return s.lsp.state == LspState::Failed; }));
  EXPECT_EQ(s.lsp.status_text, "lua-language-server stopped");
  EXPECT_EQ(s.count_logs("lua-language-server exited (code 137)"), 1);
}

// A server that stops reading never holds a frame: messages queue up, the
// status line says the server is not responding, and once it reads again
// everything arrives in order.
TEST(LspClient, ServerThatStopsReadingIsShownStalledUntilItReadsAgain) {
  Json script;
  script["on"]["initialize"] = initialize_ok();
  script["on"]["textDocument/didChange"] = steps({{{"wait_fifo", "release"}}});
  FakeServerSession s(script);
  ASSERT_EQ(::mkfifo((s.dir / "release").c_str(), 0600), 0);
  LinesDoc text({"x = 1"});
  s.open("main.lua", text);
  ASSERT_TRUE(s.pump_until_ready());
  // After initialize, initialized and didOpen, this change is the fourth message; the server logs
  // it and then waits on the FIFO.
  text.set_line(0, "y = 2");
  // The server stops reading once it has logged this change.
  ASSERT_TRUE(s.pump_until([&] { return s.received().size() == 4; }));
  // More than the pipe holds: the rest waits in the queue.
  const std::string big(1 << 20, 'z');
  // A 1 MiB line is more than the pipe takes while the server is not reading, so part of the
  // didChange stays queued. The status stays normal until two seconds pass on the session clock,
  // then reads not responding while the state remains Ready.
  text.set_line(0, big);
  s.lsp.update();
  s.lsp.update();
  ASSERT_GT(s.lsp.client.queued_bytes(), 0u);
  EXPECT_EQ(s.lsp.status_line(), "lua-language-server");
  s.clock_ns += 2'000'000'000;
  s.lsp.update();
  EXPECT_EQ(s.lsp.state, LspState::Ready);
  EXPECT_EQ(s.lsp.status_line(), "lua-language-server not responding");

  const int release = ::open((s.dir / "release").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(release, 0);
  ::close(release);
  // Once the server reads again the queue drains, the status recovers and the big change arrives
  // fifth, with nothing logged.
  ASSERT_TRUE(s.pump_until([&] { return s.lsp.client.queued_bytes() == 0; }));
  s.lsp.update();
  EXPECT_EQ(s.lsp.status_line(), "lua-language-server");
  ASSERT_TRUE(s.barrier());
  const std::vector<Json> got = s.received();
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(got[4]["method"], "textDocument/didChange");
  EXPECT_EQ(got[4]["params"]["contentChanges"][0]["text"], big);
  EXPECT_TRUE(s.logs.empty());
}

// A server whose queue outgrows its bound is given up: state Failed.
TEST(LspClient, ServerThatNeverReadsIsStoppedWhenItsQueueOverflows) {
  Json script;
  script["on"]["initialize"] = initialize_ok();
  script["on"]["textDocument/didChange"] = steps({{{"hang", true}}});
  FakeServerSession s(script);
  LinesDoc text({"x = 1"});
  s.open("main.lua", text);
  ASSERT_TRUE(s.pump_until_ready());
  // The bound is 1 MiB and each didChange carries the whole text. The 512 KiB change still fits,
  // but the 600 KiB one queued behind it does not, so the server is killed: state Failed and an
  // exit code of 137.
  s.lsp.client.max_queued_bytes = 1 << 20;
  text.set_line(0, "y = 2");
  s.lsp.update();  // the server hangs on this change
  text.set_line(0, std::string(512 * 1024, 'z'));
  s.lsp.update();
  EXPECT_EQ(s.lsp.state, LspState::Ready);
  text.set_line(0, std::string(600 * 1024, 'w'));
  s.lsp.update();
  s.lsp.update();
  EXPECT_EQ(s.lsp.state, LspState::Failed);
  EXPECT_EQ(s.lsp.status_text, "lua-language-server stopped");
  EXPECT_EQ(s.count_logs("lua-language-server stopped reading its input; stopped it"), 1);
  EXPECT_EQ(s.count_logs("lua-language-server exited (code 137)"), 1);
}

// Stray bytes glued in front of a header cost only themselves: every
// message after them is read.
TEST(LspClient, StrayBytesBeforeHeadersLoseNoMessage) {
  Json script;
  // Each raw prefix puts stray bytes before a header, three in all. All three are counted in
  // malformed_frames, but only one warning is logged, and both hover replies are still read.
  script["on"]["initialize"] = steps({{{"raw", "stray"}, {"result", Json::object()}}});
  script["on"]["textDocument/hover"] =
      steps({{{"raw", "more stray bytes"}, {"result", {{"contents", "first"}}}},
             {{"raw", "x"}, {"result", {{"contents", "second"}}}}});
  FakeServerSession s(script);
  LinesDoc text({"x = 1"});
  LspDocument& doc = s.open("main.lua", text);
  ASSERT_TRUE(s.pump_until_ready());
  for (const char* want : {"first", "second"}) {
    const int64_t gen = s.lsp.client.hover_generation;
    s.lsp.request_hover(doc, 0, 0);
    ASSERT_TRUE(s.pump_until([&] { return s.lsp.client.hover_generation != gen; })) << want;
    EXPECT_EQ(s.lsp.client.hover_text, want);
  }
  EXPECT_EQ(s.lsp.state, LspState::Ready);
  EXPECT_EQ(s.lsp.client.malformed_frames, 3);
  EXPECT_EQ(s.count_logs("lua-language-server sent malformed output; skipped it"), 1);
}

// A length no server sends ends the session at once instead of buffering.
TEST(LspClient, OversizedLengthCountsAsADeadServer) {
  Json script;
  // A length this large makes the client fail at once, log once and drop the input it has
  // buffered.
  script["on"]["initialize"] = steps({{{"raw", "Content-Length: 99999999999\r\n\r\n{"}, {"noreply", true}}});
  FakeServerSession s(script);
  LinesDoc text({"x = 1"});
  s.open("main.lua", text);
  ASSERT_TRUE(s.pump_until([&] { return s.lsp.state == LspState::Failed; }));
  EXPECT_EQ(s.lsp.status_text, "lua-language-server stopped");
  EXPECT_EQ(s.count_logs("lua-language-server sent an oversized message header or length; stopped it"), 1);
  EXPECT_EQ(s.lsp.client.input.pending_bytes(), 0u);
}

TEST(LspClient, GarbageAndMalformedFramesAreSkippedWithOneWarning) {
  Json script;
  // Four bad pieces: text with no valid header, an invalid JSON body, a body that is a JSON array,
  // and later a non-numeric length. Each is skipped and counted, and a single warning is logged.
  script["on"]["initialize"] = steps({{{"raw", "garbage without header end\r\n\r\nContent-Length: 5\r\n\r\n{bad}"
                                               "Content-Length: 3\r\n\r\n[1]"},
                                       {"result", Json::object()}}});
  script["on"]["textDocument/hover"] = steps({{{"raw", "Content-Length: x\r\n\r\n"},
                                               {"result", {{"contents", "after garbage"}}}}});
  FakeServerSession s(script);
  LinesDoc text({"x = 1"});
  LspDocument& doc = s.open("main.lua", text);
  ASSERT_TRUE(s.pump_until_ready());
  s.lsp.request_hover(doc, 0, 0);
  // The generation reaches 1 with the reply that follows the non-numeric length.
  ASSERT_TRUE(s.pump_until([&] { return s.lsp.client.hover_generation == 1; }));
  EXPECT_EQ(s.lsp.client.hover_text, "after garbage");
  EXPECT_EQ(s.lsp.state, LspState::Ready);
  EXPECT_EQ(s.logs.size(), 1u);
  EXPECT_EQ(s.count_logs("lua-language-server sent malformed output; skipped it"), 1);
  EXPECT_EQ(s.lsp.client.malformed_frames, 4);
}

TEST(LspClient, SlowRepliesToSupersededRequestsAreDropped) {
  Json script;
  script["on"]["initialize"] = initialize_ok();
  // The first completion and the definition are answered late, after the
  // reply to the request that replaced them.
  script["on"]["textDocument/completion"] = steps({{{"hold", true}, {"result", Json::array({{{"label", "old"}}})}},
                                                   {{"result", Json::array({{{"label", "new"}}})}}});
  script["on"]["textDocument/definition"] = steps({{{"hold", true}, {"result", {{"uri", "file:///def.lua"}}}}});
  script["on"]["textDocument/references"] =
      steps({{{"result", Json::array({{{"uri", "file:///r1.lua"}}, {{"uri", "file:///r2.lua"}}})}}});
  FakeServerSession s(script);
  LinesDoc text({"x = 1"});
  LspDocument& doc = s.open("main.lua", text);
  ASSERT_TRUE(s.pump_until_ready());
  // The second completion supersedes the first, so the held "old" reply, arriving after "new", is
  // dropped and the generation advances only once. The references request likewise cancels the
  // awaited definition jump.
  s.lsp.request_completion(doc, true, false);
  s.lsp.request_completion(doc, true, false);
  s.lsp.goto_definition(doc);
  s.lsp.request_references(doc);
  ASSERT_TRUE(s.barrier());
  ASSERT_TRUE(s.pump_until([&] { return s.lsp.client.pending.empty(); }));
  ASSERT_EQ(s.lsp.client.completion_items.size(), 1u);
  EXPECT_EQ(s.lsp.client.completion_items[0].label, "new");
  EXPECT_EQ(s.lsp.client.completion_generation, 1);
  EXPECT_EQ(s.lsp.client.locations_kind, RequestKind::References);
  EXPECT_EQ(s.lsp.client.locations.size(), 2u);
  EXPECT_EQ(s.lsp.client.locations_generation, 1);
  EXPECT_FALSE(s.lsp.definition_jump_awaited);  // cancelled by the references request
}

TEST(LspClient, ServerRequestsAreAnsweredWithTheirOwnIds) {
  Json script;
  script["on"]["initialize"] = steps(
      {{{"send", Json::array({{{"jsonrpc", "2.0"},
                               {"id", "cfg"},
                               {"method", "workspace/configuration"},
                               {"params", {{"items", Json::array({{{"section", "Lua.runtime"}}, {{"section", "editor"}}})}}}},
                              {{"jsonrpc", "2.0"}, {"id", 7}, {"method", "window/workDoneProgress/create"}}})},
        {"result", Json::object()}}});
  FakeServerSession s(script);
  s.lsp.services.lua_project_setup = [] { return std::string("/defs"); };
  LinesDoc text({"x = 1"});
  s.open("main.lua", text);
  ASSERT_TRUE(s.pump_until_ready());
  ASSERT_TRUE(s.barrier());
  std::vector<Json> replies;
  // Replies to the server are the received messages without a method field.
  for (const Json& m : s.received())
    if (!m.contains("method")) replies.push_back(m);
  ASSERT_EQ(replies.size(), 2u);
  // Each reply echoes the server's own id with its type, string or number. The configuration reply
  // has one entry per requested section: a Lua version for Lua.runtime and null for editor.
  EXPECT_EQ(json_dump(replies[0]), "{\"jsonrpc\":\"2.0\",\"id\":\"cfg\",\"result\":[{\"version\":\"Lua 5.4\"},null]}");
  EXPECT_EQ(json_dump(replies[1]), "{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":null}");
}

TEST(LspClient, DiagnosticsMergeServerAndRuntimeEntries) {
  FakeServerSession s(Json{{"on", {{"initialize", initialize_ok()}}}});
  LinesDoc text({"x = 1", "    foo()"});
  LspDocument& doc = s.open("main.lua", text);
  s.lsp.runtime_diagnostics = {{"main.lua", 1, "boom", false, 3}, {"other.lua", 0, "no", false, 1},
                               {"main.lua", 9, "far", true, 1}, {"n.lua", 0, "not this file", false, 1}};
  // Before the server runs, only the runtime entries count.
  std::vector<Diagnostic> d = s.lsp.diagnostics(doc);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].message, "Runtime: boom (3 times)");
  EXPECT_EQ(d[0].range, (Range{{1, 4}, {1, 9}}));
  EXPECT_EQ(d[0].source, "game");
  EXPECT_EQ(d[1].message, "Runtime warning: far");
  EXPECT_EQ(d[1].severity, 2);
  EXPECT_EQ(d[1].range, (Range{{9, 0}, {9, 1}}));

  ASSERT_TRUE(s.pump_until_ready());
  // Server diagnostics are stored directly and listed before the runtime ones, giving 3 + 2 = 5.
  s.lsp.client.store_diagnostics(*json_parse(
      "{\"uri\":\"" + doc.uri + "\",\"diagnostics\":[{\"message\":\"e1\"},{\"message\":\"e2\",\"severity\":1},"
      "{\"message\":\"w\",\"severity\":2}]}"));
  d = s.lsp.diagnostics(doc);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].message, "e1");
  EXPECT_EQ(d[3].message, "Runtime: boom (3 times)");
  EXPECT_EQ(s.lsp.diagnostic_counts(doc), 3);
  // A .txt document at the same directory gets no diagnostics, server or runtime.
  LspDocument txt = make_document(s.dir.path() + "/main.txt", &text.b);
  EXPECT_TRUE(s.lsp.diagnostics(txt).empty());
}

TEST(LspClient, DefinitionJumpOpensTheTargetAtItsUtf16Column) {
  TempDir other;
  const std::string target_path = other.Write("lib.lua", "x");
  Json script;
  script["on"]["initialize"] = initialize_ok();
  script["on"]["textDocument/definition"] = *json_parse(
      "[{\"result\":{\"uri\":\"" + file_uri(target_path) +
      "\",\"range\":{\"start\":{\"line\":0,\"character\":3},\"end\":{\"line\":0,\"character\":4}}}},"
      "{\"result\":[]}]");
  FakeServerSession s(script);
  LinesDoc text({"x = 1"});
  LspDocument& doc = s.open("main.lua", text);
  LinesDoc target_text({kEmoji + "ab"});
  LspDocument target = make_document(target_path, &target_text.b);
  std::string opened;
  s.lsp.services.open_script = [&](const std::string& path, int64_t line, int64_t column) {
    opened = path + ":" + std::to_string(line) + ":" + std::to_string(column);
    return &target;
  };
  ASSERT_TRUE(s.pump_until_ready());
  s.lsp.goto_definition(doc);
  ASSERT_TRUE(s.pump_until([&] { return !s.lsp.definition_jump_awaited; }));
  // open_script receives the canonical path at 0:0, and the caret is then set from the UTF-16
  // column: the emoji is two units and four bytes and "a" one more, so character 3 becomes byte 5.
  EXPECT_EQ(opened, std::filesystem::canonical(target_path).string() + ":0:0");
  EXPECT_EQ(target_text.first_caret().col, 5);  // after the emoji (2 units) and "a"
  s.lsp.goto_definition(doc);
  ASSERT_TRUE(s.pump_until([&] { return !s.lsp.definition_jump_awaited; }));
  // The empty reply logs that no definition was found.
  EXPECT_EQ(s.count_logs("No definition found"), 1);
}

TEST(LspClient, TypingTriggersCompletionAndSignatureHelp) {
  Json script;
  script["on"]["initialize"] = initialize_ok();
  script["on"]["textDocument/signatureHelp"] =
      *json_parse(R"J([{"result":{"signatures":[{"label":"f(a, b)"}]}},{"result":null}])J");
  FakeServerSession s(script);
  LinesDoc text({""});
  LspDocument& doc = s.open("main.lua", text);
  ASSERT_TRUE(s.pump_until_ready());
  const struct {
    const char* typed;
    bool popup_open;
    int64_t requests_before;  // completion requests sent so far
    int64_t word_start;
  } cases[] = {
      {"x", true, 1, 0}, {"y", true, 1, 0},  // the open list is filtered locally
      {".", true, 2, 3}, {"a", true, 2, 3}, {"1", true, 2, 3},  // a digit inside a word is no number
      {" ", false, 2, 3}, {"9", false, 2, 3},  // no completion inside numbers
  };
  int64_t completion_requests = 0;
  // Only the first letter and the "." send a request; further word characters refilter the open
  // list locally. The "." moves word_start to 3, after "xy.". A space closes the popup, and a
  // digit starting a token opens none.
  for (const auto& c : cases) {
    text.type(c.typed);
    const int64_t before = s.lsp.client.latest_completion_id;
    s.lsp.after_typing(doc, c.typed);
    completion_requests += s.lsp.client.latest_completion_id != before;
    s.lsp.client.pending.clear();  // replies do not matter here
    EXPECT_EQ(s.lsp.completion.popup_open, c.popup_open) << c.typed;
    EXPECT_EQ(completion_requests, c.requests_before) << c.typed;
    EXPECT_EQ(s.lsp.completion.word_start, c.word_start) << c.typed;
  }
  // The "(" opens signature help from the first scripted reply, and ")" closes it again.
  text.type("(");
  s.lsp.after_typing(doc, "(");
  ASSERT_TRUE(s.pump_until([&] { return !s.lsp.signature_reply_awaited; }));
  EXPECT_TRUE(s.lsp.signature_popup_open);
  EXPECT_EQ(s.lsp.signature_label(), "f(a, b)");
  text.type(")");
  s.lsp.after_typing(doc, ")");
  EXPECT_FALSE(s.lsp.signature_popup_open);
}

TEST(LspClient, EmptyCompletionRepliesAreRetriedForAWhileAfterStart) {
  Json script;
  script["on"]["initialize"] = initialize_ok();
  script["on"]["textDocument/completion"] =
      steps({{{"result", Json::array()}}, {{"result", Json::array()}}, {{"result", Json::array({{{"label", "abc"}}})}}});
  FakeServerSession s(script);
  LinesDoc text({"ab"});
  text.set_caret(0, 2);
  LspDocument& doc = s.open("main.lua", text);
  ASSERT_TRUE(s.pump_until_ready());
  s.lsp.request_completion(doc, true, false);
  // Each empty reply is retried: at exactly 250 ms nothing is sent, and one nanosecond more sends
  // the next request. The third reply carries "abc".
  for (int retry = 1; retry <= 2; ++retry) {
    ASSERT_TRUE(s.pump_until([&] { return s.lsp.completion.retry_pending; })) << retry;
    EXPECT_EQ(s.lsp.empty_reply_retries, retry);
    const int64_t id = s.lsp.client.latest_completion_id;
    s.clock_ns += 250'000'000;  // not yet
    s.lsp.update();
    EXPECT_EQ(s.lsp.client.latest_completion_id, id);
    s.clock_ns += 1;
    s.lsp.update();
    EXPECT_EQ(s.lsp.client.latest_completion_id, id + 1);
  }
  ASSERT_TRUE(s.pump_until([&] { return !s.lsp.completion.reply_awaited; }));
  // The retries keep word_start at 0, so "abc" is listed for the typed "ab".
  EXPECT_EQ(s.lsp.completion.visible_rows, (std::vector<int>{0}));
  EXPECT_EQ(s.lsp.completion.word_start, 0);  // kept by the retries

  // Thirty seconds after start an empty list closes the popup instead.
  s.clock_ns = s.lsp.ready_time + 30'000'000'000;
  s.lsp.request_completion(doc, true, false);
  ASSERT_TRUE(s.pump_until([&] { return !s.lsp.completion.reply_awaited; }));
  EXPECT_FALSE(s.lsp.completion.retry_pending);
  EXPECT_FALSE(s.lsp.completion.popup_open);
}

TEST(LspClient, FormattingSaveAndWatchedFilesSendTheirParams) {
  Json script;
  script["on"]["initialize"] = initialize_ok();
  script["on"]["textDocument/formatting"] =
      steps({{{"result", Json::array({{{"range", Json::object()}, {"newText", "\t"}}})}}});
  FakeServerSession s(script);
  LinesDoc text({"\tx = 1"});
  LspDocument& doc = s.open("main.lua", text);
  // Tab indentation makes formatting send insertSpaces false, with tabSize 4.
  doc.indents_with_tabs = true;
  ASSERT_TRUE(s.pump_until_ready());
  s.lsp.format(doc);
  ASSERT_TRUE(s.pump_until([&] { return s.lsp.client.edits_generation == 1; }));
  EXPECT_EQ(s.lsp.format_target, &doc);
  ASSERT_EQ(s.lsp.client.edits.size(), 1u);
  text.set_line(0, "\ty = 2");
  // didSave first syncs the changed line, then sends the text. The watched definitions file is
  // reported with change type 2, which the protocol defines as changed.
  s.lsp.did_save(doc);
  s.lsp.watched_file_changed(s.dir.path() + "/.tovek/definitions/project_types.lua");
  ASSERT_TRUE(s.barrier());
  const std::vector<Json> got = s.received();
  // initialize, initialized and didOpen come first, so formatting is the fourth message and its
  // didChange, didSave and watched-file notification follow.
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[3]["params"], *json_parse("{\"textDocument\":{\"uri\":\"" + doc.uri +
                                          "\"},\"options\":{\"tabSize\":4,\"insertSpaces\":false}}"));
  EXPECT_EQ(got[4]["method"], "textDocument/didChange");  // synced before the save
  EXPECT_EQ(got[5]["method"], "textDocument/didSave");
  EXPECT_EQ(got[5]["params"]["text"], "\ty = 2");
  EXPECT_EQ(got[6]["params"]["changes"][0]["type"], 2);
  EXPECT_EQ(got[6]["params"]["changes"][0]["uri"], file_uri(s.dir.path() + "/.tovek/definitions/project_types.lua"));
}

}  // namespace
}  // namespace tovek::lsp
