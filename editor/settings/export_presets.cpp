/*
 * Draws the Export page's Presets section with ImGui on each frame and edits the project's
 * Export_Settings in place. export_presets_section lists the presets, keeps the global presetSel
 * within range, offers add, duplicate and remove, and passes the selected preset to preset_editor,
 * whose fields write straight into it. Both pattern lists share one text buffer; `editing` names
 * the list that has the keyboard, so the buffer is rebuilt from its list only while nobody is
 * typing into it. Each widget is tagged with Drive_Item so that test scripts can find it by name.
 */
#include "editor/settings/export_presets.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "editor/drive/test_drive.h"
#include "editor/services/game_processes.h"
#include "editor/settings/project_files.h"
#include "editor/settings/settings_window.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/project/project_config.h"

// Index into the project's presets; the section clamps it on each frame because the list can
// shrink.
int presetSel = 0;

namespace {

// The pattern list whose field has the keyboard, and the text it edits.
std::string editing;
// One buffer serves both pattern lists, because only one field can have the keyboard at a time.
char buf[2048];

void pattern_list(const std::string& id, std::vector<std::string>* list, const char* hint) {
  // The buffer is refreshed from the list except while this field is being edited; otherwise the
  // blank lines and spaces that pattern_lines drops would vanish under the cursor.
  if (editing != id) {
    std::string joined;
    for (size_t i = 0; i < list->size(); ++i) joined += (i ? "\n" : "") + (*list)[i];
    std::memset(buf, 0, sizeof buf);
    // At most sizeof buf - 1 bytes are copied and the memset zeroes the rest, so the text always
    // ends in a zero byte.
    std::memcpy(buf, joined.data(), std::min(joined.size(), sizeof buf - 1));
  }
  // Each keystroke reparses the whole buffer into the list.
  if (ImGui::InputTextMultiline(("##" + id).c_str(), buf, sizeof buf, ImVec2(-1, 54))) *list = pattern_lines(buf);
  // Activation claims the shared buffer for this list and deactivation releases it.
  if (ImGui::IsItemActivated()) editing = id;
  if (ImGui::IsItemDeactivated()) editing.clear();
  Drive_Item(id);
  // The hint shows only while the list is empty, which is when the placeholder text applies.
  if (list->empty()) UI_Tooltip(hint);
}

bool name_taken(const Export_Settings& settings, const std::string& name) {
  return std::any_of(settings.presets.begin(), settings.presets.end(),
                     [&](const Export_Preset& p) { return p.name == name; });
}

void preset_editor(EditorState* state, ProjectConfig* project, Export_Preset* p) {
  // The index into TARGETS is stored as the preset's Export_Target, so the array follows the order
  // of those values.
  static const std::string TARGETS[] = {"macos", "windows", "linux", "web"};
  // fullscreen is stored as this index: 0 follows the project setting, 1 is on and 2 is off.
  static const std::string FULLSCREEN[] = {"Project setting", "On", "Off"};
  const Export_Settings& e = project->exportSettings;
  UI_PropLabel("Name");
  text_field("settings.preset-name", &p->name, "");
  UI_PropLabel("Platform");
  bool changed = false;
  const int target = UI_Combo("settings.preset-platform", int(p->target), TARGETS, false, &changed);
  if (changed) p->target = Export_Target(target);
  UI_PropLabel("Executable Name");
  // The placeholder shows what an empty field falls back to: the export settings' executable name,
  // else the project's default name.
  text_field("settings.preset-exe", &p->executable,
             (e.executable.empty() ? export_default_name(*project) : e.executable).c_str());
  UI_PropLabel("Output Folder");
  std::string folder = e.output_dir;
  // Without an output folder in the export settings, the folder sits beside the project:
  // "/work/game/" gives "/work/game_standalone", and the preset's placeholder then adds "/" and
  // its safe name.
  if (folder.empty()) {
    std::string dir = state->projectDir;
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    folder = dir + "_standalone";
  }
  folder_field(state, "settings.preset-dir", &p->output_dir,
               Text_Format("%s/%s", folder.c_str(), export_safe_name(p->name).c_str()).c_str());
  UI_PropLabel("Version");
  text_field("settings.preset-version", &p->version, Text_Format("project: %s", project->version.c_str()).c_str());
  UI_PropLabel("Icon");
  const std::string current = p->icon.empty() ? "None" : p->icon;
  if (ImGui::BeginCombo("##preset_icon", current.c_str())) {
    if (ImGui::Selectable("None", p->icon.empty())) p->icon.clear();
    Drive_Item("pick:None");
    for (std::string_view png : Editor_ListProjectFiles(state, "", {".png"})) {
      const std::string path(png);
      if (ImGui::Selectable(path.c_str(), p->icon == path)) p->icon = path;
      Drive_Item("pick:" + path);
    }
    ImGui::EndCombo();
  }
  Drive_Item("settings.preset-icon");
  UI_Tooltip("None = the project's icon");
  UI_PropLabel("Window Title");
  text_field("settings.preset-title", &p->window_title, Text_Format("project: %s", project->title.c_str()).c_str());
  UI_PropLabel("Window Size");
  int size[2] = {int(int32_t(p->window_width)), int(int32_t(p->window_height))};
  if (ImGui::DragInt2("##presetsize", size, 1, 0, 8192, "%d")) {
    // Drag values below zero are stored as 0, which means the project's window size.
    p->window_width = std::max(size[0], 0);
    p->window_height = std::max(size[1], 0);
  }
  Drive_Item("settings.preset-size");
  UI_Tooltip("0 x 0 = the project's window size");
  UI_PropLabel("Fullscreen");
  changed = false;
  const int fs = UI_Combo("settings.preset-fullscreen", int(p->fullscreen), FULLSCREEN, false, &changed);
  if (changed) p->fullscreen = fs;
  UI_PropLabel("Include");
  pattern_list("settings.preset-include", &p->include, "everything (or one pattern per line: scenes, textures/*.png)");
  UI_PropLabel("Exclude");
  pattern_list("settings.preset-exclude", &p->exclude, "one pattern per line: *.psd, raw/, levels/test_*");
  UI_PropLabel("Debug");
  ImGui::Checkbox("##presetdebug", &p->debug);
  Drive_Item("settings.preset-debug");
  UI_Tooltip("Use the debug runner (debug info; a console window on Windows)");
  UI_PropLabel("");
  if (ImGui::Button("\uF187  Save and Export This Preset##settings.export-preset")) {
    const int which = presetSel;
    // The export runs only when the save succeeded and an export procedure is installed, and it is
    // given the selected preset's index.
    if (settings_save(state) && procsExportStandalone) procsExportStandalone(state, false, which);
  }
  Drive_Item("settings.export-preset");
}

}  // namespace

