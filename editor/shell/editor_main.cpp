#include "editor/shell/editor_main.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <raylib.h>
#include <unistd.h>

#include "editor/code/code_actions.h"
#include "editor/code/code_inlays.h"
#include "editor/code/lua_project.h"
#include "editor/code/lua_project_stub.h"
#include "editor/level/level_project.h"
#include "editor/level/level_save_notice.h"
#include "editor/services/frame_upkeep.h"
#include "editor/services/plugins.h"
#include "editor/settings/plugin_switches.h"
#include "editor/settings/settings_commands.h"
#include "editor/shell/actions.h"
#include "editor/services/crash_prompt.h"
#include "editor/services/docs_dump.h"
#include "editor/shell/dock_layout.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/gui_fonts.h"
#include "editor/lib/imgui/imgui_impl_raylib.h"
#include "editor/shell/resources.h"
#include "editor/scene/scene_tabs.h"
#include "editor/level/level_reference.h"
#include "editor/shell/settings.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/ui_style.h"
#include "editor/shell/window_icon.h"
#include "editor/services/update_check.h"
#include "editor/playtest/export_web_server.h"
#include "engine/audio/audio_device.h"
#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/base/version.h"
#include "engine/osx/files.h"
#include "engine/project/crash.h"
#include "engine/render/render_batch.h"
#include "engine/script/script_manager.h"
#include "ui/font.h"
#include "ui/zarn_bridge.h"
#include "ui/kit.h"

namespace {

// The game UI text font file.
std::string ui_font_path(const std::string& exe_dir) {
  std::string path = editorResources.checkout ? Resource_Path({"engine", "Open_Sans", "static", "OpenSans-Regular.ttf"})
                                              : Resource_Path({"fonts", "OpenSans-Regular.ttf"});
  if (File_IsRegular(path)) return path;
  for (const char* other : {"../fonts/OpenSans-Regular.ttf", "../../fonts/OpenSans-Regular.ttf"}) {
    if (File_IsRegular(other)) return other;
  }
  const std::string copied = GuiFonts_Find(exe_dir, "OpenSans-Regular.ttf");
  return copied.empty() ? path : copied;
}

std::string exe_dir_of(const char* argv0) {
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(argv0 != nullptr ? Path_Dir(argv0) : ".", ec);
  return ec ? "." : Path_Clean(abs.string());
}

// A project switch starts a new editor on the chosen folder.
void relaunch(const char* argv0, const std::string& project) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/proc/self/exe", argv0, "--project", project.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) std::fprintf(stderr, "Could not relaunch the editor: %s\n", std::strerror(errno));
}

// One piece of the font warm-up per frame once the first frame is on screen,
// so that no frame waits long: the font engine's glyphs, the game UI fonts of
// 8 to 36 pixels, then the icon fonts the editor uses. False when done.
bool warm_fonts_step() {
  static const float ICON_SIZES[] = {14, 16, 18, 20, 24, 28, 32};
  constexpr int UI_SIZES = 36 - 8 + 1;
  static int step = 0;
  const int at = step++;
  if (at == 0) zarn::Zarn_Warmup();
  else if (at <= UI_SIZES) ui::GetFont(float(8 + at - 1));
  else if (at <= UI_SIZES + int(std::size(ICON_SIZES))) ui::GetIconFont(ICON_SIZES[at - UI_SIZES - 1]);
  return at < UI_SIZES + int(std::size(ICON_SIZES));
}

}  // namespace

std::string crash_dir_choice(const Editor_Args& args, const char* crashDirVar, const char* home) {
  if (crashDirVar && *crashDirVar) return crashDirVar;
  if (const char* userData = args.value("--user-data")) return Path_Join(userData, "crashes");
  return Home_PathIn(home, ".config/tovek_editor/crashes");
}

std::string settings_path_choice(const Editor_Args& args, const std::string& projectDir, const char* home) {
  if (args.has("--drive")) return Path_Join(projectDir, ".editor_settings.ini");
  const std::string user = Home_PathIn(home, ".config/tovek_editor/settings.ini");
  return user.empty() ? ".editor_settings.ini" : user;
}

