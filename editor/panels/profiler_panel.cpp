/*
 * Gathers and draws the Profiler tab's figures. Each call of BottomPanel_RenderProfiler pushes the
 * last frame time into profPanel's 60-slot ring, then lays out a two-column table: the left column
 * prints the frame and phase timings and plots the ring, and the right column counts the scene's
 * nodes, prints the viewport's drawn and culled figures and one line per node pool. Counting maps
 * each node's type identifier to a NODE_TYPES row through a lookup table built on first use, so
 * kind lines come out in table order.
 */
#include "editor/panels/profiler_panel.h"

#include "engine/render/scene_draw.h"
#include <cstdio>
#include <string>

#include <imgui.h>
#include <raylib.h>

#include "editor/drive/test_drive.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/ui_style.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_pool.h"
#include "engine/core/scene.h"
#include "engine/core/scene_run.h"

Profiler_State profPanel;

namespace {

// Both the slot for identifiers found in no row and the last index of Profiler_Counts::byKind,
// which has NODE_TYPE_COUNT + 1 entries.
constexpr size_t UNKNOWN_KIND = NODE_TYPE_COUNT;

// The count slot of a type identifier: a small open-addressed table from
// identifier to NODE_TYPES row, built on first use.
struct Kind_Slots {
  static constexpr size_t SIZE = 256;  // a power of two above twice the rows
  // Empty slots hold nullptr; probing stops at the first empty one, so every key sits in an
  // unbroken run after its home slot.
  TypeId keys[SIZE] = {};
  uint8_t slots[SIZE] = {};

  // Drops the low four address bits, multiplies, and keeps the top eight bits of the 64-bit
  // product, a value from 0 to 255 that fits SIZE.
  static size_t hash(TypeId id) { return (reinterpret_cast<uintptr_t>(id) >> 4) * 0x9E3779B97F4A7C15ull >> 56; }
  // Rows with a null identifier get no slot; a repeated identifier keeps its first row, so nodes
  // of later duplicates count under the earlier row.
  Kind_Slots() {
    for (size_t row = 0; row < NODE_TYPE_COUNT; ++row) {
      const TypeId id = NODE_TYPES[row].typeId;
      if (id == nullptr) continue;
      size_t h = hash(id) & (SIZE - 1);
      while (keys[h] != nullptr && keys[h] != id) h = (h + 1) & (SIZE - 1);
      if (keys[h] == nullptr) keys[h] = id, slots[h] = static_cast<uint8_t>(row);
    }
  }
  // Linear probing from the home slot: the key found gives its row, and an empty slot means the
  // identifier is in no row.
  size_t find(TypeId id) const {
    if (id == nullptr) return UNKNOWN_KIND;
    for (size_t h = hash(id) & (SIZE - 1);; h = (h + 1) & (SIZE - 1)) {
      if (keys[h] == id) return slots[h];
      if (keys[h] == nullptr) return UNKNOWN_KIND;
    }
  }
};

// Built once, on the first call, by the function-local static.
const Kind_Slots& kind_slots() {
  static const Kind_Slots table;
  return table;
}

}  // namespace

Profiler_Counts Profiler_CountNodes(const NodeManager* manager) {
  Profiler_Counts counts;
  if (manager == nullptr) return counts;
  const Kind_Slots& table = kind_slots();
  // Nodes of one kind tend to follow one another: the last lookup is kept.
  TypeId lastId = nullptr;
  size_t lastSlot = UNKNOWN_KIND;
  // A null entry is skipped and counted nowhere, not even in total.
  for (const Node* node : manager->nodes) {
    if (node == nullptr) continue;
    if (node->typeId != lastId) {
      lastId = node->typeId;
      lastSlot = table.find(lastId);
    }
    // Unknown kinds land in the extra slot at index NODE_TYPE_COUNT.
    counts.byKind[lastSlot] += 1;
    counts.total += 1;
  }
  return counts;
}

// Any slot at or past NODE_TYPE_COUNT, the unknown slot included, reads as Node.
std::string_view Profiler_KindName(size_t slot) {
  return slot < NODE_TYPE_COUNT ? NODE_TYPES[slot].name : std::string_view("Node");
}

void Profiler_PushFrame(float milliseconds) {
  profPanel.frameTimes[profPanel.frameTimeIndex] = milliseconds;
  // Wraps after slot 59, so the ring holds the last 60 pushes and the index points at the oldest
  // one.
  profPanel.frameTimeIndex = (profPanel.frameTimeIndex + 1) % 60;
}

