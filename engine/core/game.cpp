/*
 * Sets up, steers and tears down the Game record. InitializeGame fills in defaults, installs the
 * procedure fields and starts each engine service. It then builds the shared GameContext from the
 * game's own members. GameTerminate stops the services in reverse order and terminates every scene
 * while scripts still run. It then shuts the services down in reverse and deletes the record,
 * whose destructor returns the service-owned state. Scenes are owned by the scene manager's
 * records list and found by name through its map.
 */
#include "engine/core/game.h"

#include "engine/base/log.h"
#include "engine/core/node.h"
#include "engine/core/services.h"
#include "engine/project/project_apply.h"
#include "engine/project/tovek_package.h"

TOVEK_RECORD(Game,
             TOVEK_FIELD(backgroundColor, R"(gui:"true")"),
             TOVEK_FIELD(drawBounds, R"(gui:"true")"));

// The rows' shares, freed in the reverse of the order the record made them.
Game::~Game() {
  ACCESSIBILITY_SERVICE.deleteState(&access);
  ACCESSIBILITY_SERVICE.deleteState(&accessDefaults);
  TWEENS_SERVICE.deleteState(&tweens);
  INPUT_SERVICE.deleteState(&input);
  PHYSICS_SERVICE.deleteState(&physicsWorld);
}

void InitializeGame(Game* game) {
  game->scriptManager.hotReload = true;
  Log_Info("Initializing game");
  game->arena.minBlockSize = 1024 * 1024;
  // A failed reservation is only logged; initialisation carries on.
  if (!Arena_Reserve(&game->arena, 1024 * 1024)) {
    Log_Error("Error initializing game growing arena: Out_Of_Memory");
  }
  game->backgroundColor = Color{0, 0, 0, 255};
  game->shouldQuit = false;
  game->virtualSize = Vector2{1280, 720};
  game->musicVolume = 1.0f;
  game->sfxVolume = 1.0f;
  game->masterVolume = 1.0f;
  game->viewportCanvasRect = Rectangle{0, 0, 1280, 720};
  game->activeDropdown = nullptr;
  game->uiMouseConsumed = false;

  game->run = GameRun;
  game->terminate = GameTerminate;
  game->quit = GameQuit;
  game->createScene = GameCreateScene;
  game->changeScene = GameChangeScene;
  game->loadProject = Game_LoadProject;
  game->exportTovek = Game_ExportTovekPackage;

  // Services start first. The context built next points into this record's members and is handed
  // to the script manager only once it is complete.
  Services_Call<&Engine_Service::start>(game);
  game->gameContext = GameContext{game, &game->sceneManager, nullptr, &game->input, nullptr, &game->scriptManager,
                                  &game->assetManager};
  game->scriptManager.context = game->gameContext;
  game->state = GameState::Initialized;
}

void GameQuit(Game* game) {
  if (!game) return;
  game->shouldQuit = true;
  game->state = GameState::Quitting;
}

Scene* GameCreateScene(Game* game, const std::string& name, bool makeNext, SceneSetupProc setup) {
  SceneManager* scenes = &game->sceneManager;
  auto existing = scenes->scenes.find(name);
  // An existing scene with the same name is terminated. Its record stays in records, while the map
  // now points to the new scene.
  if (existing != scenes->scenes.end()) TerminateScene(scenes, existing->second);
  auto scene = std::make_unique<Scene>();
  scene->name = name;
  scene->setup = setup;
  Scene* record = scene.get();
  // The records list owns the scene; the map and nextScene hold raw pointers into it.
  scenes->records.push_back(std::move(scene));
  scenes->scenes[name] = record;
  InitializeScene(record);
  if (makeNext) scenes->nextScene = record;
  return record;
}

void GameChangeScene(Game* game, const std::string& name) {
  if (game) ChangeScene_ByName(&game->sceneManager, name);
}

Scene* Game_FindSceneByFile(Game* game, const std::string& filePath) {
  if (!game) return nullptr;
  for (auto& [name, scene] : game->sceneManager.scenes) {
    // Linear search; when several scenes share a file, the first one in the map's iteration order
    // is returned.
    if (scene->filePath == filePath) return scene;
  }
  return nullptr;
}

bool Game_ExportTovekPackage(const std::string& sourceFolder, const std::string& outputPath) {
  return TovekPackage_CreateFromDirectory(sourceFolder, outputPath, true);
}

void GameTerminate(Game* game) {
  if (!game) return;
  Services_CallReversed<&Engine_Service::stop>(game);

  // Scenes go before the script runtime, so that every node's script still
  // gets its "on_destroy" while Lua is alive.
  SceneManager* scenes = &game->sceneManager;
  // TerminateScene runs for each scene in the map. Scenes replaced by name were already terminated
  // in GameCreateScene.
  for (auto& [name, scene] : scenes->scenes) TerminateScene(scenes, scene);
  scenes->scenes.clear();
  // Clearing records frees the scene objects themselves.
  scenes->records.clear();
  scenes->currentScene = nullptr;
  scenes->nextScene = nullptr;

  // Shutdown runs after the scenes, in reverse service order, and the arena is destroyed last
  // before the record is deleted.
  Services_CallReversed<&Engine_Service::shutdown>(game);
  Arena_Destroy(&game->arena);
  // delete runs ~Game, which returns the services' states; the game pointer must not be used after
  // this.
  delete game;
}

bool Game_HasWindow() { return IsWindowReady(); }

Vector2 Game_VirtualSize(const Game* game) {
  // Falls back to 1280x720 when the game is null or either dimension is not positive.
  return game && game->virtualSize.x > 0 && game->virtualSize.y > 0 ? game->virtualSize : Vector2{1280, 720};
}

std::string Game_ResolveAssetPath(Game* game, std::string_view path) {
  return Project_ResolveAssetPath(game ? &game->gameContext : nullptr, path);
}
