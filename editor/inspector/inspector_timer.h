#pragma once
// The inspector's "Timer" section: a timer's duration in seconds (the node
// keeps nanoseconds) and its auto-start and loop switches, each resettable.
// Main thread only.

#include <cstdint>

struct EditorState;
struct Node;

// A duration in nanoseconds as the seconds the field shows.
float Timer_Seconds(int64_t nanoseconds);
void Inspector_Timer(EditorState* state, Node* node);
