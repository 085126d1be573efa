// Sound and music nodes over the mixer, with the callback rendered by hand
// and the audio device pretended where the nodes need one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/audio/music_node.h"
#include "engine/audio/sound_node.h"
#include "engine/core/game.h"
#include "engine/input/accessibility.h"
#include "engine/core/node_registry.h"
#include "engine/resources/resource_manager.h"
#include "engine/text/subtitles.h"
#include "tests/engine/audio/audio_test_support.h"
#include "tests/engine/resource_test_support.h"
#include "tests/engine/test_support.h"

namespace {

// Counts how often onFinished fires, through the int that userData points at.
void CountEvent(Node*, const EventValue&, GameContext*, void* userData) { ++*static_cast<int*>(userData); }

// The mixer runs in pretended mode so voices exist without real output. The context points at a
// game with captions on. Subtitles are cleared in TearDown so every test starts with an empty
// caption track.
class AudioNodesTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Mixer_StartPretended();
    TestSound_Fill(&sound_);
    game_.access.captions = true;
    ctx.game = &game_;
  }
  void TearDown() override {
    ctx.game = nullptr;
    Subtitles_Clear();
    SceneTest::TearDown();
    Mixer_StopPretended();
  }

  template <typename T>
  T* Make(const char* type) {
    return static_cast<T*>(Node_CreateByTypeName(&scene, type, nullptr));
  }
  // Each sound node plays the fixture's filled test sound and adds its finishes to finished_.
  SoundNode* Sound() {
    auto* node = Make<SoundNode>("SoundNode");
    node->audio = &sound_;
    Subscribe(&node->onFinished, CountEvent, &finished_);
    return node;
  }
  // Music of `frames` stereo frames of 0.25 (left) and 0.5 (right) at 48 kHz.
  MusicNode* Music(int frames, bool looping) {
    // 8192 and 16384 are a quarter and a half of 32768, the 16-bit full scale, giving the 0.25 and
    // 0.5 levels.
    std::vector<short> s;
    for (int i = 0; i < frames; i++) {
      s.push_back(8192);
      s.push_back(16384);
    }
    music_.filePath = dir_ / "song.wav";
    music_.streamData = WaveFileBytes(music_.filePath, s, 2, 48000);
    // The frame count is read back from the WAV bytes. The length then follows from it, for
    // example 3000 frames at 48000 Hz gives 0.0625 s.
    music_.frameCount = Mixer_MusicFrameCount(music_.streamData, music_.filePath, &music_.sampleRate);
    auto* node = Make<MusicNode>("MusicNode");
    node->music = &music_;
    node->looping = looping;
    node->timeLength = music_.length();
    Subscribe(&node->onFinished, CountEvent, &finished_);
    return node;
  }
  // Calls the mixer callback directly for `frames` interleaved stereo frames, so the test decides
  // exactly how far each voice advances.
  static std::vector<float> Render(int frames) {
    std::vector<float> out((size_t)frames * 2);
    mixer_callback(out.data(), (unsigned)frames);
    return out;
  }

  AudioSound sound_;
  AudioMusic music_;
  Game game_;
  ScratchDir dir_;
  int finished_ = 0;
};

// With three voices, plays cycle through three handles. The fourth play stops the first voice and
// reuses its slot, so nextVoice becomes 1 and only three mixer voices stay active.
TEST_F(AudioNodesTest, SoundVoicesTakeTurnsWithinTheirLimit) {
  SoundNode* node = Sound();
  node->voices = 3;
  for (int i = 0; i < 3; i++) SoundNode_Play(node);
  Mixer_Voice_Handle first = node->handles[0];
  SoundNode_Play(node);
  EXPECT_FALSE(Mixer_VoiceAlive(first));  // the fourth start took the first slot
  EXPECT_EQ(node->nextVoice, 1);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(Mixer_VoicePlaying(node->handles[i])) << i;
  int live = 0;
  for (const Mixer_Voice& v : mixer.voices) live += v.active;
  EXPECT_EQ(live, 3);
  EXPECT_EQ(mixer.voices[node->handles[0].index].bus, Mixer_FindBus("SFX"));

  struct Case {
    int64_t voices, heard;
  } cases[] = {{0, 1}, {12, 8}, {-3, 1}};
  for (Case c : cases) {
    SoundNode_Stop(node);
    node->voices = c.voices;
    for (int i = 0; i < 10; i++) SoundNode_Play(node);
    int playing = 0;
    for (Mixer_Voice_Handle h : node->handles) playing += Mixer_VoicePlaying(h);
    EXPECT_EQ(playing, c.heard) << c.voices;
  }
}

