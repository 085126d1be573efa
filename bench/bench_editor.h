#pragma once
// What the editor benchmarks set up alike: a private copy of the demo project
// and the GUI context with the editor's fonts, theme and backend. The target
// defines TOVEK_SOURCE_DIR and TOVEK_EDITOR_DIR.

#include <unistd.h>

#include <filesystem>
#include <string>

#include <imgui.h>

#include "editor/lib/imgui/imgui_impl_raylib.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/ui_style.h"

// The demo project copied once under the temporary folder, in a folder named
// `prefix` and the process id (the caller removes it at the end).
inline std::filesystem::path Bench_DemoCopy(const char* prefix) {
  namespace fs = std::filesystem;
  static fs::path dir = [prefix] {
    fs::path d = fs::temp_directory_path() / (prefix + std::to_string(getpid()));
    fs::remove_all(d);
    fs::copy(fs::path(TOVEK_SOURCE_DIR) / "assets/demo_project", d, fs::copy_options::recursive);
    return d;
  }();
  return dir;
}

inline void Bench_GuiStart() {
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  GuiFonts_Load(TOVEK_EDITOR_DIR);
  UI_ApplyTheme();
  imgui_impl_raylib::init();
}

inline void Bench_GuiStop() {
  imgui_impl_raylib::shutdown();
  ImGui::DestroyContext();
}
