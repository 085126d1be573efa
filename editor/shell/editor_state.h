#pragma once
// The editor's one global state record and the console log. Every editor
// procedure reaches it through GlobalEditor or a `state` pointer to it.

#include <raylib.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "editor/shell/console_log.h"
#include "lib/process/child_process.h"
#include "editor/scene/scene_history.h"
#include "engine/base/log.h"
#include "engine/project/project_config.h"

struct Game;
struct Scene;
struct Node;

enum class ToolMode : int64_t { Select = 0, Translate = 1, Rotate = 2, Scale = 3, Pan = 4 };
enum class BottomTab : int64_t {
  Console = 0, Output = 1, Profiler = 2, Animation = 3, Game = 4,
  Particles = 5, Ldtk = 6, Search = 7, StateGraph = 8, Mixer = 9
};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"  // the member Texture is raylib's type too
enum class PreviewPanelTab : int64_t { Texture = 0, Audio = 1, Animation = 2, Scene = 3, Script = 4 };
#pragma GCC diagnostic pop

// The gizmo handle under the mouse or being dragged.
enum class Gizmo_Handle : int { None = 0, MoveX = 1, MoveY = 2, Move = 3, Rotate = 4, Scale = 5, ScaleX = 6, ScaleY = 7 };
// Another selection root moved along with a gizmo drag, with its start values;
// a handle, so a node freed meanwhile is skipped.
struct Drag_Start {
  NodeRef node;
  Vector2 position{};  // global
  float rotation = 0;  // local
  Vector2 scale{};     // local
};

struct ComponentTemplate {
  std::string name;
  std::string category;
  std::string description;
  std::string content;  // the JSON text of one scene-file node
};

struct EditorState {
  Game* game = nullptr;
  ProjectConfig project;
  bool projectLoaded = false;  // project.json was read and applied at start-up
  std::string userDataDir;
  std::string projectDir;
  std::string scenePath;
  Scene* scene = nullptr;
  Node* selected = nullptr;
  std::string selectedAsset;
  bool gameRunning = false;
  bool settingsRequested = false;
  std::string playScene;
  std::string lastPlayedScene;
  std::string lastPlayedPackage;
  bool building = false;
  int buildThen = 0;
  int buildExportPreset = 0;
  int64_t buildStartedNs = 0;
  bool noBuild = false;
  std::vector<std::string> gameExtraArgs;
  // Standalone export (editor/playtest/export_standalone.h): the base folder of
  // the latest run, and the output folder of the latest Web export.
  std::string lastExportDir;
  std::string webExportDir;
  std::map<Scene*, std::string> sceneBaselines;
  // Scenes that are component documents (editor/scene/components.h).
  std::map<const Scene*, bool> componentDocs;
  // Scenes New Scene made, with the file it named for them, until Save As
  // names them (editor/settings/file_ops.h).
  std::map<const Scene*, std::string> untitledScenes;
  std::map<Scene*, int64_t> sceneUndo;
  std::map<Scene*, int64_t> sceneRedo;
  bool quitPromptOpen = false;
  bool quitConfirmed = false;
  std::string pendingProject;
  ToolMode toolMode = ToolMode::Select;
  BottomTab bottomTab = BottomTab::Console;
  Vector2 viewTarget{};
  float viewZoom = 0;
  RenderTexture2D viewportTexture{};
  Vector2 viewportSize{};
  Vector2 viewportOrigin{};
  std::vector<Node*> selection;
  // The viewport's mouse this frame and its gizmo and rubber band
  // (editor/scene/viewport_tools.h).
  bool viewHovered = false;
  bool viewFocused = false;
  uint32_t viewDockId = 0;
  Gizmo_Handle gizmoHandle = Gizmo_Handle::None;
  bool gizmoDragging = false;
  Vector2 dragStartMouse{};
  Vector2 dragStartPos{};
  float dragStartRotation = 0;
  Vector2 dragStartScale{};
  std::vector<Drag_Start> dragOthers;
  bool boxSelecting = false;
  Vector2 boxStart{};
  float rotationStep = 15;
  bool simulating = false;
  bool simPaused = false;
  bool snapToGrid = false;
  float gridSize = 0;
  bool snapRotation = false;
  bool showInspectorHelp = false;
  bool showRulers = false;
  bool showBounds = false;
  bool showGrid = false;
  bool showCameraFrames = false;
  bool smartSnapping = false;
  bool showAllColliders = false;  // every body's shapes drawn, not just the selected one's
  float rotationSnap = 0;
  Editor_LogLines log;
  bool consoleAutoScroll = false;
  // Requests for the Add Node dialog (its search text, cleared by the asker,
  // and its chosen catalogue row) and the New Script dialog (the node it is
  // for): the dialogs take them when they are drawn.
  bool showAddNodeDialog = false;
  std::string nodeSearchBuf;
  int selectedCatalogIdx = 0;
  bool newScriptRequested = false;
  NodeRef newScriptFor;
  std::vector<ComponentTemplate> componentTemplates;
  int selectedTemplate = 0;
  PreviewPanelTab previewTab = PreviewPanelTab::Texture;
  bool previewFollowsSelection = false;
  float previewZoom = 0;
  bool previewFit = false;
  float previewVolume = 0;
  bool previewAudioLoop = false;
  bool previewPlaying = false;
  float previewFps = 0;
  bool previewAnimLoop = false;
  // The hosted game's scripts run without process, debug and outside-file
  // access until the project is trusted.
  bool projectTrusted = false;
  // Scene undo and redo of every open scene (Editor_History points it at the
  // edited scene).
  Editor_SceneEdit history;
  // Build and game processes (editor/services/game_processes.h): the children and
  // their output, each stdout and stderr in one pipe.
  tovek::process::ChildProcess buildProcess;
  tovek::process::LinePipe buildPipe;
  tovek::process::ChildProcess gameProcess;
  tovek::process::LinePipe gamePipe;
};

extern EditorState GlobalEditor;

// What Editor_Init reads from the command line.
struct Editor_Args {
  std::vector<std::string> argv;  // argument 0 is the program path
  // The value after the last occurrence of a flag; nullptr when absent or last.
  const char* value(const char* flag) const;
  bool has(const char* flag) const;
};



// Start-up step "Editor_Init": the hosted game, the project choice and load,
// the defaults, the initial scene and the restored scene tabs.
void Editor_Init(EditorState* state, const Editor_Args& args);
// A new game for the editor to host its scenes in (made with `new`): their
// scripts are loaded, for their properties, but do not run (no ready, no
// events) until a simulation runs them.
Game* Editor_NewHostedGame();
struct Editor_Resources;
// The project opened when no --project is given: the bundled demo project of
// the source checkout the editor runs from (an absolute path); else the first recent project (from the settings file in
// `home`) that still has its "project.json"; else the demo project under
// "Documents/Tovek Projects" in `home`, copied there from the resource
// folder's template when missing. Empty when none can be had.
std::string choose_project(const Editor_Resources& resources, const char* home);
// Quit request: the Unsaved Changes prompt when something is modified and
// confirm-on-quit is on, else quit at the top of the next frame.
void Editor_RequestQuit(EditorState* state);
// Frees the editor's lists, the project and the hosted game.
void Editor_Shutdown(EditorState* state);
// The eight built-in component templates.
void Editor_RegisterTemplates(EditorState* state);
