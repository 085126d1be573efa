#pragma once
// The inspector's "State Machine" section: the animation player a machine
// drives and its start-up, its states, parameters and transitions as lists.
// Main thread only.

struct EditorState;
struct Node;

// The section, for a state machine; nothing for other kinds.
void inspector_state_machine(EditorState* state, Node* node);
