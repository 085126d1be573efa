// The animation player's block: animations in every form, ranges, track keys
// and the selected animation, and the sheets and frames a game loads for it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/scene_files/sprite_block_test.h"
#include "engine/base/json_tree.h"
#include "engine/resources/resource_manager.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/ease.h"

namespace {

// Builds a player with a sheet animation, a frame list, and a sheet with explicit cells. It adds
// value, method and audio tracks, then compares the round-tripped text exactly.
TEST_F(SpriteBlockTest, AnimationPlayerRoundTripWithEveryForm) {
  auto* player = Make<AnimationPlayerNode>("AnimationPlayerNode");
  player->fps = 15;
  player->defaultAnimation = Node_CopyString(player, "walk");
  SpriteSheetAnimation* walk =
      AnimationPlayerNode_AddSheetAnimation(player, nullptr, "walk", "sheets/walk.png", 4, 2, 1, 6, true);
  ASSERT_NE(walk, nullptr);
  walk->margin[0] = 2;
  walk->spacing[1] = 1;
  walk->fps = 24;
  walk->flipX = true;
  walk->reverse = true;
  std::vector<std::string_view> paths = {"f/0.png", "f/1.png", "f/2.png"};
  FrameAnimation* idle = AnimationPlayerNode_AddFrameAnimation(player, nullptr, "idle", paths, false);
  ASSERT_NE(idle, nullptr);
  idle->startFrame = 1;
  // An empty sheet path is still written as "sheet": "" along with the cells list.
  SpriteSheetAnimation* cut = AnimationPlayerNode_AddSheetAnimation(player, nullptr, "cut", "", 3, 3, 0, 0, true);
  cut->cells.assign({7, 7, 0});
  cut->endFrame = 2;
  Property_Track* move = Animation_AddTrack(player, walk, "../Body", "position");
  // A linear key without a curve is written as its time and four values. The out_quad key adds its
  // ease name and the curve.
  move->keys.push_back(Track_Key{0, {1, 2, 0, 0}, Ease::Linear, {}, false, {}, {}});
  move->keys.push_back(Track_Key{2.5f, {3, 4, 0, 0}, Ease::Out_Quad, {0.25f, 0.1f, 0.75f, 0.9f}, true, {}, {}});
  // A method track's keys hold a method name and an optional argument; an empty argument is left
  // out when written.
  Property_Track* calls = Animation_AddTrack(player, walk, ".", "");
  calls->kind = Track_Kind::Method;
  calls->keys.push_back(Track_Key{1, {}, Ease::Linear, {}, false, Node_CopyString(player, "step"), {}});
  calls->keys.push_back(Track_Key{3, {}, Ease::Linear, {}, false, Node_CopyString(player, "say"),
                                  Node_CopyString(player, "hi")});
  Property_Track* sounds = Animation_AddTrack(player, idle, ".", "sfx");
  sounds->kind = Track_Kind::Audio;
  sounds->keys.push_back(Track_Key{0, {}, Ease::Linear, {}, false, Node_CopyString(player, "s/step.wav"), {}});
  // The default animation is what a loaded player selects.
  player->animationIndex = 0;

  // The idle range is 1..2 out of three frames, so it is written because it does not cover every
  // frame.
  std::string text = RoundTrip(player, "AnimationPlayerNode");
  EXPECT_EQ(text,
            "{\n"
            "  \"fps\": 15,\n"
            "  \"animation\": \"walk\",\n"
            "  \"default_animation\": \"walk\",\n"
            "  \"animations\": [\n"
            "    {\"name\": \"walk\", \"loop\": true, \"flip_x\": true, \"flip_y\": false, \"reverse\": true, "
            "\"fps\": 24, \"sheet\": \"sheets/walk.png\", \"grid\": [4, 2], \"start\": 1, \"end\": 6, "
            "\"margin\": [2, 0], \"spacing\": [0, 1], \"tracks\": [{\"target\": \"../Body\", \"property\": "
            "\"position\", \"keys\": [[0, 1, 2, 0, 0], [2.5, 3, 4, 0, 0, \"out_quad\", [0.25, 0.1, 0.75, 0.9]]]}, "
            "{\"target\": \".\", \"property\": \"\", \"kind\": \"method\", \"keys\": [[1, \"step\"], [3, \"say\", "
            "\"hi\"]]}]},\n"
            "    {\"name\": \"idle\", \"loop\": false, \"flip_x\": false, \"flip_y\": false, \"start\": 1, "
            "\"end\": 2, \"frames\": [\"f/0.png\", \"f/1.png\", \"f/2.png\"], \"tracks\": [{\"target\": \".\", "
            "\"property\": \"sfx\", \"kind\": \"audio\", \"keys\": [[0, \"s/step.wav\"]]}]},\n"
            "    {\"name\": \"cut\", \"loop\": true, \"flip_x\": false, \"flip_y\": false, \"sheet\": \"\", "
            "\"grid\": [3, 3], \"start\": 0, \"end\": 2, \"cells\": [7, 7, 0]}\n"
            "  ]\n"
            "}");
}

TEST_F(SpriteBlockTest, AnimationPlayerWithoutAnimations) {
  auto* player = Make<AnimationPlayerNode>("AnimationPlayerNode");
  // Defaults written are fps 12, an empty current animation and an empty list.
  EXPECT_EQ(Write(player), "{\n  \"fps\": 12,\n  \"animation\": \"\",\n  \"animations\": []\n}");
  // An fps of 0 is raised to 0.1, both on the player and on its ticker.
  Read(player, R"({"fps": 0})");
  EXPECT_FLOAT_EQ(player->fps, 0.1f);
  EXPECT_FLOAT_EQ(player->ticker.framesPerSecond, 0.1f);
}

TEST_F(SpriteBlockTest, AnimationRanges) {
  struct Case {
    const char* animation;
    int64_t start, end;
  };
  // For frame lists the range is clamped to the frames, with start 5 of three frames giving 2, 2,
  // and no frames gives 0, 0. Listed cells give start 3 and end 9 as 0 and 4. A sheet without
  // cells keeps 1e300 and -1e300 saturated to the int64 limits.
  const Case cases[] = {
      {R"({"name": "a", "sheet": "s.png", "grid": [4, 4]})", 0, 0},
      {R"({"name": "a", "sheet": "s.png", "start": 3, "end": 9, "cells": [1, 2, "x", 3, 4, 5.7]})", 0, 4},
      {R"({"name": "a", "frames": ["1", "2", "3"], "start": 5})", 2, 2},
      {R"({"name": "a", "frames": ["1", "2", "3"], "end": 10})", 0, 2},
      {R"({"name": "a", "frames": ["1", "2", "3"], "start": -4, "end": 1})", 0, 1},
      {R"({"name": "a", "frames": [], "start": 2, "end": 3})", 0, 0},
      {R"({"name": "a", "frames": ["1", "2", "3", "4"]})", 0, 3},
      {R"({"name": "a", "sheet": "s.png", "start": 1e300, "end": -1e300})", INT64_MAX, INT64_MIN},
  };
  for (const Case& c : cases) {
    AnimationPlayerNode* player = Player(std::string(R"({"animations": [)") + c.animation + "]}");
    ASSERT_EQ(player->animations.size(), 1u) << c.animation;
    EXPECT_EQ(player->animations[0]->startFrame, c.start) << c.animation;
    EXPECT_EQ(player->animations[0]->endFrame, c.end) << c.animation;
    // The current frame starts at the range start.
    EXPECT_EQ(player->currentFrame, c.start) << c.animation;
  }
}

TEST_F(SpriteBlockTest, AnimationForms) {
  // The string entry is skipped, which leaves four animations.
  AnimationPlayerNode* player = Player(R"({"animations": [
      {"grid": [0, -3]},
      {"name": "", "frames": ["a.png"]},
      {"name": "plain"},
      "not an animation",
      {"name": "margins", "sheet": "s.png", "margin": [1.9, 2], "spacing": "wide"}]})");
  ASSERT_EQ(player->animations.size(), 4u);
  SpriteSheetAnimation* sheet = Animation_AsSheet(player->animations[0]);
  // "grid" alone makes a sheet animation with no texture, looping on, the default name, and each
  // grid side raised to at least 1.
  ASSERT_NE(sheet, nullptr);  // "grid" without "sheet"
  EXPECT_EQ(sheet->name, "animation");
  EXPECT_EQ(sheet->sheet, nullptr);
  EXPECT_EQ(sheet->grid[0], 1);
  EXPECT_EQ(sheet->grid[1], 1);
  EXPECT_TRUE(sheet->loop);
  // An empty name takes the default name instead of being refused.
  ASSERT_NE(Animation_AsFrameList(player->animations[1]), nullptr);
  EXPECT_EQ(player->animations[1]->name, "animation");
  // No sheet and no grid: a frame list without frames.
  ASSERT_NE(Animation_AsFrameList(player->animations[2]), nullptr);
  EXPECT_EQ(Animation_SourceCount(player->animations[2]), 0);
  SpriteSheetAnimation* margins = Animation_AsSheet(player->animations[3]);
  ASSERT_NE(margins, nullptr);
  // A margin of 1.9 truncates to 1, and a non-list spacing stays 0.
  EXPECT_EQ(margins->margin[0], 1);
  EXPECT_EQ(margins->margin[1], 2);
  EXPECT_EQ(margins->spacing[0], 0);
  // The last animation added is current when the file names none.
  EXPECT_EQ(player->animationIndex, 3);
}

