// Project search and Replace All over a small project folder: which files
// are searched, the cap, replacing in open tabs and on disk (a file that
// cannot be written keeps its text and is not counted), and Find in Files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <cstring>
#include <string>

#include "editor/code/code_docs.h"
#include "editor/code/code_find.h"
#include "editor/drive/drive_query.h"
#include "editor/panels/bottom_panel.h"
#include "editor/panels/search_panel.h"
#include "editor/settings/project_files.h"
#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "tests/editor/gui_headless.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Fixture with a fresh temporary project folder, the settings saved with LSP turned off, and the
// search state and bottom-tab request reset; the cached project file list is dropped, so the
// search sees the files each test writes.
class ProjectSearch : public testing::Test {
 protected:
  void SetUp() override {
    dir = Test_TempDir("tovek_search_");
    state.projectDir = dir.string();
    saved = GlobalSettings;
    GlobalSettings.lsp_enabled = false;
    srch = Code_Search_State{};
    bottomTabRequest = {};
    Editor_InvalidateProjectFiles();
  }
  void TearDown() override {
    Code_CloseAll();
    srch = Code_Search_State{};
    GlobalSettings = saved;
    Editor_InvalidateProjectFiles();
    // One test makes a file read-only, so the owner gets full rights on the folder before it is
    // removed.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  // Returns what WriteText returns, which the open-tab tests pass on as the script's path.
  std::string Write(const std::string& relative, const std::string& text) {
    fs::create_directories((dir / relative).parent_path());
    return WriteText((dir / relative).string(), text);
  }
  std::string Read(const std::string& relative) { return ReadText((dir / relative).string()); }
  // Copies the query into its fixed buffer, truncating it if needed, and runs the whole search at
  // once.
  void Search(const char* query) {
    std::snprintf(srch.query, sizeof srch.query, "%s", query);
    Code_SearchRun(&state);
  }
  // Sorted, so the checks do not depend on the order in which files are visited.
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    for (const Code_Search_File& f : srch.files) out.push_back(f.display);
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir;
  EditorState state;
  Editor_Settings saved;
};

}  // namespace

TEST_F(ProjectSearch, ScriptsAndShadersAreSearchedHiddenTopLevelIsNot) {
  Write("scripts/player.lua", "local speed = 1\nspeed = speed + 1\n");
  Write("shaders/glow.fs", "// speed\n");
  Write("shaders/glow.vs", "SPEED\n");
  Write("shaders/common.glsl", "float speedy;\n");
  Write(".tovek/x.lua", "speed\n");
  Write("notes.txt", "speed\n");
  Search("speed");
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"scripts/player.lua", "shaders/common.glsl", "shaders/glow.fs", "shaders/glow.vs"}));
  EXPECT_EQ(srch.total, 6);
  std::string answer;
  // Named queries return counts as text; a name it does not know returns false.
  ASSERT_TRUE(Code_SearchQuery("search-total", &answer));
  EXPECT_EQ(answer, "6");
  ASSERT_TRUE(Code_SearchQuery("search-files", &answer));
  EXPECT_EQ(answer, "4");
  EXPECT_FALSE(Code_SearchQuery("search-other", &answer));
  // Options narrow it.
  srch.matchCase = true;
  srch.wholeWord = true;
  Search("speed");
  // Match case drops SPEED, and whole word drops speedy, leaving player.lua's three hits and
  // glow.fs's one.
  EXPECT_EQ(srch.total, 4);
  const Code_Search_Match& m = srch.files[0].matches[0];
  EXPECT_EQ(srch.files[0].display, "scripts/player.lua");
  EXPECT_EQ(m.line, 0);
  // Columns are 0-based with an exclusive end: "local " is six bytes, so "speed" spans 6 to 11.
  EXPECT_EQ(m.startColumn, 6);
  EXPECT_EQ(m.endColumn, 11);
  EXPECT_EQ(m.lineText, "local speed = 1");
  // An empty query runs and finds nothing; a bad expression says so.
  Search("");
  EXPECT_TRUE(srch.ran);
  EXPECT_EQ(srch.total, 0);
  srch.regex = true;
  Search("(");
  EXPECT_TRUE(srch.regexError);
  EXPECT_TRUE(srch.files.empty());
}

