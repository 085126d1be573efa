/*
 * Checks how pending crash reports are read and handed on: Crash_Pending lists the crash-*.txt
 * reports of a folder with their text, Crash_MarkSeen and Crash_Dismiss rename a report to .seen
 * so it leaves that list, and Crash_IssueURL builds a new-issue address whose percent-encoded body
 * is cut to 6000 bytes. The fixture gives each test a fresh temporary root holding a crashes
 * folder and a sibling folder outside it. It can also open a Lua state with the engine bindings,
 * whose Crash table reaches the same functions. Crash_UseDir sets the folder that Crash_Dismiss
 * and the Lua table act on, and that setting outlives a test, so TearDown sets it back to empty.
 */
#include <gtest/gtest.h>

#include <lua.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/project/crash.h"
#include "engine/project/crash_pending.h"
#include "engine/lua54/script_bindings.h"
#include "tests/engine/lua_test_support.h"

namespace fs = std::filesystem;

namespace {

class CrashPending : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so pattern then names the new folder; a
    // failed assertion here stops the test before its body runs.
    char pattern[] = "/tmp/tovek_pending_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    dir = root / "crashes";
    other = root / "other";
    fs::create_directories(dir);
    fs::create_directories(other);
  }
  void TearDown() override {
    // Clears the folder chosen by Crash_UseDir so the next test starts with none set, as
    // DismissOnlyInsideTheCrashFolder expects before its own call.
    Crash_UseDir("");
    // L stays null unless StartLua ran, so tests without Lua close nothing.
    if (L) lua_close(L);
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Binary mode writes the text byte for byte, and the temporary stream closes at the end of the
  // statement, so the file is complete before the next line reads it.
  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  void StartLua() {
    L = luaL_newstate();
    luaL_openlibs(L);
    RegisterEngineLuaBindings(L);
  }

  // Runs a Lua chunk and gives its results as text, or "error: ...".
  std::string Lua(const std::string& code) { return Lua_Results(L, code); }

  // root is removed whole in TearDown; dir is the crash folder, and other is a sibling used to
  // show that paths outside dir are refused.
  fs::path root, dir, other;
  lua_State* L = nullptr;
};

}  // namespace

// Only regular files named crash-, then a dash-separated part, then .txt count: the .seen file,
// the folder ending in .txt, notes.txt and crash.txt are all skipped.
TEST_F(CrashPending, ListsTxtReportsInByteOrderOfNames) {
  Write(dir / "crash-90-1.txt", "ninety");
  Write(dir / "crash-100-2.txt", "hundred\nsecond line");
  Write(dir / "crash-80-3.seen", "dismissed");
  fs::create_directories(dir / "crash-70-4.txt");
  Write(dir / "notes.txt", "not a report");
  Write(dir / "crash.txt", "no dash");

  std::vector<Crash_Report> reports = Crash_Pending(dir.string());
  ASSERT_EQ(reports.size(), 2u);
  // Order is plain byte comparison of the names, so crash-100-2 comes before crash-90-1 because
  // '1' sorts below '9'.
  EXPECT_EQ(reports[0].path, (dir / "crash-100-2.txt").string());
  EXPECT_EQ(reports[0].text, "hundred\nsecond line");
  EXPECT_EQ(reports[1].path, (dir / "crash-90-1.txt").string());
  EXPECT_EQ(reports[1].text, "ninety");
}

TEST_F(CrashPending, NoFolderOrMissingFolderGivesNothing) {
  // An empty folder name and a folder that does not exist both give an empty list rather than an
  // error.
  EXPECT_TRUE(Crash_Pending("").empty());
  EXPECT_TRUE(Crash_Pending((root / "missing").string()).empty());
}

TEST_F(CrashPending, MarkSeenRenamesTxtToSeen) {
  Write(dir / "crash-1-1.txt", "r");
  std::string path = (dir / "crash-1-1.txt").string();
  // The base name is kept and only the ending changes from .txt to .seen.
  EXPECT_TRUE(Crash_MarkSeen(path));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(dir / "crash-1-1.seen"));
  // A second call fails because the .txt file is gone; a .seen path or a bare name that does not
  // end in .txt is refused too.
  EXPECT_FALSE(Crash_MarkSeen(path));
  EXPECT_FALSE(Crash_MarkSeen((dir / "crash-1-1.seen").string()));
  EXPECT_FALSE(Crash_MarkSeen("txt"));
}

