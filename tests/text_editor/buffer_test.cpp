/*
 * Tests the text buffer: splitting text into lines, loading and saving files (line endings, failed
 * writes, symbolic links), undo and redo grouping, raw edits with clamping, selection ranges,
 * change events with UTF-16 columns, and the edit span. Each test makes a Buffer with buffer_init,
 * drives it through the free buffer functions, and checks its public fields such as lines,
 * cursors, modified, version, path and the undo stack. The file tests work in a fresh folder made
 * by mkdtemp, which TempDir removes, with all its contents, when the test ends.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "text_editor/buffer/buffer.h"
#include "text_editor/buffer/commands.h"
#include "text_editor/buffer/fileio.h"

namespace {

// A copy of the lines, so EXPECT_EQ can compare them with a vector literal.
std::vector<std::string> lines_of(const Buffer& b) { return b.lines; }

// Binary mode, so carriage returns reach the comparison as written. A missing file reads as "".
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct TempDir {
  std::filesystem::path dir;
  TempDir() {
    // mkdtemp overwrites the XXXXXX in place and creates a folder with a unique name, so the
    // template must be a writable array.
    char tmpl[] = "/tmp/tovek_text_XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(dir); }
  std::string file(const char* name) const { return (dir / name).string(); }
};

}  // namespace

// Only "\n" and "\r\n" split lines. A lone '\r', even at the end, stays in its line, so "x\r\r\n"
// gives "x\r" and then an empty line. A final line break leaves an empty last line, and joining
// {"a", ""} gives back "a\n".
TEST(TextBuffer, SetTextSplitsLines) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {"a\n", {"a", ""}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb", {"a\rb"}},
      {"a\r", {"a\r"}},
      {"x\r\r\n", {"x\r", ""}},
      {"a\rb\rc\r", {"a\rb\rc\r"}},
      {"x\n\ny", {"x", "", "y"}},
  };
  for (const Case& c : cases) {
    Buffer b;
    buffer_init(&b);
    buffer_set_text(&b, c.text);
    EXPECT_EQ(lines_of(b), c.lines) << c.text;
    ASSERT_EQ(b.cursors.size(), 1u);
    EXPECT_EQ(b.cursors[0].line, 0);
    EXPECT_EQ(b.cursors[0].col, 0);
    EXPECT_FALSE(b.modified);
  }
  Buffer b;
  b.lines = {"a", ""};
  EXPECT_EQ(buffer_to_string(&b), "a\n");
}

// The CR LF file loads without its '\r' bytes. The "-" is typed at the caret, 0:0. The save joins
// lines with '\n' and adds no break after the last line, "return a".
TEST(TextBuffer, CrlfFileSavesWithLfOnlyAndNoFinalNewline) {
  TempDir tmp;
  std::string path = tmp.file("crlf.lua");
  {
    std::ofstream out(path, std::ios::binary);
    out << "local a = 1\r\nprint(a)\r\nreturn a";
  }
  Buffer b;
  buffer_init(&b);
  ASSERT_TRUE(buffer_load_file(&b, path));
  EXPECT_EQ(b.path, path);
  buffer_type_text(&b, "-");
  EXPECT_TRUE(b.modified);
  ASSERT_TRUE(buffer_save_file(&b, path));
  EXPECT_FALSE(b.modified);
  EXPECT_EQ(slurp(path), "-local a = 1\nprint(a)\nreturn a");
}

// Carriage returns that are not part of a CR LF line break are text: a file
// opened and saved without an edit keeps its bytes, and saving again does not
// change them further.
TEST(TextBuffer, LoneCarriageReturnsSurviveLoadAndSave) {
  struct Case {
    const char* name;
    const char* bytes;
    const char* saved;  // what the first save writes
  } cases[] = {
      {"cr before crlf", "x\r\r\n", "x\r\r\n"},
      {"cr-only file", "one\rtwo\rthree\r", "one\rtwo\rthree\r"},
      {"cr at the end", "a\nb\r", "a\nb\r"},
      {"crlf becomes lf", "a\r\nb\r\n", "a\nb\n"},
      {"mixed", "a\r\r\nb\rc\r\n\r\r\n", "a\r\r\nb\rc\n\r\r\n"},
  };
  TempDir tmp;
  std::string path = tmp.file("cr.lua");
  for (const Case& c : cases) {
    {
      std::ofstream out(path, std::ios::binary);
      out << c.bytes;
    }
    // Two load-and-save rounds on the same file must write the same bytes. In "mixed", the lines
    // "a\r", "b\rc", "\r" and "" are written as "a\r" "\r\n" "b\rc" "\n" "\r" "\r\n". A line
    // ending in '\r' is followed by "\r\n", so a reload still sees its '\r' as text.
    for (int save = 0; save < 2; save++) {
      Buffer b;
      buffer_init(&b);
      ASSERT_TRUE(buffer_load_file(&b, path)) << c.name;
      ASSERT_TRUE(buffer_save_file(&b, path)) << c.name;
      EXPECT_EQ(slurp(path), c.saved) << c.name << ", save " << save + 1;
    }
  }
}

// Undo and redo of edits over lines ending in a carriage return give back
// the exact lines.
TEST(TextBuffer, UndoRestoresLinesEndingInCarriageReturn) {
  const std::vector<std::string> lines{"x\r", "y\r", "", "z"};
  Buffer b;
  buffer_init(&b);
  // Splits into "x\r", "y\r", "" and "z": each '\r' before a '\r\n' stays in its line.
  buffer_set_text(&b, "x\r\r\ny\r\r\n\nz");
  ASSERT_EQ(lines_of(b), lines);
  buffer_delete_range(&b, {0, 1}, {3, 0}, 1);
  EXPECT_EQ(lines_of(b), (std::vector<std::string>{"xz"}));
  buffer_undo(&b);
  EXPECT_EQ(lines_of(b), lines);
  // Redo followed by undo checks that the redone deletion is recorded again exactly and can still
  // be taken back.
  buffer_redo(&b);
  buffer_undo(&b);
  EXPECT_EQ(lines_of(b), lines);

  // Typed text ending in a carriage return keeps it.
  buffer_insert_text(&b, 3, 1, "\r", 2);
  // A typed '\r' is text, not a line break, because only '\n' splits lines.
  EXPECT_EQ(b.lines[3], "z\r");
  buffer_undo(&b);
  EXPECT_EQ(lines_of(b), lines);
  buffer_redo(&b);
  EXPECT_EQ(b.lines[3], "z\r");
  // Lines "x\r", "y\r", "" and "z\r" are joined with the extra "\r\n" after each line ending in
  // '\r'. The last line has no break after it.
  EXPECT_EQ(buffer_to_string(&b), "x\r\r\ny\r\r\n\nz\r");
}

TEST(TextBuffer, LoadOfMissingFileChangesNothing) {
  TempDir tmp;
  Buffer b;
  buffer_init(&b);
  buffer_set_text(&b, "keep");
  int64_t v = b.version;
  EXPECT_FALSE(buffer_load_file(&b, tmp.file("missing.lua")));
  EXPECT_EQ(buffer_to_string(&b), "keep");
  // An unchanged version shows that the failed load recorded no edit.
  EXPECT_EQ(b.version, v);
  EXPECT_TRUE(b.path.empty());
}

// A write that fails half way (file size limit) must leave the old file
// whole and the buffer still marked modified.
TEST(TextBuffer, FailedSaveKeepsFileAndModifiedFlag) {
  TempDir tmp;
  std::string path = tmp.file("script.lua");
  {
    std::ofstream out(path, std::ios::binary);
    out << "old contents";
  }
  Buffer b;
  buffer_init(&b);
  ASSERT_TRUE(buffer_load_file(&b, path));
  // 200000 bytes is far past the 4096-byte limit set below, so the write fails partway.
  buffer_type_text(&b, std::string(200000, 'x'));
  ASSERT_TRUE(b.modified);

  struct rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // Writing past the RLIMIT_FSIZE soft limit raises SIGXFSZ, which would end the process. With the
  // signal ignored, the write returns an error instead.
  small.rlim_cur = 4096;
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool saved = buffer_save_file(&b, path);
  // Limit and handler are restored right after the save, before any check, so the rest of the test
  // and later tests write normally.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(saved);
  EXPECT_TRUE(b.modified);
  // The old bytes are intact: the failed save did not touch the file's contents.
  EXPECT_EQ(slurp(path), "old contents");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.dir), {}), 1);

  // A save into a folder that does not exist fails the same way.
  EXPECT_FALSE(buffer_save_file(&b, tmp.file("no/such/dir.lua")));
  EXPECT_TRUE(b.modified);
  // A failed save under another name keeps the buffer's path at the file it was loaded from.
  EXPECT_EQ(b.path, path);
}

TEST(TextBuffer, RawInsertAndDelete) {
  Buffer b;
  buffer_init(&b);
  int64_t v = b.version;
  // Empty text changes nothing. The requested position comes back unclamped, here 7:9 in an empty
  // buffer, and the version stays the same.
  Text_Pos p = buffer_raw_insert(&b, 7, 9, "");
  EXPECT_EQ(p, (Text_Pos{7, 9}));
  EXPECT_EQ(b.version, v);

  buffer_set_text(&b, "ab");
  // CR LF in inserted text splits lines. The returned end is just after "y", at 1:1. The undo
  // entry keeps the text as it was given, "\r" included.
  Text_Pos end = buffer_insert_text(&b, 0, 1, "x\r\ny", 1);
  EXPECT_EQ(lines_of(b), (std::vector<std::string>{"ax", "yb"}));
  EXPECT_EQ(end, (Text_Pos{1, 1}));
  EXPECT_EQ(b.undo_stack.back().text, "x\r\ny");
  buffer_undo(&b);
  EXPECT_EQ(lines_of(b), (std::vector<std::string>{"ab"}));

  buffer_set_text(&b, "ab\ncd\nef");
  // The removed text comes back with its line breaks as '\n'.
  EXPECT_EQ(buffer_raw_delete(&b, {0, 1}, {2, 1}), "b\ncd\ne");
  EXPECT_EQ(lines_of(b), (std::vector<std::string>{"af"}));

  // Clamping: column past the end, line past the last line.
  buffer_set_text(&b, "ab\ncd");
  EXPECT_EQ(buffer_raw_insert(&b, 0, 99, "!"), (Text_Pos{0, 3}));
  EXPECT_EQ(buffer_raw_insert(&b, 9, 0, "?"), (Text_Pos{1, 1}));
  EXPECT_EQ(lines_of(b), (std::vector<std::string>{"ab!", "?cd"}));
}

// "foo " is one undo group, since blanks stay with the word before them, and "bar" starts another.
// Two undos empty the buffer, and redo puts the caret back after "foo ", at column 4.
TEST(TextBuffer, TypingFooBarUndoesWordByWord) {
  Buffer b;
  buffer_init(&b);
  for (char ch : std::string("foo bar")) buffer_type_text(&b, std::string(1, ch));
  EXPECT_EQ(buffer_to_string(&b), "foo bar");
  buffer_undo(&b);
  EXPECT_EQ(buffer_to_string(&b), "foo ");
  buffer_undo(&b);
  EXPECT_EQ(buffer_to_string(&b), "");
  buffer_redo(&b);
  EXPECT_EQ(buffer_to_string(&b), "foo ");
  EXPECT_EQ(b.cursors[0].col, 4);
}

// Both carets type in the same run, so one undo removes "ab" at both and puts them back at 0:0 and
// 1:0.
TEST(TextBuffer, UndoAtTwoCaretsRestoresBothCarets) {
  Buffer b;
  buffer_init(&b);
  buffer_set_text(&b, "one\ntwo");
  b.cursors = {Cursor{}, Cursor{}};
  b.cursors[1].line = 1;
  buffer_type_text(&b, "a");
  buffer_type_text(&b, "b");
  EXPECT_EQ(buffer_to_string(&b), "abone\nabtwo");
  buffer_undo(&b);
  EXPECT_EQ(buffer_to_string(&b), "one\ntwo");
  ASSERT_EQ(b.cursors.size(), 2u);
  EXPECT_EQ((Text_Pos{b.cursors[0].line, b.cursors[0].col}), (Text_Pos{0, 0}));
  EXPECT_EQ((Text_Pos{b.cursors[1].line, b.cursors[1].col}), (Text_Pos{1, 0}));
}

TEST(TextBuffer, UndoTypedReplacementOfSelection) {
  Buffer b;
  buffer_init(&b);
  buffer_set_text(&b, "hello world");
  // Caret at 0:11 and anchor at 0:6 select "world". Typing over it and undoing restores the text,
  // with the caret at 11 and no selection.
  b.cursors[0] = Cursor{0, 11, 0, 6, true, {}};
  buffer_type_text(&b, "X");
  EXPECT_EQ(buffer_to_string(&b), "hello X");
  buffer_undo(&b);
  EXPECT_EQ(buffer_to_string(&b), "hello world");
  EXPECT_EQ(b.cursors[0].col, 11);
  EXPECT_FALSE(b.cursors[0].has_selection);
}

// Group -1 makes each insert its own undo step, even when the inserts are adjacent.
TEST(TextBuffer, GroupMinusOneUndoesAlone) {
  Buffer b;
  buffer_init(&b);
  buffer_insert_text(&b, 0, 0, "a", -1);
  buffer_insert_text(&b, 0, 1, "b", -1);
  buffer_undo(&b);
  EXPECT_EQ(buffer_to_string(&b), "a");
  buffer_undo(&b);
  EXPECT_EQ(buffer_to_string(&b), "");
}

TEST(TextBuffer, SelectionRange) {
  // An empty selection, with anchor and caret equal, and a caret without the selection flag both
  // give no range.
  EXPECT_FALSE(selection_range(Cursor{1, 2, 1, 2, true, {}}).ok);
  EXPECT_FALSE(selection_range(Cursor{1, 2, 0, 0, false, {}}).ok);
  Selection_Range r = selection_range(Cursor{0, 1, 2, 0, true, {}});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.start, (Text_Pos{0, 1}));
  EXPECT_EQ(r.end, (Text_Pos{2, 0}));
}

TEST(TextBuffer, ChangeEventsCarryRangesInUtf16) {
  Buffer b;
  buffer_init(&b);
  // Byte columns: h 1, é 2, "llo" 3, blank 1, emoji 4, so 11 is after the emoji. In UTF-16 the
  // same point is 1+1+3+1+2 = 8.
  buffer_set_text(&b, "h\xC3\xA9llo \xF0\x9F\x98\x80x\nend");
  buffer_raw_insert(&b, 0, 0, "untracked");
  buffer_raw_delete(&b, {0, 0}, {0, 9});
  // Raw edits made before track_changes is set record nothing and do not ask for a full sync.
  EXPECT_TRUE(b.change_events.empty());
  EXPECT_FALSE(b.needs_full_sync);
  b.track_changes = true;
  EXPECT_TRUE(buffer_take_change_events(&b).empty());
  buffer_raw_insert(&b, 0, 11, "Z\r\nY");  // after the emoji
  buffer_raw_delete(&b, {0, 1}, {0, 3});   // the two-byte e acute
  std::vector<Buffer_Change_Event> ev = buffer_take_change_events(&b);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].start, (Text_Pos{0, 11}));
  EXPECT_EQ(ev[0].start_utf16, 8);
  EXPECT_EQ(ev[0].end_utf16, 8);
  // The event carries the inserted text with its CR LF as "\n".
  EXPECT_EQ(ev[0].text, "Z\nY");
  // The two-byte é spans bytes 1 to 3 but UTF-16 units 1 to 2.
  EXPECT_EQ(ev[1].start_utf16, 1);
  EXPECT_EQ(ev[1].end_utf16, 2);
  EXPECT_EQ(ev[1].text, "");
  // Replacing the whole text asks for a full sync rather than a change event. Taking the events
  // returns none and clears the flag.
  buffer_set_text(&b, "new");
  EXPECT_TRUE(b.needs_full_sync);
  EXPECT_TRUE(buffer_take_change_events(&b).empty());
  EXPECT_FALSE(b.needs_full_sync);
}

TEST(TextBuffer, EditSpanFollowsLineShifts) {
  Buffer b;
  buffer_init(&b);
  buffer_set_text(&b, "0\n1\n2\n3\n4\n5");
  // Taking the span resets it, so the span below covers only the edits after this call.
  buffer_take_edit_span(&b);
  buffer_raw_insert(&b, 4, 0, "x");        // line 4
  buffer_raw_insert(&b, 1, 0, "a\nb\nc");  // lines 1..3, old line 4 is now 6
  Buffer_Edit_Span s = buffer_take_edit_span(&b);
  EXPECT_EQ(s.lo, 1);
  EXPECT_EQ(s.hi, 6);
  buffer_raw_delete(&b, {2, 0}, {5, 0});
  s = buffer_take_edit_span(&b);
  EXPECT_EQ(s.lo, 2);
  EXPECT_EQ(s.hi, 2);
  // With no edit since the last take, the span is empty: lo is above hi.
  EXPECT_GT(s.lo, buffer_take_edit_span(&b).hi);
}

// The span also gives the bytes at its first line's start and its last
// line's end that no edit touched, over edits that pile up.
TEST(TextBuffer, EditSpanKnowsTheUntouchedColumns) {
  Buffer b;
  buffer_init(&b);
  buffer_set_text(&b, "abcdef\nghij");
  buffer_take_edit_span(&b);
  buffer_raw_insert(&b, 0, 2, "XY");       // abXYcdef
  buffer_raw_delete(&b, {0, 5}, {0, 6});   // abXYcef
  Buffer_Edit_Span s = buffer_take_edit_span(&b);
  // In "abXYcef", "ab" before the edits and "ef" after them were never touched, so lo_col is 2 and
  // hi_tail is 2.
  EXPECT_EQ(std::vector<int64_t>({s.lo, s.hi, s.lo_col, s.hi_tail}), std::vector<int64_t>({0, 0, 2, 2}));
  buffer_raw_insert(&b, 0, 6, "1");        // abXYce1f
  buffer_raw_insert(&b, 0, 1, "2");        // a2bXYce1f
  s = buffer_take_edit_span(&b);
  EXPECT_EQ(std::vector<int64_t>({s.lo, s.hi, s.lo_col, s.hi_tail}), std::vector<int64_t>({0, 0, 1, 1}));
  buffer_raw_insert(&b, 0, 3, "\n");      // a2b / XYce1f
  buffer_raw_insert(&b, 2, 1, "z");        // ghij -> gzhij
  s = buffer_take_edit_span(&b);
  EXPECT_EQ(std::vector<int64_t>({s.lo, s.hi, s.lo_col, s.hi_tail}), std::vector<int64_t>({0, 2, 3, 3}));
  buffer_raw_delete(&b, {0, 2}, {1, 1});   // a2Yce1f
  s = buffer_take_edit_span(&b);
  // Each take starts afresh: of "a2Yce1f", only "a2" before and "Yce1f" after the deletion count.
  EXPECT_EQ(std::vector<int64_t>({s.lo, s.hi, s.lo_col, s.hi_tail}), std::vector<int64_t>({0, 0, 2, 5}));
}

// Saving through a symbolic link (or a chain of them, relative or absolute)
// writes the file at the end of the chain and leaves the links in place.
TEST(TextBuffer, SaveThroughSymbolicLinkKeepsTheLink) {
  TempDir tmp;
  std::filesystem::create_directories(tmp.dir / "real");
  std::string target = tmp.file("real/script.lua");
  {
    std::ofstream out(target, std::ios::binary);
    out << "old";
  }
  // near.lua points relatively to the file. far.lua points absolutely to near.lua, so saving
  // through far.lua follows two links.
  std::filesystem::create_symlink("real/script.lua", tmp.dir / "near.lua");     // relative
  std::filesystem::create_symlink(tmp.dir / "near.lua", tmp.dir / "far.lua");  // absolute, to a link
  for (const char* name : {"near.lua", "far.lua"}) {
    std::string link = tmp.file(name);
    Buffer b;
    buffer_init(&b);
    ASSERT_TRUE(buffer_load_file(&b, link)) << name;
    buffer_type_text(&b, name);
    ASSERT_TRUE(buffer_save_file(&b, link)) << name;
    // The buffer keeps the link's path, not the resolved target.
    EXPECT_EQ(b.path, link);
    EXPECT_TRUE(std::filesystem::is_symlink(tmp.dir / "near.lua")) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(tmp.dir / "far.lua")) << name;
    EXPECT_EQ(slurp(target), std::string(name) + "old") << name;
    {
      // The target is reset, so the next name's save is checked against "old" again.
      std::ofstream out(target, std::ios::binary);
      out << "old";
    }
  }
  // Only the target, its two links and the folder: no temporary file is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.dir), {}), 3);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.dir / "real"), {}), 1);
}
