/*
 * Lays out one preset's game from the Export_Job that export_preset prepared: the runner copied as
 * the game program, the runner's libraries, the temporary package copied as game.tovek, optionally
 * the runner's font, and the icon in the form each platform uses. Linux builds an AppDir and, when
 * appimagetool is on the path, an AppImage from it. Windows fills the output folder, macOS builds
 * a .app bundle with an Info.plist, and Web copies the runner's page and scripts with index.html
 * rewritten, then records the folder for the web server. The helpers reduce file errors to
 * booleans, so each target decides which failures end its export.
 */
#include "editor/playtest/export_targets.h"

#include <filesystem>

#include "editor/playtest/runners.h"
#include "editor/services/native_dialog.h"
#include "editor/services/system_run.h"
#include "editor/shell/editor_state.h"
#include "engine/base/text_case.h"
#include "engine/osx/files.h"
#include "engine/project/export_layout.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr fs::perms EXECUTABLE = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;  // 0755
constexpr const char* UI_FONT = "OpenSans-Regular.ttf";

// Copies a file over whatever is at `to`, keeping the source's permission bits.
bool copy_file(const std::string& from, const std::string& to, std::string* error = nullptr) {
  std::error_code ec;
  // overwrite_existing lets a new export replace the files of the previous one. The error text is
  // filled only when the caller passes a pointer.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec && error) *error = ec.message();
  return !ec;
}

bool make_dirs(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return !ec;
}

void export_remove_tree(const std::string& path) {
  std::error_code ec;
  // Errors are ignored, so a tree that does not exist is not a failure.
  fs::remove_all(path, ec);
}

bool write_file(const std::string& path, std::string_view bytes) {
  std::string error;
  return File_WriteAtomic(path, bytes, &error);
}

bool make_executable(const std::string& path) {
  std::error_code ec;
  // replace sets exactly these bits, whatever the copied file had.
  fs::permissions(path, EXECUTABLE, fs::perm_options::replace, ec);
  return !ec;
}

// The font that ships with the runner, when the project asks for one.
std::string wanted_font(const Export_Job& job, bool always) {
  // always forces the font, as export_web does. The other targets include it only when the
  // project's export settings ask for it.
  return always || job.config.exportSettings.include_font ? runner_font(job.runner) : std::string();
}

std::string icon_source(const EditorState* state, const Export_Job& job) {
  // Configured icon paths are relative to the project folder, as is the default icon written by
  // export_preset.
  return job.config.icon.empty() ? std::string() : Path_Join(state->projectDir, job.config.icon);
}

// Copies the package to its final place; false (logged) when it cannot.
bool place_package(EditorState* state, const Export_Job& job, const std::string& dest) {
  std::string error;
  if (copy_file(job.package, dest, &error)) return true;
  Editor_Log(state, Editor_LogLevel::Error, "Could not write %s: %s", dest.c_str(), error.c_str());
  return false;
}

// Copies the runner's UI font into `folder`/fonts as OpenSans-Regular.ttf
// (failures ignored).
void place_font(const std::string& font, const std::string& folder) {
  // A failed fonts folder or a failed copy only leaves the font out.
  if (!font.empty() && make_dirs(Path_Join(folder, "fonts")))
    copy_file(font, Path_Join(folder, std::string("fonts/") + UI_FONT));
}

}  // namespace

bool run_tool(EditorState* state, const std::string& program, const std::vector<std::string>& args) {
  const System_RunResult run = System_Run(program, args);
  if (!run.started) {
    Editor_Log(state, Editor_LogLevel::Warn, "%s: %s", program.c_str(), run.error.c_str());
    return false;
  }
  if (run.exitCode != 0) {
    Editor_Log(state, Editor_LogLevel::Error, "%s failed: %s", program.c_str(),
               std::string(Text_Trim(run.err)).c_str());
    return false;
  }
  return true;
}

