/*
 * Draws the Scene panel's right-click menus with ImGui and carries out what their entries choose.
 * Each entry goes through hier_menu, which registers a "ctx:<id>" item for test scripts right
 * after drawing it, so the registration order follows the drawing order. Entries that change the
 * tree are queued with Hier_Defer, and many use later(), which holds a NodeRef and skips the
 * change when the node no longer resolves by the time the queue runs. Entries that only touch the
 * selection, the clipboard, prompts or dialog flags act at once. The operations below the menus
 * (sibling moves, toggles, camera follow, sending to another scene) are what the queued closures
 * call.
 */
#include "editor/scene/hierarchy_menu.h"

#include <imgui.h>

#include <algorithm>

#include "editor/drive/test_drive.h"
#include "editor/scene/clipboard.h"
#include "editor/scene/components.h"
#include "editor/scene/hierarchy.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "engine/core/node_manager.h"
#include "editor/scene/scene_tabs.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/name_prompt.h"
#include "editor/settings/project_files.h"
#include "editor/shell/ui_style.h"
#include "engine/base/arena.h"
#include "engine/base/text_format.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/osx/files.h"
#include "engine/render/camera_node.h"
#include "engine/script/script_manager.h"


namespace {

// Icon texts placed before the labels of the entries below, alongside those from the shell's icon
// header.
constexpr const char* ICON_SCISSORS = "\uF0C4";
constexpr const char* ICON_ARROW_UP = "\uF062";
constexpr const char* ICON_TURN_UP = "\uF3BF";
constexpr const char* ICON_CHECK = "\uF00C";
constexpr const char* ICON_POWER = "\uF011";
constexpr const char* ICON_LOCK_OPEN = "\uF3C1";
constexpr const char* ICON_UNDO = "\uF2EA";
constexpr const char* ICON_UNLINK = "\uF127";

// The project's files under a folder with a suffix, as owned texts (the
// cached list may be rebuilt while the menu runs its choice).
std::vector<std::string> project_files(EditorState* state, std::string_view folder, std::string_view suffix) {
  std::vector<std::string> files;
  // Each name is copied out because a queued change may rebuild the cached list that the returned
  // views point into.
  for (std::string_view file : Editor_ListProjectFiles(state, folder, {suffix})) files.emplace_back(file);
  return files;
}


// The node behind a handle, when it still lives in the edited scene.
Node* alive(NodeRef ref) { return NodeRef_Resolve(&ref); }

// Runs `change` on the menu's node after the rows, when it still lives.
template <typename Change>
void later(Node* node, Change change) {
  // A handle is captured instead of the pointer. A node removed by an earlier queued change, such
  // as Cut or Delete, then resolves to null, and this change is skipped.
  const NodeRef ref = NodeRef_Make(node);
  Hier_Defer([ref, change] {
    if (Node* target = alive(ref)) change(target);
  });
}

// Without a script, the node gets an Attach Script submenu; the root gets none. With a script, it
// gets Open and Detach.
void script_entries(EditorState* state, Node* node, bool isRoot) {
  auto* script = static_cast<ScriptInstance*>(node->scriptInstance);
  if (!script) {
    if (isRoot) return;
    const std::string label = std::string(ICON_CODE) + "  Attach Script";
    const bool open = ImGui::BeginMenu(label.c_str());
    // Registered whether or not the submenu opened, so a test script can find and open it; the
    // items inside only register while it is open.
    Drive_Item("ctx:attach-script");
    if (!open) return;
    if (hier_menu(ICON_PLUS, "New Script...", "attach-new-script", true)) {
      // The request flags and the node handle are set even when no dialog seam is installed.
      state->newScriptRequested = true;
      state->newScriptFor = NodeRef_Make(node);
      if (actionSeams.newScriptDialog) actionSeams.newScriptDialog(state, std::string(node->name).c_str());
    }
    ImGui::Separator();
    for (const std::string& file : project_files(state, "scripts", ".lua")) {
      const bool chosen = ImGui::MenuItem(file.c_str());
      Drive_Item("ctx:script:" + file);
      if (!chosen) continue;
      // The file is captured by value. The undo step is recorded before the node changes. With no
      // game context or script manager, gameContext is still set but Script_AttachToNode is not
      // called.
      later(node, [state, file](Node* target) {
        GameContext* ctx = Editor_GameContext(state);
        Editor_RecordUndo(state, "Attach script");
        target->gameContext = ctx;
        if (ctx && ctx->scriptManager) Script_AttachToNode(target, file, {}, ctx->scriptManager);
      });
    }
    ImGui::EndMenu();
    return;
  }
  // Opening a script leaves the tree alone, so it runs at once.
  if (hier_menu(ICON_CODE, "Open Script", "open-script", true)) Hier_OpenScript(state, script->modulePath);
  if (hier_menu(ICON_XMARK, "Detach Script", "detach-script", true)) {
    later(node, [state](Node* target) {
      // The instance is read again from the target when the queue runs, since an earlier queued
      // change may have detached it already; in that case no undo step is recorded.
      auto* instance = static_cast<ScriptInstance*>(target->scriptInstance);
      if (!instance) return;
      Editor_RecordUndo(state, "Detach script");
      GameContext* ctx = Editor_GameContext(state);
      if (ctx && ctx->scriptManager) ScriptInstance_Destroy(instance, ctx->scriptManager);
      target->scriptInstance = nullptr;
    });
  }
}

// Inside a component instance, the entries work on the instance root that Component_InstanceOf
// returns. A node in no instance gets the save entries instead, except the root.
void component_entries(EditorState* state, Node* node, bool isRoot) {
  if (Node* instance = Component_InstanceOf(node)) {
    // atRoot is true when the menu's node is the instance root itself. Only then is Unlink
    // enabled, and Revert reads "Revert Overrides" instead of "Revert This Node".
    const bool atRoot = instance == node;
    if (hier_menu(ICON_CUBES, "Edit Component", "edit-component", true)) {
      const std::string path(instance->componentPath);
      // No live node is needed here, so the path is copied out now and Hier_Defer is used instead
      // of later().
      Hier_Defer([state, path] { Editor_OpenComponent(state, path); });
    }
    if (hier_menu(ICON_SAVE, "Apply Changes to Component", "apply-component", true)) {
      later(node, [state](Node* target) { Editor_ApplyInstanceToComponent(state, target); });
    }
    if (hier_menu(ICON_CLONE, "Save as New Component...", "save-new-component", true)) {
      // The prompt works from the instance, so the instance is selected alone and remembered as a
      // handle for when a name is confirmed. The suggested name appends _variant, so Enemy becomes
      // Enemy_variant.
      Editor_SelectNode(state, instance, false);
      Prompt_Open(Prompt_Kind::SaveComponent, (std::string(instance->name) + "_variant").c_str());
      prompt.componentNode = NodeRef_Make(instance);
    }
    if (hier_menu(ICON_UNDO, atRoot ? "Revert Overrides" : "Revert This Node", "revert-overrides", true)) {
      later(node, [state](Node* target) { Editor_RevertComponent(state, target); });
    }
    if (hier_menu(ICON_UNLINK, "Unlink", "unlink-component", atRoot)) {
      later(node, [state](Node* target) { Editor_UnlinkComponent(state, target); });
    }
    return;
  }
  if (isRoot) return;
  if (hier_menu(ICON_CUBES, "Save as Component", "save-component", true)) {
    // Passes an empty name, unlike the Named... entry below, which asks for a name first.
    later(node, [state](Node* target) { Editor_SaveComponent(state, target, ""); });
  }
  if (hier_menu(ICON_CLONE, "Save as Component Named...", "save-component-named", true)) {
    Editor_SelectNode(state, node, false);
    Prompt_Open(Prompt_Kind::SaveComponent, std::string(node->name).c_str());
    prompt.componentNode = NodeRef_Make(node);
  }
}

// Offered only when the scene has a camera and the node is neither a camera nor transient; the
// label shows the current follow state.
void camera_entry(EditorState* state, Node* node) {
  CameraNode* camera = Hier_SceneCamera(state->scene);
  if (!camera || Node_As<CameraNode>(node) || node->transient) return;
  ImGui::Separator();
  const char* label = Hier_CameraFollows(state->scene, camera, node) ? "Camera Stops Following" : "Camera Follows This";
  if (hier_menu(ICON_VIDEO, label, "camera-follow", true)) {
    later(node, [state](Node* target) { Hier_ToggleCameraFollow(state, target); });
  }
}

}  // namespace