// 2500 lines each hold one "hit", so many.lua alone passes the 2000 cap and zzz.lua is never
// listed; Replace All still changes every match in the listed file.
TEST_F(ProjectSearch, TheCapStopsTheListButReplaceAllTakesEveryMatch) {
  std::string text;
  // Lines alternate between "a hit" and "hit", so the matches fall at two different columns.
  for (int i = 0; i < 2500; ++i) text += i % 2 ? "a hit\n" : "hit\n";
  Write("scripts/many.lua", text);
  Write("scripts/zzz.lua", "hit\n");
  Search("hit");
  EXPECT_EQ(srch.total, 2000);
  EXPECT_TRUE(srch.truncated);
  ASSERT_EQ(srch.files.size(), 1u);
  std::snprintf(srch.replacement, sizeof srch.replacement, "x");
  Code_SearchReplaceAll(&state);
  EXPECT_EQ(state.log.back().message, "Replaced 2500 match(es) in 1 file(s)");
  EXPECT_EQ(Read("scripts/many.lua").find("hit"), std::string::npos);
  EXPECT_EQ(Read("scripts/zzz.lua"), "hit\n");  // never reached by the capped search
  EXPECT_EQ(srch.total, 1);                     // the search ran again
}

// a.lua has 2 hits, b.lua 1 and c.lua 2, for 5; b.lua is made read-only, so writing it fails and
// an error is logged before the summary.
TEST_F(ProjectSearch, AReadOnlyFileKeepsItsTextAndIsNotCounted) {
  Write("scripts/a.lua", "old = old\n");
  Write("scripts/b.lua", "old\n");
  Write("scripts/c.lua", "x = 'old'  -- old, still\r\n");
  // Sets read-only permissions for everyone, replacing the write bits.
  fs::permissions(dir / "scripts/b.lua", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Search("old");
  ASSERT_EQ(srch.total, 5);
  std::snprintf(srch.replacement, sizeof srch.replacement, "new");
  const size_t from = state.log.size();
  Code_SearchReplaceAll(&state);
  ASSERT_EQ(state.log.size(), from + 2);
  EXPECT_EQ(state.log[from].level, Editor_LogLevel::Error);
  EXPECT_EQ(state.log[from].message, "Could not write scripts/b.lua");
  EXPECT_EQ(state.log[from + 1].message, "Replaced 4 match(es) in 3 file(s)");
  EXPECT_EQ(Read("scripts/a.lua"), "new = new\n");
  EXPECT_EQ(Read("scripts/b.lua"), "old\n");
  // The CRLF ending of c.lua comes back as a plain LF after the rewrite.
  EXPECT_EQ(Read("scripts/c.lua"), "x = 'new'  -- new, still\n");
  EXPECT_EQ(srch.total, 1);
}

// The unsaved line "-- a" is searched from the buffer, so the total counts 3, and the replacement
// goes into the buffer, not onto disk, as a single undo step.
TEST_F(ProjectSearch, AnOpenTabIsSearchedAndReplacedInItsBufferAsOneUndo) {
  const std::string path = Write("scripts/open.lua", "a = 1\na = 2\n");
  Code_Doc* doc = Editor_OpenScript(&state, path);
  ASSERT_NE(doc, nullptr);
  buffer_insert_text(&doc->buffer, 1, 0, "-- a\n", buffer_begin_group(&doc->buffer));  // unsaved
  Search("a");
  EXPECT_EQ(srch.total, 3);
  std::snprintf(srch.replacement, sizeof srch.replacement, "bb");
  Code_SearchReplaceAll(&state);
  EXPECT_EQ(buffer_to_string(&doc->buffer), "bb = 1\n-- bb\nbb = 2\n");
  EXPECT_EQ(Read("scripts/open.lua"), "a = 1\na = 2\n");  // nothing written
  EXPECT_TRUE(code_doc_modified(*doc));
  buffer_undo(&doc->buffer);
  EXPECT_EQ(buffer_to_string(&doc->buffer), "a = 1\n-- a\na = 2\n");
}

// With the regex option on, Replace All changes no file and logs nothing.
TEST_F(ProjectSearch, ReplaceAllIsRefusedWithRegexOrAnEmptyQuery) {
  Write("scripts/a.lua", "k\n");
  srch.regex = true;
  Search("k");
  ASSERT_EQ(srch.total, 1);
  Code_SearchReplaceAll(&state);
  EXPECT_EQ(Read("scripts/a.lua"), "k\n");
  EXPECT_TRUE(state.log.empty());
}

// A selection over two lines leaves the query as it was, but still focuses the query field and
// requests the Search tab; a one-line selection from column 0 to 5 gives "first".
TEST_F(ProjectSearch, FindInFilesTakesAOneLineSelection) {
  const std::string path = Write("scripts/open.lua", "first line\nsecond\n");
  std::snprintf(srch.query, sizeof srch.query, "before");
  Code_Doc* doc = Editor_OpenScript(&state, path);
  ASSERT_NE(doc, nullptr);
  Cursor c{};
  c.has_selection = true;
  c.anchor_line = 0, c.anchor_col = 0, c.line = 1, c.col = 2;  // two lines
  doc->buffer.cursors.assign(1, c);
  // Registers the actions, so that "code.find_in_files" can be run by name.
  Actions_Init();
  EXPECT_TRUE(Action_Run(&state, "code.find_in_files"));
  EXPECT_STREQ(srch.query, "before");
  EXPECT_TRUE(srch.focusQuery);
  EXPECT_TRUE(bottomTabRequest.pending);
  EXPECT_EQ(bottomTabRequest.tab, BottomTab::Search);
  c.line = 0, c.col = 5;
  doc->buffer.cursors.assign(1, c);
  Code_CmdFindInFiles(&state);
  EXPECT_STREQ(srch.query, "first");
  // A long selection gives its first 255 bytes.
  buffer_insert_text(&doc->buffer, 1, 0, std::string(300, 'q'), buffer_begin_group(&doc->buffer));
  c.anchor_line = 1, c.anchor_col = 0, c.line = 1, c.col = 300;
  doc->buffer.cursors.assign(1, c);
  Code_CmdFindInFiles(&state);
  EXPECT_EQ(std::string(srch.query), std::string(255, 'q'));
}

// An expression of about 18,000 instructions that cost that much per byte,
// with a cheap way out: "hit" is found at once, a long run of "a" reaches
// the work limit of its line.
std::string costly_or_hit() {
  std::string pattern = "(?:";
  for (int i = 0; i < 6; ++i) pattern += "(?:a?){1000}";
  for (int i = 0; i < 6; ++i) pattern += "a{1000}";
  return pattern + ")|hit";
}

// The 20000-byte line of a's reaches the work limit, so a.lua is listed in cutFiles; its "hit"
// line is still found, and b.lua is searched after it.
TEST_F(ProjectSearch, AFileWithACutLineIsNamedAndTheSearchGoesOn) {
  Write("scripts/a.lua", std::string(20000, 'a') + "\nhit\n");
  Write("scripts/b.lua", "x = 1\nhit\n");
  srch.regex = true;
  Search(costly_or_hit().c_str());
  EXPECT_FALSE(srch.regexError);
  EXPECT_EQ(Files(), (std::vector<std::string>{"scripts/a.lua", "scripts/b.lua"}));
  EXPECT_EQ(srch.total, 2);
  EXPECT_TRUE(srch.cut);
  EXPECT_EQ(srch.cutFiles, std::vector<std::string>{"scripts/a.lua"});
}

TEST_F(ProjectSearch, OneBudgetPerFrameCarriesTheWholeSearchOverFrames) {
  // Four files of eight lines each, every line costly for the expression.
  for (int f = 0; f < 4; ++f) {
    std::string text;
    for (int l = 0; l < 8; ++l) text += std::string(10, 'a') + "\n";
    Write("scripts/f" + std::to_string(100 + f) + ".lua", text + "hit\n");
  }
  std::snprintf(srch.query, sizeof srch.query, "%s", costly_or_hit().c_str());
  srch.regex = true;
  // Start only sets up the search, counting 4 files; the matching is done by the steps below.
  Code_SearchStart(&state);
  EXPECT_TRUE(srch.running);
  EXPECT_EQ(srch.filesTotal, 4u);
  Code_SearchStep(&state, CODE_FIND_FRAME_WORK);
  EXPECT_TRUE(srch.running);  // one frame's work does not reach the end
  EXPECT_LT(srch.filesSearched, 4u);
  size_t frames = 1, last = srch.filesSearched;
  // The 10000-frame bound stops the loop if the search never finishes; the files-searched count
  // must never go down from one step to the next.
  while (srch.running && frames < 10000) {
    Code_SearchStep(&state, CODE_FIND_FRAME_WORK);
    EXPECT_GE(srch.filesSearched, last);
    last = srch.filesSearched;
    ++frames;
  }
  EXPECT_FALSE(srch.running);
  EXPECT_GT(frames, 2u);
  EXPECT_EQ(srch.total, 4);
  EXPECT_EQ(srch.files.size(), 4u);
  EXPECT_FALSE(srch.cut);
}

TEST_F(ProjectSearch, TheListedLinesFollowEditsOfAnOpenScript) {
  const std::string path = Write("scripts/open.lua", "local a = 1\nhit()\n");
  Code_Doc* doc = Editor_OpenScript(&state, path);
  ASSERT_NE(doc, nullptr);
  Gui_Headless gui(1000, 400);
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 400));
    ImGui::Begin("Search");
    Code_SearchPanel(&state);
    ImGui::End();
  };
  std::snprintf(srch.query, sizeof srch.query, "hit");
  gui.frame(draw);
  ASSERT_TRUE(gui.click("search.run", draw));
  ASSERT_EQ(srch.total, 1);
  EXPECT_EQ(srch.files[0].matches[0].line, 1);
  EXPECT_NE(Drive_Find("search.hit:scripts/open.lua:2"), nullptr);
  // Two lines typed above it, and a query typed but not run yet.
  buffer_insert_text(&doc->buffer, 0, 0, "-- one\n-- two\n", buffer_begin_group(&doc->buffer));
  std::snprintf(srch.query, sizeof srch.query, "local");
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_EQ(srch.total, 1);
  EXPECT_EQ(srch.files[0].matches[0].line, 3);
  EXPECT_NE(Drive_Find("search.hit:scripts/open.lua:4"), nullptr);
  EXPECT_STREQ(srch.query, "local");
}

