#include "editor/editor_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/project/crash.h"
#include "engine/base/log.h"
#include "engine/base/version.h"
#include "engine/osx/files.h"

namespace {

// The value after the last occurrence of a flag, or nullptr.
const char* flag_value(int argc, char** argv, const char* flag) {
  const char* value = nullptr;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], flag) == 0) value = argv[i + 1];
  }
  return value;
}

// The crash report folder: TOVEK_CRASH_DIR, else "crashes" in the --user-data
// folder, else ".config/tovek_editor/crashes" under HOME; empty when none of
// them is there (reports then go to standard error).
std::string crash_dir_choice(int argc, char** argv) {
  const char* env = std::getenv("TOVEK_CRASH_DIR");
  if (env && *env) return env;
  if (const char* userData = flag_value(argc, argv, "--user-data")) return Path_Join(userData, "crashes");
  const char* home = std::getenv("HOME");
  if (home && *home) return Path_Join(home, ".config/tovek_editor/crashes");
  return "";
}

}  // namespace

int editor_main(int argc, char** argv) {
  // --version wins over every other flag, wherever it stands.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", TOVEK_VERSION);
      return 0;
    }
  }

  Crash_SetDir(crash_dir_choice(argc, argv), "Tovek Editor", TOVEK_VERSION);

  // Start-up is done; the crash test runs before the first frame.
  if (const char* kind = flag_value(argc, argv, "--crash-test")) Crash_TestCrash(kind);

  Log_Info("Tovek Editor %s: the editor window is not available in this build", TOVEK_VERSION);
  return 0;
}
