// The dialogue node without a window: lines typed out in its box or handed
// to the subtitle track, advanced by the input action, voices played on the
// mixer (its callback rendered by hand, the audio device pretended), and its
// copies of the lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/input/accessibility.h"
#include "engine/audio/mixer.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/project/locale.h"
#include "engine/resources/resource_manager.h"
#include "engine/text/dialogue_node.h"
#include "engine/text/subtitles.h"
#include "tests/engine/input/input_test_support.h"
#include "tests/engine/resource_test_support.h"

namespace {

class DialogueTest : public InputGameTest {
 protected:
  void SetUp() override {
    InputGameTest::SetUp();
    SetTraceLogLevel(LOG_WARNING);
    Subtitles_Clear();
    d = Node_As<DialogueNode>(Node_CreateByTypeName(scene, "DialogueNode", nullptr));
    ASSERT_NE(d, nullptr);
    ProcessNodeQueues(scene->manager, &game->gameContext);
    Subscribe(&d->onLineShown, &DialogueTest::LineShown, this);
    Subscribe(&d->onFinished, &DialogueTest::Finished, this);
  }
  void TearDown() override {
    Subtitles_Clear();
    Mixer_PretendDevice(false);
    InputGameTest::TearDown();
  }

  static void LineShown(Node*, const EventValue& value, GameContext*, void* self) {
    auto* test = static_cast<DialogueTest*>(self);
    test->Heard("line_shown " + std::to_string(std::get<int64_t>(value)));
  }
  static void Finished(Node*, const EventValue& value, GameContext*, void* self) {
    EXPECT_EQ(value.index(), 0u);
    static_cast<DialogueTest*>(self)->Heard("finished");
  }
  // Notes the event, when it came and what the subtitle track showed then.
  void Heard(const std::string& event) {
    events.push_back(event);
    times.push_back(clock);
    const Subtitle_Track& track = Subtitles_Track();
    onScreen.push_back(track.lines.empty() ? std::string()
                                           : std::to_string(track.lines.size()) + " " + track.lines.back().speaker +
                                                 ": " + track.lines.back().text);
  }
  void Forget() {
    events.clear();
    times.clear();
    onScreen.clear();
    clock = 0;
  }

  void Show(const std::vector<Dialogue_Line>& lines) { DialogueNode_Show(d, lines); }
  // One game frame.
  void Step(float dt) {
    clock += dt;
    Frame(dt);
  }
  // Frames of 10 ms until "finished" (at most a minute of them).
  void RunToTheEnd() {
    for (int k = 0; k < 6000 && (events.empty() || events.back() != "finished"); ++k) Step(0.01f);
  }
  // One frame with the Enter key (bound to "confirm") going down.
  void Press() {
    device.SetKey(KEY_ENTER, true);
    Step(0.01f);
    device.SetKey(KEY_ENTER, false);
    Step(0);
  }

