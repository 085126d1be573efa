#pragma once
// The target step of one preset's export: the Linux AppDir (and AppImage when
// appimagetool is there), the Windows folder, the macOS application bundle
// and the Web folder, each laid out in the output folder from the runner, the
// package and the effective configuration. Main thread; appimagetool is
// waited for.

#include <string>
#include <vector>

#include "engine/project/export_presets.h"
#include "engine/project/project_config.h"

struct EditorState;

// What the common steps prepared for the target step.
struct Export_Job {
  const Export_Preset* preset = nullptr;
  std::string runner;     // the runner file
  std::string game;       // the game name (checked with Export_GameNameError)
  std::string outputDir;  // created already
  ProjectConfig config;   // the effective configuration
  std::string package;    // the temporary package; removed after the target step
};

struct Export_Output {
  bool ok = false;
  std::string path;  // what the success message reports; empty on failure
};

Export_Output export_linux(EditorState* state, const Export_Job& job);
Export_Output export_windows(EditorState* state, const Export_Job& job);
Export_Output Export_MacApp(EditorState* state, const Export_Job& job);
// Also makes the output folder the latest Web export (`webExportDir`).
Export_Output export_web(EditorState* state, const Export_Job& job);

// Runs a program to its end and tells whether it exited with 0. A program
// that cannot be started is logged "<program>: <reason>" (Warn), a non-zero
// exit "<program> failed: <its error output, trimmed>" (Error).
bool run_tool(EditorState* state, const std::string& program, const std::vector<std::string>& args);
