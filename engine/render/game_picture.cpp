// The picture a frame shows. The scene is drawn as usual; when post effects
// or a colour-vision filter are in force it is drawn into an off-screen
// picture first, and finishing the frame runs the effects and the filter over
// it and draws the result where the frame was going.

#include <raylib.h>

#include "engine/render/game_picture.h"

#include "engine/core/game.h"
#include "engine/core/scene.h"
#include "engine/core/services.h"
#include "engine/input/accessibility.h"
#include "engine/render/post_effect_node.h"
#include "engine/render/render_target.h"

namespace {

// The off-screen picture of the frame in progress, and where it goes after.
struct Game_Picture {
  RenderTexture2D target{};
  Render_OuterTarget outer;
  bool drawing = false;
};
Game_Picture picture;

}  // namespace

Texture2D Scene_FinishPicture(Scene* scene, Texture2D image, GameContext* ctx, Colorblind_Mode mode, float strength,
                              bool simulate) {
  Texture2D shown = Scene_PostEffects(scene, image, ctx);
  return Colorblind_Apply(shown, mode, strength, simulate);
}

Color Game_ClearColor(const Game* game) {
  if (!game) return BLACK;
  const Scene* scene = game->sceneManager.currentScene;
  if (!scene && game->sceneManager.nextScene) scene = game->sceneManager.nextScene;
  if (scene && scene->backgroundColor.a != 0) return scene->backgroundColor;
  return game->backgroundColor;
}

void Game_BeginPicture(Game* game) {
  picture.drawing = false;
  if (!game || !Game_HasWindow()) return;
  Scene* scene = game->sceneManager.nextScene ? game->sceneManager.nextScene : game->sceneManager.currentScene;
  const Access_Settings& access = game->access;
  bool filtered = access.colorblind != Colorblind_Mode::None && access.colorblindStrength > 0;
  if (!filtered && !Scene_HasPostEffects(scene) && !Scene_HasPostEffects(game->sceneManager.currentScene)) return;
  picture.outer = Render_SaveTarget();
  int width = picture.outer.width, height = picture.outer.height;
  if (width < 1 || height < 1) return;
  if (picture.target.id != 0 && (picture.target.texture.width != width || picture.target.texture.height != height)) {
    UnloadRenderTexture(picture.target);
    picture.target = RenderTexture2D{};
  }
  if (picture.target.id == 0) {
    picture.target = LoadRenderTexture(width, height);
    Render_RestoreTarget(picture.outer);  // making it unbound the frame's target
    if (picture.target.id == 0) return;
  }
  BeginTextureMode(picture.target);
  picture.drawing = true;
}

void Game_EndPicture(Game* game) {
  if (!picture.drawing) return;
  picture.drawing = false;
  EndTextureMode();
  const Access_Settings& access = game->access;
  Texture2D shown = Scene_FinishPicture(game->sceneManager.currentScene, picture.target.texture, &game->gameContext,
                                        access.colorblind, access.colorblindStrength, access.simulate);
  Render_RestoreTarget(picture.outer);
  // Render textures are stored bottom-up: drawn with a negative height.
  DrawTexturePro(shown, Rectangle{0, 0, (float)shown.width, -(float)shown.height},
                 Rectangle{0, 0, (float)picture.outer.width, (float)picture.outer.height}, Vector2{0, 0}, 0, WHITE);
}

void Game_ReleasePicture() {
  if (picture.target.id != 0 && Game_HasWindow()) UnloadRenderTexture(picture.target);
  picture = Game_Picture{};
}

// The picture's target is unloaded while the window that made it is open.
const Engine_Service PICTURE_SERVICE{
    .name = "picture",
    .shutdown = [](Game*) { Game_ReleasePicture(); },
};
