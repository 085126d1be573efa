/*
 * Turns the chosen export presets into playable games. Editor_ExportStandalone saves modified
 * scenes and scripts, picks one preset or all of them, and ends the run early when a Linux preset
 * has no release runner: it either starts a one-time runner build, whose follow-up calls back with
 * afterBuild set, or logs why it cannot. Each chosen preset then goes through export_preset, which
 * finds the runner, checks the game name, packs the project into a temporary package and hands an
 * Export_Job to its target's step, removing the package afterwards. Export_InstallHooks wires
 * these entry points into the action seams and the build follow-up.
 */
#include "editor/playtest/export_standalone.h"

#include <filesystem>
#include <vector>

#include "editor/playtest/export_targets.h"
#include "editor/playtest/export_web_server.h"
#include "editor/playtest/runners.h"
#include "editor/scene/scene_tabs.h"
#include "editor/services/game_processes.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/settings/recent_dirs.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/resources.h"
#include "engine/osx/files.h"
#include "engine/project/export_layout.h"
#include "engine/project/package_export.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

namespace {

// Has the callback shape Project_ExportPackage takes: the void pointer is the preset that
// export_preset passes alongside it, cast back so Export_Filter can run.
bool package_filter(std::string_view path, void* preset) {
  return Export_Filter(path, *static_cast<const Export_Preset*>(preset));
}

// The separator goes only between parts, so {"a", "b"} with ", " gives "a, b". An empty first part
// adds no separator, because out is still empty when the second part arrives.
std::string join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// Starts the one-time build of the checkout's Linux runner; the export goes
// on when it has succeeded.
void build_runner(EditorState* state, int presetIndex) {
  // The runner's folder is created before the script runs; errors from create_directories are
  // ignored.
  const std::string runner = Runners_CheckoutLinuxRunner();
  std::error_code ec;
  fs::create_directories(Path_Dir(runner), ec);
  bool started = false;
  const std::string script = Resource_Path({"scripts/build_runners.sh"});
  // A build is spawned only when the script exists. Build_Followup::Export with presetIndex lets
  // the finished build run the export again for the same selection.
  if (File_IsRegular(script)) {
    tovek::process::SpawnOptions options;
    options.program = "bash";
    options.args = {"scripts/build_runners.sh"};
    options.working_dir = editorResources.dir;
    options.pipe_stdin = false;
    options.new_process_group = true;
    started = Procs_StartBuild(state, options, Build_Followup::Export, presetIndex);
  }
  if (started)
    Editor_Log(state, Editor_LogLevel::Info, "No prebuilt %s runner: building it once (later exports reuse it)...",
               "linux");
  else
    Editor_Log(state, Editor_LogLevel::Error,
               "No prebuilt %s runner, and it couldn't be built (is scripts/build_runners.sh there?)", "linux");
}

// Writes the built-in icon into the project; the path it is known by, or
// empty when it could not be written.
std::string write_default_icon(const EditorState* state) {
  // The stored path is relative to the project, like any configured icon, because icon_source
  // later joins it with projectDir.
  const std::string relative = ".tovek/default_icon.png";
  std::error_code ec;
  fs::create_directories(Path_Join(state->projectDir, ".tovek"), ec);
  const std::vector<uint8_t> png = Export_DefaultIcon();
  std::string error;
  // An empty built-in icon and a failed atomic write both return the empty string, so the caller
  // leaves the icon empty.
  if (png.empty() || !File_WriteAtomic(Path_Join(state->projectDir, relative),
                                       std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                                       &error))
    return "";
  return relative;
}

void copy_notices(const std::string& runner, const std::string& outputDir) {
  // Two levels above the runner file; for a runner at runners/linux/runner this is runners. Its
  // notices file is tried first, then the editor's resource copy.
  const std::string runnersRoot = Path_Dir(Path_Dir(runner));
  for (const std::string& source :
       {Path_Join(runnersRoot, "THIRD_PARTY_NOTICES.txt"), Resource_Path({"licenses/THIRD_PARTY_NOTICES.txt"})}) {
    if (!File_IsRegular(source)) continue;
    std::error_code ec;
    fs::copy_file(source, Path_Join(outputDir, "THIRD_PARTY_NOTICES.txt"), fs::copy_options::overwrite_existing, ec);
    // Returns after the first source that exists, whether or not its copy succeeded, so the
    // resource copy is used only when the runners' file is absent.
    return;
  }
}

}  // namespace

