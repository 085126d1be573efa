// The Lua `Audio` table over the offline mixer: the device is pretended and
// the mixer's callback rendered by hand.

#include <gtest/gtest.h>

#include <limits>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/audio/music_node.h"
#include "engine/audio/sound_node.h"
#include "engine/core/node_registry.h"
#include "engine/lua54/script_api.h"
#include "engine/script/script_manager.h"
#include "tests/engine/input/input_test_support.h"
#include "tests/engine/resource_test_support.h"

namespace {

// Each test gets the game set up by InputGameTest, a freshly started mixer whose device is
// pretended, no audio listener, and two WAV files in a scratch directory. The mixer and listener
// are global, so SetUp and TearDown both reset them.
class LuaAudioTest : public InputGameTest {
 protected:
  void SetUp() override {
    // Shutting down first drops any voices or buses an earlier test left in the global mixer. The
    // device is pretended before the game comes up, and the mixer is started after it.
    Mixer_Shutdown();
    Mixer_PretendDevice(true);
    InputGameTest::SetUp();
    Mixer_Init();
    audioListener = NodeRef{};
    ASSERT_TRUE(WriteWav(sound, 4800, 48000, 4000));
    // One second of stereo at 48 kHz, written to `song`: 2 × 48000 interleaved 16-bit samples, all
    // 3000. The test stops if no bytes come back.
    std::vector<short> samples(2 * 48000, 3000);
    ASSERT_FALSE(WaveFileBytes(song, samples, 2, 48000).empty());
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the listener is cleared before the game goes,
    // and the pretended device is switched off before the mixer shuts down.
    audioListener = NodeRef{};
    InputGameTest::TearDown();
    Mixer_PretendDevice(false);
    Mixer_Shutdown();
  }

  // Calls the mixer's device callback directly for `frames` stereo frames. The result is
  // interleaved left, right, so `.back()` is the right channel of the last frame.
  static std::vector<float> Render(int frames) {
    std::vector<float> out((size_t)frames * 2);
    mixer_callback(out.data(), (unsigned)frames);
    return out;
  }
  // The voices in use and their volumes.
  static std::vector<const Mixer_Voice*> Voices() {
    // Scans every slot of mixer.voices in order and keeps pointers to the active ones. The
    // pointers point into the mixer itself, so they see later changes to those voices while the
    // slot holds them.
    std::vector<const Mixer_Voice*> list;
    for (const Mixer_Voice& v : mixer.voices)
      if (v.active) list.push_back(&v);
    return list;
  }
  // A live node under the root, known to Lua as the global `name`.
  Node* LuaNode(const char* kind, const char* name, Vector2 at) {
    // Creates the node by type name in the test scene and places it at `at`. It then runs the
    // scene's node queues so the node is live before it is pushed to Lua as userdata and bound to
    // the global `name`.
    Node* node = Node_CreateByTypeName(scene, kind, nullptr);
    node->position = at;
    node->globalPosition = at;
    ProcessNodeQueues(scene->manager, &game->gameContext);
    push_node_userdata(game->scriptManager.L, node);
    lua_setglobal(game->scriptManager.L, name);
    return node;
  }
  std::string Quoted(const std::string& path) { return "'" + path + "'"; }
  // Bus 0 is Master; get_buses lists Master, Music, SFX in that order.
  const Mixer_Bus& Master() { return mixer.buses[0]; }

