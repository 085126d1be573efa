// The Settings window's Project tab: its navigation and the pages General,
// Input, Video, Audio, Export, Globals and Accessibility over the working
// copy of the project configuration.

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/drive/test_drive.h"
#include "editor/services/game_processes.h"
#include "editor/settings/export_presets.h"
#include "editor/settings/project_files.h"
#include "editor/settings/project_input.h"
#include "editor/settings/settings_window.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/input/accessibility.h"
#include "engine/input/input_bindings.h"

namespace {

// A combo over project paths; "None" stores an empty path when offered.
void path_picker(const std::string& id, std::string* value, const std::vector<std::string_view>& paths, bool none) {
  // The "##" prefix hides the label, so the id only keys the widget. The preview reads "None" for
  // an empty value even when None is not offered.
  const std::string gui = "##" + id;
  if (ImGui::BeginCombo(gui.c_str(), value->empty() ? "None" : value->c_str())) {
    if (none && ImGui::Selectable("None", value->empty())) value->clear();
    if (none) Drive_Item("pick:None");
    for (std::string_view p : paths) {
      // Copied because Selectable needs a null-terminated string, and a view need not end in one.
      const std::string path(p);
      if (ImGui::Selectable(path.c_str(), *value == path)) *value = path;
      Drive_Item("pick:" + path);
    }
    ImGui::EndCombo();
  }
  Drive_Item(id);
}

void project_general(EditorState* state) {
  ProjectConfig& p = st.project;
  if (UI_SectionHeader("Project", true) && UI_BeginProps("##general")) {
    UI_PropLabel("Name");
    text_field("settings.name", &p.name, "");
    UI_PropLabel("Version");
    text_field("settings.version", &p.version, "");
    UI_PropLabel("Language");
    text_field("settings.language", &p.language, "the first in locale/*.csv");
    UI_Tooltip("Starting language for texts from the locale/ tables (scripts: Locale.set)");
    UI_PropLabel("Startup Scene");
    // Leaves 110 pixels for the 104-wide Use Current button and its 6-pixel gap.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 110);
    if (ImGui::BeginCombo("##startup", p.initial_scene.empty() ? "None" : p.initial_scene.c_str())) {
      // Only scenes already in the project's list can be picked here.
      for (const std::string& scene : p.scenes) {
        if (ImGui::Selectable(scene.c_str(), scene == p.initial_scene)) p.initial_scene = scene;
        Drive_Item("pick:" + scene);
      }
      ImGui::EndCombo();
    }
    Drive_Item("settings.startup");
    ImGui::SameLine(0, 6);
    // Does nothing without an open scene. Otherwise it makes the open scene the startup scene and
    // adds it to the scene list if it is missing.
    if (ImGui::Button("Use Current##settings.use-current", ImVec2(104, 0)) && !state->scenePath.empty()) {
      p.initial_scene = state->scenePath;
      ensure_scene_listed(&p, state->scenePath);
    }
    Drive_Item("settings.use-current");
    UI_PropLabel("Icon");
    // The views come from the project-file cache and stay valid through this frame, because a
    // rescan retires replaced lists instead of freeing them.
    path_picker("settings.icon", &p.icon, Editor_ListProjectFiles(state, "", {".png"}), true);
    UI_Tooltip("PNG used as the game window's icon and the exported app's (512x512 or 1024x1024 works best)");
    ImGui::EndTable();
  }
  if (UI_SectionHeader("Physics", true) && UI_BeginProps("##physics")) {
    UI_PropLabel("Gravity");
    ImGui::DragFloat2("##gravity", &p.gravity.x, 1, -5000, 5000, "%.0f");
    Drive_Item("settings.gravity");
    UI_PropLabel("");
    if (ImGui::Button("Zero-G##settings.zero-g")) p.gravity = {0, 0};
    Drive_Item("settings.zero-g");
    ImGui::SameLine();
    if (ImGui::Button("Earth (0, 980)##settings.earth-g")) p.gravity = {0, 980};
    Drive_Item("settings.earth-g");
    check_row("Show Colliders", "settings.debug-draw", &p.debug_draw,
              "Draw collision shapes, joints and areas while the game runs (debugging). The editor's viewport shows "
              "them either way; scripts: Physics.set_debug_draw(false)");
    ImGui::EndTable();
  }
  if (UI_SectionHeader("Collision Layers", false) && UI_BeginProps("##layers")) {
    // Layers are shown 1-based while `layers` is 0-based: Layer 1 edits layers[0].
    for (int n = 1; n <= PROJECT_LAYER_COUNT; ++n) {
      UI_PropLabel(Text_Format("Layer %d", n));
      text_field(Text_Format("settings.layer:%d", n), &p.layers[size_t(n - 1)], "unnamed");
    }
    ImGui::EndTable();
  }
  if (UI_SectionHeader("Scenes", true)) {
    UI_DimText("Scenes included in the game (and in exported packages).");
    int removed = -1;
    for (size_t i = 0; i < p.scenes.size(); ++i) {
      ImGui::PushID(int(i));
      ImGui::AlignTextToFramePadding();
      // The startup scene is marked by comparing each entry with initial_scene.
      ImGui::Text("\uE131  %s%s", p.scenes[i].c_str(), p.scenes[i] == p.initial_scene ? "   (startup)" : "");
      ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 28);
      // The path in the id gives each scene's remove button its own name.
      if (clear_button("\uF00D", "settings.remove:" + p.scenes[i], "Remove from project", 24)) removed = int(i);
      ImGui::PopID();
    }
    // Erased after the loop so indices stay valid while the list is drawn. Removing the startup
    // scene leaves initial_scene unchanged.
    if (removed >= 0) p.scenes.erase(p.scenes.begin() + removed);
    const std::string& current = state->scenePath;
    // The add button appears only while a scene is open and not yet listed.
    if (!current.empty() && std::find(p.scenes.begin(), p.scenes.end(), current) == p.scenes.end()) {
      if (ImGui::Button(Text_Format("\uF067  Add %s##settings.add-current", current.c_str()).c_str()))
        ensure_scene_listed(&p, current);
      Drive_Item("settings.add-current");
    }
  }
}

