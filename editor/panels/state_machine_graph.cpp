/*
 * Draws the State Machine tab's graph canvas with ImGui's draw list and turns mouse and key input
 * into edits of the selected StateMachineNode. StateGraph_Render resets the shared `smg` view
 * state whenever a different machine is shown, then splits the tab into the canvas child and the
 * side panel. Each canvas frame draws the grid, applies fit, zoom and pan, reads the live view to
 * flash a newly fired transition, and draws arrows before boxes so the boxes cover the arrow ends.
 * While drawing it collects which arrow, box or dot is under the mouse; mouse handling runs only
 * afterwards, on those results, so a click acts on what this frame drew. Boxes are addressed by
 * one index: a state's index, ANY for the "Any state" box, or NONE; edits record an undo step
 * before they change the node.
 */
#include "editor/panels/state_machine_graph.h"

#include <algorithm>
#include <cmath>

#include "editor/drive/test_drive.h"
#include "editor/panels/bottom_panel.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/base/ticker.h"
#include "engine/core/node.h"
#include "engine/sprites/animation_player_node.h"

// The one graph state shared by every function here and by the side panel; StateGraph_Render
// replaces it with a fresh one when the shown node changes.
Smg_Graph smg;

namespace {

// A box's size in graph units; on screen it is these times zoom, and fit, hit tests and the
// free-place search in smg_add_state all build on it.
constexpr float BOX_W = 150, BOX_H = 54;
// Kept apart from NONE and from every state index (0 or more), so one int64_t can name a state,
// the "Any state" box or nothing.
constexpr int64_t ANY = -2;  // the "Any state" box's index
constexpr int64_t NONE = -1;

ImVec2 add(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }
ImVec2 sub(ImVec2 a, ImVec2 b) { return ImVec2(a.x - b.x, a.y - b.y); }
ImVec2 mul(ImVec2 a, float s) { return ImVec2(a.x * s, a.y * s); }

ImU32 graph_line_colour(float dark, float light) {
  return ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], UI_THEME_LIGHT ? light : dark));
}

// False for both ANY and NONE, so callers that accept the "Any state" box test for ANY themselves.
bool valid_state(const StateMachineNode* node, int64_t i) { return i >= 0 && i < int64_t(node->states.size()); }

// A box's corner in graph units: the "Any state" box or a state's.
Vector2 box_pos(const StateMachineNode* node, int64_t box) {
  // `box` must be ANY or a valid state index; every caller checks this first.
  return box == ANY ? node->anyPos : node->states[size_t(box)].pos;
}

// The canvas's frame: its corner, size and the mouse.
struct Canvas {
  // `origin` is the canvas window's top-left corner on screen; `mouse` is in screen pixels too.
  ImVec2 origin, size, mouse;
  bool hovered = false;
  // screen = origin + pan + p * zoom, and graph() undoes it: with origin (100,50), pan (10,0) and
  // zoom 2, graph point (5,5) lands at (120,60), and graph(120,60) gives back (5,5).
  ImVec2 screen(Vector2 p) const { return ImVec2(origin.x + smg.pan.x + p.x * smg.zoom, origin.y + smg.pan.y + p.y * smg.zoom); }
  ImVec2 graph(ImVec2 s) const { return mul(sub(sub(s, origin), smg.pan), 1 / smg.zoom); }
  ImVec2 box_min(const StateMachineNode* node, int64_t box) const { return screen(box_pos(node, box)); }
  ImVec2 box_max(const StateMachineNode* node, int64_t box) const {
    return add(box_min(node, box), ImVec2(BOX_W * smg.zoom, BOX_H * smg.zoom));
  }
  // The link handle: the middle of the box's right edge.
  ImVec2 dot(const StateMachineNode* node, int64_t box) const {
    const ImVec2 a = box_min(node, box), b = box_max(node, box);
    return ImVec2(b.x, (a.y + b.y) / 2);
  }
};

// Projects p onto the line through a and b and clamps t to [0,1], so a point beyond either end is
// measured to that end; a zero-length segment measures to a.
float segment_distance(ImVec2 p, ImVec2 a, ImVec2 b) {
  const ImVec2 ab = sub(b, a);
  const float len2 = ab.x * ab.x + ab.y * ab.y;
  float t = len2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  const ImVec2 q = add(a, mul(ab, t));
  return std::hypot(p.x - q.x, p.y - q.y);
}

