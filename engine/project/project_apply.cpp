/*
 * Applies a parsed project record to a running game and registers its scene files.
 * Game_LoadProjectConfig runs the Project_Apply steps in a fixed order, then the window settings,
 * then scene registration. When activating, the initial scene's file is parsed once into temporary
 * memory. It is then offered to that scene's first set-up through Scene_OfferParsedSource. Scene
 * names come from a list of candidates checked against the scene manager's name map.
 * Project_ResolveAssetPath maps an asset path to an existing file, trying the project folder
 * first.
 */
#include "engine/project/project_apply.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <memory_resource>

#include "engine/project/asset_manager.h"
#include "engine/base/arena.h"
#include "engine/audio/mixer.h"
#include "engine/base/numbers.h"
#include "engine/resources/asset_import.h"
#include "engine/core/game.h"
#include "engine/input/accessibility.h"
#include "engine/input/input.h"
#include "engine/physics/physics_world.h"
#include "engine/project/locale.h"
#include "engine/project/save.h"
#include "engine/base/log.h"
#include "engine/scene_files/scene_file.h"
#include "engine/script/script_globals.h"
#include "engine/base/text_case.h"
#include "engine/osx/files.h"
#include "engine/render/pixel_snap.h"
#include "engine/resources/shared_texture.h"
#include "engine/input/input_bindings.h"
#include "engine/input/input_rebind.h"

namespace {

// Window sizes and frame caps from a file are held to what a screen can be.
constexpr int64_t WINDOW_MAX_EDGE = 16384;
// Upper bound for target_fps; larger values are clamped, not rejected.
constexpr int64_t MAX_TARGET_FPS = 1000;

}  // namespace

// --- Parts still waiting for their services ----------------------------------

void Project_ApplySaveName(Game*, const ProjectConfig* config) { Save_SetGameName(config->name); }

// The reset comes first because it also forgets the selected language; the reverse order would
// drop the project's language.
void Project_ApplyLanguage(Game*, const ProjectConfig* config) {
  Locale_Reset();
  Locale_SetLanguage(config->language);
}

void Project_ApplyPixelOptions(Game*, const ProjectConfig* config) {
  renderPixel.sharp_scaling = config->sharp_scaling;
  renderPixel.integer_scaling = config->integer_scaling;
  renderPixel.pixel_snap = config->pixel_snap;
  // Smooth camera is only enabled together with pixel snapping.
  renderPixel.smooth_camera = config->pixel_snap && config->smooth_camera;
  Texture_PixelSnap = config->pixel_snap;
}

void Project_ApplyLayerNames(Game*, const ProjectConfig* config) { Physics_SetLayerNames(config->layers); }

// Volumes are read from the game, which Game_LoadProjectConfig sets from the record just before
// calling this.
void Project_ApplyMixer(Game* game, const ProjectConfig* config) {
  // The buses come from the project's bus list; without one the default
  // buses take the game's master, music and effects volumes.
  Mixer_Init();
  Mixer_LoadJSON(config->buses);
  // With a bus list, the game's three volumes are not applied; the bus list sets its own.
  if (!config->buses.empty()) return;
  // Negative volumes are raised to 0.
  Mixer_SetBusVolume(Mixer_FindBus("Master"), std::max(game->masterVolume, 0.0f));
  Mixer_SetBusVolume(Mixer_FindBus("Music"), std::max(game->musicVolume, 0.0f));
  Mixer_SetBusVolume(Mixer_FindBus("SFX"), std::max(game->sfxVolume, 0.0f));
}

std::vector<Input_ActionDef> Project_InputActions(const ProjectConfig* config) {
  std::vector<Input_ActionDef> out;
  for (const Input_Action_Config& a : config->actions) {
    Input_ActionDef def{a.name, {}};
    for (const Project_Binding& b : a.bindings) {
      InputBinding binding;
      // A binding whose device or name is unknown is dropped, but its action is still kept,
      // possibly with no bindings.
      if (InputBinding_FromNames(b.device, b.name, b.positive, b.deadzone, &binding))
        def.bindings.push_back(binding);
    }
    out.push_back(std::move(def));
  }
  return out;
}

