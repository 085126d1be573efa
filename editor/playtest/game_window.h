#pragma once
// Which of the editor's window and the game's is in front while a game
// plays. The game's window opens beside the editor or, with no room beside
// it, over the scene viewport's area, which the Code tab shares: there it
// stands for the Viewport tab. The Code tab (chosen by the user, or opened
// at a stop in a script) brings the editor over it; the Viewport tab brings
// the game back. A script stopped in the debugger brings the editor to the
// front, with the stop line in view; a game that runs again comes back to
// the front a moment later (not between the steps of a stepping user).
// Main thread only.

#include <cstdint>
#include <string>

struct EditorState;

// How long a game must run on after a stop before its window comes back.
inline constexpr int64_t GAME_WINDOW_BACK_NS = 250'000'000;

// A game was launched with its window at `over` = whether it lies over the
// editor's viewport area (else beside the editor). With the window over it,
// the Viewport tab is shown, so the game does not cover the code view.
void GameWindow_Launched(bool over);
// The game stopped in a script: the editor comes to the front.
void GameWindow_Stopped();
// The game runs again: its window comes back once GAME_WINDOW_BACK_NS have
// passed without another stop.
void GameWindow_Running();
// Every frame while a game runs: the due return of the game's window, and
// the Code and Viewport tabs' choice of the front window.
void GameWindow_Update(EditorState* state);
// The window the editor last brought to the front: "editor", "game", or
// empty while no game plays (the "game-front" query).
std::string GameWindow_Front();
