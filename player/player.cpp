#include "player/player.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include <raylib.h>

#include "engine/audio/audio_device.h"
#include "engine/project/asset_manager.h"
#include "engine/core/game.h"
#include "engine/render/game_picture.h"
#include "engine/render/pixel_snap.h"
#include "engine/base/log.h"
#include "engine/project/save.h"
#include "engine/base/version.h"
#include "engine/script/script_debugger.h"
#include "player/editor_link.h"
#include "ui/font.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void on_stop_signal(int) { stopRequested = 1; }

void system_audio_open() { Audio_OpenDevice(LOG_WARNING); }

const Player_AudioDevice systemAudio{system_audio_open, Audio_CloseDevice};

}  // namespace

const Player_AudioDevice& Player_SystemAudio() { return systemAudio; }

bool Player_ParseArgs(int argc, char** argv, Player_Options* out, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      *into = argv[++i];
      return true;
    };
    if (arg == "--project") {
      if (!value(&out->project)) return false;
    } else if (arg == "--scene") {
      if (!value(&out->scene)) return false;
    } else if (arg == "--user-data") {
      if (!value(&out->userData)) return false;
    } else if (arg == "--hidden") {
      out->hidden = true;
    } else if (arg == "--editor-link") {
      out->editorLink = true;
    } else if (arg == "--window") {
      std::string rect;
      if (!value(&rect)) return false;
      Player_Rect& r = out->windowRect;
      char tail = 0;
      if (std::sscanf(rect.c_str(), "%d,%d,%d,%d%c", &r.x, &r.y, &r.w, &r.h, &tail) != 4 || r.w <= 0 || r.h <= 0) {
        *error = "--window needs x,y,width,height (got \"" + rect + "\")";
        return false;
      }
      out->window = true;
    }
  }
  if (out->project.empty()) out->project = Player_BesideProject(Player_ExecutablePath(argc > 0 ? argv[0] : ""));
  if (out->project.empty()) {
    *error = "no project given (--project <folder or .tovek file>), and no game.tovek beside the player";
    return false;
  }
  return true;
}

std::string Player_ExecutablePath(const std::string& argv0) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) return std::string(self, size_t(length));
  return argv0;
}

std::string Player_BesideProject(const std::string& executable) {
  const size_t slash = executable.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : executable.substr(0, slash);
  // An exported game keeps its package beside the player, or in the
  // application bundle's resources.
  for (const std::string& candidate : {dir + "/game.tovek", dir + "/../Resources/game.tovek"}) {
    struct stat info{};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return candidate;
  }
  return "";
}

Rectangle Player_FitCanvas(Vector2 window, Vector2 canvas, bool wholeSteps) {
  if (window.x <= 0 || window.y <= 0 || canvas.x <= 0 || canvas.y <= 0) return Rectangle{0, 0, window.x, window.y};
  float scale = std::min(window.x / canvas.x, window.y / canvas.y);
  if (wholeSteps && scale >= 1) scale = std::floor(scale);
  const float w = std::round(canvas.x * scale), h = std::round(canvas.y * scale);
  return Rectangle{std::floor((window.x - w) / 2), std::floor((window.y - h) / 2), w, h};
}

void Player_BeginView(Player_View* view, Game* game) {
  const Vector2 canvas = Game_VirtualSize(game);
  const Vector2 window{float(GetScreenWidth()), float(GetScreenHeight())};
  // The pointer is read in canvas units, by the scripts and the game's UI alike.
  game->viewportCanvasRect = Rectangle{0, 0, canvas.x, canvas.y};
  view->fitted = window.x != canvas.x || window.y != canvas.y;
  if (!view->fitted) {
    SetMouseOffset(0, 0);
    SetMouseScale(1, 1);
    return;
  }
  const int w = int(canvas.x), h = int(canvas.y);
  if (view->canvas.id != 0 && (view->canvas.texture.width != w || view->canvas.texture.height != h))
    Player_ReleaseView(view);
  if (view->canvas.id == 0) {
    view->canvas = LoadRenderTexture(w, h);
    if (view->canvas.id == 0) {
      view->fitted = false;
      return;
    }
  }
  SetTextureFilter(view->canvas.texture, renderPixel.sharp_scaling ? TEXTURE_FILTER_POINT : TEXTURE_FILTER_BILINEAR);
  view->shown = Player_FitCanvas(window, canvas, renderPixel.integer_scaling);
  SetMouseOffset(-int(view->shown.x), -int(view->shown.y));
  SetMouseScale(canvas.x / view->shown.width, canvas.y / view->shown.height);
  BeginTextureMode(view->canvas);
}

