// The texture, animation, timer, sound, music and particle methods of nodes
// in Lua. Sounds and music play through the mixer rendered by hand, with the
// audio device pretended.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/audio/mixer_decode.h"
#include "engine/audio/music_node.h"
#include "engine/audio/sound_node.h"
#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "engine/physics/timer_node.h"
#include "engine/render/particle_emitter_node.h"
#include "engine/resources/resource_manager.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/texture_node.h"
#include "tests/engine/audio/audio_test_support.h"
#include "tests/engine/lua54/lua_method_support.h"
#include "tests/engine/resource_test_support.h"
#include "tests/engine/test_support.h"

namespace {

// A scene whose script state and context point at a Game owned by the fixture, with that game's
// resource manager running, so that texture loads have somewhere to go.
class LuaMediaTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The resource manager is started before the scripts and, in TearDown, shut down only after
    // SceneTest has torn down, the reverse of SetUp.
    ResourceManager_Init(&game.resourceManager);
    ctx.game = &game;
    ctx.scene = &scene;
    StartScripts();
    scripts.game = &game;
    L = scripts.L;
  }
  void TearDown() override {
    SceneTest::TearDown();
    ResourceManager_Terminate(&game.resourceManager);
  }
  // Unlike Protected, Lua_Results gives the chunk's returned values as one line of text, "" when
  // nothing is returned.
  std::string Run(const std::string& code) { return Lua_Results(L, code); }
  template <typename T>
  T* Make(const char* kind, const char* global) {
    auto* node = static_cast<T*>(Node_CreateByTypeName(&scene, kind, nullptr));
    Flush();
    Lua_Global(L, global, node);
    return node;
  }

  Game game;
  lua_State* L = nullptr;
};

// Plays through the mixer; the device is pretended.
class LuaSoundNodeTest : public LuaMediaTest {
 protected:
  void SetUp() override {
    LuaMediaTest::SetUp();
    // The mixer runs against a pretended device, and mixer_callback is then called by hand in
    // Loudest to render samples.
    Mixer_StartPretended();
    TestSound_Fill(&sound_);
  }
  void TearDown() override {
    LuaMediaTest::TearDown();
    Mixer_StopPretended();
  }
  // The largest sample of the next `frames` frames the mixer renders.
  static float Loudest(int frames) {
    std::vector<float> out((size_t)frames * 2);
    mixer_callback(out.data(), (unsigned)frames);
    float peak = 0;
    for (float s : out) peak = std::max(peak, std::fabs(s));
    return peak;
  }
  // Pausing with `pause` raises `*flag` and silences the voice; resuming
  // with `resume` lowers it and the voice is heard again.
  void ExpectPauseAndResume(Mixer_Voice_Handle voice, const char* pause, const char* resume, const bool* flag) {
    EXPECT_GT(Loudest(480), 0) << pause;
    Run(pause);
    EXPECT_TRUE(*flag) << pause;
    EXPECT_TRUE(mixer.voices[voice.index].paused) << pause;
    EXPECT_EQ(Loudest(480), 0) << pause;
    Run(resume);
    EXPECT_FALSE(*flag) << resume;
    EXPECT_GT(Loudest(480), 0) << resume;
  }
  MusicNode* Music() {
    // 2 * 48000 samples of 8192 are 48000 stereo frames, one second at 48000 Hz.
    std::vector<short> samples(2 * 48000, 8192);  // 1 s of stereo
    music_.filePath = dir_ / "song.wav";
    music_.streamData = WaveFileBytes(music_.filePath, samples, 2, 48000);
    // The frame count and sample rate are read back from the WAV bytes, which the node's time
    // length then uses.
    music_.frameCount = Mixer_MusicFrameCount(music_.streamData, music_.filePath, &music_.sampleRate);
    auto* node = Make<MusicNode>("MusicNode", "music");
    node->music = &music_;
    node->looping = true;
    node->volume = 1;
    node->timeLength = music_.length();
    return node;
  }