std::vector<Input_Action_Config> Project_DefaultActionConfigs() {
  std::vector<Input_Action_Config> out;
  for (const Input_ActionDef& def : Input_DefaultActionConfigs()) {
    Input_Action_Config config{def.name, {}};
    for (const InputBinding& b : def.bindings) {
      Project_Binding pb;
      switch (b.deviceType) {
        case InputDeviceType::KeyboardKey: pb = {"key", std::string(Input_KeyName(b.key))}; break;
        case InputDeviceType::MouseButton: pb = {"mouse", std::string(Input_MouseName(b.mouseButton))}; break;
        case InputDeviceType::GamepadButton: pb = {"button", std::string(Input_PadButtonName(b.gamepadButton))}; break;
        case InputDeviceType::GamepadAxis:
          pb = {"axis", std::string(Input_AxisName(b.gamepadAxis)), b.axisPositive, b.axisDeadzone};
          break;
        // Bindings with no device are skipped entirely, not written as empty entries.
        case InputDeviceType::None: continue;
      }
      config.bindings.push_back(std::move(pb));
    }
    out.push_back(std::move(config));
  }
  return out;
}

void Project_ApplyInput(Game* game, const ProjectConfig* config, bool activate) {
  Input_ApplyProject(&game->input, Project_InputActions(config), activate);
}

void Project_ApplyTextureImports(Game*, const ProjectConfig* config) {
  Asset_ImportsReset();
  Texture_ImportsSet(config->texture_import);
}

void Project_ApplyGlobalScripts(Game* game, const ProjectConfig* config, bool activate) {
  std::vector<Script_Global> list;
  list.reserve(config->globals.size());
  for (const Global_Script& g : config->globals) list.push_back(Script_Global{g.name, g.script});
  Globals_Load(&game->scriptManager, list);
  // "ready" is called only when activating and the script manager is ready; otherwise the scripts
  // are loaded but not started.
  if (activate && game->scriptManager.isReady) Globals_CallReady(&game->scriptManager);
}

Access_Settings Project_ApplyAccessibility(Game* game, const ProjectConfig* config, bool activate) {
  game->accessDefaults = ProjectConfig_Accessibility(config);
  game->access = game->accessDefaults;
  // A missing or broken file of the player's leaves the project's settings.
  std::string text;
  // The player's file is read only when activating, so the editor always sees the project's own
  // settings.
  if (activate && File_ReadAll(Save_UserFilePath("accessibility.json"), &text)) {
    game->access = Access_FromUserText(text, game->accessDefaults);
  }
  return game->access;
}

// --- Scenes ----------------------------------------------------------------

namespace {

// The "name" string of a parsed scene document's root object; empty when the
// text did not parse, the root is no object or it has no such string.
std::string project_apply_scene_name(const JsonValue* root) {
  // A null root (text that did not parse) or a non-object root gives "".
  if (!root || root->kind != JsonKind::Object) return "";
  return std::string(sj_string(root, "name", ""));
}

}  // namespace

std::string Scene_ReadJSONName(std::string_view text) {
  // The arena is freed on return, which is why the name is copied into a std::string first.
  std::pmr::monotonic_buffer_resource memory;
  return project_apply_scene_name(Json_Parse(text, &memory));
}

std::string Scene_FileBaseName(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // At most two extensions are stripped. For example, "levels/a.scene.json" gives "a", and
  // "x.b.c.json" gives "x.b".
  for (int i = 0; i < 2; ++i) {
    size_t dot = base.rfind('.');
    if (dot == std::string_view::npos) break;
    base = base.substr(0, dot);
  }
  return std::string(base);
}

