// The Mixer tab over the engine mixer (no sound card: nothing is played):
// adding and renaming buses, what is written into project.json and sent to a
// running game, the dB texts and the fader law, the game's peaks reply and
// the driver's queries.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "editor/panels/mixer_panel.h"
#include "editor/playtest/remote_game.h"
#include "editor/services/game_processes.h"
#include "editor/shell/editor_state.h"
#include "tests/editor/gui_headless.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// These tests drive the Mixer tab against the engine's global mixer with no audio output. SetUp
// shuts the mixer down and starts it again, so each test begins with the default buses Master,
// Music and SFX. It also resets the panel state in mx and points the project at a fresh temporary
// directory, where saves write project.json. Linking to a game is opt-in: tests that need one call
// Link to attach a non-blocking pipe as the remote writer and read what was sent with Sent.
// TearDown closes the pipe only when Link opened it. Buses reads the "mixer-buses" query, which
// lists each bus as name:dB in order.
class MixerTab : public testing::Test {
 protected:
  void SetUp() override {
    Mixer_Shutdown();
    Mixer_Init();
    mx = Mixer_Panel_State{};
    dir = Test_TempDir("tovek_mixer_panel_");
    state.projectDir = dir.string();
    state.project.name = "Mix";
  }
  void TearDown() override {
    remote.writer = -1;
    remote.connected = false;
    // Only Link fills the descriptors, so a test that never linked closes nothing. The comma
    // operator closes both ends.
    if (fds[0] >= 0) close(fds[0]), close(fds[1]);
    Mixer_Shutdown();
    fs::remove_all(dir);
  }
  void Link() {
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    remote.writer = fds[1];
    remote.connected = true;
    state.gameRunning = true;
  }
  std::string Sent() {
    std::string out;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    return out;
  }
  void Draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1400, 400));
    ImGui::Begin("mixer");
    MixerPanel_Render(&state);
    ImGui::End();
  }
  std::string ProjectFile() { return ReadText((dir / "project.json").string()); }
  std::string Buses() {
    std::string answer;
    EXPECT_TRUE(MixerPanel_Query("mixer-buses", &answer));
    return answer;
  }
  size_t From() const { return state.log.size(); }

  fs::path dir;
  EditorState state;
  int fds[2] = {-1, -1};
};

}  // namespace

TEST_F(MixerTab, AddBusTakesTheFirstFreeNameAndWritesTheProject) {
  ASSERT_GE(Mixer_AddBus("Bus"), 0);
  ASSERT_GE(Mixer_AddBus("Bus 2"), 0);
  Gui_Headless gui(1400, 400);
  gui.frame([this] { Draw(); });
  // "Bus" and "Bus 2" are taken, so the button picks "Bus 3". It writes the bus into project.json
  // with output Master, volume 1 and pan 0.
  ASSERT_TRUE(gui.click("mixer.add-bus", [this] { Draw(); }));
  EXPECT_EQ(Buses(), "Master:+0.0, Music:+0.0, SFX:+0.0, Bus:+0.0, Bus 2:+0.0, Bus 3:+0.0");
  const std::string project = ProjectFile();
  EXPECT_NE(project.find("\"buses\""), std::string::npos) << project;
  EXPECT_NE(project.find("{\"name\": \"Bus 3\", \"output\": \"Master\", \"volume\": 1, \"pan\": 0}"),
            std::string::npos)
      << project;
  // Each strip and the Master strip are drawn.
  EXPECT_NE(Drive_Find("mixer.fader:Bus 3"), nullptr);
  EXPECT_NE(Drive_Find("mixer.fader:Master"), nullptr);
  // Master gets a fader strip but no mute button.
  EXPECT_EQ(Drive_Find("mixer.mute:Master"), nullptr);
}

TEST_F(MixerTab, NewBusNamesIgnoreLetterCase) {
  EXPECT_EQ(mixer_new_bus_name(), "Bus");
  // Names are compared without regard to case, so "BUS" takes "Bus" and the next free name is "Bus
  // 2".
  ASSERT_GE(Mixer_AddBus("BUS"), 0);
  EXPECT_EQ(mixer_new_bus_name(), "Bus 2");
}

