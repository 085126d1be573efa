/*
 * Draws the viewport's rulers and the scene's guides on an ImGui draw list, and runs the mouse
 * logic that adds, moves and removes guides. Viewport_Guides runs once a frame: it draws the
 * stored guides, then the smart-snap lines during a gizmo drag. It then picks a guide under the
 * mouse or starts a new one from a ruler, and finally advances the drag held in the global
 * guideDrag, committing it when the mouse is released. World coordinates map to the screen by
 * placing viewTarget at the viewport's centre and scaling by zoom_of. Ruler_Steps and ruler_label
 * choose the tick spacing and the label text.
 */
#include "editor/scene/guides.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "editor/drive/test_drive.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/smart_snap.h"
#include "editor/scene/view_helpers.h"
#include "editor/scene/viewport_tools.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/scene.h"

// Survives between frames: a drag started on a press stays active until the frame in which the
// left button is found up, or the scene goes away.
Guide_Drag guideDrag;

namespace {

// A guide counts as under the mouse when its screen line is within this many pixels of the mouse,
// measured only across the guide.
constexpr float GUIDE_PICK_PX = 4;
constexpr const char* ICON_RULER_COMBINED = "\uF546";

// Keeps the colour's RGB and replaces its alpha with `a` before converting it to a packed colour.
ImU32 guide_with_alpha(ImVec4 c, float a) { return ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, a)); }

// The viewport image's rectangle on screen.
struct View_Rect {
  // Built from viewportOrigin and viewportSize: `o` is the top-left corner and `z` the extent, as
  // holds_x and holds_y read them; both edges are inclusive.
  Vector2 o, z;
  bool holds_x(float x) const { return o.x <= x && x <= o.x + z.x; }
  bool holds_y(float y) const { return o.y <= y && y <= o.y + z.y; }
};

// The viewport's centre shows viewTarget. For example, with origin x 100, width 800, target 0 and
// zoom 2, world x 10 lands at 100 + 400 + 20 = 520.
float screen_x(const EditorState* state, float worldX) {
  return state->viewportOrigin.x + state->viewportSize.x / 2 + (worldX - state->viewTarget.x) * zoom_of(state);
}
float screen_y(const EditorState* state, float worldY) {
  return state->viewportOrigin.y + state->viewportSize.y / 2 + (worldY - state->viewTarget.y) * zoom_of(state);
}

// One-pixel axis-aligned lines as pixel-snapped rectangles: crisp at any
// fractional coordinate and of any length.
void vline(ImDrawList* draw, float x, float y0, float y1, ImU32 color) {
  // Flooring puts the one-pixel rectangle on exactly one pixel column, so a line never smears
  // across two columns at fractional x.
  const float px = std::floor(x);
  draw->AddRectFilled(ImVec2(px, y0), ImVec2(px + 1, y1), color);
}
void hline(ImDrawList* draw, float y, float x0, float x1, ImU32 color) {
  const float py = std::floor(y);
  draw->AddRectFilled(ImVec2(x0, py), ImVec2(x1, py + 1), color);
}

// A line across the image at a guide's coordinate, when it falls on it.
void draw_guide_line(ImDrawList* draw, const EditorState* state, const View_Rect& v, bool vertical, float pos,
                     ImU32 color) {
  // `draw` may be null when only the mouse is being handled; nothing is drawn then.
  if (!draw) return;
  if (vertical) {
    const float x = screen_x(state, pos);
    if (v.holds_x(x)) vline(draw, x, v.o.y, v.o.y + v.z.y, color);
  } else {
    const float y = screen_y(state, pos);
    if (v.holds_y(y)) hline(draw, y, v.o.x, v.o.x + v.z.x, color);
  }
}

