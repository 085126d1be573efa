// The animation player: frame steps on an injected clock, key firing, the
// finish event, track sampling and application, and the cross-fade.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/ticker.h"
#include "engine/core/node_origin.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/node_property.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/frame_animation_node.h"
#include "engine/sprites/animation_tracks.h"
#include "tests/engine/test_support.h"

namespace {

// The time in nanoseconds that the injected clock returns; tests move it forward by hand and never
// back.
int64_t now = 1'000'000'000;
// One period at 12 frames per second is 1e9 / 12 = 83,333,333 ns, so this is about 67 µs over it.
constexpr int64_t FRAME_12 = 83'400'000;  // a little over one frame at 12 frames per second

// Turns each event and finish callback into a line such as "event on_two" or "finished run", so
// whole sequences can be compared. Both callbacks expect the value to hold a string_view; std::get
// throws for any other alternative.
struct Recorder {
  std::vector<std::string> lines;
  static void Event(Node*, const EventValue& value, GameContext*, void* self) {
    static_cast<Recorder*>(self)->lines.push_back("event " + std::string(std::get<std::string_view>(value)));
  }
  static void Finished(Node*, const EventValue& value, GameContext*, void* self) {
    static_cast<Recorder*>(self)->lines.push_back("finished " + std::string(std::get<std::string_view>(value)));
  }
};

class AnimationPlayerTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The clock is a captureless lambda that reads the global now, so Step controls when frames
    // come due.
    Time_SetClock([] { return now; });
    player = static_cast<AnimationPlayerNode*>(Node_CreateByTypeName(&scene, "AnimationPlayerNode", nullptr));
    ASSERT_NE(player, nullptr);
    Flush();
    Subscribe(&player->onEvent, Recorder::Event, &record);
    Subscribe(&player->onFinished, Recorder::Finished, &record);
  }
  void TearDown() override {
    Time_SetClock(nullptr);
    SceneTest::TearDown();
  }

  // A range of frames without images (a sheet with no texture).
  Animation* Range(const char* name, int64_t start, int64_t end, bool loop) {
    // A sheet with no resource manager and no file on an 8 by 1 grid, so frames can step even
    // though there is no texture.
    return AnimationPlayerNode_AddSheetAnimation(player, nullptr, name, "", 8, 1, start, end, loop);
  }
  // One update after a frame period of the clock (dt is what the update walk passes).
  void Step(int64_t ns = FRAME_12, float dt = 1.0f / 12) {
    // The clock is moved before the update, because frame steps follow the clock and not dt (the
    // cross-fade test updates with the clock held still and gets no step).
    now += ns;
    AnimationPlayerNode_Update(player, &ctx, dt);
  }
  // Key firing is seen through the records taken since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    // Swapping leaves the recorder empty, so each call returns only what came after the previous
    // one.
    out.swap(record.lines);
    return out;
  }

  AnimationPlayerNode* player = nullptr;
  Recorder record;
};

// Method keys are stored on a track for the events property at the target path, with the track
// switched to the method kind.
Property_Track* method_track(AnimationPlayerNode* player, Animation* animation, std::string_view target = ".") {
  Property_Track* track = Animation_AddTrack(player, animation, target, "events");
  track->kind = Track_Kind::Method;
  return track;
}

void add_method_key(AnimationPlayerNode* player, Property_Track* track, float frame, std::string_view method,
                    std::string_view arg = {}) {
  Track_Key key;
  key.frame = frame;
  key.text = Node_CopyString(player, method);
  key.arg = Node_CopyString(player, arg);
  track->keys.push_back(key);
}

Property_Track* position_track(AnimationPlayerNode* player, Animation* animation,
                               std::initializer_list<std::pair<float, float>> keys, std::string_view property = "position") {
  Property_Track* track = Animation_AddTrack(player, animation, ".", property);
  for (auto [frame, x] : keys) {
    // Only the first component carries the key's value; the other three stay zero.
    const float value[4] = {x, 0, 0, 0};
    Track_SetKey(track, frame, value);
  }
  return track;
}

