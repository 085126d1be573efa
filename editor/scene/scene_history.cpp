/*
 * Keeps scene undo and redo as whole-scene JSON snapshots on two stacks shared by all open scenes,
 * tracks an edit id per scene for the modified state, and turns nodes into child-index paths so a
 * selection can outlive a rebuild. Editor_RecordUndo snapshots the edited scene before the caller
 * changes it. undo_redo pushes the current snapshot onto the opposite stack, rebuilds the scene
 * from the taken one and reselects the node at its recorded path. Each recorded step stamps the
 * scene with a fresh id from a running count, and a taken step puts back the id it held, so
 * comparing against the saved id tells whether the scene is modified. The EditorState entry points
 * refresh the one Editor_SceneEdit from the state on every call and copy the selection back after
 * an undo or redo.
 */
#include "editor/scene/scene_history.h"

#include <algorithm>
#include <charconv>

#include "editor/shell/editor_state.h"
#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/base/text_format.h"
#include "engine/scene_files/scene_file.h"

// --- Selection ----------------------------------------------------------------

Node* Selection_Primary(Editor_Selection* selection) { return NodeRef_Resolve(&selection->primary); }

std::vector<Node*> Selection_Nodes(Editor_Selection* selection) {
  std::vector<Node*> nodes;
  for (NodeRef& ref : selection->nodes) {
    if (Node* node = NodeRef_Resolve(&ref)) nodes.push_back(node);
  }
  return nodes;
}

// The primary handle is also the only list entry, so list and primary agree; nil leaves an empty
// list and an empty handle.
void Selection_SetSingle(Editor_Selection* selection, Node* node) {
  selection->nodes.clear();
  selection->primary = node ? NodeRef_Make(node) : NodeRef{};
  if (node) selection->nodes.push_back(selection->primary);
}

void Selection_Add(Editor_Selection* selection, Node* node) {
  if (!node) return;
  // The primary moves even when the node is already listed, so adding a selected node again only
  // changes which node is primary.
  selection->primary = NodeRef_Make(node);
  for (NodeRef& ref : selection->nodes) {
    if (NodeRef_Resolve(&ref) == node) return;
  }
  selection->nodes.push_back(selection->primary);
}

// --- Steps --------------------------------------------------------------------

