/*
 * Exercises the global audio mixer without an output device: bus creation, naming, routing and
 * processing order, gains, voice allocation and stealing, handle checks, stopping by owner,
 * per-bus effect chains, JSON load and save, and the render callback. SetUp shuts the shared mixer
 * down and reinitialises it, and TearDown shuts it down again, so no bus, voice or solo flag
 * carries over between tests. Tests read the global mixer structure directly for fields the public
 * calls do not report. Some tests also set fields such as finished by hand to stand for the render
 * side.
 */
#include "engine/audio/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/resources/asset_import.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/resource_test_support.h"
#include "tests/engine/test_support.h"

namespace {

class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Shutdown comes first because Init on an already initialised mixer changes nothing, as the
    // first test checks.
    Mixer_Shutdown();
    Mixer_Init();
  }
  void TearDown() override { Mixer_Shutdown(); }

  std::vector<std::string> BusNames() {
    std::vector<std::string> names;
    for (const Mixer_Bus_Info& b : Mixer_Buses()) names.emplace_back(b.name);
    return names;
  }
  // Position of a bus in the processing order.
  int64_t OrderOf(int64_t bus) {
    // Returns -1 when the bus is absent, so comparing two OrderOf results only means something
    // when both buses are in the order.
    for (int64_t i = 0; i < mixer.orderCount; i++)
      if (mixer.order[i] == bus) return i;
    return -1;
  }

  std::vector<float> samples_ = std::vector<float>(64, 0.5f);
  ScratchDir dir_;
  // A short stereo WAV at 44100 Hz.
  const std::string& Stream() {
    // Built on first use and cached, so the many PlayMusic calls in one test share one encoding of
    // 400 samples, two channels, 44100 Hz.
    if (stream_.empty()) stream_ = WaveFileBytes(dir_ / "stream.wav", std::vector<short>(400, 1000), 2, 44100);
    return stream_;
  }
  std::string stream_;
};

TEST_F(MixerTest, InitMakesDefaultBusesWithoutDeviceAndAddRefusesBadNames) {
  EXPECT_FALSE(mixer.streamStarted);
  // Master sits at index 0 as the root with output -1, and the other two buses route to Master
  // with output 0.
  EXPECT_EQ(BusNames(), (std::vector<std::string>{"Master", "Music", "SFX"}));
  EXPECT_EQ(mixer.buses[0].output, -1);
  EXPECT_EQ(mixer.buses[1].output, 0);
  Mixer_Init();  // a second call changes nothing
  EXPECT_EQ(Mixer_Buses().size(), 3u);

  // Name checks ignore case, so sfx clashes with SFX and BUS7 finds Bus7.
  EXPECT_EQ(Mixer_AddBus("sfx"), -1);
  EXPECT_EQ(Mixer_AddBus(""), -1);
  // Once every slot up to MIXER_MAX_BUSES is filled, the next add returns -1.
  for (int i = 3; i < MIXER_MAX_BUSES; i++) ASSERT_EQ(Mixer_AddBus("Bus" + std::to_string(i)), i);
  EXPECT_EQ(Mixer_AddBus("One too many"), -1);
  EXPECT_EQ(Mixer_FindBus("BUS7"), 7);
  // Every bus is processed before Master.
  EXPECT_EQ(OrderOf(0), MIXER_MAX_BUSES - 1);
}

TEST_F(MixerTest, RenameAndRemoveBus) {
  // A bus may be renamed to another case of its own name. A name another bus holds, an empty name,
  // or any rename of Master is refused.
  EXPECT_TRUE(Mixer_RenameBus(1, "MUSIC"));
  EXPECT_EQ(mixer.buses[1].name, "MUSIC");
  EXPECT_FALSE(Mixer_RenameBus(1, "sfx"));
  EXPECT_FALSE(Mixer_RenameBus(1, ""));
  EXPECT_FALSE(Mixer_RenameBus(0, "Main"));
  EXPECT_EQ(mixer.buses[0].name, "Master");

  int a = Mixer_AddBus("A");
  ASSERT_TRUE(Mixer_SetBusOutput(a, 2));
  Mixer_Voice_Handle h = Mixer_PlaySound(samples_, 2, nullptr, 1, 0, 1);
  // Removing Master or an index not in use does nothing. Removing bus 2 reroutes its feeder A to
  // Master and moves the voice to Master, and the voice stays alive.
  Mixer_RemoveBus(0);
  Mixer_RemoveBus(20);
  EXPECT_EQ(Mixer_Buses().size(), 4u);
  Mixer_RemoveBus(2);
  EXPECT_EQ(BusNames(), (std::vector<std::string>{"Master", "MUSIC", "A"}));
  EXPECT_EQ(mixer.buses[a].output, 0);
  EXPECT_EQ(mixer.voices[h.index].bus, 0);
  EXPECT_TRUE(Mixer_VoiceAlive(h));
}