TEST_F(AnimationPlayerTest, AddingAnAnimationAlreadyInTheListWarnsAndChangesNothing) {
  Animation* walk = Range("walk", 0, 3, true);
  Animation* run = Range("run", 4, 7, true);
  ASSERT_EQ(player->animations.size(), 2u);
  // The second add left run, at index 1, as the current animation.
  ASSERT_EQ(player->animationIndex, 1);
  LogCapture log;
  AnimationPlayerNode_AddAnimation(player, walk);
  EXPECT_EQ(log.Count(LogLevel::Warning,
                      "Animation is already in the animations collection for this AnimationPlayerNode"),
            1);
  ASSERT_EQ(player->animations.size(), 2u);
  EXPECT_EQ(player->animations[0], walk);
  EXPECT_EQ(player->animations[1], run);
  EXPECT_EQ(player->animationIndex, 1);  // the current animation is unchanged
}

TEST_F(AnimationPlayerTest, ANonLoopingRangeFiresItsLastKeysAndFinishesInTheSameStep) {
  Animation* run = Range("run", 0, 3, false);
  Property_Track* track = method_track(player, run);
  // The keys are added out of frame order.
  add_method_key(player, track, 3, "on_last");
  add_method_key(player, track, 2.7f, "on_two");
  AnimationPlayerNode_Start(player);
  EXPECT_EQ(player->currentFrame, 0);
  EXPECT_TRUE(Take().empty());
  Step();
  EXPECT_EQ(player->currentFrame, 1);
  EXPECT_TRUE(Take().empty());
  // Half a period is under one period, so no frame is due.
  Step(FRAME_12 / 2);  // half a period: no frame yet
  EXPECT_EQ(player->currentFrame, 1);
  // Together with the half before, this makes one period plus 1 ns since frame 1, so frame 2 is
  // reached and the key at 2.7 fires: a key fires on the step that reaches the whole frame below
  // it.
  Step(FRAME_12 / 2 + 1);
  EXPECT_EQ(player->currentFrame, 2);
  EXPECT_EQ(Take(), (std::vector<std::string>{"event on_two"}));
  Step();
  EXPECT_EQ(player->currentFrame, 3);
  // Reaching the last frame of a range that does not loop fires that frame's key and then the
  // finish, both in one step.
  EXPECT_EQ(Take(), (std::vector<std::string>{"event on_last", "finished run"}));
  EXPECT_FALSE(player->ticker.running);
  EXPECT_TRUE(player->finishedNotified);
  // With the ticker stopped and the finish latched, a further step neither moves the frame nor
  // sends anything.
  Step();
  EXPECT_EQ(player->currentFrame, 3);
  EXPECT_TRUE(Take().empty());
  // A start clears the latch: the animation plays and finishes again.
  AnimationPlayerNode_Play(player, "", 0);
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"event on_two", "event on_last", "finished run"}));
}

TEST_F(AnimationPlayerTest, FramesAdvanceOnePerUpdateAndLoopsWrapWithoutFinishing) {
  Animation* idle = Range("idle", 2, 4, true);
  // The key at 0 fires whenever the range's first frame, 2, is reached: once at the start and
  // again after the wrap from 4.
  add_method_key(player, method_track(player, idle), 0, "on_first");
  AnimationPlayerNode_Start(player);
  EXPECT_EQ(Take(), (std::vector<std::string>{"event on_first"}));  // the start's frame fires
  // Ten periods pass at once, yet the frame moves only one, from 2 to 3.
  Step(10 * FRAME_12);  // a long frame still advances only one frame
  EXPECT_EQ(player->currentFrame, 3);
  Step();
  // 3 goes to 4, then 4 wraps to 2 without a finish, since the range loops.
  Step();
  EXPECT_EQ(player->currentFrame, 2);
  EXPECT_EQ(Take(), (std::vector<std::string>{"event on_first"}));
  EXPECT_TRUE(player->ticker.running);
  EXPECT_FALSE(player->finishedNotified);
  // Reversing both the player and the animation plays forwards.
  player->reverse = true;
  idle->reverse = true;
  AnimationPlayerNode_Start(player);
  Step();
  EXPECT_EQ(player->currentFrame, 3);
  // Reversing one plays backwards from the end.
  idle->reverse = false;
  AnimationPlayerNode_Start(player);
  EXPECT_EQ(player->currentFrame, 4);
  Step();
  EXPECT_EQ(player->currentFrame, 3);
}

