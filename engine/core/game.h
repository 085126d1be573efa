#pragma once
// The engine's top-level object: scenes, physics, input, scripts and the
// flags a host uses to steer the game. A host makes one with InitializeGame,
// a player calls its `run` once per frame, and `terminate` ends it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <raylib.h>

#include "engine/base/arena.h"
#include "engine/project/asset_manager.h"
#include "engine/core/game_api.h"
#include "engine/core/game_context.h"
#include "engine/resources/resource_manager.h"
#include "engine/core/scene.h"
#include "engine/core/scene_flow.h"
#include "engine/core/scene_manager.h"
#include "engine/core/services.h"
#include "engine/script/script_manager.h"

enum class GameState : int64_t { None = 0, Initialized = 1, Ready = 2, Running = 3, Paused = 4, Quitting = 5 };


struct Scene_Preload;
// The subsystems' shares of the game record, each made and freed by its
// service row (Engine_Service::newState).
struct Access_Settings;
struct InputSystem;
struct PhysicsWorld;
struct Tween_State;

struct Game;
using GameSetupProc = void (*)(Game* game);
using GameRunProc = void (*)(Game* game, float dt);
using GameUpdateProc = void (*)(Game* game, Scene* scene, float dt);
using GameProc = void (*)(Game* game);
using GameCreateSceneProc = Scene* (*)(Game* game, const std::string& name, bool makeNext, SceneSetupProc setup);
using GameChangeSceneProc = void (*)(Game* game, const std::string& name);
using GameExportProc = bool (*)(const std::string& sourceFolder, const std::string& outputPath);
// Opens a project folder or package; true when its project.json was applied.
using GameLoadProjectProc = bool (*)(Game* game, const std::string& path);

struct Game {
  Game() = default;
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  Arena arena;
  GameState state = GameState::None;
  SceneManager sceneManager;
  PhysicsWorld& physicsWorld = Services_NewState<PhysicsWorld>(PHYSICS_SERVICE);
  InputSystem& input = Services_NewState<InputSystem>(INPUT_SERVICE);
  ScriptManager scriptManager;
  AssetManager assetManager;
  Color backgroundColor{};
  ResourceManager resourceManager;
  Tween_State& tweens = Services_NewState<Tween_State>(TWEENS_SERVICE);
  GameContext gameContext;
  bool drawBounds = false;
  bool shouldQuit = false;
  std::optional<bool> fullscreenRequest;
  bool fullscreen = false;
  bool treePaused = false;
  bool linkPaused = false;
  bool frozen = false;
  // Where the next frame time counts from (monotonic clock, ns; 0 before the
  // first frame): the last frame's start, or the end of a load after it.
  int64_t frameClockNs = 0;
  // The time step of the frame in progress, as its nodes get it (seconds; 0
  // while frozen), or below 0 before the first frame.
  float frameStep = -1;
  Scene_Transition transition;
  Scene_Loading loading;
  std::map<Scene*, Scene_Preload*> preloads;
  Vector2 virtualSize{};
  float musicVolume = 0;
  float sfxVolume = 0;
  float masterVolume = 0;
  // The project's accessibility settings, bounded, and those in force: the
  // player's own over the defaults.
  Access_Settings& accessDefaults = Services_NewState<Access_Settings>(ACCESSIBILITY_SERVICE);
  Access_Settings& access = Services_NewState<Access_Settings>(ACCESSIBILITY_SERVICE);
  Rectangle viewportCanvasRect{};
  void* activeDropdown = nullptr;
  bool uiMouseConsumed = false;
  bool uiTestInputEnabled = false;
  Vector2 uiTestMousePos{};
  bool uiTestMouseDown = false;
  bool uiTestMousePressed = false;
  bool uiTestMouseReleased = false;
  bool uiTestRightPressed = false;
  bool uiTestShiftDown = false;
  bool uiTestKeyEnter = false;
  bool uiTestKeySpace = false;
  bool uiTestKeyTab = false;
  bool uiTestKeyUp = false;
  bool uiTestKeyDown = false;
  bool uiTestKeyLeft = false;
  bool uiTestKeyRight = false;
  bool uiTestKeyBackspace = false;
  bool uiTestKeyEscape = false;
  char uiTestCharQueue[32] = {};
  int64_t uiTestCharCount = 0;
  GameSetupProc setup = nullptr;
  GameRunProc run = nullptr;
  GameUpdateProc update = nullptr;
  GameProc terminate = nullptr;
  GameProc quit = nullptr;
  GameCreateSceneProc createScene = nullptr;
  GameChangeSceneProc changeScene = nullptr;
  GameLoadProjectProc loadProject = nullptr;
  GameExportProc exportTovek = nullptr;
};
TOVEK_DECLARE_TYPE(Game);

// Makes the defaults of a fresh game (the record is value-initialised).
void InitializeGame(Game* game);
// Tears everything down and frees the record (made with `new Game()`).
void GameTerminate(Game* game);
// A new scene under that name; `makeNext` makes it the one the next frame shows.
Scene* GameCreateScene(Game* game, const std::string& name, bool makeNext, SceneSetupProc setup);
