/*
 * Connects the dialog group to the rest of the editor. Dialogs_InstallSeams fills the empty
 * action-seam slots with local openers for New Script and the two references. Dialogs_Render draws
 * every dialog in a fixed order once per frame; each render function decides for itself whether
 * its dialog is open.
 */
#include "editor/dialogs/dialogs.h"

#include "editor/dialogs/add_node_dialog.h"
#include "editor/dialogs/new_script_dialog.h"
#include "editor/dialogs/open_project.h"
#include "editor/dialogs/palette_popup.h"
#include "editor/dialogs/plugin_dialogs.h"
#include "editor/dialogs/script_reference.h"
#include "editor/dialogs/signal_dialog.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"

namespace {

// The New Script request of a command or menu: for the node the asker named
// in the state (the hierarchy's Attach Script menu), else a free script
// with the given name.
void new_script_dialog(EditorState* state, const char* name) {
  Node* node = nullptr;
  // A pending request is used once: the target is resolved, and both the flag and the reference
  // are cleared. The next opening without a new request then makes a free script.
  if (state->newScriptRequested) {
    node = NodeRef_Resolve(&state->newScriptFor);
    state->newScriptRequested = false;
    state->newScriptFor = {};
  }
  NewScriptDialog_Open(state, node);
  // `name` only applies to a free script; when a node is the target, it is ignored.
  if (node == nullptr && name != nullptr) NewScriptDialog_SetName(name);
}

void open_reference(EditorState* state) { ScriptReference_Open(state, {}); }
void reference_for(EditorState* state, const std::string& symbol) { ScriptReference_Open(state, symbol); }
// A null topic is passed on as an empty string.
void level_reference(EditorState* state, const char* topic) { LevelRef_Open(state, topic != nullptr ? topic : ""); }

}  // namespace

void Dialogs_InstallSeams() {
  // Only empty slots are filled, so an operation installed elsewhere is kept, and a second call
  // changes nothing.
  if (!actionSeams.newScriptDialog) actionSeams.newScriptDialog = new_script_dialog;
  if (!actionSeams.openScriptingReference) actionSeams.openScriptingReference = open_reference;
  if (!actionSeams.scriptingReferenceFor) actionSeams.scriptingReferenceFor = reference_for;
  if (!actionSeams.levelReference) actionSeams.levelReference = level_reference;
}

void Dialogs_Render(EditorState* state) {
  OpenProject_Render(state);
  AddNode_Render(state);
  NewScriptDialog_Render(state);
  ScriptReference_Render(state);
  LevelRef_Render(state);
  Palette_Render(state);
  Signals_Render(state);
  PluginDialogs_Render(state);
}