// Where the segment from c towards `aim` leaves a box of half size (hw, hh)
// centred on c.
ImVec2 clip_to_box(ImVec2 c, ImVec2 aim, float hw, float hh) {
  // t is the largest scale, at most 1, that keeps both offsets within the half sizes, so an aim
  // inside the box comes back unchanged. Example: c (0,0), aim (100,20), half size (75,27): t =
  // min(1, 0.75, 1.35) = 0.75, giving (75,15) on the right edge.
  const ImVec2 d = sub(aim, c);
  float t = 1;
  if (d.x != 0) t = std::min(t, hw / std::fabs(d.x));
  if (d.y != 0) t = std::min(t, hh / std::fabs(d.y));
  return add(c, mul(d, t));
}

// Clears the request first, so a fit asked for by the menu or a reset runs once; the bounds take
// in the "Any state" box and every state box with its size.
void fit(const StateMachineNode* node, ImVec2 size) {
  smg.frameRequest = false;
  ImVec2 lo(node->anyPos.x, node->anyPos.y), hi(node->anyPos.x + BOX_W, node->anyPos.y + BOX_H);
  for (const SM_State& s : node->states) {
    lo = ImVec2(std::min(lo.x, s.pos.x), std::min(lo.y, s.pos.y));
    hi = ImVec2(std::max(hi.x, s.pos.x + BOX_W), std::max(hi.y, s.pos.y + BOX_H));
  }
  const ImVec2 extent = sub(hi, lo);
  // The 80 extra units leave room around the graph; zoom stays between 0.3 and 1, so a small graph
  // is never enlarged past 1. The pan then centres the scaled extent in the canvas and moves `lo`
  // to that spot.
  smg.zoom = std::clamp(std::min(size.x / (extent.x + 80), size.y / (extent.y + 80)), 0.3f, 1.0f);
  smg.pan = sub(mul(sub(size, mul(extent, smg.zoom)), 0.5f), mul(lo, smg.zoom));
}

// Ctrl or Super with the wheel zooms, Shift turns the vertical wheel into horizontal panning, and
// a bare wheel pans 30 px per notch on both axes; a middle-button drag also pans, but only while
// the canvas is hovered.
void wheel_and_pan(const Canvas& c) {
  if (!c.hovered) return;
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl || io.KeySuper) {
    if (io.MouseWheel != 0) {
      const ImVec2 under = c.graph(c.mouse);
      smg.zoom = std::clamp(smg.zoom * (1 + 0.1f * io.MouseWheel), 0.3f, 2.5f);
      // The graph point under the mouse stays put: with the mouse 200 px right of origin over
      // graph x 50, zoom 1 to 1.1 gives pan x = 200 − 55 = 145, and 145 + 50 × 1.1 is 200 again.
      smg.pan = sub(sub(c.mouse, c.origin), mul(under, smg.zoom));
    }
  } else if (io.KeyShift) {
    smg.pan.x += 30 * io.MouseWheel;
  } else {
    smg.pan = add(smg.pan, ImVec2(30 * io.MouseWheelH, 30 * io.MouseWheel));
  }
  if (ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0)) smg.pan = add(smg.pan, io.MouseDelta);
}