TEST_F(MixerTest, RoutingRefusesCyclesAndKeepsFeedersFirst) {
  int a = Mixer_AddBus("A"), b = Mixer_AddBus("B"), c = Mixer_AddBus("C");
  ASSERT_TRUE(Mixer_SetBusOutput(a, b));
  ASSERT_TRUE(Mixer_SetBusOutput(b, c));
  struct Case {
    int64_t index, output;
  } refused[] = {{c, a}, {c, b}, {b, a}, {a, a}, {a, 25}, {0, a}, {a, -1}, {-3, 0}, {40, 0}};
  for (const Case& r : refused) EXPECT_FALSE(Mixer_SetBusOutput(r.index, r.output)) << r.index << "->" << r.output;
  EXPECT_EQ(mixer.buses[c].output, 0);
  EXPECT_EQ(mixer.buses[0].output, -1);
  EXPECT_LT(OrderOf(a), OrderOf(b));
  EXPECT_LT(OrderOf(b), OrderOf(c));
  EXPECT_LT(OrderOf(c), OrderOf(0));
  // Back to Master is always allowed, and the order follows.
  EXPECT_TRUE(Mixer_SetBusOutput(b, 0));
  // Once b returns to Master, c feeding a no longer loops, and the order is rebuilt so c precedes
  // a.
  EXPECT_TRUE(Mixer_SetBusOutput(c, a));
  EXPECT_LT(OrderOf(c), OrderOf(a));
}

TEST_F(MixerTest, BusGainsMuteAndSolo) {
  // Volume is clamped at 0 from below, and pan is clamped to -1..1.
  Mixer_SetBusVolume(1, -2);
  EXPECT_EQ(mixer.buses[1].volume, 0);
  Mixer_SetBusVolume(1, 0.5f);
  EXPECT_EQ(mixer.buses[1].volume, 0.5f);
  Mixer_SetBusPan(1, 3);
  EXPECT_EQ(mixer.buses[1].pan, 1);
  Mixer_SetBusPan(1, -3);
  EXPECT_EQ(mixer.buses[1].pan, -1);
  Mixer_SetBusMute(2, true);
  EXPECT_TRUE(Mixer_Buses()[2].mute);

  // anySolo is a cached flag. It turns on with one solo and is not touched by a request on a bus
  // not in use. It clears when the last soloed bus is unsoloed or removed.
  EXPECT_FALSE(mixer.anySolo);
  Mixer_SetBusSolo(2, true);
  EXPECT_TRUE(mixer.anySolo);
  Mixer_SetBusSolo(20, true);  // not in use
  Mixer_SetBusSolo(2, false);
  EXPECT_FALSE(mixer.anySolo);
  Mixer_SetBusSolo(1, true);
  Mixer_RemoveBus(1);
  EXPECT_FALSE(mixer.anySolo);
}

