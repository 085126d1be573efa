/*
 * Runs the editor's deferred upkeep steps. These rewrite project types after a quiet delay, apply
 * a dropped script property once the script exposes it, reload changed shaders, resources, scripts
 * and level files, apply a queued dock layout, and prune the selection to nodes still in the
 * edited scene. The globals at the top carry this work between frames: Lua_MarkProjectTypesDirty
 * sets the types mark, pendingNodeProp and pendingIni are filled from elsewhere, and the polling
 * functions consume them.
 */
#include "editor/services/frame_upkeep.h"

#include <algorithm>

#include "editor/settings/project_files.h"
#include "editor/shell/dock_layout.h"
#include "editor/shell/editor_state.h"
#include "editor/scene/scene_history.h"
#include "engine/base/ticker.h"
#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/render/material.h"
#include "engine/resources/resource_manager.h"
#include "engine/script/script_hot_reload.h"
#include "engine/script/script_manager.h"

// A dirty flag plus the monotonic time of the first mark since the last write.
ProjectTypes_Mark projectTypesMark;
// The hook that writes the project types; while it is nil, clearing the mark writes nothing.
ProjectTypes_WriteProc projectTypesWriter = nullptr;
Pending_NodeProp pendingNodeProp;
// Layout text waiting to be applied before the next frame; empty means nothing is queued.
std::string pendingIni;

namespace {

// Half a second, measured from the first mark.
constexpr int64_t PROJECT_TYPES_DELAY_NS = 500'000'000;
// 600 seconds: how long a dropped property may wait for its script to expose it.
constexpr int64_t NODE_PROP_WAIT_NS = 600'000'000'000;

// Whether a living node is stored in (or queued into) the scene's node manager.
bool in_scene(const Scene* scene, Node* node) {
  if (!scene || !scene->manager || !Node_IsAlive(node)) return false;
  const NodeManager& m = *scene->manager;
  const int64_t at = node->managerIndex;
  if (at >= 1 && at <= int64_t(m.nodes.size()) && m.nodes[size_t(at - 1)] == node) return true;
  return std::find(m.addition.begin(), m.addition.end(), node) != m.addition.end();
}

}  // namespace

// --- Deferred edits -------------------------------------------------------------

void Lua_MarkProjectTypesDirty() {
  // New or removed files show in the next listing and in the thumbnails.
  assetThumbsStale = true;
  Editor_InvalidateProjectFiles();
  // sinceNs is set only on the first mark, so a run of marks is written 0.5 s after its first
  // mark, not after its last.
  if (!projectTypesMark.dirty) projectTypesMark.sinceNs = Time_MonotonicNs();
  projectTypesMark.dirty = true;
}

void Editor_UpdateProjectTypes(EditorState* state) {
  // A mark at t checked at t+0.3 s returns early; the check at t+0.6 s clears the mark and writes.
  if (!projectTypesMark.dirty || Time_MonotonicNs() - projectTypesMark.sinceNs < PROJECT_TYPES_DELAY_NS) return;
  projectTypesMark.dirty = false;
  if (projectTypesWriter) projectTypesWriter(state);
}

void Editor_ApplyPendingNodeProp(EditorState* state) {
  Pending_NodeProp& pending = pendingNodeProp;
  if (!pending.active) return;
  Node* node = NodeRef_Resolve(&pending.node);
  auto* instance = node ? static_cast<ScriptInstance*>(node->scriptInstance) : nullptr;
  // The pending property is dropped with no effect when the node is gone, has no script instance,
  // there is no game, or the wait is over 600 s.
  if (!instance || !state->game || Time_MonotonicNs() - pending.droppedNs > NODE_PROP_WAIT_NS) {
    pending = Pending_NodeProp{};
    return;
  }
  // The property stays pending and is tried again on the next call.
  if (!instance->properties.count(pending.name)) return;  // the script has not been reloaded with it yet
  // The undo step is recorded before the change, so undoing restores the earlier value; the value
  // is always set as a string.
  Editor_RecordUndo(state, "Set " + pending.name);
  ScriptValue value;
  value.type = ScriptPropertyType::String;
  value.valString = pending.value;
  ScriptInstance_SetProperty(instance, pending.name, value, &state->game->scriptManager);
  pending = Pending_NodeProp{};
}

// --- Hot reload -----------------------------------------------------------------

void Editor_HotReload(EditorState* state) {
  // Shaders are checked even when there is no game.
  if (const int shaders = Shader_CheckForChanges(); shaders >= 1)
    Editor_Log(state, Editor_LogLevel::Info, "Reloaded %d changed shader(s)", shaders);
  if (!state->game) return;
  ResourceManager_CheckForChanges(&state->game->resourceManager);
  if (const int scripts = ScriptManager_CheckForChanges(&state->game->scriptManager, false); scripts >= 1)
    Editor_Log(state, Editor_LogLevel::Info, "Reloaded %d changed script(s)", scripts);
  if (!state->scene || !state->scene->manager) return;
  // A reload may store new nodes: the list is walked by place, up to its
  // length now.
  const std::vector<Node*>& nodes = state->scene->manager->nodes;
  const size_t count = nodes.size();
  for (size_t i = 0; i < count && i < nodes.size(); ++i) {
    auto* level = Node_As<LdtkLevelNode>(nodes[i]);
    if (level && LdtkLevelNode_CheckForChanges(level))
      Editor_Log(state, Editor_LogLevel::Info, "Reloaded LDtk level %.*s", int(level->projectPath.size()),
                 level->projectPath.data());
  }
}

// --- Workspace layout -------------------------------------------------------------

void Workspace_BeforeFrame(EditorState* state) {
  if (pendingIni.empty()) return;
  // The text is taken and cleared before it is applied, so a layout that fails is logged once and
  // not retried every frame.
  const std::string text = std::move(pendingIni);
  pendingIni.clear();
  std::string error;
  if (!Dock_FromSettingsText(text, &GlobalDock, &error))
    Editor_Log(state, Editor_LogLevel::Error, "Workspace layout not applied: %s", error.c_str());
}

// --- Selection ----------------------------------------------------------------------

void Editor_SyncSelection(EditorState* state) {
  std::vector<Node*>& selection = state->selection;
  // The walk goes backwards so that an erase does not shift entries that have not been checked
  // yet.
  for (size_t i = selection.size(); i-- > 0;)
    if (!in_scene(state->scene, selection[i])) selection.erase(selection.begin() + std::ptrdiff_t(i));
  if (state->selected) {
    if (!in_scene(state->scene, state->selected)) {
      state->selected = nullptr;
    } else if (std::find(selection.begin(), selection.end(), state->selected) == selection.end()) {
      selection.assign(1, state->selected);
    }
  }
  // Without a selected node the selection is emptied, including any nodes that are still valid.
  if (!state->selected) selection.clear();
}