TEST_F(CrashPending, DismissOnlyInsideTheCrashFolder) {
  Write(dir / "crash-1-1.txt", "r");
  Write(other / "crash-2-2.txt", "elsewhere");
  fs::create_directories(dir / "sub");
  Write(dir / "sub" / "crash-3-3.txt", "below");

  // While no folder is set, every dismissal fails.
  EXPECT_FALSE(Crash_Dismiss((dir / "crash-1-1.txt").string()));  // no folder set yet
  Crash_UseDir(dir.string());
  EXPECT_FALSE(Crash_Dismiss((other / "crash-2-2.txt").string()));
  // Only direct children of the folder count, so a report in a subfolder is refused and left in
  // place.
  EXPECT_FALSE(Crash_Dismiss((dir / "sub" / "crash-3-3.txt").string()));
  EXPECT_TRUE(fs::exists(other / "crash-2-2.txt"));
  EXPECT_TRUE(fs::exists(dir / "sub" / "crash-3-3.txt"));

  // Extra separators and "." parts still name a file of the folder.
  EXPECT_TRUE(Crash_Dismiss(dir.string() + "//./crash-1-1.txt"));
  // The cleaned name is what gets renamed, so the .seen file sits directly in the folder.
  EXPECT_TRUE(fs::exists(dir / "crash-1-1.seen"));
  // Once renamed, the .txt path no longer exists and a repeat dismissal gives false.
  EXPECT_FALSE(Crash_Dismiss((dir / "crash-1-1.txt").string()));
}

TEST_F(CrashPending, DismissRenamesTheCheckedFileNotOneBehindALink) {
  // "crashes/link/../x" passes the folder check once cleaned, but the system
  // resolves it through the link into another folder.
  fs::create_directories(other / "inner");
  fs::create_directory_symlink(other / "inner", dir / "link");
  Write(other / "crash-5-5.txt", "outside");
  Crash_UseDir(dir.string());

  // Cleaned by text alone, this reads as dir/crash-5-5.txt, while the system would follow link and
  // .. into other.
  std::string tricky = (dir / "link" / ".." / "crash-5-5.txt").string();
  // Nothing exists at the cleaned name yet, so the call fails and the file reached through the
  // link keeps its .txt name.
  EXPECT_FALSE(Crash_Dismiss(tricky));
  EXPECT_TRUE(fs::exists(other / "crash-5-5.txt"));
  EXPECT_FALSE(fs::exists(other / "crash-5-5.seen"));

  Write(dir / "crash-5-5.txt", "inside");
  // Once dir holds a file of that name, that file is the one renamed, and the file in other is
  // still untouched.
  EXPECT_TRUE(Crash_Dismiss(tricky));
  EXPECT_TRUE(fs::exists(dir / "crash-5-5.seen"));
  EXPECT_TRUE(fs::exists(other / "crash-5-5.txt"));
}

TEST(CrashIssue, UrlEncodeKeepsOnlyUnreservedCharacters) {
  std::string out = "x=";
  // url_encode appends to out, as the "x=" prefix shows, and writes each byte outside A-Z, a-z,
  // 0-9 and -._~ as % with two upper-case hex digits, so a two-byte character becomes two escapes.
  url_encode(out, "\xC3\xA9 &=/");
  EXPECT_EQ(out, "x=%C3%A9%20%26%3D%2F");
  out.clear();
  url_encode(out, "AZaz09-._~\n");
  EXPECT_EQ(out, "AZaz09-._~%0A");
}

TEST(CrashIssue, ShortReportGoesWhole) {
  // The colon and space become %3A and %20; with empty labels no labels parameter appears.
  std::string url = Crash_IssueURL("Crash: SIGSEGV", "line one\nline two", "");
  std::string query = url.substr(url.find("/issues/new?title="));
  EXPECT_EQ(query, "/issues/new?title=Crash%3A%20SIGSEGV&body=line%20one%0Aline%20two");
  url = Crash_IssueURL("t", "b", "bug,crash");
  // The labels parameter goes between title and body, with its comma escaped.
  EXPECT_NE(url.find("/issues/new?title=t&labels=bug%2Ccrash&body=b"), std::string::npos) << url;
}