  DialogueNode* d = nullptr;
  std::vector<std::string> events;
  std::vector<double> times;
  std::vector<std::string> onScreen;
  double clock = 0;
};

TEST_F(DialogueTest, SubtitlesModeShowsEachLineForItsReadingTimeThenFinishes) {
  const std::string thirty(30, 'x');
  for (bool subtitles : {true, false}) {
    SCOPED_TRACE(subtitles ? "subtitles on" : "subtitles off");
    Forget();
    game->access.subtitles = subtitles;
    d->mode = Dialogue_Mode::Subtitles;
    Show({{"Ann", thirty, ""}, {"Bo", "[color=red]abcde[/color]", ""}, {"", "Bye.", ""}});
    EXPECT_TRUE(DialogueNode_IsOpen(d));
    RunToTheEnd();
    ASSERT_EQ(events, (std::vector<std::string>{"line_shown 1", "line_shown 2", "line_shown 3", "finished"}));
    // 30 characters: 30 / 15 + 0.8 s; five (markup not counted) and four:
    // the shortest time, 1.5 s. The timing does not depend on the switch.
    EXPECT_NEAR(times[1] - times[0], 2.8, 0.015);
    EXPECT_NEAR(times[2] - times[1], 1.5, 0.015);
    EXPECT_NEAR(times[3] - times[2], 1.5, 0.015);
    if (subtitles) {
      EXPECT_EQ(onScreen, (std::vector<std::string>{"1 Ann: " + thirty, "1 Bo: [color=red]abcde[/color]",
                                                    "1 : Bye.", ""}));
    } else {
      EXPECT_EQ(onScreen, (std::vector<std::string>{"", "", "", ""}));
    }
    EXPECT_FALSE(DialogueNode_IsOpen(d));
    EXPECT_EQ(d->subId, 0);
  }
}

TEST_F(DialogueTest, BoxModeTypesOutAndTheActionCompletesThenAdvances) {
  d->revealSpeed = 10;
  Show({{"Ann", "Hello", ""}, {"", "A longer second line", ""}});
  for (int k = 0; k < 4; ++k) Step(0.1f);
  EXPECT_TRUE(events.empty()) << "four characters of five after 0.4 s";
  Step(0.1f);
  EXPECT_EQ(events, (std::vector<std::string>{"line_shown 1"}));
  EXPECT_TRUE(d->lineDone);
  EXPECT_EQ(Subtitles_Track().lines.size(), 0u) << "the box shows its own text";

  Press();  // on to line 2
  EXPECT_EQ(d->current, 1);
  Step(0.1f);
  EXPECT_FALSE(d->lineDone);
  Press();  // completes the half-typed line
  EXPECT_EQ(events, (std::vector<std::string>{"line_shown 1", "line_shown 2"}));
  EXPECT_EQ(d->current, 1);
  EXPECT_TRUE(d->lineDone);
  Press();  // past the last line
  EXPECT_EQ(events, (std::vector<std::string>{"line_shown 1", "line_shown 2", "finished"}));
  EXPECT_FALSE(DialogueNode_IsOpen(d));

  // Speed 0 shows a whole line on its first update; an action nobody knows
  // never advances.
  Forget();
  d->revealSpeed = 0;
  d->advanceAction = "no such action";
  Show({{"", "All at once", ""}});
  Step(0.01f);
  EXPECT_EQ(events, (std::vector<std::string>{"line_shown 1"}));
  Press();
  Press();
  EXPECT_TRUE(DialogueNode_IsOpen(d));
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(DialogueTest, VoicesPlayOnTheMixerAndTimeTheirLines) {
  ScratchDir dir;
  const std::string voice = dir / "hello.wav";
  ASSERT_TRUE(WriteWav(voice, 2 * 48000, 48000, 8000));  // 2.0 s
  Mixer_Shutdown();
  Mixer_Init();
  Mixer_PretendDevice(true);

  d->mode = Dialogue_Mode::Subtitles;
  Show({{"Ann", "Hi", voice}, {"", "No file", dir / "missing.wav"}});
  Step(0.01f);
  ASSERT_NE(d->voiceSound, nullptr);
  AudioSound* sound = d->voiceSound;
  EXPECT_TRUE(Mixer_VoicePlaying(d->voice));
  EXPECT_EQ(mixer.voices[d->voice.index].bus, Mixer_FindBus("SFX"));
  std::vector<float> out(2 * 256);
  mixer_callback(out.data(), 256);
  float loudest = 0;
  for (float sample : out) loudest = std::max(loudest, std::fabs(sample));
  EXPECT_GT(loudest, 0.05f) << "the voice is heard";
  const Mixer_Voice_Handle first = d->voice;

  RunToTheEnd();
  ASSERT_EQ(events, (std::vector<std::string>{"line_shown 1", "line_shown 2", "finished"}));
  EXPECT_NEAR(times[1] - times[0], 2.3, 0.015) << "the voice's length and 0.3 s";
  EXPECT_NEAR(times[2] - times[1], 1.5, 0.015) << "a voice that cannot be loaded leaves the reading time";
  EXPECT_FALSE(Mixer_VoiceAlive(first));
  EXPECT_EQ(sound->refCount, 0) << "the sound went back to the resource manager";

  // In the box the voice runs on when the line is completed, and stops when
  // the line is left.
  d->mode = Dialogue_Mode::Box;
  d->revealSpeed = 10;
  Show({{"Ann", "Hello there", voice}});
  Step(0.01f);
  EXPECT_TRUE(Mixer_VoicePlaying(d->voice));
  const Mixer_Voice_Handle boxed = d->voice;
  Press();
  EXPECT_TRUE(d->lineDone);
  EXPECT_TRUE(Mixer_VoicePlaying(boxed));
  Press();
  EXPECT_FALSE(DialogueNode_IsOpen(d));
  EXPECT_FALSE(Mixer_VoiceAlive(boxed));

  // Without an audio device the voice is loaded and timed, not played.
  Mixer_PretendDevice(false);
  Forget();
  d->mode = Dialogue_Mode::Subtitles;
  Show({{"", "Quiet", voice}, {"", "Next", ""}});
  Step(0.01f);
  EXPECT_NE(d->voiceSound, nullptr);
  EXPECT_EQ(d->voice, Mixer_Voice_Handle{});
  RunToTheEnd();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_NEAR(times[1] - times[0], 2.3, 0.015);

  // A node removed mid-line stops its voice and takes its subtitle away.
  Mixer_PretendDevice(true);
  Show({{"Ann", "Cut short", voice}});
  Step(0.01f);
  const Mixer_Voice_Handle cut = d->voice;
  AudioSound* held = d->voiceSound;
  EXPECT_TRUE(Mixer_VoicePlaying(cut));
  EXPECT_EQ(Subtitles_Track().lines.size(), 1u);
  SceneRemoveNode(scene, d);
  ProcessNodeQueues(scene->manager, &game->gameContext);
  d = nullptr;
  EXPECT_FALSE(Mixer_VoiceAlive(cut));
  EXPECT_EQ(held->refCount, 0);
  EXPECT_EQ(Subtitles_Track().lines.size(), 0u);
}

TEST_F(DialogueTest, LocalizedLinesGoThroughTheLocaleTables) {
  ScratchDir project;
  WriteText(project / "locale/lines.csv", "key,en\ngreet,Hello there\nann,Ann\n");
  game->assetManager.projectDir = project.path();
  Locale_Reset();
  d->localized = true;
  d->mode = Dialogue_Mode::Subtitles;
  Show({{"ann", "greet", ""}, {"", "unknown.key", ""}});
  Dialogue_Shown shown = DialogueNode_LineText(d, nullptr);
  EXPECT_EQ(shown.text, "Hello there");
  EXPECT_EQ(shown.speaker, "Ann");
  Step(0.01f);
  ASSERT_EQ(onScreen, (std::vector<std::string>{"1 Ann: Hello there"}));
  DialogueNode_Advance(d, nullptr);
  shown = DialogueNode_LineText(d, nullptr);
  EXPECT_EQ(shown.text, "unknown.key") << "a missing key shows itself";
  EXPECT_EQ(shown.speaker, "") << "no speaker stays no speaker";
  d->localized = false;
  EXPECT_EQ(DialogueNode_LineText(d, nullptr).text, "unknown.key");
  DialogueNode_Close(d, nullptr);
  EXPECT_EQ(DialogueNode_LineText(d, nullptr).text, "") << "closed";
  Locale_Reset();
}

TEST_F(DialogueTest, ShowingClosingAndTheQueuesCopies) {
  // An empty queue leaves the node closed, and nothing is raised.
  Show({});
  Step(0.1f);
  DialogueNode_Close(d, nullptr);
  DialogueNode_Advance(d, nullptr);
  EXPECT_FALSE(DialogueNode_IsOpen(d));
  EXPECT_TRUE(events.empty());

  // Showing while open starts over without "finished"; closing raises it once.
  Show({{"", "one", ""}, {"", "two", ""}});
  Step(0.1f);
  Show({{"", "again", ""}});
  EXPECT_EQ(d->current, 0);
  EXPECT_EQ(DialogueNode_LineText(d, nullptr).text, "again");
  DialogueNode_Close(d, nullptr);
  DialogueNode_Close(d, nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"line_shown 1", "finished"}));

  // The node's copies reuse one buffer: its memory stays flat however often
  // a queue is shown, and a queue made of its own lines shows again.
  Show({{"Ann", "Line 999", "a.wav"}, {"Bo", "Reply 999", ""}});
  const size_t before = Arena_Used(&d->allocator.arena);
  for (int i = 0; i < 100000; ++i) {
    const std::string n = std::to_string(i % 1000);
    Show({{"Ann", "Line " + n, "a.wav"}, {"Bo", "Reply " + n, ""}});
  }
  EXPECT_EQ(Arena_Used(&d->allocator.arena), before);
  const std::vector<Dialogue_Line> own(d->lines.begin(), d->lines.end());
  Show(own);
  ASSERT_EQ(d->lines.size(), 2u);
  EXPECT_EQ(d->lines[0].speaker, "Ann");
  EXPECT_EQ(d->lines[0].text, "Line 999");
  EXPECT_EQ(d->lines[0].voice, "a.wav");
  EXPECT_EQ(d->lines[1].text, "Reply 999");
  EXPECT_EQ(d->lines[1].voice, "");
  EXPECT_EQ(d->lines[1].text.data()[d->lines[1].text.size()], '\0');
}

}  // namespace
