// The text, dialogue and line node methods from Lua: texts by node kind,
// dialogue lines from texts and tables, advancing and closing with
// "finished", and the points of lines and trails.

#include <string>
#include <vector>

#include "engine/core/events.h"
#include "engine/render/line_node.h"
#include "engine/render/trail_node.h"
#include "engine/text/dialogue_node.h"
#include "engine/text/subtitles.h"
#include "engine/text/text_node.h"
#include "engine/widgets/ui_button_node.h"
#include "engine/widgets/ui_label_node.h"
#include "tests/engine/lua54/lua_method_test.h"

namespace {

class LuaTextTest : public LuaMethodTest {
 protected:
  // Clearing the subtitle track before each test keeps lines left by an earlier test out of the
  // size checks in ShowingNewLinesRemovesTheShownSubtitle, since Subtitles_Track() returns state
  // that lives outside any one fixture.
  void SetUp() override {
    LuaMethodTest::SetUp();
    Subtitles_Clear();
  }
  void TearDown() override {
    Subtitles_Clear();
    LuaMethodTest::TearDown();
  }
  // Each dialogue made here reports every onFinished raise into the fixture's finished counter, so
  // tests can count closes.
  DialogueNode* Dialogue() {
    auto* d = Make<DialogueNode>("DialogueNode", "d");
    Subscribe(&d->onFinished, &LuaTextTest::Finished, this);
    return d;
  }
  // self is the fixture pointer handed to Subscribe as user data.
  static void Finished(Node*, const EventValue&, GameContext*, void* self) { ++static_cast<LuaTextTest*>(self)->finished; }
  // The lines as "speaker|text|voice" joined by "/".
  static std::string Lines(const DialogueNode* d) {
    // A missing field stays empty, so a line with no speaker or voice reads "|text|".
    std::string out;
    for (const Dialogue_Line& line : d->lines) {
      if (!out.empty()) out += "/";
      out += std::string(line.speaker) + "|" + std::string(line.text) + "|" + std::string(line.voice);
    }
    return out;
  }
  static std::string Points(const std::pmr::vector<Vector2>& points) {
    std::string out;
    // Coordinates are truncated to int for the text, so a point at (7.9, 0) would read "(7,0)".
    for (Vector2 p : points) out += "(" + std::to_string((int)p.x) + "," + std::to_string((int)p.y) + ")";
    return out;
  }
  int finished = 0;
};

TEST_F(LuaTextTest, OtherValuesGetNeutralResults) {
  MakeNeutralTargets();
  ExpectNeutral("show(M.get_text(T))", "");
  ExpectNeutral("show(M.dialogue_is_open(T))", "false");
  for (const char* call : {"set_text(T, 'x')", "text_restart(T)", "dialogue_show(T, 'x', 'y')", "dialogue_next(T)",
                           "dialogue_close(T)", "line_set_points(T, {{1, 2}})", "line_add_point(T, 1, 2)",
                           "line_clear(T)", "trail_clear(T)"}) {
    // select('#', ...) counts the returned values, so "0" means the method returns nothing at all,
    // not even nil.
    ExpectNeutral(std::string("select('#', M.") + call + ")", "0");
  }
  // Both names are one function, which is why trail:line_clear() later clears a trail node.
  EXPECT_EQ(Eval("rawequal(M.line_clear, M.trail_clear)"), "true");
}

TEST_F(LuaTextTest, TextsBelongToTextNodesLabelsAndButtons) {
  auto* t = Make<TextNode>("TextNode", "t");
  auto* label = Make<UILabelNode>("UILabelNode", "label");
  auto* button = Make<UIButtonNode>("UIButtonNode", "button");
  DialogueNode* d = Dialogue();
  // A plain added node carries no text, so get_text on it gives an empty string.
  Global("texture", Add("texture"));
  struct Case {
    const char* code;
    const char* node;
    const char* want;
    bool restarts;  // the text node's typewriter starts again
  };
  // A number becomes its decimal text, while nil, a table or no argument keeps the previous text
  // and leaves the typewriter alone. For example, after "5", set_text(nil) still reads "5".
  // Dialogue nodes and the texture node answer "" whatever is set.
  const Case cases[] = {
      {"t:set_text('hello')", "t", "hello", true},
      {"t:set_text(5)", "t", "5", true},
      {"t:set_text(nil)", "t", "5", false},
      {"t:set_text({})", "t", "5", false},
      {"label:set_text('Score')", "label", "Score", false},
      {"label:set_text()", "label", "Score", false},
      {"button:set_text('Go\\nnow')", "button", "Go\nnow", false},
      {"d:set_text('x')", "d", "", false},
      {"texture:set_text('x')", "texture", "", false},
  };
  for (const Case& c : cases) {
    // Resetting the typewriter to 4 revealed and done on each pass makes a restart show as 0 and
    // false.
    t->revealed = 4;
    t->revealDone = true;
    ASSERT_EQ(Run(c.code), "ok") << c.code;
    EXPECT_EQ(Eval(std::string(c.node) + ":get_text()"), c.want) << c.code;
    // Only setting a TextNode's text restarts its typewriter; setting a label's or button's text
    // leaves t as it was.
    EXPECT_EQ(t->revealed, c.restarts ? 0 : 4) << c.code;
    EXPECT_EQ(t->revealDone, !c.restarts) << c.code;
  }
  EXPECT_EQ(label->text, "Score");
  EXPECT_EQ(button->text, "Go\nnow");
  // set_text on a dialogue node adds no lines.
  EXPECT_TRUE(d->lines.empty());
  t->revealed = 4;
  t->revealDone = true;
  // text_restart restarts the typewriter without touching the text, and on a label it runs without
  // error.
  ASSERT_EQ(Run("t:text_restart() label:text_restart()"), "ok");
  EXPECT_EQ(t->revealed, 0);
  EXPECT_FALSE(t->revealDone);
  EXPECT_EQ(t->text, "5");
}

TEST_F(LuaTextTest, DialogueLinesComeFromTextsAndTables) {
  DialogueNode* d = Dialogue();
  // Table entries may be strings, numbers or tables with speaker, text and voice fields. A
  // non-string speaker such as {} gives an empty speaker, a number text such as 4 becomes "4", and
  // true gives an empty line "||". The metatable case yields only 'x', so __index is not
  // consulted.
  const std::pair<const char*, const char*> cases[] = {
      {"d:dialogue_show('Hello', 'Ann')", "Ann|Hello|"},
      {"d:dialogue_show('Hello')", "|Hello|"},
      {"d:dialogue_show(7, nil)", "|7|"},
      {"d:dialogue_show({'a', {speaker = 'B', text = 'b', voice = 'v.wav'}, 3, {text = 4, speaker = {}}, true})",
       "|a|/B|b|v.wav/|3|/|4|/||"},
      {"d:dialogue_show(setmetatable({'x'}, {__index = function() return 'ignored' end}))", "|x|"},
  };
  for (const auto& [code, want] : cases) {
    d->current = -1;
    ASSERT_EQ(Run(code), "ok") << code;
    EXPECT_EQ(Lines(d), want) << code;
    EXPECT_EQ(d->current, 0) << code;
    EXPECT_EQ(Eval("d:dialogue_is_open()"), "true") << code;
  }
  // An empty table closes the box without "finished".
  ASSERT_EQ(Run("d:dialogue_show({})"), "ok");
  EXPECT_EQ(Eval("d:dialogue_is_open()"), "false");
  // A current of -1 is the closed state.
  EXPECT_EQ(d->current, -1);
  EXPECT_EQ(finished, 0);
}

TEST_F(LuaTextTest, NextAndCloseRaiseFinishedOnce) {
  DialogueNode* d = Dialogue();
  ASSERT_EQ(Run("d:dialogue_show({'one', 'two'})"), "ok");
  // Each line is first completed, then left.
  const std::pair<int64_t, bool> steps[] = {{0, true}, {1, false}, {1, true}, {-1, false}};
  for (auto [current, done] : steps) {
    ASSERT_EQ(Run("d:dialogue_next()"), "ok");
    EXPECT_EQ(d->current, current);
    EXPECT_EQ(d->lineDone, done);
  }
  EXPECT_EQ(finished, 1);
  // On a closed box, both next and close are no-ops.
  ASSERT_EQ(Run("d:dialogue_next() d:dialogue_close()"), "ok");
  EXPECT_EQ(finished, 1) << "a closed box raises nothing";
  // Closing an open box raises finished just as leaving its last line does.
  ASSERT_EQ(Run("d:dialogue_show('again') d:dialogue_close()"), "ok");
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(Eval("d:dialogue_is_open()"), "false");
  ASSERT_EQ(Run("d:dialogue_close()"), "ok");
  EXPECT_EQ(finished, 2);
}

TEST_F(LuaTextTest, ShowingNewLinesRemovesTheShownSubtitle) {
  DialogueNode* d = Dialogue();
  // In Subtitles mode the dialogue shows its lines on the subtitle track, but only once an update
  // runs.
  d->mode = Dialogue_Mode::Subtitles;
  ASSERT_EQ(Run("d:dialogue_show('first words', 'Ann')"), "ok");
  DialogueNode_Update(d, &ctx, 0.01f);
  ASSERT_EQ(Subtitles_Track().lines.size(), 1u);
  ASSERT_NE(d->subId, 0);
  // New lines remove the shown subtitle and clear subId and started, so the next update shows the
  // new first line.
  ASSERT_EQ(Run("d:dialogue_show('second words')"), "ok");
  EXPECT_TRUE(Subtitles_Track().lines.empty());
  EXPECT_EQ(d->subId, 0);
  EXPECT_FALSE(d->started);
  DialogueNode_Update(d, &ctx, 0.01f);
  ASSERT_EQ(Subtitles_Track().lines.size(), 1u);
  ASSERT_EQ(Run("d:dialogue_close()"), "ok");
  EXPECT_TRUE(Subtitles_Track().lines.empty());
}

TEST_F(LuaTextTest, LinePointsAreSetAddedAndCleared) {
  auto* line = Make<LineNode>("LineNode", "line");
  auto* trail = Make<TrailNode>("TrailNode", "trail");
  // Points come from {x, y} arrays only. Keyed x and y, non-table entries and __index give zeros,
  // and {7} gives (7,0). add_point takes numbers, so a table argument adds (0,0), '3' becomes 3
  // and nil becomes 0. The trail case checks that calls on the trail node leave line's points
  // empty.
  const std::pair<const char*, const char*> cases[] = {
      {"line:line_set_points({{1, 2}, {3, 4}})", "(1,2)(3,4)"},
      {"line:line_set_points({{x = 1, y = 2}})", "(0,0)"},
      {"line:line_set_points({5, 'a', {7}})", "(0,0)(0,0)(7,0)"},
      {"line:line_set_points({setmetatable({}, {__index = function() return 9 end})})", "(0,0)"},
      {"line:line_set_points(5)", "(0,0)"},
      {"line:line_add_point(8, 9)", "(0,0)(8,9)"},
      {"line:line_add_point({1, 2})", "(0,0)(8,9)(0,0)"},
      {"line:line_set_points({})", ""},
      {"line:line_add_point('3', nil)", "(3,0)"},
      {"line:trail_clear()", ""},
      {"trail:line_set_points({{1, 2}}) trail:line_add_point(1, 2)", ""},
  };
  for (const auto& [code, want] : cases) {
    ASSERT_EQ(Run(code), "ok") << code;
    EXPECT_EQ(Points(line->points), want) << code;
  }
  // The trail point is pushed directly, so that trail:line_clear has something to empty.
  trail->trail.push_back(Trail_Point{Vector2{1, 1}, 0});
  ASSERT_EQ(Run("line:line_add_point(1, 1) trail:line_clear()"), "ok");
  EXPECT_TRUE(trail->trail.empty());
  // Clearing the trail leaves the line's one point in place.
  EXPECT_EQ(line->points.size(), 1u);
}

}  // namespace
