#include "editor/editor_main.h"

#include <cstdio>
#include <cstring>

#include "engine/log.h"
#include "engine/version.h"

int editor_main(int argc, char** argv) {
  // --version wins over every other flag, wherever it stands.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", TOVEK_VERSION);
      return 0;
    }
  }
  Log_Info("Tovek Editor %s: the editor window is not available in this build", TOVEK_VERSION);
  return 0;
}