void set_cursor(bool vertical) {
  // Skipped when there is no ImGui context, so the mouse logic can run without a GUI.
  if (ImGui::GetCurrentContext()) ImGui::SetMouseCursor(vertical ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
}

ImFont* label_font() {
  // Falls back to the small font when the bold one is not loaded; the result may still be null,
  // and callers then use a default size.
  if (GlobalFonts[GUI_FONT_SMALL_BOLD]) return GlobalFonts[GUI_FONT_SMALL_BOLD];
  return GlobalFonts[GUI_FONT_SMALL];
}

// Text turned a quarter turn about `anchor` so that it reads upwards.
void add_text_upwards(ImDrawList* draw, ImFont* font, float size, ImVec2 anchor, ImU32 color, const char* text) {
  // Only the vertices that AddText appends after this index are rotated, which leaves earlier
  // drawing untouched.
  const int first = draw->VtxBuffer.Size;
  draw->AddText(font, size, anchor, color, text);
  for (int i = first; i < draw->VtxBuffer.Size; ++i) {
    ImVec2& p = draw->VtxBuffer[i].pos;
    // Maps an offset (dx, dy) from the anchor to (dy, -dx): a vertex 10 px to the right of the
    // anchor ends up 10 px above it, so the text runs bottom to top.
    p = ImVec2(anchor.x + (p.y - anchor.y), anchor.y - (p.x - anchor.x));
  }
}

void draw_rulers(EditorState* state, ImDrawList* draw, const View_Rect& v, Vector2 mouse) {
  const float T = RULER_THICKNESS;
  const Vector2 o = v.o, z = v.z;
  // The top strip spans the full width, and the left strip starts below it so the two never
  // overlap.
  draw->AddRectFilled(ImVec2(o.x, o.y), ImVec2(o.x + z.x, o.y + T), guide_with_alpha(UI_BG_APP, 0.94f));
  draw->AddRectFilled(ImVec2(o.x, o.y + T), ImVec2(o.x + T, o.y + z.y), guide_with_alpha(UI_BG_APP, 0.94f));
  const ImU32 edge = ImGui::GetColorU32(
      ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], UI_THEME_LIGHT ? 0.192f : 0.12f));
  hline(draw, o.y + T, o.x + T, o.x + z.x, edge);
  vline(draw, o.x + T, o.y + T, o.y + z.y, edge);

  float major = 0, minor = 0;
  Ruler_Steps(state->viewZoom, &major, &minor);
  const float zoom = zoom_of(state);
  const ImU32 tick = ImGui::GetColorU32(UI_TEXT_FAINT), text = ImGui::GetColorU32(UI_TEXT_DIM);
  ImFont* font = label_font();
  const float fontSize = font ? font->LegacySize : 11;
  // Tolerant comparison, because multiples of a minor step such as s/5 are rarely exact in
  // floating point.
  auto is_major = [&](double value) {
    const double k = value / major;
    return std::fabs(k - std::round(k)) < 0.001;
  };
  // Top ruler.
  const double startX = state->viewTarget.x + (o.x + T - o.x - z.x / 2) / zoom;
  const double endX = state->viewTarget.x + (o.x + z.x - o.x - z.x / 2) / zoom;
  // Starting at floor(startX / minor) can place the first tick left of the start; the check below
  // drops ticks that would fall under the corner.
  for (double k = std::floor(startX / minor); k * minor <= endX; ++k) {
    const double w = k * minor;
    // Rounded to a whole pixel so ticks stay crisp; vline floors the +0.5 back to that pixel.
    const float sx = std::round(screen_x(state, float(w))) + 0.5f;
    if (sx < o.x + T) continue;
    const bool big = is_major(w);
    const float len = big ? 9 : 3.96f;
    vline(draw, sx, o.y + T - len, o.y + T, tick);
    if (big) {
      // Major ticks get their label just right of the tick, near the top of the strip.
      draw->AddText(font, fontSize, ImVec2(std::round(sx + 3), std::round(o.y + 2)), text, ruler_label(float(w)).c_str());
    }
  }
  // Left ruler.
  const double startY = state->viewTarget.y + (o.y + T - o.y - z.y / 2) / zoom;
  const double endY = state->viewTarget.y + (o.y + z.y - o.y - z.y / 2) / zoom;
  for (double k = std::floor(startY / minor); k * minor <= endY; ++k) {
    const double w = k * minor;
    const float sy = std::round(screen_y(state, float(w))) + 0.5f;
    if (sy < o.y + T) continue;
    const bool big = is_major(w);
    const float len = big ? 9 : 3.96f;
    hline(draw, sy, o.x + T - len, o.x + T, tick);
    if (big) {
      // Left labels read upwards and are anchored 3 px above their tick, so they run up the strip.
      add_text_upwards(draw, font, fontSize, ImVec2(std::round(o.x + 2), std::round(sy - 3)), text,
                       ruler_label(float(w)).c_str());
    }
  }
  // The mouse's place on both rulers.
  if (o.x + T < mouse.x && mouse.x < o.x + z.x && o.y < mouse.y && mouse.y < o.y + z.y) {
    const ImU32 accent = ImGui::GetColorU32(UI_ACCENT);
    vline(draw, mouse.x, o.y, o.y + T, accent);
    hline(draw, mouse.y, o.x, o.x + T, accent);
  }
  // The corner square is drawn last, so it covers anything the strips or markers drew into it.
  draw->AddRectFilled(ImVec2(o.x, o.y), ImVec2(o.x + T, o.y + T), ImGui::GetColorU32(UI_BG_APP));
  draw->AddText(GlobalFonts[GUI_FONT_SMALL], 11, ImVec2(o.x + 3, o.y + 3), text, ICON_RULER_COMBINED);
}

}  // namespace