// The listener is at (100, 50), with distances from 100 to 900 and volume 0.8. The expected values
// fit a squared falloff: at 500 away, (1 − 400/800)² × 0.8 = 0.2. Pan is dx / 450 limited to ±1,
// and at 900 or beyond the sound is silent.
TEST_F(AudioNodesTest, PositionalSoundFadesWithDistanceAndPansBySide) {
  Node* listener = Make<Node>("Node");
  listener->globalPosition = {100, 50};
  Audio_SetListener(listener);
  SoundNode* node = Sound();
  node->positional = true;
  node->minDistance = 100;
  node->maxDistance = 900;
  node->volume = 0.8f;
  struct Case {
    float dx, volume, pan;
  } cases[] = {{100, 0.8f, 100 / 450.0f}, {-500, 0.2f, -1}, {900, 0, 1}, {2000, 0, 1}, {0, 0.8f, 0}};
  for (Case c : cases) {
    node->globalPosition = {100 + c.dx, 50};
    SoundNode_Play(node);
    const Mixer_Voice& v = mixer.voices[node->handles[0].index];
    EXPECT_NEAR(v.volume, c.volume, 1e-6f) << c.dx;
    EXPECT_NEAR(v.pan, c.pan, 1e-6f) << c.dx;
  }
  // Moving the node moves its sounding voice on the next update.
  node->globalPosition = {100 - 100, 50};
  // The update recomputes the sounding voice's volume and pan. At dx −100 the volume is full again
  // and the pan is −100/450.
  SoundNode_Update(node, &ctx, 0.016f);
  EXPECT_NEAR(mixer.voices[node->handles[0].index].volume, 0.8f, 1e-6f);
  EXPECT_NEAR(mixer.voices[node->handles[0].index].pan, -100 / 450.0f, 1e-6f);
}

// A node made at a freed listener's address is a different node: positional
// sounds fall back to playing centred at their volume (no camera here).
TEST_F(AudioNodesTest, NodeAtAFreedListenersAddressDoesNotListen) {
  Node* listener = Make<Node>("Node");
  listener->globalPosition = {0, 0};
  Flush();
  Audio_SetListener(listener);
  SceneRemoveNode(&scene, listener);
  Flush();
  // Placement new builds a fresh Node in the freed listener's memory, so only the address matches
  // the old listener.
  Node* reused = new (listener) Node();
  InitializeNode(reused);
  reused->globalPosition = {0, 0};
  ASSERT_TRUE(Node_IsAlive(listener));  // the address alone cannot tell
  SoundNode* node = Sound();
  node->positional = true;
  node->minDistance = 100;
  node->maxDistance = 900;
  node->volume = 0.8f;
  node->globalPosition = {500, 0};
  // The play finds no listener here: the voice keeps volume 0.8 with pan 0, and the listener
  // pointer is cleared.
  SoundNode_Play(node);
  const Mixer_Voice& v = mixer.voices[node->handles[0].index];
  EXPECT_NEAR(v.volume, 0.8f, 1e-6f);
  EXPECT_NEAR(v.pan, 0, 1e-6f);
  EXPECT_EQ(audioListener.ptr, nullptr);
  // The reused node was not made through Node_CreateByTypeName, so the test terminates it itself.
  Node_Terminate(reused);
}