void project_video(EditorState*) {
  ProjectConfig& p = st.project;
  if (!UI_BeginProps("##video")) return;
  UI_PropLabel("Window Title");
  text_field("settings.title", &p.title, "");
  UI_PropLabel("Window Size");
  // The stored sizes pass through int32_t before the int widget edits them.
  int size[2] = {int(int32_t(p.width)), int(int32_t(p.height))};
  // The drag keeps both sizes in 160..7680. The comma operator stores both values only when either
  // one changed.
  if (ImGui::DragInt2("##winsize", size, 1, 160, 7680, "%d px")) p.width = size[0], p.height = size[1];
  Drive_Item("settings.window-size");
  UI_PropLabel("Virtual Resolution");
  float res[2] = {p.virtual_width, p.virtual_height};
  // Same range as the window size, kept as floats.
  if (ImGui::DragFloat2("##vres", res, 1, 160, 7680, "%.0f")) p.virtual_width = res[0], p.virtual_height = res[1];
  Drive_Item("settings.virtual-res");
  UI_Tooltip("The resolution the game draws at; it is scaled to fit the window or the screen (fullscreen), with bars "
             "where the shapes differ");
  UI_PropLabel("Target FPS");
  int fps = int(int32_t(p.target_fps));
  // Written back only when the slider moved, so merely showing the page does not clamp a stored
  // rate outside 30..240.
  if (ImGui::SliderInt("##fps", &fps, 30, 240, "%d")) p.target_fps = fps;
  Drive_Item("settings.fps");
  check_row("Fullscreen", "settings.fullscreen", &p.fullscreen,
            "Cover the whole screen at its own resolution (the game is scaled to it). Scripts: "
            "Engine.set_fullscreen(true)");
  check_row("Sharp Pixels", "settings.sharp-scaling", &p.sharp_scaling,
            "Scale the game to the window nearest-neighbour - crisp pixel art; off: smooth");
  check_row("Integer Scaling", "settings.integer-scaling", &p.integer_scaling,
            "Scale by a whole number (2x, 3x...) with bars around: every game pixel the same size on screen");
  check_row("Pixel Snap", "settings.pixel-snap", &p.pixel_snap,
            "The camera and sprites sit on whole game pixels: no shimmering or uneven pixels");
  // Smooth Camera is greyed out without Pixel Snap, but its stored value is kept.
  ImGui::BeginDisabled(!p.pixel_snap);
  check_row("Smooth Camera", "settings.smooth-camera", &p.smooth_camera,
            "With Pixel Snap: keep the camera's sub-pixel motion when scaling up (slow pans glide instead of "
            "stepping a game pixel at a time); UI layers stay put");
  ImGui::EndDisabled();
  check_row("VSync", "settings.vsync", &p.vsync);
  check_row("Resizable Window", "settings.resizable", &p.resizable);
  check_row("Anti-aliasing (MSAA 4x)", "settings.msaa", &p.msaa);
  check_row("High-DPI", "settings.high-dpi", &p.high_dpi, "Render at the display's native pixel density");
  ImGui::EndTable();
}