// A frame list whose range covers every frame is written without start and end.
TEST_F(SpriteBlockTest, FrameListCoveringAllFramesHasNoRange) {
  AnimationPlayerNode* player = Player(R"({"animations": [{"name": "a", "frames": ["1", "2"], "start": 0, "end": 1}]})");
  std::string text = Write(player);
  EXPECT_FALSE(Has(text, "\"start\"")) << text;
  EXPECT_FALSE(Has(text, "\"end\"")) << text;
}

TEST_F(SpriteBlockTest, TrackKeys) {
  // The target defaults to ".". Keys with only a time and entries that are not lists are dropped,
  // leaving three.
  AnimationPlayerNode* player = Player(R"({"animations": [{"name": "a", "tracks": [
      {"property": "modulate", "kind": "Audio", "keys": [
        [1, 2, 3, 4, 5, "in_sine", [1, 2, 3]],
        [2, 1, "bogus", 0, 0, "wobbly"],
        [3, 1, 2, 3, 4, "linear", [0.5, "q", 1, 2]],
        [4],
        "nope"]},
      {"target": "Sprite", "property": "frame", "kind": "method", "keys": [[0, "jump", ""], [1, "land", 7]]}]}]})");
  Animation* animation = player->animations[0];
  ASSERT_EQ(animation->tracks.size(), 2u);
  const Property_Track& values = animation->tracks[0];
  EXPECT_EQ(values.target, ".");
  EXPECT_EQ(values.kind, Track_Kind::Property);  // "Audio" is not "audio"
  ASSERT_EQ(values.keys.size(), 3u);
  EXPECT_EQ(values.keys[0].ease, Ease::In_Sine);
  EXPECT_FALSE(values.keys[0].hasCurve);  // a curve needs four numbers
  EXPECT_FLOAT_EQ(values.keys[0].value[3], 5);
  EXPECT_EQ(values.keys[1].ease, Ease::Linear);  // an unknown ease name
  EXPECT_FLOAT_EQ(values.keys[1].value[0], 1);
  // The string "bogus" in a value slot reads as 0.
  EXPECT_FLOAT_EQ(values.keys[1].value[1], 0);  // a string where a number belongs
  EXPECT_TRUE(values.keys[2].hasCurve);
  // A curve entry "q" reads as 0, and the key still counts as having a curve.
  EXPECT_FLOAT_EQ(values.keys[2].curve[1], 0);
  EXPECT_FLOAT_EQ(values.keys[2].curve[3], 2);
  const Property_Track& methods = animation->tracks[1];
  EXPECT_EQ(methods.kind, Track_Kind::Method);
  ASSERT_EQ(methods.keys.size(), 2u);
  EXPECT_EQ(methods.keys[0].text, "jump");
  EXPECT_EQ(methods.keys[1].arg, "");  // a number is no argument

  std::string text = Write(player);
  // The empty argument of "jump" is not written.
  EXPECT_TRUE(Has(text, "[0, \"jump\"]")) << text;  // an empty argument is left out
  // A linear key without a curve is written as five elements, with no ease name.
  EXPECT_TRUE(Has(text, "[2, 1, 0, 0, 0]")) << text;
}