TEST_F(MixerTab, RenameRefusesATakenNameAndMaster) {
  const int drums = Mixer_AddBus("Drums");
  ASSERT_GE(drums, 0);
  struct Case {
    int64_t bus;
    const char* text;
    Editor_LogLevel level;
    const char* line;
  };
  // "master" matches Master regardless of case and is refused with a Warn. " drums " is trimmed
  // and accepted, even though it differs from "Drums" only in case. Bus 0, Master, refuses any new
  // name.
  const Case cases[] = {
      {drums, "master", Editor_LogLevel::Warn, "A bus named master already exists"},
      {drums, " drums ", Editor_LogLevel::Info,
       "Renamed the bus to drums (Sound / Music nodes using the old name now play into SFX / Music)"},
      {0, "Main", Editor_LogLevel::Warn, "A bus named Main already exists"},
  };
  for (const Case& c : cases) {
    mx.renameBus = c.bus;
    // snprintf truncates to the fixed rename buffer, the same buffer the text field edits.
    std::snprintf(mx.renameText, sizeof mx.renameText, "%s", c.text);
    MixerPanel_CommitRename(&state);
    ASSERT_FALSE(state.log.empty());
    EXPECT_EQ(state.log.back().level, c.level) << c.text;
    EXPECT_EQ(state.log.back().message, c.line);
  }
  EXPECT_EQ(Mixer_FindBus("drums"), drums);
  EXPECT_EQ(std::string(Mixer_Buses()[0].name), "Master");
  EXPECT_NE(ProjectFile().find("\"drums\""), std::string::npos);
}

TEST_F(MixerTab, DecibelTextsAndTheFaderLaw) {
  // The texts are 20·log10(volume) with one decimal: 0.5 gives -6.02, shown as "-6.0", and 0 shows
  // as "-inf".
  EXPECT_EQ(vol_db_text(1), "+0.0");
  EXPECT_EQ(vol_db_text(0), "-inf");
  EXPECT_EQ(vol_db_text(0.5f), "-6.0");
  struct Case {
    const char* text;
    bool ok;
    float volume;
  };
  // A trailing " dB" is allowed, and "+20" is clamped to +6 dB, so the largest volume is
  // 10^(6/20), about 2.
  const Case cases[] = {
      {"-6", true, std::pow(10.0f, -6.0f / 20)}, {"-6 dB", true, std::pow(10.0f, -6.0f / 20)},
      {"-inf dB", true, 0},                        {"+20", true, std::pow(10.0f, 6.0f / 20)},
      {"abc", false, 0},                           {"", false, 0},
  };
  for (const Case& c : cases) {
    float volume = -1;
    EXPECT_EQ(mixer_parse_db(c.text, &volume), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NEAR(volume, c.volume, 1e-5) << c.text;
    }
  }
  // 0.707107 of the fader's travel is unity gain and full travel is volume 2.0. A position as low
  // as 0.003 snaps to silence.
  EXPECT_NEAR(mixer_fader_volume(0.707107f), 1.0f, 1e-5);
  EXPECT_EQ(mixer_fader_volume(0.003f), 0.0f);
  EXPECT_NEAR(mixer_fader_position(2.0f), 1.0f, 1e-6);
  EXPECT_NEAR(mixer_fader_position(1.0f), 0.707107f, 1e-5);
}

TEST_F(MixerTab, LiveModeAsksForPeaksAndSendsTheLayout) {
  Gui_Headless gui(1400, 400);
  // Not live: nothing is sent and the meters show the editor's mixer.
  mx.livePeaks = true;
  gui.frame([this] { Draw(); });
  EXPECT_FALSE(mx.livePeaks);
  Link();
  gui.frame([this] { Draw(); });
  EXPECT_EQ(Sent(), "mixer-peaks\n");
  gui.frame([this] { Draw(); });
  EXPECT_EQ(Sent(), "");  // not again within 100 ms
  // Adding a bus while linked sends the whole layout as a single mixer-load command line, with the
  // only newline at its end.
  MixerPanel_AddBus(&state);
  const std::string sent = Sent();
  EXPECT_TRUE(sent.starts_with("mixer-load [     {\"name\": \"Master\"")) << sent;
  EXPECT_EQ(sent.find('\n'), sent.size() - 1);
  // Saving with false writes the project but sends no layout.
  mixer_save(&state, false);
  EXPECT_EQ(Sent(), "");
}