TEST_F(MixerTest, VoicesStealQuietestSoundThenFailWhenAllMusic) {
  EXPECT_EQ(Mixer_PlaySound(std::span<const float>(samples_.data(), 1), 0, nullptr, 1, 0, 1), Mixer_Voice_Handle{});
  std::vector<Mixer_Voice_Handle> handles;
  for (int i = 0; i < MIXER_MAX_VOICES; i++) {
    // Slots 70 and 90 get the lowest volume, so the steal below has two equal candidates.
    float volume = i == 70 || i == 90 ? 0.1f : 0.8f;
    handles.push_back(Mixer_PlaySound(samples_, 31, nullptr, volume, 0, 0));
    ASSERT_NE(handles.back().gen, 0);
  }
  EXPECT_EQ(mixer.voices[5].bus, 0);  // a bus not in use becomes Master
  // A pitch of 0 is stored as 0.01.
  EXPECT_EQ(mixer.voices[5].pitch, 0.01f);

  // The quietest (lowest index among equals) is taken; its handle goes stale.
  Mixer_Voice_Handle stolen = Mixer_PlaySound(samples_, 1, nullptr, 1, 0, 1);
  // Of the two voices at 0.1, the lower index 70 is reused, and its old handle no longer matches.
  EXPECT_EQ(stolen.index, 70);
  EXPECT_FALSE(Mixer_VoiceAlive(handles[70]));
  EXPECT_TRUE(Mixer_VoiceAlive(handles[90]));
  // A finished voice goes before any quieter one.
  mixer.voices[3].finished = true;
  EXPECT_FALSE(Mixer_VoicePlaying(handles[3]));
  EXPECT_TRUE(Mixer_VoiceAlive(handles[3]));
  // Finished voice 3 is chosen ahead of the quieter voice 90.
  EXPECT_EQ(Mixer_PlaySound(samples_, 1, nullptr, 1, 0, 1).index, 3);
  EXPECT_FALSE(Mixer_VoiceAlive(handles[3]));

  // Music takes sound voices but is never taken itself.
  for (int i = 0; i < MIXER_MAX_VOICES; i++) ASSERT_NE(Mixer_PlayMusic(Stream(), "a.wav", 1, true, nullptr, 1).gen, 0);
  EXPECT_EQ(Mixer_PlayMusic(Stream(), "a.wav", 1, true, nullptr, 1), Mixer_Voice_Handle{});
  EXPECT_EQ(Mixer_PlaySound(samples_, 1, nullptr, 1, 0, 1), Mixer_Voice_Handle{});
  // A handle with the slot's current generation frees one voice. Because a slot is now free, the
  // empty handles below come from the bytes and path alone.
  Mixer_StopVoice(Mixer_Voice_Handle{0, mixer.voices[0].generation});
  // Bytes that do not decode, or a type with no decoder, start nothing.
  for (auto [bytes, path] : {std::pair<std::string, std::string>{"RIFF....", "a.wav"}, {Stream(), "a.flac"}, {"", "a.ogg"}})
    EXPECT_EQ(Mixer_PlayMusic(bytes, path, 1, true, nullptr, 1), Mixer_Voice_Handle{}) << path;
}

TEST_F(MixerTest, StaleAndInvalidHandlesAreIgnored) {
  Mixer_Voice_Handle h = Mixer_PlaySound(samples_, 2, nullptr, 1, 0, 1);
  // A zero generation, indices below or past the range, and a mismatched generation each fail.
  // Every call in the loop therefore does nothing or returns false or zero.
  Mixer_Voice_Handle bad[] = {{h.index, 0}, {-1, h.gen}, {MIXER_MAX_VOICES, h.gen}, {h.index, h.gen + 1}};
  for (Mixer_Voice_Handle b : bad) {
    EXPECT_FALSE(Mixer_VoiceAlive(b));
    EXPECT_FALSE(Mixer_VoicePlaying(b));
    Mixer_SetVoice(b, 0.25f, -1, 2);
    Mixer_SetVoiceBus(b, 1);
    Mixer_SetVoicePaused(b, true);
    EXPECT_EQ(Mixer_VoiceTime(b), 0);
    Mixer_StopVoice(b);
  }
  const Mixer_Voice& v = mixer.voices[h.index];
  EXPECT_TRUE(v.active);
  EXPECT_EQ(v.volume, 1);
  EXPECT_EQ(v.bus, 2);
  EXPECT_FALSE(v.paused);

  Mixer_SetVoice(h, 0.25f, -1, 2);
  Mixer_SetVoiceBus(h, 1);
  Mixer_SetVoiceBus(h, 25);  // not in use: kept on bus 1
  Mixer_SetVoicePaused(h, true);
  EXPECT_EQ(v.volume, 0.25f);
  EXPECT_EQ(v.pitch, 2);
  EXPECT_EQ(v.bus, 1);
  EXPECT_TRUE(v.paused);
  EXPECT_EQ(Mixer_HandleUnpack(Mixer_HandlePack(h)), h);
  Mixer_StopVoice(h);
  EXPECT_FALSE(Mixer_VoiceAlive(h));
  // v is a reference into the voices array, so it shows the slot after the stop.
  EXPECT_FALSE(v.active);
}

