/*
 * Opens the native file and folder pickers for importing, remembers where the user picked from,
 * and hands the chosen paths to Asset_ImportFiles. The pickers answer through
 * import_files_dialog_done and import_dialog_done. AssetImport_Render draws the Import Results
 * window while the importer keeps its report open. It lists failed entries first and closes the
 * report when the user presses Close. wasOpen makes the window re-centre and resize each time it
 * opens again.
 */
#include "editor/assets/import_dialog.h"

#include <imgui.h>

#include <algorithm>

#include "editor/shell/icons.h"
#include "editor/assets/asset_import.h"
#include "editor/assets/plugin_importers.h"
#include "editor/drive/test_drive.h"
#include "editor/services/native_dialog.h"
#include "editor/settings/recent_dirs.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

namespace {

// The previous frame's open state, so position and width are forced only on the first frame of
// each opening.
bool wasOpen = false;

// When Path_Base gives nothing, "." is shown so the row is not blank.
std::string report_last_element(std::string_view path) {
  const std::string_view base = Path_Base(path);
  return base.empty() ? std::string(".") : std::string(base);
}

void entry_row(const Import_Report_Entry& e) {
  // Both tables are indexed by the numeric status: 0 imported, 1 skipped, 2 failed, which is how
  // the subtitle's counts read it too.
  static const char* icons[] = {"\uF058", "\uF05A", "\uF057"};
  const ImVec4 colours[] = {UI_SUCCESS, UI_TEXT_FAINT, UI_DANGER};
  const int s = int(e.status);
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::TextColored(colours[s], "%s", icons[s]);
  ImGui::SameLine();
  ImGui::TextUnformatted(report_last_element(e.source).c_str());
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", e.source.c_str());
  ImGui::TableSetColumnIndex(1);
  if (e.status == Import_Status::Failed) {
    ImGui::PushStyleColor(ImGuiCol_Text, UI_DANGER);
    ImGui::TextWrapped("%s", e.message.c_str());
    ImGui::PopStyleColor();
  } else if (e.status == Import_Status::Skipped) {
    ImGui::TextColored(UI_TEXT_DIM, "%s - %s", e.target.c_str(), e.message.c_str());
  } else {
    ImGui::TextUnformatted(e.target.c_str());
    if (!e.message.empty()) {
      ImGui::SameLine();
      ImGui::TextColored(UI_TEXT_DIM, "%s", e.message.c_str());
    }
  }
}

}  // namespace

void Asset_OpenImportDialog(EditorState* state, const std::vector<std::string>& extensions, const std::string& title) {
  Dialog_Options options;
  options.title = title;
  options.filterName = "Assets";
  options.extensions = extensions;
  // When no extensions are named, the built-in list is used, plus the extensions of every running
  // plugin importer.
  if (options.extensions.empty()) {
    options.extensions.assign(std::begin(IMPORT_EXTENSIONS), std::end(IMPORT_EXTENSIONS));
    for (const std::string& ext : PluginImporters_Exts()) options.extensions.push_back(ext);
  }
  options.multiple = true;
  options.startFolder = Editor_StartDir(Dir_Purpose::Import, "");
  NativeDialog_Open(state, options, import_files_dialog_done);
}

void Asset_OpenImportFolderDialog(EditorState* state) {
  Dialog_Options options;
  options.title = "Import Folder";
  options.folder = true;
  options.startFolder = Editor_StartDir(Dir_Purpose::Import, "");
  NativeDialog_Open(state, options, import_dialog_done);
}

void import_files_dialog_done(EditorState* state, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  Editor_RememberDir(state, Dir_Purpose::Import, paths.front(), false);
  Asset_ImportFiles(state, paths);
}

void import_dialog_done(EditorState* state, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  // The folder dialog remembers the picked folder's parent rather than the folder itself.
  Editor_RememberDir(state, Dir_Purpose::Import, Path_Dir(Path_Clean(paths.front())), true);
  Asset_ImportFiles(state, paths);
}

void AssetImport_Render(EditorState*) {
  if (!AssetImport_ResultsOpen()) {
    wasOpen = false;
    return;
  }
  if (!wasOpen) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // ImGuiCond_Always applies only on the opening frame, so the user can move the window
    // afterwards. A height of 0 leaves the height to AlwaysAutoResize.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(620, 0), ImGuiCond_Always);
    wasOpen = true;
  }
  bool open = true;
  if (!ImGui::Begin("Import Results###ImportResults", &open,
                    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::End();
    return;
  }
  Drive_Window("import");
  const auto& report = AssetImport_Report();
  int counts[3] = {0, 0, 0};
  for (const Import_Report_Entry& e : report) ++counts[int(e.status)];
  std::string subtitle = std::to_string(counts[0]) + " imported, " + std::to_string(counts[2]) + " failed";
  // The skipped count appears only when there is at least one.
  if (counts[1] >= 1) subtitle += ", " + std::to_string(counts[1]) + " already in the project";
  UI_PanelTitle(ICON_APPLY, "Import Results", subtitle, 0);
  ImGui::Dummy(ImVec2(0, 4));
  // Each row takes 26 pixels, plus 8, capped at 360. Ten rows give 268; thirteen give 346;
  // fourteen or more hit the cap and scroll.
  const float height = std::min(26.0f * float(report.size()) + 8, 360.0f);
  if (ImGui::BeginTable("##import_results", 2,
                        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp |
                            ImGuiTableFlags_ScrollY,
                        ImVec2(600, height))) {
    ImGui::TableSetupColumn("file", ImGuiTableColumnFlags_WidthStretch, 0.45f);
    ImGui::TableSetupColumn("result", ImGuiTableColumnFlags_WidthStretch, 0.55f);
    // Two passes put failures at the top without reordering the report itself.
    for (const Import_Report_Entry& e : report)
      if (e.status == Import_Status::Failed) entry_row(e);
    for (const Import_Report_Entry& e : report)
      if (e.status != Import_Status::Failed) entry_row(e);
    ImGui::EndTable();
  }
  ImGui::Dummy(ImVec2(0, 4));
  std::string supported;
  for (std::string_view ext : IMPORT_EXTENSIONS) supported += (supported.empty() ? "" : ", ") + std::string(ext);
  ImGui::TextColored(UI_TEXT_DIM, "Supported: %s", supported.c_str());
  // Right-aligns the 96-pixel Close button.
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 96);
  if (UI_PrimaryButton("Close", "import.close", ImVec2(96, 0))) open = false;
  ImGui::End();
  // With no title bar there is no close box, so only the Close button clears open.
  if (!open) AssetImport_CloseResults();
}