TEST_F(AnimationPlayerTest, SingleFrameRangeFinishesOnTheFirstStepAndEmptyPlayersStillTick) {
  // The ticker starts even with no animations, and a step sends nothing.
  AnimationPlayerNode_Start(player);  // no animations
  EXPECT_TRUE(player->ticker.running);
  Step();
  EXPECT_TRUE(Take().empty());
  Range("pose", 5, 5, false);
  AnimationPlayerNode_Start(player);
  Step();
  // A one-frame range 5..5 finishes on its first step and stays on frame 5.
  EXPECT_EQ(Take(), (std::vector<std::string>{"finished pose"}));
  EXPECT_EQ(player->currentFrame, 5);
}

TEST_F(AnimationPlayerTest, HalfwayThroughACrossFadeASharedTrackIsAtTheMidpoint) {
  Animation* a = Range("a", 0, 7, true);
  // a goes from 0 at frame 0 to 100 at frame 10, so two steps in it is at 20.
  position_track(player, a, {{0, 0}, {10, 100}});
  Animation* b = Range("b", 0, 7, true);
  position_track(player, b, {{0, 200}});
  position_track(player, b, {{0, 45}}, "rotation");  // only b has it
  AnimationPlayerNode_Play(player, "a", 0);
  Step();
  Step();
  ASSERT_EQ(player->currentFrame, 2);
  EXPECT_FLOAT_EQ(player->position.x, 20);
  // Playing b with a 0.5 s fade makes a the blend source.
  AnimationPlayerNode_Play(player, "b", 0.5f);
  ASSERT_EQ(player->blendFrom, a);
  AnimationPlayerNode_Update(player, &ctx, 0.25f);  // the clock stands still: no frame step
  // A quarter of a 0.5 s fade is a mix of 0.5, and the rotation track that only b has is applied
  // in full, not faded.
  EXPECT_FLOAT_EQ(player->position.x, 110);  // 20 + (200 - 20) * 0.5
  EXPECT_FLOAT_EQ(player->rotation, 45);
  AnimationPlayerNode_Update(player, &ctx, 0.25f);
  // The second 0.25 s completes the fade: the blend source is cleared and b's value alone is
  // applied.
  EXPECT_EQ(player->blendFrom, nullptr);
  EXPECT_FLOAT_EQ(player->position.x, 200);
  // Playing the current animation again never fades; nor does an empty name.
  AnimationPlayerNode_Play(player, "b", 0.5f);
  EXPECT_EQ(player->blendFrom, nullptr);
  AnimationPlayerNode_Play(player, "", 0.5f);
  EXPECT_EQ(player->blendFrom, nullptr);
}

