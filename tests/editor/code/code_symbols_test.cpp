// Symbols of Lua scripts without a language server: the line scan's cases,
// Go to Symbol in File on unsaved text and Go to Symbol in Project over the
// project's scripts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/code/code_docs.h"
#include "editor/code/code_history.h"
#include "editor/code/code_symbols.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/palette.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// "label|detail|line|column" per symbol of one scanned text.
std::vector<std::string> Scan(const std::vector<std::string_view>& lines, bool functions_only = false) {
  // Turns each item that code_file_symbols gives for "/p/a.lua" (shown as "scripts/a.lua") into
  // one "label|detail|line|column" string, so a case compares a single value. The line and column
  // fields count from 0, while the number in a function's detail counts from 1.
  std::vector<Palette_Location> items;
  code_file_symbols(&items, "/p/a.lua", "scripts/a.lua", functions_only, lines);
  std::vector<std::string> out;
  for (const Palette_Location& i : items) {
    // Every item must carry the full path passed in, not the shown relative one.
    EXPECT_EQ(i.path, "/p/a.lua");
    out.push_back(i.text + "|" + i.detail + "|" + std::to_string(i.line) + "|" + std::to_string(i.column));
  }
  return out;
}

// One source line scanned on its own, and the single row it should give.
struct ScanCase {
  const char* line;
  const char* expected;  // "" for no symbol
};

// A function row keeps the name as written plus its parameter list, at the line's first non-blank
// column, so the tab-indented case gives column 1. A local gives a row only when it starts at
// column 0, so the indented local gives nothing.
TEST(CodeSymbols, OneLineEachGivesItsSymbolOrNone) {
  const ScanCase cases[] = {
      {"function Player:update(dt)", "Player:update(dt)|function \xC2\xB7 scripts/a.lua:1|0|0"},
      {"  local function clamp(v)", "clamp(v)|function \xC2\xB7 scripts/a.lua:1|0|2"},
      {"Player.on_hit = function hit(self)", "hit(self)|function \xC2\xB7 scripts/a.lua:1|0|0"},
      {"local on_done = function()", "on_done()|function \xC2\xB7 scripts/a.lua:1|0|0"},
      {"\tself.callback = function(x)", "self.callback(x)|function \xC2\xB7 scripts/a.lua:1|0|1"},
      {"callbacks[1] = function(e) end", "callbacks[1](e)|function \xC2\xB7 scripts/a.lua:1|0|0"},
      {"x = 1 -- function", "x|function \xC2\xB7 scripts/a.lua:1|0|0"},
      {"-- function old()", ""},
      {"foo(function() end)", ""},
      {"return function(x)", ""},
      {"local speed = 200", "speed|local \xC2\xB7 line 1|0|0"},
      {"local a, b = 1, 2", "a, b|local \xC2\xB7 line 1|0|0"},
      {"local M", "M|local \xC2\xB7 line 1|0|0"},
      {"  local tmp = 1", ""},
      {"local", ""},
      {"", ""},
  };
  for (const ScanCase& c : cases) {
    const std::vector<std::string> got = Scan({c.line});
    // An empty expectation has a zero first byte; the message then shows the first row that came
    // out anyway.
    if (*c.expected == 0) {
      EXPECT_TRUE(got.empty()) << c.line << " gave " << (got.empty() ? "" : got[0]);
    } else {
      // An ASSERT ends the whole test, so got[0] is read only after exactly one row came out.
      ASSERT_EQ(got.size(), 1u) << c.line;
      EXPECT_EQ(got[0], c.expected) << c.line;
    }
  }
}

// The line that opens the properties table gives no row, and neither does the comment inside it.
// Keys, nested ones too, become property rows at their indentation. The first line starting with a
// closing brace ends the block, so four rows come out.
TEST(CodeSymbols, PropertiesBlockListsItsKeysUntilTheFirstClosingBrace) {
  const std::vector<std::string> got = Scan({
      "local Player = {}",
      "Player.properties = {",
      "  speed = 200,",
      "  -- note",
      "  color = {",
      "    r = 1,",
      "  },",
      "  late = 2,",
      "}",
  });
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "Player|local \xC2\xB7 line 1|0|0");
  EXPECT_EQ(got[1], "speed|property \xC2\xB7 line 3|2|2");
  EXPECT_EQ(got[2], "color|property \xC2\xB7 line 5|4|2");
  EXPECT_EQ(got[3], "r|property \xC2\xB7 line 6|5|4");  // "}," ended the block: "late" is no property
}

TEST(CodeSymbols, PropertiesOfAReturnedTableAreListedToo) {
  const std::vector<std::string> got = Scan({
      "return {",
      "  properties = {",
      "    speed = { type = \"float\", default = 120 },",
      "  },",
      "  ready = function(self)",
      "  end,",
      "}",
  });
  // Only the first row is pinned, since the function below may add rows after it; the key sits two
  // levels deep, at column 4.
  ASSERT_GE(got.size(), 1u);
  EXPECT_EQ(got[0], "speed|property \xC2\xB7 line 3|2|4");
}