  // sound_ is filled in SetUp for SoundNode tests; music_ and dir_ back the node that Music
  // builds, dir_ holding the WAV file.
  AudioSound sound_;
  AudioMusic music_;
  ScratchDir dir_;
};

// Every method is reached through the plain node's handle and called with a plain node, a freed
// TimerNode's handle, a number and nil as self, each with the extra arguments 1, 2, 3.
TEST_F(LuaMediaTest, EveryMethodIsNeutralOnOtherKindsDeadHandlesAndNonNodes) {
  Lua_Global(L, "plain", Add("Plain"));
  // Lua_GlobalFreed flushes, binds the handle, removes the node and flushes again, so "gone" is a
  // dead handle.
  Lua_GlobalFreed(L, "gone", &scene, Node_CreateByTypeName(&scene, "TimerNode", nullptr), [this] { Flush(); });
  Lua_ExpectNeutral(L, "plain",
                    {
                        {"set_texture", "false"},         {"texture_get_size", "0.0, 0.0"},
                        {"texture_set_origin", ""},       {"texture_get_path", ""},
                        {"animation_play", ""},           {"animation_stop", ""},
                        {"animation_pause", ""},          {"animation_resume", ""},
                        {"animation_reset", ""},          {"animation_set_fps", ""},
                        {"animation_get_current", ""},    {"timer_start", ""},
                        {"timer_stop", ""},               {"timer_is_running", "false"},
                        {"timer_get_elapsed", "0.0"},     {"timer_set_duration", ""},
                        {"timer_set_loop", ""},           {"sound_play", ""},
                        {"sound_stop", ""},               {"sound_pause", ""},
                        {"sound_resume", ""},             {"music_play", ""},
                        {"music_stop", ""},               {"music_pause", ""},
                        {"music_resume", ""},             {"music_fade", ""},
                        {"particle_start", ""},           {"particle_stop", ""},
                        {"particle_is_emitting", "false"}, {"particle_set_amount", ""},
                        {"particle_set_lifetime", ""},
                    },
                    {"plain", "gone", "7", "nil"});
  // The texts are empty texts, not nil.
  EXPECT_EQ(Run("type(plain:texture_get_path()), type(plain:animation_get_current())"), "string, string");
}

TEST_F(LuaMediaTest, SetTextureKeepsTheNodeOnFailureAndTakesAtlasRegionSizes) {
  ScratchDir dir;
  game.assetManager.projectDir = dir.path();
  game.resourceManager.projectDir = dir.path();
  // Both images exist on disk as empty files, while their sizes come from the atlas rects: hero is
  // 32 x 24 at (8, 16) and tree is 16 x 16.
  WriteText(dir / "img/hero.png", "");
  WriteText(dir / "img/tree.png", "");
  ASSERT_TRUE(Atlas_Parse(&game.resourceManager.atlas, R"({
    "pages": [{"file": "atlas/page0.png"}],
    "sprites": {"img/hero.png": {"page": 0, "rect": [8, 16, 32, 24]},
                "img/tree.png": {"page": 0, "rect": [40, 0, 16, 16]}}})"));
  auto* node = Make<TextureNode>("TextureNode", "t");
  struct LoadCase {
    const char* arg;
    const char* result;
    const char* path;
    const char* size;
  } cases[] = {
      {"'img/hero.png'", "true", "img/hero.png", "32.0, 24.0"},  // the region, not the page
      {"5", "false", "img/hero.png", "32.0, 24.0"},               // a number is no path here
      {"'img/none.png'", "false", "img/hero.png", "32.0, 24.0"},  // a failed load changes nothing
      {"'img/hero.png'", "true", "img/hero.png", "32.0, 24.0"},   // the same texture again
      {"'img/tree.png'", "true", "img/tree.png", "16.0, 16.0"},
  };
  for (const LoadCase& c : cases) {
    // The cases run in order on one node: a number or a missing file gives false and keeps the
    // earlier texture, path and size.
    EXPECT_EQ(Run(std::string("t:set_texture(") + c.arg + ")"), c.result) << c.arg;
    EXPECT_EQ(Run("t:texture_get_path()"), c.path) << c.arg;
    EXPECT_EQ(Run("t:texture_get_size()"), c.size) << c.arg;
  }
  // The node holds one reference to its texture; the one it left is gone.
  ASSERT_NE(node->texture, nullptr);
  // After moving from hero to tree, only tree's texture is left in the manager, held once by the
  // node.
  EXPECT_EQ(node->texture->refs, 1);
  ASSERT_EQ(game.resourceManager.textures.size(), 1u);

  // Without a game behind the node or the scripts nothing can load.
  scripts.game = nullptr;
  ctx.game = nullptr;
  EXPECT_EQ(Run("t:set_texture('img/hero.png')"), "false");
  EXPECT_EQ(Run("t:texture_get_path()"), "img/tree.png");
}