  // Declared before `sound` and `song`, which are built from it; members initialise in declaration
  // order.
  ScratchDir dir;
  std::string sound = dir / "boom.wav";
  std::string song = dir / "song.wav";
};

// Counts the keys of the Audio table with pairs, so adding or removing a function changes the
// expected 22.
TEST_F(LuaAudioTest, TableHasItsTwentyTwoMembers) {
  EXPECT_EQ(Eval("(function() local n = 0 for _ in pairs(Audio) do n = n + 1 end return n end)()"), "22");
}

TEST_F(LuaAudioTest, PositionalSoundFadesWithDistanceFromTheListener) {
  LuaNode("Node", "listener", {0, 0});
  ASSERT_EQ(Run("Audio.set_listener(listener)"), "ok");
  // The listener sits at the origin and each case plays at (x, y) with volume 0.8. The gains fit g
  // = (1 − (d − 100)/800)² for a distance d between 100 and 900: d = 500 gives 0.5² = 0.25, d =
  // 450 gives 0.5625² = 0.31640625, d = 200 gives 0.875² = 0.765625. The pans fit x/450, so x =
  // −450 gives −1.
  struct Case {
    float x, y, gain, pan;
  } cases[] = {{0, 100, 1, 0}, {0, 500, 0.25f, 0}, {0, 900, 0, 0}, {-450, 0, 0.31640625f, -1}, {200, 0, 0.765625f, 200 / 450.0f}};
  for (const Case& c : cases) {
    // Restarting the mixer each round leaves exactly one voice, the one just played.
    Mixer_Shutdown();
    Mixer_Init();
    ASSERT_EQ(Run("Audio.play_sound_at(" + Quoted(sound) + ", " + std::to_string(c.x) + ", " + std::to_string(c.y) +
                  ", 0.8)"),
              "ok");
    std::vector<const Mixer_Voice*> voices = Voices();
    ASSERT_EQ(voices.size(), 1u) << c.x << "," << c.y;
    EXPECT_NEAR(voices[0]->volume, 0.8f * c.gain, 1e-6f) << c.x << "," << c.y;
    EXPECT_NEAR(voices[0]->pan, c.pan, 1e-6f) << c.x << "," << c.y;
  }
  // What reaches the output: 500 units away plays at a quarter of the level
  // of the same sound at the listener.
  Mixer_Shutdown();
  Mixer_Init();
  // Both calls omit the volume, so the ratio of the last right-channel samples shows that the 0.25
  // gain at 500 units reaches the output unchanged.
  Run("Audio.play_sound_at(" + Quoted(sound) + ", 0, 0)");
  float near = Render(256).back();
  Mixer_Shutdown();
  Mixer_Init();
  Run("Audio.play_sound_at(" + Quoted(sound) + ", 0, 500)");
  float far = Render(256).back();
  ASSERT_GT(near, 0.01f);
  EXPECT_NEAR(far / near, 0.25f, 1e-4f);
}

TEST_F(LuaAudioTest, WithoutAListenerPositionalSoundsPlayCentredAtTheirVolume) {
  LuaNode("Node", "listener", {0, 0});
  ASSERT_EQ(Run("Audio.set_listener(listener) listener:destroy()"), "ok");
  // The destruction takes effect only once the queues run; afterwards the mixer's listener
  // reference reads null.
  ProcessNodeQueues(scene->manager, &game->gameContext);
  // Far to the right of where the listener stood, yet with no listener the voice keeps the 0.5 it
  // was given and a centred pan.
  ASSERT_EQ(Run("Audio.play_sound_at(" + Quoted(sound) + ", 700, 0, 0.5)"), "ok");
  std::vector<const Mixer_Voice*> voices = Voices();
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_FLOAT_EQ(voices[0]->volume, 0.5f);
  EXPECT_FLOAT_EQ(voices[0]->pan, 0);
  EXPECT_EQ(audioListener.ptr, nullptr);
}

TEST_F(LuaAudioTest, PlaySoundReadsVolumePitchAndBus) {
  // Each case appends arguments after the path. With none, the sound plays at volume 1 and pitch 1
  // on SFX. Bus names match in any case, so 'music' finds Music, and a name no bus has sends the
  // voice to Master.
  struct Case {
    std::string args;
    float volume, pitch;
    const char* bus;
  } cases[] = {
      {"", 1, 1, "SFX"},
      {", nil, 1.5", 0, 1.5f, "SFX"},  // an explicit nil volume is silent
      {", 0.5, 1, 'music'", 0.5f, 1, "Music"},
      {", 0.5, 1, 'nowhere'", 0.5f, 1, "Master"},
  };
  for (const Case& c : cases) {
    Mixer_Shutdown();
    Mixer_Init();
    ASSERT_EQ(Run("Audio.play_sound(" + Quoted(sound) + c.args + ")"), "ok");
    std::vector<const Mixer_Voice*> voices = Voices();
    ASSERT_EQ(voices.size(), 1u) << c.args;
    EXPECT_FLOAT_EQ(voices[0]->volume, c.volume) << c.args;
    EXPECT_FLOAT_EQ(voices[0]->pitch, c.pitch) << c.args;
    EXPECT_EQ(voices[0]->bus, Mixer_FindBus(c.bus)) << c.args;
  }
  // Calls in quick succession overlap; without a device nothing plays.
  Run("Audio.play_sound(" + Quoted(sound) + ")");
  // The last case's voice is still active, so one more call makes two rather than replacing it.
  EXPECT_EQ(Voices().size(), 2u);
  // With the device no longer pretended, play_sound adds no voice.
  Mixer_PretendDevice(false);
  Run("Audio.play_sound(" + Quoted(sound) + ")");
  EXPECT_EQ(Voices().size(), 2u);
}

TEST_F(LuaAudioTest, BusVolumesOfTheProjectAndOfNamedBuses) {
  game->musicVolume = 0.3f;
  // The lowercase 'music' writes the project's musicVolume, clamped to 1, and the bus then reads
  // 1.0. The spelling 'Music' sets the bus itself to 1.5 and leaves musicVolume alone.
  // get_bus_volume finds the bus whatever the case.
  Run("Audio.set_bus_volume('music', 1.5)");
  EXPECT_FLOAT_EQ(game->musicVolume, 1);
  EXPECT_EQ(Eval("Audio.get_bus_volume('Music')"), "1.0");
  Run("Audio.set_bus_volume('Music', 1.5)");
  EXPECT_FLOAT_EQ(game->musicVolume, 1);
  EXPECT_EQ(Eval("Audio.get_bus_volume('MUSIC')"), "1.5");
  // An infinite volume is refused: the bus keeps the one it had.
  Run("Audio.set_bus_volume('Music', math.huge)");
  EXPECT_EQ(Eval("Audio.get_bus_volume('Music')"), "1.5");
  // The mixer call itself refuses the infinity too, not only the Lua wrapper.
  Mixer_SetBusVolume(Mixer_FindBus("Music"), std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(mixer.buses[Mixer_FindBus("Music")].volume, 1.5f);
  // A negative volume clamps to 0, read back through the lowercase name.
  Run("Audio.set_bus_volume('SFX', -2)");
  EXPECT_EQ(Eval("Audio.get_bus_volume('sfx')"), "0.0");
  Run("Audio.set_master_volume(2)");
  EXPECT_FLOAT_EQ(game->masterVolume, 1);
  // An unknown bus name or a non-string argument reads as 1.0.
  EXPECT_EQ(Eval("Audio.get_bus_volume('nowhere')"), "1.0");
  EXPECT_EQ(Eval("Audio.get_bus_volume(3)"), "1.0");
  // The pan of −4 clamps to −1, and mute takes 1 as true.
  Run("Audio.set_bus_pan('sfx', -4) Audio.set_bus_mute('Music', 1)");
  EXPECT_FLOAT_EQ(mixer.buses[Mixer_FindBus("SFX")].pan, -1);
  EXPECT_TRUE(mixer.buses[Mixer_FindBus("Music")].mute);
  Run("Audio.set_bus_solo('sfx', true)");
  EXPECT_TRUE(mixer.buses[Mixer_FindBus("SFX")].solo);
  EXPECT_EQ(Eval("table.concat(Audio.get_buses(), ',')"), "Master,Music,SFX");
  EXPECT_EQ(Eval("table.concat({Audio.bus_peak('nowhere')}, ',')"), "0.0,0.0");
}

TEST_F(LuaAudioTest, EffectParametersAreCheckedAndClamped) {
  int music = Mixer_FindBus("Music");
  Mixer_AddEffect(music, Mixer_Effect_Type::Lowpass);
  // The effect is named by its 1-based slot; a cutoff of 5 is raised to the 40 Hz floor.
  EXPECT_EQ(Eval("Audio.set_effect('Music', 1, 'cutoff', 5)"), "true");
  EXPECT_FLOAT_EQ(mixer.buses[music].effects[0].params[0], 40);
  // Here the effect is named by type instead. 0 / 0 is NaN in Lua, and the call still returns true
  // while resonance keeps 0.3.
  EXPECT_EQ(Eval("Audio.set_effect('music', 'lowpass', 'resonance', 0 / 0)"), "true");
  EXPECT_FLOAT_EQ(mixer.buses[music].effects[0].params[1], 0.3f);
  struct Case {
    // Refused, in order: a key spelt with a capital, slot 2 on a bus with one effect, a reverb the
    // bus lacks, a non-integer slot, an unknown type name and an unknown bus.
    const char* call;
  } refused[] = {{"'Music', 1, 'Cutoff', 100"}, {"'Music', 2, 'cutoff', 100"}, {"'Music', 'reverb', 'mix', 1"},
                 {"'Music', 1.5, 'cutoff', 100"}, {"'Music', 'none', 'cutoff', 100"}, {"'Nowhere', 1, 'cutoff', 100"}};
  for (const Case& c : refused) EXPECT_EQ(Eval(std::string("Audio.set_effect(") + c.call + ")"), "false") << c.call;
  Run("Audio.set_effect_enabled('Music', 'lowpass', false)");
  EXPECT_FALSE(mixer.buses[music].effects[0].enabled);
  Run("Audio.set_effect_enabled('Music', 4, true)");  // no such slot: nothing
  // The count staying 1 shows that a missing slot adds no effect.
  EXPECT_EQ(mixer.buses[music].effectCount, 1);
}

// The whole-mix low-pass keeps its cutoff within the filter's stable range.
TEST_F(LuaAudioTest, LowpassOnMasterIsAddedBypassedAndClamped) {
  Run("Audio.set_lowpass(0)");
  EXPECT_EQ(Master().effectCount, 0);
  // Cutoffs clamp to 40..20000 Hz, and slot 0 is reused each time. A value of 0 or less disables
  // the filter while storing the 40 floor, and the next positive value (500) enables it again.
  struct Case {
    double hz;
    float cutoff;
    bool enabled;
  } cases[] = {{800, 800, true}, {30000, 20000, true}, {24000, 20000, true}, {10, 40, true}, {0, 40, false}, {-5, 40, false}, {500, 500, true}};
  for (const Case& c : cases) {
    Run("Audio.set_lowpass(" + std::to_string(c.hz) + ")");
    ASSERT_EQ(Master().effectCount, 1) << c.hz;
    EXPECT_EQ(Master().effects[0].type, Mixer_Effect_Type::Lowpass);
    EXPECT_FLOAT_EQ(Master().effects[0].params[0], c.cutoff) << c.hz;
    EXPECT_EQ(Master().effects[0].enabled, c.enabled) << c.hz;
  }
  // At the top of the range the filtered mix stays finite and bounded.
  Run("Audio.set_lowpass(1e9) Audio.play_sound(" + Quoted(sound) + ")");
  for (float s : Render(2048)) ASSERT_LE(std::abs(s), 1.0f);
}

TEST_F(LuaAudioTest, ReverbOnMasterTakesMixAndSize) {
  // As with the low-pass, a mix of 0 adds no reverb when none exists.
  Run("Audio.set_reverb(0)");
  EXPECT_EQ(Master().effectCount, 0);
  Run("Audio.set_reverb(0.4)");
  ASSERT_EQ(Master().effectCount, 1);
  // A reference into slot 0; the later calls reuse that slot, so it reads their settings.
  const Mixer_Effect& reverb = Master().effects[0];
  EXPECT_FLOAT_EQ(reverb.params[0], 0.5f);  // size
  EXPECT_FLOAT_EQ(reverb.params[1], 0.3f);  // damping keeps its default
  EXPECT_FLOAT_EQ(reverb.params[2], 0.4f);  // mix
  // The first argument is the mix and the second the size: 3 clamps to 1, and −1 clamps to 0.
  Run("Audio.set_reverb(3, -1)");
  EXPECT_FLOAT_EQ(reverb.params[0], 0);
  EXPECT_FLOAT_EQ(reverb.params[2], 1);
  // A mix of 0 disables the reverb, but the size argument is still stored.
  Run("Audio.set_reverb(0, 0.9)");
  EXPECT_FALSE(reverb.enabled);
  EXPECT_FLOAT_EQ(reverb.params[0], 0.9f);
}

TEST_F(LuaAudioTest, MusicByFilePlaysPausesAndStops) {
  std::string s = Quoted(song);
  EXPECT_EQ(Eval("Audio.is_music_playing(" + s + ")"), "false");  // loads it
  ASSERT_EQ(game->resourceManager.musicCount, 1);
  // false turns looping off; the voice goes to the Music bus.
  Run("Audio.play_music(" + s + ", false)");
  std::vector<const Mixer_Voice*> voices = Voices();
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_FALSE(voices[0]->loop);
  EXPECT_EQ(voices[0]->bus, Mixer_FindBus("Music"));
  // Pausing keeps the voice, and is_music_playing still reports true.
  Run("Audio.pause_music(" + s + ")");
  EXPECT_TRUE(voices[0]->paused);
  EXPECT_EQ(Eval("Audio.is_music_playing(" + s + ")"), "true");
  // A volume of −3 clamps to 0.
  Run("Audio.resume_music(" + s + ") Audio.set_music_volume(" + s + ", -3)");
  EXPECT_FALSE(voices[0]->paused);
  EXPECT_FLOAT_EQ(voices[0]->volume, 0);
  Run("Audio.play_music(" + s + ")");  // restarts: still one voice, looping
  ASSERT_EQ(Voices().size(), 1u);
  EXPECT_TRUE(Voices()[0]->loop);
  // Stopping frees the voice but leaves the song loaded, as the final count shows.
  Run("Audio.stop_music(" + s + ")");
  EXPECT_TRUE(Voices().empty());
  EXPECT_EQ(Eval("Audio.is_music_playing(" + s + ")"), "false");
  EXPECT_EQ(game->resourceManager.musicCount, 1);
}

TEST_F(LuaAudioTest, CrossfadeFadesOneNodeOutAndTheOtherIn) {
  auto* a = static_cast<MusicNode*>(LuaNode("MusicNode", "a", {0, 0}));
  auto* b = static_cast<MusicNode*>(LuaNode("MusicNode", "b", {0, 0}));
  a->isPlaying = true;
  a->fadeVolume = 0.8f;
  // Fades `a` from its current 0.8 down to 0 over 2 s and stops it at the end; starts `b` and
  // fades it from 0 up to 1 with no stop.
  Run("Audio.crossfade(a, b, 2)");
  EXPECT_FLOAT_EQ(a->fadeStart, 0.8f);
  EXPECT_FLOAT_EQ(a->fadeTarget, 0);
  EXPECT_FLOAT_EQ(a->fadeTime, 2);
  EXPECT_TRUE(a->fadeStop);
  EXPECT_TRUE(b->isPlaying);
  EXPECT_FLOAT_EQ(b->fadeStart, 0);
  EXPECT_FLOAT_EQ(b->fadeTarget, 1);
  EXPECT_FALSE(b->fadeStop);
  // The same node at both ends only fades in.
  b->fadeVolume = 0.5f;
  Run("Audio.crossfade(b, b, 0)");
  EXPECT_FLOAT_EQ(b->fadeTarget, 1);
  // A time of 0 becomes 0.0001, so the fade keeps a nonzero length.
  EXPECT_FLOAT_EQ(b->fadeTime, 0.0001f);
  EXPECT_FALSE(b->fadeStop);
  // Passes as long as the call returns without crashing; its result is not checked.
  Run("Audio.crossfade(listener_missing, 5, 1)");  // neither end is a music node
}

// Script writes into state the audio thread reads go through the mixer's
// atomic stores or its lock; run under a thread sanitizer this shows a race.
TEST_F(LuaAudioTest, WritesWhileTheAudioThreadMixes) {
  Run("Audio.play_music(" + Quoted(song) + ") Audio.set_lowpass(800)");
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  // Stands in for the device's audio thread, mixing 256-frame blocks and counting them until told
  // to stop.
  std::thread audio([&] {
    std::vector<float> out(2 * 256);
    while (!stop.load()) {
      mixer_callback(out.data(), 256);
      blocks.fetch_add(1);
    }
  });
  std::string song_arg = Quoted(song);
  for (int i = 0; i < 200; ++i) {
    // v steps through 0.1 to 0.9. For the last round, 199 % 9 = 1, so v = 0.2 and the cutoff
    // written is 200 + 199 = 399.
    std::string v = std::to_string(0.1 + (i % 9) * 0.1);
    Run("Audio.set_bus_volume('Music', " + v + ") Audio.set_bus_pan('Music', " + v + ") Audio.set_bus_mute('SFX', " +
        (i % 2 ? "true" : "false") + ") Audio.set_effect('Master', 'lowpass', 'cutoff', " + std::to_string(200 + i) +
        ") Audio.pause_music(" + song_arg + ") Audio.resume_music(" + song_arg + ") Audio.set_music_volume(" +
        song_arg + ", " + v + ")");
  }
  while (blocks.load() < 4) std::this_thread::yield();
  // The wait just above ensures at least four blocks were mixed before the thread is stopped.
  stop = true;
  audio.join();
  EXPECT_FLOAT_EQ(mixer.buses[Mixer_FindBus("Music")].volume, 0.2f);  // the last write: i = 199
  EXPECT_FLOAT_EQ(Master().effects[0].params[0], 399);
}

}  // namespace