// Splits the text at each '\n', drops a trailing '\r' and blanks around each line, and skips empty
// lines: "a\r\n  b \n\n" gives ["a", "b"].
std::vector<std::string> pattern_lines(std::string_view text) {
  std::vector<std::string> out;
  size_t at = 0;
  // Using <= lets a last line without a newline be read; after a trailing newline the extra pass
  // sees an empty line, which is skipped.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Text_Trim(line);
    if (!line.empty()) out.emplace_back(line);
    at = end + 1;
  }
  return out;
}

void preset_add(Export_Settings* settings, Export_Target target) {
  const std::string word = Export_TargetName(target);
  std::string name = word;
  // Numbers start at 2: when the word and the word + " 2" are both taken, the new preset gets "
  // 3".
  for (int n = 2; name_taken(*settings, name); ++n) name = word + " " + std::to_string(n);
  Export_Preset p;
  p.name = name;
  p.target = target;
  settings->presets.push_back(std::move(p));
  presetSel = int(settings->presets.size()) - 1;
}

void presets_from_targets(Export_Settings* settings) {
  for (const Export_Preset& effective : Export_EffectivePresets(settings)) {
    Export_Preset p;
    p.name = effective.name;
    p.target = effective.target;
    settings->presets.push_back(std::move(p));
  }
  // The selection returns to the first preset, since the old index meant nothing while the list
  // was empty.
  presetSel = 0;
}

void export_presets_section(EditorState* state, ProjectConfig* project) {
  Export_Settings& e = project->exportSettings;
  ImGui::SeparatorText("Presets");
  if (e.presets.empty()) {
    UI_DimText("One export per target above. Presets give each platform (or a demo / debug build) its own settings.");
    if (ImGui::Button("\uF067  Use Presets##settings.preset-convert")) presets_from_targets(&e);
    Drive_Item("settings.preset-convert");
    return;
  }
  // Clamped every frame so the index stays valid after the list shrinks.
  presetSel = std::clamp(presetSel, 0, int(e.presets.size()) - 1);
  for (size_t i = 0; i < e.presets.size(); ++i) {
    const Export_Preset& p = e.presets[i];
    // The "##preset" index keeps ImGui IDs unique when two presets share a name, as Duplicate can
    // produce.
    const std::string label = Text_Format("%s  (%s%s)##preset%d", p.name.c_str(), Export_TargetName(p.target),
                                          p.debug ? ", debug" : "", int(i));
    if (ImGui::Selectable(label.c_str(), int(i) == presetSel)) presetSel = int(i);
    Drive_Item("settings.preset:" + p.name);
  }
  if (ImGui::BeginCombo("##addpreset", "\uF067  Add Preset", ImGuiComboFlags_NoArrowButton)) {
    for (int t = 0; t < EXPORT_TARGET_COUNT; ++t) {
      const char* word = Export_TargetName(Export_Target(t));
      if (ImGui::Selectable(word)) preset_add(&e, Export_Target(t));
      Drive_Item(Text_Format("pick:%s", word));
    }
    ImGui::EndCombo();
  }
  Drive_Item("settings.preset-add");
  ImGui::SameLine();
  if (ImGui::Button("\uF0C5  Duplicate##settings.preset-dup")) {
    // The " copy" suffix is not made unique, so duplicating the same preset twice gives two
    // presets with the same name.
    Export_Preset copy = Export_Preset_Clone(&e.presets[size_t(presetSel)]);
    copy.name += " copy";
    e.presets.push_back(std::move(copy));
    presetSel = int(e.presets.size()) - 1;
  }
  Drive_Item("settings.preset-dup");
  ImGui::SameLine();
  if (ImGui::Button("\uF1F8  Remove##settings.preset-remove")) {
    // The last preset is removed when the selection is at the end; the clamp below moves the
    // selection back onto the list.
    e.presets.erase(e.presets.begin() + presetSel);
    // Removing the last preset leaves the section undrawn for this frame; the next frame shows the
    // empty state with "Use Presets".
    if (e.presets.empty()) return;
    presetSel = std::clamp(presetSel, 0, int(e.presets.size()) - 1);
  }
  Drive_Item("settings.preset-remove");
  // Scoping the editor's IDs by the selected index keeps widget state such as an active text field
  // from carrying over to another preset.
  ImGui::PushID(presetSel);
  if (UI_BeginProps("##preset")) {
    preset_editor(state, project, &e.presets[size_t(presetSel)]);
    ImGui::EndTable();
  }
  ImGui::PopID();
}
