/*
 * Turns the editor's play commands into work on the player process. A play request stops any
 * running game, lets plugins veto it, saves modified scenes and the level project, then either
 * launches the player at once or, in a source checkout whose engine or player sources are newer
 * than the binary, starts a rebuild whose follow-up is the launch. The launch builds the player's
 * command line, including a window rectangle from Playtest_GameWindowNow, and tells the
 * game-window tracker whether that rectangle overlaps the editor. Restart and Run Package reuse
 * the launch by saving and swapping fields of the state. Playtest_InstallHooks wires all of this
 * and the link's reply handlers into the editor's seams.
 */
#include "editor/playtest/playtest.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <raylib.h>

#include "editor/code/code_debug.h"
#include "editor/code/code_runtime.h"
#include "editor/panels/game_panel.h"
#include "editor/panels/lua_console.h"
#include "editor/panels/mixer_panel.h"
#include "editor/panels/state_machine_graph.h"
#include "editor/inspector/inspector.h"
#include "editor/playtest/game_window.h"
#include "editor/inspector/inspector_help.h"
#include "editor/playtest/remote_game.h"
#include "editor/playtest/save_data.h"
#include "editor/playtest/remote_props.h"
#include "editor/playtest/remote_tree.h"
#include "editor/playtest/runners.h"
#include "editor/scene/hierarchy.h"
#include "editor/scene/scene_tabs.h"
#include "editor/services/game_processes.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "engine/base/text_format.h"
#include "editor/shell/dock_layout.h"
#include "editor/shell/resources.h"
#include "editor/shell/settings.h"
#include "editor/shell/ui_style.h"
#include "engine/base/json_tree.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

namespace {

// Set only after Procs_StartGame succeeds and never reset, so a failed or cancelled launch leaves
// it false.
bool hasPlayed = false;

// An empty path is refused without calling stat, and only a regular file counts, so a directory at
// the runner's path reads as no runner.
bool is_file(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A source file whose change makes the checkout's player stale.
bool is_source(const fs::path& path) {
  // Examples: "foo.cpp" and "notes.txt" count, "foo_test.cpp" does not, so editing a test never
  // triggers a rebuild.
  const std::string ext = path.extension().string();
  if (ext != ".cpp" && ext != ".h" && ext != ".c" && ext != ".hpp" && ext != ".txt") return false;
  const std::string name = path.filename().string();
  return !name.ends_with("_test.cpp");
}

}  // namespace

std::string Editor_GameBinary(const EditorState*) {
  // An empty variable is treated as unset; the state argument is not read.
  if (const char* bin = std::getenv("TOVEK_GAME_BIN"); bin && *bin) return bin;
  if (editorResources.checkout) return Runners_CheckoutLinuxRunner();
  return Editor_FindRunner(Export_Target::Linux, false);
}

bool Editor_GameBinaryIsStale(const EditorState* state, std::string* reason) {
  // A binary that cannot be stat'ed counts as stale, which sends a checkout to the build.
  struct stat bin {};
  if (::stat(Editor_GameBinary(state).c_str(), &bin) != 0) {
    *reason = "binary missing";
    return true;
  }
  for (const char* folder : {"engine", "player"}) {
    std::error_code ec;
    // The error_code form never throws: a missing or unreadable folder sets ec and its scan is
    // skipped, which counts as not stale.
    fs::recursive_directory_iterator it(Resource_Path({folder}), fs::directory_options::skip_permission_denied, ec);
    // An error while walking ends that folder's walk quietly, so files after it are not compared.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file(ec) || !is_source(it->path())) continue;
      struct stat st {};
      if (::stat(it->path().c_str(), &st) != 0) continue;
      // Times compare to the nanosecond: a binary at second 100, nanosecond 5 and a source at
      // second 100, nanosecond 6 is stale. The first newer file found is named in the reason.
      if (st.st_mtim.tv_sec > bin.st_mtim.tv_sec ||
          (st.st_mtim.tv_sec == bin.st_mtim.tv_sec && st.st_mtim.tv_nsec > bin.st_mtim.tv_nsec)) {
        *reason = it->path().filename().string() + " changed";
        return true;
      }
    }
  }
  return false;
}

bool Editor_StartGameBuild(EditorState* state, const std::string& reason) {
  Editor_Log(state, Editor_LogLevel::Info, "Building game (%s)...", reason.c_str());
  tovek::process::SpawnOptions options;
  options.program = "bash";
  options.args = {"scripts/build_runners.sh"};
  options.working_dir = editorResources.dir;
  // The launch is left to the build's LaunchGame follow-up; false means nothing started and the
  // caller must launch itself.
  return Procs_StartBuild(state, options, Build_Followup::LaunchGame, 0);
}