TEST_F(MixerTab, PeaksReplyFillsKnownBusesOnly) {
  mx.peaks[5][0] = 0.9f;
  // Each entry is [bus, peak, peak, peak]. Bus 40 does not exist and is skipped, and bus 2's short
  // entry leaves its peak at zero. The string "x" is ignored. Peaks for buses missing from the
  // reply, such as index 5, are cleared.
  MixerPanel_RemoteReply(&state, "[[1, 0.5, 0.25, 0], [40, 1, 1, 1], [2, 0.1], \"x\", [0, 1, 1.0, 1]]");
  EXPECT_TRUE(mx.livePeaks);
  EXPECT_FLOAT_EQ(mx.peaks[1][0], 0.5f);
  EXPECT_FLOAT_EQ(mx.peaks[1][1], 0.25f);
  EXPECT_FLOAT_EQ(mx.peaks[0][2], 1.0f);
  EXPECT_FLOAT_EQ(mx.peaks[2][0], 0.0f);
  EXPECT_FLOAT_EQ(mx.peaks[5][0], 0.0f);  // not in the reply
  mx.livePeaks = false;
  // A reply that is not an array does not switch live peaks on.
  MixerPanel_RemoteReply(&state, "{\"not\": \"an array\"}");
  EXPECT_FALSE(mx.livePeaks);
}

TEST_F(MixerTab, VoicesAreCountedAndOtherNamesAreNotAnswered) {
  std::string answer;
  ASSERT_TRUE(MixerPanel_Query("mixer-voices", &answer));
  // No voice is playing, so the count is 0, and names outside the mixer's set are not answered.
  EXPECT_EQ(answer, "0");
  EXPECT_FALSE(MixerPanel_Query("mixer-other", &answer));
  EXPECT_EQ(Buses(), "Master:+0.0, Music:+0.0, SFX:+0.0");
}

TEST_F(MixerTab, EffectPopupEditsParametersAndClosesWhenItsEffectGoes) {
  const int sfx = Mixer_FindBus("SFX");
  ASSERT_EQ(Mixer_AddEffect(sfx, Mixer_Effect_Type::Reverb), 0);
  Link();
  Gui_Headless gui(1400, 600);
  gui.frame([this] { Draw(); });
  // The first effect of SFX opens a popup with one control per parameter of that effect type.
  ASSERT_TRUE(gui.click("mixer.fx:SFX:0", [this] { Draw(); }));
  const std::span<const Mixer_Effect_Param> params = Mixer_EffectParams(Mixer_Effect_Type::Reverb);
  for (const Mixer_Effect_Param& p : params) EXPECT_NE(Drive_Find("mixer.param:" + std::string(p.key)), nullptr) << p.key;
  mixer.buses[sfx].effects[0].params[0] = params[0].max;
  // Earlier sends are drained so the next check sees only what the defaults button wrote.
  Sent();
  ASSERT_TRUE(gui.click("mixer.fx-defaults", [this] { Draw(); }));
  EXPECT_FLOAT_EQ(mixer.buses[sfx].effects[0].params[0], params[0].def);
  // Resetting sends "mixer-fx <bus> <effect> <param> <value>" for each changed parameter, here
  // parameter 0 of effect 0.
  EXPECT_NE(Sent().find("mixer-fx " + std::to_string(sfx) + " 0 0 "), std::string::npos);
  Mixer_RemoveEffect(sfx, 0);
  // Two frames after the effect is removed, the popup is closed and its defaults button is no
  // longer drawn.
  gui.frame([this] { Draw(); });
  gui.frame([this] { Draw(); });
  EXPECT_EQ(Drive_Find("mixer.fx-defaults"), nullptr);
}