std::string export_base_dir(const EditorState* state) {
  const std::string& configured = state->project.exportSettings.output_dir;
  if (!configured.empty()) return configured;
  std::string project = state->projectDir;
  // For "/home/p/game/" this gives "/home/p/game_standalone". An empty project folder gives just
  // "_standalone".
  if (!project.empty() && project.back() == '/') project.pop_back();
  return project + "_standalone";
}

Export_PresetResult export_preset(EditorState* state, const Export_Preset& preset, const std::string& baseDir) {
  const char* target = Export_TargetName(preset.target);
  const char* name = preset.name.c_str();
  Export_Job job;
  job.preset = &preset;
  // A debug preset falls back to the release runner with a warning. A release preset has no
  // fallback.
  job.runner = Editor_FindRunner(preset.target, preset.debug);
  if (job.runner.empty() && preset.debug) {
    job.runner = Editor_FindRunner(preset.target, false);
    if (!job.runner.empty())
      Editor_Log(state, Editor_LogLevel::Warn, "%s: no debug runner for %s, using the release one", name, target);
  }
  // With no runner the result is default-constructed: ok is false and output is empty.
  if (job.runner.empty()) {
    Editor_Log(state, Editor_LogLevel::Warn,
               "%s: no %s runner - build one on %s (scripts/build_runners.sh) and put it in runners/%s/ next to the "
               "editor",
               name, target, target, target);
    return {};
  }

  const Export_Settings& settings = state->project.exportSettings;
  // Name precedence: the preset's executable, then the project's executable, then a default
  // derived from the project.
  job.game = !preset.executable.empty() ? preset.executable
             : !settings.executable.empty() ? settings.executable
                                            : export_default_name(state->project);
  if (const std::string why = Export_GameNameError(job.game); !why.empty()) {
    Editor_Log(state, Editor_LogLevel::Error, "%s: cannot export as \"%s\": %s", name, job.game.c_str(), why.c_str());
    return {};
  }
  // The preset's own output folder is used as it is. Otherwise the preset gets a subfolder of
  // baseDir named by export_safe_name.
  job.outputDir = !preset.output_dir.empty() ? preset.output_dir : Path_Join(baseDir, export_safe_name(preset.name));
  std::error_code ec;
  fs::create_directories(job.outputDir, ec);

  // The effective configuration is packed as an extra project.json entry, so the packed game
  // carries this preset's settings.
  job.config = Export_EffectiveConfig(state->project, preset);
  TovekPackage_ExtraFiles extra;
  extra["project.json"] = Project_SerializeToJSON(&job.config);
  // The temporary package sits inside the output folder. Each target step copies it into place as
  // game.tovek, and it is removed once that step returns.
  job.package = Path_Join(job.outputDir, ".game.tovek.tmp");
  const Project_ExportResult packed = Project_ExportPackage(state->projectDir, job.package, package_filter,
                                                            const_cast<Export_Preset*>(&preset), &extra,
                                                            settings.compress);
  // Counts from packing are logged only when nonzero.
  if (packed.reencoded >= 1)
    Editor_Log(state, Editor_LogLevel::Info, "%s: %lld texture(s) stored as QOI (import settings)", name,
               (long long)packed.reencoded);
  if (packed.packed >= 1)
    Editor_Log(state, Editor_LogLevel::Info, "%s: %lld texture(s) packed into %lld atlas page(s)", name,
               (long long)packed.packed, (long long)packed.pages);
  // Packing failure ends this preset before the notices, the icon and the target step.
  if (!packed.ok) {
    Editor_Log(state, Editor_LogLevel::Error, "Failed to package the project into %s", job.package.c_str());
    return {};
  }
  copy_notices(job.runner, job.outputDir);
  if (job.config.icon.empty()) {
    // After the package: its project.json keeps the empty icon.
    if (std::string icon = write_default_icon(state); !icon.empty()) job.config.icon = icon;
  }

  Export_Output out;
  // A target not matched here leaves out default-constructed, so the preset counts as failed.
  switch (preset.target) {
    case Export_Target::Linux: out = export_linux(state, job); break;
    case Export_Target::Windows: out = export_windows(state, job); break;
    case Export_Target::MacOS: out = Export_MacApp(state, job); break;
    case Export_Target::Web: out = export_web(state, job); break;
  }
  // Removed whether the target step succeeded or not; a removal error is ignored.
  fs::remove(job.package, ec);
  return {out.ok, out.ok ? out.path : std::string()};
}