std::string Game_SceneNameForFile(Game* game, const std::string& path, std::string_view ownName) {
  // The candidates are tried in order: the scene's own name, the file name, then the full path. An
  // empty own name is skipped.
  const std::string candidates[] = {std::string(ownName), Scene_FileBaseName(path), path};
  for (const std::string& candidate : candidates) {
    if (candidate.empty()) continue;
    auto it = game->sceneManager.scenes.find(candidate);
    // A name already held by this same file is reused, so registering a file again keeps its name.
    if (it == game->sceneManager.scenes.end() || it->second->filePath == path) return candidate;
    Log_Warning("[ProjectLoader] Scene name '%s' of '%s' is already used by '%s'", candidate.c_str(), path.c_str(),
                it->second->filePath.c_str());
  }
  // When every candidate is taken by other files, the path is returned anyway, after the warnings.
  return path;
}

namespace {

// Registers a scene file; with `keep`, its document, parsed for the name into
// the frame's temporary memory, is kept there for the scene's first set-up.
Scene* project_apply_register_scene(Game* game, const std::string& path, bool isInitial, Scene_ParsedSource* keep) {
  if (!game) return nullptr;
  std::string text;
  if (!AssetManager_ReadFileBytes(&game->assetManager, path, &text)) {
    Log_Warning("[ProjectLoader] Scene file '%s' not found", path.c_str());
    return nullptr;
  }
  // The text is parsed into the frame's temporary memory only when the document is to be kept;
  // otherwise only the name is read, in a separate parse.
  const JsonValue* root = keep ? Json_Parse(text, Temp_Allocator()) : nullptr;
  std::string name = Game_SceneNameForFile(game, path, keep ? project_apply_scene_name(root) : Scene_ReadJSONName(text));
  GameCreateSceneProc create = game->createScene ? game->createScene : GameCreateScene;
  // The game's createScene hook is used when set, else GameCreateScene; a null scene ends
  // registration without setting any fields.
  Scene* scene = create(game, name, isInitial, Scene_JsonSetup);
  if (!scene) return nullptr;
  scene->filePath = path;
  scene->sourceJson = std::move(text);
  // The kept source points at the scene's own copy of the text, together with the parsed root.
  if (keep && root) *keep = Scene_ParsedSource{scene, scene->sourceJson.data(), scene->sourceJson.size(), root};
  return scene;
}

}  // namespace

Scene* Game_RegisterSceneFile(Game* game, const std::string& path, bool isInitial) {
  return project_apply_register_scene(game, path, isInitial, nullptr);
}

// --- Applying --------------------------------------------------------------