bool hier_menu(const char* icon, const char* label, const char* id, bool enabled, const char* shortcut) {
  // Joins the icon and the label with two spaces.
  const std::string text = Text_Format("%s  %s", icon, label);
  const bool chosen = ImGui::MenuItem(text.c_str(), shortcut, false, enabled);
  // Runs for disabled entries too, so a greyed entry is still registered under its id.
  Drive_Item(std::string("ctx:") + id);
  return chosen;
}

void Hier_OpenNodeMenu(EditorState* state, Node* node) {
  // Right-clicking a node that is already part of the selection keeps that selection, so entries
  // that act on the selection cover all of it; otherwise the node replaces it.
  if (std::find(state->selection.begin(), state->selection.end(), node) == state->selection.end()) {
    Editor_SelectNode(state, node, false);
  }
}

void Node_ContextMenu(EditorState* state, Node* node) {
  Scene* scene = state->scene;
  if (!scene || !node) return;
  // Most entries that would edit, move or toggle the root are greyed for it.
  const bool isRoot = node == scene->rootNode;
  const bool inside = Editor_InsideComponent(node);
  // With three nodes selected, the header reads "3 nodes"; otherwise it shows this node's name.
  // Rename is only enabled below two.
  const size_t count = state->selection.size();
  if (count > 1) UI_DimText(Text_Format("%d nodes", int(count)));
  else UI_DimText(node->name);
  ImGui::Separator();

  if (hier_menu(ICON_PLUS, "Add Child...", "add-child", true, "Ctrl+A")) {
    // The node becomes the primary selection before the Add Node dialog is requested.
    state->selected = node;
    Hier_RequestAddNode(state);
  }
  const std::string componentLabel = std::string(ICON_CUBES) + "  Add Component as Child";
  const bool componentsOpen = ImGui::BeginMenu(componentLabel.c_str());
  Drive_Item("ctx:add-component-child");
  if (componentsOpen) {
    for (const std::string& file : project_files(state, "components", ".component.json")) {
      const bool chosen = ImGui::MenuItem(file.c_str());
      Drive_Item("ctx:component:" + file);
      if (!chosen) continue;
      later(node, [state, file](Node* target) {
        // The target becomes the primary selection, then the component is instantiated at its
        // world position.
        state->selected = target;
        Editor_InstantiateComponentFile(state, file, target->globalPosition);
      });
    }
    ImGui::EndMenu();
  }

  ImGui::Separator();
  if (hier_menu(ICON_SCISSORS, "Cut", "cut", !isRoot, "Ctrl+X")) {
    // Copy and delete run together in one queued step after the rows, so the copy is taken from
    // the same selection that the delete removes.
    Hier_Defer([state] {
      Editor_CopySelection(state);
      Editor_DeleteSelection(state);
    });
  }
  // Copy changes only the clipboard, so it runs at once.
  if (hier_menu(ICON_COPY, "Copy", "copy", !isRoot, "Ctrl+C")) Editor_CopySelection(state);
  // Read once and shared by both paste entries.
  const bool canPaste = Editor_NodeClipboardFull();
  if (hier_menu(ICON_PASTE, "Paste", "paste", canPaste, "Ctrl+V")) Hier_Defer([state] { Editor_PasteNodes(state); });
  if (hier_menu(ICON_PASTE, "Paste as Child", "paste-child", canPaste)) {
    later(node, [state](Node* target) { Editor_PasteNodesInto(state, target); });
  }
  if (hier_menu(ICON_CLONE, "Duplicate", "duplicate", !isRoot, "Ctrl+D")) {
    Hier_Defer([state] { SceneHierarchy_DuplicateSelected(state); });
  }
  if (hier_menu(ICON_PEN, "Rename", "rename", !isRoot && !inside && count < 2, "F2")) {
    state->selected = node;
    Editor_BeginRename(state);
  }
  if (hier_menu(ICON_TRASH, "Delete", "delete", !isRoot, "Del")) {
    Hier_Defer([state] { SceneHierarchy_DeleteSelected(state); });
  }

  ImGui::Separator();
  Node* parent = node->parent;
  // first and last compare the node with the ends of the parent's child list. Among three
  // children, index 0 greys Move Up and index 2 greys Move Down.
  const bool first = parent && parent->children.len > 0 && parent->children[0] == node;
  const bool last = parent && parent->children.len > 0 && parent->children[parent->children.len - 1] == node;
  if (hier_menu(ICON_ARROW_UP, "Move Up", "move-up", parent && !first && !inside)) {
    later(node, [state](Node* target) { Hier_MoveSibling(state, target, -1); });
  }
  if (hier_menu(ICON_ARROW_DOWN, "Move Down", "move-down", parent && !last && !inside)) {
    later(node, [state](Node* target) { Hier_MoveSibling(state, target, +1); });
  }
  // Disabled for the root and for direct children of the root, which are already there.
  if (hier_menu(ICON_TURN_UP, "Move to Root", "move-root", parent && parent != scene->rootNode && !inside)) {
    later(node, [state](Node* target) {
      if (state->scene) Editor_ReparentNode(state, target, state->scene->rootNode);
    });
  }
  // Acts at once, since it only changes the selection.
  if (hier_menu(ICON_CHECK, "Select Children", "select-children", node->children.len > 0)) {
    Hier_SelectChildren(state, node);
  }

  ImGui::Separator();
  // The label names the action, chosen from the node's current flag.
  if (hier_menu(ICON_POWER, node->enabled ? "Disable" : "Enable", "toggle-enabled", !isRoot)) {
    later(node, [state](Node* target) { Hier_ToggleEnabled(state, target); });
  }
  if (hier_menu(ICON_EYE, node->renderable ? "Hide" : "Show", "toggle-visible", !isRoot)) {
    later(node, [state](Node* target) { Hier_ToggleVisible(state, target); });
  }
  if (hier_menu(node->editorLocked ? ICON_LOCK : ICON_LOCK_OPEN,
                node->editorLocked ? "Unlock in Viewport" : "Lock in Viewport", "toggle-lock", !isRoot)) {
    // These two take only the state, not this node, so Hier_Defer is used directly.
    Hier_Defer([state] { Editor_ToggleViewLock(state); });
  }
  if (hier_menu(ICON_LOW_VISION, node->editorHidden ? "Show in Editor" : "Hide in Editor", "toggle-editor-hidden",
                !isRoot)) {
    Hier_Defer([state] { Editor_ToggleViewHidden(state); });
  }
  // Sets viewTarget to the node's world position at the moment it is chosen.
  if (hier_menu(ICON_CROSSHAIRS, "Frame in Viewport", "frame", true, "F")) state->viewTarget = node->globalPosition;
  if (!isRoot) {
    SendToScene_Menu(state, false);
    SendToScene_Menu(state, true);
  }

  ImGui::Separator();
  script_entries(state, node, isRoot);
  ImGui::Separator();
  component_entries(state, node, isRoot);
  camera_entry(state, node);
  if (hier_menu(ICON_LINK, "Copy Node Path", "copy-node-path", true)) {
    // Built with the temporary allocator, then copied into a std::string to get a terminated text
    // for the clipboard.
    const std::pmr::string path = Node_RelativePath(scene->rootNode, node, Temp_Allocator());
    ImGui::SetClipboardText(std::string(path).c_str());
  }
}