TEST_F(LuaMediaTest, TextureOriginBecomesAFractionOfTheImage) {
  auto* node = Make<TextureNode>("TextureNode", "t");
  // The origin starts nonzero, so the first case already shows that setting an origin zeroes it
  // and moves the value into pivot.
  node->origin = {3, 3};
  struct OriginCase {
    Vector2 size;
    const char* args;
    Vector2 pivot;
  } cases[] = {
      {{32, 32}, "16, 16", {0.5f, 0.5f}},
      {{32, 64}, "{x = 8, y = 48}", {0.25f, 0.75f}},
      {{0, 0}, "3, 4", {0.5f, 0.5f}},  // no image: the middle
      {{10, 0}, "{5, 9}", {0.5f, 0.5f}},
  };
  // The pivot is origin over size on each axis, e.g. 8 / 32 = 0.25 and 48 / 64 = 0.75; if either
  // dimension is 0 the pivot is the middle, as the {10, 0} case shows, and a table may give x and
  // y by name or by position.
  for (const OriginCase& c : cases) {
    node->size = c.size;
    Run(std::string("t:texture_set_origin(") + c.args + ")");
    EXPECT_FLOAT_EQ(node->pivot.x, c.pivot.x) << c.args;
    EXPECT_FLOAT_EQ(node->pivot.y, c.pivot.y) << c.args;
    EXPECT_EQ(node->origin.x, 0) << c.args;
    EXPECT_EQ(node->origin.y, 0) << c.args;
  }
}

TEST_F(LuaMediaTest, AnimationMethodsDriveThePlayerAndItsTicker) {
  auto* player = Make<AnimationPlayerNode>("AnimationPlayerNode", "p");
  Animation* idle = AnimationPlayerNode_AddSheetAnimation(player, nullptr, "idle", "", 8, 1, 0, 3, true);
  Animation* walk = AnimationPlayerNode_AddSheetAnimation(player, nullptr, "walk", "", 8, 1, 2, 5, true);
  ASSERT_TRUE(idle && walk);
  EXPECT_EQ(Run("p:animation_play('idle') return p:animation_get_current()"), "idle");
  EXPECT_TRUE(player->ticker.running);
  // No name, or a name that is no string, restarts the current animation.
  for (const char* call : {"p:animation_play()", "p:animation_play(3)", "p:animation_play(nil, 0.5)"}) {
    player->currentFrame = 2;
    Run(call);
    EXPECT_EQ(player->currentFrame, 0) << call;
    EXPECT_EQ(Run("p:animation_get_current()"), "idle") << call;
  }
  EXPECT_EQ(Run("p:animation_play('walk', 0.25) return p:animation_get_current()"), "walk");
  // After playing walk with 0.25 the test expects currentFrame 2.
  EXPECT_EQ(player->currentFrame, 2);

  struct TickerCase {
    const char* call;
    bool running;
  } tickers[] = {{"p:animation_stop()", false}, {"p:animation_resume()", true}, {"p:animation_pause()", false}};
  for (const TickerCase& c : tickers) {
    Run(c.call);
    EXPECT_EQ(player->ticker.running, c.running) << c.call;
  }
  // Reset must zero the ticker's tick count.
  player->ticker.currentTick = 5;
  Run("p:animation_reset()");
  EXPECT_EQ(player->ticker.currentTick, 0);

  // The player's own rate is at least 0.1; an animation with its own rate
  // keeps the ticker at that.
  Run("p:animation_set_fps(0)");
  EXPECT_FLOAT_EQ(player->fps, 0.1f);
  EXPECT_FLOAT_EQ(player->ticker.framesPerSecond, 0.1f);
  walk->fps = 24;
  // With walk at 24 fps, the player's own rate becomes 6 but the ticker stays at the animation's
  // 24.
  Run("p:animation_play('walk') p:animation_set_fps(6)");
  EXPECT_FLOAT_EQ(player->fps, 6);
  EXPECT_FLOAT_EQ(player->ticker.framesPerSecond, 24);
}