TEST_F(AudioNodesTest, SoundFinishesOnceAndNotWhilePausedOrStopped) {
  SoundNode* node = Sound();
  node->caption = "[boom]";
  SoundNode_Play(node);
  ASSERT_EQ(Subtitles_Track().lines.size(), 1u);
  EXPECT_EQ(Subtitles_Track().lines[0].text, "[boom]");
  EXPECT_TRUE(Subtitles_Track().lines[0].kind == Subtitle_Kind::Caption);
  EXPECT_FLOAT_EQ(Subtitles_Track().lines[0].duration, 1.5f);  // a 0.1 s sound shows its caption for the shortest time

  // The first update sees the voice playing. Rendering 10 frames past 4800 runs the sound to its
  // end, and the two later updates must report exactly one finish between them.
  SoundNode_Update(node, &ctx, 0.016f);
  Render(4800 + 10);
  SoundNode_Update(node, &ctx, 0.016f);
  SoundNode_Update(node, &ctx, 0.016f);
  EXPECT_EQ(finished_, 1);

  // The second play is paused, then stopped, and a stop must not count as a finish, so finished_
  // stays at 1.
  SoundNode_Play(node);
  SoundNode_SetPaused(node, true);
  EXPECT_TRUE(mixer.voices[node->handles[0].index].paused);
  Render(6000);  // a paused voice does not advance
  EXPECT_TRUE(Mixer_VoicePlaying(node->handles[0]));
  SoundNode_Stop(node);
  SoundNode_Update(node, &ctx, 0.016f);
  EXPECT_EQ(finished_, 1);
}

// The caption lasts 4 s even though the music is 0.0625 s long. The first rendered frame carries
// only the right channel's 0.5. After 3500 frames the 3000-frame track has ended, so the node
// stops, timePlayed snaps to timeLength and one finish is counted.
TEST_F(AudioNodesTest, MusicPansFromItsNodeSettingAndFinishesWithoutLoop) {
  MusicNode* node = Music(3000, false);
  node->pan = 0;  // fully right
  node->caption = "[music]";
  MusicNode_Play(node);
  ASSERT_TRUE(Mixer_VoicePlaying(node->voice));
  EXPECT_EQ(mixer.voices[node->voice.index].bus, Mixer_FindBus("Music"));
  ASSERT_EQ(Subtitles_Track().lines.size(), 1u);
  EXPECT_FLOAT_EQ(Subtitles_Track().lines[0].duration, 4);
  std::vector<float> out = Render(1000);
  EXPECT_EQ(out[0], 0);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  MusicNode_Update(node, &ctx, 0.02f);
  EXPECT_NEAR(node->timePlayed, 1000 / 48000.0f, 2 / 48000.0f);
  EXPECT_NEAR(node->timeLength, 3000 / 48000.0f, 1e-6f);
  Render(2500);
  MusicNode_Update(node, &ctx, 0.02f);
  EXPECT_FALSE(node->isPlaying);
  EXPECT_EQ(node->timePlayed, node->timeLength);
  EXPECT_EQ(finished_, 1);
}

// A 2400-frame loop rendered for 2000 + 1000 = 3000 frames has wrapped once, so timePlayed is 3000
// − 2400 = 600 frames and no finish is counted.
TEST_F(AudioNodesTest, LoopingMusicTimeRestartsWhenTheStreamWraps) {
  MusicNode* node = Music(2400, true);
  MusicNode_Play(node);
  Render(2000);
  MusicNode_Update(node, &ctx, 0.02f);
  EXPECT_NEAR(node->timePlayed, 2000 / 48000.0f, 2 / 48000.0f);
  Render(1000);
  MusicNode_Update(node, &ctx, 0.02f);
  EXPECT_NEAR(node->timePlayed, 600 / 48000.0f, 2 / 48000.0f);
  EXPECT_TRUE(node->isPlaying);
  EXPECT_EQ(finished_, 0);
}