void HierEmpty_ContextMenu(EditorState* state) {
  // No node is captured here, because this menu opens on the empty area below the rows.
  if (hier_menu(ICON_PLUS, "Add Node...", "add-node", true, "Ctrl+A")) Hier_RequestAddNode(state);
  if (hier_menu(ICON_PASTE, "Paste", "paste", Editor_NodeClipboardFull(), "Ctrl+V")) {
    Hier_Defer([state] { Editor_PasteNodes(state); });
  }
  if (hier_menu(ICON_CHECK, "Select All", "select-all", true, "Ctrl+Shift+A")) Editor_SelectAllNodes(state);
}

void SendToScene_Menu(EditorState* state, bool move) {
  const std::string label = Text_Format("%s  %s", move ? ICON_ARROW_RIGHT : ICON_CLONE,
                                        move ? "Move to Scene" : "Copy to Scene");
  const bool open = ImGui::BeginMenu(label.c_str());
  Drive_Item(move ? "ctx:move-to-scene" : "ctx:copy-to-scene");
  if (!open) return;
  // The current scene's own file is left out of the list. When no other scene file is found, the
  // submenu shows a dim note instead.
  const std::string current = state->scene ? state->scene->filePath : std::string();
  bool any = false;
  for (const std::string& file : project_files(state, "", ".scene.json")) {
    if (file == current) continue;
    any = true;
    const bool chosen = ImGui::MenuItem(file.c_str());
    // Item ids carry the action and the file, as in ctx:copy-to:levels/a.scene.json.
    Drive_Item(Text_Format("ctx:%s:%s", move ? "move-to" : "copy-to", file.c_str()));
    if (chosen) Hier_Defer([state, file, move] { Editor_SendToScene(state, file, move); });
  }
  if (!any) UI_DimText("No other scenes");
  ImGui::EndMenu();
}

