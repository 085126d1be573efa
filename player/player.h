#pragma once

#include <string>

// A window's or a screen's rectangle, in desktop pixels.
struct Player_Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Player_Rect&, const Player_Rect&) = default;
};

struct Player_Options {
  std::string project;
  std::string scene;
  std::string userData;
  bool hidden = false;
  bool editorLink = false;
  // "--window x,y,w,h": where the editor places the game's window (beside
  // itself, or over its viewport, scaled down to fit there).
  bool window = false;
  Player_Rect windowRect;
};

// Reads the command line; false with `error` set when it cannot be used.
// Without "--project" the player plays the game.tovek beside it.
bool Player_ParseArgs(int argc, char** argv, Player_Options* out, std::string* error);
// The running player's file: the process's own image, else `argv0`.
std::string Player_ExecutablePath(const std::string& argv0);
// The package an exported game plays: "game.tovek" beside the executable, or
// "../Resources/game.tovek" from it (an application bundle); empty when
// neither is a regular file.
std::string Player_BesideProject(const std::string& executable);
// The audio device the player opens for the game: the system's through
// raylib, or a test's own.
struct Player_AudioDevice {
  void (*open)() = nullptr;
  void (*close)() = nullptr;
};
const Player_AudioDevice& Player_SystemAudio();

// The whole player run; its result is the exit status.
int Player_Main(int argc, char** argv);
// The run after the command line: window, audio device, project, frames,
// teardown. Without an audio device the game still runs, silent; the engine
// warns once when a sound or music node loads.
int Player_Run(const Player_Options& options, const Player_AudioDevice& audio);