// The arrows; gives the hovered transition (-1 none).
int64_t draw_transitions(const Canvas& c, const StateMachineNode* node, const Smg_View& view, float flash) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  int64_t hovered = NONE;
  // The closest arrow within 6 px wins; with `<=`, a later arrow at the same distance takes over.
  float nearest = 6;  // the hovered arrow passes within this many pixels
  const size_t count = node->transitions.size();
  for (size_t i = 0; i < count; ++i) {
    const SM_Transition& t = node->transitions[i];
    const int64_t from = t.from == "*" ? ANY : StateMachine_FindState(node, t.from);
    const int64_t to = StateMachine_FindState(node, t.to);
    if ((from != ANY && from < 0) || to < 0) continue;
    const ImVec2 a0 = c.box_min(node, from), a1 = c.box_max(node, from);
    const ImVec2 b0 = c.box_min(node, to), b1 = c.box_max(node, to);
    const ImVec2 c1 = mul(add(a0, a1), 0.5f), c2 = mul(add(b0, b1), 0.5f);
    ImVec2 d = sub(c2, c1);
    const float len = std::hypot(d.x, d.y);
    d = len > 0 ? mul(d, 1 / len) : ImVec2(0, 0);
    const ImVec2 perp(-d.y, d.x);
    // Counts transitions running the reverse way; with none, the shift is zero and the arrow stays
    // on the centre line.
    int opposite = 0;
    for (const SM_Transition& o : node->transitions) opposite += o.from == t.to && o.to == t.from ? 1 : 0;
    // An arrow with one going the other way moves aside as a whole, to its
    // own left (the other one's right), so the two run 14 px apart.
    const ImVec2 shift = mul(perp, 7.0f * float(opposite));
    const ImVec2 start = add(clip_to_box(c1, c2, (a1.x - a0.x) / 2, (a1.y - a0.y) / 2), shift);
    const ImVec2 end = add(clip_to_box(c2, c1, (b1.x - b0.x) / 2, (b1.y - b0.y) / 2), shift);
    // Without hover the distance is set beyond the limit, so no arrow is hovered.
    const float distance = c.hovered ? segment_distance(c.mouse, start, end) : nearest + 1;
    const bool isHovered = distance <= 6;
    if (isHovered && distance <= nearest) {
      nearest = distance;
      hovered = int64_t(i);
    }

    // Colour priority, each step overriding the one before: selection, then a blocked way of the
    // running view in red, then the fading flash of the transition that just fired.
    ImU32 colour;
    float width = 1.5f;
    if (int64_t(i) == smg.selTransition) {
      colour = ImGui::GetColorU32(UI_ACCENT);
      width = 2.5f;
    } else {
      // The light theme multiplies the alpha by 1.6, capped at 1, so the same arrows stay visible
      // on a light background.
      const float alpha = (isHovered ? 0.7f : 0.45f) * (UI_THEME_LIGHT ? 1.6f : 1.0f);
      colour = ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], std::min(alpha, 1.0f)));
    }
    if (view.running) {
      for (const SM_Way& w : view.ways) {
        if (w.transition == int32_t(i) && w.arrow && w.block != SM_Block::None) {
          colour = ImGui::GetColorU32(UI_DANGER);
          width = std::max(width, 2.0f);
        }
      }
    }
    if (int64_t(i) == smg.flashTransition && flash > 0) {
      colour = ImGui::GetColorU32(ImVec4(0.96f, 0.72f, 0.30f, 0.4f + 0.6f * flash));
      width = 2 + 2 * flash;
    }
    list->AddLine(start, end, colour, width);
    // The arrowhead is 9 px times zoom but never smaller than at zoom 0.6 (5.4 px), so it stays
    // visible when zoomed out.
    const float s = 9 * std::max(smg.zoom, 0.6f);
    const ImVec2 base = sub(end, mul(d, s));
    list->AddTriangleFilled(end, add(base, mul(perp, s / 2)), sub(base, mul(perp, s / 2)), colour);
    const ImVec2 mid = mul(add(start, end), 0.5f);
    // Condition labels only above zoom 0.55; the plate sits 10 px to the arrow's left of its
    // midpoint, and its width is the current font's measure scaled by 0.85 for the 12 px small
    // font.
    if (smg.zoom > 0.55f) {
      const std::string text = smg_condition_text(t.conditions);
      ImFont* small = GlobalFonts[GUI_FONT_SMALL] ? GlobalFonts[GUI_FONT_SMALL] : ImGui::GetFont();
      const float w = 0.85f * ImGui::CalcTextSize(text.c_str()).x;
      const ImVec2 lc = add(mid, mul(perp, 10));
      list->AddRectFilled(ImVec2(lc.x - w / 2 - 4, lc.y - 8), ImVec2(lc.x + w / 2 + 4, lc.y + 8),
                          ImGui::GetColorU32(CODE_BG), 3);
      const ImU32 textColour = ImGui::GetColorU32(int64_t(i) == smg.selTransition ? UI_ACCENT : UI_TEXT_DIM);
      list->AddText(small, 12, ImVec2(lc.x - w / 2, lc.y - 7), textColour, text.c_str());
    }
    // A 12 px square at the arrow's midpoint, registered under the transition's index.
    Drive_ItemRect(Text_Format("smg.tr:%d", int(i)), true, sub(mid, ImVec2(6, 6)), add(mid, ImVec2(6, 6)));
  }
  return hovered;
}

