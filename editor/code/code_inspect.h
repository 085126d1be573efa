#pragma once
// Show in Inspector: from a property access under the caret of a script to
// its row in the inspector, on the scene node that runs the script.

struct Code_Doc;
struct EditorState;
struct Node;

// The node of the current scene whose script is the document's file: the
// primary selected node when its script path names the document's file,
// else the first such node in the scene's node list; nil without a scene or
// a match.
Node* code_script_owner(const EditorState* state, const Code_Doc* doc);

// Selects the owner of the active script and flashes the inspector row of
// the property under the primary caret: a quoted get_property/set_property
// path, self.node.<field> or an exported self.<property>; otherwise writes
// why to the console.
void Code_CmdShowInInspector(EditorState* state);
