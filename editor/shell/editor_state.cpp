/*
 * Builds and tears down the editor's one state record and reads its command line. Editor_Init
 * makes a hosted game with suspended scripts, picks the project from --project or choose_project,
 * resets the view defaults, restricts untrusted scripts before the project config is loaded, then
 * opens the initial scene or a blank default one and registers the component templates.
 * Editor_Args answers flag lookups over the raw argument list. Editor_RequestQuit turns a quit
 * into either the unsaved-changes prompt or a confirmed quit. Editor_Shutdown clears selection,
 * panels and lists, then terminates the hosted game.
 */
#include "editor/shell/editor_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "editor/code/lua_project_types.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/panels/animation_panel.h"
#include "editor/panels/state_machine_graph.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/project_trust.h"
#include "editor/shell/resources.h"
#include "editor/scene/scene_tabs.h"
#include "editor/shell/settings.h"
#include "editor/shell/unsaved_prompts.h"
#include "engine/core/game.h"
#include "engine/core/scene.h"
#include "engine/osx/files.h"
#include "editor/settings/welcome.h"
#include "engine/project/asset_manager.h"
#include "engine/project/crash.h"
#include "engine/project/project_apply.h"
#include "engine/project/project_migration.h"
#include "engine/project/save.h"
#include "engine/script/script_manager.h"

EditorState GlobalEditor;

// Scans the whole list and keeps the last match; the bound i + 1 < size means a flag in last place
// has no value. Example: {"tovek", "--project", "a", "--project", "b"} gives "b". The pointer
// lives only as long as argv's strings.
const char* Editor_Args::value(const char* flag) const {
  const char* found = nullptr;
  for (size_t i = 1; i + 1 < argv.size(); ++i) {
    if (argv[i] == flag) found = argv[i + 1].c_str();
  }
  return found;
}

// Starts at 1 so the program path never matches; a flag appearing as another flag's value counts
// too, so "--user-data --no-build" makes has("--no-build") true.
bool Editor_Args::has(const char* flag) const {
  for (size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] == flag) return true;
  }
  return false;
}

