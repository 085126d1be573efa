#pragma once
// Keeping scripts' references to nodes pointing at the same nodes when a node
// is moved under another parent or renamed. Before such a change the editor
// captures every reference of the edited scene that resolves now: calls in
// script text ("self.node:get_node(", "self.node:get_child(",
// "Scene.find_node(" followed by a quoted literal) and exported properties of
// the node kind. After the change, node properties are set at once, and the
// script text edits are offered in the dialog "Update Script References".
// Main thread only.

#include <string>
#include <vector>

#include "engine/core/node.h"

struct EditorState;
struct Buffer;

enum class NodeRefs_Kind { Path, Name };

// One reference in a script's text that resolved when captured.
struct NodeRefs_Text {
  std::string script;   // project-relative path
  std::string pattern;  // the call text up to its opening parenthesis
  std::string literal;  // the text between the quotes
  char quote = '"';
  NodeRef scriptNode;
  NodeRef target;
  NodeRefs_Kind kind = NodeRefs_Kind::Path;
};

// One node-kind script property whose value resolved when captured.
struct NodeRefs_Property {
  NodeRef scriptNode;
  std::string property;
  NodeRef target;
};

struct NodeRefs_Record {
  std::vector<NodeRefs_Text> texts;
  std::vector<NodeRefs_Property> properties;
};

// One offered edit: in `script`, pattern + quote + `from` + quote becomes
// pattern + quote + `to` + quote.
struct NodeRefs_Edit {
  std::string script;
  std::string pattern;
  std::string from;
  std::string to;
};

// The pending edits of the dialog and its open request.
struct NodeRefs_Pending {
  std::vector<NodeRefs_Edit> edits;
  bool open = false;
};
extern NodeRefs_Pending refs;

// The code editor's open buffer of a script (by absolute path), or nil: its
// text is read and edited instead of the file. Nil until the code editor
// installs it.
using NodeRefs_BufferLookup = Buffer* (*)(const std::string& absolutePath);
extern NodeRefs_BufferLookup nodeRefsOpenBuffer;

// Every reference of the edited scene as it resolves now.
void NodeRefs_Capture(EditorState* state, NodeRefs_Record* capture);
// After the change: updates the node properties and collects the text edits
// (replacing the pending ones and asking for the dialog when there are any).
void NodeRefs_AfterChange(EditorState* state, const NodeRefs_Record& capture);
// Empties the pending edits.
void clear_edits();
// Writes the pending edits into the scripts: open buffers under one undo
// group each (left unsaved), other scripts on disk. Every occurrence in
// every line is replaced; a script that cannot be read or written is
// reported once at Error and counts nothing. Logs "Updated %d script
// reference(s)" with the replacements written, then empties the edits.
// Returns that count.
int apply_edits(EditorState* state);
// The modal "Update Script References" while edits are pending.
void NodeRefs_Render(EditorState* state);
