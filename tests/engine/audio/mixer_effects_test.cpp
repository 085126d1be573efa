// The bus effects run directly over small buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/audio/mixer.h"

namespace {

std::vector<float> Sine(int frames, float amplitude, float freq = 440) {
  std::vector<float> x;
  for (int k = 0; k < frames; k++) {
    float v = amplitude * std::sin(6.2831855f * freq * (float)k / 48000.0f);
    x.push_back(v);
    x.push_back(-v);
  }
  return x;
}

// An effect of `type` with some parameters changed from their defaults.
Mixer_Effect Make(Mixer_Effect_Type type, std::vector<std::pair<std::string_view, float>> params) {
  Mixer_Effect e = Effect_Init(type);
  std::span<const Mixer_Effect_Param> rows = Mixer_EffectParams(type);
  for (auto [key, value] : params)
    for (size_t i = 0; i < rows.size(); i++)
      if (rows[i].key == key) e.params[i] = value;
  return e;
}

TEST(MixerEffects, NeutralSettingsPassTheSignalUnchanged) {
  struct Case {
    const char* name;
    Mixer_Effect effect;
  } cases[] = {
      {"eq at 0 dB", Make(Mixer_Effect_Type::EQ, {})},
      {"compressor ratio 1", Make(Mixer_Effect_Type::Compressor, {{"ratio", 1}, {"threshold", -60}})},
      {"compressor threshold 0", Make(Mixer_Effect_Type::Compressor, {{"threshold", 0}})},
      {"distortion mix 0", Make(Mixer_Effect_Type::Distortion, {{"mix", 0}, {"output", 0}})},
      {"reverb mix 0", Make(Mixer_Effect_Type::Reverb, {{"mix", 0}})},
  };
  for (Case& c : cases) {
    std::vector<float> in = Sine(2000, 0.8f);
    std::vector<float> x = in;
    Effect_Process(&c.effect, x.data(), 1000);
    Effect_Process(&c.effect, x.data() + 2000, 1000);
    for (size_t i = 0; i < x.size(); i++) ASSERT_NEAR(x[i], in[i], 1e-6f) << c.name << " " << i;
    EXPECT_EQ(c.effect.gainReduction, 0) << c.name;
  }
}

TEST(MixerEffects, ShapingEffectsDoWhatTheirSettingsSay) {
  // A limiter at -6 dB holds every sample near 0.501 once its gain has dropped.
  Mixer_Effect limiter = Make(Mixer_Effect_Type::Limiter, {{"ceiling", -6}});
  std::vector<float> x = Sine(4800, 1.0f);
  Effect_Process(&limiter, x.data(), 4800);
  for (float s : x) ASSERT_LE(std::fabs(s), 0.5012f);
  EXPECT_NEAR(limiter.gainReduction, 6, 0.01f);

  // A delay of 10 ms with no feedback and a full mix is the input 480 frames later.
  Mixer_Effect delay = Make(Mixer_Effect_Type::Delay, {{"time", 10}, {"feedback", 0}, {"mix", 1}});
  std::vector<float> in = Sine(1000, 0.5f);
  x = in;
  Effect_Process(&delay, x.data(), 1000);
  for (int k = 0; k < 480; k++) ASSERT_EQ(x[2 * k], 0) << k;
  for (int k = 480; k < 1000; k++) ASSERT_EQ(x[2 * k + 1], in[2 * (k - 480) + 1]) << k;

  // A full distortion turns 1.0 into the output level.
  Mixer_Effect drive = Make(Mixer_Effect_Type::Distortion, {{"mix", 1}, {"output", -6}});
  x = {1.0f, -1.0f};
  Effect_Process(&drive, x.data(), 1);
  EXPECT_NEAR(x[0], std::pow(10.0f, -6 / 20.0f), 1e-6f);
  EXPECT_NEAR(x[1], -std::pow(10.0f, -6 / 20.0f), 1e-6f);

  // A compressor reduces a loud signal and reports by how much.
  Mixer_Effect comp = Make(Mixer_Effect_Type::Compressor, {{"threshold", -20}, {"ratio", 4}, {"attack", 0.1f}});
  x = Sine(4800, 1.0f);
  Effect_Process(&comp, x.data(), 4800);
  EXPECT_GT(comp.gainReduction, 10);
  EXPECT_LT(std::fabs(x[2 * 4790]), 0.5f);

  // A low-pass keeps a low tone and removes a high one.
  for (auto [freq, keeps] : {std::pair{100.0f, true}, std::pair{15000.0f, false}}) {
    Mixer_Effect lp = Make(Mixer_Effect_Type::Lowpass, {{"cutoff", 1000}});
    x = Sine(4800, 0.5f, freq);
    Effect_Process(&lp, x.data(), 4800);
    float peak = 0;
    for (int k = 2400; k < 4800; k++) peak = std::max(peak, std::fabs(x[2 * k]));
    EXPECT_EQ(peak > 0.45f, keeps) << freq;
    EXPECT_EQ(peak < 0.05f, !keeps) << freq;
  }

  // A reverb leaves a tail after an impulse, in both channels.
  Mixer_Effect reverb = Make(Mixer_Effect_Type::Reverb, {{"mix", 1}});
  x.assign(2 * 4800, 0.0f);
  x[0] = x[1] = 1.0f;
  Effect_Process(&reverb, x.data(), 4800);
  float tail[2] = {0, 0};
  for (int k = 2000; k < 4800; k++)
    for (int c = 0; c < 2; c++) tail[c] = std::max(tail[c], std::fabs(x[2 * k + c]));
  EXPECT_GT(tail[0], 1e-4f);
  EXPECT_GT(tail[1], 1e-4f);
}

TEST(MixerEffects, FilterLimitsHoldForOutOfRangeValues) {
  // Cut-offs beyond 23520 Hz and resonances below 0.05 act at those limits.
  Mixer_Effect a = Make(Mixer_Effect_Type::Lowpass, {{"cutoff", 30000}, {"resonance", 0.01f}});
  Mixer_Effect b = Make(Mixer_Effect_Type::Lowpass, {{"cutoff", 23520}, {"resonance", 0.05f}});
  std::vector<float> x = Sine(500, 0.5f, 3000), y = x;
  Effect_Process(&a, x.data(), 500);
  Effect_Process(&b, y.data(), 500);
  EXPECT_EQ(x, y);
}

}  // namespace
