#pragma once
// Where the prebuilt players ("runners") of each platform are looked up: the
// runner folders, in order, and the runner file of a target in the first
// folder that has it. In a source checkout the build puts the Linux runner
// into build/editor/runners/linux/, which is the checkout's first runner
// folder. Main thread.

#include <string>
#include <vector>

#include "engine/project/export_presets.h"

// The runner folders, without repeats: the resources' runner folder
// ("build/editor/runners" in a checkout, else "runners"), then "runners" in
// the executable's folder and in its parent, "bin/runners" in the executable's
// folder, and "bin/runners" in the working folder when it can be read.
std::vector<std::string> Editor_RunnersDirs();
// The file a runner of the target is in: "runner" (Linux, macOS),
// "runner.exe" (Windows), "index.wasm" (Web); "runner-debug" with the debug
// flag for the first three.
std::string runner_file_name(Export_Target target, bool debug);
// The first runner folder's <platform>/<file> that is a regular file; empty
// when none is.
std::string Editor_FindRunner(Export_Target target, bool debug);
// Where the Linux runner of a source checkout is built.
std::string Runners_CheckoutLinuxRunner();

// The UI font that ships with a runner: "OpenSans-Regular.ttf" in the runners
// root (the parent of the runner's folder), else the editor's own copy among
// its resources. Empty when neither is a regular file.
std::string runner_font(const std::string& runner);
