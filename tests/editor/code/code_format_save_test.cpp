// Saving with formatting first, against the fake language server: a reply's
// edits are applied before the save; no reply within 2 s of the injected
// clock, or a server that dies, still saves the text as it is with a warning.

#include <gtest/gtest.h>

#include "tests/editor/code/code_lsp_support.h"

namespace {

class CodeFormatSave : public Code_LspFixture {
 protected:
  void Start(const Json& formatting_steps) {
    Code_LspFixture::Start({{"textDocument/formatting", formatting_steps}}, {{"main.lua", "x=1\n"}});
    if (HasFatalFailure()) return;
    file = (dir / "main.lua").string();
    GlobalSettings.format_on_save = true;
    buffer_insert_text(&doc->buffer, 0, 3, "0", buffer_begin_group(&doc->buffer));  // "x=10"
  }
  std::string file;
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
