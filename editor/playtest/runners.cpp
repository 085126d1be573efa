/*
 * Finds the prebuilt game runner for an export target by trying candidate folders in order: the
 * editor's resources (the build folder in a checkout), then folders around the executable and the
 * working directory, each folder only once. The runner is index.wasm for the web, otherwise runner
 * or runner-debug with ".exe" on Windows, inside a subfolder named after the target. runner_font
 * looks for the font two folders above a runner, then among the editor's fonts.
 */
#include "editor/playtest/runners.h"

#include <unistd.h>

#include <algorithm>

#include "editor/shell/resources.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

namespace {

// The checkout's build folder, relative to the checkout.
constexpr const char* CHECKOUT_RUNNERS = "build/editor/runners";
constexpr const char* CHECKOUT_FONTS = "build/editor/fonts";

const char* platform_folder(Export_Target target) { return Export_TargetName(target); }

}  // namespace

std::vector<std::string> Editor_RunnersDirs() {
  std::vector<std::string> dirs;
  auto add = [&](std::string_view base, std::string_view rest) {
    std::string path = Path_Join(base, rest);
    if (std::find(dirs.begin(), dirs.end(), path) == dirs.end()) dirs.push_back(std::move(path));
  };
  // The resource folder is tried first, so it wins over copies beside the executable.
  add(editorResources.dir, editorResources.checkout ? CHECKOUT_RUNNERS : "runners");
  const std::string& exe = editorResources.exeDir;
  if (!exe.empty()) {
    add(exe, "runners");
    add(Path_Join(exe, ".."), "runners");
    add(exe, "bin/runners");
  }
  char cwd[4096];
  // A working directory that cannot be read is skipped.
  if (getcwd(cwd, sizeof cwd)) add(cwd, "bin/runners");
  return dirs;
}

std::string runner_file_name(Export_Target target, bool debug) {
  if (target == Export_Target::Web) return "index.wasm";
  std::string name = debug ? "runner-debug" : "runner";
  if (target == Export_Target::Windows) name += ".exe";
  return name;
}

std::string Editor_FindRunner(Export_Target target, bool debug) {
  const std::string file = runner_file_name(target, debug);
  for (const std::string& dir : Editor_RunnersDirs()) {
    // The first regular file found wins; an empty result means none was found.
    const std::string path = dir + "/" + platform_folder(target) + "/" + file;
    if (File_IsRegular(path)) return path;
  }
  return "";
}

std::string Runners_CheckoutLinuxRunner() {
  return Resource_Path({CHECKOUT_RUNNERS, "linux", runner_file_name(Export_Target::Linux, false)});
}

std::string runner_font(const std::string& runner) {
  const std::string root = Path_Dir(Path_Dir(runner));
  for (const std::string& path :
       {Path_Join(root, "OpenSans-Regular.ttf"),
        Resource_Path({editorResources.checkout ? CHECKOUT_FONTS : "fonts", "OpenSans-Regular.ttf"})}) {
    if (File_IsRegular(path)) return path;
  }
  return "";
}