// Fading up from stopped starts the node at volume 0 and reaches 0.5 halfway through a 1 s fade. A
// 2 s fade down with the last argument true keeps the voice through 1.5 s and ends it at 2 s.
// Afterwards fadeVolume is back at 1 and no finish is counted.
TEST_F(AudioNodesTest, FadesStartFromSilenceAndStopAtZero) {
  MusicNode* node = Music(48000, true);
  MusicNode_FadeTo(node, 0, 2, true);  // a stopped node does not fade out
  EXPECT_FALSE(node->isPlaying);
  MusicNode_FadeTo(node, 1, 1, false);
  ASSERT_TRUE(node->isPlaying);
  EXPECT_EQ(mixer.voices[node->voice.index].volume, 0);
  MusicNode_Update(node, &ctx, 0.5f);
  EXPECT_NEAR(mixer.voices[node->voice.index].volume, 0.5f, 1e-6f);
  MusicNode_Update(node, &ctx, 0.5f);
  EXPECT_NEAR(node->fadeVolume, 1, 1e-6f);

  MusicNode_FadeTo(node, 0, 2, true);
  Mixer_Voice_Handle voice = node->voice;
  for (int i = 0; i < 3; i++) MusicNode_Update(node, &ctx, 0.5f);
  EXPECT_TRUE(Mixer_VoiceAlive(voice));
  MusicNode_Update(node, &ctx, 0.5f);
  EXPECT_FALSE(Mixer_VoiceAlive(voice));
  EXPECT_FALSE(node->isPlaying);
  EXPECT_EQ(node->fadeVolume, 1);
  EXPECT_EQ(finished_, 0);
}

// Pausing keeps the same voice, and its time stays at 480 frames while 4800 more are rendered.
// Play on a paused node resumes that voice instead of starting another. Stop ends it and resets
// timePlayed to 0.
TEST_F(AudioNodesTest, PauseKeepsTheVoiceAndPlayResumesIt) {
  MusicNode* node = Music(48000, true);
  MusicNode_Play(node);
  Mixer_Voice_Handle voice = node->voice;
  Render(480);
  MusicNode_SetPaused(node, true);
  EXPECT_TRUE(node->isPaused);
  Render(4800);
  EXPECT_NEAR(Mixer_VoiceTime(voice), 480 / 48000.0, 2 / 48000.0);
  MusicNode_Play(node);
  EXPECT_EQ(node->voice, voice);
  EXPECT_FALSE(mixer.voices[voice.index].paused);
  MusicNode_Stop(node);
  EXPECT_FALSE(Mixer_VoiceAlive(voice));
  EXPECT_EQ(node->timePlayed, 0);
}

// Without a device, a sound gets an empty handle and never finishes. Music runs on time alone:
// 0.12 s of updates on a 0.1 s track wraps a looping node to 0.02 s. A non-looping node ends at
// 0.1 s, which is the single finish counted.
TEST_F(AudioNodesTest, WithoutADeviceNodesRunSilently) {
  Mixer_PretendDevice(false);
  SoundNode* sound = Sound();
  SoundNode_Play(sound);
  EXPECT_EQ(sound->handles[0], Mixer_Voice_Handle{});
  SoundNode_Update(sound, &ctx, 0.1f);
  EXPECT_EQ(finished_, 0);

  for (bool looping : {true, false}) {
    MusicNode* node = Music(4800, looping);  // 0.1 s
    MusicNode_Play(node);
    EXPECT_TRUE(node->isPlaying);
    EXPECT_EQ(node->voice, Mixer_Voice_Handle{});
    MusicNode_Update(node, &ctx, 0.06f);
    MusicNode_Update(node, &ctx, 0.06f);
    EXPECT_EQ(node->isPlaying, looping);
    EXPECT_NEAR(node->timePlayed, looping ? 0.02f : 0.1f, 1e-5f);
  }
  EXPECT_EQ(finished_, 1);
}

}  // namespace
