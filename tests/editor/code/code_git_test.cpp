// The git change gutter: the line diff's marks on a table of edits, a real
// repository read through `git`, the typing pause on the code editor's
// clock, files with no committed version, and Next/Previous Change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "editor/code/code_docs.h"
#include "editor/code/code_git.h"
#include "editor/code/code_history.h"
#include "editor/shell/editor_state.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Turns each line into its code_line_hash, one hash per line in the same order.
// code_git_diff_hashes only ever sees these hashes, never the text.
std::vector<uint64_t> Hashes(const std::vector<std::string>& lines) {
  std::vector<uint64_t> out;
  for (const std::string& l : lines) out.push_back(code_line_hash(l));
  return out;
}

// "line:kind" (1-based) sorted by line.
std::string Describe(std::vector<Code_Change_Mark> marks) {
  std::stable_sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  std::string out;
  for (const Code_Change_Mark& m : marks) out += (out.empty() ? "" : ",") + std::to_string(m.line + 1) + ":" + code_change_kind(m);
  return out;
}

// One diff case: the committed lines, the current lines, and the Describe string the marks must
// give. `what` names the case in failure messages.
struct DiffCase {
  const char* what;
  std::vector<std::string> head, now;
  const char* marks;
};

TEST(CodeGitDiff, MarksOfEachKindOfEdit) {
  const std::vector<std::string> base = {"a", "b", "c", "d", "e", "f"};
  const DiffCase cases[] = {
      {"unchanged", base, base, ""},
      {"two appended", base, {"a", "b", "c", "d", "e", "f", "g", "h"}, "7:added,8:added"},
      {"one changed", base, {"a", "b", "X", "d", "e", "f"}, "3:modified"},
      {"three deleted", base, {"a", "e", "f"}, "2:deleted"},
      {"deleted at the end", base, {"a", "b", "c"}, "4:deleted"},
      {"two replaced by three", base, {"a", "X", "Y", "Z", "d", "e", "f"}, "2:modified,3:modified,4:added"},
      {"inserted at the start", base, {"new", "a", "b", "c", "d", "e", "f"}, "1:added"},
      {"from nothing", {}, {"a", "b"}, "1:added,2:added"},
      {"carriage returns ignored", {"a", "b"}, {"a\r", "b\r\r"}, ""},
  };
  for (const DiffCase& c : cases) {
    std::vector<Code_Change_Mark> marks;
    // Every row is within both limits, so the diff must succeed, even for identical or empty
    // input.
    EXPECT_TRUE(code_git_diff_hashes(Hashes(c.head), Hashes(c.now), &marks)) << c.what;
    EXPECT_EQ(Describe(marks), c.marks) << c.what;
  }
}

TEST(CodeGitDiff, TooLargeOrTooDifferentTextsGetNoMarks) {
  // 20,001 identical lines are refused, so the size limit applies before any edit is counted.
  std::vector<std::string> big(20001, "x");
  std::vector<Code_Change_Mark> marks;
  EXPECT_FALSE(code_git_diff_hashes(Hashes(big), Hashes(big), &marks));
  EXPECT_TRUE(marks.empty());
  // 9,000 lines replaced by 9,000 others need 18,000 edits: past the cut-off.
  std::vector<std::string> a, b;
  // The comma operator fills both vectors in one statement. No line of `a` equals any line of `b`,
  // so there is no common line to match.
  for (int i = 0; i < 9000; ++i) a.push_back("a" + std::to_string(i)), b.push_back("b" + std::to_string(i));
  EXPECT_FALSE(code_git_diff_hashes(Hashes(a), Hashes(b), &marks));
  EXPECT_TRUE(marks.empty());
  // 2,000 changed lines need 4,000 edits: they still fit.
  a.resize(2000), b.resize(2000);
  EXPECT_TRUE(code_git_diff_hashes(Hashes(a), Hashes(b), &marks));
  // Each deleted-plus-inserted pair becomes one modified mark: 4,000 edits give 2,000 marks.
  EXPECT_EQ(marks.size(), 2000u);
  // One more: 4,002 edits, one past the cut-off.
  a.push_back("a-last"), b.push_back("b-last");
  EXPECT_FALSE(code_git_diff_hashes(Hashes(a), Hashes(b), &marks));
  // The vector held 2,000 marks from the call before, so a refused diff clears stale marks rather
  // than leaving them.
  EXPECT_TRUE(marks.empty());
}