void Editor_RegisterTemplates(EditorState* state) {
  struct Row {
    const char* name;
    const char* category;
    const char* description;
    const char* content;
  };
  // A static table built once; each content string is the JSON text of one scene-file node.
  static const Row rows[] = {
      {"Player Spaceship", "Gameplay", "a ship controller with steering, thrust and screen wrap",
       "{\n  \"type\": \"TextureNode\",\n  \"name\": \"PlayerSpaceship\",\n  \"position\": [640, 360],\n  \"scale\": [0.45, 0.45],\n  \"layer\": 2,\n  \"texture\": {\"path\": \"textures/Spaceship_1.png\"},\n  \"script\": {\n    \"path\": \"assets/scripts/player_ship.lua\",\n    \"properties\": {\"ship_name\": \"Vanguard-Prime\", \"thrust_power\": 520.0, \"rotation_speed\": 210.0, \"drag\": 0.985, \"max_speed\": 650.0}\n  }\n}"},
      {"Large Asteroid", "Physics", "Box2D zero-gravity dynamic body with tumbling & drift vector",
       "{\n  \"type\": \"DynamicBodyNode\",\n  \"name\": \"AsteroidLarge\",\n  \"position\": [200, 200],\n  \"scale\": [0.65, 0.65],\n  \"layer\": 1,\n  \"texture\": {\"path\": \"textures/Asteroid_1.png\"},\n  \"physics\": {\"gravity_scale\": 0.0, \"shape\": {\"type\": \"box\", \"size\": [110, 110], \"density\": 1.2, \"friction\": 0.2, \"restitution\": 0.8}},\n  \"script\": {\n    \"path\": \"assets/scripts/asteroid.lua\",\n    \"properties\": {\"asteroid_name\": \"Asteroid-Large\", \"tumble_speed\": 18.0, \"drift_vx\": 35.0, \"drift_vy\": 22.0}\n  }\n}"},
      {"Medium Asteroid", "Physics", "Box2D zero-gravity dynamic body with rapid counter-tumbling",
       "{\n  \"type\": \"DynamicBodyNode\",\n  \"name\": \"AsteroidMedium\",\n  \"position\": [400, 200],\n  \"scale\": [0.50, 0.50],\n  \"layer\": 1,\n  \"texture\": {\"path\": \"textures/Asteroid_2.png\"},\n  \"physics\": {\"gravity_scale\": 0.0, \"shape\": {\"type\": \"box\", \"size\": [80, 80], \"density\": 1.0, \"friction\": 0.2, \"restitution\": 0.85}},\n  \"script\": {\n    \"path\": \"assets/scripts/asteroid.lua\",\n    \"properties\": {\"asteroid_name\": \"Asteroid-Medium\", \"tumble_speed\": -28.0, \"drift_vx\": -40.0, \"drift_vy\": 28.0}\n  }\n}"},
      {"Cosmic Starfield", "Effects", "Deep space drifting particle starfield emitter",
       "{\n  \"type\": \"ParticleEmitterNode\",\n  \"name\": \"CosmicStarfield\",\n  \"position\": [640, 360],\n  \"scale\": [1.0, 1.0],\n  \"layer\": 0,\n  \"particles\": {\"amount\": 100, \"lifetime\": 4.5, \"velocity\": 50.0, \"continuous\": true, \"emitting\": true}\n}"},
      {"Orbiting Drone", "Gameplay", "Node with orbiting_drone.lua script attached and exported properties",
       "{\n  \"type\": \"Node\",\n  \"name\": \"OrbitingDrone\",\n  \"position\": [640, 360],\n  \"scale\": [0.55, 0.55],\n  \"texture\": {\"path\": \"textures/Spaceship_2.png\"},\n  \"script\": {\n    \"path\": \"assets/scripts/orbiting_drone.lua\",\n    \"properties\": {\"orbit_radius\": 160.0, \"rotation_speed\": 2.2, \"drone_name\": \"DroneUnit\"}\n  }\n}"},
      {"Physics Crate", "Physics", "Dynamic Box2D rigid body box collider with mass & friction",
       "{\n  \"type\": \"DynamicBodyNode\",\n  \"name\": \"PhysicsCrate\",\n  \"position\": [0, 0],\n  \"scale\": [1.0, 1.0],\n  \"physics\": {\"gravity_scale\": 1.0, \"shape\": {\"type\": \"box\", \"size\": [64, 64], \"density\": 1.5, \"friction\": 0.4, \"restitution\": 0.2}}\n}"},
      {"Static Platform", "Physics", "Static collision barrier that objects collide against",
       "{\n  \"type\": \"StaticBodyNode\",\n  \"name\": \"StaticPlatform\",\n  \"position\": [0, 0],\n  \"scale\": [1.0, 1.0],\n  \"physics\": {\"shape\": {\"type\": \"box\", \"size\": [400, 32], \"density\": 0.0, \"friction\": 0.8, \"restitution\": 0.0}}\n}"},
      {"Trigger Sensor Zone", "Physics", "Area sensor detecting overlapping bodies without physical collision",
       "{\n  \"type\": \"AreaNode\",\n  \"name\": \"TriggerZone\",\n  \"position\": [0, 0],\n  \"area\": {\"shape\": {\"type\": \"box\", \"size\": [128, 128]}}\n}"},
  };
  // Cleared first, so calling this again does not duplicate rows; row order fixes each template's
  // index, and set_defaults' selectedTemplate of -1 means none is chosen.
  state->componentTemplates.clear();
  for (const Row& r : rows) state->componentTemplates.push_back({r.name, r.category, r.description, r.content});
}

