#pragma once
// Play-testing: Play, Play Scene, Restart, Run Package, Stop, Pause, Step and
// the colliders toggle as operations on the player process. A play request
// saves the modified scenes, rebuilds the player when the editor runs from
// its source checkout and the engine or player sources are newer than it,
// and starts it with the live link. Main thread only.

#include <string>

struct EditorState;

// Play (`playScene` false) or Play Scene (true; an empty scene: the edited one).
void Editor_PlayRequest(EditorState* state, bool playScene, const std::string& scene);
// Starts the player with the current play state; logs how that went.
void Editor_LaunchGame(EditorState* state);
// Stops a running player and logs "Game process stopped."; nothing when none runs.
void Editor_StopGameProcess(EditorState* state);
// Stops and plays again what was played last (nothing while a build runs).
void Editor_RestartGame(EditorState* state);
// Plays a package file in place of the project; ignored while a player runs.
void Editor_RunPackage(EditorState* state, const std::string& package);
// Pause or resume, and one frame's step, over a connected link.
void Editor_TogglePause(EditorState* state);
void Editor_StepGame(EditorState* state);
// Flips the project's collider drawing (only that key of project.json is
// rewritten) and tells a connected game.
void Editor_ToggleGameColliders(EditorState* state);

// The player the editor plays with: TOVEK_GAME_BIN when set and not empty,
// else in a source checkout the runner its build makes, else the installed
// Linux runner (empty when there is none).
std::string Editor_GameBinary(const EditorState* state);
// Whether the checkout's player is older than a source of engine/ or player/
// (searched through every subfolder); `reason` says why ("binary missing" or
// "<file> changed").
bool Editor_GameBinaryIsStale(const EditorState* state, std::string* reason);
// Starts the player's rebuild (scripts/build_runners.sh) with the launch as
// its follow-up; false when it did not start.
bool Editor_StartGameBuild(EditorState* state, const std::string& reason);

// A window's, a screen's or a panel's rectangle, in desktop pixels.
struct Playtest_Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Playtest_Rect&, const Playtest_Rect&) = default;
};
// Where the game's window of w by h opens, on the `screen` that holds the
// `editor` window: right of the editor when there is room, else left of it
// (at the editor's top, kept on the screen); else over the scene viewport's
// area `viewport`, centred in it and scaled down (keeping its proportions)
// when larger, so it never lies over the code view or the inspector.
Playtest_Rect Playtest_GameWindowPlace(const Playtest_Rect& editor, const Playtest_Rect& screen,
                                       const Playtest_Rect& viewport, int w, int h);
// The game window's rectangle for the editor as it is now (its window, its
// screen, the viewport's dock area and the project's window size).
Playtest_Rect Playtest_GameWindowNow(const EditorState* state);

// Whether a player was launched since the editor started.
bool Playtest_HasPlayed();
// Installs the play rows' operations and the link's hooks.
void Playtest_InstallHooks();