TEST_F(AnimationPlayerTest, TrackSampling) {
  Animation* a = Range("a", 0, 3, false);
  // Track references last until the next track is added: take them after.
  position_track(player, a, {{0, 0}, {10, 100}});
  position_track(player, a, {{0, 0}, {10, 100}}, "scale");
  position_track(player, a, {{0, 0}, {10, 100}}, "rotation");
  position_track(player, a, {{4, 7}}, "zIndex");
  Property_Track *linear = &a->tracks[0], *constant = &a->tracks[1], *curve = &a->tracks[2], *single = &a->tracks[3];
  // A constant ease on the first key holds 0 up to frame 10, where the next key takes over.
  constant->keys[0].ease = Ease::Constant;
  curve->keys[0].hasCurve = true;
  // Control points (0,0) and (1,1) make a straight curve, so the curved track matches the linear
  // one.
  const float straight[4] = {0, 0, 1, 1};
  std::copy(straight, straight + 4, curve->keys[0].curve);
  struct Case {
    Property_Track* track;
    float frame;
    float want;
  };
  // Frames before the first key and after the last are clamped to the end values, and a track with
  // one key gives that key everywhere.
  const Case cases[] = {
      {linear, 5, 50},  {linear, -1, 0},   {linear, 12, 100}, {constant, 0, 0},  {constant, 9, 0},
      {constant, 10, 100}, {curve, 5, 50}, {curve, 2.5f, 25}, {single, -5, 7}, {single, 40, 7},
  };
  for (const Case& c : cases) {
    float value[4];
    ASSERT_TRUE(Track_Sample(c.track, c.frame, value));
    EXPECT_NEAR(value[0], c.want, 1e-3) << c.track->property << " at " << c.frame;
  }
  // Sampling near the last segment gives the same values in any order of
  // frames: forwards, backwards, jumps, on keys and outside them.
  const float walk[] = {0, 1, 2, 2.5f, 5, 9.99f, 10, 11, 3, -1, 10, 0, 7, 6, 5, 4, 40, -5, 10.5f};
  for (Property_Track* track : {linear, constant, curve, single}) {
    // The hint starts at 0 and is carried through the whole walk, so each call begins where the
    // previous one left off; results must match Track_Sample exactly, not just nearly.
    uint32_t hint = 0;
    for (float frame : walk) {
      float near[4], far[4];
      ASSERT_TRUE(Track_SampleNear(track, frame, near, &hint));
      ASSERT_TRUE(Track_Sample(track, frame, far));
      EXPECT_EQ(near[0], far[0]) << track->property << " at " << frame;
    }
  }
  Property_Track* empty = Animation_AddTrack(player, a, ".", "ySortOffset");
  float value[4] = {1, 1, 1, 1};
  // A track with no keys gives false and sets the first component to 0, from its previous 1.
  EXPECT_FALSE(Track_Sample(empty, 3, value));
  EXPECT_EQ(value[0], 0);
}

// A track's path is walked once and its node kept until the tree or a name
// changes: after each change below the frame lands where a fresh walk of
// "Arm/Hand" leads (x = frame * 10), and nowhere else.
TEST_F(AnimationPlayerTest, ATrackFollowsItsPathThroughRenamesMovesAndRemovals) {
  Node* arm = Add("Arm", player);
  Node* hand = Add("Hand", arm);
  Node* other = Add("Other", player);
  Node* fresh = nullptr;
  Node* none = nullptr;
  Flush();
  Animation* a = Range("a", 0, 7, true);
  Property_Track* track = Animation_AddTrack(player, a, "Arm/Hand", "position");
  const float key0[4] = {0, 0, 0, 0}, key10[4] = {100, 0, 0, 0};
  Track_SetKey(track, 0, key0);
  Track_SetKey(track, 10, key10);
  // The reflected string field of other, so the rename in the fourth case goes through the
  // property and not through Node_SetName.
  Node_Property name;  // the reflected field, as a script's set_property("name", ...) writes it
  name.name = "name";
  name.kind = Property_Kind::String;
  name.ptr = &other->name;
  struct Case {
    const char* change;
    std::function<void()> apply;
    Node** written;
  };
  // Each case changes the tree and then applies frame 1, 2, 3 and so on; a node written to gets x
  // = frame * 10, and every other node keeps its x.
  const Case cases[] = {
      {"none", [] {}, &hand},
      {"none again", [] {}, &hand},
      {"the parent renamed", [&] { Node_SetName(arm, "Leg"); }, &none},
      {"another node named Arm through its field, a Hand added under it",
       [&] {
         Property_SetString(other, name, "Arm");
         fresh = Add("Hand", other);
         Flush();
       },
       &fresh},
      {"that Hand removed",
       [&] {
         SceneRemoveNode(&scene, fresh);
         Flush();
         fresh = nullptr;
       },
       &none},
      {"the first parent named back", [&] { Node_SetName(other, "Other"), Node_SetName(arm, "Arm"); }, &hand},
  };
  float frame = 1;
  for (const Case& c : cases) {
    c.apply();
    // Read before applying, so a node that is not written can be checked to keep its old x.
    const float before = hand->position.x;
    AnimationPlayerNode_ApplyTracks(player, &ctx, frame);
    EXPECT_FLOAT_EQ(hand->position.x, *c.written == hand ? frame * 10 : before) << c.change;
    if (fresh) {
      // fresh is only alive from the fourth case to the fifth; when it is not written it keeps the
      // 0 it was created with.
      EXPECT_FLOAT_EQ(fresh->position.x, *c.written == fresh ? frame * 10 : 0) << c.change;
    }
    frame += 1;
  }
}