void Editor_PlayRequest(EditorState* state, bool playScene, const std::string& scene) {
  // Any running game is stopped first, so at most one player runs, even when the request is then
  // refused.
  Editor_StopGameProcess(state);
  if (state->building) {
    Editor_Log(state, Editor_LogLevel::Warn, "Build already in progress...");
    return;
  }
  // Plugins hear which scene is about to play, and may cancel it.
  const std::string pluginScene = playScene ? (scene.empty() ? state->scenePath : scene)
                                            : state->project.initial_scene;
  // Play Scene with no scene given uses the edited scene's path; Play uses the project's initial
  // scene. That same text reaches the plugins and later becomes playScene.
  bool allowed = true;
  const std::string veto = PluginEvents_EmitTexts(state, "before_play", {pluginScene}, &allowed);
  if (!allowed) {
    Editor_Log(state, Editor_LogLevel::Warn, "Play cancelled: %s", veto.c_str());
    return;
  }
  // The game reads scenes from disk, so unsaved edits would otherwise not be played.
  const int saved = Editor_SaveModifiedScenes(state);
  if (saved > 0) Editor_Log(state, Editor_LogLevel::Info, "Saved %d modified scene(s) before playing", saved);
  // The game reads the level files too: a modified LDtk project is written
  // as well (a failed write is logged by the level editor), unless a custom
  // command that may be writing the project's files runs: then the game
  // plays the level as it was last saved, and the log says so.
  std::string_view levelPath;
  bool levelModified = false;
  // The level seam is optional; only a modified level document is saved or reported.
  if (actionSeams.levelDocument && actionSeams.levelDocument(&levelPath, &levelModified) && levelModified) {
    if (Seam_Ask(actionSeams.levelCommandRunning, state)) {
      // Said where the level is edited too: its tab's status line.
      const std::string notice = Text_Format("A custom command is running: the game plays %.*s as last saved",
                                             int(levelPath.size()), levelPath.data());
      Editor_Log(state, Editor_LogLevel::Warn, "%s", notice.c_str());
      if (actionSeams.levelNotice) actionSeams.levelNotice(state, notice);
    } else
      Seam_Ask(actionSeams.levelSaveNow, state);
  }
  // An empty playScene means no --scene argument, so the player starts at the project's initial
  // scene. The package is cleared so a later Restart plays the project again.
  state->playScene = playScene ? pluginScene : std::string();
  state->lastPlayedPackage.clear();
  // An installed editor has no sources to compare, so it never rebuilds.
  if (!editorResources.checkout) {
    Editor_LaunchGame(state);
    return;
  }
  std::string reason;
  // noBuild launches even a stale binary.
  if (!Editor_GameBinaryIsStale(state, &reason) || state->noBuild) {
    Editor_LaunchGame(state);
    return;
  }
  // When the build has started, the launch waits for its follow-up; when it could not start, the
  // existing binary is tried rather than playing nothing.
  if (Editor_StartGameBuild(state, reason)) return;
  Editor_Log(state, Editor_LogLevel::Error, "Could not start the build; launching the existing binary");
  Editor_LaunchGame(state);
}