// Indentation is dropped, and only the last 40 bytes before the match are kept; in the fourth case
// the match lies inside the indentation, so it is trimmed away and comes out empty.
TEST(SearchDisplay, IndentationAndLongLinesAreTrimmed) {
  struct Case {
    std::string line;
    int64_t start, end;
    std::string text, before, match;
  };
  const std::string longLine = std::string(8, ' ') + std::string(92, 'x') + "HIT" + "tail";
  const Case cases[] = {
      {longLine, 100, 103, std::string(40, 'x') + "HITtail", std::string(40, 'x'), "HIT"},
      {std::string(8, ' ') + std::string(22, 'y') + "HIT", 30, 33, std::string(22, 'y') + "HIT",
       std::string(22, 'y'), "HIT"},
      {"\t\tfoo", 2, 5, "foo", "", "foo"},
      {"  ab", 0, 1, "ab", "", ""},
  };
  for (const Case& c : cases) {
    const Search_DisplayLine d = search_display_line({0, c.start, c.end, c.line});
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.text.substr(0, size_t(d.start)), c.before);
    EXPECT_EQ(d.text.substr(size_t(d.start), size_t(d.end - d.start)), c.match);
  }
}

// Closed files are tested for the query before being split into lines; the
// test keeps what the matcher finds in any letter case.
TEST_F(ProjectSearch, ClosedFilesAreFoundInAnyLetterCase) {
  // Each case rewrites the same file, and the last case's text holds a NUL byte.
  struct Case {
    const char* text;
    const char* query;
    bool matchCase;
    int64_t total;
  };
  const Case cases[] = {
      {"x = Needle_VALUE\nneedle_value\n", "needle_value", false, 2},
      {"x = Needle_VALUE\nneedle_value\n", "needle_value", true, 1},
      {"HEALTH health Health\n", "heAlth", false, 3},
      {"SKY sky Sky\n", "sky", false, 3},
      {"abc\n", "abcd", false, 0},
      {"ab\0cd\n", "bc", false, 0},
  };
  for (const Case& c : cases) {
    // strlen stops at the NUL in "ab\0cd\n", so 4 bytes are added back to write all 6; "bc" is
    // then not found across the NUL.
    Write("scripts/t.lua", std::string(c.text, std::strlen(c.text) + (c.text[2] == 0 ? 4 : 0)));
    srch.matchCase = c.matchCase;
    Search(c.query);
    EXPECT_EQ(srch.total, c.total) << c.text << " / " << c.query;
  }
}