bool migrate_legacy_settings(const Editor_Args& args, const char* home) {
  if (args.has("--user-data") || args.has("--test-e2e") || args.has("--drive")) return false;
  const std::string old_dir = Home_PathIn(home, ".config/qiv_editor");
  const std::string new_dir = Home_PathIn(home, ".config/tovek_editor");
  std::error_code ec;
  if (old_dir.empty() || !std::filesystem::is_directory(old_dir, ec) || Path_Exists(new_dir)) return false;
  std::filesystem::rename(old_dir, new_dir, ec);
  if (ec) {
    Log_Warning("Couldn't rename %s to %s: %s", old_dir.c_str(), new_dir.c_str(), ec.message().c_str());
    return false;
  }
  Log_Info("Moved %s to %s (the engine's new name)", old_dir.c_str(), new_dir.c_str());
  return true;
}

bool window_fit(Window_Place work, Window_Place frame, int w, int h, Window_Place* place) {
  const int roomW = work.w - frame.x - frame.w, roomH = work.h - frame.y - frame.h;
  if (work.w <= 0 || work.h <= 0 || (w <= roomW && h <= roomH)) return false;
  place->w = std::max(1, std::min(w, roomW));
  place->h = std::max(1, std::min(h, roomH));
  place->x = work.x + frame.x + std::max(0, (roomW - place->w) / 2);
  place->y = work.y + frame.y + std::max(0, (roomH - place->h) / 2);
  return true;
}

namespace {

// A window larger than the work area of its screen (a 1600x900 window on a
// 1280x720 screen opens at -160,-90, its menu bar off screen) is made to fit.
void fit_window_to_screen() {
  GLFWwindow* window = glfwGetCurrentContext();
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  const int current = GetCurrentMonitor();
  if (window == nullptr || monitors == nullptr || current < 0 || current >= count) return;
  Window_Place work, frame;
  glfwGetMonitorWorkarea(monitors[current], &work.x, &work.y, &work.w, &work.h);
  glfwGetWindowFrameSize(window, &frame.x, &frame.y, &frame.w, &frame.h);
  Window_Place place;
  if (!window_fit(work, frame, GetScreenWidth(), GetScreenHeight(), &place)) return;
  SetWindowSize(place.w, place.h);
  SetWindowPosition(place.x, place.y);
}

}  // namespace

unsigned window_flags(const Editor_Args& args) {
  unsigned flags = FLAG_WINDOW_RESIZABLE;
  if (!args.has("--uncapped") && !args.has("--test-e2e") && !args.has("--drive")) flags |= FLAG_VSYNC_HINT;
  if (args.has("--hidden")) flags |= FLAG_WINDOW_HIDDEN | FLAG_WINDOW_UNFOCUSED;
  return flags;
}