void Editor_LaunchGame(EditorState* state) {
  // Runtime errors shown for the previous run are cleared before the new player starts.
  CodeRuntime_Clear({});
  const std::string exe = Editor_GameBinary(state);
  // A missing runner returns before GameWindow_Launched, lastPlayedScene and hasPlayed, so none of
  // them changes.
  if (!is_file(exe)) {
    Editor_Log(state, Editor_LogLevel::Error,
               "No %s runner to play the game with: it ships in runners/%s/ next to the editor "
               "(scripts/build_runners.sh builds one)",
               "linux", "linux");
    return;
  }
  tovek::process::SpawnOptions options;
  options.program = exe;
  options.args = {"--project", state->projectDir, "--editor-link"};
  if (!state->userDataDir.empty()) options.args.insert(options.args.end(), {"--user-data", state->userDataDir});
  // A hidden editor asks for a hidden game too, and it gets no --window argument.
  if (IsWindowReady() && IsWindowHidden()) options.args.push_back("--hidden");
  // The game's window opens beside the editor's, or over its viewport.
  bool over = false;
  if (IsWindowReady() && !IsWindowHidden()) {
    const Playtest_Rect place = Playtest_GameWindowNow(state);
    const Vector2 at = GetWindowPosition();
    const int editorX = int(at.x), editorY = int(at.y);
    // Rectangles overlap only when each starts before the other ends, with strict comparisons.
    // Example: an editor at x 0 with width 1920 and a game at x 1920 only touch, so over stays
    // false.
    over = place.x < editorX + GetScreenWidth() && editorX < place.x + place.w && place.y < editorY + GetScreenHeight() &&
           editorY < place.y + place.h;
    // The rectangle travels as one "x,y,w,h" argument, for example "1280,0,640,360".
    options.args.push_back("--window");
    options.args.push_back(std::to_string(place.x) + "," + std::to_string(place.y) + "," + std::to_string(place.w) +
                           "," + std::to_string(place.h));
  }
  if (!state->playScene.empty()) options.args.insert(options.args.end(), {"--scene", state->playScene});
  // Extra arguments come last, after everything the editor chose.
  options.args.insert(options.args.end(), state->gameExtraArgs.begin(), state->gameExtraArgs.end());
  // When the start fails, the window tracker, lastPlayedScene and hasPlayed keep their values.
  if (!Procs_StartGame(state, options)) return;  // it has logged why
  GameWindow_Launched(over);
  // Restart replays this resolved scene, not the request's possibly empty one.
  state->lastPlayedScene = state->playScene;
  hasPlayed = true;
  const std::string what = state->playScene.empty()
                               ? "project (initial scene " + state->project.initial_scene + ")"
                               : state->playScene;
  Editor_Log(state, Editor_LogLevel::Info, "Playing %s - PID %d", what.c_str(), int(state->gameProcess.pid()));
}

Playtest_Rect Playtest_GameWindowPlace(const Playtest_Rect& editor, const Playtest_Rect& screen,
                                       const Playtest_Rect& viewport, int w, int h) {
  const int right = screen.x + screen.w, bottom = screen.y + screen.h;
  // The editor's top is pulled up so the game's bottom stays on screen, but never above the
  // screen's top: with a game taller than the screen, top is screen.y.
  const int top = std::max(screen.y, std::min(editor.y, bottom - h));
  // Right of the editor is tried before left. Example: a screen 0,0,1920,1080, an editor
  // 0,0,1280,800 and a game of 640 by 360 leave 640 pixels on the right, giving {1280, 0, 640,
  // 360}.
  if (right - (editor.x + editor.w) >= w) return {editor.x + editor.w, top, w, h};
  if (editor.x - screen.x >= w) return {editor.x - w, top, w, h};
  // No room beside: over the viewport, whole, at most its size.
  double scale = 1;
  // Only a larger game is scaled, by the tighter ratio. Example: 1280 by 720 in a viewport of 700
  // by 500 gives min(0.546875, 0.694…) = 0.546875, so the size is 700 by 393.
  if (w > viewport.w || h > viewport.h) scale = std::min(double(viewport.w) / w, double(viewport.h) / h);
  // At least one pixel each way, so an empty viewport still gives a window the player can open.
  const int sw = std::max(1, int(w * scale)), sh = std::max(1, int(h * scale));
  // Centring with integer halves: in the example above, y is viewport.y + (500 - 393) / 2 =
  // viewport.y + 53.
  return {viewport.x + (viewport.w - sw) / 2, viewport.y + (viewport.h - sh) / 2, sw, sh};
}

Playtest_Rect Playtest_GameWindowNow(const EditorState* state) {
  // Before the editor's window exists, its position reads as 0,0 and the monitor loop below does
  // not run.
  const Vector2 at = IsWindowReady() ? GetWindowPosition() : Vector2{0, 0};
  const Playtest_Rect editor{int(at.x), int(at.y), GetScreenWidth(), GetScreenHeight()};
  // The screen that holds the editor window's middle.
  Playtest_Rect screen = editor;
  const int midX = editor.x + editor.w / 2, midY = editor.y + editor.h / 2;
  // The last monitor holding the middle wins, and monitors reporting no size are skipped. When
  // none matches, the screen equals the editor, which leaves no room on either side, so the game
  // goes over the viewport.
  for (int m = 0; IsWindowReady() && m < GetMonitorCount(); ++m) {
    const Vector2 corner = GetMonitorPosition(m);
    const Playtest_Rect r{int(corner.x), int(corner.y), GetMonitorWidth(m), GetMonitorHeight(m)};
    if (r.w > 0 && r.h > 0 && midX >= r.x && midX < r.x + r.w && midY >= r.y && midY < r.y + r.h) screen = r;
  }
  // The viewport's dock area (kept while another tab or the Level tab shows).
  Playtest_Rect viewport = editor;
  // The content rectangle is relative to the editor's window; adding the window's position gives
  // desktop pixels. With no viewport leaf, the whole editor stands in.
  if (const Dock_Node* leaf = GlobalDock.space.leaf_of(WINDOW_VIEWPORT)) {
    const Dock_Rect r = Dock_ContentRect(*leaf, GlobalSettings.show_tab_bars);
    viewport = {editor.x + int(r.x), editor.y + int(r.y), int(r.w), int(r.h)};
  }
  // A size of zero or less falls back to 1280 by 720. Clamping in 64 bits before the int
  // conversion keeps a huge project value from overflowing.
  const int w = int(std::clamp<int64_t>(state->project.width > 0 ? state->project.width : 1280, 1, 16384));
  const int h = int(std::clamp<int64_t>(state->project.height > 0 ? state->project.height : 720, 1, 16384));
  return Playtest_GameWindowPlace(editor, screen, viewport, w, h);
}

