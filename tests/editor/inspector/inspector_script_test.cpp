// The Script section's logic without a window: property comments, value
// equality, the list, curve and gradient texts, and the pickers' paths.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>

#include "editor/inspector/inspector_pickers.h"
#include "editor/inspector/inspector_script.h"
#include "editor/inspector/inspector_script_lists.h"
#include "editor/shell/editor_state.h"
#include "engine/base/arena.h"
#include "engine/script/script_manager.h"

namespace fs = std::filesystem;

TEST(ScriptPropComment, CommentLinesDirectlyAboveTheProperty) {
  const char* source =
      "local Player = {}\r\n"
      "Player.properties = {\n"
      "  --- Walk speed\n"
      "  ---   in px/s  \n"
      "  speed = { type = \"float\", default = 3 },\n"
      "  --- Lost to the blank line\n"
      "\n"
      "  jump = 2,\n"
      "  -- not three dashes\n"
      "  lives == 3,\n"
      "}\n"
      "--- After the table\n"
      "after = 1\n";
  // Each "---" line directly above the property counts. The runs of spaces collapse, so "  ---
  // in px/s  " adds "in px/s" after "Walk speed", joined by one space.
  EXPECT_EQ(Script_PropComment(source, "speed"), "Walk speed in px/s");
  // A blank line between a comment and the property cuts the comment off.
  EXPECT_EQ(Script_PropComment(source, "jump"), "");
  EXPECT_EQ(Script_PropComment(source, "lives"), "");  // "==" is a declaration, but no comment above
  EXPECT_EQ(Script_PropComment(source, "after"), "");  // outside the table
  EXPECT_EQ(Script_PropComment("x = 1\n--- doc\nspeed = 2\n", "speed"), "");  // no table at all
  // The comment above "speedy" is not taken for "speed", because names must match whole.
  EXPECT_EQ(Script_PropComment("T.properties={\n---a\nspeedy = 1\n---b\nspeed = 2\n}", "speed"), "b");
}

TEST(ScriptValueEqual, ComparesTheFieldOfTheKind) {
  ScriptValue a, b;
  a.type = b.type = ScriptPropertyType::Color;
  for (int i = 0; i < 4; ++i) a.valColor[i] = b.valColor[i] = 1;
  EXPECT_TRUE(script_value_equal(a, b));
  b.valColor[3] = 0.5f;
  EXPECT_FALSE(script_value_equal(a, b));
  a.type = b.type = ScriptPropertyType::Float;
  a.valFloat = b.valFloat = NAN;
  // NaN never equals itself, so two NaN floats are unequal.
  EXPECT_FALSE(script_value_equal(a, b));
  a.valFloat = b.valFloat = 2;
  a.valInt = 7;  // another kind's field plays no part
  EXPECT_TRUE(script_value_equal(a, b));
  b.type = ScriptPropertyType::Int;
  // Values of different types are unequal even when their float fields match.
  EXPECT_FALSE(script_value_equal(a, b));
}

TEST(ScriptLists, ParseReadAndWriteBack) {
  EXPECT_TRUE(Script_ParseList("not json").empty());
  EXPECT_TRUE(Script_ParseList("{\"a\": 1}").empty());
  EXPECT_TRUE(Script_ParseList("").empty());
  const std::vector<JsonValue> items = Script_ParseList("[[0.5], [1, \"x\", 3], 2]");
  ASSERT_EQ(items.size(), 3u);
  // A short list is padded with the default up to the count: [0.5] with count 5 and default 1
  // gives 0.5 then four 1s.
  EXPECT_EQ(Script_ListNums(items[0], 5, 1), (std::vector<float>{0.5f, 1, 1, 1, 1}));
  EXPECT_EQ(Script_ListNums(items[1], 3, 9), (std::vector<float>{1, 0, 3}));  // a non-number reads 0
  // An item that is not a list yields the default for every slot.
  EXPECT_EQ(Script_ListNums(items[2], 2, 7), (std::vector<float>{7, 7}));
  EXPECT_EQ(Script_ListText({Script_NumArray({0, 0}), Script_NumArray({1, 0.25f})}), "[[0, 0], [1, 0.25]]");
  EXPECT_EQ(Script_ListText({}), "[]");
  // Temp_FreeAll releases the temporary memory the parsed values may use; the next test repeats
  // the call.
  Temp_FreeAll();
}

