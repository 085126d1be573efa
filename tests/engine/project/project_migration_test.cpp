/*
 * Tests the project folder migration and asset path rewriting. Project_MigrateLegacyDir renames a
 * project's ".qiv" folder to ".tovek" once and logs it; Legacy_MigrateDir does the rename and
 * warns when it fails. AssetPath_Rewrite replaces quoted references to a file or folder path in
 * text and returns the new text with the number of replacements, escaping the new path so JSON and
 * Lua still read it.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <functional>
#include <memory_resource>

#include "engine/base/json.h"
#include "engine/project/project_migration.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/test_support.h"

namespace fs = std::filesystem;

class MigrationTest : public ::testing::Test {
 protected:
  void SetUp() override { Log_SetStderrLevel(LogLevel::Fatal); }
  void TearDown() override { Log_SetStderrLevel(LogLevel::Info); }
};

TEST_F(MigrationTest, LegacyFolderMovesOnce) {
  TempDir project;
  project.Write(".qiv/open_scenes.json", "[]");
  LogCapture log;
  // The first call moves the folder with its contents and logs one Info line naming both paths.
  Project_MigrateLegacyDir(project.path());
  EXPECT_FALSE(fs::exists(project / ".qiv"));
  EXPECT_EQ(ReadText(project / ".tovek/open_scenes.json"), "[]");
  std::string moved = "Moved " + (project / ".qiv") + " to " + (project / ".tovek") + " (the engine's new name)";
  EXPECT_EQ(log.Count(LogLevel::Info, moved), 1);
  // The second call finds no legacy folder, so the log still holds only the first line.
  Project_MigrateLegacyDir(project.path());  // a second open does nothing
  EXPECT_EQ(log.lines().size(), 1u);
}

// The move happens only when the legacy name is a folder and the new name does not exist. In each
// case .qiv stays and nothing is logged.
TEST_F(MigrationTest, ExistingNewFolderAndLegacyFilesAreLeftAlone) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> prepare;
  };
  const Case cases[] = {
      {"both folders", [](const TempDir& d) { d.Write(".qiv/a", "old"), d.Write(".tovek/b", "new"); }},
      {"legacy name is a file", [](const TempDir& d) { d.Write(".qiv", "file"); }},
      {"new name is a file", [](const TempDir& d) { d.Write(".qiv/a", "old"), d.Write(".tovek", "file"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir project;
    c.prepare(project);
    LogCapture log;
    Project_MigrateLegacyDir(project.path());
    EXPECT_TRUE(fs::exists(project / ".qiv"));
    EXPECT_TRUE(log.lines().empty());
  }
  // An empty path and a missing project must simply return, so these calls have no expectations.
  Project_MigrateLegacyDir("");
  Project_MigrateLegacyDir("/no/such/project");
}

TEST_F(MigrationTest, FailedRenameWarns) {
  TempDir dir;
  dir.Write("old/a", "x");
  LogCapture log;
  // The target's parent folders do not exist, so the rename fails, the source stays, and one
  // warning names both paths.
  Legacy_MigrateDir(dir / "old", dir / "missing/parent/new");
  EXPECT_TRUE(fs::exists(dir / "old/a"));
  EXPECT_EQ(log.Count(LogLevel::Warning, "Couldn't rename " + (dir / "old") + " to " + (dir / "missing/parent/new")),
            1);
}

TEST(AssetPathRewriteTest, Rewrites) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    bool folder;
    const char* want;
    int64_t count;
  };
  // Only a whole quoted reference is replaced, so the ".bak" string stays. Folder mode replaces
  // paths that start with the folder and a slash, but not the bare folder name or "old_sprites".
  // Matching is case-sensitive, and a from equal to to, an empty from or a missing closing quote
  // change nothing. Adjacent empty strings do not hide the reference, giving one replacement.
  const Case cases[] = {
      {R"({"texture": "sprites/a.png"} load('sprites/a.png') "sprites/a.png.bak")", "sprites/a.png", "art/a.png", false,
       R"({"texture": "art/a.png"} load('art/a.png') "sprites/a.png.bak")", 2},
      {R"(["sprites/hero/a.png", "sprites", "old_sprites/a.png", 'sprites/b'])", "sprites", "art", true,
       R"(["art/hero/a.png", "sprites", "old_sprites/a.png", 'art/b'])", 2},
      {R"("x/sprites/a.png" "Sprites/a.png")", "sprites/a.png", "b.png", false, R"("x/sprites/a.png" "Sprites/a.png")",
       0},
      {R"("a.png")", "a.png", "a.png", false, R"("a.png")", 0},
      {R"("a.png")", "", "b.png", false, R"("a.png")", 0},
      {R"(text without "quotes" or 'refs')", "a.png", "b.png", false, R"(text without "quotes" or 'refs')", 0},
      {R"("a.png)", "a.png", "b.png", false, R"("a.png)", 0},  // no closing quote
      {R"(""a.png"")", "a.png", "b.png", false, R"(""b.png"")", 1},
  };
  for (const Case& c : cases) {
    AssetPath_Rewrite_Result r = AssetPath_Rewrite(c.text, c.from, c.to, c.folder);
    EXPECT_EQ(r.text, c.want) << c.text;
    EXPECT_EQ(r.count, c.count) << c.text;
  }
}

// Names with quotes and backslashes are written escaped for the quote they
// stand in, so the rewritten JSON and Lua still read back the new name.
TEST(AssetPathRewriteTest, QuotesAndBackslashesStayValid) {
  const std::string newPath = "art/say \"hi\" it's C:\\x.png";
  // The new path holds both quote kinds and a backslash. Each is escaped for the quote around the
  // reference, which the parse below confirms.
  AssetPath_Rewrite_Result json = AssetPath_Rewrite(R"({"texture": "a.png", "other": 'a.png'})", "a.png", newPath, false);
  EXPECT_EQ(json.count, 2);
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(json.text, &memory);
  ASSERT_NE(root, nullptr) << json.text;
  std::string_view value;
  ASSERT_TRUE(Json_GetString(root, "texture", &value));
  EXPECT_EQ(value, newPath);
  ASSERT_TRUE(Json_GetString(root, "other", &value));
  EXPECT_EQ(value, newPath);

  // The same rewrite in Lua source must run and return the new path from both quote styles.
  AssetPath_Rewrite_Result lua = AssetPath_Rewrite("return 'a.png' .. \"|\" .. \"a.png\"", "a.png", newPath, false);
  EXPECT_EQ(lua.count, 2);
  lua_State* L = luaL_newstate();
  ASSERT_EQ(luaL_dostring(L, lua.text.c_str()), LUA_OK) << lua.text;
  EXPECT_EQ(std::string(lua_tostring(L, -1)), newPath + "|" + newPath);
  lua_close(L);

  // Rewriting back finds the escaped references again.
  AssetPath_Rewrite_Result back = AssetPath_Rewrite(json.text, newPath, "a.png", false);
  EXPECT_EQ(back.text, R"({"texture": "a.png", "other": 'a.png'})");
  EXPECT_EQ(back.count, 2);

  // Folder mode escapes the new folder name too.
  AssetPath_Rewrite_Result folder = AssetPath_Rewrite(R"(["old/x.png"])", "old", "new\"dir", true);
  EXPECT_EQ(folder.text, R"(["new\"dir/x.png"])");
}

// A new path with a control character is refused: the text is unchanged, the count is 0 and one
// warning is logged. There is no fixture, so the log level is set and restored here.
TEST(AssetPathRewriteTest, ControlCharactersAreRefused) {
  Log_SetStderrLevel(LogLevel::Fatal);
  LogCapture log;
  AssetPath_Rewrite_Result r = AssetPath_Rewrite(R"("a.png")", "a.png", "b\n.png", false);
  EXPECT_EQ(r.text, R"("a.png")");
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(log.Count(LogLevel::Warning, "[AssetPath] Not rewriting"), 1);
  Log_SetStderrLevel(LogLevel::Info);
}
