/*
 * Draws the inspector section of an LDtk level node: the .ldtk project file, buttons that open it
 * in the Level tab or in LDtk, and the world, level and world-mode rows. The project is resolved
 * to a full path before it is handed to LdtkLevelNode_SetProject. The rows after the buttons need
 * the loaded project and are skipped while `node->project` is null. Ldtk_LevelCombo is public so
 * other panels can reuse the same level picker.
 */
#include "editor/inspector/inspector_fields.h"
#include "editor/inspector/inspector_ldtk.h"

#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/panels/bottom_panel.h"
#include "editor/shell/action_seams.h"
#include "editor/scene/scene_history.h"
#include "editor/settings/file_ops.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/project/project_apply.h"

namespace {

void world_row(EditorState* state, LdtkLevelNode* node, LdtkProject* project) {
  // The world row is hidden when the project has one world or none.
  if (project->worlds.size() <= 1) return;
  std::vector<std::string> names;
  int current = 0;
  for (size_t i = 0; i < project->worlds.size(); ++i) {
    names.emplace_back(project->worlds[i].identifier);
    // When no world matches the node's identifier, the combo shows the first world.
    if (project->worlds[i].identifier == node->worldIdentifier) current = int(i);
  }
  UI_PropLabel("World");
  ImGui::SetNextItemWidth(field_width());
  bool changed = false;
  const int chosen = UI_Combo("insp.ldtk.world", current, names, false, &changed);
  if (!changed) return;
  Editor_RecordUndo(state, "Set LDtk world");
  // Switching worlds passes an empty level name to LdtkLevelNode_SetWorld.
  LdtkLevelNode_SetWorld(node, names[size_t(chosen)], "");
}

void level_row(EditorState* state, LdtkLevelNode* node, LdtkProject* project) {
  UI_PropLabel("Level");
  ImGui::SetNextItemWidth(field_width());
  Ldtk_LevelCombo(state, node, project, "##ldtklevel", "insp.ldtk.level");
}

}  // namespace

void Inspector_LdtkLevel(EditorState* state, Node* base) {
  auto* node = Node_As<LdtkLevelNode>(base);
  if (!node || !UI_SectionHeader("LDtk Level", true) || !UI_BeginProps("##ldtk")) return;
  UI_PropLabel("Project");
  ImGui::SetNextItemWidth(field_width());
  // The picker compares and shows the path relative to the project, while the node keeps the full
  // path.
  const Picked picked = asset_picker("insp.ldtk", asset_rel_editor(state, node->projectPath),
                                     Editor_ListProjectFiles(state, "", {".ldtk"}), true);
  if (picked.changed) {
    Editor_RecordUndo(state, "Set LDtk project");
    const std::string path =
        picked.path.empty() ? std::string()
                            : Project_ResolveAssetPath(state->game ? &state->game->gameContext : nullptr, picked.path);
    LdtkLevelNode_SetProject(node, path, "");
  }
  if (!node->projectPath.empty()) {
    UI_PropLabel("");
    // The Edit button stays disabled until the openLevelAt hook is installed, so the call below
    // never runs through a null pointer.
    ImGui::BeginDisabled(actionSeams.openLevelAt == nullptr);
    if (UI_Button(std::string(ICON_MAP) + "  Edit in Level Tab", "insp.ldtk.edit", ImVec2(-1, 0)))
      actionSeams.openLevelAt(state, std::string(asset_rel_editor(state, node->projectPath)),
                              std::string(node->levelIdentifier));
    ImGui::EndDisabled();
    UI_PropLabel("");
    if (UI_Button(std::string(ICON_TABLE_CELLS) + "  Open in LDtk", "insp.ldtk.open", ImVec2(-1, 0)))
      Editor_OpenExternally(state, std::string(node->projectPath));
  }
  LdtkProject* project = node->project;
  // Without a loaded project the table is closed right after the project rows.
  if (project == nullptr) {
    ImGui::EndTable();
    return;
  }
  world_row(state, node, project);
  level_row(state, node, project);
  UI_PropLabel("World Mode");
  bool worldMode = node->worldMode;
  if (ImGui::Checkbox("##ldtkworldmode", &worldMode)) {
    Editor_RecordUndo(state, "LDtk world mode");
    LdtkLevelNode_SetWorldMode(node, worldMode);
  }
  Drive_Item("insp.ldtk.world-mode");
  UI_Tooltip("Show and build every level of the world at its world position");
  UI_PropLabel("");
  if (UI_Button(std::string(ICON_TABLE_CELLS) + "  Layers, Entities, Collision...", "insp.ldtk.panel", ImVec2(-1, 0)))
    ldtkTabRequest = true;
  UI_Tooltip("Open the LDtk tab of the bottom panel");
  ImGui::EndTable();
}

void Ldtk_LevelCombo(EditorState* state, LdtkLevelNode* node, LdtkProject* project, const char* id,
                     std::string_view item) {
  const std::string preview = node->level ? std::string(node->level->identifier) : std::string();
  if (ImGui::BeginCombo(id, preview.c_str())) {
    // The level list comes from the world of the current level. With no level, `world` is -1 and
    // the combo stays empty.
    const int64_t world = node->level ? node->level->world : -1;
    if (world >= 0 && size_t(world) < project->worlds.size()) {
      for (int64_t index : project->worlds[size_t(world)].levels) {
        // Level indices outside `project->levels` are skipped rather than read.
        if (index < 0 || size_t(index) >= project->levels.size()) continue;
        LdtkLevel* level = &project->levels[size_t(index)];
        const std::string name(level->identifier);
        if (ImGui::Selectable(name.c_str(), level == node->level)) {
          Editor_RecordUndo(state, "Set LDtk level");
          LdtkLevelNode_SetLevel(node, level);
        }
        Drive_Item("pick:" + name);
      }
    }
    ImGui::EndCombo();
  }
  // The automation id is registered whether or not the combo is open.
  Drive_Item(std::string(item));
}