TEST(CodeGitDiff, ManySpreadEditsKeepTheSearchsMemoryToTheEditCountSquared) {
  // Every fifth line of 10,000 changed: nothing to trim at the ends, 4,000
  // edits. Copying the whole diagonal array on each pass would take over
  // 600 MB; the saved diagonals stay near 64 MB.
  std::vector<std::string> head, now;
  for (int i = 0; i < 10000; ++i) {
    head.push_back("line " + std::to_string(i));
    now.push_back(i % 5 == 0 ? "changed " + std::to_string(i) : head.back());
  }
  std::vector<Code_Change_Mark> marks;
  size_t bytes = 0;
  ASSERT_TRUE(code_git_diff_hashes(Hashes(head), Hashes(now), &marks, &bytes));
  EXPECT_EQ(marks.size(), 2000u);
  EXPECT_EQ(std::count_if(marks.begin(), marks.end(),
                          [](const Code_Change_Mark& m) { return std::string(code_change_kind(m)) == "modified"; }),
            2000);
  // One pass for each edit count from 0 to 4,000 gives 4,001 passes. The bound 4,001² × 4 bytes is
  // 64,032,004 bytes.
  const size_t passes = 4001;
  EXPECT_LE(bytes, passes * passes * sizeof(int32_t));
  // A non-zero count shows the out-parameter was actually filled in.
  EXPECT_GT(bytes, 0u);
}

