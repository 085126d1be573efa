#pragma once
// Scene undo and redo. Every user-visible change to a scene is preceded by
// Editor_RecordUndo, which keeps a whole-scene snapshot (chunked by the undo
// store); undo and redo swap the scene with a snapshot. One pair of stacks
// serves every open scene; each entry names its scene and only entries of the
// edited scene are taken. Each scene also has an edit id, which tells whether
// it differs from its saved state. Main thread only.
//
// Node pointers do not survive an undo or redo (the scene is rebuilt), so the
// selection is kept as checked handles: a handle to a freed node resolves to
// nil, never to a dangling pointer.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "editor/shell/console_log.h"
#include "editor/scene/undo_store.h"
#include "engine/core/node.h"

struct EditorState;
struct Scene;
struct SceneManager;
struct GameContext;

struct Undo_Entry {
  Scene* scene = nullptr;
  Undo_ChunkList chunks;      // the scene's JSON text before the change
  std::string label;          // "Move Player"
  std::string selectionPath;  // index path of the primary selection then
  int64_t editId = 0;         // the scene's edit id then
};

inline constexpr size_t UNDO_MAX_STEPS = 100;

// The selection as checked handles: the primary and the selected nodes in
// the order they were selected.
struct Editor_Selection {
  NodeRef primary;
  std::vector<NodeRef> nodes;
};

// The primary selected node, nil when none or when it has died.
Node* Selection_Primary(Editor_Selection* selection);
// The living selected nodes in selection order.
std::vector<Node*> Selection_Nodes(Editor_Selection* selection);
// Makes the selection the node alone (empty for nil).
void Selection_SetSingle(Editor_Selection* selection, Node* node);
// Appends a node (made the primary) unless it is already selected.
void Selection_Add(Editor_Selection* selection, Node* node);

// What the scene history reads and writes of the editor state.
struct Editor_SceneEdit {
  Scene* scene = nullptr;  // the edited scene; nil when none is open
  GameContext* ctx = nullptr;
  bool simulating = false;  // nothing is recorded while the scene runs
  Editor_Selection selection;
  Editor_LogLines* log = nullptr;  // the console log (EditorState::log)

  std::vector<Undo_Entry> undoStack;  // newest last, at most 100
  std::vector<Undo_Entry> redoStack;
  int64_t editCount = 0;
  std::unordered_map<const Scene*, int64_t> sceneEditIds;
  std::unordered_map<const Scene*, int64_t> savedEditIds;  // present: the scene has a saved baseline
};

// Frees an entry's snapshot and texts.
void undo_entry_destroy(Undo_Entry* entry);

// Records the edited scene's state as one undo step, before the caller
// changes it. A step equal to the newest one of the same scene is not pushed,
// but the redo stack is emptied either way.
void Editor_RecordUndo(Editor_SceneEdit* edit, std::string_view label);
// Moves the newest step of the edited scene from `from` to `to`, restoring
// the scene to the taken snapshot; logs "<name>: <label>". The selection
// becomes the node at the step's recorded path alone (empty when it no longer
// resolves). Does nothing when `from` holds no step of the edited scene.
void undo_redo(Editor_SceneEdit* edit, std::vector<Undo_Entry>* from, std::vector<Undo_Entry>* to,
               std::string_view name);
// Unloads the scene (the record stays registered) and builds it again from a
// scene file's text, with its node queues flushed and global transforms set;
// false when the text did not load.
bool Editor_RebuildScene(Scene* scene, std::string_view text, GameContext* ctx);
void Editor_Undo(Editor_SceneEdit* edit);
void Editor_Redo(Editor_SceneEdit* edit);

// The node's child-index path from the scene's root ("0/2/1"); empty for nil,
// the root, no scene, or a node not below the root.
std::string Editor_NodePath(const Editor_SceneEdit* edit, const Node* node);
// The node at an index path; nil for an empty path, no scene or an index out
// of range.
Node* Editor_NodeAtPath(const Editor_SceneEdit* edit, std::string_view path);

// The scene's saved state is its current one (on open and on save).
void Editor_SetSceneBaseline(Editor_SceneEdit* edit, const Scene* scene);
// No saved baseline, or edited since it.
bool Editor_SceneIsModified(const Editor_SceneEdit* edit, const Scene* scene);
// Loaded scenes with a file path that are modified, and, with
// `withUntitled`, loaded scenes without one that were edited since they were
// made or last saved under a name (a scene without a file starts with no
// baseline, as an empty history).
int Editor_ModifiedSceneCount(const Editor_SceneEdit* edit, const SceneManager* scenes, bool withUntitled = true);
// Whether a scene without a file path was edited since its baseline (none
// counts as the empty history).
bool Editor_UntitledSceneEdited(const Editor_SceneEdit* edit, const Scene* scene);
// Drops every step of a scene (its tab was closed).
void Editor_ForgetSceneHistory(Editor_SceneEdit* edit, const Scene* scene);

// --- The editor state's history ----------------------------------------------------
// The shell's entry points: each points the state's history at the edited
// scene, the hosted game's context (a history without a game keeps its own), the simulation flag and the console log, and
// takes the state's selection (`selection`, `selected` as its primary) as
// handles. After an undo or redo the state's selection is the history's again:
// the restored primary alone.

Editor_SceneEdit* Editor_History(EditorState* state);
// The context nodes of the edited scene run in: the hosted game's, or the
// history's own when there is no game (tests).
GameContext* Editor_GameContext(EditorState* state);
void Editor_RecordUndo(EditorState* state, std::string_view label);
void Editor_Undo(EditorState* state);
void Editor_Redo(EditorState* state);
// Whether the stack holds a step of any scene (Undo and Redo are enabled
// then; they take only the edited scene's steps).
bool Editor_CanUndo(EditorState* state);
bool Editor_CanRedo(EditorState* state);