TEST_F(MixerTest, StopOwnerAndCollectFinished) {
  int ownerA = 0, ownerB = 0;
  Mixer_Voice_Handle a1 = Mixer_PlaySound(samples_, 2, &ownerA, 1, 0, 1);
  Mixer_Voice_Handle a2 = Mixer_PlayMusic(Stream(), "a.wav", 1, false, &ownerA, 1);
  Mixer_Voice_Handle b1 = Mixer_PlaySound(samples_, 2, &ownerB, 1, 0, 1);
  Mixer_Voice_Handle b2 = Mixer_PlaySound(samples_, 2, &ownerB, 1, 0, 1);
  // A streamed music voice holds a ring of MIXER_RING_SAMPLES samples and reports the file's rate.
  EXPECT_EQ(mixer.voices[a2.index].ring.size(), (size_t)MIXER_RING_SAMPLES);
  EXPECT_EQ(mixer.voices[a2.index].sourceRate, 44100);
  // A null owner stops nothing. Stopping ownerA ends both its voices, and for the music voice it
  // empties the ring and clears the decoder.
  Mixer_StopOwner(nullptr);
  Mixer_StopOwner(&ownerA);
  EXPECT_FALSE(Mixer_VoiceAlive(a1));
  EXPECT_FALSE(Mixer_VoiceAlive(a2));
  EXPECT_TRUE(mixer.voices[a2.index].ring.empty());
  EXPECT_EQ(mixer.voices[a2.index].decoder.context, nullptr);
  mixer.voices[b1.index].finished = true;
  // Only voices marked finished are freed, so b2 keeps playing.
  Mixer_CollectFinished();
  EXPECT_FALSE(Mixer_VoiceAlive(b1));
  EXPECT_TRUE(Mixer_VoicePlaying(b2));
}

TEST_F(MixerTest, EffectChainOperations) {
  // None and a bus not in use are refused. Each effect takes the next slot until MIXER_MAX_EFFECTS
  // is reached.
  EXPECT_EQ(Mixer_AddEffect(1, Mixer_Effect_Type::None), -1);
  EXPECT_EQ(Mixer_AddEffect(20, Mixer_Effect_Type::EQ), -1);
  EXPECT_EQ(Mixer_AddEffect(1, Mixer_Effect_Type::Delay), 0);
  EXPECT_EQ(Mixer_AddEffect(1, Mixer_Effect_Type::Reverb), 1);
  EXPECT_EQ(Mixer_AddEffect(1, Mixer_Effect_Type::Limiter), 2);
  for (int i = 3; i < MIXER_MAX_EFFECTS; i++) ASSERT_EQ(Mixer_AddEffect(1, Mixer_Effect_Type::EQ), i);
  EXPECT_EQ(Mixer_AddEffect(1, Mixer_Effect_Type::EQ), -1);
  const Mixer_Effect* e = mixer.buses[1].effects;
  EXPECT_TRUE(e[0].enabled);
  EXPECT_FLOAT_EQ(e[0].params[0], 300);
  EXPECT_FALSE(e[0].memory.empty());
  EXPECT_TRUE(e[2].memory.empty());

  // Values are clamped (a mix of 7 becomes 1) and NaN becomes 0. Parameter names match
  // case-sensitively, and an index past the count fails.
  EXPECT_TRUE(Mixer_SetEffectParam(1, 1, "mix", 7));
  EXPECT_EQ(e[1].params[2], 1);
  EXPECT_TRUE(Mixer_SetEffectParam(1, 1, "size", NAN));
  EXPECT_EQ(e[1].params[0], 0);
  EXPECT_FALSE(Mixer_SetEffectParam(1, 1, "Mix", 0.5f));
  EXPECT_FALSE(Mixer_SetEffectParam(1, 9, "mix", 0.5f));

  // Moving the first to third shifts the two between toward it.
  Mixer_MoveEffect(1, 0, 2);
  EXPECT_EQ(e[0].type, Mixer_Effect_Type::Reverb);
  EXPECT_EQ(e[1].type, Mixer_Effect_Type::Limiter);
  EXPECT_EQ(e[2].type, Mixer_Effect_Type::Delay);
  Mixer_MoveEffect(1, 2, 0);
  EXPECT_EQ(e[0].type, Mixer_Effect_Type::Delay);
  EXPECT_EQ(e[1].type, Mixer_Effect_Type::Reverb);

  // Enabling again clears the running state.
  Mixer_SetEffectEnabled(1, 0, false);
  mixer.buses[1].effects[0].memory[10] = 0.5f;
  mixer.buses[1].effects[0].coefficientsValid = true;
  // Re-enabling zeroes the memory and marks the coefficients invalid.
  Mixer_SetEffectEnabled(1, 0, true);
  EXPECT_EQ(e[0].memory[10], 0);
  EXPECT_FALSE(e[0].coefficientsValid);

  // Removal shifts later effects down and leaves the last slot as None. Removing past the count
  // does nothing.
  Mixer_RemoveEffect(1, 0);
  Mixer_RemoveEffect(1, 7);  // beyond the count
  EXPECT_EQ(mixer.buses[1].effectCount, MIXER_MAX_EFFECTS - 1);
  EXPECT_EQ(e[0].type, Mixer_Effect_Type::Reverb);
  EXPECT_EQ(e[MIXER_MAX_EFFECTS - 1].type, Mixer_Effect_Type::None);
  EXPECT_EQ(Mixer_Buses()[1].effects.size(), (size_t)MIXER_MAX_EFFECTS - 1);
}

