#pragma once

#include <string>

#include <raylib.h>

struct Game;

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

// Where the game's canvas of `canvas` size shows in a window of `window`
// size: as large as it fits whole, centred (bars fill the rest); with
// `wholeSteps`, enlarged only by a whole number (smaller windows still get
// the whole canvas).
Rectangle Player_FitCanvas(Vector2 window, Vector2 canvas, bool wholeSteps = false);

// The game's picture in the window. While the window has the canvas's size
// the frame draws straight into it; otherwise the frame draws into a canvas
// of the game's virtual size, which is then shown fitted into the window, and
// the pointer is read in canvas units. The project's "sharp_scaling" and
// "integer_scaling" choose nearest-neighbour scaling and whole-number sizes.
struct Player_View {
  RenderTexture2D canvas{};
  bool fitted = false;  // this frame draws into `canvas`
  Rectangle shown{};    // where the canvas shows in the window
};
// After BeginDrawing: the frame's drawing goes to the game's canvas.
void Player_BeginView(Player_View* view, Game* game);
// Before EndDrawing: the canvas goes into the window.
void Player_EndView(Player_View* view);
// Frees the canvas (while the window is open).
void Player_ReleaseView(Player_View* view);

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