void project_audio(EditorState*) {
  ProjectConfig& p = st.project;
  if (!UI_BeginProps("##audio")) return;
  auto vol = [](const char* id, const char* label, float* value) {
    UI_PropLabel(label);
    // Volumes are stored as fractions and edited as percentages: 0.8 shows as 80%, and dragging to
    // 65 stores 0.65. Only a change writes back, so an untouched value is never rounded through
    // the percentage.
    float percent = *value * 100;
    if (ImGui::SliderFloat(Text_Format("##%s", id).c_str(), &percent, 0, 100, "%.0f%%")) *value = percent / 100;
    Drive_Item(id);
  };
  vol("settings.master-volume", "Master Volume", &p.master_volume);
  vol("settings.music-volume", "Music", &p.music_volume);
  vol("settings.sfx-volume", "Sound Effects", &p.sfx_volume);
  UI_PropLabel("");
  UI_DimText("Music and sound nodes play at their own volume times these.");
  ImGui::EndTable();
}

void project_export(EditorState* state) {
  Export_Settings& e = st.project.exportSettings;
  if (UI_BeginProps("##export")) {
    UI_PropLabel("Executable Name");
    text_field("settings.export-name", &e.executable, export_default_name(st.project).c_str());
    UI_PropLabel("Output Folder");
    std::string project = state->projectDir;
    // A trailing slash is dropped so the hint names a sibling folder: "/games/demo/" gives
    // "/games/demo_standalone".
    if (!project.empty() && project.back() == '/') project.pop_back();
    folder_field(state, "settings.export-dir", &e.output_dir, Text_Format("%s_standalone", project.c_str()).c_str());
    if (e.presets.empty()) {
      UI_PropLabel("Targets");
      static const std::pair<const char*, Export_Target> TARGETS[] = {{"macos", Export_Target::MacOS},
                                                                      {"windows", Export_Target::Windows},
                                                                      {"linux", Export_Target::Linux},
                                                                      {"web", Export_Target::Web}};
      for (const auto& [word, target] : TARGETS) {
        // `targets` is a bit set. Each checkbox tests, sets or clears only its own target's bit.
        bool on = (e.targets & Export_TargetBit(target)) != 0;
        // The enum value in the id keeps the four checkbox ids apart.
        if (ImGui::Checkbox(Text_Format("%s##tgt%d", word, int(target)).c_str(), &on)) {
          if (on) e.targets |= Export_TargetBit(target);
          else e.targets &= ~Export_TargetBit(target);
        }
        Drive_Item(Text_Format("settings.target:%s", word));
        ImGui::SameLine();
      }
      ImGui::NewLine();
    }
    check_row("Compress Package", "settings.compress", &e.compress);
    check_row("Include UI Font", "settings.include-font", &e.include_font);
    ImGui::EndTable();
  }
  export_presets_section(state, &st.project);
  ImGui::Dummy(ImVec2(0, 6));
  // With two or more presets, the button reads "Save and Export All".
  const char* all = st.project.exportSettings.presets.size() >= 2 ? " All" : "";
  // Export starts only after settings_save returns true, and only when the export hook is set.
  if (UI_PrimaryButton(Text_Format("\uF0C7  Save and Export%s", all), "settings.export-now") && settings_save(state)) {
    if (procsExportStandalone) procsExportStandalone(state, false, -1);  // every preset
  }
}