TEST(CodeSymbols, FunctionsOnlyLeavesLocalsAndPropertiesOut) {
  const std::vector<std::string> got =
      Scan({"local speed = 1", "P.properties = {", "  a = 1,", "}", "function P:ready()"}, true);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "P:ready()|function \xC2\xB7 scripts/a.lua:5|4|0");
}

// A scratch project: a script with CRLF line ends, one holding only a comment, one whose saved
// text an open buffer will replace, and one under a dot folder.
class CodeSymbolCommands : public testing::Test {
 protected:
  CodeSymbolCommands() {
    dir = Test_TempDir("tovek_code_symbols_");
    fs::create_directories(dir / "scripts");
    fs::create_directories(dir / ".hidden");
    std::ofstream(dir / "scripts/enemy.lua", std::ios::binary) << "local E = {}\r\nfunction E:attack(target)\r\nend\r\n";
    std::ofstream(dir / "scripts/notes.lua", std::ios::binary) << "-- only a comment\n";
    std::ofstream(dir / "scripts/player.lua", std::ios::binary) << "function P:old()\nend\n";
    std::ofstream(dir / ".hidden/x.lua", std::ios::binary) << "function hidden()\nend\n";
    state.projectDir = dir.string();
    // Drops the cached project file listing so the files just written are found.
    Editor_InvalidateProjectFiles();
    palette_clear_locations();
  }
  ~CodeSymbolCommands() override {
    // Documents close before the folder is removed, and the listing is dropped again so later
    // tests do not see these paths.
    Code_CloseAll();
    palette_clear_locations();
    pal.open = false;
    Editor_InvalidateProjectFiles();
    fs::remove_all(dir);
  }
  fs::path dir;
  EditorState state;
};

TEST_F(CodeSymbolCommands, InFileScansTheUnsavedTextAndLogsWhenThereIsNothing) {
  Code_Doc* doc = Editor_OpenScript(&state, "scripts/player.lua");
  ASSERT_NE(doc, nullptr);
  // The outline reads this unsaved text, not the P:old saved on disk.
  code_replace_text(doc, "local speed = 3\nfunction P:move(dx, dy)\nend\n");
  Code_CmdOutline(&state);
  ASSERT_TRUE(pal.open);
  EXPECT_EQ(pal.title, "Go to symbol in player.lua");
  ASSERT_EQ(pal.locations.size(), 2u);
  EXPECT_EQ(pal.locations[0].text, "speed");
  EXPECT_EQ(pal.locations[1].text, "P:move(dx, dy)");
  EXPECT_EQ(pal.locations[1].line, 1);

  // Reset, so the next check shows whether the second command opened the palette anew.
  pal.open = false;
  Code_Doc* notes = Editor_OpenScript(&state, "scripts/notes.lua");
  ASSERT_NE(notes, nullptr);
  Code_CmdOutline(&state);
  EXPECT_FALSE(pal.open);
  ASSERT_FALSE(state.log.empty());
  EXPECT_EQ(state.log.back().message, "No symbols in scripts/notes.lua");
}

TEST_F(CodeSymbolCommands, InProjectListsEveryScriptsFunctionsOpenTextFirstHiddenFoldersSkipped) {
  Code_Doc* doc = Editor_OpenScript(&state, "scripts/player.lua");
  ASSERT_NE(doc, nullptr);
  code_replace_text(doc, "function P:jump(h)\nend\n");  // unsaved: the open text counts
  // Only functions are listed: E and the comment-only script add nothing, the dot folder is
  // skipped, and the open buffer's P:jump replaces the saved P:old.
  Code_CmdWorkspaceSymbols(&state);
  ASSERT_TRUE(pal.open);
  EXPECT_EQ(pal.title, "Go to symbol in the project");
  ASSERT_EQ(pal.locations.size(), 2u);
  EXPECT_EQ(pal.locations[0].text, "E:attack(target)");
  EXPECT_EQ(pal.locations[0].detail, "function \xC2\xB7 scripts/enemy.lua:2");
  EXPECT_EQ(pal.locations[0].path, (dir / "scripts/enemy.lua").string());
  EXPECT_EQ(pal.locations[1].text, "P:jump(h)");
}

TEST_F(CodeSymbolCommands, InProjectWithoutFunctionsLogsIt) {
  fs::remove(dir / "scripts/enemy.lua");
  fs::remove(dir / "scripts/player.lua");
  // Dropped again so the removals are seen; only the comment-only script is left.
  Editor_InvalidateProjectFiles();
  Code_CmdWorkspaceSymbols(&state);
  EXPECT_FALSE(pal.open);
  ASSERT_FALSE(state.log.empty());
  EXPECT_EQ(state.log.back().message, "No functions in the project's scripts");
}

}  // namespace
