#pragma once
// Small pieces of per-frame upkeep: work deferred to a safe point of the
// frame (the project's Lua type stubs, a node property waiting for its script
// to reload), the hot reload of files changed on disk, a workspace layout
// waiting for the next frame, and a selection that drops freed nodes. Main
// thread only; times come from the engine's monotonic clock.

#include <cstdint>
#include <string>

#include "engine/core/node.h"

struct EditorState;

// --- Deferred edits -------------------------------------------------------------

// The project's type stubs need writing again: set at the first change since
// the last regeneration.
struct ProjectTypes_Mark {
  bool dirty = false;
  int64_t sinceNs = 0;
};
extern ProjectTypes_Mark projectTypesMark;

// Marks the project's Lua type stubs stale (the time of the first mark since
// the last regeneration is kept).
void Lua_MarkProjectTypesDirty();
// Writes the project's generated type file and tells the language server
// (Lua_WriteProjectTypes); nil until code intelligence installs it.
using ProjectTypes_WriteProc = void (*)(EditorState* state);
extern ProjectTypes_WriteProc projectTypesWriter;
// Regenerates the type stubs once half a second has passed since the mark.
void Editor_UpdateProjectTypes(EditorState* state);

// A node dropped into a script, waiting for the reloaded script to have the
// new property that will hold the node's path.
struct Pending_NodeProp {
  NodeRef node;
  bool active = false;
  std::string name;
  std::string value;  // the dropped node's path
  int64_t droppedNs = 0;
};
extern Pending_NodeProp pendingNodeProp;

// Applies the pending property as one undo step "Set <name>" once the node's
// script instance has it; forgets it when the node or its script is gone or
// after ten minutes.
void Editor_ApplyPendingNodeProp(EditorState* state);

// --- Hot reload -----------------------------------------------------------------

// Reloads shaders, textures, scripts and LDtk levels whose files changed,
// with a console line for each kind the checks do not report themselves.
void Editor_HotReload(EditorState* state);

// --- Workspace layout -------------------------------------------------------------

// A dock layout text waiting to be applied before the next GUI frame; empty
// when none.
extern std::string pendingIni;
// Applies a pending layout to the main dock space and clears it; a layout
// that does not read is reported and the dock stays as it was.
void Workspace_BeforeFrame(EditorState* state);

// --- Selection ----------------------------------------------------------------------

// Drops selected nodes that died or left the edited scene; the primary node
// leads a selection that lacks it, and without a primary node nothing stays
// selected.
void Editor_SyncSelection(EditorState* state);