void project_globals(EditorState* state) {
  UI_SectionHeader("Global Scripts", true);
  UI_DimText("Each script is loaded once, before any scene. The table it returns is a Lua global");
  UI_DimText("with this name in every script, kept across scene changes. Its ready(self) runs");
  UI_DimText("when the game starts and update(self, dt) every frame.");
  ImGui::Dummy(ImVec2(0, 4));
  // Listed once per frame and shared by every row's picker and by the Add button.
  const std::vector<std::string_view> scripts = Editor_ListProjectFiles(state, "", {".lua"});
  auto& globals = st.project.globals;
  // With no globals the table is skipped, leaving only the Add button.
  if (!globals.empty() && ImGui::BeginTable("##globals", 3, ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("Script", ImGuiTableColumnFlags_WidthStretch, 1.6f);
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 30);
    ImGui::TableHeadersRow();
    int removed = -1;
    for (size_t i = 0; i < globals.size(); ++i) {
      ImGui::PushID(int(i));
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      text_field(Text_Format("settings.global-name:%d", int(i)), &globals[i].name, "Name");
      // Checked every frame against the earlier rows only, so a duplicate name is flagged on its
      // later row.
      const std::string problem = global_name_problem(globals, i);
      if (!problem.empty()) {
        ImGui::TextColored(UI_DANGER, "\uF071  %s", problem.c_str());
        Drive_Item(Text_Format("settings.global-problem:%d", int(i)));
      }
      ImGui::TableSetColumnIndex(1);
      ImGui::SetNextItemWidth(-1);
      path_picker(Text_Format("settings.global-script:%d", int(i)), &globals[i].script, scripts, false);
      ImGui::TableSetColumnIndex(2);
      if (clear_button("\uF00D", Text_Format("settings.global-remove:%d", int(i)), "Remove", 24)) removed = int(i);
      ImGui::PopID();
    }
    ImGui::EndTable();
    // Erased after EndTable, so the loop's indices stay valid.
    if (removed >= 0) globals.erase(globals.begin() + removed);
  }
  if (ImGui::Button("\uF067  Add Global##settings.global-add")) {
    // The views are copied into strings for global_add.
    std::vector<std::string> list(scripts.begin(), scripts.end());
    global_add(&globals, list);
  }
  Drive_Item("settings.global-add");
  UI_Tooltip("Or right-click a script in the Assets panel > Make Global");
}

void project_accessibility(EditorState*) {
  const Access_Settings read = ProjectConfig_Accessibility(&st.project);
  // The widgets edit this copy; `read` stays as it was, for the comparison below.
  Access_Settings a = read;
  if (UI_BeginProps("##access")) {
    UI_PropLabel("UI Scale");
    ImGui::SliderFloat("##acc_ui", &a.uiScale, 0.5f, 3, "%.2fx");
    Drive_Item("settings.acc-ui-scale");
    UI_Tooltip("Top-level UI elements grow around the screen corner / edge / centre they're nearest to");
    UI_PropLabel("Colour Filter");
    static const std::string MODES[] = {"Off", "Protanopia", "Deuteranopia", "Tritanopia"};
    bool changed = false;
    // The combo index is used as the Colorblind_Mode value, so MODES must follow that enum's
    // order.
    const int mode = UI_Combo("settings.acc-colorblind", int(a.colorblind), MODES, false, &changed);
    if (changed) a.colorblind = Colorblind_Mode(mode);
    UI_Tooltip("Corrects the picture for players with that colour vision deficiency (View > Colour Vision previews "
               "how they see the scene)");
    UI_PropLabel("Filter Strength");
    ImGui::SliderFloat("##acc_cbs", &a.colorblindStrength, 0, 1, "%.2f");
    check_row("Subtitles", "settings.acc-subtitles", &a.subtitles,
              "Spoken lines on the subtitle track (dialogue in Subtitles mode, Subtitles.show)");
    check_row("Sound Captions", "settings.acc-captions", &a.captions,
              "Sounds' captions on the subtitle track (a Sound / Music node's Caption)");
    UI_PropLabel("Subtitle Size");
    ImGui::SliderFloat("##acc_ss", &a.subtitleScale, 0.5f, 3, "%.2fx");
    UI_PropLabel("Subtitle Backdrop");
    ImGui::SliderFloat("##acc_sb", &a.subtitleBackground, 0, 1, "%.2f");
    UI_PropLabel("Screen Shake");
    ImGui::SliderFloat("##acc_shake", &a.screenShake, 0, 2, "%.2fx");
    Drive_Item("settings.acc-shake");
    UI_Tooltip("Scales every camera shake and trauma (0 = no shake)");
    ImGui::EndTable();
  }
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  ImGui::TextWrapped("The defaults every player starts with. Players change theirs in the game - see the "
                     "Accessibility Menu script template.");
  ImGui::PopStyleColor();
  // Written back only when a field changed, so the configuration is not rewritten every frame
  // while the page is open.
  const bool same = a.uiScale == read.uiScale && a.colorblind == read.colorblind &&
                    a.colorblindStrength == read.colorblindStrength && a.subtitles == read.subtitles &&
                    a.captions == read.captions && a.subtitleScale == read.subtitleScale &&
                    a.subtitleBackground == read.subtitleBackground && a.screenShake == read.screenShake;
  if (!same) ProjectConfig_SetAccessibility(&st.project, a);
}

