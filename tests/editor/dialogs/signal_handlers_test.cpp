// Generated signal handlers written into and removed from game scripts open
// in the code editor.

#include "editor/dialogs/signal_handlers.h"

#include <gtest/gtest.h>

#include "editor/code/code_docs.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "tests/test_dirs.h"

namespace {

class SignalHandlers : public testing::Test {
 protected:
  void SetUp() override {
    dir = Test_TempDir("tovek_signal_handlers_");
    state.projectDir = dir.string();
    // The remove request is shared state outside the fixture's EditorState. Resetting it keeps a
    // pending removal prompt from one test out of the next.
    Signals_RemoveRequest() = {};
  }
  void TearDown() override {
    // Code documents are shared across tests, so all of them are closed before their files are
    // deleted.
    Code_CloseAll();
    std::filesystem::remove_all(dir);
  }
  // Write and Read address the same script, scripts/player.lua, inside this test's directory.
  std::string Write(const std::string& text) { return WriteText((dir / "scripts/player.lua").string(), text); }
  std::string Read() const { return ReadText((dir / "scripts/player.lua").string()); }
  // Only an entry whose level and whole message both match counts.
  bool Logged(Editor_LogLevel level, const std::string& text) const {
    for (const LogEntry& e : state.log)
      if (e.level == level && e.message == text) return true;
    return false;
  }