Export_Output export_linux(EditorState* state, const Export_Job& job) {
  const std::string& game = job.game;
  const std::string source = icon_source(state, job);
  const std::string font = wanted_font(job, false);
  const std::vector<std::string> libraries = runner_libraries(job.runner);
  // For game "pong" the layout is outputDir/pong.AppDir with usr/bin/pong, usr/bin/game.tovek,
  // AppRun, pong.desktop, pong.png and .DirIcon.
  const std::string appDir = Path_Join(job.outputDir, game + ".AppDir");
  const std::string bin = Path_Join(appDir, "usr/bin");
  // Each fatal step logs the same message and returns an output that is not ok.
  auto fail = [&] {
    Editor_Log(state, Editor_LogLevel::Error, "Could not write the AppDir in %s", job.outputDir.c_str());
    return Export_Output{};
  };

  // The previous AppDir is removed first, so no files from an earlier export remain.
  export_remove_tree(appDir);
  if (!make_dirs(bin)) return fail();
  const std::string exe = Path_Join(bin, game);
  if (!copy_file(job.runner, exe) || !make_executable(exe)) return fail();
  // Library copy failures are ignored.
  for (const std::string& library : libraries) copy_file(library, Path_Join(bin, Path_Base(library)));
  if (!copy_file(job.package, Path_Join(bin, "game.tovek"))) return fail();
  // Unlike place_font, this keeps the font's own file name.
  if (!font.empty() && make_dirs(Path_Join(bin, "fonts")))
    copy_file(font, Path_Join(bin, "fonts/" + std::string(Path_Base(font))));
  const std::string appRun = Path_Join(appDir, "AppRun");
  if (!write_file(appRun, Export_AppRun(game)) || !make_executable(appRun)) return fail();
  write_file(Path_Join(appDir, game + ".desktop"), Export_DesktopEntry(job.config, game));

  const std::string png = Path_Join(appDir, game + ".png");
  bool iconWritten = false;
  if (!source.empty()) {
    // Exactly one 256-pixel image is expected. An unreadable icon or any other count falls back to
    // the plain icon.
    const std::vector<Icon_Image> images = Icon_Images(source, {256});
    if (images.size() == 1) {
      const std::vector<uint8_t>& bytes = images[0].png;
      iconWritten = write_file(png, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
  }
  if (!iconWritten) {
    const std::vector<uint8_t> plain = Export_PlainIcon();
    write_file(png, std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
  }
  // .DirIcon is a copy of the PNG written just above.
  copy_file(png, Path_Join(appDir, ".DirIcon"));

  // Without appimagetool the AppDir is the export: a notice, not a failure.
  if (!on_path("appimagetool")) {
    Editor_Log(state, Editor_LogLevel::Info,
               "Made the AppDir %s; no AppImage, as appimagetool is not installed (the AppDir runs with its AppRun)",
               appDir.c_str());
    return {true, appDir};
  }
  // For "pong" this is "pong-x86_64.AppImage". The tool runs through env so that ARCH is set in
  // its environment.
  const std::string appImage = Path_Join(job.outputDir, game + "-x86_64.AppImage");
  if (run_tool(state, "env", {"ARCH=x86_64", "appimagetool", appDir, appImage})) return {true, appImage};
  // A failed appimagetool still counts as success, reporting the AppDir.
  Editor_Log(state, Editor_LogLevel::Info, "No AppImage (appimagetool failed); the AppDir runs with its AppRun");
  return {true, appDir};
}

Export_Output export_windows(EditorState* state, const Export_Job& job) {
  // The program, libraries, package and font all go directly into the output folder, and the
  // folder is what gets reported.
  const std::string exe = Path_Join(job.outputDir, job.game + ".exe");
  std::string error;
  if (!copy_file(job.runner, exe, &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not copy the runner to %s: %s", exe.c_str(), error.c_str());
    return {};
  }
  for (const std::string& library : runner_libraries(job.runner))
    copy_file(library, Path_Join(job.outputDir, Path_Base(library)));
  if (!place_package(state, job, Path_Join(job.outputDir, "game.tovek"))) return {};
  place_font(wanted_font(job, false), job.outputDir);
  Editor_Log(state, Editor_LogLevel::Info,
             "%s keeps the runner's icon and version info: they're written when exporting on Windows",
             std::string(Path_Base(exe)).c_str());
  return {true, job.outputDir};
}

Export_Output Export_MacApp(EditorState* state, const Export_Job& job) {
  const std::string app = Path_Join(job.outputDir, job.game + ".app");
  // The old bundle is removed first. The make_dirs results are not checked; a missing folder shows
  // up as the runner copy failing.
  export_remove_tree(app);
  const std::string contents = Path_Join(app, "Contents");
  make_dirs(Path_Join(contents, "MacOS"));
  make_dirs(Path_Join(contents, "Resources"));
  std::string error;
  const std::string exe = Path_Join(contents, "MacOS/" + job.game);
  if (!copy_file(job.runner, exe, &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not copy the runner to %s: %s", exe.c_str(), error.c_str());
    return {};
  }
  for (const std::string& library : runner_libraries(job.runner)) {
    // Frameworks is created only when there are libraries. Repeating the call for each library
    // does nothing more.
    make_dirs(Path_Join(contents, "Frameworks"));
    copy_file(library, Path_Join(contents, "Frameworks/" + std::string(Path_Base(library))));
  }
  if (!place_package(state, job, Path_Join(contents, "Resources/game.tovek"))) return {};
  place_font(wanted_font(job, false), Path_Join(contents, "Resources"));
  bool hasIcon = false;
  if (!job.config.icon.empty()) {
    // An icon failure is only a warning; hasIcon tells Export_InfoPlist whether AppIcon.icns was
    // written.
    hasIcon = Export_WriteIcns(icon_source(state, job), Path_Join(contents, "Resources/AppIcon.icns"));
    if (!hasIcon)
      Editor_Log(state, Editor_LogLevel::Warn, "Could not make the app icon from %s", job.config.icon.c_str());
  }
  const std::string plist = Path_Join(contents, "Info.plist");
  if (!write_file(plist, Export_InfoPlist(job.config, job.game, hasIcon))) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not write %s", plist.c_str());
    return {};
  }
  return {true, app};
}

Export_Output export_web(EditorState* state, const Export_Job& job) {
  const std::string runnerDir = Path_Dir(job.runner);
  // Every file comes from the runner's folder. Only index.html is read and rewritten through
  // web_page; a missing page or any failed copy ends the export.
  for (const char* name : {"index.html", "index.js", "index.wasm", "zelc.js"}) {
    const std::string from = Path_Join(runnerDir, name);
    const std::string to = Path_Join(job.outputDir, name);
    if (std::string_view(name) == "index.html") {
      std::string page;
      if (!File_ReadAll(from, &page)) {
        Editor_Log(state, Editor_LogLevel::Error, "The web runner has no index.html (%s)", from.c_str());
        return {};
      }
      write_file(to, web_page(page, Export_GameTitle(job.config, job.game), !job.config.icon.empty()));
      continue;
    }
    std::string error;
    if (!copy_file(from, to, &error)) {
      Editor_Log(state, Editor_LogLevel::Error, "Could not copy %s: %s", from.c_str(), error.c_str());
      return {};
    }
  }
  if (!place_package(state, job, Path_Join(job.outputDir, "game.tovek"))) return {};
  // true: the Web export always carries the runner's font when there is one.
  place_font(wanted_font(job, true), job.outputDir);
  // The copied favicon matches the icon flag passed to web_page above; a failed copy is ignored.
  if (!job.config.icon.empty()) copy_file(icon_source(state, job), Path_Join(job.outputDir, "favicon.png"));
  // Editor_OpenWebExport serves this folder.
  state->webExportDir = job.outputDir;
  return {true, job.outputDir};
}