std::string choose_project(const Editor_Resources& resources, const char* home) {
  // The checkout's demo, found from the executable and never from the
  // working folder the editor happens to start in.
  if (resources.checkout) {
    const std::string demo = Path_Join(resources.dir, "assets/demo_project");
    if (File_IsRegular(Path_Join(demo, "project.json"))) return demo;
  }
  Editor_Settings recent = Editor_DefaultSettings();
  std::string text;
  const std::string user_settings = Home_PathIn(home, ".config/tovek_editor/settings.ini");
  // A missing or unreadable settings file leaves the defaults' recent list in place.
  if (!user_settings.empty() && File_ReadAll(user_settings, &text)) settings_from_ini(text, &recent);
  // Recent projects are tried in their stored order; the first whose project.json still exists
  // wins.
  for (const std::string& dir : recent.recent_projects) {
    if (File_IsRegular(dir + "/project.json")) return dir;
  }
  const std::string demo = Home_PathIn(home, "Documents/Tovek Projects/Demo Project");
  // With no usable home path there is nowhere to put the demo, so the result is empty.
  if (demo.empty()) return "";
  if (File_IsRegular(Path_Join(demo, "project.json"))) return demo;
  // The template is copied only when the demo has no project.json; a failed copy gives an empty
  // result.
  if (resources_copy_tree(Path_Join(resources.dir, "templates/demo_project"), demo)) return demo;
  return "";
}

namespace {

// Clears the per-scene undo bookkeeping and resets view, snapping and preview values; Editor_Init
// calls it after the project folder is known and before the project loads.
void set_defaults(EditorState* state) {
  state->sceneBaselines.clear();
  state->sceneUndo.clear();
  state->sceneRedo.clear();
  state->toolMode = ToolMode::Select;
  state->bottomTab = BottomTab::Console;
  state->viewTarget = Vector2{640, 360};
  state->viewZoom = 1.0f;
  state->viewportSize = Vector2{1280, 720};
  state->viewportOrigin = Vector2{0, 0};
  state->snapToGrid = true;
  state->gridSize = 32;
  state->showInspectorHelp = true;
  state->showRulers = true;
  state->showGrid = true;
  state->showCameraFrames = true;
  state->smartSnapping = true;
  state->rotationSnap = 15;
  state->consoleAutoScroll = true;
  state->selectedTemplate = -1;
  state->previewTab = PreviewPanelTab::Texture;
  state->previewFollowsSelection = true;
  state->previewZoom = 1.0f;
  state->previewFit = true;
  state->previewVolume = 0.8f;
  state->previewPlaying = true;
  state->previewFps = 12;
  state->previewAnimLoop = true;
  // Only with a window, so runs without one skip the texture; Editor_Shutdown unloads it only when
  // its id is not zero.
  if (IsWindowReady()) state->viewportTexture = LoadRenderTexture(1280, 720);
}

Scene* new_default_scene(EditorState* state) {
  Game* game = state->game;
  // The game's own scene factory is used when it has one, else GameCreateScene.
  GameCreateSceneProc create = game->createScene ? game->createScene : GameCreateScene;
  Scene* scene = create(game, "DefaultScene", false, nullptr);
  // Loaded like an opened scene, so that its edits count as unsaved work.
  Scene_Load(scene, &game->gameContext);
  state->scene = scene;
  // An empty path marks the scene as having no file yet.
  state->scenePath.clear();
  return scene;
}

}  // namespace

Game* Editor_NewHostedGame() {
  Game* game = new Game();
  InitializeGame(game);
  game->scriptManager.suspended = true;
  return game;
}