TEST_F(MixerTest, BusListLoadsAndRoundTrips) {
  // The first entry sets Master's values whatever its name. Output names B before B is defined,
  // pan -4 is clamped, and b is dropped as a duplicate of B. Of C's two Reverb entries, one
  // remains, with the second's clamped mix and disabled flag.
  Mixer_LoadJSON(R"([{"name":"Main","volume":0.5},{"name":"A","output":"B","pan":-4,"mute":true},{"name":"B"},)"
                 R"({"name":"b","volume":0.1},)"
                 R"({"name":"C","solo":true,"effects":[{"type":"Reverb"},{"type":"reverb","mix":7,"enabled":false}]}])");
  std::vector<Mixer_Bus_Info> buses = Mixer_Buses();
  ASSERT_EQ(BusNames(), (std::vector<std::string>{"Master", "A", "B", "C"}));
  EXPECT_EQ(buses[0].volume, 0.5f);
  EXPECT_EQ(buses[1].output, buses[2].index);
  EXPECT_EQ(buses[1].pan, -1);
  EXPECT_TRUE(buses[1].mute);
  EXPECT_EQ(buses[2].volume, 1);
  EXPECT_TRUE(buses[3].solo);
  ASSERT_EQ(buses[3].effects.size(), 1u);
  EXPECT_EQ(buses[3].effects[0].type, Mixer_Effect_Type::Reverb);
  EXPECT_EQ(buses[3].effects[0].params[2], 1);
  EXPECT_FALSE(buses[3].effects[0].enabled);

  std::string text = Mixer_ToJSON();
  // Saving again after reloading the saved text reproduces it exactly.
  EXPECT_EQ(text.substr(0, 45), "[\n    {\"name\": \"Master\", \"volume\": 0.5, \"pan\"");
  EXPECT_EQ(text.substr(text.size() - 5), "}\n  ]");
  Mixer_LoadJSON(text);
  EXPECT_EQ(Mixer_ToJSON(), text);

  // Empty, empty-list, non-array and unparsable input each leave the three default buses.
  for (const char* bad : {"", "[]", "{\"name\":\"X\"}", "not json"}) {
    Mixer_LoadJSON(bad);
    EXPECT_EQ(BusNames(), (std::vector<std::string>{"Master", "Music", "SFX"})) << bad;
  }
}

TEST_F(MixerTest, ReleasingASoundResourceStopsItsVoices) {
  ScratchDir dir;
  ASSERT_TRUE(WriteWav(dir / "hit.wav", 200, 48000, 1000));
  Log_SetStderrLevel(LogLevel::Fatal);
  Asset_ImportsReset();
  auto rm = std::make_unique<ResourceManager>();
  ResourceManager_Init(rm.get());
  AudioSound* sound = nullptr;
  ASSERT_TRUE(rm->loadAudioSound(rm.get(), dir / "hit.wav", &sound));
  // The sound pointer is the voice's owner, so releasing the resource stops the voice. The SFX bus
  // resolves to index 2.
  Mixer_Voice_Handle h = Mixer_PlaySound(sound->pcm, Audio_BusFor(rm.get(), dir / "hit.wav", "SFX"), sound, 1, 0, 1);
  EXPECT_EQ(mixer.voices[h.index].bus, 2);
  ResourceManager_ReleaseSound(rm.get(), sound);
  EXPECT_FALSE(Mixer_VoiceAlive(h));
  ResourceManager_Terminate(rm.get());
  Log_SetStderrLevel(LogLevel::Info);
}

TEST_F(MixerTest, CallbackWithoutVoicesWritesSilence) {
  std::vector<float> out(2 * 700, 1.0f);
  // All 700 stereo frames, prefilled with 1.0, must be overwritten with 0.
  mixer_callback(out.data(), 700);
  for (float s : out) ASSERT_EQ(s, 0);
}

}  // namespace