TEST_F(SpriteBlockTest, ValueKeyElementCounts) {
  struct Case {
    Ease ease;
    bool curve;
    uint32_t elements;
  };
  // Five elements are the time and four values. A non-linear ease adds its name, and a curve adds
  // both the name and the curve, which makes seven.
  for (const Case& c : {Case{Ease::Linear, false, 5}, Case{Ease::Linear, true, 7}, Case{Ease::In_Back, false, 6},
                        Case{Ease::Constant, true, 7}}) {
    auto* player = Make<AnimationPlayerNode>("AnimationPlayerNode");
    Animation* animation = AnimationPlayerNode_AddFrameAnimation(player, nullptr, "a", {}, true);
    Property_Track* track = Animation_AddTrack(player, animation, ".", "position");
    Track_Key key;
    key.ease = c.ease;
    key.hasCurve = c.curve;
    track->keys.push_back(key);
    const JsonValue* written = FirstKeyWritten(player);
    ASSERT_EQ(written->count, c.elements);
    if (c.elements > 5) {
      // Element 5 is the ease's name, taken from EASE_NAMES by the enum value.
      EXPECT_EQ(written->Items()[5].String(), EASE_NAMES[(int)c.ease]);
    }
  }
}

// The ticker takes the current animation's fps when it has one, and otherwise the player's fps.
TEST_F(SpriteBlockTest, TickerRateFollowsTheCurrentAnimation) {
  AnimationPlayerNode* player = Player(R"({"fps": 10, "animations": [{"name": "run", "fps": 24, "frames": ["a"]}]})");
  EXPECT_FLOAT_EQ(player->ticker.framesPerSecond, 24);
  AnimationPlayerNode* slow = Player(R"({"fps": 10, "animations": [{"name": "run", "frames": ["a"]}]})");
  EXPECT_FLOAT_EQ(slow->ticker.framesPerSecond, 10);
}