TEST_F(LuaMediaTest, TimerStartsFromZeroStopsKeepingItsTimeAndTakesItsDuration) {
  auto* timer = Make<TimerNode>("TimerNode", "timer");
  // Elapsed and duration are stored in nanoseconds: 1'250'000'000 reads back as 1.25 seconds.
  timer->elapsed = 1'250'000'000;
  EXPECT_EQ(Run("timer:timer_get_elapsed()"), "1.25");
  EXPECT_EQ(Run("timer:timer_start() return timer:timer_is_running(), timer:timer_get_elapsed()"), "true, 0.0");
  timer->elapsed = 3'000'000'001;
  // Stopping keeps the elapsed time with all nine decimal places: 3'000'000'001 becomes
  // 3.000000001.
  EXPECT_EQ(Run("timer:timer_stop() return timer:timer_is_running(), timer:timer_get_elapsed()"),
            "false, 3.000000001");
  Run("timer:timer_set_duration(2.5) timer:timer_set_loop(true)");
  // 2.5 seconds is stored as 2'500'000'000.
  EXPECT_EQ(timer->duration, 2'500'000'000);
  EXPECT_TRUE(timer->loop);
  timer->setDuration = nullptr;  // a timer without the procedure keeps its duration
  // With setDuration null, the duration stays at 2.5 s, and nil counts as false for loop.
  Run("timer:timer_set_duration(9) timer:timer_set_loop(nil)");
  EXPECT_EQ(timer->duration, 2'500'000'000);
  EXPECT_FALSE(timer->loop);
}

// Counts calls to the emitter's start procedure, reset before use.
int customStarts = 0;
void CountStart(ParticleEmitter*) { ++customStarts; }

TEST_F(LuaMediaTest, ParticlesStartAndStopByTheirProcedureOrTheirFields) {
  auto* node = Make<ParticleEmitterNode>("ParticleEmitterNode", "fx");
  ParticleEmitter& e = node->emitter;
  // With no start or stop procedure, particle_start and particle_stop act on the emitter's fields
  // directly.
  e.start = nullptr;
  e.stop = nullptr;
  e.cycleStarted = true;
  e.lifetimer = e.timer = 1;
  e.emittedInCycle = 4;
  // Starting from the fields clears cycleStarted, both timers and the per-cycle count, and sets
  // emitting.
  EXPECT_EQ(Run("fx:particle_start() return fx:particle_is_emitting()"), "true");
  EXPECT_FALSE(e.cycleStarted);
  EXPECT_EQ(e.lifetimer, 0);
  EXPECT_EQ(e.timer, 0);
  EXPECT_EQ(e.emittedInCycle, 0);
  e.cycleStarted = true;
  EXPECT_EQ(Run("fx:particle_stop() return fx:particle_is_emitting()"), "false");
  EXPECT_FALSE(e.cycleStarted);
  customStarts = 0;
  e.start = CountStart;
  Run("fx:particle_start()");
  EXPECT_EQ(customStarts, 1);
  // When a start procedure is set it is called once and the fields are left to it, so emitting
  // stays false.
  EXPECT_FALSE(e.emitting);  // the procedure did the work

  struct AmountCase {
    const char* arg;
    int64_t amount;
  } amounts[] = {{"7", 7}, {"2.5", 0}, {"{}", 0}, {"3.0", 3}};
  for (const AmountCase& c : amounts) {
    Run(std::string("fx:particle_set_amount(") + c.arg + ")");
    EXPECT_EQ(e.amount, c.amount) << c.arg;
  }
  Run("fx:particle_set_lifetime(1.5)");
  EXPECT_EQ(e.lifetime, 1.5f);
}

TEST_F(LuaSoundNodeTest, SoundPausesAndResumesItsLiveVoices) {
  auto* node = Make<SoundNode>("SoundNode", "s");
  node->audio = &sound_;
  node->volume = 1;
  node->pitch = 1;
  ASSERT_EQ(Run("s:sound_play()"), "");
  // The first handle the node holds is the voice sound_play started.
  Mixer_Voice_Handle voice = node->handles[0];
  ASSERT_TRUE(Mixer_VoicePlaying(voice));
  ExpectPauseAndResume(voice, "s:sound_pause()", "s:sound_resume()", &node->soundPaused);
  Run("s:sound_stop()");
  EXPECT_FALSE(Mixer_VoiceAlive(voice));
  // Stopping kills the voice and clears the generation of every handle the node holds.
  for (const Mixer_Voice_Handle& h : node->handles) EXPECT_EQ(h.gen, 0);
  // With no live voice only the node's flag changes.
  Run("s:sound_pause()");
  // With no live voice the pause only sets the node's flag, and the mixer stays silent.
  EXPECT_TRUE(node->soundPaused);
  EXPECT_EQ(Loudest(480), 0);
}

TEST_F(LuaSoundNodeTest, MusicPausesOnlyWhilePlayingAndResumesOnlyWhenPaused) {
  MusicNode* node = Music();
  // While the music is stopped, resume does not start it and pause does not set isPaused.
  Run("music:music_resume()");  // stopped: nothing to resume
  EXPECT_FALSE(node->isPlaying);
  Run("music:music_pause()");
  EXPECT_FALSE(node->isPaused);
  ASSERT_EQ(Run("music:music_play()"), "");
  ASSERT_TRUE(node->isPlaying);
  Mixer_Voice_Handle voice = node->voice;
  ASSERT_TRUE(Mixer_VoiceAlive(voice));
  ExpectPauseAndResume(voice, "music:music_pause()", "music:music_resume()", &node->isPaused);
  EXPECT_TRUE(node->isPlaying);
  node->timePlayed = 0.5f;
  Run("music:music_stop()");
  EXPECT_FALSE(node->isPlaying);
  // Stopping rewinds timePlayed to 0 and clears the voice handle's generation.
  EXPECT_EQ(node->timePlayed, 0);
  EXPECT_EQ(node->voice.gen, 0);
  EXPECT_FALSE(Mixer_VoiceAlive(voice));
  Run("music:music_resume()");
  EXPECT_FALSE(node->isPlaying);
  // A fade starts a stopped node from silence towards its target.
  Run("music:music_fade(0.5, 2, true)");
  EXPECT_TRUE(node->isPlaying);
  EXPECT_EQ(node->fadeStart, 0);
  EXPECT_EQ(node->fadeTarget, 0.5f);
  EXPECT_EQ(node->fadeTime, 2);
  EXPECT_TRUE(node->fadeStop);
}

}  // namespace
