#pragma once
// Show in Inspector: from a property access under the caret of a script to
// its row in the inspector, on the scene node that runs the script; and back,
// Find in Script: from an exported property's row to its place in the script.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Where an exported property `name` is found in a script's lines: the first
// declaration (a line that, after leading blanks, is the name, optional
// spaces and '='), at the name's column; else the first line holding
// "self.<name>", just after "self.". False for neither.
bool code_find_property(const std::vector<std::string>& lines, std::string_view name, int64_t* line, int64_t* col);

// Opens the node's script (its carets kept) and, when the property is found
// there, selects its name alone, reveals it and gives the text the keyboard.
// False when the script cannot be opened or the name is not in it.
bool Code_FindInScript(EditorState* state, Node* node, std::string_view name);
