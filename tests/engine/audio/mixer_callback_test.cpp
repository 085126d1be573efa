// The mixer rendered offline through its device callback: gain ramps, the
// soft clipper, solo, chunking, music decoding, looping and module endings.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/mixer.h"
#include "tests/engine/resource_test_support.h"

namespace {

class MixerCallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Mixer_Shutdown();
    Mixer_Init();
  }
  void TearDown() override { Mixer_Shutdown(); }

  static std::vector<float> Render(int frames) {
    std::vector<float> out((size_t)frames * 2, -7.0f);
    mixer_callback(out.data(), (unsigned)frames);
    return out;
  }
  // A constant stereo sound long enough for every test here.
  std::vector<float>& Constant(float left, float right, int frames = 20000) {
    auto& s = sounds_.emplace_back();
    for (int i = 0; i < frames; i++) {
      s.push_back(left);
      s.push_back(right);
    }
    return s;
  }
  std::vector<std::vector<float>> sounds_ = std::vector<std::vector<float>>();
  ScratchDir dir_;

  void SetUpSounds() { sounds_.reserve(16); }
};

TEST_F(MixerCallbackTest, BusGainChangeFadesLinearlyOverOneChunk) {
  SetUpSounds();
  int sfx = Mixer_FindBus("SFX");
  ASSERT_NE(Mixer_PlaySound(Constant(0.5f, 0.25f), sfx, nullptr, 1, 0, 1).gen, 0);
  std::vector<float> before = Render(1024);
  EXPECT_FLOAT_EQ(before[0], 0.5f);  // a new voice starts at its gain: no ramp
  EXPECT_FLOAT_EQ(before[2047], 0.25f);

  Mixer_SetBusVolume(sfx, 0);
  std::vector<float> fade = Render(1024);
  for (int k : {0, 1, 256, 512, 1000, 1023}) {
    float g = 1.0f - (float)k / 1024.0f;
    EXPECT_NEAR(fade[2 * k], 0.5f * g, 1e-6f) << k;
    EXPECT_NEAR(fade[2 * k + 1], 0.25f * g, 1e-6f) << k;
  }
  for (float s : Render(1024)) ASSERT_EQ(s, 0.0f);
}

TEST_F(MixerCallbackTest, MasterGoesThroughTheSoftClipper) {
  SetUpSounds();
  struct Case {
    float in, out, tolerance;
  } cases[] = {{0.5f, 0.5f, 0}, {0.95f, 0.95f, 0}, {0.96f, 0.9599f, 1e-4f}, {3.0f, 1.0f, 0}, {-3.0f, -1.0f, 0}};
  for (const Case& c : cases) {
    Mixer_Voice_Handle h = Mixer_PlaySound(Constant(c.in, c.in, 600), 0, nullptr, 1, 0, 1);
    std::vector<float> out = Render(512);
    EXPECT_NEAR(out[0], c.out, c.tolerance) << c.in;
    EXPECT_NEAR(out[1001], c.out, c.tolerance) << c.in;
    for (float s : out) ASSERT_LE(std::fabs(s), 1.0f);
    Mixer_StopVoice(h);
  }
  EXPECT_EQ(Mixer_SoftClip(0.96f), 0.95f + 0.05f * std::tanh(0.2f));
}