// The tooltip lines of a state's guards.
std::string guard_text(const SM_State& s) {
  std::string text;
  if (s.minTime > 0) text += Text_Format("Leave after %.2gs\n", double(s.minTime));
  if (s.noInterrupt) text += "Any state can't interrupt it\n";
  if (!s.leaveWhen.empty()) text += "Can leave when " + smg_condition_text(s.leaveWhen) + "\n";
  if (!s.enterWhen.empty()) text += "Can enter when " + smg_condition_text(s.enterWhen) + "\n";
  if (!text.empty()) text.pop_back();
  return text;
}

// Filled by draw_box in drawing order, so when boxes overlap the one drawn last, which is on top,
// wins.
struct Box_Hover {
  int64_t box = NONE;
  int64_t dot = NONE;
};

void draw_box(const Canvas& c, const StateMachineNode* node, int64_t box, const Smg_View& view, Box_Hover* hover) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 min = c.box_min(node, box), max = c.box_max(node, box), dot = c.dot(node, box);
  if (c.hovered && c.mouse.x >= min.x && c.mouse.x <= max.x && c.mouse.y >= min.y && c.mouse.y <= max.y)
    hover->box = box;
  if (c.hovered && std::hypot(c.mouse.x - dot.x, c.mouse.y - dot.y) <= 8) hover->dot = box;
  // Only a state can be live: the view's current state while the view is running.
  const bool live = box != ANY && view.running && box == view.current;
  const bool selected = box == smg.selState;
  ImVec4 fill = box == ANY ? UI_BG_PANEL : UI_BG_RAISED;
  if (live) fill = ImVec4(UI_ACCENT.x, UI_ACCENT.y, UI_ACCENT.z, 0.35f);
  list->AddRectFilled(min, max, ImGui::GetColorU32(fill), 8);
  if (selected || live) list->AddRect(min, max, ImGui::GetColorU32(UI_ACCENT), 8, 0, 2);
  else list->AddRect(min, max, graph_line_colour(0.18f, 0.288f), 8);

  const ImVec2 textAt = add(min, ImVec2(10 * smg.zoom, 7 * smg.zoom));
  ImFont* small = GlobalFonts[GUI_FONT_SMALL] ? GlobalFonts[GUI_FONT_SMALL] : ImGui::GetFont();
  if (box == ANY) {
    list->AddText(textAt, ImGui::GetColorU32(UI_TEXT_DIM), "Any state");
  } else {
    const SM_State& s = node->states[size_t(box)];
    ImVec2 nameAt = textAt;
    if (s.name == node->initial) {
      list->AddText(textAt, ImGui::GetColorU32(UI_WARNING), ICON_FLAG);
      nameAt.x += 16;
    }
    ImFont* bold = GlobalFonts[GUI_FONT_BOLD] ? GlobalFonts[GUI_FONT_BOLD] : ImGui::GetFont();
    const std::string name(s.name);
    list->AddText(bold, ImGui::GetFontSize(), nameAt, ImGui::GetColorU32(UI_TEXT), name.c_str());
    if (smg.zoom > 0.6f) {
      // The second line shows the animation, or "gameplay" when there is none, and the child after
      // it; hidden at zoom 0.6 and below.
      std::string second = s.animation.empty() ? std::string("gameplay")
                                                : Text_Format("%s %s", ICON_FILM, std::string(s.animation).c_str());
      if (!s.child.empty())
        second = Text_Format("%s  %s %s", second.c_str(), ICON_SITEMAP, std::string(s.child).c_str());
      list->AddText(small, 12, ImVec2(min.x + 10 * smg.zoom, max.y - 7 * smg.zoom - 13),
                    ImGui::GetColorU32(UI_TEXT_DIM), second.c_str());
    }
    if (s.breakOnEnter)
      list->AddCircleFilled(ImVec2(max.x - 10, min.y + 10), 4.5f, ImGui::GetColorU32(ImVec4(0.92f, 0.30f, 0.29f, 1)));
    if (s.minTime > 0 || s.noInterrupt || !s.leaveWhen.empty() || !s.enterWhen.empty()) {
      // The lock moves further left when the Break on Enter dot occupies the corner.
      const ImVec2 at(max.x - (s.breakOnEnter ? 34 : 22), min.y + 4);
      list->AddText(small, 12, at, ImGui::GetColorU32(UI_WARNING), ICON_LOCK);
      if (c.hovered && c.mouse.x >= at.x - 3 && c.mouse.x <= at.x + 15 && c.mouse.y >= at.y - 3 &&
          c.mouse.y <= at.y + 17)
        ImGui::SetTooltip("%s", guard_text(s).c_str());
      Drive_ItemRect("smg.lock:" + name, true, at, add(at, ImVec2(12, 12)));
    }
    if (live) {
      // The bar fills over the first 3 seconds in the state and then stays full.
      const float progress = std::min(view.time / 3, 1.0f);
      list->AddRectFilled(ImVec2(min.x + 6, max.y - 3), ImVec2(min.x + 6 + (max.x - min.x - 12) * progress, max.y),
                          ImGui::GetColorU32(UI_ACCENT));
    }
  }
  const bool dotHovered = hover->dot == box;
  list->AddCircleFilled(dot, dotHovered ? 6 : 4.5f,
                        dotHovered ? ImGui::GetColorU32(UI_ACCENT) : graph_line_colour(0.35f, 0.56f));
  const std::string key = box == ANY ? std::string("Any") : std::string(node->states[size_t(box)].name);
  // The state's rect leaves out its right 12 px, so it does not cover the handle's rect around the
  // dot.
  Drive_ItemRect("smg.state:" + key, true, min, ImVec2(max.x - 12, max.y));
  Drive_ItemRect("smg.handle:" + key, true, sub(dot, ImVec2(6, 6)), add(dot, ImVec2(6, 6)));
}

