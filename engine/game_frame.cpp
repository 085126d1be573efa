/*
 * Runs one game frame in a fixed order. The steps are input, the screen transition, the loading
 * screen, a scene change, physics (unless the tree is paused), the game's update callback, a
 * second scene change, the scene run and the transition overlay. A frozen game only runs the
 * current scene with a time step of 0. A quit request from the update callback ends the frame
 * before the scene runs.
 */
#include "engine/game.h"
#include "engine/scene_run.h"

namespace {

// Works in two halves sharing one timer. While `covering` is set the timer runs to `duration`,
// then the scene changes and the timer restarts for the uncovering half. The end of that second
// half clears the whole record.
void advance_transition(Game* game, float dt) {
  Scene_Transition& t = game->transition;
  if (!t.active) return;
  t.t += dt;
  if (t.covering) {
    if (t.t >= t.duration) {
      // Scenes load on the spot until preloading exists, so the target is
      // always ready once the screen is covered.
      ChangeScene_ByPtr(&game->sceneManager, t.target);
      t.covering = false;
      t.t = 0;
    }
  } else if (t.t >= t.duration) {
    t = Scene_Transition{};
  }
}

void advance_loading(Game* game, float dt) {
  Scene_Loading& l = game->loading;
  // The loading screen only counts time while it is the current scene and no transition is
  // running.
  if (!l.active || game->sceneManager.currentScene != l.screen || game->transition.active) return;
  l.shown += dt;
  if (l.shown < l.minTime) return;
  l.active = false;
  if (!l.target) return;
  if (l.duration > 0) {
    // A positive duration hands over through a covering transition to the target. Otherwise the
    // scene change is queued through `nextScene`, and the next apply_scene_change carries it out.
    game->transition = Scene_Transition{true, true, 0, l.duration, l.color, l.target};
  } else {
    game->sceneManager.nextScene = l.target;
  }
}

void apply_scene_change(Game* game) {
  ProcessSceneChange(&game->sceneManager, &game->gameContext);
  // Keeps the context's scene in step with the manager after any change.
  game->gameContext.scene = game->sceneManager.currentScene;
}

}  // namespace

void GameRun(Game* game, float dt) {
  if (!game || game->shouldQuit || game->state == GameState::Quitting) return;
  game->uiMouseConsumed = false;
  if (game->frozen) {
    RunScene(game->sceneManager.currentScene, &game->gameContext, 0);
    return;
  }
  Input_Update(&game->input, dt);
  advance_transition(game, dt);
  advance_loading(game, dt);
  apply_scene_change(game);
  if (!game->treePaused) PhysicsWorld_Step(&game->physicsWorld, &game->gameContext, dt);
  if (game->update) game->update(game, game->sceneManager.currentScene, dt);
  if (game->shouldQuit || game->state == GameState::Quitting) return;
  // Picks up scene changes the update callback asked for, so the scene that runs and draws this
  // frame is the new one.
  apply_scene_change(game);
  RunScene(game->sceneManager.currentScene, &game->gameContext, dt);
  Scene_DrawTransition(game);
}
