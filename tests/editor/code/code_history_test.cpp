// Local history snapshots on save, their listing and restoring (never from
// a snapshot that cannot be read), and new scripts from a template.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_history.h"
#include "editor/code/code_tab_menu.h"
#include "editor/code/new_script.h"
#include "editor/shell/editor_state.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a project whose scripts/player.lua holds "v0\n", and hands GlobalCode.wall_ms a
// clock that returns the member `ms`.
class CodeHistory : public testing::Test {
 protected:
  CodeHistory() {
    dir = Test_TempDir("tovek_code_history_");
    fs::create_directories(dir / "scripts");
    WriteText((dir / "scripts/player.lua").string(), "v0\n");
    state.projectDir = dir.string();
    GlobalCode.wall_ms = [this] { return ms; };
  }
  ~CodeHistory() override {
    Code_CloseAll();
    GlobalCode.wall_ms = nullptr;
    // `hist` is global state for the history panel; resetting it keeps one test's entries and
    // selection out of the next.
    hist = Code_History{};
    fs::remove_all(dir);
  }
  Code_Doc* Open() { return Editor_OpenScript(&state, "scripts/player.lua"); }
  void Save(Code_Doc* doc, const std::string& text) {
    code_replace_text(doc, text);
    // Each save moves the clock by 1 ms, so every snapshot gets its own millisecond in its file
    // name.
    ASSERT_TRUE(Code_SaveDoc(&state, doc));
    ms += 1;
  }
  // The history folder for scripts/player.lua: the relative path, with its slash written as a
  // double underscore.
  std::string Folder() const { return (dir / ".tovek/history/scripts__player.lua").string(); }

  fs::path dir;
  EditorState state;
  int64_t ms = 1735787045678;  // 2025-01-02 03:04:05.678 UTC
};

// Saves run at milliseconds 678 to 708, 31 in all. Only 30 are kept, so 679 to 708 remain, listed
// newest first. history_label turns a snapshot name into date and time without the milliseconds,
// and returns any other name unchanged.
TEST_F(CodeHistory, TheThirtyNewestSnapshotsAreKeptUnderTheirUtcTimes) {
  Code_Doc* doc = Open();
  ASSERT_NE(doc, nullptr);
  for (int i = 1; i <= 31; ++i) Save(doc, "v" + std::to_string(i) + "\n");
  const std::vector<std::string> names = history_list(Folder());
  ASSERT_EQ(names.size(), 30u);
  EXPECT_EQ(names.front(), "20250102-030405-708.lua");
  EXPECT_EQ(names.back(), "20250102-030405-679.lua");  // the first save's copy is gone
  EXPECT_EQ(ReadText(Folder() + "/" + names.front()), "v31\n");
  EXPECT_EQ(history_label(names.back()), "2025-01-02  03:04:05");
  EXPECT_EQ(history_label("old.lua"), "old.lua");
}

TEST_F(CodeHistory, RestoreIsOneUndoableEditAndNeverComesFromAnUnreadableSnapshot) {
  Code_Doc* doc = Open();
  Save(doc, "first\n");
  Save(doc, "second\n");
  code_replace_text(doc, "unsaved\n");
  Code_CmdLocalHistory(&state, doc);
  // Opening saves nothing, so only the "first" and "second" saves exist.
  ASSERT_EQ(hist.entries.size(), 2u);
  // The selection steps by one from the newest entry (0) to index 1, the "first\n" snapshot.
  code_history_select(&state, 1);
  ASSERT_TRUE(code_history_restore(&state));
  EXPECT_EQ(buffer_to_string(&doc->buffer), "first\n");
  // One undo brings back the whole unsaved text, so the restore went in as a single edit.
  buffer_undo(&doc->buffer);
  EXPECT_EQ(buffer_to_string(&doc->buffer), "unsaved\n");
  // A snapshot that cannot be read leaves the document as it is.
  fs::create_symlink(dir / "missing", Folder() + "/20990101-000000-000.lua");
  Code_CmdLocalHistory(&state, doc);
  ASSERT_EQ(hist.entries.size(), 3u);
  EXPECT_EQ(hist.selected, 0);
  EXPECT_FALSE(hist.loaded_ok);
  EXPECT_FALSE(code_history_restore(&state));
  EXPECT_EQ(buffer_to_string(&doc->buffer), "unsaved\n");
  code_history_select(&state, -1);  // Up from the first entry: the last
  EXPECT_EQ(hist.selected, 2);
}

TEST_F(CodeHistory, UndoAfterARestoreLeavesTheCaretAtTheChangeNotAtTheEnd) {
  Code_Doc* doc = Open();
  const std::string before = "local a = 1\nlocal b = 2\nlocal c = 3\nreturn a\n";
  Save(doc, "local a = 1\nlocal b = 20\nlocal c = 3\nreturn a\n");
  code_replace_text(doc, before);
  code_set_single_cursor(doc, {0, 3});
  Code_CmdLocalHistory(&state, doc);
  ASSERT_TRUE(code_history_restore(&state));
  EXPECT_EQ(buffer_to_string(&doc->buffer), "local a = 1\nlocal b = 20\nlocal c = 3\nreturn a\n");
  buffer_undo(&doc->buffer);
  EXPECT_EQ(buffer_to_string(&doc->buffer), before);
  ASSERT_EQ(doc->buffer.cursors.size(), 1u);
  EXPECT_EQ(doc->buffer.cursors[0].line, 1);
  EXPECT_EQ(doc->buffer.cursors[0].col, 11);
}