// Keeps state and transition selection exclusive.
void select_state(int64_t box) {
  smg.selState = box;
  smg.selTransition = NONE;
}

// A left click goes to the first match of: a dot (starts a link), a box (selects and starts a
// drag), an arrow, else empty canvas (clears the selection).
void mouse(EditorState* state, StateMachineNode* node, const Canvas& c, const Box_Hover& hover, int64_t hoveredTr) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  if (c.hovered && (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1))) ImGui::SetWindowFocus();
  if (c.hovered && ImGui::IsMouseClicked(0)) {
    if (hover.dot != NONE) {
      smg.linkFrom = hover.dot;
    } else if (hover.box != NONE) {
      select_state(hover.box);
      smg.dragState = hover.box;
      const Vector2 corner = box_pos(node, hover.box);
      // The grab offset keeps the box from jumping so its corner is under the mouse.
      smg.grab = sub(c.graph(c.mouse), ImVec2(corner.x, corner.y));
      smg.moveRecorded = false;
    } else if (hoveredTr != NONE) {
      smg.selTransition = hoveredTr;
      smg.selState = NONE;
    } else {
      smg.selState = NONE;
      smg.selTransition = NONE;
    }
  }
  // The drag ends on release, or as soon as the index no longer names a box, such as after its
  // state was removed.
  if (smg.dragState != NONE) {
    const bool valid = smg.dragState == ANY || valid_state(node, smg.dragState);
    if (!valid || !ImGui::IsMouseDown(0)) {
      smg.dragState = NONE;
    } else if (ImGui::IsMouseDragging(0, 2)) {
      if (!smg.moveRecorded) {
        Editor_RecordUndo(state, "Move state");
        smg.moveRecorded = true;
      }
      const ImVec2 p = sub(c.graph(c.mouse), smg.grab);
      // Positions snap to 10 graph units: 123.4 becomes 120, 125 becomes 130.
      const Vector2 snapped{std::round(p.x / 10) * 10, std::round(p.y / 10) * 10};
      if (smg.dragState == ANY) node->anyPos = snapped;
      else node->states[size_t(smg.dragState)].pos = snapped;
    }
  }
  if (smg.linkFrom != NONE) {
    const bool valid = smg.linkFrom == ANY || valid_state(node, smg.linkFrom);
    if (valid) list->AddLine(c.dot(node, smg.linkFrom), c.mouse, ImGui::GetColorU32(UI_ACCENT), 2);
    if (!ImGui::IsMouseDown(0)) {
      // `hover.box >= 0` makes only a state a target, never the "Any state" box or empty canvas,
      // and a box cannot link to itself.
      if (valid && hover.box >= 0 && hover.box != smg.linkFrom) {
        Editor_RecordUndo(state, "Add transition");
        const std::string from = smg.linkFrom == ANY ? std::string("*") : std::string(node->states[size_t(smg.linkFrom)].name);
        const std::string to(node->states[size_t(hover.box)].name);
        if (StateMachine_AddTransition(node, from, to, 0)) {
          smg.selTransition = int64_t(node->transitions.size()) - 1;
          smg.selState = NONE;
        }
      }
      smg.linkFrom = NONE;
    }
  }
  // Keeps the box and the graph point under the mouse, so the menu's actions work on them after
  // the mouse has moved.
  if (c.hovered && ImGui::IsMouseClicked(1)) {
    smg.ctxState = hover.box;
    smg.ctxPos = c.graph(c.mouse);
    if (hover.box != NONE) select_state(hover.box);
    ImGui::OpenPopup("##smg_ctx");
  }
}