bool lua_name_char(unsigned char c, bool first) {
  // ASCII letters and '_' are valid anywhere, digits only after the first character. Any byte
  // above 127 is refused.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') return true;
  return !first && c >= '0' && c <= '9';
}

// The file name without ".lua" as an identifier: other characters become
// "_", a leading digit gets "_" before it; "Global" when nothing is left.
std::string default_global_name(std::string_view script) {
  // The part after the last '/' is the file name; a path without a '/' is used whole.
  std::string_view name = script.substr(script.rfind('/') == std::string_view::npos ? 0 : script.rfind('/') + 1);
  if (name.ends_with(".lua")) name.remove_suffix(4);
  std::string out;
  for (char c : name) out += lua_name_char((unsigned char)c, false) ? c : '_';
  // Example: "scripts/2d-tools.lua" becomes "2d-tools", then "2d_tools", then "_2d_tools".
  if (!out.empty() && out[0] >= '0' && out[0] <= '9') out.insert(out.begin(), '_');
  // An empty name or one made only of underscores gives "Global": "scripts/__.lua" yields
  // "Global".
  if (out.find_first_not_of('_') == std::string::npos) return "Global";
  return out;
}

}  // namespace

void ensure_scene_listed(ProjectConfig* project, const std::string& path) {
  // Adding a path twice leaves a single entry; new scenes go to the end.
  if (std::find(project->scenes.begin(), project->scenes.end(), path) == project->scenes.end())
    project->scenes.push_back(path);
}

std::string global_name_problem(const std::vector<Global_Script>& globals, size_t index) {
  const std::string& name = globals[index].name;
  std::string problem;
  if (name.empty()) problem = "Not a valid Lua name (letters, digits, _)";
  // The loop stops at the first bad character. Position 0 may not be a digit, so "1up" is refused
  // while "up1" passes.
  for (size_t i = 0; i < name.size() && problem.empty(); ++i) {
    if (!lua_name_char((unsigned char)name[i], i == 0)) problem = "Not a valid Lua name (letters, digits, _)";
  }
  // Only earlier entries are compared, byte for byte. With two globals named "Save", the first
  // passes and the second reports the clash, which wins over an invalid-name message.
  for (size_t i = 0; i < index; ++i) {
    if (globals[i].name == name) return "Another global has this name";
  }
  return problem;
}

void global_add(std::vector<Global_Script>* globals, const std::vector<std::string>& scripts) {
  std::string script;
  // Picks the first script that no global uses, or one whose first user has an empty name.
  // Example: scripts "a.lua" and "b.lua", with a global named "A" on "a.lua", give a new global
  // "b" on "b.lua".
  for (const std::string& file : scripts) {
    const auto user = std::find_if(globals->begin(), globals->end(),
                                   [&](const Global_Script& g) { return g.script == file; });
    if (user == globals->end() || user->name.empty()) {
      script = file;
      break;
    }
  }
  // When every script is taken, the first one is used again. With no scripts, the new global gets
  // no script and the name "Global".
  if (script.empty() && !scripts.empty()) script = scripts.front();
  globals->push_back(Global_Script{script.empty() ? "Global" : default_global_name(script), script});
}

void settings_project(EditorState* state, float height) {
  static const char* const PAGES[] = {"General", "Input", "Video", "Audio", "Export", "Globals", "Accessibility"};
  ImGui::BeginChild("##proj_nav", ImVec2(170, height));
  // 7 is the number of entries in PAGES; the nav writes the chosen index to projectPage.
  settings_nav("project", PAGES, 7, &st.projectPage);
  ImGui::EndChild();
  ImGui::SameLine(0, 16);
  ImGui::BeginChild("##proj_body", ImVec2(0, height));
  // The cases follow the order of PAGES; an index outside 0..6 draws an empty body.
  switch (st.projectPage) {
    case 0: project_general(state); break;
    case 1: project_input(state); break;
    case 2: project_video(state); break;
    case 3: project_audio(state); break;
    case 4: project_export(state); break;
    case 5: project_globals(state); break;
    case 6: project_accessibility(state); break;
    default: break;
  }
  ImGui::EndChild();
}