void Hier_RequestAddNode(EditorState* state) {
  state->showAddNodeDialog = true;
  state->nodeSearchBuf.clear();
  state->selectedCatalogIdx = 0;
}

void Hier_OpenScript(EditorState* state, const std::string& path) {
  // Nothing happens when no openScript seam is installed.
  if (actionSeams.openScript) actionSeams.openScript(state, path);
}

void Hier_OpenComponent(EditorState* state, const std::string& path) { Editor_OpenComponent(state, path); }

// --- Operations ---------------------------------------------------------------------

bool Hier_MoveSibling(EditorState* state, Node* node, int step) {
  Node* parent = node ? node->parent : nullptr;
  // Returns false for a null node, a node without a parent, no scene, or a node inside a
  // component.
  if (!parent || !state->scene || Editor_InsideComponent(node)) return false;
  int32_t index = 0;
  while (index < parent->children.len && parent->children[index] != node) ++index;
  // Index 2 with step -1 gives target 1. Index 0 with step -1 gives -1, which returns false before
  // any undo step is recorded.
  const int32_t target = index + step;
  if (index >= parent->children.len || target < 0 || target >= parent->children.len) return false;
  Editor_RecordUndo(state, step < 0 ? "Move up" : "Move down");
  // Swaps the two slots of the parent's child array in place, then calls Node_TreeChanged.
  std::swap(parent->children.data[index], parent->children.data[target]);
  Node_TreeChanged();
  return true;
}

