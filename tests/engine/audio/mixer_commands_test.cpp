// The mixer's text commands from the editor's Mixer tab and the peak report
// the game sends back.

#include "engine/audio/mixer_commands.h"

#include <gtest/gtest.h>

#include "engine/audio/mixer.h"

namespace {

// Mixer state is global, so each test starts a fresh mixer holding three buses and shuts it down
// afterwards.
class MixerCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    Mixer_Shutdown();
    Mixer_Init();
  }
  void TearDown() override { Mixer_Shutdown(); }
};

}  // namespace

TEST_F(MixerCommands, BusSettingsAndEffectsFollowTheCommands) {
  const int sfx = Mixer_FindBus("SFX");
  // SFX must exist and must not be bus 0, which is Master.
  ASSERT_GT(sfx, 0);
  // The first effect added lands in slot 0, which the mixer-fx cases address.
  ASSERT_EQ(Mixer_AddEffect(sfx, Mixer_Effect_Type::Reverb), 0);
  const std::string b = std::to_string(sfx);
  struct Case {
    const char* verb;
    std::string args;
    bool ok;
  };
  // Every argument string starts with the bus index. mixer-set takes a setting and value; mixer-fx
  // takes slot, parameter index and value; mixer-fx-enabled takes slot and flag. The refused cases
  // come last: unknown setting, bus 40, a non-number, slot 3, parameter 9 and unknown verb. The
  // checks show none of them changed anything.
  const Case cases[] = {
      {"mixer-set", b + " volume 0.5000", true},  {"mixer-set", b + " pan -0.250", true},
      {"mixer-set", b + " mute 1", true},         {"mixer-set", b + " solo 1", true},
      {"mixer-fx", b + " 0 1 0.7500", true},       {"mixer-fx-enabled", b + " 0 0", true},
      {"mixer-set", b + " loudness 1", false},    {"mixer-set", "40 volume 1", false},
      {"mixer-set", b + " volume x", false},      {"mixer-fx", b + " 3 0 1", false},
      {"mixer-fx", b + " 0 9 1", false},          {"mixer-other", b, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Mixer_RunCommand(c.verb, c.args), c.ok) << c.verb << " " << c.args;
  const Mixer_Bus& bus = mixer.buses[sfx];
  EXPECT_FLOAT_EQ(bus.volume, 0.5f);
  EXPECT_FLOAT_EQ(bus.pan, -0.25f);
  EXPECT_TRUE(bus.mute);
  EXPECT_TRUE(bus.solo);
  EXPECT_FLOAT_EQ(bus.effects[0].params[1], 0.75f);
  EXPECT_FALSE(bus.effects[0].enabled);
}

// Numbers that are not finite or lie outside their range change nothing.
TEST_F(MixerCommands, NonFiniteAndOutOfRangeNumbersAreRefused) {
  const int sfx = Mixer_FindBus("SFX");
  ASSERT_GT(sfx, 0);
  ASSERT_EQ(Mixer_AddEffect(sfx, Mixer_Effect_Type::Reverb), 0);
  const std::string b = std::to_string(sfx);
  // Setting reverb parameter 1 to 0.5 first lets the last check show that refused mixer-fx calls
  // left it alone.
  ASSERT_TRUE(Mixer_RunCommand("mixer-fx", b + " 0 1 0.5"));
  // 1e39 and −1e40 lie beyond float range. Volume is refused above 16 and below 0, pan beyond ±1,
  // mute at 2, and solo at NaN.
  const char* refused[][2] = {
      {"mixer-set", " volume inf"},   {"mixer-set", " volume -inf"}, {"mixer-set", " volume nan"},
      {"mixer-set", " volume 1e39"},  {"mixer-set", " volume 17"},   {"mixer-set", " volume -0.5"},
      {"mixer-set", " pan inf"},      {"mixer-set", " pan 1.5"},     {"mixer-set", " pan nan"},
      {"mixer-set", " mute 2"},       {"mixer-set", " solo nan"},    {"mixer-fx", " 0 1 inf"},
      {"mixer-fx", " 0 1 nan"},       {"mixer-fx", " 0 1 -1e40"},
  };
  for (const auto& c : refused) EXPECT_FALSE(Mixer_RunCommand(c[0], b + c[1])) << c[0] << c[1];
  const Mixer_Bus& bus = mixer.buses[sfx];
  EXPECT_FLOAT_EQ(bus.volume, 1.0f);
  EXPECT_FLOAT_EQ(bus.pan, 0.0f);
  EXPECT_FALSE(bus.mute);
  EXPECT_FALSE(bus.solo);
  EXPECT_FLOAT_EQ(bus.effects[0].params[1], 0.5f);
  // 16 is accepted, the top of the volume range these cases show.
  EXPECT_TRUE(Mixer_RunCommand("mixer-set", b + " volume 16"));
  EXPECT_FLOAT_EQ(bus.volume, 16.0f);
}

TEST_F(MixerCommands, LoadReplacesTheBusesAndPeaksListThem) {
  // A JSON object rather than an array is refused, and the three default buses stay.
  EXPECT_FALSE(Mixer_RunCommand("mixer-load", "{\"not\": 1}"));
  EXPECT_EQ(Mixer_Buses().size(), 3u);
  ASSERT_TRUE(Mixer_RunCommand(
      "mixer-load", R"([     {"name": "Master", "volume": 1, "pan": 0},     {"name": "Drums", "output": "Master", "volume": 0.5, "pan": 0}   ])"));
  // A valid array replaces all buses in the order given.
  ASSERT_EQ(Mixer_Buses().size(), 2u);
  EXPECT_EQ(std::string(Mixer_Buses()[1].name), "Drums");
  mixer.buses[1].peaks[0] = 0.5f;
  // Each bus reports as its index, two peak fields at four decimals, and a last field. peaks[0] at
  // 0.5 shows as Drums' second field.
  EXPECT_EQ(Mixer_PeaksJSON(), "[[0,0.0000,0.0000,0],[1,0.5000,0.0000,0]]");
}
