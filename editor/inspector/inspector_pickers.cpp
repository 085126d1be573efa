/*
 * Draws the inspector's pickers. asset_picker lists candidate files in a combo, asset_rel_editor
 * turns paths inside the project folder into project-relative ones, and Editor_ListProjectDirs
 * walks the texture folders. node_ref_field picks a scene node or accepts one dropped from the
 * scene tree, storing its path relative to the owning node. Each picker returns a Picked that is
 * changed only on the frame a choice is made.
 */
#include "editor/inspector/inspector_pickers.h"

#include <algorithm>
#include <filesystem>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/services/node_catalog.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/arena.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"

namespace fs = std::filesystem;

Picked asset_picker(std::string_view id, std::string_view current, std::span<const std::string_view> candidates,
                    bool allowNone) {
  Picked picked;
  // The preview is the part after the last '/': "textures/ui/button.png" shows "button.png".
  const size_t slash = current.rfind('/');
  const std::string preview =
      current.empty() ? "None" : std::string(slash == std::string_view::npos ? current : current.substr(slash + 1));
  const std::string idText(id);
  // A closed combo still registers its Drive_Item and reports no change.
  if (!ImGui::BeginCombo(("##" + idText).c_str(), preview.c_str(), ImGuiComboFlags_HeightLarge)) {
    Drive_Item(idText);
    return picked;
  }
  // Choosing None yields an empty path with changed set.
  if (allowNone && ImGui::Selectable("None", current.empty())) picked = {"", true};
  if (candidates.empty()) UI_DimText("No matching files in the project");
  for (std::string_view candidate : candidates) {
    const std::string text(candidate);
    // The current entry is highlighted, and choosing it again still reports a change.
    if (ImGui::Selectable(text.c_str(), candidate == current)) picked = {text, true};
    Drive_Item("pick:" + text);
  }
  ImGui::EndCombo();
  Drive_Item(idText);
  return picked;
}

// Trailing slashes of projectDir are trimmed first. With projectDir "/p/", "/p/a/b.png" gives
// "a/b.png", while "/p/" itself comes back unchanged because the path must be longer than the root
// plus its slash.
std::string_view asset_rel_editor(const EditorState* state, std::string_view path) {
  std::string_view root = state->projectDir;
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  if (path.starts_with("./")) path.remove_prefix(2);
  if (!root.empty() && path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/')
    return path.substr(root.size() + 1);
  return path;
}

namespace {

// Recurses until depth 5 and skips silently on errors. Each folder is added before its children.
void list_dirs(const fs::path& project, const std::string& rel, int depth, std::vector<std::string>* out) {
  if (depth >= 5) return;
  std::error_code ec;
  fs::directory_iterator it(project / rel, ec);
  if (ec) return;
  for (const fs::directory_entry& entry : it) {
    if (!entry.is_directory(ec)) continue;
    const std::string child = rel + "/" + entry.path().filename().string();
    out->push_back(child);
    list_dirs(project, child, depth + 1, out);
  }
}

}  // namespace

std::vector<std::string> Editor_ListProjectDirs(const EditorState* state) {
  std::vector<std::string> dirs;
  // Entries start with "textures/", and "textures" itself is not listed.
  list_dirs(state->projectDir, "textures", 0, &dirs);
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

Picked node_ref_field(EditorState* state, Node* node, std::string_view id, std::string_view current) {
  Picked picked;
  NodeManager* manager = state->scene ? state->scene->manager : nullptr;
  std::string preview = "(none)";
  if (!current.empty()) {
    Node* target = manager ? Node_ResolvePath(manager, node, current) : nullptr;
    // An unresolved path stays visible with a warning icon and "(missing)".
    preview = target ? std::string(Editor_NodeIcon(target)) + "  " + std::string(target->name)
                     : std::string("\uF071  ") + std::string(current) + " (missing)";
  }
  const std::string idText(id);
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f));
  if (ImGui::BeginCombo(("##" + idText).c_str(), preview.c_str())) {
    if (ImGui::Selectable("(none)", current.empty())) picked = {"", true};
    if (manager) {
      for (Node* candidate : manager->nodes) {
        if (!candidate || candidate == state->scene->rootNode || candidate->transient) continue;
        const std::pmr::string path = Node_RelativePath(node, candidate, Temp_Allocator());
        const std::string label = std::string(Editor_NodeIcon(candidate)) + "  " + std::string(candidate->name) +
                                  "   " + std::string(path) + "##" + std::to_string(uintptr_t(candidate));
        if (ImGui::Selectable(label.c_str(), std::string_view(path) == current)) picked = {std::string(path), true};
        Drive_Item("pick:" + std::string(candidate->name));
      }
    }
    ImGui::EndCombo();
  }
  Drive_Item(idText);
  // Follows EndCombo, so the hover test and tooltip refer to the combo.
  if (ImGui::IsItemHovered()) {
    UI_Tooltip(current.empty() ? std::string("Pick a node, or drop one from the scene tree")
                               : "A node (path from this one: \"" + std::string(current) +
                                     "\"). Pick it, or drop one from the scene tree");
  }
  if (ImGui::BeginDragDropTarget()) {
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("TOVEK_NODE")) {
      // The payload holds a Node pointer, and it is used only if the node is still alive.
      Node* dropped = *static_cast<Node* const*>(payload->Data);
      if (Node_IsAlive(dropped)) picked = {std::string(Node_RelativePath(node, dropped, Temp_Allocator())), true};
    }
    ImGui::EndDragDropTarget();
  }
  return picked;
}
