/*
 * Runs one engine frame and keeps the single timestamp, `frameClockNs` (0 until first set), that
 * player frame times are measured from. A frozen game only runs its current scene with a zero
 * step. Otherwise services poll and dispatch, then transitions, decodes, preloading and loading
 * advance, a pending scene change is applied, services step unless the tree is paused, and the
 * game's update hook runs. A second scene change is then applied before the scene runs and its
 * transition is drawn.
 */
#include "engine/base/arena.h"
#include "engine/base/ticker.h"
#include "engine/core/game.h"
#include "engine/core/scene_run.h"
#include "engine/core/services.h"

namespace {

// The context's scene is reset last, after the change and its flow have settled which scene is
// current.
void apply_scene_change(Game* game) {
  ProcessSceneChange(&game->sceneManager, &game->gameContext);
  Scene_FlowAfterChange(game);
  game->gameContext.scene = game->sceneManager.currentScene;
}

}  // namespace

float Game_FrameTime(Game* game) {
  int64_t now = Time_MonotonicNs();
  int64_t since = game->frameClockNs;
  game->frameClockNs = now;
  // Gives 0 on the first call (stamp still 0) or when the clock has not moved forward; 16,666,667
  // ns gives about 0.0167 s.
  return since != 0 && now > since ? (float)((double)(now - since) / 1e9) : 0.0f;
}

void Game_RestartFrameClock(Game* game) {
  if (game) game->frameClockNs = Time_MonotonicNs();
}

void Game_SkipFrameTime(Game* game, int64_t ns) {
  // Moving the stamp later shortens the next frame time by `ns`; a clock never started stays 0, so
  // its first reading is still 0.
  if (game && game->frameClockNs != 0 && ns > 0) game->frameClockNs += ns;
}

void GameRun(Game* game, float dt) {
  if (!game || game->shouldQuit || game->state == GameState::Quitting) return;
  Temp_FreeAll();  // the previous frame's temporary memory
  game->uiMouseConsumed = false;
  game->frameStep = game->frozen ? 0 : dt;
  if (game->scriptManager.hotReload) Services_Call<&Engine_Service::reload>(game);
  if (game->frozen) {
    RunScene(game->sceneManager.currentScene, &game->gameContext, 0);
    return;
  }
  Services_Call<&Engine_Service::poll>(game, dt);
  Services_Call<&Engine_Service::dispatch>(game);
  Scene_AdvanceTransition(game, dt);
  Scene_FlowCollectDecodes(game);
  Scene_FlowPreloadStep(game);
  Scene_AdvanceLoading(game, dt);
  apply_scene_change(game);
  if (!game->treePaused) Services_Call<&Engine_Service::step>(game, dt);
  if (game->update) game->update(game, game->sceneManager.currentScene, dt);
  // The update hook may have quit; the scene then neither runs nor draws.
  if (game->shouldQuit || game->state == GameState::Quitting) return;
  // Picks up a scene change asked for by the services' step or the update hook, so this frame runs
  // the new scene.
  apply_scene_change(game);
  RunScene(game->sceneManager.currentScene, &game->gameContext, dt);
  Scene_DrawTransition(game);
}
