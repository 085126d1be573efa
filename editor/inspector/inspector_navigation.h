#pragma once
// The inspector's "Navigation" section of a navigation region: its baked
// walk grid (baked at once when it is not) and a button that bakes it again.
// Main thread only.

#include <cstdint>

struct EditorState;
struct Node;
struct NavigationRegionNode;

// The number of blocked cells of a baked region.
int64_t NavRegion_BlockedCount(const NavigationRegionNode* region);
void Inspector_Navigation(EditorState* state, Node* node);
