// Saving with formatting first, against the fake language server: a reply's
// edits are applied before the save; no reply within 2 s of the injected
// clock, or a server that dies, still saves the text as it is with a warning.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>

#include "editor/code/code_docs.h"
#include "editor/code/code_lsp_host.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "tests/test_dirs.h"

namespace {

using Json = nlohmann::ordered_json;

class CodeFormatSave : public testing::Test {
 protected:
  void Start(const Json& formatting_steps) {
    dir = Test_TempDir("tovek_code_format_");
    Json script;
    script["on"]["initialize"] = Json::array({{{"result", {{"capabilities", Json::object()}}}}});
    script["on"]["textDocument/formatting"] = formatting_steps;
    WriteText((dir / "fake_lsp.json").string(), script.dump());
    file = WriteText((dir / "main.lua").string(), "x=1\n");
    saved_settings = GlobalSettings;
    GlobalSettings.format_on_save = true;
    GlobalSettings.lsp_enabled = true;
    GlobalSettings.lua_server_path = TOVEK_FAKE_LSP_SERVER;
    state.projectDir = dir.string();
    state.projectTrusted = true;
    GlobalCode.now_ns = [this] { return clock_ns; };
    doc = Editor_OpenScript(&state, file);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Pump([] { return GlobalCode.lsp.state != tovek::lsp::LspState::Starting &&
                                 GlobalCode.lsp.state != tovek::lsp::LspState::Off; }));
    ASSERT_EQ(GlobalCode.lsp.state, tovek::lsp::LspState::Ready);
    buffer_insert_text(&doc->buffer, 0, 3, "0", buffer_begin_group(&doc->buffer));  // "x=10"
  }
  void TearDown() override {
    Code_CloseAll();
    GlobalCode.lsp.shutdown();
    GlobalCode.lsp.state = tovek::lsp::LspState::Off;
    GlobalCode.now_ns = nullptr;
    GlobalCode.save_after_format = nullptr;
    GlobalSettings = saved_settings;
    std::filesystem::remove_all(dir);
  }

  // Frames until `done`, waiting on the server's output between them.
  template <typename Done>
  bool Pump(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      Code_LspFrame(&state);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (GlobalCode.lsp.client.process.stdout_open()) GlobalCode.lsp.client.process.poll_stdout(50);
    }
  }
  bool HasLog(Editor_LogLevel level, const std::string& text) const {
    for (const LogEntry& e : state.log)
      if (e.level == level && e.message == text) return true;
    return false;
  }

  std::filesystem::path dir;
  std::string file;
  Editor_Settings saved_settings;
  EditorState state;
  Code_Doc* doc = nullptr;
  int64_t clock_ns = 1'000'000'000;
};

TEST_F(CodeFormatSave, TheReplysEditsAreAppliedBeforeTheSave) {
  Json edit = {{"range", {{"start", {{"line", 0}, {"character", 1}}}, {"end", {{"line", 0}, {"character", 2}}}}},
               {"newText", " = "}};
  Start(Json::array({{{"result", Json::array({edit})}}}));
  Code_CmdSave(&state, doc);
  EXPECT_EQ(ReadText(file), "x=1\n");  // waits for the reply
  ASSERT_TRUE(Pump([] { return GlobalCode.save_after_format == nullptr; }));
  EXPECT_EQ(ReadText(file), "x = 10\n");
  EXPECT_FALSE(code_doc_modified(*doc));
}

TEST_F(CodeFormatSave, NoReplyWithinTwoSecondsSavesUnformattedWithAWarning) {
  Start(Json::array({{{"noreply", true}}}));
  Code_CmdSave(&state, doc);
  Code_LspFrame(&state);
  clock_ns += FORMAT_SAVE_WAIT_NS - 1;
  Code_LspFrame(&state);
  EXPECT_EQ(ReadText(file), "x=1\n");  // still waiting
  clock_ns += 1;
  Code_LspFrame(&state);
  EXPECT_EQ(ReadText(file), "x=10\n");
  EXPECT_TRUE(HasLog(Editor_LogLevel::Warn,
                     "Saved main.lua without formatting: the language server did not answer within 2 s"));
}

TEST_F(CodeFormatSave, AServerThatDiesStillGetsTheFileSaved) {
  Start(Json::array({{{"crash", 3}}}));
  Code_CmdSave(&state, doc);
  ASSERT_TRUE(Pump([] { return GlobalCode.save_after_format == nullptr; }));
  EXPECT_EQ(ReadText(file), "x=10\n");
  EXPECT_TRUE(HasLog(Editor_LogLevel::Warn, "Saved main.lua without formatting: the language server stopped"));
}

}  // namespace