TEST(CrashIssue, OtherTrackerStartsTheAddress) {
  // The tracker string is put in front of issues/new unchanged, so it has to end with a slash.
  EXPECT_EQ(Crash_IssueURLAt("https://bugs.example/team/app/", "t", "b", "crash"),
            "https://bugs.example/team/app/issues/new?title=t&labels=crash&body=b");
  EXPECT_EQ(Crash_IssueURL("t", "b", ""), Crash_IssueURLAt(Crash_DefaultTracker(), "t", "b", ""));
}

TEST(CrashIssue, LongReportIsCutWithoutSplittingAnEscape) {
  std::string notice;
  // The cut notice is escaped like the body, so the expected tail is built with url_encode.
  url_encode(notice, "\n\n(cut: the full report is in the crash folder)");
  auto body_of = [](const std::string& url) { return url.substr(url.find("&body=") + 6); };

  std::string plain(7000, 'a');
  // 7000 plain letters encode to 7000 bytes; the body keeps the first 6000 and then the notice.
  EXPECT_EQ(body_of(Crash_IssueURL("t", plain, "")), std::string(6000, 'a') + notice);

  // An escape starting at index 5999 is left out whole.
  std::string at5999 = std::string(5999, 'a') + std::string(400, ' ');
  // The letters fill bytes 0 to 5998, and the first space's %20 would need bytes 5999 to 6001,
  // past the 6000 limit, so the body stops at 5999 bytes.
  EXPECT_EQ(body_of(Crash_IssueURL("t", at5999, "")), std::string(5999, 'a') + notice);

  // An escape starting at index 5998 likewise.
  std::string at5998 = std::string(5998, 'a') + std::string(400, ' ');
  // Here %20 would need bytes 5998 to 6000, still one byte over the limit, so it is dropped too.
  EXPECT_EQ(body_of(Crash_IssueURL("t", at5998, "")), std::string(5998, 'a') + notice);

  // Exactly 6000 encoded bytes are not cut.
  std::string exact(6000, 'b');
  // A body that is not cut gets no notice.
  EXPECT_EQ(body_of(Crash_IssueURL("t", exact, "")), exact);
}

TEST_F(CrashPending, LuaCrashTable) {
  StartLua();
  // Before Crash_UseDir the Lua table reports an empty folder and no pending reports.
  EXPECT_EQ(Lua("return Crash.dir()"), "");
  EXPECT_EQ(Lua("return #Crash.pending()"), "0");
  // The Crash table holds exactly four keys: dir, pending, dismiss and note.
  EXPECT_EQ(Lua("local n = 0; for k in pairs(Crash) do n = n + 1 end; return n"), "4");

  Write(dir / "crash-100-1.txt", "first");
  Write(dir / "crash-90-1.txt", "second");
  Crash_UseDir(dir.string());
  EXPECT_EQ(Lua("return Crash.dir()"), dir.string());
  EXPECT_EQ(Lua("return #Crash.pending()"), "2");
  // The Lua array starts at 1 and keeps the byte order of Crash_Pending.
  EXPECT_EQ(Lua("return Crash.pending()[1].path"), (dir / "crash-100-1.txt").string());
  EXPECT_EQ(Lua("return Crash.pending()[2].text"), "second");

  EXPECT_EQ(Lua("return Crash.dismiss(Crash.pending()[1].path)"), "true");
  EXPECT_TRUE(fs::exists(dir / "crash-100-1.seen"));
  // The same path again gives false once it is renamed, and so do a report in other and a number,
  // which is taken as a path.
  EXPECT_EQ(Lua("return Crash.dismiss('" + (dir / "crash-100-1.txt").string() + "')"), "false");
  EXPECT_EQ(Lua("return Crash.dismiss('" + (other / "crash-90-1.txt").string() + "')"), "false");
  EXPECT_EQ(Lua("return Crash.dismiss(12)"), "false");
  // Only crash-90-1.txt is still pending.
  EXPECT_EQ(Lua("return #Crash.pending()"), "1");

  // A missing argument or a table raises a Lua argument error instead of returning false.
  EXPECT_NE(Lua("return Crash.dismiss()").find("bad argument #1 to 'dismiss'"), std::string::npos);
  EXPECT_NE(Lua("return Crash.dismiss({})").find("bad argument #1 to 'dismiss'"), std::string::npos);
  // note likewise refuses a missing argument and a boolean.
  EXPECT_NE(Lua("Crash.note()").find("bad argument #1 to 'note'"), std::string::npos);
  EXPECT_NE(Lua("Crash.note(true)").find("bad argument #1 to 'note'"), std::string::npos);
}