// code_replace_text on a bare document: the new text must be exact, and one undo must give back
// the old. Rows include empty text on either side and text that does not change.
TEST(CodeReplaceText, GivesTheNewTextAndUndoTheOld) {
  struct Row {
    const char* from;
    const char* to;
  };
  const Row rows[] = {
      {"x = \"\xC3\xA9\"\n", "x = \"\xC3\xA8\"\n"},  // the same lead byte, another character
      {"ab\ncd\n", "ab\nxcd\nef\n"},
      {"same\n", "same\n"},
      {"", "new\n"},
      {"old\n", ""},
  };
  for (const Row& r : rows) {
    // The document is not opened through the editor, so its buffer is set up and torn down by
    // hand.
    Code_Doc doc;
    buffer_init(&doc.buffer);
    buffer_set_text(&doc.buffer, r.from);
    code_replace_text(&doc, r.to);
    EXPECT_EQ(buffer_to_string(&doc.buffer), r.to) << r.from;
    buffer_undo(&doc.buffer);
    EXPECT_EQ(buffer_to_string(&doc.buffer), r.from) << r.to;
    buffer_destroy(&doc.buffer);
  }
}

TEST_F(CodeHistory, NoHistoryYetIsSaidAndOpensNothing) {
  Code_Doc* doc = Open();
  Code_CmdLocalHistory(&state, doc);
  // No save has happened yet, so there is no snapshot folder; the command only logs a message and
  // requests no panel.
  EXPECT_FALSE(hist.open_request);
  ASSERT_FALSE(state.log.empty());
  EXPECT_EQ(state.log.back().message, "No local history for scripts/player.lua yet (it is kept when you save)");
}

// $NAME$ takes the file's stem and $CLASS$ a derived name: "enemy_2" gives "Enemy2". The second
// "enemy" finds scripts/enemy.lua taken and gets the "_2" suffix.
TEST_F(CodeHistory, NewScriptsTakeAFreeNameAndOpenInsideTheFirstFunction) {
  const char* tpl = "local $CLASS$ = {}\n-- $NAME$\nfunction $CLASS$:ready()\nend\n";
  EXPECT_EQ(Editor_NewScript(&state, "enemy", tpl), "scripts/enemy.lua");
  EXPECT_EQ(Editor_NewScript(&state, "enemy", tpl), "scripts/enemy_2.lua");
  EXPECT_EQ(ReadText((dir / "scripts/enemy_2.lua").string()), "local Enemy2 = {}\n-- enemy_2\nfunction Enemy2:ready()\nend\n");
  EXPECT_EQ(state.log.back().message, "Created scripts/enemy_2.lua");
  // Each new script is opened as a document, so two are open.
  ASSERT_EQ(GlobalCode.docs.size(), 2u);
  EXPECT_EQ(Code_ActiveDoc()->buffer.cursors.back().line, 3);
  EXPECT_EQ(Editor_NewScript(&state, "plain", "return {}\n"), "scripts/plain.lua");
  EXPECT_EQ(Code_ActiveDoc()->buffer.cursors.back().line, 0);
}

TEST(CodeTabs, BulkClosesLeaveModifiedAndPinnedTabsOpen) {
  const auto dir = Test_TempDir("tovek_code_tabs_");
  EditorState state;
  state.projectDir = dir.string();
  for (const char* n : {"a.lua", "b.lua", "c.lua", "d.lua"}) {
    WriteText((dir / n).string(), "x\n");
    ASSERT_NE(Editor_OpenScript(&state, n), nullptr);
  }
  // b.lua is pinned and c.lua (below) is modified; bulk closes must leave both open.
  GlobalCode.docs[1]->pinned = true;
  // Inserting straight into the buffer marks c.lua modified without saving it.
  buffer_insert_text(&GlobalCode.docs[2]->buffer, 0, 0, "y", 1);  // c.lua modified
  GlobalCode.bulk_anchor = 0, GlobalCode.bulk_mode = 1;  // close to the right of a.lua
  // Mode 1 from anchor 0 closes tabs to the right of a.lua. Only d.lua goes: b.lua is pinned, and
  // c.lua is kept with a log line.
  code_bulk_close(&state);
  std::string open;
  for (const auto& d : GlobalCode.docs) open += d->name + " ";
  EXPECT_EQ(open, "a.lua b.lua c.lua ");
  EXPECT_EQ(state.log.back().message, "c.lua has unsaved changes; not closed");
  const size_t logged = state.log.size();
  GlobalCode.bulk_anchor = -2, GlobalCode.bulk_mode = 2;  // close saved: says nothing of c.lua
  code_bulk_close(&state);
  // Of a, b and c, only a.lua closes: b is pinned and c is modified, and this mode logs nothing
  // about c.
  EXPECT_EQ(GlobalCode.docs.size(), 2u);
  EXPECT_EQ(state.log.size(), logged);
  // The anchor is reset to -1 after the bulk close.
  EXPECT_EQ(GlobalCode.bulk_anchor, -1);
  Code_CloseAll();
  fs::remove_all(dir);
}

}  // namespace
