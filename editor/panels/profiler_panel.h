#pragma once
// The bottom panel's Profiler tab: the editor's frame time, where the last
// frame's time went, a graph of recent frame times, and counts about the
// edited scene (nodes by kind, what the viewport drew and culled, node
// pools). It only reads. Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/node_registry.h"

struct EditorState;
struct NodeManager;

// The ring of frame times the graph shows, fed only while the tab is shown.
struct Profiler_State {
  float frameTimes[60] = {};  // milliseconds
  int64_t frameTimeIndex = 0; // the slot written next
};
extern Profiler_State profPanel;

// Nodes counted by kind: one slot per NODE_TYPES row, and one more for
// kinds of no row (shown as "Node").
struct Profiler_Counts {
  int64_t total = 0;
  std::array<int64_t, NODE_TYPE_COUNT + 1> byKind{};
};
// Counts every live node of the manager (nil: none).
Profiler_Counts Profiler_CountNodes(const NodeManager* manager);
// The kind name of a count slot.
std::string_view Profiler_KindName(size_t slot);

// Stores a frame time into the ring.
void Profiler_PushFrame(float milliseconds);

// "Pool %s  %d taken · %d parked · %d made%s" for a pool.
struct Node_Pool;
std::string Profiler_PoolLine(const Node_Pool& pool);

// The tab's content.
void BottomPanel_RenderProfiler(EditorState* state);