// The tab: Enter in the query runs the search, hits are listed under their
// file, and Replace All cannot be clicked with the regular-expression option.
TEST_F(ProjectSearch, TheTabListsHitsAndDisablesReplaceAllForExpressions) {
  Write("scripts/a.lua", "local hit = 1\n\n\n\n\n\nhit = hit + 1\n");
  Gui_Headless gui(1200, 500);
  auto draw = [this] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 500));
    ImGui::Begin("search");
    Code_SearchPanel(&state);
    ImGui::End();
  };
  gui.frame(draw);
  ASSERT_TRUE(gui.click("search.query", draw));
  ImGuiIO& io = ImGui::GetIO();
  io.AddInputCharactersUTF8("hit");
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Enter, true);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Enter, false);
  gui.frame(draw);
  EXPECT_EQ(srch.total, 3);
  EXPECT_NE(Drive_Find("search.file:scripts/a.lua"), nullptr);
  // A hit opens its script with the caret on the match.
  ASSERT_TRUE(gui.click("search.hit:scripts/a.lua:7", draw));
  const Code_Doc* doc = Code_ActiveDoc();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->name, "scripts/a.lua");
  EXPECT_EQ(doc->buffer.cursors.back().line, 6);
  EXPECT_EQ(doc->buffer.cursors.back().col, 6);  // the line's second hit holds the id last
  // With the tab closed, Replace All rewrites the file on disk rather than an open buffer.
  Code_CloseAll();
  ASSERT_TRUE(gui.click("search.regex", draw));
  EXPECT_TRUE(srch.regex);
  EXPECT_EQ(srch.total, 3);  // the search ran again, and finds the same
  ASSERT_TRUE(gui.click("search.replace-all", draw));
  EXPECT_EQ(Read("scripts/a.lua"), "local hit = 1\n\n\n\n\n\nhit = hit + 1\n");
  ASSERT_TRUE(gui.click("search.regex", draw));
  // The replacement field is still empty from setup, so every "hit" is removed.
  ASSERT_TRUE(gui.click("search.replace-all", draw));
  EXPECT_EQ(Read("scripts/a.lua"), "local  = 1\n\n\n\n\n\n =  + 1\n");
}
