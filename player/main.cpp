// The player: plays a project folder or a ".tovek" package frame by frame.
//
//   runner --project <folder|file.tovek> [--scene <scene path>]
//          [--user-data <folder>] [--hidden] [--editor-link]
//
// Exits 0 when the game quits or its window closes, 1 with one error line when
// the project cannot be opened, and within a frame of SIGTERM or SIGINT.
//
// With TOVEK_TEST_CLOCK=<file> the engine's clock is not the system's but
// the count of nanoseconds the file's first 8 bytes hold, read anew each
// time (a test steps the game's time itself); exit status 2 with one error
// line when the file cannot be read.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/base/ticker.h"
#include "player/player.h"

#ifdef TOVEK_KEEP_GL_DRIVER
#include <dlfcn.h>
#endif

namespace {

const int64_t* testClock = nullptr;  // shared with the test that writes it

int64_t test_clock_ns() { return __atomic_load_n(testClock, __ATOMIC_ACQUIRE); }

bool use_test_clock(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  void* map = mmap(nullptr, sizeof(int64_t), PROT_READ, MAP_SHARED, fd, 0);
  struct stat info {};
  const bool whole = fstat(fd, &info) == 0 && info.st_size >= off_t(sizeof(int64_t));
  close(fd);
  if (map == MAP_FAILED) return false;
  if (!whole) {
    munmap(map, sizeof(int64_t));
    return false;
  }
  testClock = static_cast<const int64_t*>(map);
  Time_SetClock(test_clock_ns);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* clock = std::getenv("TOVEK_TEST_CLOCK"); clock && *clock && !use_test_clock(clock)) {
    std::fprintf(stderr, "[Player] cannot read the clock file %s\n", clock);
    return 2;
  }
#ifdef TOVEK_KEEP_GL_DRIVER
  // Sanitizer build only: Mesa's driver is loaded with the window's GL context
  // and unloaded when it closes, and what it still holds for the process would
  // then show as leaked at exit. Held open here, it stays loaded to the end.
  dlopen(TOVEK_KEEP_GL_DRIVER, RTLD_NOW | RTLD_LOCAL);  // never closed
#endif
  return Player_Main(argc, argv);
}