void Ruler_Steps(float zoom, float* major, float* minor) {
  // raw is the world length of 70 screen pixels; the zoom is clamped to stay positive and avoid
  // dividing by zero.
  const double raw = 70.0 / std::max(zoom, 0.0001f);
  // b is the largest power of ten not above raw; s becomes the smallest of b, 2b, 5b and 10b that
  // is at least raw. At zoom 1, raw is 70 and b is 10, so s is 100. At zoom 0.5, raw is 140, so s
  // is 200.
  const double b = std::pow(10.0, std::floor(std::log10(raw)));
  double s = 10 * b;
  if (b >= raw) s = b;
  else if (raw <= 2 * b) s = 2 * b;
  else if (raw <= 5 * b) s = 5 * b;
  // lead is s's leading digit (1, 2 or 5). Steps led by 2 split into quarters and the others into
  // fifths: 200 gives minor 50, and 100 gives minor 20.
  const double lead = s / std::pow(10.0, std::floor(std::log10(s)));
  *major = float(s);
  *minor = float(std::fabs(lead - 2) < 1e-9 ? s / 4 : s / 5);
}

std::string ruler_label(float x) {
  const double whole = std::round(double(x));
  // For example, 100.0004 gives "100" and 2.5 gives "2.5".
  if (std::fabs(double(x) - whole) <= 0.001) return Text_Format("%d", int(whole));
  return Text_Format("%.1f", double(x));
}

