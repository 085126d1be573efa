#include "editor/dialogs/dialogs.h"

#include "editor/dialogs/add_node_dialog.h"
#include "editor/dialogs/new_script_dialog.h"
#include "editor/dialogs/palette_popup.h"
#include "editor/dialogs/plugin_dialogs.h"
#include "editor/dialogs/signal_dialog.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"

namespace {

// The New Script request of a command or menu: for the node the asker named
// in the state (the hierarchy's Attach Script menu), else a free script
// with the given name.
void new_script_dialog(EditorState* state, const char* name) {
  Node* node = nullptr;
  if (state->newScriptRequested) {
    node = NodeRef_Resolve(&state->newScriptFor);
    state->newScriptRequested = false;
    state->newScriptFor = {};
  }
  NewScriptDialog_Open(state, node);
  if (node == nullptr && name != nullptr) NewScriptDialog_SetName(name);
}

}  // namespace

void Dialogs_InstallSeams() {
  if (!actionSeams.newScriptDialog) actionSeams.newScriptDialog = new_script_dialog;
}

void Dialogs_Render(EditorState* state) {
  AddNode_Render(state);
  NewScriptDialog_Render(state);
  Palette_Render(state);
  Signals_Render(state);
  PluginDialogs_Render(state);
}