// A state under the mouse gets the state menu; empty canvas or the "Any state" box gets the add
// menu; a stale index shows an empty popup.
void context_menu(EditorState* state, StateMachineNode* node) {
  if (!ImGui::BeginPopup("##smg_ctx")) return;
  if (valid_state(node, smg.ctxState)) {
    const SM_State& s = node->states[size_t(smg.ctxState)];
    const std::string name(s.name);
    UI_DimText(name);
    if (ImGui::MenuItem(Text_Format("%s  Set as Initial State", ICON_FLAG).c_str(), nullptr, false,
                        s.name != node->initial)) {
      Editor_RecordUndo(state, "Initial state");
      node->initial = s.name;
    }
    Drive_Item("ctx:smg-initial");
    if (ImGui::MenuItem(Text_Format("%s  Break on Enter", ICON_CIRCLE).c_str(), nullptr, s.breakOnEnter))
      smg_set_break(state, node, smg.ctxState, !node->states[size_t(smg.ctxState)].breakOnEnter);
    Drive_Item("ctx:smg-break");
    if (ImGui::MenuItem(Text_Format("%s  Add Script Callbacks", ICON_CODE).c_str()))
      smg_add_callbacks(state, node, name, false);
    Drive_Item("ctx:smg-callbacks");
    if (ImGui::MenuItem(Text_Format("%s  Add Guard Callbacks", ICON_LOCK).c_str()))
      smg_add_callbacks(state, node, name, true);
    Drive_Item("ctx:smg-guard-callbacks");
    UI_Tooltip("can_exit_ / can_enter_: return false to refuse the change");
    ImGui::Separator();
    if (ImGui::MenuItem(Text_Format("%s  Delete State", ICON_TRASH).c_str())) {
      select_state(smg.ctxState);
      smg_delete_selection(state, node);
    }
    Drive_Item("ctx:smg-delete");
  } else if (smg.ctxState == NONE || smg.ctxState == ANY) {
    if (ImGui::MenuItem(Text_Format("%s  Add State", ICON_PLUS).c_str()))
      smg_add_state(state, node, "state", "", smg.ctxPos);
    Drive_Item("ctx:smg-add-state");
    const AnimationPlayerNode* player = StateMachine_Player(node);
    if (player && !player->animations.empty()) {
      if (ImGui::BeginMenu(Text_Format("%s  Add State for Animation", ICON_FILM).c_str())) {
        for (const Animation* a : player->animations) {
          if (!a) continue;
          const std::string name(a->name);
          if (ImGui::MenuItem(name.c_str())) smg_add_state(state, node, name, name, smg.ctxPos);
          Drive_Item("ctx:smg-add-anim:" + name);
        }
        ImGui::EndMenu();
      }
    }
    if (ImGui::MenuItem(Text_Format("%s  Frame All", ICON_EXPAND).c_str(), "F")) smg.frameRequest = true;
  }
  ImGui::EndPopup();
}

}  // namespace

