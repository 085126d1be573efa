#pragma once
// Scene flow: changes behind a full-screen overlay, changes through a loading
// screen, and preloading a scene's assets a few at a time.

#include <map>
#include <string>
#include <vector>

#include <raylib.h>

struct Game;
struct Scene;
struct Decode_Job;

enum class Transition_Kind : int64_t { Fade = 0, WipeLeft = 1, WipeRight = 2, WipeUp = 3, WipeDown = 4, Circle = 5 };

struct Scene_Transition {
  bool active = false;
  Transition_Kind kind = Transition_Kind::Fade;
  Color color{};
  float duration = 0;  // seconds, each half
  float t = 0;         // seconds into the current half
  bool covering = false;
  Scene* target = nullptr;
};

struct Scene_Loading {
  bool active = false;
  Scene* target = nullptr;
  Scene* screen = nullptr;
  Transition_Kind kind = Transition_Kind::Fade;
  float duration = 0;
  Color color{};
  float minTime = 0;
  float shown = 0;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"  // the member names are raylib's types too
enum class Preload_Kind : int64_t { Texture = 0, Sound = 1, Music = 2, Font = 3 };
#pragma GCC diagnostic pop

struct Preload_Item {
  Preload_Kind kind = Preload_Kind::Texture;
  std::string path;  // as written in the scene or component file
  float size = 0;    // font size for fonts
  void* held = nullptr;  // the resource kept alive for the scene
  Decode_Job* job = nullptr;
  bool finished = false;
};

struct Scene_Preload {
  std::vector<Preload_Item> items;
  size_t next = 0;  // first item not started
  size_t done = 0;
};

void Game_ChangeSceneWith(Game* game, Scene* scene, Transition_Kind kind, Color color, float duration);
void Game_ChangeSceneVia(Game* game, Scene* target, Scene* screen, Transition_Kind kind, Color color, float duration,
                         float minTime);
// Frame steps: the overlay's and the loading screen's advance.
void Scene_AdvanceTransition(Game* game, float dt);
void Scene_AdvanceLoading(Game* game, float dt);
// The overlay over everything the scene drew.
void Scene_DrawTransition(Game* game);

void Scene_PreloadBegin(Game* game, Scene* scene);
float Scene_PreloadProgress(Game* game, Scene* scene);
void Scene_PreloadRelease(Game* game, Scene* scene);
// Frame steps: finished decodes become textures (at most 4), then preload
// items are collected and started within 4 ms.
void Scene_FlowCollectDecodes(Game* game);
void Scene_FlowPreloadStep(Game* game);
void Scene_FlowAfterChange(Game* game);
void Scene_FlowShutdown(Game* game);