TEST_F(AnimationPlayerTest, KeysCloserThanAThousandthReplaceEachOther) {
  Animation* a = Range("a", 0, 3, false);
  // Keys are kept sorted, so the key set at 3 ends up at index 1, after the one at 1.
  Property_Track* track = position_track(player, a, {{3, 1}, {1, 2}});
  track->keys[1].ease = Ease::In_Quad;  // the key at 3
  const float replaced[4] = {9, 0, 0, 0};
  // 3.0005 is within a thousandth of 3, so it replaces that key's value and leaves its ease.
  Track_SetKey(track, 3.0005f, replaced);
  ASSERT_EQ(track->keys.size(), 2u);
  EXPECT_EQ(track->keys[1].value[0], 9);
  EXPECT_EQ(track->keys[1].ease, Ease::In_Quad);  // the ease stays
  // 3.002 and 2 are both farther than that from any key, so each adds a key, giving four.
  Track_SetKey(track, 3.002f, replaced);
  Track_SetKey(track, 2, replaced);
  ASSERT_EQ(track->keys.size(), 4u);
  for (size_t i = 1; i < track->keys.size(); ++i) EXPECT_LT(track->keys[i - 1].frame, track->keys[i].frame);
  // Event keys take the text of the last earlier key that has one.
  Property_Track* events = method_track(player, a);
  EXPECT_EQ(Track_SetEventKey(player, events, 2, "on_animation_event")->text, "on_animation_event");
  events->keys[0].text = "on_step";
  // The nearest earlier key is the one at 2, now on_step; the key at 1 has no earlier key and gets
  // the name passed in.
  EXPECT_EQ(Track_SetEventKey(player, events, 5, "on_animation_event")->text, "on_step");
  EXPECT_EQ(Track_SetEventKey(player, events, 1, "on_animation_event")->text, "on_animation_event");
  EXPECT_EQ(events->keys.size(), 3u);
}