void Game_LoadProjectConfig(Game* game, const ProjectConfig* config, bool activate, bool applyWindow) {
  // A null game or record does nothing.
  if (!game || !config) return;
  Project_ApplySaveName(game, config);
  Project_ApplyLanguage(game, config);
  // The virtual size changes only when both edges are positive; otherwise the previous size stays.
  if (config->virtual_width > 0 && config->virtual_height > 0) {
    game->virtualSize = Vector2{config->virtual_width, config->virtual_height};
  }
  Project_ApplyPixelOptions(game, config);
  game->physicsWorld.gravity = config->gravity;
  Project_ApplyLayerNames(game, config);
  game->musicVolume = config->music_volume;
  game->sfxVolume = config->sfx_volume;
  game->masterVolume = config->master_volume;
  // The volumes are stored just above, because Project_ApplyMixer reads them from the game.
  Project_ApplyMixer(game, config);
  Project_ApplyInput(game, config, activate);
  Project_ApplyAccessibility(game, config, activate);
  Project_ApplyTextureImports(game, config);
  Project_ApplyGlobalScripts(game, config, activate);

  if (applyWindow && Game_HasWindow()) {
    if (!config->title.empty()) SetWindowTitle(config->title.c_str());
    if (config->width > 0 && config->height > 0) {
      // Each edge is clamped to WINDOW_MAX_EDGE. For example, 20000x1080 becomes 16384x1080.
      SetWindowSize((int)std::min(config->width, WINDOW_MAX_EDGE), (int)std::min(config->height, WINDOW_MAX_EDGE));
    }
    if (config->target_fps > 0) SetTargetFPS((int)std::min(config->target_fps, MAX_TARGET_FPS));
    if (config->resizable) SetWindowState(FLAG_WINDOW_RESIZABLE);
    else ClearWindowState(FLAG_WINDOW_RESIZABLE);
  }

  // When the project starts here, the initial scene's file is parsed once:
  // the document read for its name is the one its set-up reads.
  Scene_ParsedSource initialDoc;
  // The document is kept only when activating; the editor never enters the scene, so nothing would
  // use it.
  Scene_ParsedSource* keep = activate ? &initialDoc : nullptr;
  for (const std::string& path : config->scenes) {
    const bool isInitial = path == config->initial_scene;
    // Only the scene whose path equals initial_scene receives the keep slot.
    project_apply_register_scene(game, path, isInitial, isInitial ? keep : nullptr);
  }
  SceneManager* scenes = &game->sceneManager;
  // If a next scene is already set, for example by registering the initial scene above, the lookup
  // below is skipped.
  if (!scenes->nextScene) {
    const std::string& initial = config->initial_scene;
    if (!initial.empty()) {
      // initial_scene is first looked up as a scene name; failing that, it is registered as a file
      // path with isInitial set.
      auto it = scenes->scenes.find(initial);
      if (it != scenes->scenes.end()) {
        scenes->nextScene = it->second;
      } else {
        project_apply_register_scene(game, initial, true, keep);
      }
    }
    // This also warns when initial_scene is empty and nothing set a next scene.
    if (!scenes->nextScene) Log_Warning("[ProjectLoader] initial_scene '%s' not found", initial.c_str());
  }

  if (activate) {
    game->physicsWorld.drawPhysicsDebug = config->debug_draw;
    // The parsed document is offered only for this one scene change, then withdrawn, so later
    // set-ups read their own text.
    Scene_OfferParsedSource(&initialDoc);
    ProcessSceneChange(scenes, &game->gameContext);
    Scene_OfferParsedSource(nullptr);
  }
}

// --- Asset paths -----------------------------------------------------------

std::string Project_ResolveAssetPath(const GameContext* ctx, std::string_view path) {
  // An empty path gives "", with no lookup.
  if (path.empty()) return "";
  std::string given(path);
  bool absolute = path.front() == '/';
  const Game* game = ctx ? ctx->game : nullptr;
  const std::string* dir = game ? &game->assetManager.projectDir : nullptr;
  // The project folder comes first: a file of the same name in the working
  // folder must not shadow the project's own.
  if (dir && !dir->empty() && !absolute) {
    std::string joined = Path_Join(*dir, path);
    if (Path_Exists(joined)) return joined;
    // The 7-byte "assets/" prefix is also tried stripped. For example, with projectDir "/p",
    // "assets/img/a.png" tries "/p/assets/img/a.png", then "/p/img/a.png".
    if (path.size() >= 7 && path.substr(0, 7) == "assets/") {
      joined = Path_Join(*dir, path.substr(7));
      if (Path_Exists(joined)) return joined;
    }
  }
  if (Path_Exists(given)) return given;
  // Stripping "assets/" in the working folder applies only when the game has no project folder.
  if (game && !absolute && (!dir || dir->empty()) && path.size() >= 7 && path.substr(0, 7) == "assets/") {
    std::string rest(path.substr(7));
    if (Path_Exists(rest)) return rest;
  }
  if (!absolute) {
    // The last try puts "assets/" in front of the path; when nothing exists, the path is returned
    // unchanged.
    std::string inAssets = Path_Join("assets", path);
    if (Path_Exists(inAssets)) return inAssets;
  }
  return given;
}