TEST_F(MixerCallbackTest, SoloKeepsTheSoloedChainAudible) {
  SetUpSounds();
  int group = Mixer_AddBus("Group");
  int a = Mixer_AddBus("A");
  int b = Mixer_AddBus("B");
  int c = Mixer_AddBus("C");
  ASSERT_TRUE(Mixer_SetBusOutput(a, group));
  ASSERT_TRUE(Mixer_SetBusOutput(b, group));
  // Distinct powers of two, so the sum tells which buses were heard.
  Mixer_PlaySound(Constant(0.01f, 0.01f), a, nullptr, 1, 0, 1);
  Mixer_PlaySound(Constant(0.02f, 0.02f), b, nullptr, 1, 0, 1);
  Mixer_PlaySound(Constant(0.04f, 0.04f), c, nullptr, 1, 0, 1);
  Mixer_PlaySound(Constant(0.08f, 0.08f), group, nullptr, 1, 0, 1);
  Mixer_PlaySound(Constant(0.16f, 0.16f), 0, nullptr, 1, 0, 1);
  EXPECT_NEAR(Render(256)[0], 0.31f, 1e-6f);

  struct Case {
    int soloed;
    float heard;
  } cases[] = {
      {a, 0.01f + 0.08f + 0.16f},          // A, the group it feeds and Master
      {group, 0.01f + 0.02f + 0.08f + 0.16f},  // the group and all that feed it
      {c, 0.04f + 0.16f},
  };
  for (const Case& k : cases) {
    Mixer_SetBusSolo(k.soloed, true);
    Render(256);  // the gains ramp over this chunk
    std::vector<float> out = Render(256);
    EXPECT_NEAR(out[0], k.heard, 1e-6f) << k.soloed;
    EXPECT_NEAR(out[511], k.heard, 1e-6f) << k.soloed;
    Mixer_SetBusSolo(k.soloed, false);
  }
}

TEST_F(MixerCallbackTest, AnyFrameCountRendersTheSameSamples) {
  SetUpSounds();
  std::vector<float>& ramp = sounds_.emplace_back();
  for (int i = 0; i < 12000; i++) {
    ramp.push_back((float)(i % 997) / 2000.0f);
    ramp.push_back(-(float)(i % 499) / 2000.0f);
  }
  for (std::vector<int> calls : {std::vector<int>{9000}, {1, 7, 4096, 4097, 799}, {480, 441, 1024, 5000, 2055}}) {
    Mixer_Voice_Handle h = Mixer_PlaySound(ramp, 2, nullptr, 1, 0, 1);
    std::vector<float> all;
    for (int frames : calls) {
      std::vector<float> out = Render(frames);
      all.insert(all.end(), out.begin(), out.end());
    }
    ASSERT_GE(all.size(), 2 * 9000u);
    for (size_t i = 0; i < 2 * 9000u; i++) ASSERT_EQ(all[i], ramp[i]) << calls.size() << " " << i;
    Mixer_StopVoice(h);
  }
  Render(0);  // nothing to do, and no harm
}

TEST_F(MixerCallbackTest, PeaksAndClipHold) {
  SetUpSounds();
  int sfx = Mixer_FindBus("SFX");
  Mixer_Voice_Handle h = Mixer_PlaySound(Constant(1.5f, 0.25f), sfx, nullptr, 1, 0, 1);
  Render(480);
  Mixer_Bus_Info info = Mixer_Buses()[sfx];
  EXPECT_FLOAT_EQ(info.peakLeft, 1.5f);
  EXPECT_FLOAT_EQ(info.peakRight, 0.25f);
  EXPECT_TRUE(info.clipping);
  Mixer_StopVoice(h);
  for (int i = 0; i < 74; i++) Render(960);  // 1.48 s of silence
  EXPECT_TRUE(Mixer_Buses()[sfx].clipping);
  Render(1000);
  EXPECT_FALSE(Mixer_Buses()[sfx].clipping);
  EXPECT_LT(Mixer_Buses()[sfx].peakLeft, 0.01f);
}

// A 48 kHz stereo WAV whose frames count up on the left and down on the right.
std::vector<short> CountingFrames(int frames) {
  std::vector<short> s;
  for (int i = 0; i < frames; i++) {
    s.push_back((short)(i * 7 % 20000));
    s.push_back((short)(-(i * 3 % 20000)));
  }
  return s;
}