  std::filesystem::path dir;
  EditorState state;
};

TEST_F(SignalHandlers, AddWritesTheHandlerBeforeTheReturnLineAndSaves) {
  struct Row {
    const char* before;
    Signal_Handler handler;
    const char* after;
  };
  const Row rows[] = {
      // Code right above "return" gets a blank line first.
      {"local Player = {}\nreturn Player\n",
       {"scripts/player.lua", "on_main_camera_child_added", "child_added", "MainCamera", "child", "A child joined"},
       "local Player = {}\n\n---Signal: MainCamera.child_added - A child joined\n---@param child any\n"
       "---@param source Node\nfunction Player:on_main_camera_child_added(child, source)\n    \nend\n\nreturn Player\n"},
      // A blank line above stays single; no argument gives "_".
      {"local Player = {}\n\nreturn Player\n",
       {"scripts/player.lua", "on_door_opened", "opened", "Door", "", ""},
       "local Player = {}\n\n---Signal: Door.opened\n---@param source Node\nfunction Player:on_door_opened(_, source)\n"
       "    \nend\n\nreturn Player\n"},
      // Tab-indented scripts get a tab body.
      {"local Player = {}\nfunction Player:a()\n\treturn 1\nend\nreturn Player",
       {"scripts/player.lua", "on_x", "x", "X", "", ""},
       "local Player = {}\nfunction Player:a()\n\treturn 1\nend\n\n---Signal: X.x\n---@param source Node\n"
       "function Player:on_x(_, source)\n\t\nend\n\nreturn Player"},
  };
  // Each row rewrites the file and then closes every document, so the next row opens the script
  // afresh instead of reusing the previous buffer.
  for (const Row& r : rows) {
    Write(r.before);
    Code_AddSignalHandler(&state, r.handler);
    EXPECT_EQ(Read(), r.after) << r.before;
    const Code_Doc* doc = Code_ActiveDoc();
    ASSERT_NE(doc, nullptr);
    // An unmodified document means the handler was saved to disk, not just inserted into the
    // buffer.
    EXPECT_FALSE(code_doc_modified(*doc));
    Code_CloseAll();
  }
  // Only the second row's message is checked. The name Player appears nowhere in the handler, so
  // it comes from the script's return line.
  EXPECT_TRUE(Logged(Editor_LogLevel::Info, "Added Player:on_door_opened to scripts/player.lua"));
}

TEST_F(SignalHandlers, AnExistingMethodIsNotWrittenTwiceAndNoClassOnlyWarns) {
  const std::string text = "local Player = {}\nfunction Player:on_hit(_, source)\n  x()\nend\nreturn Player\n";
  Write(text);
  Code_AddSignalHandler(&state, {"scripts/player.lua", "on_hit", "hit", "Enemy", "", ""});
  EXPECT_EQ(Read(), text);
  EXPECT_EQ(Code_ActiveDoc()->buffer.cursors[0].line, 2);
  Code_CloseAll();
  // "return {}" names no module, so nothing is written and only a warning is logged.
  Write("return {}\n");
  Code_AddSignalHandler(&state, {"scripts/player.lua", "on_hit", "hit", "Enemy", "", ""});
  EXPECT_EQ(Read(), "return {}\n");
  EXPECT_TRUE(Logged(Editor_LogLevel::Warn, "scripts/player.lua doesn't end with `return <Module>`; add on_hit yourself"));
}

TEST_F(SignalHandlers, AnEditedScriptKeepsTheHandlerUnsaved) {
  Write("local Player = {}\nreturn Player\n");
  Code_Doc* doc = Editor_OpenScript(&state, "scripts/player.lua");
  // The edit is inserted as its own undo group, so the document is modified before the handler is
  // added.
  buffer_insert_text(&doc->buffer, 0, 0, "-- x\n", buffer_begin_group(&doc->buffer));
  Code_AddSignalHandler(&state, {"scripts/player.lua", "on_x", "x", "X", "", ""});
  // The unsaved edit keeps the handler in the buffer only, and the file on disk still holds the
  // old text.
  EXPECT_TRUE(code_doc_modified(*doc));
  EXPECT_EQ(Read(), "local Player = {}\nreturn Player\n");
  EXPECT_NE(buffer_to_string(&doc->buffer).find("function Player:on_x(_, source)"), std::string::npos);
}

TEST_F(SignalHandlers, RemoveTakesAnEmptyHandlerWithItsCommentsAndOneBlankLine) {
  struct Row {
    const char* before;
    const char* after;
  };
  const Row rows[] = {
      {"local Player = {}\n\n---Signal: Door.opened\n---@param source Node\nfunction Player:on_door_opened(_, source)\n"
       "    -- nothing yet\nend\n\nreturn Player\n",
       "local Player = {}\n\nreturn Player\n"},
      // No blank line after: the blank line above goes instead.
      {"local Player = {}\n\nfunction Player.on_door_opened(_, source)\nend\nreturn Player\n",
       "local Player = {}\nreturn Player\n"},
      // The method that ends the text takes the line break before it.
      {"local Player = {}\nreturn Player\n\nfunction Player:on_door_opened()\nend", "local Player = {}\nreturn Player"},
  };
  for (const Row& r : rows) {
    Write(r.before);
    // The path uses a backslash and still resolves to the same script. Force is false, and empty
    // handlers need no confirmation.
    EXPECT_TRUE(Code_RemoveSignalHandler(&state, "scripts\\player.lua", "on_door_opened", false)) << r.before;
    EXPECT_EQ(Read(), r.after) << r.before;
    Code_CloseAll();
  }
  // An unknown script returns false.
  EXPECT_FALSE(Code_RemoveSignalHandler(&state, "scripts/missing.lua", "on_door_opened", false));
}

TEST_F(SignalHandlers, AHandlerWithCodeAsksFirstAndForceRemovesIt) {
  const std::string text = "local Player = {}\nfunction Player:on_hit(_, source)\n  self:die()\nend\n\nreturn Player\n";
  Write(text);
  // The body holds real code, so a removal without force refuses, leaves the file unchanged and
  // opens the confirmation request for that method.
  EXPECT_FALSE(Code_RemoveSignalHandler(&state, "scripts/player.lua", "on_hit", false));
  EXPECT_EQ(Read(), text);
  EXPECT_TRUE(Signals_RemoveRequest().open);
  EXPECT_EQ(Signals_RemoveRequest().method, "on_hit");
  EXPECT_TRUE(Code_RemoveSignalHandler(&state, "scripts/player.lua", "on_hit", true));
  // The blank line that followed the handler is removed with it.
  EXPECT_EQ(Read(), "local Player = {}\nreturn Player\n");
  EXPECT_TRUE(Logged(Editor_LogLevel::Info, "Removed Player:on_hit from scripts/player.lua"));
}

TEST_F(SignalHandlers, RemovingKeepsTheVisibleTab) {
  WriteText((dir / "scripts/other.lua").string(), "return {}\n");
  Write("local Player = {}\nfunction Player:on_hit()\nend\nreturn Player\n");
  // other.lua is opened last, so it is the visible tab while the handler is removed from
  // player.lua.
  ASSERT_NE(Editor_OpenScript(&state, "scripts/other.lua"), nullptr);
  EXPECT_TRUE(Code_RemoveSignalHandler(&state, "scripts/player.lua", "on_hit", false));
  EXPECT_EQ(Code_ActiveDoc()->name, "scripts/other.lua");
}

}  // namespace