namespace {

// A scene with no recorded step reads as 0, which no step produces: editCount is raised before it
// is stored, so stamped ids start at 1.
int64_t edit_id(const std::unordered_map<const Scene*, int64_t>& ids, const Scene* scene) {
  auto it = ids.find(scene);
  return it == ids.end() ? 0 : it->second;
}

void clear_stack(std::vector<Undo_Entry>* stack) {
  for (Undo_Entry& entry : *stack) undo_entry_destroy(&entry);
  stack->clear();
}

// The edited scene's text, packed; false (nothing packed) when the scene
// could not be written whole, so a step never restores a scene with nodes
// missing.
bool snapshot(Editor_SceneEdit* edit, Undo_ChunkList* out) {
  bool complete = true;
  std::string text = Scene_SerializeToJSON(edit->scene, &complete);
  if (!complete) {
    Editor_LogTo(edit->log, Editor_LogLevel::Error, "Undo: the scene is nested too deeply to keep a step of it");
    return false;
  }
  *out = Undo_Pack(text);
  return true;
}

bool same_chunks(const Undo_ChunkList& a, const Undo_ChunkList& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

void undo_entry_destroy(Undo_Entry* entry) {
  Undo_Release(&entry->chunks);
  entry->label.clear();
  entry->selectionPath.clear();
}

void Editor_RecordUndo(Editor_SceneEdit* edit, std::string_view label) {
  if (!edit->scene || edit->simulating) return;
  Undo_ChunkList chunks;
  if (!snapshot(edit, &chunks)) return;
  // An unchanged scene since its newest step would give an undo that does nothing, so no entry is
  // pushed and the edit id is not bumped; redo is still emptied because the caller is about to
  // make a new change.
  if (!edit->undoStack.empty() && edit->undoStack.back().scene == edit->scene &&
      same_chunks(edit->undoStack.back().chunks, chunks)) {
    Undo_Release(&chunks);
    clear_stack(&edit->redoStack);
    return;
  }
  // The entry keeps the scene's id from before this step, which undo restores; the scene then gets
  // a new id. Example: id 3 goes into the entry and the scene becomes 4.
  edit->undoStack.push_back({edit->scene, std::move(chunks), std::string(label),
                             Editor_NodePath(edit, Selection_Primary(&edit->selection)),
                             edit_id(edit->sceneEditIds, edit->scene)});
  edit->editCount += 1;
  edit->sceneEditIds[edit->scene] = edit->editCount;
  // The limit of 100 counts the steps of all scenes together; the oldest step, of whatever scene,
  // is dropped.
  if (edit->undoStack.size() > UNDO_MAX_STEPS) {
    undo_entry_destroy(&edit->undoStack.front());
    edit->undoStack.erase(edit->undoStack.begin());
  }
  clear_stack(&edit->redoStack);
}

bool Editor_RebuildScene(Scene* scene, std::string_view text, GameContext* ctx) {
  // Order matters: unload frees the old nodes, the text is built, the node queues are flushed so
  // the new nodes are in the manager, then world transforms are computed from the root.
  Scene_Unload(scene, ctx);
  const bool built = Scene_InstantiateFromJSON(scene, text, ctx);
  ProcessNodeQueues(scene->manager, ctx);
  if (scene->rootNode) Node_SetGlobalPositions(scene->rootNode, {0, 0}, {1, 1}, 0);
  // Marked loaded whether or not the text built, so the scene still counts in
  // Editor_ModifiedSceneCount.
  scene->isLoaded = true;
  return built;
}

void undo_redo(Editor_SceneEdit* edit, std::vector<Undo_Entry>* from, std::vector<Undo_Entry>* to,
               std::string_view name) {
  Scene* scene = edit->scene;
  if (!scene || !edit->ctx) return;
  // Searches from the newest end for a step of this scene; steps of other scenes stay where they
  // are.
  auto found = std::find_if(from->rbegin(), from->rend(), [&](const Undo_Entry& e) { return e.scene == scene; });
  if (found == from->rend()) return;
  Undo_ChunkList current;
  // The current snapshot is taken before anything is removed, so when it fails both stacks stay
  // unchanged.
  if (!snapshot(edit, &current)) return;
  // Turns the reverse iterator into a forward iterator at the same element, which erase needs.
  auto at = std::next(found).base();
  Undo_Entry taken = std::move(*at);
  from->erase(at);

  // The opposite entry stores the present selection path and edit id, so undoing the undo gives
  // them back; it reuses the taken label, so Redo logs the same words.
  to->push_back({scene, std::move(current), taken.label, Editor_NodePath(edit, Selection_Primary(&edit->selection)),
                 edit_id(edit->sceneEditIds, scene)});

  // Every node of the scene is freed here; the Scene record itself stays.
  if (!Editor_RebuildScene(scene, Undo_Unpack(taken.chunks), edit->ctx)) {
    Editor_LogTo(edit->log, Editor_LogLevel::Error,
                 Text_Format("%.*s: the kept scene text of \"%s\" did not load", (int)name.size(), name.data(),
                               taken.label.c_str()));
  }
  // Example: a step took the scene from id 3 to 4; undo stores 4 on the redo stack and puts back
  // 3, so a scene saved at 3 reads as unmodified again.
  edit->sceneEditIds[scene] = taken.editId;

  // The old selection points at freed nodes: it becomes the restored primary
  // alone, as handles to the new nodes.
  Selection_SetSingle(&edit->selection, Editor_NodeAtPath(edit, taken.selectionPath));

  Editor_LogTo(edit->log, Editor_LogLevel::Info,
               Text_Format("%.*s: %s", (int)name.size(), name.data(), taken.label.c_str()));
  undo_entry_destroy(&taken);
}

void Editor_Undo(Editor_SceneEdit* edit) { undo_redo(edit, &edit->undoStack, &edit->redoStack, "Undo"); }
void Editor_Redo(Editor_SceneEdit* edit) { undo_redo(edit, &edit->redoStack, &edit->undoStack, "Redo"); }

// --- Index paths ----------------------------------------------------------------

std::string Editor_NodePath(const Editor_SceneEdit* edit, const Node* node) {
  if (!node || !edit->scene || node == edit->scene->rootNode) return {};
  std::vector<int32_t> parts;
  // Walks up from the node, storing each node's index under its parent, so the parts come out leaf
  // first and are joined in reverse. A null parent before the root means the node is not below it.
  for (const Node* at = node; at != edit->scene->rootNode; at = at->parent) {
    const Node* parent = at->parent;
    if (!parent) return {};
    int32_t index = 0;
    for (int32_t i = 0; i < parent->children.len; ++i) {
      if (parent->children[i] == at) {
        index = i;
        break;
      }
    }
    parts.push_back(index);
  }
  std::string path;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += std::to_string(*it);
  }
  return path;
}

Node* Editor_NodeAtPath(const Editor_SceneEdit* edit, std::string_view path) {
  if (path.empty() || !edit->scene || !edit->scene->rootNode) return nullptr;
  // Each part picks a child, starting from the root. Example: "0/2" is the root's child 0, then
  // that node's child 2.
  Node* node = edit->scene->rootNode;
  while (node) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    int64_t index = 0;
    std::from_chars(part.data(), part.data() + part.size(), index);  // a part that does not parse counts as 0
    if (index < 0 || index >= node->children.len) return nullptr;
    node = node->children[(int32_t)index];
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return node;
}

// --- Modified state ---------------------------------------------------------------

void Editor_SetSceneBaseline(Editor_SceneEdit* edit, const Scene* scene) {
  // Stores the scene's current id; a scene with no steps stores 0.
  edit->savedEditIds[scene] = edit_id(edit->sceneEditIds, scene);
}

bool Editor_SceneIsModified(const Editor_SceneEdit* edit, const Scene* scene) {
  auto saved = edit->savedEditIds.find(scene);
  return saved == edit->savedEditIds.end() || saved->second != edit_id(edit->sceneEditIds, scene);
}

bool Editor_UntitledSceneEdited(const Editor_SceneEdit* edit, const Scene* scene) {
  auto saved = edit->savedEditIds.find(scene);
  // A missing baseline counts as 0, so an untitled scene with no step is not counted as edited.
  return (saved == edit->savedEditIds.end() ? 0 : saved->second) != edit_id(edit->sceneEditIds, scene);
}

int Editor_ModifiedSceneCount(const Editor_SceneEdit* edit, const SceneManager* scenes, bool withUntitled) {
  int count = 0;
  for (const auto& [name, scene] : scenes->scenes) {
    if (!scene || !scene->isLoaded) continue;
    if (!scene->filePath.empty() ? Editor_SceneIsModified(edit, scene)
                                 : withUntitled && Editor_UntitledSceneEdited(edit, scene)) {
      ++count;
    }
  }
  return count;
}

void Editor_ForgetSceneHistory(Editor_SceneEdit* edit, const Scene* scene) {
  for (std::vector<Undo_Entry>* stack : {&edit->undoStack, &edit->redoStack}) {
    // The entry's chunks are freed before it is removed; the scene's edit ids are left as they
    // are.
    std::erase_if(*stack, [&](Undo_Entry& entry) {
      if (entry.scene != scene) return false;
      undo_entry_destroy(&entry);
      return true;
    });
  }
}

// --- The editor state's history ----------------------------------------------------

namespace {

// The state's raw selection, taken while its nodes still live, as handles.
void take_selection(EditorState* state, Editor_Selection* selection) {
  *selection = Editor_Selection{};
  for (Node* node : state->selection) Selection_Add(selection, node);
  // The primary is added last so it becomes the handle's primary, whether it sits earlier in the
  // list or is missing from it.
  if (state->selected) Selection_Add(selection, state->selected);
}

// The state's raw selection from the handles: only living nodes.
void give_selection(EditorState* state, Editor_Selection* selection) {
  state->selection = Selection_Nodes(selection);
  state->selected = Selection_Primary(selection);
}

}  // namespace

Editor_SceneEdit* Editor_History(EditorState* state) {
  Editor_SceneEdit* edit = &state->history;
  edit->scene = state->scene;
  // The context is overwritten only while a game is hosted, so a history without a game keeps a
  // context set on it beforehand.
  if (state->game) edit->ctx = &state->game->gameContext;
  edit->simulating = state->simulating;
  edit->log = &state->log;
  take_selection(state, &edit->selection);
  return edit;
}

GameContext* Editor_GameContext(EditorState* state) {
  return state->game ? &state->game->gameContext : state->history.ctx;
}

void Editor_RecordUndo(EditorState* state, std::string_view label) { Editor_RecordUndo(Editor_History(state), label); }

void Editor_Undo(EditorState* state) {
  Editor_SceneEdit* edit = Editor_History(state);
  Editor_Undo(edit);
  // The rebuild freed the nodes in the state's raw selection, so it is replaced by the history's
  // handles, which now hold the restored primary alone.
  give_selection(state, &edit->selection);
}

void Editor_Redo(EditorState* state) {
  Editor_SceneEdit* edit = Editor_History(state);
  Editor_Redo(edit);
  give_selection(state, &edit->selection);
}

bool Editor_CanUndo(EditorState* state) { return !state->history.undoStack.empty(); }
bool Editor_CanRedo(EditorState* state) { return !state->history.redoStack.empty(); }
