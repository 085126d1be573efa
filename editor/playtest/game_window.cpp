#include "editor/playtest/game_window.h"

#include <raylib.h>

#include "editor/code/code_debug.h"
#include "editor/playtest/remote_game.h"
#include "editor/shell/dock_layout.h"
#include "editor/shell/editor_state.h"
#include "engine/base/ticker.h"

namespace {

struct Game_Window {
  bool playing = false;
  bool over = false;       // the game's window lies over the viewport's area
  bool codeShown = false;  // the Code tab showed at the last look
  int64_t backAt = 0;      // when the game's window comes back; 0: not due
  std::string front;       // the window last brought to the front
};
Game_Window gameWindow;

void editor_to_front() {
  gameWindow.front = "editor";
  // A hidden editor (a test's) has no window to show.
  if (IsWindowReady() && !IsWindowHidden()) SetWindowFocused();
}

void game_to_front() {
  gameWindow.front = "game";
  RemoteGame_Send("raise");
}

// Whether the Code tab is what the viewport's area shows.
bool code_shown() {
  const Dock_Node* code = GlobalDock.space.leaf_of(WINDOW_CODE);
  return code != nullptr && code == GlobalDock.space.leaf_of(WINDOW_VIEWPORT) && GlobalDock.space.visible(WINDOW_CODE);
}

}  // namespace

void GameWindow_Launched(bool over) {
  gameWindow = Game_Window{};
  gameWindow.playing = true;
  gameWindow.over = over;
  gameWindow.front = "game";
  // The game stands for the Viewport tab: the code view is not left under it.
  if (over) GlobalDock.space.select(WINDOW_VIEWPORT);
  gameWindow.codeShown = code_shown();
}

void GameWindow_Stopped() {
  gameWindow.backAt = 0;
  editor_to_front();
}

void GameWindow_Running() { gameWindow.backAt = Time_MonotonicNs() + GAME_WINDOW_BACK_NS; }

void GameWindow_Update(EditorState* state) {
  if (!state->gameRunning) {
    if (gameWindow.playing) gameWindow = Game_Window{};
    return;
  }
  if (!gameWindow.playing) return;
  const bool code = code_shown();
  const bool changed = code != gameWindow.codeShown;
  gameWindow.codeShown = code;
  if (gameWindow.backAt != 0 && Time_MonotonicNs() >= gameWindow.backAt && !dbg.stopped) {
    gameWindow.backAt = 0;
    if (gameWindow.over && code) {
      GlobalDock.space.select(WINDOW_VIEWPORT);
      gameWindow.codeShown = false;
    }
    game_to_front();
    return;
  }
  // Over the viewport's area the tabs choose: the Code tab the editor, the
  // Viewport tab the game.
  if (!gameWindow.over || !changed) return;
  if (code) editor_to_front();
  else game_to_front();
}

std::string GameWindow_Front() { return gameWindow.playing ? gameWindow.front : std::string(); }