void Player_EndView(Player_View* view) {
  if (!view->fitted) return;
  EndTextureMode();
  ClearBackground(BLACK);
  const Texture2D& picture = view->canvas.texture;
  // Render textures are stored bottom-up: drawn with a negative height.
  DrawTexturePro(picture, Rectangle{0, 0, float(picture.width), -float(picture.height)}, view->shown, Vector2{0, 0},
                 0, WHITE);
}

void Player_ReleaseView(Player_View* view) {
  if (view->canvas.id != 0) UnloadRenderTexture(view->canvas);
  view->canvas = RenderTexture2D{};
}

int Player_Main(int argc, char** argv) {
  Player_Options options;
  std::string error;
  if (!Player_ParseArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr, "[Player] %s\n", error.c_str());
    return 2;
  }
  return Player_Run(options, Player_SystemAudio());
}

int Player_Run(const Player_Options& options, const Player_AudioDevice& audio) {
  stopRequested = 0;
  std::signal(SIGTERM, on_stop_signal);
  std::signal(SIGINT, on_stop_signal);
  if (!options.userData.empty()) Save_SetDirectory(options.userData);

  SetTraceLogLevel(LOG_WARNING);
  unsigned flags = FLAG_VSYNC_HINT;
  if (options.hidden) flags = FLAG_WINDOW_HIDDEN;  // no vsync: a hidden window runs as fast as it can
  SetConfigFlags(flags);
  InitWindow(1280, 720, "Tovek");
  if (!IsWindowReady()) {
    std::fprintf(stderr, "[Player] cannot open a window\n");
    return 1;
  }
  // Escape is the game's (the default input map's "pause"): no key closes the
  // window, only its close request does.
  SetExitKey(KEY_NULL);
  // A game loads each font size when it first draws with it: the warm-up of
  // every size is the editor's.
  ui::Fonts_Startup(TOVEK_UI_FONT, nullptr, ui::Font_Warmup::On_First_Use);
  audio.open();
  // Everything that ends the run from here on closes the device after the
  // game's teardown, which still unloads sounds through it.
  auto close = [&] {
    ScriptDebugger_Reset();  // it no longer reaches the link
    audio.close();
    ui::Fonts_Shutdown();
    CloseWindow();
  };

  Game* game = new Game();
  InitializeGame(game);
  // The editor's commands come on standard input, its replies go out on
  // standard output.
  Player_Link link;
  link.stopRequested = [] { return stopRequested != 0; };
  if (options.editorLink) PlayerLink_Start(&link, game, STDIN_FILENO);
  if (!Game_LoadProject(game, options.project)) {  // it has logged why, in one line
    GameTerminate(game);
    close();
    return 1;
  }
  if (!options.scene.empty()) {
    Scene* scene = Game_FindSceneByFile(game, options.scene);
    if (!scene) {
      Log_Error("[Player] no scene %s in the project", options.scene.c_str());
      GameTerminate(game);
      close();
      return 1;
    }
    game->sceneManager.nextScene = scene;
  }
  // After the project's own window size: the editor's place for the window
  // (beside it, or scaled over its viewport).
  if (options.window && !options.hidden) {
    const Player_Rect& r = options.windowRect;
    if (r.w != GetScreenWidth() || r.h != GetScreenHeight()) SetWindowSize(r.w, r.h);
    SetWindowPosition(r.x, r.y);
  }

  int status = 0;
  Player_View view;
  Game_RestartFrameClock(game);  // the first frame counts from the end of loading
  while (!stopRequested && !WindowShouldClose()) {
    float dt = Game_FrameTime(game);
    if (options.editorLink) {
      PlayerLink_Poll(&link);
      PlayerLink_BeginFrame(&link);
    }
    BeginDrawing();
    Player_BeginView(&view, game);
    Game_BeginPicture(game);
    ClearBackground(Game_ClearColor(game));
    GameRun(game, dt);
    Game_EndPicture(game);
    if (options.editorLink) PlayerLink_Draw(&link);
    Player_EndView(&view);
    EndDrawing();
    if (options.editorLink) PlayerLink_EndFrame(&link);
    if (game->shouldQuit || game->state == GameState::Quitting) break;
    if (Scene* scene = game->sceneManager.currentScene; scene && scene->loadFailed) {
      status = 1;  // the scene loader has logged the parse error
      break;
    }
  }
  ScriptDebugger_Reset();  // no stop while the game ends
  Player_ReleaseView(&view);
  GameTerminate(game);
  close();
  return status;
}