TEST(ScriptLists, GradientStopsSortAndBlend) {
  const std::vector<Gradient_Stop> stops = Script_GradientStops("[[0.5, 1, 1, 1, 1], [0, 0, 0, 0, 1]]");
  ASSERT_EQ(stops.size(), 2u);
  // Stops are sorted by t, so the one at 0 comes first.
  EXPECT_EQ(stops[0].t, 0);
  const Gradient_Stop grey = Script_GradientColor(stops, 0.25f);
  // t = 0.25 is halfway between black at 0 and white at 0.5, so each channel is 0.5 and alpha
  // stays 1.
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(grey.color[c], 0.5f);
  EXPECT_FLOAT_EQ(grey.color[3], 1);
  EXPECT_EQ(Script_GradientColor(stops, -1).color[0], 0);  // before the first stop
  EXPECT_EQ(Script_GradientColor(stops, 0.9f).color[0], 1);  // after the last
  EXPECT_EQ(Script_GradientColor({}, 0.3f).color[1], 1);     // white without stops
  const std::vector<Gradient_Stop> lone = Script_GradientStops("[[0.5]]");
  ASSERT_EQ(lone.size(), 1u);
  EXPECT_EQ(lone[0].t, 0.5f);
  // A stop with only t gets colour components of 1.
  EXPECT_EQ(lone[0].color[2], 1);
  Temp_FreeAll();
}

TEST(AssetPaths, RelativeToTheProjectFolderOnlyInsideIt) {
  EditorState state;
  state.projectDir = "/home/u/game/";
  EXPECT_EQ(asset_rel_editor(&state, "/home/u/game/sfx/hit.wav"), "sfx/hit.wav");
  EXPECT_EQ(asset_rel_editor(&state, "./sfx/hit.wav"), "sfx/hit.wav");
  EXPECT_EQ(asset_rel_editor(&state, "sfx/hit.wav"), "sfx/hit.wav");
  EXPECT_EQ(asset_rel_editor(&state, "/elsewhere/hit.wav"), "/elsewhere/hit.wav");
  // "game2" is not inside "game": the folder must match whole up to a separator.
  EXPECT_EQ(asset_rel_editor(&state, "/home/u/game2/a.png"), "/home/u/game2/a.png");
  // The project folder itself, given without its trailing slash, is returned unchanged.
  EXPECT_EQ(asset_rel_editor(&state, "/home/u/game"), "/home/u/game");
}

TEST(AssetPaths, TextureFoldersFiveLevelsDeep) {
  const fs::path root = fs::temp_directory_path() / ("tovek_insp_dirs_" + std::to_string(::getpid()));
  fs::create_directories(root / "textures/a/b/c/d/e/f");
  fs::create_directories(root / "textures/z");
  EditorState state;
  state.projectDir = root.string();
  // Folders under textures are listed up to five levels deep, so a/b/c/d/e/f is left out. The list
  // is in sorted order.
  EXPECT_EQ(Editor_ListProjectDirs(&state),
            (std::vector<std::string>{"textures/a", "textures/a/b", "textures/a/b/c", "textures/a/b/c/d",
                                      "textures/a/b/c/d/e", "textures/z"}));
  fs::remove_all(root);
}

TEST(ScriptText, CachedByPathAndModificationTime) {
  const fs::path file = fs::temp_directory_path() / ("tovek_insp_script_" + std::to_string(::getpid()) + ".lua");
  std::ofstream(file) << "one";
  EXPECT_EQ(Script_CachedText(file.string()), "one");
  std::ofstream(file) << "two";
  // The modification time is pushed forward 5 seconds so the rewrite is seen as a change even on
  // coarse timestamps.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
  EXPECT_EQ(Script_CachedText(file.string()), "two");
  fs::remove(file);
  // A removed file reads as an empty string.
  EXPECT_EQ(Script_CachedText(file.string()), "");
}