void Hier_SelectChildren(EditorState* state, Node* node) {
  // The selection is cleared directly, then each child is added with the additive flag set;
  // transient children are skipped.
  state->selection.clear();
  state->selected = nullptr;
  for (Node* child : node->children) {
    if (!child->transient) Editor_SelectNode(state, child, true);
  }
}

void Hier_ToggleEnabled(EditorState* state, Node* node) {
  // The new value comes from the clicked node alone and is set on every selection root. If the
  // clicked node is enabled and the selection holds one enabled and one disabled node, both end up
  // disabled.
  const bool value = !node->enabled;
  Editor_RecordUndo(state, "Toggle enabled");
  for (Node* root : Editor_SelectionRoots(state)) root->enabled = value;
}

void Hier_ToggleVisible(EditorState* state, Node* node) {
  const bool value = !node->renderable;
  Editor_RecordUndo(state, "Toggle visible");
  for (Node* root : Editor_SelectionRoots(state)) root->renderable = value;
}

CameraNode* Hier_SceneCamera(Scene* scene) {
  if (!scene || !scene->manager) return nullptr;
  CameraNode* first = nullptr;
  // Scans the manager's nodes in order. A current camera is returned as soon as it is met;
  // otherwise the first camera seen is returned.
  for (Node* node : scene->manager->nodes) {
    auto* camera = Node_As<CameraNode>(node);
    if (!camera) continue;
    if (camera->isCurrent) return camera;
    if (!first) first = camera;
  }
  return first;
}

