/*
 * Tests the locale tables: CSV splitting, how header rows name languages, which file and which
 * column wins, placeholder filling, and reloading that a fake clock limits. The fixture makes a
 * temporary project with a locale folder and points a fresh Game at it. It installs the fake
 * clock, starting at 1000 seconds, and resets the locale state before and after each test, so
 * tables and the selected language never carry over. Tests write files through Write and move
 * localeNow forward to let the next lookup look at the disk again.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/game.h"
#include "engine/project/locale.h"
#include "tests/engine/resource_test_support.h"
#include "tests/engine/test_support.h"

namespace fs = std::filesystem;

namespace {

// The fake clock's reading in nanoseconds (LOCALE_SECOND is 10^9); tests move it forward to get
// past the once-a-second check.
int64_t localeNow = 0;
int64_t locale_clock() { return localeNow; }
constexpr int64_t LOCALE_SECOND = 1'000'000'000;

class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stderr output is silenced, but the fixture's LogCapture still counts warnings, as the
    // unreadable-file test shows.
    Log_SetStderrLevel(LogLevel::Fatal);
    // mkdtemp overwrites the X's in place, so after the call the array holds the created folder's
    // path.
    char pattern[] = "/tmp/tovek_locale_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    fs::create_directory(dir + "/locale");
    game = new Game();
    game->assetManager.projectDir = dir;
    localeNow = 1000 * LOCALE_SECOND;
    Locale_SetClock(locale_clock);
    Locale_Reset();
  }
  void TearDown() override {
    Locale_Reset();
    Locale_SetClock(nullptr);
    delete game;
    std::error_code ec;
    fs::remove_all(dir, ec);
    Log_SetStderrLevel(LogLevel::Info);
  }

  // Writes locale/<name>, with a modification time a little later than any
  // earlier write so that a change is seen even within one clock tick.
  void Write(const std::string& name, const std::string& text) {
    std::string path = dir + "/locale/" + name;
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << text;
    }
    // The access time is left unchanged (UTIME_OMIT). The modification time becomes 1,000,000
    // seconds plus the write count, so the first write is stamped 1,000,001 s and the second
    // 1,000,002 s: always a full second later, whatever the real clock says.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000 + ++writes, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }

  std::string Get(const std::string& key) { return Locale_Get(game, key); }

  std::string dir;
  Game* game = nullptr;
  int writes = 0;
  LogCapture log;
};

// The cases show that a leading byte order mark is dropped and that both LF and CRLF end a row.
// Quotes keep commas and line breaks, and a doubled quote is one quote. A blank line is a row with
// one empty cell, while empty text gives no rows. A quote in mid-cell switches quoting without
// being kept ("ab\"c,d\"e" gives "abc,de"). An unclosed quote runs to the end, and spaces around
// cells are kept.
TEST(LocaleCsv, Splitting) {
  struct Case {
    const char* text;
    Locale_Rows rows;
  } cases[] = {
      {"a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"\xEF\xBB\xBF" "a,b\r\n", {{"a", "b"}}},
      {"\"x,\ny\"\"z\",w\n", {{"x,\ny\"z", "w"}}},
      {"\"in\r\nquotes\"\n", {{"in\r\nquotes"}}},
      {"a\n\nb\n", {{"a"}, {""}, {"b"}}},
      {"a,\n", {{"a", ""}}},
      {",", {{"", ""}}},
      {"", {}},
      {"\n", {{""}}},
      {"\"\"\n", {{""}}},
      {"ab\"c,d\"e\n", {{"abc,de"}}},
      {"\"open to the end", {{"open to the end"}}},
      {" a , b ", {{" a ", " b "}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Locale_ParseCSV(c.text), c.rows) << c.text;
}

// The first header cell names the key column and the rest are language codes. With "en" selected,
// "hello" has an empty English cell and falls back to the German text. A placeholder is filled
// only when an argument is given, and a missing key is returned as it is.
TEST_F(LocaleTest, ByteOrderMarkAndCrlfAndFallbacks) {
  Write("a.csv", "\xEF\xBB\xBFkey,en,de\r\nhello,,Hallo\r\ngreet,Hi {user},\r\n");
  Locale_SetLanguage("en");
  EXPECT_EQ(Get("hello"), "Hallo");
  EXPECT_EQ(Locale_Get(game, "greet", Locale_Args{{"user", "Ann"}}), "Hi Ann");
  EXPECT_EQ(Get("greet"), "Hi {user}");
  EXPECT_EQ(Get("missing"), "missing");
  EXPECT_EQ(Locale_EffectiveLanguage(game), "en");
  EXPECT_EQ(Locale_Languages(game), (std::vector<std::string>{"en", "de"}));
}

TEST_F(LocaleTest, WithAndWithoutBomAndCrlfReadTheSame) {
  Write("a.csv", "\xEF\xBB\xBFkey,en\r\nx,\"one, two\"\r\n");
  EXPECT_EQ(Get("x"), "one, two");
  Locale_Reset();
  Write("a.csv", "key,en\nx,\"one, two\"\n");
  EXPECT_EQ(Get("x"), "one, two");
}

TEST_F(LocaleTest, LanguagesInTheOrderFirstMet) {
  Write("b.csv", "key,fr\nyes,oui\n");
  Write("a.csv", "key, en , de\nyes,yes,ja\n");
  Write("notes.txt", "key,xx\n");
  fs::create_directory(dir + "/locale/dir.csv");
  EXPECT_EQ(Locale_Languages(game), (std::vector<std::string>{"en", "de", "fr"}));
  EXPECT_EQ(locale_files(game), (std::vector<std::string>{"locale/a.csv", "locale/b.csv"}));
  EXPECT_EQ(Locale_EffectiveLanguage(game), "en");  // none selected: the first
  EXPECT_EQ(Get("yes"), "yes");
  Locale_SetLanguage("fr");
  EXPECT_EQ(Get("yes"), "oui");
}

// Byte order puts uppercase before lowercase, so B.CSV loads first and a.csv, loaded later,
// overrides its value for "k".
TEST_F(LocaleTest, FilesAreSortedByBytesAndTheExtensionIgnoresCase) {
  Write("a.csv", "key,en\nk,lower\n");
  Write("B.CSV", "key,en\nk,upper\n");
  EXPECT_EQ(locale_files(game), (std::vector<std::string>{"locale/B.CSV", "locale/a.csv"}));
  EXPECT_EQ(Get("k"), "lower");  // the later file wins
}

// A key beginning with "#" marks a comment row, with or without a space after it, so those keys
// are not found. A row with an empty key is dropped. A short row simply has no German, and cells
// past the header are ignored. b.csv lists its columns in another order and is matched by header
// name. Its empty English cell leaves "en1" in place, while "de2" replaces "de1".
TEST_F(LocaleTest, RowsAndCells) {
  Write("a.csv",
        "key,en,de\n"
        "# comment,c,c\n"
        "#also,c,c\n"
        ",empty,key\n"
        "  spaced  ,  kept  ,\n"
        "short,s\n"
        "long,l1,l2,extra,more\n"
        "both,en1,de1\n"
        "\n");
  Write("b.csv", "key,de,en\nboth,de2,\n");
  Locale_SetLanguage("en");
  EXPECT_EQ(Get("# comment"), "# comment");
  EXPECT_EQ(Get("#also"), "#also");
  EXPECT_EQ(Get(""), "");
  EXPECT_EQ(Get("spaced"), "  kept  ");  // keys are trimmed, translations are not
  EXPECT_EQ(Get("short"), "s");
  EXPECT_EQ(Get("long"), "l1");
  EXPECT_EQ(Get("both"), "en1");  // an empty cell never erases
  Locale_SetLanguage("de");
  EXPECT_EQ(Get("both"), "de2");
  EXPECT_EQ(Get("short"), "s");  // no German: the first translation
  EXPECT_EQ(Locale_Languages(game), (std::vector<std::string>{"en", "de"}));
}

TEST_F(LocaleTest, OneColumnHeaderAddsNothingButIsStamped) {
  Write("a.csv", "key\nx\n");
  Write("b.csv", "");
  EXPECT_EQ(Get("x"), "x");
  EXPECT_TRUE(Locale_Languages(game).empty());
  localeNow += 2 * LOCALE_SECOND;
  Write("c.csv", "key,en\nx,found\n");
  localeNow += 2 * LOCALE_SECOND;
  EXPECT_EQ(Get("x"), "found");
}

// A language in no header is still reported as the effective one, but each lookup takes the row's
// first non-empty translation. A row with no translation at all gives back the key.
TEST_F(LocaleTest, UnknownLanguageTakesTheFirstTranslation) {
  Write("a.csv", "key,en,de\nonly_de,,nur\nboth,eins,zwei\nnone,,\n");
  Locale_SetLanguage("pt");
  EXPECT_EQ(Get("only_de"), "nur");
  EXPECT_EQ(Get("both"), "eins");
  EXPECT_EQ(Get("none"), "none");
  EXPECT_EQ(Locale_EffectiveLanguage(game), "pt");
}

// Only names that have an argument are replaced, and unknown ones stay as written. In "{{user}}"
// the inner placeholder is filled and the outer braces are kept, giving "{Ann}", and an unclosed
// "{user" is left alone. An argument whose value is itself "{user}" is inserted once, as it is. A
// missing key is filled in the same way, since the key becomes the text.
TEST_F(LocaleTest, Placeholders) {
  Write("a.csv", "key,en\nt,\"{user} met {other} at {{user}}, {user\"\nplain,no braces\n");
  struct Case {
    Locale_Args args;
    const char* key;
    const char* text;
  } cases[] = {
      {{{"user", "Ann"}}, "t", "Ann met {other} at {Ann}, {user"},
      {{}, "t", "{user} met {other} at {{user}}, {user"},
      {{{"other", "Bo"}, {"user", "{user}"}}, "t", "{user} met Bo at {{user}}, {user"},
      {{{"user", "Ann"}}, "plain", "no braces"},
      {{{"user", "Ann"}}, "{user} is a key", "Ann is a key"},
  };
  for (const Case& c : cases) EXPECT_EQ(Locale_Get(game, c.key, c.args), c.text) << c.key;
}

// The first lookup at 1000 s loads "one". At 1000.5 s the rewritten file is not looked at. One
// nanosecond past 1001 s it is looked at, and "two" is read. New and removed files are found at
// the same checks, and the selected language survives every reload until Locale_Reset clears it.
TEST_F(LocaleTest, ChangesAreSeenAtMostOnceASecond) {
  Write("a.csv", "key,en\nk,one\n");
  EXPECT_EQ(Get("k"), "one");
  Write("a.csv", "key,en\nk,two\n");
  localeNow += LOCALE_SECOND / 2;
  EXPECT_EQ(Get("k"), "one");  // too soon to look
  localeNow += LOCALE_SECOND / 2 + 1;
  EXPECT_EQ(Get("k"), "two");
  // A new file.
  Write("b.csv", "key,en\nnew,added\n");
  localeNow += LOCALE_SECOND + 1;
  EXPECT_EQ(Get("new"), "added");
  // A removed file.
  fs::remove(dir + "/locale/b.csv");
  localeNow += LOCALE_SECOND + 1;
  EXPECT_EQ(Get("new"), "new");
  // The selected language survives reloads, not a reset.
  Locale_SetLanguage("en");
  Write("a.csv", "key,en\nk,three\n");
  localeNow += LOCALE_SECOND + 1;
  EXPECT_EQ(Get("k"), "three");
  EXPECT_EQ(Locale_SelectedLanguage(), "en");
  Locale_Reset();
  EXPECT_EQ(Locale_SelectedLanguage(), "");
}

// A lookup for a game with another project folder reloads the tables from that folder. A null game
// uses whatever is loaded, and after a reset nothing is loaded, so the key itself comes back.
TEST_F(LocaleTest, AnotherGameLoadsItsOwnTables) {
  Write("a.csv", "key,en\nk,first game\n");
  EXPECT_EQ(Get("k"), "first game");
  Game* other = new Game();
  other->assetManager.projectDir = dir + "/other";
  fs::create_directories(dir + "/other/locale");
  {
    std::ofstream out(dir + "/other/locale/x.csv");
    out << "key,en\nk,second game\n";
  }
  EXPECT_EQ(Locale_Get(other, "k"), "second game");
  // Without a game the tables are used as they stand.
  EXPECT_EQ(Locale_Get(nullptr, "k"), "second game");
  Locale_Reset();
  EXPECT_EQ(Locale_Get(nullptr, "k"), "k");
  delete other;
}

TEST_F(LocaleTest, MissingFolderGivesNoFiles) {
  fs::remove_all(dir + "/locale");
  EXPECT_TRUE(locale_files(game).empty());
  EXPECT_EQ(Get("k"), "k");
  EXPECT_TRUE(locale_files(nullptr).empty());
}

// A file that exists but cannot be read: a symbolic link to a process file
// that fails on reading (as root every mode allows reading).
bool make_unreadable(const std::string& path) {
  if (::symlink("/proc/self/mem", path.c_str()) != 0) return false;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return true;
  char c;
  bool fails = ::read(fd, &c, 1) < 0;
  ::close(fd);
  return fails;
}

// The unreadable b.csv is warned about once and skipped, and a.csv's value stays in use through
// five later checks two seconds apart with no new warning. Once b.csv is replaced by a readable
// file with a newer time stamp, it loads and, coming after a.csv, wins.
TEST_F(LocaleTest, UnreadableFileIsSkippedAndDoesNotReloadEveryCheck) {
  Write("a.csv", "key,en\nk,value\n");
  if (!make_unreadable(dir + "/locale/b.csv")) GTEST_SKIP() << "no unreadable file can be made here";
  EXPECT_EQ(Get("k"), "value");
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Locale] Could not read " + dir + "/locale/b.csv"), 1);
  for (int i = 0; i < 5; ++i) {
    localeNow += 2 * LOCALE_SECOND;
    EXPECT_EQ(Get("k"), "value");
  }
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Locale] Could not read"), 1);  // no reload since
  // Once it can be read, it is loaded.
  fs::remove(dir + "/locale/b.csv");
  Write("b.csv", "key,en\nk,fixed\n");
  localeNow += 2 * LOCALE_SECOND;
  EXPECT_EQ(Get("k"), "fixed");
}

// A packaged game reads its tables from the package's "locale/" entries (at
// any depth), not from the project folder on disk.
TEST_F(LocaleTest, PackagedTablesAreReadFromThePackage) {
  // Table files at any depth under locale/, with .csv in any case, are read from the package.
  // notes.txt and other/c.csv are not read, and the disk.csv written into the project folder after
  // packing is never used.
  ScratchDir source;
  WriteText(source / "locale/a.csv", "key,en,de\ngreet,Hello,Hallo\n");
  WriteText(source / "locale/sub/b.CSV", "key,fr\ngreet,Bonjour\nbye,Salut\n");
  WriteText(source / "locale/notes.txt", "key,en\ngreet,Ignored\n");
  WriteText(source / "other/c.csv", "key,en\nbye,Ignored\n");
  game->assetManager.package_ = PackFolder(source.path(), dir + "/game.tovek");
  ASSERT_NE(game->assetManager.package_, nullptr);
  Write("disk.csv", "key,en\ngreet,From disk\n");  // the folder is not looked at

  EXPECT_EQ(locale_files(game), (std::vector<std::string>{"locale/a.csv", "locale/sub/b.CSV"}));
  EXPECT_EQ(Get("greet"), "Hello");
  EXPECT_EQ(Get("bye"), "Salut");
  EXPECT_EQ(Locale_Languages(game), (std::vector<std::string>{"en", "de", "fr"}));
  Locale_SetLanguage("de");
  EXPECT_EQ(Get("greet"), "Hallo");
  // Package entries have no time on disk: later checks find nothing changed.
  localeNow += 2 * LOCALE_SECOND;
  EXPECT_EQ(Get("greet"), "Hallo");
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Locale]"), 0);
}

}  // namespace
