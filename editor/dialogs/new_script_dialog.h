#pragma once
// The New Script dialog: a script name, one of nine templates with a live
// preview, and the script created in the project's scripts folder, free or
// attached at once to a node. Editor_NewScriptForNode is the same creation
// without the dialog.

#include <string>
#include <string_view>

struct EditorState;
struct Node;

// Prepares and requests the dialog. With a node: the name is the node's name
// in snake case ("new_script" when that is empty) and the template the
// node's default; without: "new_script" and "empty".
void NewScriptDialog_Open(EditorState* state, Node* node);
// The name the dialog would create: the typed text trimmed, without a final
// ".lua".
std::string newscript_effective_name(std::string_view typed);
// Creates from the dialog's state when the effective name is not empty; the
// dialog closes then (an empty name keeps it open). True when it closed.
bool NewScriptDialog_Create(EditorState* state);
// Draws the modal while it is requested or open.
void NewScriptDialog_Render(EditorState* state);
bool NewScriptDialog_IsOpen();
// Sets the name field's text (tests and the driver's typing go through the
// field itself).
void NewScriptDialog_SetName(std::string_view name);
void NewScriptDialog_SetTemplate(int index);

// A script for the node from a template ("" takes the node's default; an
// unknown id "empty") named `name` ("" takes the node's name in snake case,
// or "new_script"). A character mover given a movement template moves by
// script afterwards. Gives the project path, empty on failure.
std::string Editor_NewScriptForNode(EditorState* state, Node* node, std::string_view templateId, std::string_view name);
