#pragma once
// Export Standalone: every chosen export preset of the open project becomes a
// playable game in its output folder, packed into "game.tovek" beside a copy
// of the prebuilt runner of its target. A missing Linux runner is built once
// when the editor runs from its source checkout, and the export continues
// after that build. Main thread, one synchronous call per run.

#include <string>
#include <string_view>

#include "engine/project/export_presets.h"

struct EditorState;

// Exports the preset at `presetIndex` of the effective presets, or all of
// them for an index out of range (-1). `afterBuild` is set only by the
// follow-up of the runner build this started.
void Editor_ExportStandalone(EditorState* state, bool afterBuild, int presetIndex);

// The common steps of one preset, then its target's layout; false with an
// empty output path when the preset failed.
struct Export_PresetResult {
  bool ok = false;
  std::string output;
};
Export_PresetResult export_preset(EditorState* state, const Export_Preset& preset, const std::string& baseDir);

// The base folder of a run: the project's export "output_dir", else the
// project folder (one trailing "/" dropped) with "_standalone" appended.
std::string export_base_dir(const EditorState* state);

// Installs Export Standalone and Open Web Export into the command rows and
// the build follow-up.
void Export_InstallHooks();
