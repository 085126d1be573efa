/*
 * Draws the Points sections of path and line nodes: one row per point with a position drag, and
 * for paths a smooth toggle and handle drags. Every drag records undo when it starts. A remove
 * button appears only while more than two points remain, and removal is applied after the loop.
 * Add Point appends a point to the right of the last one.
 */
#include "editor/inspector/inspector_points.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/scene/path_editor.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "engine/render/line_node.h"
#include "engine/render/path_node.h"

namespace {

// A point counts as smooth when either handle is nonzero.
bool smooth(const Path_Point& p) { return p.in_.x != 0 || p.in_.y != 0 || p.out.x != 0 || p.out.y != 0; }

// The 24-pixel remove button of a row; true when clicked.
bool remove_button(const std::string& id) {
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  const bool clicked = ImGui::Button((std::string(ICON_XMARK) + "##" + id).c_str(), ImVec2(24, 24));
  ImGui::PopStyleColor(3);
  Drive_Item(id);
  UI_Tooltip("Remove point");
  return clicked;
}

// A two-component drag recording `undo` when it becomes active.
void drag2(EditorState* state, const char* label, Vector2* value, const char* format, const char* undo) {
  ImGui::DragFloat2(label, &value->x, 1, 0, 0, format);
  // IsItemActivated fires once when the drag starts, so a whole drag is a single undo step.
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, undo);
}

}  // namespace

// A smooth point loses both handles. A sharp point gets handles along the line from its previous
// to its next neighbour at a quarter of their distance, wrapping when the path is closed and using
// the point itself at an open end. With prev (0,0) and next (100,40), out becomes (25,10) and in
// (-25,-10). Coinciding neighbours give (30,0).
void Path_ToggleSmooth(PathNode* path, size_t i) {
  auto& points = path->points;
  const size_t n = points.size();
  if (i >= n) return;
  Path_Point& p = points[i];
  if (smooth(p)) {
    p.in_ = p.out = Vector2{0, 0};
    return;
  }
  const Path_Point& prev = i > 0 || path->closed ? points[(n + i - 1) % n] : p;
  const Path_Point& next = i + 1 < n || path->closed ? points[(i + 1) % n] : p;
  Vector2 d{(next.pos.x - prev.pos.x) * 0.25f, (next.pos.y - prev.pos.y) * 0.25f};
  if (d.x == 0 && d.y == 0) d = Vector2{30, 0};
  p.in_ = Vector2{-d.x, -d.y};
  p.out = d;
}

void Inspector_PathPoints(EditorState* state, Node* node) {
  auto* path = Node_As<PathNode>(node);
  if (!path || !UI_SectionHeader("Points", true)) return;
  PathNode_Bake(path);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  ImGui::TextWrapped(
      "Length %.0f px. In the viewport: drag points and handles, double-click the curve to add, Alt+click to remove.",
      path->bakedLen.empty() ? 0.0f : path->bakedLen.back());
  ImGui::PopStyleColor();
  // The viewport's selected point is highlighted only when this path is the selected node.
  const int selected = state->selected == node ? PathEdit_SelectedPoint() : -1;
  const float available = ImGui::GetContentRegionAvail().x;
  const float pointWidth = available * 0.42f, handleWidth = available * 0.36f;
  int removing = -1;
  for (size_t i = 0; i < path->points.size(); ++i) {
    ImGui::PushID(int(i));
    Path_Point& p = path->points[i];
    // Captured before the toggle so that this row's handle drags follow the state the row started
    // with. q is read again after the toggle.
    const bool wasSmooth = smooth(p);
    const float start = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    if (int(i) == selected) ImGui::TextColored(UI_ACCENT, "%d", int(i + 1));
    else UI_DimText(std::to_string(i + 1));
    ImGui::SameLine(start + 28);
    ImGui::SetNextItemWidth(pointWidth);
    drag2(state, "##pos", &p.pos, "%.0f", "Path point");
    Drive_Item(Text_Format("insp.path.point:%d", int(i)));
    ImGui::SameLine();
    if (UI_IconButton(ICON_BEZIER_CURVE, Text_Format("insp.path.smooth:%d", int(i)),
                      wasSmooth ? "Sharp corner" : "Smooth (add handles)", 24, wasSmooth)) {
      Editor_RecordUndo(state, "Path point handles");
      Path_ToggleSmooth(path, i);
    }
    // The remove button appears only while more than two points remain.
    if (path->points.size() > 2) {
      ImGui::SameLine();
      if (remove_button(Text_Format("insp.path.remove:%d", int(i)))) removing = int(i);
    }
    if (wasSmooth) {
      Path_Point& q = path->points[i];
      ImGui::SetCursorPosX(start + 28);
      ImGui::SetNextItemWidth(handleWidth);
      drag2(state, "##in", &q.in_, "in %.0f", "Path handle");
      ImGui::SameLine();
      ImGui::SetNextItemWidth(handleWidth);
      drag2(state, "##out", &q.out, "out %.0f", "Path handle");
    }
    ImGui::PopID();
  }
  // Erased after the loop so the indices and references used in the rows stay valid.
  if (removing >= 0) {
    Editor_RecordUndo(state, "Remove path point");
    path->points.erase(path->points.begin() + removing);
  }
  if (UI_Button(std::string(ICON_PLUS) + "  Add Point", "insp.path.add")) {
    Editor_RecordUndo(state, "Add path point");
    // With no points the new one lands at (80,0).
    const Vector2 last = path->points.empty() ? Vector2{0, 0} : path->points.back().pos;
    path->points.push_back(Path_Point{Vector2{last.x + 80, last.y}, {}, {}});
  }
  UI_Tooltip("A point 80 px after the last (or Ctrl+click in the viewport)");
}

void Inspector_LinePoints(EditorState* state, Node* node) {
  auto* line = Node_As<LineNode>(node);
  if (!line || !UI_SectionHeader("Points", true)) return;
  int removing = -1;
  for (size_t i = 0; i < line->points.size(); ++i) {
    ImGui::PushID(int(i));
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 34);
    drag2(state, "##pt", &line->points[i], "%.0f", "Line point");
    Drive_Item(Text_Format("insp.line.point:%d", int(i)));
    if (line->points.size() > 2) {
      ImGui::SameLine();
      if (remove_button(Text_Format("insp.line.remove:%d", int(i)))) removing = int(i);
    }
    ImGui::PopID();
  }
  if (removing >= 0) {
    Editor_RecordUndo(state, "Remove point");
    line->points.erase(line->points.begin() + removing);
  }
  if (UI_Button(std::string(ICON_PLUS) + "  Add Point", "insp.line.add")) {
    Editor_RecordUndo(state, "Add point");
    // Lines step 40 px to the right, or start at (40,0) when empty.
    const Vector2 last = line->points.empty() ? Vector2{0, 0} : line->points.back();
    line->points.push_back(Vector2{last.x + 40, last.y});
  }
}
