#pragma once
// Applying a project's settings to a running game, registering scene files
// and resolving asset paths of project data.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json.h"
#include "engine/input/accessibility.h"
#include "engine/input/input.h"
#include "engine/project/project_config.h"

struct Game;
struct GameContext;
struct Scene;

// Applies the record to the game. `activate` runs the project (the first
// scene is entered at once, debug drawing follows the project); without it
// nothing starts (the editor). `applyWindow` lets the project set the
// window's title, size and frame cap while a window exists; the editor
// passes false to keep its own window as it is.
void Game_LoadProjectConfig(Game* game, const ProjectConfig* config, bool activate, bool applyWindow = true);

// Registers the scene file at `path` under its own name, its file name, or
// the path, whichever is first free; nil when the file cannot be read.
Scene* Game_RegisterSceneFile(Game* game, const std::string& path, bool isInitial);
// The string member "name" of a scene document; empty when there is none.
std::string Scene_ReadJSONName(std::string_view text);
// The file name without its folder and its last two extensions.
std::string Scene_FileBaseName(std::string_view path);
// The scene name for a file from its candidates in order (the scene's own
// name, its file name, the path): the first that is free or already belongs
// to this file.
std::string Game_SceneNameForFile(Game* game, const std::string& path, std::string_view ownName);

// An existing file for an asset path of project data: the project folder is
// tried before the working folder (also without a leading "assets/"), then
// "assets/" + path; failing all, the path unchanged.
std::string Project_ResolveAssetPath(const GameContext* ctx, std::string_view path);

// Parts of a project that the engine has no place for yet. Each is called in
// its turn by Game_LoadProjectConfig and does nothing more than read its part
// of the record; the record keeps the parsed data for the services to come.
void Project_ApplySaveName(Game* game, const ProjectConfig* config);
void Project_ApplyLanguage(Game* game, const ProjectConfig* config);
void Project_ApplyPixelOptions(Game* game, const ProjectConfig* config);
void Project_ApplyLayerNames(Game* game, const ProjectConfig* config);
void Project_ApplyMixer(Game* game, const ProjectConfig* config);
// The project's actions with their inputs resolved to codes (unknown names
// are dropped).
std::vector<Input_ActionDef> Project_InputActions(const ProjectConfig* config);
// The 16 built-in actions as the project file names their inputs.
std::vector<Input_Action_Config> Project_DefaultActionConfigs();
// The project's actions replace the named actions and become the rebinding
// defaults; when activating, the player's "input_bindings.json" is read over
// them.
void Project_ApplyInput(Game* game, const ProjectConfig* config, bool activate);
void Project_ApplyTextureImports(Game* game, const ProjectConfig* config);
// Loads the project's global scripts; when activating, each gets "ready".
void Project_ApplyGlobalScripts(Game* game, const ProjectConfig* config, bool activate);
// The project's bounded accessibility settings become the game's
// `accessDefaults` and `access`; when activating, the player's own
// "accessibility.json" in the save folder is read over the defaults (bounded
// the same way) into `access`. Gives `access`.
Access_Settings Project_ApplyAccessibility(Game* game, const ProjectConfig* config, bool activate);