TEST_F(MixerCallbackTest, TwoVoicesOfOneFileDecodeIndependently) {
  std::vector<short> file = CountingFrames(6000);
  std::string bytes = WaveFileBytes(dir_ / "count.wav", file, 2, 48000);
  ASSERT_FALSE(bytes.empty());
  // The first voice is heard on the left only, the second on the right only.
  Mixer_Voice_Handle first = Mixer_PlayMusic(bytes, "count.wav", 1, false, nullptr, 1);
  Mixer_SetVoice(first, 1, -1, 1);
  Render(1500);
  Mixer_Voice_Handle second = Mixer_PlayMusic(bytes, "count.wav", 1, false, nullptr, 1);
  Mixer_SetVoice(second, 1, 1, 1);
  std::vector<float> out = Render(3000);
  for (int k = 0; k < 3000; k++) {
    ASSERT_EQ(out[2 * k], file[2 * (1500 + k)] / 32768.0f) << k;
    ASSERT_EQ(out[2 * k + 1], file[2 * k + 1] / 32768.0f) << k;
  }
  EXPECT_NEAR(Mixer_VoiceTime(first), 4500 / 48000.0, 2 / 48000.0);
  EXPECT_NEAR(Mixer_VoiceTime(second), 3000 / 48000.0, 2 / 48000.0);
}

TEST_F(MixerCallbackTest, MonoMusicPlaysOnBothChannelsAndResamples) {
  std::vector<short> mono(2400, 6000);
  std::string bytes = WaveFileBytes(dir_ / "mono.wav", mono, 1, 24000);
  Mixer_Voice_Handle h = Mixer_PlayMusic(bytes, "mono.wav", 1, false, nullptr, 1);
  std::vector<float> out = Render(4000);  // 2000 source frames at half the rate
  EXPECT_FLOAT_EQ(out[0], 6000 / 32768.0f);
  EXPECT_FLOAT_EQ(out[1], 6000 / 32768.0f);
  EXPECT_NEAR(Mixer_VoiceTime(h), 2000 / 24000.0, 2 / 24000.0);
  Render(2000);
  EXPECT_FALSE(Mixer_VoicePlaying(h));  // played out: finished, still holding its slot
  EXPECT_TRUE(Mixer_VoiceAlive(h));
  Mixer_CollectFinished();
  EXPECT_FALSE(Mixer_VoiceAlive(h));
}

TEST_F(MixerCallbackTest, LoopingMusicRunsSeamlesslyAndItsTimeRestarts) {
  std::vector<short> file = CountingFrames(1000);
  std::string bytes = WaveFileBytes(dir_ / "loop.wav", file, 2, 48000);
  Mixer_Voice_Handle h = Mixer_PlayMusic(bytes, "loop.wav", 1, true, nullptr, 1);
  std::vector<float> out = Render(1500);
  for (int k = 0; k < 1500; k++) {
    ASSERT_EQ(out[2 * k], file[2 * (k % 1000)] / 32768.0f) << k;
    ASSERT_EQ(out[2 * k + 1], file[2 * (k % 1000) + 1] / 32768.0f) << k;
  }
  double t = Mixer_VoiceTime(h);
  EXPECT_LT(t, 1000 / 48000.0);  // restarted: 500 frames into the second pass
  EXPECT_NEAR(t, 500 / 48000.0, 2 / 48000.0);
  out = Render(2100);
  for (int k = 0; k < 2100; k++) ASSERT_EQ(out[2 * k], file[2 * ((1500 + k) % 1000)] / 32768.0f) << k;
  EXPECT_TRUE(Mixer_VoicePlaying(h));
}

TEST_F(MixerCallbackTest, MusicWithoutLoopEndsAtItsLastFrame) {
  // QOA's player wraps to the start by itself: the voice must still end.
  for (const char* name : {"end.wav", "end.qoa"}) {
    std::string bytes = WaveFileBytes(dir_ / name, CountingFrames(2000), 2, 48000);
    ASSERT_FALSE(bytes.empty()) << name;
    int64_t rate = 0;
    EXPECT_EQ(Mixer_MusicFrameCount(bytes, name, &rate), 2000) << name;
    Mixer_Voice_Handle h = Mixer_PlayMusic(bytes, name, 1, false, nullptr, 1);
    ASSERT_NE(h.gen, 0) << name;
    Render(1990);
    EXPECT_TRUE(Mixer_VoicePlaying(h)) << name;
    Render(100);
    EXPECT_FALSE(Mixer_VoicePlaying(h)) << name;
    EXPECT_NEAR(Mixer_VoiceTime(h) * 48000, 1999, 1) << name;
    Mixer_StopVoice(h);
  }
}

