#pragma once
// The sections of single node kinds: one row per kind names the procedure
// that draws what the reflected rows cannot (file pickers filtered to what
// the kind loads, lists of child records, pickers of other nodes, previews,
// rebuild buttons). Main thread only.

#include <string_view>

struct EditorState;
struct Node;

using Kind_Section = void (*)(EditorState* state, Node* node);

// The section procedure of a kind; nil for a kind without one (or whose
// section is not part of the editor yet).
Kind_Section Inspector_KindSection(std::string_view kind);
// Draws the sections of the node's kind, after Transform and before the
// reflected properties.
void inspector_resources(EditorState* state, Node* node);
