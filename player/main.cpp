// The player: plays a project folder or a ".tovek" package frame by frame.
//
//   runner --project <folder|file.tovek> [--scene <scene path>]
//          [--user-data <folder>] [--hidden] [--editor-link]
//
// Exits 0 when the game quits or its window closes, 1 with one error line when
// the project cannot be opened, and within a frame of SIGTERM or SIGINT.

#include "player/player.h"

#ifdef TOVEK_KEEP_GL_DRIVER
#include <dlfcn.h>
#endif

int main(int argc, char** argv) {
#ifdef TOVEK_KEEP_GL_DRIVER
  // Sanitizer build only: Mesa's driver is loaded with the window's GL context
  // and unloaded when it closes, and what it still holds for the process would
  // then show as leaked at exit. Held open here, it stays loaded to the end.
  dlopen(TOVEK_KEEP_GL_DRIVER, RTLD_NOW | RTLD_LOCAL);  // never closed
#endif
  return Player_Main(argc, argv);
}