TEST_F(SpriteBlockTest, SelectedAnimation) {
  const char* animations = R"("animations": [{"name": "a"}, {"name": "b"}, {"name": "c"}])";
  AnimationPlayerNode* byName = Player(std::string("{\"animation\": \"a\", ") + animations + "}");
  EXPECT_EQ(byName->animationIndex, 0);
  AnimationPlayerNode* byDefault =
      Player(std::string("{\"animation\": \"a\", \"default_animation\": \"b\", ") + animations + "}");
  // "default_animation" takes precedence over "animation".
  EXPECT_EQ(byDefault->animationIndex, 1);
  LogCapture log;
  // A default name that is not found logs a warning, is kept as it was written, and the index
  // falls to the last animation.
  AnimationPlayerNode* missing = Player(std::string("{\"default_animation\": \"zz\", ") + animations + "}");
  EXPECT_EQ(log.Count(LogLevel::Warning, "Animation with name 'zz' not found in AnimationPlayerNode"), 1);
  EXPECT_EQ(missing->animationIndex, 2);
  EXPECT_EQ(missing->defaultAnimation, "zz");
}

// Real image files are written, so sheets and frames load as counted textures. Missing files log
// errors, keep their paths and leave null textures.
TEST_F(SpriteBlockGameTest, AnimationPlayerLoadsSheetsAndFramesAndGivesThemBack) {
  ASSERT_TRUE(WriteImage(dir / "s/sheet.png", 8, 8, RED));
  ASSERT_TRUE(WriteImage(dir / "f/x.png", 4, 4, BLUE));
  LogCapture log;
  auto* player = Make<AnimationPlayerNode>("AnimationPlayerNode");
  Read(player, R"({"animations": [
      {"name": "run", "sheet": "s/sheet.png", "grid": [2, 2], "start": 0, "end": 3},
      {"name": "gone", "sheet": "s/none.png", "grid": [2, 2]},
      {"name": "idle", "frames": ["f/x.png", "f/none.png"]}]})");
  ASSERT_EQ(player->animations.size(), 3u);
  SpriteSheetAnimation* run = Animation_AsSheet(player->animations[0]);
  SpriteSheetAnimation* gone = Animation_AsSheet(player->animations[1]);
  FrameAnimation* idle = Animation_AsFrameList(player->animations[2]);
  ASSERT_TRUE(run && gone && idle);
  ASSERT_NE(run->sheet, nullptr);
  EXPECT_EQ(run->sheet->path, dir / "s/sheet.png");
  EXPECT_EQ(gone->sheet, nullptr);  // created all the same, without a texture
  EXPECT_EQ(gone->sheetPath, "s/none.png");
  ASSERT_EQ(idle->frames.size(), 2u);
  EXPECT_NE(idle->frames[0], nullptr);
  EXPECT_EQ(idle->frames[1], nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "Texture not found: s/none.png"), 1);
  EXPECT_EQ(log.Count(LogLevel::Error, "Error adding frame. Texture file loading error: f/none.png"), 1);
  std::string written = BlockTest::Write(player);
  EXPECT_TRUE(BlockTest::Has(written, "\"sheet\": \"s/sheet.png\"")) << written;
  EXPECT_TRUE(BlockTest::Has(written, "\"frames\": [\"f/x.png\", \"f/none.png\"]")) << written;

  // A sheet loaded over another gives the first back.
  SpriteSheetAnimation_LoadSheet(gone, resources(), dir / "f/x.png");
  EXPECT_EQ(idle->frames[0]->refs, 2);
  SpriteSheetAnimation_LoadSheet(gone, resources(), dir / "s/sheet.png");
  EXPECT_EQ(idle->frames[0]->refs, 1);
  EXPECT_EQ(run->sheet->refs, 2);

  // Destroying the player releases each texture, clears the pointers and empties the resource
  // manager's texture table.
  AnimationPlayerNode_Destroy(player, ctx());
  EXPECT_EQ(run->sheet, nullptr);
  EXPECT_EQ(idle->frames[0], nullptr);
  EXPECT_TRUE(resources()->textures.empty());
}

}  // namespace