TEST_F(AnimationPlayerTest, MethodKeysCallTheTargetWithTheirArgument) {
  StartScripts();
  Node* target = Add("Target", player);
  Flush();
  AttachScript(target, R"(
    calls = {}
    return { hit = function(self, value, caller) calls[#calls + 1] = type(value) .. ":" .. tostring(value) end }
  )");
  Animation* a = Range("a", 0, 5, false);
  Property_Track* track = method_track(player, a, "Target");
  add_method_key(player, track, 0, "hit", "2.5");
  add_method_key(player, track, 1, "hit", "true");
  add_method_key(player, track, 2, "hit", "hello");
  add_method_key(player, track, 3, "hit", "");
  Property_Track* lost = method_track(player, a, "Nobody");
  add_method_key(player, lost, 4, "hit");
  // Each frame's keys are fired once, directly, without the clock.
  for (int frame = 0; frame <= 4; ++frame) AnimationPlayerNode_FireEvents(player, frame);
  // The script sees "2.5" as a number, "true" as a boolean and "hello" as a string; the key with
  // an empty argument, at frame 3, passes the number 3.
  EXPECT_EQ(Eval("table.concat(calls, ' ')"), "number:2.5 boolean:true string:hello number:3");
  // A key whose target is missing still sends the event.
  EXPECT_EQ(Take(), (std::vector<std::string>{"event hit", "event hit", "event hit", "event hit", "event hit"}));
}

TEST_F(AnimationPlayerTest, NamesRangesAndLengths) {
  // With no animations the origin size is 0 across.
  EXPECT_EQ(Node_OriginSize(player, &ctx).x, 0);
  Range("B", 0, 3, false);
  std::pmr::monotonic_buffer_resource memory;
  EXPECT_EQ(AnimationPlayerNode_UniqueAnimationName(player, "C", &memory), "C");
  Range("B_2", 0, 3, false);
  // B and B_2 are taken, so the next free name is B_3.
  EXPECT_EQ(AnimationPlayerNode_UniqueAnimationName(player, "B", &memory), "B_3");
  {
    LogCapture log;
    AnimationPlayerNode_SetAnimationByName(player, "nope");
    EXPECT_EQ(log.Count(LogLevel::Warning, "Animation with name 'nope' not found in AnimationPlayerNode"), 1);
    // The failed lookup leaves the most recently added B_2 current.
    EXPECT_EQ(AnimationPlayerNode_GetAnimationName(player), "B_2");
  }
  AnimationPlayerNode_SetAnimationIndex(player, 99);
  // Index 99 is ignored and index 1 stays current.
  EXPECT_EQ(player->animationIndex, 1);
  Animation* six = Range("six", 0, 5, false);
  static_cast<SpriteSheetAnimation*>(six)->grid[0] = 6;
  // With a 6 by 1 grid the range is clamped to the cells 0..5.
  Animation_SetRange(six, -3, 99);
  EXPECT_EQ(six->startFrame, 0);
  EXPECT_EQ(six->endFrame, 5);
  // An end before the start is raised to the start.
  Animation_SetRange(six, 4, 2);
  EXPECT_EQ(six->startFrame, 4);
  EXPECT_EQ(six->endFrame, 4);
  Animation_SetRange(six, 0, 5);
  position_track(player, six, {{9.5f, 1}});
  // A key at 9.5, past the range's end at 5, lengthens the animation to 10.
  EXPECT_EQ(Animation_Length(six), 10);
  // The default animation is selected when the node becomes ready; autoplay starts it.
  player->defaultAnimation = "B";
  player->autoplay = true;
  // The ticker is stopped first, so seeing it running afterwards shows that Ready started it.
  player->ticker.running = false;
  AnimationPlayerNode_Ready(player, &ctx);
  EXPECT_EQ(AnimationPlayerNode_GetAnimationName(player), "B");
  EXPECT_TRUE(player->ticker.running);
}

TEST_F(AnimationPlayerTest, SheetCellsAreCutFromTheSheetLessMarginsAndSpacing) {
  SharedTexture sheet;
  sheet.gpu.width = 128;
  sheet.gpu.height = 64;
  auto* cells = static_cast<SpriteSheetAnimation*>(Range("cells", 0, 7, true));
  cells->grid[0] = 4;
  cells->grid[1] = 2;
  cells->sheet = &sheet;
  // 128 by 64 split 4 by 2 gives 32 by 32 cells; cell 5 is column 1, row 1, at (32, 32).
  SSA_RenderFrame(cells, 5, player);
  EXPECT_EQ(cells->source.x, 32);
  EXPECT_EQ(cells->source.y, 32);
  EXPECT_EQ(cells->source.width, 32);
  EXPECT_EQ(cells->source.height, 32);
  cells->margin[0] = cells->margin[1] = 2;
  cells->spacing[0] = cells->spacing[1] = 1;
  SSA_RenderFrame(cells, 0, player);
  // The width is (128 - 2 * 2 - 3 * 1) / 4 = 30.25 and the height (64 - 2 * 2 - 1 * 1) / 2 = 29.5,
  // and cell 0 starts at the margin, 2.
  EXPECT_FLOAT_EQ(cells->source.width, 30.25f);
  EXPECT_FLOAT_EQ(cells->source.height, 29.5f);
  EXPECT_FLOAT_EQ(cells->source.x, 2);
  const int64_t order[] = {7, 7, 0};
  SpriteSheetAnimation_SetCells(cells, order);
  // Three entries in the list give the range 0..2.
  EXPECT_EQ(cells->endFrame, 2);
  cells->margin[0] = cells->margin[1] = cells->spacing[0] = cells->spacing[1] = 0;
  SSA_RenderFrame(cells, 1, player);
  // Frame 1 is cell 7: column 3, row 1, at (96, 32).
  EXPECT_EQ(cells->source.x, 96);
  EXPECT_EQ(cells->source.y, 32);
  SSA_RenderFrame(cells, 5, player);  // beyond the list: its last entry
  EXPECT_EQ(cells->source.x, 0);
  EXPECT_EQ(cells->source.y, 0);
  cells->flipX = true;
  SSA_RenderFrame(cells, 0, player);
  // flipX gives a negative source width instead of a moved origin.
  EXPECT_EQ(cells->source.width, -32);
  // The texture is a local that ends with the test, so the animation must not go on pointing at
  // it.
  cells->sheet = nullptr;
}

}  // namespace

namespace {

TEST_F(AnimationPlayerTest, FrameListsMoveTheirEndAlongOnlyWhenItWasAtTheLastFrame) {
  // Starts with no frames and no resource manager, so every frame added later fails to load.
  FrameAnimation* list = AnimationPlayerNode_AddFrameAnimation(player, nullptr, "list", {}, false);
  for (int i = 0; i < 4; ++i) FrameAnimation_AddFrame(list, nullptr, "missing.png");
  EXPECT_EQ(list->endFrame, 3);
  FrameAnimation_AddFrame(list, nullptr, "missing.png");
  // The end was on the last frame, 3, so adding a frame moves it to 4.
  EXPECT_EQ(list->endFrame, 4);
  list->endFrame = 1;
  // With the end moved back to 1, adding a frame leaves the range at 0..1.
  FrameAnimation_AddFrame(list, nullptr, "missing.png");
  EXPECT_EQ(list->startFrame, 0);
  EXPECT_EQ(list->endFrame, 1);
  EXPECT_EQ(list->framePaths.size(), 6u);  // a frame that did not load keeps its place
}

TEST_F(AnimationPlayerTest, FrameAnimationNodeFinishesOnceAtItsLastFrame) {
  auto* frames = static_cast<FrameAnimationNode*>(Node_CreateByTypeName(&scene, "FrameAnimationNode", nullptr));
  Flush();
  for (int i = 0; i < 3; ++i) FrameAnimationNode_AddFrame(frames, nullptr, "missing.png");
  // The lambda is captureless; it reaches the counter through the context pointer.
  int finished = 0;
  Subscribe(&frames->onFinished, [](Node*, const EventValue&, GameContext*, void* n) { ++*static_cast<int*>(n); },
            &finished);
  Ticker_Start(&frames->ticker, true);
  std::vector<int32_t> seen;
  for (int i = 0; i < 4; ++i) {
    now += FRAME_12;
    FrameAnimationNode_Update(frames, &ctx, 1.0f / 12);
    seen.push_back(frames->currentFrame);
  }
  // Three frames step 0 to 1 to 2, then stay on 2 once the node has finished.
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 2, 2}));
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(frames->ticker.running);
}

}  // namespace
