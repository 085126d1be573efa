#pragma once
// The bottom panel's Mixer tab: a mixing desk over the engine's audio mixer,
// one strip per bus (effect chain, output, pan, fader, meter, mute, solo, a
// dB field), the Master strip at the right, a button that adds a bus, and
// popups that edit an effect's parameters and rename a bus. Every change acts
// on the engine mixer at once (through its setters, which the audio thread
// reads safely), is written into project.json and, while the game runs, sent
// to it over the live link. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/mixer.h"

struct EditorState;

struct Mixer_Panel_State {
  int64_t fxBus = 0, fxSlot = 0;  // the effect shown in the effect popup
  int64_t renameBus = 0;          // the bus being renamed
  char renameText[64] = {};
  int64_t lastPeaksRequest = 0;   // monotonic nanoseconds
  bool openFxPopup = false, openRenamePopup = false;
  float peaks[MIXER_MAX_BUSES][3] = {};  // the running game's left, right, clip per bus
  bool livePeaks = false;
};
extern Mixer_Panel_State mx;

// The fader law: position p in [0, 1] means volume 2p² (unity at 0.707107);
// below 0.004 volume 0.
float mixer_fader_volume(float position);
float mixer_fader_position(float volume);
// "-inf" at or below 0.0001, else "%+.1f" of the volume in dB.
std::string vol_db_text(float volume);
// The volume a typed dB text gives ("-6", "-6 dB", "-inf"...); false when the
// text is no number.
bool mixer_parse_db(std::string_view text, float* volume);

// The game runs and its live link is attached and connected.
bool MixerPanel_Live(const EditorState& state);
// The name a new bus gets: "Bus", else the first free "Bus %d" from 2.
std::string mixer_new_bus_name();
// Adds a bus under that name and saves (sending the layout to the game).
void MixerPanel_AddBus(EditorState* state);
// Renames `mx.renameBus` to the trimmed `mx.renameText`; logs the outcome.
void MixerPanel_CommitRename(EditorState* state);
// Writes the buses into project.json (only with a project folder) and, with
// `send` while live, sends "mixer-load" with them.
void mixer_save(EditorState* state, bool send);

// The game's "mixer-peaks" reply: a JSON array of [bus, left, right, clip].
void MixerPanel_RemoteReply(EditorState* state, std::string_view payload);
// "mixer-buses" and "mixer-voices"; false for other names.
bool MixerPanel_Query(std::string_view name, std::string* answer);

// One bus strip.
void mixer_strip(EditorState* state, const Mixer_Bus_Info& bus, const std::vector<Mixer_Bus_Info>& all, bool live,
                 float height);
// The tab's content.
void MixerPanel_Render(EditorState* state);