// A four-channel module of one pattern at the fastest speed, with one tiny
// sample so the file has data after its pattern.
std::string TinyModule() {
  std::string m(1084 + 1024 + 2, '\0');
  std::memcpy(m.data(), "tiny", 4);
  m[20 + 22] = 0;  // sample 1: one word long
  m[20 + 23] = 1;
  m[20 + 25] = 64;  // volume
  m[20 + 29] = 1;   // repeat length one word
  m[950] = 1;       // song length: one position, playing pattern 0
  m[951] = 127;
  std::memcpy(m.data() + 1080, "M.K.", 4);
  m[1084 + 2] = 0x0F;  // row 0, channel 0: speed 1
  m[1084 + 3] = 0x01;
  return m;
}

// An XM module of two channels, no instruments and one empty pattern of
// four rows at one tick a row.
std::string TinyXm() {
  std::string m;
  auto put = [&m](const void* data, size_t n) { m.append(static_cast<const char*>(data), n); };
  auto put16 = [&m](uint16_t v) {
    m.push_back((char)(v & 0xff));
    m.push_back((char)(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16((uint16_t)(v & 0xffff));
    put16((uint16_t)(v >> 16));
  };
  put("Extended Module: ", 17);
  m.append(20, ' ');
  m.push_back(0x1a);
  m.append(20, ' ');
  put16(0x0104);
  put32(276);
  put16(1);    // song length
  put16(0);    // restart position
  put16(2);    // channels
  put16(1);    // patterns
  put16(0);    // instruments
  put16(1);    // linear frequencies
  put16(1);    // ticks a row
  put16(125);  // beats a minute
  m.append(256, '\0');
  put32(9);  // pattern header
  m.push_back(0);
  put16(4);  // rows
  put16(0);  // no packed data: empty rows
  return m;
}

TEST_F(MixerCallbackTest, ModuleWithoutLoopFinishesAtTheEndOfItsSong) {
  for (auto [module, name] : {std::pair{TinyModule(), "tiny.mod"}, std::pair{TinyXm(), "tiny.xm"}}) {
    int64_t rate = 0;
    int64_t length = Mixer_MusicFrameCount(module, name, &rate);
    ASSERT_GT(length, 0) << name;
    EXPECT_EQ(rate, 48000);
    Mixer_Voice_Handle once = Mixer_PlayMusic(module, name, 1, false, nullptr, 1);
    std::string upper = name;
    for (char& c : upper) c = (char)std::toupper((unsigned char)c);
    Mixer_Voice_Handle looping = Mixer_PlayMusic(module, upper, 1, true, nullptr, 1);
    ASSERT_NE(once.gen, 0) << name;
    ASSERT_NE(looping.gen, 0) << name;
    int64_t rendered = 0;
    double played = 0;
    while (Mixer_VoicePlaying(once) && rendered < 8 * length) {
      played = Mixer_VoiceTime(once);
      Render(256);
      rendered += 256;
    }
    EXPECT_FALSE(Mixer_VoicePlaying(once)) << name;
    EXPECT_NEAR(played * 48000, (double)length, 256 + 2) << name;
    EXPECT_GE(rendered, length) << name;
    Render(4 * (int)length);
    EXPECT_TRUE(Mixer_VoicePlaying(looping)) << name;  // a looping module plays on
    Mixer_StopVoice(once);
    Mixer_StopVoice(looping);
  }
}

}  // namespace
