// The Add Node dialog's selection rules over the node catalogue.

#include "editor/dialogs/add_node_dialog.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <vector>

#include "editor/services/node_catalog.h"
#include "engine/base/text_case.h"

namespace {

int row_of(std::string_view label) {
  for (size_t i = 0; i < NODE_CATALOG_COUNT; ++i)
    if (NODE_CATALOG[i].label == label) return static_cast<int>(i);
  return -1;
}

// The first and last matching rows as the dialog lists them.
int first_matching(std::string_view text) {
  for (int row : addnode_rows())
    if (catalog_matches(NODE_CATALOG[row], text)) return row;
  return -1;
}

int last_matching(std::string_view text) {
  int last = -1;
  for (int row : addnode_rows())
    if (catalog_matches(NODE_CATALOG[row], text)) last = row;
  return last;
}

TEST(AddNodeDialog, EachCategoryIsOneHeadingOverAllItsRows) {
  const std::span<const int> rows = addnode_rows();
  ASSERT_EQ(rows.size(), NODE_CATALOG_COUNT);
  std::set<int> seen(rows.begin(), rows.end());
  EXPECT_EQ(seen.size(), NODE_CATALOG_COUNT);  // every row once
  // A heading is drawn where the category changes: once per category.
  std::vector<std::string_view> headings;
  for (size_t i = 0; i < rows.size(); ++i)
    if (i == 0 || NODE_CATALOG[rows[i]].category != NODE_CATALOG[rows[i - 1]].category)
      headings.push_back(NODE_CATALOG[rows[i]].category);
  EXPECT_EQ(headings, (std::vector<std::string_view>{"Core & 2D", "Animation & Effects", "Graphics & Rendering",
                                                     "UI & Interface", "Audio & Sound", "Physics & Collision"}));
  EXPECT_EQ(NODE_CATALOG[rows[0]].label, "Empty Node");
  EXPECT_EQ(NODE_CATALOG[rows[2]].label, "Advanced Camera");  // the catalogue's order within a category
}

TEST(AddNodeDialog, TypingSelectsTheFirstRowNamedByTheText) {
  ASSERT_GE(row_of("Camera 2D"), 0);
  EXPECT_EQ(addnode_select_after_typing(0, "cam", ""), row_of("Camera 2D"));
  // The same text again keeps a row the user moved to, while it matches.
  const int other = last_matching("cam");
  EXPECT_EQ(addnode_select_after_typing(other, "cam", "cam"), other);
  // Clearing the search keeps the current row.
  EXPECT_EQ(addnode_select_after_typing(other, "", "cam"), other);
  // None selected (60 or more) moves to the first matching row.
  EXPECT_EQ(addnode_select_after_typing(60, "", ""), 0);
  // No match leaves the selection.
  EXPECT_EQ(addnode_select_after_typing(5, "zzzzqq", ""), 5);
}

TEST(AddNodeDialog, ATextMatchingOnlyADescriptionMovesToTheFirstMatchingRow) {
  // Find a word that occurs in some description and in no label or kind name.
  for (size_t i = 0; i < NODE_CATALOG_COUNT; ++i) {
    const std::string description = Text_Lower(NODE_CATALOG[i].description);
    const size_t space = description.find(' ');
    const std::string word = description.substr(0, space);
    bool named = false;
    for (size_t j = 0; j < NODE_CATALOG_COUNT; ++j)
      named |= Text_ContainsFold(NODE_CATALOG[j].label, word) || Text_ContainsFold(NODE_CATALOG[j].typeName, word);
    if (named || word.size() < 4) continue;
    const int first = first_matching(word);
    EXPECT_EQ(addnode_select_after_typing(60, word, ""), first) << word;
    EXPECT_EQ(addnode_select_after_typing(first, word, ""), first) << word;
    return;
  }
  GTEST_SKIP() << "no description-only word in the catalogue";
}

TEST(AddNodeDialog, ArrowsStepThroughMatchingRowsAndWrap) {
  const int first = first_matching("cam"), last = last_matching("cam");
  ASSERT_NE(first, last);
  EXPECT_EQ(addnode_step(first, -1, "cam"), last);
  EXPECT_EQ(addnode_step(last, 1, "cam"), first);
  EXPECT_EQ(addnode_step(0, -1, ""), addnode_rows().back());
  // Down from a category's last row goes to the next heading's first.
  EXPECT_EQ(addnode_step(row_of("Lua Script Node"), 1, ""), row_of("Skeleton"));
  EXPECT_EQ(addnode_step(3, 1, "zzzzqq"), 3);
}

}  // namespace