void Editor_ExportStandalone(EditorState* state, bool afterBuild, int presetIndex) {
  // Only one build or export at a time.
  if (state->building) {
    Editor_Log(state, Editor_LogLevel::Warn, "A build is already running");
    return;
  }
  // Modified scenes and scripts are saved first, so the package is made from what is on disk.
  Editor_SaveModifiedScenes(state);
  if (actionSeams.saveModifiedScripts) actionSeams.saveModifiedScripts(state);

  const std::string baseDir = export_base_dir(state);
  const std::vector<Export_Preset> presets = Export_EffectivePresets(&state->project.exportSettings);
  // Recorded even when the index is out of range.
  state->buildExportPreset = presetIndex;
  std::vector<const Export_Preset*> chosen;
  // Any index out of range, such as -1, selects every preset. The pointers in chosen point into
  // presets, which lives until this call ends.
  if (presetIndex >= 0 && size_t(presetIndex) < presets.size()) chosen.push_back(&presets[size_t(presetIndex)]);
  else
    for (const Export_Preset& preset : presets) chosen.push_back(&preset);

  for (const Export_Preset* preset : chosen) {
    // Only a Linux preset without a release runner stops the run. The first such preset returns
    // from the whole call, so no preset is exported until the runner exists.
    if (preset->target != Export_Target::Linux || !Editor_FindRunner(Export_Target::Linux, false).empty()) continue;
    // After a build the runner is still missing, so the folders searched are logged instead of
    // building again. This avoids a build loop.
    if (afterBuild)
      Editor_Log(state, Editor_LogLevel::Error, "The runner was built but isn't in any of: %s",
                 join(Editor_RunnersDirs(), ", ").c_str());
    else if (editorResources.checkout)
      build_runner(state, presetIndex);
    else
      Editor_Log(state, Editor_LogLevel::Error,
                 "No %s runner: it ships in runners/%s/ next to the editor - reinstall the editor", "linux", "linux");
    return;
  }

  // A failed preset has already logged its reason inside export_preset; the remaining presets
  // still run.
  int exported = 0;
  for (const Export_Preset* preset : chosen) {
    const Export_PresetResult result = export_preset(state, *preset, baseDir);
    if (!result.ok) continue;
    Editor_Log(state, Editor_LogLevel::Info, "Exported %s (%s%s): %s", preset->name.c_str(),
               Export_TargetName(preset->target), preset->debug ? ", debug" : "", result.output.c_str());
    // Plugins receive the preset name and the output path.
    PluginEvents_EmitTexts(state, "after_export", {preset->name, result.output});
    ++exported;
  }
  // Set even when no preset was exported.
  state->lastExportDir = baseDir;
  if (exported > 0) {
    Editor_Log(state, Editor_LogLevel::Info, "Standalone game ready: %s (%d preset(s))", baseDir.c_str(), exported);
    Editor_RememberDir(state, Dir_Purpose::Export, baseDir, true);
  }
}

// The process follow-up calls Editor_ExportStandalone directly, with afterBuild and the preset
// index. The command action always exports every preset, without a build before it.
void Export_InstallHooks() {
  procsExportStandalone = Editor_ExportStandalone;
  actionSeams.exportStandalone = [](EditorState* state) { Editor_ExportStandalone(state, false, -1); };
  actionSeams.openWebExport = Editor_OpenWebExport;
  actionSeams.webExportKnown = [](EditorState* state) { return !state->webExportDir.empty(); };
}
