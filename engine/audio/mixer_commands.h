#pragma once
// The mixer's text commands, as the editor's Mixer tab sends them to a running
// game over the live link, and the game's peak report. Main thread; every
// change goes through the mixer's setters, which the audio thread reads
// safely.

#include <string>
#include <string_view>

// Applies one command to the engine mixer:
//   "mixer-set" "<bus> volume|pan|mute|solo <value>"
//   "mixer-fx" "<bus> <slot> <parameter index> <value>"
//   "mixer-fx-enabled" "<bus> <slot> <0|1>"
//   "mixer-load" "<the buses as a JSON array>"
// False (and nothing changed) for another verb or arguments that do not read:
// numbers are finite, a volume lies in 0 .. MIXER_COMMAND_MAX_VOLUME, a pan
// in -1 .. 1, mute and solo are 0 or 1.
bool Mixer_RunCommand(std::string_view verb, std::string_view args);
// The loudest bus volume a command sets (about +24 dB).
inline constexpr float MIXER_COMMAND_MAX_VOLUME = 16;

// The "mixer-peaks" reply: a JSON array of [bus index, left peak, right peak,
// clip (0 or 1)] for every bus in use.
std::string Mixer_PeaksJSON();