bool Viewport_Guides(EditorState* state, ImDrawList* draw, const Viewport_Mouse& mouse, Vector2 mouseWorld,
                     bool mouseFree) {
  Scene* scene = state->scene;
  const View_Rect v{state->viewportOrigin, state->viewportSize};
  const float T = RULER_THICKNESS;
  const Vector2 m = mouse.pos;
  // Picking or starting a guide is allowed only when no guide, gizmo or box drag already holds the
  // mouse and the pan tool is not active.
  const bool free = mouseFree && !guideDrag.active && !state->gizmoDragging && !state->boxSelecting &&
                    state->toolMode != ToolMode::Pan;
  bool taken = false;
  // 1. The guides.
  if (scene) {
    // Clamped to the array's capacity, so a corrupt count never reads past it.
    const int64_t count = std::min<int64_t>(scene->guideCount, SCENE_MAX_GUIDES);
    for (int64_t i = 0; i < count; ++i) {
      // The dragged guide is drawn in step 5 with the drag colour instead.
      if (guideDrag.active && guideDrag.index == i) continue;
      draw_guide_line(draw, state, v, scene->guides[i].vertical, scene->guides[i].pos, rgba(0, 206, 201, 200));
    }
  }
  // 2. The smart-snap lines of a gizmo drag.
  if (state->gizmoDragging) {
    if (smartSnap.showX) draw_guide_line(draw, state, v, true, smartSnap.guideX, rgba(255, 64, 160, 230));
    if (smartSnap.showY) draw_guide_line(draw, state, v, false, smartSnap.guideY, rgba(255, 64, 160, 230));
  }
  // 3. A guide under the mouse.
  if (scene && free && state->viewHovered && state->gizmoHandle == Gizmo_Handle::None) {
    const int64_t count = std::min<int64_t>(scene->guideCount, SCENE_MAX_GUIDES);
    for (int64_t i = 0; i < count; ++i) {
      const Scene_Guide& guide = scene->guides[i];
      const float d = guide.vertical ? std::fabs(screen_x(state, guide.pos) - m.x)
                                     : std::fabs(screen_y(state, guide.pos) - m.y);
      if (d > GUIDE_PICK_PX) continue;
      set_cursor(guide.vertical);
      taken = true;
      if (mouse.leftClicked) {
        // Undo is recorded at the press, before the position changes, so one step restores the old
        // place. It also covers removing the guide by dragging it off.
        Editor_RecordUndo(state, "Move guide");
        guideDrag = Guide_Drag{true, guide.vertical, int(i), guide.pos};
      }
      // The first guide within range wins.
      break;
    }
  }
  // 4. The rulers.
  const bool onImage = v.holds_x(m.x) && v.holds_y(m.y);
  // Each of these tests only one axis; together with onImage they place the mouse on a ruler
  // strip.
  const bool inTop = m.y < v.o.y + T, inLeft = m.x < v.o.x + T;
  if (state->showRulers) {
    if (draw) draw_rulers(state, draw, v, m);
    // The ruler rectangles are registered for automation even when nothing is drawn.
    Drive_ItemRect("viewport.ruler.top", false, ImVec2(v.o.x + T, v.o.y), ImVec2(v.o.x + v.z.x, v.o.y + T));
    Drive_ItemRect("viewport.ruler.left", false, ImVec2(v.o.x, v.o.y + T), ImVec2(v.o.x + T, v.o.y + v.z.y));
    if (onImage && (inTop || inLeft) && free && state->viewHovered && !guideDrag.active) {
      taken = true;
      // When the scene is full, the ruler still takes the mouse, but no drag starts.
      if (scene && mouse.leftClicked && scene->guideCount < SCENE_MAX_GUIDES) {
        // A drag from the left ruler makes a vertical guide and one from the top ruler a
        // horizontal guide; the corner counts as the top ruler. Index -1 marks a new guide.
        guideDrag = Guide_Drag{true, !inTop, -1, 0};
      }
    }
  }
  // 5. The drag.
  if (guideDrag.active && scene) {
    taken = true;
    const float w = guideDrag.vertical ? mouseWorld.x : mouseWorld.y;
    // Snaps to the grid, or else to whole units. With a grid of 16, world 37 becomes round(2.3125)
    // × 16 = 32.
    const float p = state->snapToGrid && state->gridSize > 0 ? std::round(w / state->gridSize) * state->gridSize
                                                             : std::round(w);
    guideDrag.pos = p;
    // Releasing outside the image, or over a shown ruler, removes the guide or discards the new
    // one.
    const bool remove = !onImage || (state->showRulers && (inTop || inLeft));
    // The index is checked again because the guide count can change while the drag is in progress.
    const bool existing = guideDrag.index >= 0 && guideDrag.index < scene->guideCount;
    if (existing) scene->guides[guideDrag.index].pos = p;
    draw_guide_line(draw, state, v, guideDrag.vertical, p, remove ? rgba(0, 206, 201, 90) : rgba(0, 230, 225, 255));
    set_cursor(guideDrag.vertical);
    if (ImGui::GetCurrentContext()) {
      if (remove) ImGui::SetTooltip("Release to remove");
      else ImGui::SetTooltip("%s = %s", guideDrag.vertical ? "x" : "y", Text_Format("%g", double(p)).c_str());
    }
    if (!mouse.leftDown) {
      // New guides are appended only on release over the image. The capacity was checked when the
      // drag began, and the undo step is recorded just before the append.
      if (guideDrag.index < 0 && !remove) {
        Editor_RecordUndo(state, "Add guide");
        scene->guides[scene->guideCount++] = Scene_Guide{guideDrag.vertical, p};
      } else if (existing && remove) {
        // Later guides shift down one place, which keeps the array contiguous and in order; the
        // undo step for this was recorded at the press.
        for (int64_t i = guideDrag.index; i + 1 < scene->guideCount; ++i) scene->guides[i] = scene->guides[i + 1];
        --scene->guideCount;
      }
      guideDrag = Guide_Drag{};
    }
  } else if (guideDrag.active) {
    guideDrag = Guide_Drag{};
  }
  return taken;
}

bool Editor_HasGuides(EditorState* state) { return state->scene && state->scene->guideCount > 0; }

void Editor_ClearGuides(EditorState* state) {
  // An empty or missing scene records no undo step.
  if (!Editor_HasGuides(state)) return;
  Editor_RecordUndo(state, "Clear guides");
  state->scene->guideCount = 0;
}
