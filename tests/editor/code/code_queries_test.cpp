// The driver's "code." queries about diagnostics, the identifier at the
// caret, inline values of a stopped frame, the hover answer and the token
// cache's measure, asked over one open script.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/code/code_debug.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_hover.h"
#include "editor/code/code_window.h"
#include "editor/shell/editor_state.h"
#include "tests/editor/drive/query_cases.h"
#include "tests/test_dirs.h"

namespace {

class CodeQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Test_TempDir("tovek_code_queries_");
    WriteText((dir / "a.lua").string(),
              "local speed = 3\nlocal function go(x)\n  return speed * x\nend\nprint(go(speed))\n");
    state.projectDir = dir.string();
  }
  void TearDown() override {
    Code_CloseAll();
    GlobalCode.lsp.runtime_diagnostics.clear();
    dbg = Code_Debug_State{};
    hover = Code_Hover{};
    std::filesystem::remove_all(dir);
  }
  static std::string ask(const std::string& query, bool* handled = nullptr) {
    return Drive_Ask(Code_DriveQuery, query, handled);
  }
  std::filesystem::path dir;
  EditorState state;
};

}  // namespace

TEST_F(CodeQueries, WithoutADocumentEachQueryHasItsEmptyAnswer) {
  const Drive_QueryCase cases[] = {
      {"code.errors", "0"},           {"code.diagnostics", "0"},     {"code.diagnostic-messages", ""},
      {"code.symbol-highlights", "0"}, {"code.token-bench", ""},      {"code.token-speedup", "0"},
      {"code.inline-values:1", ""},    {"code.hover", ""},
  };
  Drive_ExpectAnswers(Code_DriveQuery, cases);
  bool handled = true;
  EXPECT_EQ(ask("code.no-such-query", &handled), "");
  EXPECT_FALSE(handled);
}

TEST_F(CodeQueries, DiagnosticsOccurrencesInlineValuesAndTheTokenMeasure) {
  Code_Doc* doc = Editor_OpenScript(&state, "a.lua");
  ASSERT_NE(doc, nullptr);
  // Two runtime reports from the game: an error on line 3, a warning on 5.
  GlobalCode.lsp.runtime_diagnostics = {{"a.lua", 2, "attempt to mul nil", false, 1},
                                        {"a.lua", 4, "slow frame", true, 1}};
  EXPECT_EQ(ask("code.errors"), "1");
  EXPECT_EQ(ask("code.diagnostics"), "2");
  EXPECT_EQ(ask("code.diagnostic-messages"), "3: Runtime: attempt to mul nil\n5: Runtime warning: slow frame\n");

  // The caret on "speed" in line 1: three uses in the text. On "x" (one
  // byte) nothing is highlighted.
  doc->buffer.cursors = {Cursor{0, 8, 0, 8, false}};
  EXPECT_EQ(ask("code.symbol-highlights"), "3");
  doc->buffer.cursors = {Cursor{2, 18, 2, 18, false}};
  EXPECT_EQ(ask("code.symbol-highlights"), "0");

  // Inline values only while the debugger is stopped, for lines of the text.
  dbg.locals = {{"speed", "3", "number"}, {"x", "2", "number"}};
  EXPECT_EQ(ask("code.inline-values:3"), "");
  dbg.stopped = true;
  EXPECT_EQ(ask("code.inline-values:3"), "speed = 3, x = 2");
  EXPECT_EQ(ask("code.inline-values:a3"), "speed = 3, x = 2");  // digits alone are read
  EXPECT_EQ(ask("code.inline-values:9"), "");

  // The token measure re-derives every line from the cache: none of the
  // five is tokenized again.
  const std::string bench = ask("code.token-bench");
  EXPECT_TRUE(bench.starts_with("full=")) << bench;
  EXPECT_TRUE(bench.ends_with(" tokenized=0 lines=6")) << bench;
  EXPECT_FALSE(ask("code.token-speedup").empty());

  // No hover answer while the language server is off.
  hover.request_seq = 0;
  EXPECT_EQ(ask("code.hover"), "");
}