// An Or entry puts " | " in place of the ", " the next condition would get: [a is true, Or, b is
// false] gives "a | !b". Comparison ops fall to the default, named by SM_OP_NAMES.
std::string smg_condition_text(const SM_Condition* conditions, size_t count) {
  if (count == 0) return "always";
  std::string text;
  bool joined = false;  // the next condition follows " | " without ", "
  for (size_t i = 0; i < count; ++i) {
    const SM_Condition& c = conditions[i];
    if (c.op == SM_Op::Or) {
      text += " | ";
      joined = true;
      continue;
    }
    if (i > 0 && !joined) text += ", ";
    joined = false;
    const std::string param(c.param);
    switch (c.op) {
      case SM_Op::Is_True: text += param; break;
      case SM_Op::Is_False: text += "!" + param; break;
      case SM_Op::Trigger: text += param + "!"; break;
      case SM_Op::Finished: text += "anim done"; break;
      case SM_Op::After: text += Text_Format("after %gs", double(c.value)); break;
      case SM_Op::Call: text += param + "()"; break;
      default: text += Text_Format("%s %s %g", param.c_str(), SM_OP_NAMES[int(c.op)], double(c.value)); break;
    }
  }
  // Texts of 35 bytes or more become their first 32 bytes plus the three-byte "…", 35 bytes in
  // all.
  if (text.size() >= 35) text = text.substr(0, 32) + "\xE2\x80\xA6";
  return text;
}

std::string smg_condition_text(const std::pmr::vector<SM_Condition>& conditions) {
  return smg_condition_text(conditions.data(), conditions.size());
}

// Suffixes always build on the given name: with "state" and "state_2" taken, the new one is
// "state_3".
void smg_add_state(EditorState* state, StateMachineNode* node, std::string_view name, std::string_view animation,
                   ImVec2 position) {
  Editor_RecordUndo(state, "Add state");
  std::string candidate(name);
  for (int n = 2; StateMachine_FindState(node, candidate) >= 0; ++n)
    candidate = Text_Format("%.*s_%d", int(name.size()), name.data(), n);
  const int64_t index = StateMachine_AddState(node, candidate, animation);
  if (index < 0) return;
  const float x = std::round(position.x / 10) * 10;
  float y = std::round(position.y / 10) * 10;
  // A place is taken when another box's corner lies within 160 × 64 units, the box size plus 10;
  // the search moves down 70 units up to 40 times, then uses the last place tried.
  const auto overlaps = [&](float cy) {
    const auto near = [&](Vector2 p) { return std::fabs(x - p.x) < 160 && std::fabs(cy - p.y) < 64; };
    if (near(node->anyPos)) return true;
    for (size_t i = 0; i < node->states.size(); ++i) {
      if (int64_t(i) != index && near(node->states[i].pos)) return true;
    }
    return false;
  };
  for (int tries = 0; tries < 40 && overlaps(y); ++tries) y += 70;
  node->states[size_t(index)].pos = Vector2{x, y};
  select_state(index);
}

// The transition is tested first; since selections are exclusive, at most one of the two branches
// has something to remove.
void smg_delete_selection(EditorState* state, StateMachineNode* node) {
  if (smg.selTransition >= 0 && smg.selTransition < int64_t(node->transitions.size())) {
    Editor_RecordUndo(state, "Remove transition");
    node->transitions.erase(node->transitions.begin() + smg.selTransition);
    smg.selTransition = NONE;
  } else if (valid_state(node, smg.selState)) {
    Editor_RecordUndo(state, "Remove state");
    StateMachine_RemoveState(node, smg.selState);
    smg.selState = NONE;
  }
}