void Editor_StopGameProcess(EditorState* state) {
  // False when no game ran, so nothing is logged then.
  if (!Procs_StopGame(state)) return;
  Editor_Log(state, Editor_LogLevel::Info, "Game process stopped.");
}

void Editor_RestartGame(EditorState* state) {
  // Refused silently while a build runs, which also keeps the current game running.
  if (state->building) return;
  // Copies are taken because PlayRequest and RunPackage rewrite these fields while they run.
  const std::string scene = state->lastPlayedScene;
  const std::string package = state->lastPlayedPackage;
  Editor_StopGameProcess(state);
  Editor_Log(state, Editor_LogLevel::Info, "Restarting the game");
  // The last play decides: a package is run again, an empty scene means Play, any other scene
  // means Play Scene of that scene.
  if (!package.empty()) Editor_RunPackage(state, package);
  else Editor_PlayRequest(state, !scene.empty(), scene);
}

void Editor_RunPackage(EditorState* state, const std::string& package) {
  // Ignored rather than stopping a running game; Restart stops the game before calling this.
  if (state->gameRunning) return;
  const std::string project = state->projectDir;
  // LaunchGame passes projectDir as --project, so swapping it in for the call runs the package,
  // and it is restored afterwards. The cleared playScene lets the package start at its own initial
  // scene.
  state->projectDir = package;
  state->playScene.clear();
  Editor_LaunchGame(state);
  state->projectDir = project;
  state->lastPlayedPackage = package;
}

void Editor_TogglePause(EditorState* state) {
  // Needs a connected link; the choice follows the last pause state the game reported.
  if (!state->gameRunning || !RemoteGame_Connected()) return;
  RemoteGame_Send(remote.paused ? "resume" : "pause");
}

void Editor_StepGame(EditorState* state) {
  if (!state->gameRunning || !RemoteGame_Connected()) return;
  // Commands go out in order, so a running game is paused before the single step.
  if (!remote.paused) RemoteGame_Send("pause");
  RemoteGame_Send("step 1");
}

void Editor_ToggleGameColliders(EditorState* state) {
  const bool on = !state->project.debug_draw;
  // The flag flips in memory first, so the running game and the editor change even when the file
  // cannot be written.
  state->project.debug_draw = on;
  // Only the one key changes: edits made to the file since it was read stay.
  const std::string path = Path_Join(state->projectDir, "project.json");
  std::string text, error;
  JsonTree tree;
  // An unreadable file, a parse failure or a top level that is not an object skips the rewrite and
  // logs an error.
  bool written = File_ReadAll(path, &text) && JsonTree_Parse(text, &tree) && tree.IsObject();
  if (written) {
    JsonTree* physics = tree.Get("physics");
    // A missing or non-object "physics" is replaced by an empty object that holds only the new
    // key.
    if (!physics || !physics->IsObject()) {
      tree.Set("physics", JsonTree::Object());
      physics = tree.Get("physics");
    }
    JsonTree flag;
    flag.kind = JsonKind::Bool;
    flag.boolean = on;
    physics->Set("debug_draw", flag);
    // Written atomically with a trailing newline.
    written = File_WriteAtomic(path, Json_WriteValue(tree) + "\n", &error);
  }
  if (!written) Editor_Log(state, Editor_LogLevel::Error, "Could not save project.json");
  // The game is told whether or not the file was saved.
  if (RemoteGame_Connected()) RemoteGame_Send(on ? "debug-draw true" : "debug-draw false");
  Editor_Log(state, Editor_LogLevel::Info, "Colliders %s in the game", on ? "shown" : "hidden");
}