bool Hier_CameraFollows(Scene* scene, CameraNode* camera, Node* node) {
  // An empty follow path means the camera follows nothing.
  if (!scene || !camera || !node || camera->followTarget.empty()) return false;
  return Node_ResolvePath(scene->manager, camera, camera->followTarget) == node;
}

void Hier_ToggleCameraFollow(EditorState* state, Node* node) {
  CameraNode* camera = Hier_SceneCamera(state->scene);
  if (!camera) return;
  const bool follows = Hier_CameraFollows(state->scene, camera, node);
  Editor_RecordUndo(state, "Camera follow target");
  // Passing nullptr clears the follow target; otherwise the node becomes the target.
  CameraNode_SetFollowTarget(camera, state->scene->manager, follows ? nullptr : node);
}

bool Editor_SendToScene(EditorState* state, const std::string& path, bool move) {
  Scene* source = state->scene;
  // Refuses when there is no scene or when the path is the current scene's own file.
  if (!source || path == source->filePath) return false;
  const std::vector<Node*> roots = Editor_SelectionRoots(state);
  if (roots.empty()) return false;
  std::vector<NodeRef> moved;
  // Handles are kept because opening and pasting into another scene make the source no longer
  // current; they are resolved when the source is current again.
  for (Node* node : roots) moved.push_back(NodeRef_Make(node));
  // Copied while the source's selection is still the current one.
  Editor_CopySelection(state);
  // The target opens and takes the nodes before anything leaves the source,
  // so a target that cannot be opened loses nothing.
  Scene* target = Editor_OpenScene(state, path);
  if (!target) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not open %s: nothing was sent", path.c_str());
    return false;
  }
  scene_tabs_track(target);
  // The selection was the source's.
  state->selection.clear();
  state->selected = nullptr;
  // Pastes with an empty selection. Afterwards, the selection holds the pasted nodes, which a move
  // keeps below.
  Editor_PasteNodes(state);
  if (!move) return true;
  const std::vector<Node*> pasted = state->selection;
  Node* pastedPrimary = state->selected;
  // For a move, the source is made current again (scene and path) so the deletion applies there,
  // with the selection rebuilt from the handles. Then the target and its pasted selection are
  // restored.
  state->scene = source;
  state->scenePath = source->filePath;
  state->selection.clear();
  state->selected = nullptr;
  for (NodeRef& ref : moved) {
    // Source nodes whose handles no longer resolve are not selected, so they are not deleted.
    if (Node* node = NodeRef_Resolve(&ref)) Editor_SelectNode(state, node, true);
  }
  Editor_DeleteSelection(state);
  state->scene = target;
  state->scenePath = target->filePath;
  state->selection = pasted;
  state->selected = pastedPrimary;
  return true;
}
