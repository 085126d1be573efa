// The command palette's rows: prefixes that switch the mode, the ranking
// order, the Line rows and going to a line.

#include "editor/dialogs/palette_popup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "editor/code/code_docs.h"
#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "tests/test_dirs.h"

namespace {

// Each row gives the mode before, the typed text, the mode after and the query left. From Files or
// Commands, '>' picks Commands and ':' picks Line (">:12" goes on to Line, keeping the ':'); in
// Commands a second '>' stays as text; Line and Locations keep any prefix; surrounding spaces are
// trimmed.
TEST(PalettePopup, PrefixesSwitchTheMode) {
  const struct {
    Palette_Mode mode;
    const char* typed;
    Palette_Mode after;
    const char* query;
  } rows[] = {
      {Palette_Mode::Files, "> save ", Palette_Mode::Commands, "save"},
      {Palette_Mode::Files, ">:12", Palette_Mode::Line, ":12"},
      {Palette_Mode::Files, ":12:5", Palette_Mode::Line, ":12:5"},
      {Palette_Mode::Files, " hero", Palette_Mode::Files, "hero"},
      {Palette_Mode::Commands, ">>x", Palette_Mode::Commands, ">x"},
      {Palette_Mode::Commands, ":3", Palette_Mode::Line, ":3"},
      {Palette_Mode::Line, ">3", Palette_Mode::Line, ">3"},
      {Palette_Mode::Locations, ":a", Palette_Mode::Locations, ":a"},
  };
  for (const auto& r : rows) {
    Palette_Mode mode = r.mode;
    EXPECT_EQ(palette_query(&mode, r.typed), r.query) << r.typed;
    EXPECT_EQ(mode, r.after) << r.typed;
  }
}

// palette_sort must give the order of a stable highest-first insertion sort over 3000 items, for
// score ranges with many ties (3), few (200) and almost none (2^20); the fixed seed makes every
// run the same.
TEST(PalettePopup, TheSortIsStableHighestFirstWhateverTheRange) {
  std::mt19937 random(7);
  for (const int range : {3, 200, 1 << 20}) {
    std::vector<Palette_Item> items(3000);
    for (size_t i = 0; i < items.size(); ++i) {
      items[i].index = int(i);
      // Scores are centred on zero so negatives are covered: with range 3, random % 3 is 0 to 2,
      // minus 1 gives -1 to 1.
      items[i].score = int(random() % unsigned(range)) - range / 2;
    }
    std::vector<Palette_Item> want = items;
    // The quadratic insertion sort the list order is defined by.
    for (size_t i = 1; i < want.size(); ++i)
      for (size_t j = i; j > 0 && want[j - 1].score < want[j].score; --j) std::swap(want[j - 1], want[j]);
    palette_sort(&items);
    for (size_t i = 0; i < items.size(); ++i) ASSERT_EQ(items[i].index, want[i].index) << range << " at " << i;
  }
}

// Only player.lua matches "pl"; the row is labelled with its last path element, shows the full
// path as detail and keeps its position in the list as index.
TEST(PalettePopup, FilesRowsAreNamedByTheirLastElement) {
  const std::vector<std::string> files = {"scenes/main.scene.json", "scripts/player.lua", "images/zz.png"};
  Palette_Rows rows;
  palette_file_rows(files, "pl", &rows);
  ASSERT_EQ(rows.items.size(), 1u);
  EXPECT_EQ(rows.items[0].label, "player.lua");
  EXPECT_EQ(rows.items[0].detail, "scripts/player.lua");
  EXPECT_EQ(rows.items[0].index, 1);
}

// Row asks for the Line rows of a query, expects exactly one, and returns its label and disabled
// flag; every test opens its scripts from its own temporary project folder.
class PaletteLines : public testing::Test {
 protected:
  void SetUp() override {
    Code_CloseAll();  // the rows read the open script: none at the start
    dir = Test_TempDir("tovek_palette_");
    state.projectDir = dir.string();
  }
  void TearDown() override {
    Code_CloseAll();
    std::filesystem::remove_all(dir);
  }
  std::string Row(std::string_view query, bool* disabled) {
    Palette_Rows rows;
    palette_rows(&state, Palette_Mode::Line, query, &rows);
    EXPECT_EQ(rows.items.size(), 1u);
    *disabled = rows.items[0].disabled;
    return std::string(rows.items[0].label);
  }
  std::filesystem::path dir;
  EditorState state;
};

// With no script open the row is disabled; with a five-line script, numbers past the end go to the
// last line, while 0 or text that is not a number give a disabled row showing the range.
TEST_F(PaletteLines, LineRowsAndGoingToALine) {
  bool disabled = false;
  EXPECT_EQ(Row(":3", &disabled), "Open a script to go to a line");
  EXPECT_TRUE(disabled);
  WriteText((dir / "a.lua").string(), "one\ntwo\nthree\nfour\nfive");
  Code_Doc* doc = Editor_OpenScript(&state, "a.lua");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Row(":3", &disabled), "Go to line 3 of 5");
  EXPECT_FALSE(disabled);
  EXPECT_EQ(Row(":99", &disabled), "Go to line 5 of 5");
  EXPECT_EQ(Row(":0", &disabled), "Type a line number (1-5)");
  EXPECT_TRUE(disabled);
  EXPECT_EQ(Row(":abc", &disabled), "Type a line number (1-5)");
  EXPECT_EQ(Row(":0x2", &disabled), "Go to line 2 of 5");
  Palette_Rows rows;
  palette_rows(&state, Palette_Mode::Line, ":2:3", &rows);
  // ":2:3" puts the caret at line index 1, column index 2: the typed one-based line and column
  // become zero-based.
  EXPECT_TRUE(palette_activate(&state, Palette_Mode::Line, ":2:3", rows.items[0]));
  EXPECT_EQ(doc->buffer.cursors[0].line, 1);
  EXPECT_EQ(doc->buffer.cursors[0].col, 2);
  palette_rows(&state, Palette_Mode::Line, ":0", &rows);
  EXPECT_FALSE(palette_activate(&state, Palette_Mode::Line, ":0", rows.items[0]));
}

// With an empty query the recent commands come first in recent order (5, then 2), and the rest
// follow in GlobalActions order, skipping those two; recentActions is global, so it is restored at
// the end.
TEST(PaletteCommands, AnEmptyQueryListsRecentCommandsFirst) {
  Actions_Init();
  EditorState state;
  const std::vector<std::string> savedRecent = recentActions;
  recentActions = {GlobalActions[5].id, GlobalActions[2].id};
  Palette_Rows rows;
  palette_rows(&state, Palette_Mode::Commands, "", &rows);
  ASSERT_EQ(rows.items.size(), GlobalActions.size());
  EXPECT_EQ(rows.items[0].index, 5);
  EXPECT_EQ(rows.items[1].index, 2);
  EXPECT_EQ(rows.items[2].index, 0);
  EXPECT_EQ(rows.items[3].index, 1);
  EXPECT_EQ(rows.items[4].index, 3);
  recentActions = savedRecent;
}

}  // namespace
