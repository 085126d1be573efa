#include <string_view>
#include <vector>

#include "editor/shell/editor_main.h"
#include "engine/project/crash.h"
#include "engine/core/profiling.h"

int main(int argc, char** argv) {
  // Before anything else runs: a failed assertion writes a crash report, and
  // every log line is kept for it.
  Assert_SetFailureProc(Crash_AssertionFailure);
  Crash_Logger();

  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Prof_ParseArgs(args);

  return editor_main(argc, argv);
}