// Gives each test its own project directory and hands GlobalCode.now_ns a clock that returns the
// member `now`. Tests move time forward by changing `now` instead of sleeping.
class CodeGit : public testing::Test {
 protected:
  CodeGit() {
    dir = Test_TempDir("tovek_code_git_");
    state.projectDir = dir.string();
    // The lambda captures `this`, so the destructor must clear the hook before the fixture is
    // gone.
    GlobalCode.now_ns = [this] { return now; };
  }
  ~CodeGit() override {
    // Documents, and with them any git job, are closed before the clock hook, the program name and
    // the directory go. One test points codeGitProgram at another path, so it is reset here.
    Code_CloseAll();
    GlobalCode.now_ns = nullptr;
    codeGitProgram = "git";
    fs::remove_all(dir);
  }
  void Write(const std::string& name, const std::string& text) {
    // Binary mode writes "\n" unchanged on every platform.
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  void Git(const std::string& args) {
    // -C runs git inside the project directory. The -c options give a commit identity, so `commit`
    // works without any user configuration. Output is discarded and only the exit status is
    // checked.
    const std::string cmd = "git -C '" + dir.string() + "' -c user.name=Test -c user.email=test@example.com " + args +
                            " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // Opens the script and waits for its read of HEAD to end.
  Code_Doc* Open(const std::string& name) {
    Code_Doc* doc = Editor_OpenScript(&state, name);
    // Waits on the job's done flag, so the git state the test asserts on is settled. A document
    // with no job returns at once.
    if (doc != nullptr && doc->git.job != nullptr) doc->git.job->done.wait(false);
    return doc;
  }
  std::string Marks(Code_Doc* doc) { return Describe(Code_ChangedLines(doc)); }
  // The marks once typing has paused: the edit is seen, then 250 ms pass.
  std::string MarksAfterPause(Code_Doc* doc) {
    // The first call makes the edit seen; the second runs 251 ms later, just past the 250 ms
    // pause, and returns the recomputed marks.
    Code_ChangedLines(doc);
    now += 251'000'000;
    return Marks(doc);
  }

  fs::path dir;
  EditorState state;
  // The clock starts at 1 s in nanoseconds.
  int64_t now = 1'000'000'000;
};

TEST_F(CodeGit, ACommittedScriptShowsItsEditsAfterTypingPauses) {
  Write("a.lua", "one\ntwo\nthree\nfour\n");
  Git("init -q");
  Git("add a.lua");
  Git("commit -q -m first");
  Code_Doc* doc = Open("a.lua");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Marks(doc), "");
  // A file that is committed and read from HEAD ends in Ready.
  EXPECT_EQ(doc->git.state, Code_Git_State::Ready);

  code_replace_text(doc, "one\nTWO\nthree\nfour\nfive\n");
  now += 100'000'000;  // still typing: the old marks stay
  EXPECT_EQ(Marks(doc), "");
  now += 251'000'000;
  EXPECT_EQ(Marks(doc), "2:modified,5:added");

  // Next Change walks the stops and wraps.
  Code_CmdNextChange(+1);
  EXPECT_EQ(doc->buffer.cursors.back().line, 1);
  Code_CmdNextChange(+1);
  EXPECT_EQ(doc->buffer.cursors.back().line, 4);
  Code_CmdNextChange(+1);
  EXPECT_EQ(doc->buffer.cursors.back().line, 1);
  Code_CmdNextChange(-1);
  EXPECT_EQ(doc->buffer.cursors.back().line, 4);

  // Only a missing final line feed: no marks.
  code_replace_text(doc, "one\ntwo\nthree\nfour");
  now += 300'000'000;
  // As in MarksAfterPause: this call sees the edit, and the second waits out the pause.
  Code_ChangedLines(doc);
  now += 300'000'000;
  EXPECT_EQ(Marks(doc), "");
}

TEST_F(CodeGit, EachEditOfACommittedScriptGivesItsMarks) {
  const std::string base = "a\nb\nc\nd\ne\nf\n";
  Write("a.lua", base);
  Git("init -q");
  Git("add a.lua");
  Git("commit -q -m first");
  Code_Doc* doc = Open("a.lua");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Marks(doc), "");
  ASSERT_EQ(doc->git.state, Code_Git_State::Ready);
  const struct {
    const char* what;
    const char* text;
    const char* marks;
  } cases[] = {
      {"two lines appended", "a\nb\nc\nd\ne\nf\ng\nh\n", "7:added,8:added"},
      {"one line changed", "a\nb\nX\nd\ne\nf\n", "3:modified"},
      {"three lines deleted", "a\ne\nf\n", "2:deleted"},
      {"no final line feed", "a\nb\nc\nd\ne\nf", ""},
      {"carriage returns", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n", ""},
      {"unchanged", base.c_str(), ""},
  };
  for (const auto& c : cases) {
    code_replace_text(doc, c.text);
    EXPECT_EQ(MarksAfterPause(doc), c.marks) << c.what;
  }
  code_replace_text(doc, "a\nb\nc\nd\ne\nf\ng\nh\n");
  // Comma expression: the first call sees the edit, the clock jumps 251 ms, and the second call's
  // marks become the value.
  const std::vector<Code_Change_Mark> marks = (Code_ChangedLines(doc), now += 251'000'000, Code_ChangedLines(doc));
  ASSERT_EQ(marks.size(), 2u);
  for (const Code_Change_Mark& m : marks) {
    // The RGBA that each of the two added marks must carry.
    const float want[4] = {0.298f, 0.808f, 0.553f, 0.9f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(m.colour[i], want[i]);
  }
}

TEST_F(CodeGit, WithoutGitOnThePathTheStateIsNone) {
  Write("a.lua", "x\n");
  Git("init -q");
  Git("add a.lua");
  Git("commit -q -m first");
  const char* path = std::getenv("PATH");
  const std::string saved = path != nullptr ? path : "";
  fs::create_directories(dir / "empty");
  ::setenv("PATH", (dir / "empty").c_str(), 1);
  Code_Doc* doc = Open("a.lua");
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Marks(doc), "");
  EXPECT_EQ(doc->git.state, Code_Git_State::None);
}

// Three ways to reach None: no repository, a repository where the file is untracked, and
// codeGitProgram naming a program that does not exist.
TEST_F(CodeGit, NoRepositoryAnUncommittedFileOrNoGitEndsInNone) {
  Write("out.lua", "x\n");
  Code_Doc* doc = Open("out.lua");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Marks(doc), "");
  EXPECT_EQ(doc->git.state, Code_Git_State::None);
  Code_CloseAll();

  Git("init -q");
  Write("new.lua", "y\n");
  doc = Open("new.lua");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Marks(doc), "");
  EXPECT_EQ(doc->git.state, Code_Git_State::None);
  Code_CloseAll();

  Git("add new.lua");
  Git("commit -q -m c");
  // codeGitProgram replaces the program name used for the HEAD read; the fixture destructor sets
  // it back to "git".
  codeGitProgram = (dir / "no-such-git").string();
  doc = Open("new.lua");
  ASSERT_NE(doc, nullptr);
  Code_ChangedLines(doc);
  EXPECT_EQ(doc->git.state, Code_Git_State::None);
}

TEST_F(CodeGit, ClosingWithAJobPendingJoinsIt) {
  Write("a.lua", "x\n");
  // Editor_OpenScript is called directly, not through Open, so the HEAD read may still be running
  // when everything closes. Destroying a joinable std::thread calls std::terminate.
  ASSERT_NE(Editor_OpenScript(&state, "a.lua"), nullptr);
  Code_CloseAll();  // must not end the process with a running thread
  SUCCEED();
}

}  // namespace