std::string Profiler_PoolLine(const Node_Pool& pool) {
  // Only the part after the last slash is shown: a component of scripts/enemy.lua prints as
  // enemy.lua, and one without a slash prints whole.
  const size_t slash = pool.component.rfind('/');
  const std::string name = slash == std::string::npos ? pool.component : pool.component.substr(slash + 1);
  std::string line = "Pool " + name + "  " + std::to_string(pool.active) + " taken · " +
                     std::to_string(pool.free.size()) + " parked · " + std::to_string(pool.created) + " made";
  // A max below 1 prints no cap.
  if (pool.max >= 1) line += " (max " + std::to_string(pool.max) + ")";
  return line;
}

namespace {

void graph_column() {
  const float ms = GetFrameTime() * 1000.0f;
  char line[160];
  std::snprintf(line, sizeof line, "Editor frame time  %.2f ms  (%d FPS)%s", static_cast<double>(ms), GetFPS(),
                frameTiming.uncapped ? "  uncapped" : "");
  UI_DimText(line);
  const double* avg = frameTiming.avgMs;
  std::snprintf(line, sizeof line, "poll %.2f · ui %.2f · viewport %.2f · draw %.2f · present %.2f ms",
                avg[PHASE_POLL], avg[PHASE_UI], avg[PHASE_VIEWPORT], avg[PHASE_DRAW], avg[PHASE_PRESENT]);
  UI_DimText(line);
  if (ImGui::IsItemHovered()) {
    UI_Tooltip(
        "Poll: file watchers and hot reloads. UI: the panels (ImGui), without the viewport. Viewport: the scene "
        "(Simulate's update and its render). Draw: ImGui's draw lists to the GPU. Present: the buffer swap, which "
        "waits for the GPU and for vsync / the frame cap (run with --uncapped to measure).");
  }
  ImGui::PushStyleColor(ImGuiCol_FrameBg, UI_BG_APP);
  ImGui::PushStyleColor(ImGuiCol_PlotLines, UI_ACCENT);
  // Offsetting by the next-write slot draws the oldest sample first; the scale is fixed at 0 to 33
  // ms, so slower frames clip at the top.
  ImGui::PlotLines("##frametime", profPanel.frameTimes, 60, static_cast<int>(profPanel.frameTimeIndex), nullptr, 0.0f,
                   33.0f,
                   ImVec2(ImGui::GetContentRegionAvail().x, 80));
  ImGui::PopStyleColor(2);
}

void stats_column(EditorState* state) {
  const Scene* scene = state->scene;
  // Without a scene the counts stay zero and only the zero total prints.
  const Profiler_Counts counts = Profiler_CountNodes(scene ? scene->manager : nullptr);
  UI_DimText("Scene nodes  " + std::to_string(counts.total));
  UI_DimText("Viewport  " + std::to_string(renderStats.drawn) + " drawn · " + std::to_string(renderStats.culled) +
             " culled (off screen)");
  if (scene != nullptr && !scene->pools.empty()) {
    for (const Node_Pool* pool : scene->pools) ImGui::TextColored(UI_ACCENT, "%s", Profiler_PoolLine(*pool).c_str());
    Drive_Item("prof.pools");
  }
  // Kinds with no nodes are left out; lines follow NODE_TYPES order, with the unknown slot last.
  for (size_t slot = 0; slot < counts.byKind.size(); ++slot) {
    if (counts.byKind[slot] == 0) continue;
    const std::string line = std::string(Profiler_KindName(slot)) + "  " + std::to_string(counts.byKind[slot]);
    ImGui::TextUnformatted(line.c_str());
  }
}

}  // namespace

void BottomPanel_RenderProfiler(EditorState* state) {
  // The frame time is pushed before the table opens, so the ring is fed even when BeginTable
  // returns false and nothing is drawn.
  Profiler_PushFrame(GetFrameTime() * 1000.0f);
  // ImGui expects EndTable only after a true BeginTable, hence the early return.
  if (!ImGui::BeginTable("##prof", 2, ImGuiTableFlags_SizingStretchProp)) return;
  ImGui::TableSetupColumn("graph", ImGuiTableColumnFlags_WidthStretch, 0.6f);
  ImGui::TableSetupColumn("stats", ImGuiTableColumnFlags_WidthStretch, 0.4f);
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  graph_column();
  ImGui::TableSetColumnIndex(1);
  stats_column(state);
  ImGui::EndTable();
}