void Editor_Init(EditorState* state, const Editor_Args& args) {
  // The game exists before the project is chosen so that trust restrictions and the config have a
  // script state and managers to act on.
  state->game = Editor_NewHostedGame();

  // Only without --project; a --project given as the last argument has no value, so projectDir
  // then stays empty and no project loads.
  if (!args.has("--project")) state->projectDir = choose_project(editorResources, std::getenv("HOME"));
  // Flags are read in order, so a later --project replaces an earlier one; --user-data points
  // saves at its folder at once.
  for (size_t i = 1; i < args.argv.size(); ++i) {
    const std::string& a = args.argv[i];
    const bool has_value = i + 1 < args.argv.size();
    if (a == "--project" && has_value) state->projectDir = args.argv[i + 1];
    else if (a == "--no-build") state->noBuild = true;
    else if (a == "--user-data" && has_value) {
      state->userDataDir = args.argv[i + 1];
      Save_SetDirectory(state->userDataDir);
    }
  }
  // Only folder projects are migrated; a package is left as it is.
  if (!state->projectDir.empty() && !Is_PackagePath(state->projectDir)) Project_MigrateLegacyDir(state->projectDir);
  set_defaults(state);

  // Until the project is trusted its scripts run without process, debug and
  // outside-file access; the restriction is in place before any script runs.
  if (!state->projectTrusted && !state->projectDir.empty()) {
    Trust_RestrictScripts(state->game->scriptManager.L, state->projectDir);
  }

  Game* game = state->game;
  const bool package = Is_PackagePath(state->projectDir);
  bool loaded = false;
  if (!state->projectDir.empty()) {
    AssetManager_SetProjectDir(&game->assetManager, state->projectDir);
    // The resource manager takes the asset manager's stored folder so both agree on the same form
    // of the path.
    game->resourceManager.projectDir = game->assetManager.projectDir;
    // A package opens read-only through the game's file source.
    std::string text;
    // Both the read and the parse must succeed; otherwise loaded stays false and the else branch
    // makes an empty scene.
    if (Game_ReadProjectFile(game, state->projectDir, &text) && Project_ParseConfig(text, &state->project)) {
      Game_LoadProjectConfig(game, &state->project, false, false);
      game->sceneManager.nextScene = nullptr;  // the editor opens scenes itself
      loaded = true;
      Editor_Log(state, Editor_LogLevel::Info, "Loaded project: %s", state->projectDir.c_str());
    }
  }
  state->projectLoaded = loaded;
  if (loaded) {
    std::string initial;
    Scene* named = nullptr;
    // The initial scene is the one named by initial_scene when it has a file, else the first
    // listed scene; example: initial_scene "Main" absent from the scene map falls back to
    // project.scenes.front(). An empty choice or a failed open gives the default scene.
    auto it = game->sceneManager.scenes.find(state->project.initial_scene);
    if (it != game->sceneManager.scenes.end()) named = it->second;
    if (named != nullptr && !named->filePath.empty()) initial = named->filePath;
    else if (!state->project.scenes.empty()) initial = state->project.scenes.front();
    if (initial.empty() || Editor_OpenScene(state, initial) == nullptr) new_default_scene(state);
    // A package's scenes are opened but never saved from the tabs.
    sceneTabs.saveEnabled = !package;
    SceneTabs_Restore(state);
  } else {
    new_default_scene(state);
    // With no project there are no tabs to restore, so the new scene is tracked directly.
    scene_tabs_track(state->scene);
    Editor_Log(state, Editor_LogLevel::Warn, "No project found at %s, initialized empty scene", state->projectDir.c_str());
  }
  game->scriptManager.hotReload = !package;  // a package's files never change
  Editor_RegisterTemplates(state);
  Editor_Log(state, Editor_LogLevel::Info, "Tovek GUI Editor initialized");
}

void Editor_RequestQuit(EditorState* state) {
  // A level save asked for just before is made first: the level is then
  // no longer unsaved.
  Seam_Call(actionSeams.levelFinishSave, state);
  // The prompt opens only when confirm-on-quit is set and something is unsaved; otherwise
  // quitConfirmed ends Editor_RunFrames' loop at its next pass.
  if (GlobalSettings.confirm_quit && Editor_UnsavedCount(state) > 0) state->quitPromptOpen = true;
  else state->quitConfirmed = true;
}

void Editor_Shutdown(EditorState* state) {
  // Selection goes first so no node pointer outlives the scene freed below.
  state->selection.clear();
  state->selected = nullptr;
  state->project = ProjectConfig{};
  // The texture exists only when a window was ready in set_defaults; the record is then emptied so
  // a second shutdown does not unload it again.
  if (state->viewportTexture.id != 0) UnloadRenderTexture(state->viewportTexture);
  state->viewportTexture = RenderTexture2D{};
  Welcome_Shutdown();
  InspectorFields_Shutdown();
  StateGraph_Shutdown();
  AnimationPanel_Shutdown();
  // The names parsed from the project's files go with it.
  Lua_ProjectTypesForget();
  state->log.clear();
  state->componentTemplates.clear();
  if (state->game != nullptr) {
    Game* game = state->game;
    // The state's game and scene pointers are cleared before termination, so nothing reached
    // through the state sees the game while it is torn down.
    state->game = nullptr;
    state->scene = nullptr;
    // The game's own terminate hook is used when set, else GameTerminate.
    if (game->terminate) game->terminate(game);
    else GameTerminate(game);
  }
}