bool Playtest_HasPlayed() { return hasPlayed; }

void Playtest_InstallHooks() {
  // This installs RemoteGame_Update as procsLinkUpdate; the assignment below replaces it with a
  // procedure that also runs GameWindow_Update, so this call must come first.
  RemoteGame_Install();
  RemoteGame_OnReply("eval", LuaConsole_Reply);
  RemoteGame_OnReply("mixer-peaks", MixerPanel_RemoteReply);
  RemoteGame_OnReply("sm", [](EditorState* state, std::string_view payload) { StateGraph_RemoteReply(payload, state); });
  // A script the game reloaded no longer shows what its old code raised.
  RemoteGame_OnReply("reloaded",
                     [](EditorState* state, std::string_view file) { CodeRuntime_FileReloaded(state->projectDir, file); });
  Debug_InstallLink();
  // A stop in a script brings the editor to the front, a game that runs on
  // its window (after the debugger has seen the line).
  RemoteGame_OnReply("stopped", [](EditorState* state, std::string_view payload) {
    Debug_HandleReply(state, "stopped", payload);
    GameWindow_Stopped();
  });
  RemoteGame_OnReply("running", [](EditorState* state, std::string_view payload) {
    Debug_HandleReply(state, "running", payload);
    GameWindow_Running();
  });
  procsLinkUpdate = [](EditorState* state) {
    RemoteGame_Update(state);
    GameWindow_Update(state);
  };
  // A game that says hello hears the script breakpoints and the
  // break-on-enter states again (one procedure per verb: both here).
  RemoteGame_OnReply("hello", [](EditorState* state, std::string_view) {
    // By the time this runs, RemoteGame_HandleLine has already marked the link connected.
    Debug_ResendAll();
    StateGraph_ResendBreaks(state);
  });
  gamePanelLink.frame = [] { return remote.frame; };
  gamePanelLink.scene = [] { return remote.scene; };
  gamePanelLink.drawTree = [](EditorState* state, const char* view) { RemoteTree_Render(state, view); };
  gamePanelLink.drawProps = RemoteProps_Render;
  hierRemoteView = RemoteTree_SceneView;
  inspectorRemoteBody = [](EditorState* state) {
    // Returning false leaves the inspector to draw its own body.
    if (!remoteView || !RemoteGame_Connected()) return false;
    UI_PanelTitle("\uF11B", "Live in the game", "", 0);
    RemoteProps_Render(state);
    return true;
  };
  // The help pane describes the game's node the inspector shows.
  inspectorRemoteKind = [](std::string* kind) {
    if (!remoteView || !RemoteGame_Connected()) return false;
    kind->clear();
    // No selection gives an empty kind, but still true, so the help pane stays on the game's side.
    if (remote.selected.empty()) return true;
    // Several rows can share one path when siblings share a name; the first one's type is used.
    const std::vector<int32_t> rows = RemoteGame_RowsAt(remote.selected);
    if (!rows.empty()) *kind = remote.rows[size_t(rows.front())].type;
    return true;
  };
  procsLaunchGame = Editor_LaunchGame;
  // An empty scene makes Play Scene use the edited scene.
  actionSeams.playRequest = [](EditorState* state, bool sceneOnly) { Editor_PlayRequest(state, sceneOnly, ""); };
  actionSeams.stopGame = Editor_StopGameProcess;
  actionSeams.togglePause = Editor_TogglePause;
  actionSeams.stepGame = Editor_StepGame;
  actionSeams.restartGame = Editor_RestartGame;
  actionSeams.toggleGameColliders = Editor_ToggleGameColliders;
  actionSeams.gameColliders = [](EditorState* state) { return state->project.debug_draw; };
  actionSeams.gamePaused = [](EditorState*) { return remote.paused; };
  actionSeams.playedSinceStart = [](EditorState*) { return hasPlayed; };
  actionSeams.openSaveDataFolder = Editor_OpenSaveDataFolder;
  actionSeams.deleteSaveData = Editor_DeleteSaveData;
  // A scene saved while the game is linked is reloaded in the game.
  sceneSavedHook = [](EditorState* state, const std::string& file) {
    // Only a linked, running game is told; otherwise the save has no effect on the game.
    if (state->gameRunning && RemoteGame_Connected()) RemoteGame_Send("reload-scene " + file);
  };
}