int editor_main(int argc, char** argv) {
  // --version wins over every other flag, wherever it stands.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", TOVEK_VERSION);
      return 0;
    }
  }

  // A termination request during start-up is a close request at the first frame.
  Frame_InstallStopSignals();
  EditorState* state = &GlobalEditor;
  Editor_Args args;
  for (int i = 0; i < argc; ++i) args.argv.emplace_back(argv[i]);
  // A documentation file is written without a window; nothing else starts.
  if (const char* docs = args.value("--dump-docs")) return DocsDump_Run(docs);
  const bool uncapped = args.has("--uncapped");

  const char* homeVar = std::getenv("HOME");
  const std::string homeDir = homeVar != nullptr ? homeVar : "";
  const char* home = homeDir.c_str();
  migrate_legacy_settings(args, home);
  Crash_SetDir(crash_dir_choice(args, std::getenv("TOVEK_CRASH_DIR"), home), "Tovek Editor", TOVEK_VERSION);

  const std::string exe_dir = exe_dir_of(argc > 0 ? argv[0] : nullptr);
  editorResources = Resources_Find(argc > 0 ? argv[0] : "", std::getenv("TOVEK_EDITOR_RESOURCES"));

  // The GUI fonts are read and their atlas built while the window opens.
  std::future<ImFontAtlas*> guiAtlas = GuiFonts_BuildAhead(exe_dir);
  SetTraceLogLevel(LOG_WARNING);
  SetConfigFlags(window_flags(args));
  InitWindow(1600, 900, TextFormat("Tovek Editor %s", TOVEK_VERSION));
  if (!IsWindowReady()) {
    std::fprintf(stderr, "Tovek Editor: cannot open a window\n");
    IM_DELETE(guiAtlas.get());
    return 1;
  }
  fit_window_to_screen();
  WindowIcon_Set();
  RenderBatch_Startup();
  // The game UI fonts are warmed at every size after the first frame is on
  // screen (warm_fonts_step), as they do not take part in it.
  ui::Fonts_Startup(ui_font_path(exe_dir), Temp_Allocator(), ui::Font_Warmup::On_First_Use);
  SetTargetFPS(60);
  if (uncapped) {
    frameTiming.uncapped = true;
    ClearWindowState(FLAG_VSYNC_HINT);
    SetTargetFPS(0);
  }
  SetExitKey(0);
  Audio_OpenDevice(LOG_WARNING);

  // The GUI fonts (GlobalFonts) are in the atlas built ahead.
  GuiFonts_CreateContext(guiAtlas.get());
  // A --drive script: an unreadable one ends the run here with status 2.
  TestDrive_Init(args);
  UI_ApplyTheme();
  // The dock layout lives in the GUI's settings file between runs.
  Dock_RegisterSettings(&GlobalDock);
  imgui_impl_raylib::init();

  // Script lines and problems of the hosted game go to the console log.
  Editor_InstallScriptLogSink();
  Editor_Init(state, args);

  settingsPath = settings_path_choice(args, state->projectDir, home);
  Actions_Init();
  Settings_InstallCommands();
  Editor_LoadSettings(settingsPath);
  Editor_ApplySettings(state);
  // A project trusted before is trusted again (its language server starts).
  Plugins_ApplyStoredTrust(state);
  if (state->projectLoaded) Editor_AddRecentProject(state->projectDir);
  Editor_SaveSettings();
  CrashReports_Rescan();
  driveCrashRescan = CrashReports_Rescan;
  UpdateCheck_Start(state, false);
  // The project's language-server files, then its editor plugins (asking
  // once whether an undecided project's plugins may run).
  codeApiStubText = [] { return std::string(LuaStub_EngineApi()); };
  projectTypesWriter = Lua_WriteProjectTypes;
  // A folder that holds no project gets no files of the editor's.
  if (state->projectLoaded) Lua_ProjectSetup(state);
  Plugins_Load(state, true);

  if (const char* kind = args.value("--crash-test")) Crash_TestCrash(kind);

  if (!state->quitConfirmed) Editor_RunFrames(state, warm_fonts_step);
  // A level save asked for in the last frames is made before the editor ends.
  LevelSave_Finish(state);

  // Shutdown.
  if (!state->pendingProject.empty() && GlobalDrive.active) {
    // A script's run ends here: no new editor is started.
    Editor_Log(state, Editor_LogLevel::Info, "Would open project %s", state->pendingProject.c_str());
  } else if (!state->pendingProject.empty()) {
    Editor_AddRecentProject(state->pendingProject);
    Editor_SaveSettings();
    relaunch(argc > 0 ? argv[0] : "tovek_editor", state->pendingProject);
  }
  const int status = GlobalDrive.active ? TestDrive_ExitStatus() : 0;
  UpdateCheck_Stop();
  WebServer_Stop();
  // Each plugin's on_unload runs; plugin programs still running are ended.
  Plugins_Unload(state);
  scriptLogSink = nullptr;
  SceneTabs_Save(state);
  SceneTabs_Shutdown();
  Code_InlayShutdown();
  Code_ActionsShutdown();
  LevelEditor_Shutdown();
  Editor_Shutdown(state);
  LevelRef_Shutdown();
  imgui_impl_raylib::shutdown();
  ImGui::DestroyContext();
  Audio_CloseDevice();
  ui::Fonts_Shutdown();
  ui::UnloadIconFonts();
  RenderBatch_Shutdown();
  CloseWindow();
  return status;
}