void smg_canvas(EditorState* state, StateMachineNode* node) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  Canvas c;
  c.origin = ImGui::GetWindowPos();
  c.size = ImGui::GetWindowSize();
  c.mouse = ImGui::GetIO().MousePos;
  c.hovered = ImGui::IsWindowHovered();
  list->AddRectFilled(c.origin, add(c.origin, c.size), ImGui::GetColorU32(CODE_BG));
  Drive_ItemRect("smg.canvas", true, c.origin, add(c.origin, c.size));

  const float step = 40 * smg.zoom;
  // The grid is left out once its lines would be 8 px or less apart; fmod of the pan keeps the
  // lines fixed to the graph as it pans.
  if (step > 8) {
    const ImU32 grid = graph_line_colour(0.03f, 0.048f);
    for (float x = c.origin.x + std::fmod(smg.pan.x, step); x < c.origin.x + c.size.x; x += step)
      list->AddLine(ImVec2(x, c.origin.y), ImVec2(x, c.origin.y + c.size.y), grid);
    for (float y = c.origin.y + std::fmod(smg.pan.y, step); y < c.origin.y + c.size.y; y += step)
      list->AddLine(ImVec2(c.origin.x, y), ImVec2(c.origin.x + c.size.x, y), grid);
  }

  // While a text field has the keyboard, F, Delete and Backspace are left to it.
  const bool typing = ImGui::GetIO().WantTextInput;
  // A requested fit waits until the canvas is larger than 120 × 80 px, so it is not computed for a
  // collapsed window; F refits whenever the canvas is hovered.
  if ((smg.frameRequest && c.size.x > 120 && c.size.y > 80) ||
      (c.hovered && !typing && ImGui::IsKeyPressed(ImGuiKey_F, true)))
    fit(node, c.size);
  wheel_and_pan(c);

  const Smg_View view = smg_view(state, node);
  // The first stamp after a reset (lastStamp −1) is only recorded, so showing a machine does not
  // flash an old change.
  if (view.stamp != smg.lastStamp) {
    if (smg.lastStamp != -1) {
      smg.flashStart = Time_MonotonicNs();
      smg.flashTransition = view.fired;
    }
    smg.lastStamp = view.stamp;
  }
  const float elapsed = float(double(Time_MonotonicNs() - smg.flashStart) / 1e9);
  // flash falls from 1 to 0 over the 0.8 s after the change.
  const float flash = 1 - std::clamp(elapsed / 0.8f, 0.0f, 1.0f);

  // Arrows first, then the "Any state" box, then the states in order; mouse handling must follow
  // all of them to see this frame's hover.
  const int64_t hoveredTr = draw_transitions(c, node, view, flash);
  Box_Hover hover;
  draw_box(c, node, ANY, view, &hover);
  for (size_t i = 0; i < node->states.size(); ++i) draw_box(c, node, int64_t(i), view, &hover);
  mouse(state, node, c, hover, hoveredTr);
  if ((ImGui::IsWindowFocused() || c.hovered) && !typing &&
      (ImGui::IsKeyPressed(ImGuiKey_Delete) || ImGui::IsKeyPressed(ImGuiKey_Backspace)))
    smg_delete_selection(state, node);
  context_menu(state, node);
  if (node->states.empty())
    list->AddText(add(c.origin, ImVec2(20, c.size.y / 2)), ImGui::GetColorU32(UI_TEXT_DIM),
                  "Right-click to add a state. Drag a state's dot onto another to connect them.");
}

void StateGraph_Render(EditorState* state) {
  // A selected node that is no longer alive counts as no selection.
  Node* selected = state->selected && Node_IsAlive(state->selected) ? state->selected : nullptr;
  auto* node = selected ? Node_As<StateMachineNode>(selected) : nullptr;
  if (!node) {
    ImGui::Dummy(ImVec2(0, 8));
    UI_DimText("   Select a State Machine node to edit its states and transitions as a graph.");
    return;
  }
  // A different machine gets a fresh view state with zoom 1 and a fit on its first large enough
  // frame.
  if (node != smg.node) {
    smg = Smg_Graph{};
    smg.node = node;
    smg.zoom = 1;
    smg.frameRequest = true;
  }
  node->explain = true;
  if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) stateGraphFocused = true;
  smg_sync_breaks(state, node);
  // Guards against the zero zoom Smg_Graph starts with, which would divide by zero in
  // Canvas::graph.
  if (smg.zoom == 0) smg.zoom = 1;

  // The side panel keeps 330 px plus 8 px of spacing; the canvas never drops below 200 px.
  const float width = std::max(ImGui::GetContentRegionAvail().x - 330 - 8, 200.0f);
  // Zero padding makes the child's window position the canvas origin used for all drawing.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  const bool canvasOpen = ImGui::BeginChild("##smg_canvas", ImVec2(width, 0), ImGuiChildFlags_Borders,
                                            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  if (canvasOpen) smg_canvas(state, node);
  ImGui::EndChild();
  ImGui::SameLine();
  if (ImGui::BeginChild("##smg_side", ImVec2(0, 0))) smg_side_panel(state, node);
  ImGui::EndChild();
}
