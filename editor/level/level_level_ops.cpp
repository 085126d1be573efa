/*
 * Handles the mouse work on levels in the canvas: placing a new level in add-level mode, dragging
 * a level with the Move_Level tool, and resizing the active level by its eight handles.
 * level_ops_input tries these in order each frame: adding, a resize in progress, a handle under
 * the cursor, then the move tool. The first that takes the frame returns true. Resizes are
 * previewed by level_ops_overlay and applied on mouse release by level_apply_resize. Moves write
 * the level position every frame, with one checkpoint taken on the first real change. Both resize
 * and move snap to the world grid in GridVania worlds.
 */
#include "editor/level/level_level_ops.h"

#include <raylib.h>

#include <cmath>
#include <string>

#include "editor/drive/test_drive.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_project.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_topics.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_defs.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"
#include "engine/ldtk_doc/ldtk_doc_level_resize.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_json.h"

namespace {

// Indexed by int(handle) to build the test-drive names of the handles.
constexpr const char* HANDLE_NAME[] = {"None",     "Top",      "Bottom",     "Left",       "Right",
                                       "TopLeft",  "TopRight", "BottomLeft", "BottomRight"};

// A grid value: 1 below 2.
int64_t grid(int64_t value) { return value < 2 ? 1 : value; }

// Rounds to the nearest integer, halves away from zero.
float round_half_away(float x) { return std::round(x); }

// Snaps to the nearest multiple of `step`. For example, 37 with step 16 gives 2.3125, rounded to
// 2, so 32; -24 gives -1.5, rounded to -2, so -32.
int64_t rounded_to(int64_t value, int64_t step) {
  return int64_t(round_half_away(float(value) / float(step))) * step;
}

bool gridvania() { return ldtk_world_layout(lv().doc, lv().world) == "GridVania"; }

// The project's defaultGridSize, 16 when absent, and never below 1.
int64_t default_grid() { return grid(int64_t(ldtk_num(lv().doc->root, "defaultGridSize", 16))); }

// The resize's grid: the active layer's, else the project's default.
int64_t resize_unit() {
  const Ldtk_LayerDefCache* def = level_active_layer();
  return def ? grid(def->gridSize) : default_grid();
}

// The default case covers TopRight and BottomLeft, the diagonal running from north-east to
// south-west.
void cursor_for(Level_Handle handle) {
  switch (handle) {
    case Level_Handle::Top:
    case Level_Handle::Bottom: return ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    case Level_Handle::Left:
    case Level_Handle::Right: return ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    case Level_Handle::TopLeft:
    case Level_Handle::BottomRight: return ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE);
    default: return ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNESW);
  }
}

// World pixels to screen. The camera point maps to the canvas centre and offsets are scaled by
// zoom. For example, with zoom 2, a point 10 px right of the camera lands 20 px right of the
// centre.
ImVec2 to_screen(float x, float y) {
  const Level_State& l = lv();
  return ImVec2(l.canvasPos[0] + l.canvasSize[0] / 2 + (x - l.camera[0]) * l.zoom,
                l.canvasPos[1] + l.canvasSize[1] / 2 + (y - l.camera[1]) * l.zoom);
}

void adding_input(EditorState* state, std::array<float, 2> mouse, bool left, bool right) {
  Level_State& l = lv();
  // A right click or Escape leaves add-level mode without adding anything.
  if (right || ImGui::IsKeyPressed(ImGuiKey_Escape, true)) {
    l.addingLevel = false;
    return;
  }
  if (!left) return;
  const Ldtk_LevelSpot spot = Ldtk_Doc_LevelSpot(l.doc, l.world, default_grid(), double(mouse[0]), double(mouse[1]));
  // A blocked or invalid spot keeps the mode on, so the user can click elsewhere.
  if (!spot.ok || spot.blocked) {
    Level_Notice(state, Editor_LogLevel::Info, "No room there: pick an empty spot");
    return;
  }
  int64_t depth = 0;
  // The new level takes the active level's worldDepth, or 0 without an active level or a numeric
  // depth.
  if (has_level()) {
    const LdtkJson* value = LdtkJson_Get(l.doc->levels[size_t(l.level)].level, "worldDepth");
    if (value && value->kind == LdtkJson_Kind::Number) depth = int64_t(value->number);
  }
  Ldtk_Doc_Checkpoint(l.doc, -1, "Add Level");
  const int64_t added = Ldtk_Doc_AddLevelAtSpot(l.doc, l.world, spot, depth);
  Ldtk_Doc_ApplyAutoLevelIdentifiers(l.doc, l.world);
  // The mode ends even when the add returned no valid index.
  l.addingLevel = false;
  if (added >= 0 && added < int64_t(l.doc->levels.size())) {
    l.level = -1;
    LevelEditor_SetLevel(added);
  }
}

void move_step(std::array<float, 2> mouse) {
  Level_State& l = lv();
  if (!has_level()) {
    l.movingLevel = false;
    return;
  }
  // The level's corner keeps its offset from the grab point, and only the result is snapped. For
  // example, sx = 16, mouse x 100 and grab 10 give 90 / 16 = 5.625, which rounds to 6, so x = 96.
  const auto [sx, sy] = level_snap();
  const int64_t tx = int64_t(std::trunc(mouse[0])), ty = int64_t(std::trunc(mouse[1]));
  const int64_t x = sx * int64_t(round_half_away(float(tx - l.moveGrabX) / float(sx)));
  const int64_t y = sy * int64_t(round_half_away(float(ty - l.moveGrabY) / float(sy)));
  const Ldtk_LevelXY at = Ldtk_Doc_LevelPos(l.doc, l.level);
  // An unchanged snapped position writes nothing, so a click without movement leaves no undo step.
  if (x == at.x && y == at.y) return;
  // Only the first real change of a drag takes a checkpoint, so the whole drag undoes in one step.
  if (!l.levelMoved) Ldtk_Doc_Checkpoint(l.doc, level_move_scope(), "Move Level");
  l.levelMoved = true;
  Ldtk_Doc_MoveLevel(l.doc, l.level, x, y);
}

void move_input(std::array<float, 2> mouse, bool left) {
  Level_State& l = lv();
  // The press frame picks the level under the floored mouse, makes it active and records the grab
  // offset. A press over empty space starts nothing.
  if (left && !l.movingLevel) {
    const int64_t at =
        Ldtk_Doc_LevelAt(l.doc, l.world, int64_t(std::floor(mouse[0])), int64_t(std::floor(mouse[1])));
    if (at >= 0) {
      LevelEditor_SetLevel(at);
      const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(l.doc, at);
      l.moveGrabX = int64_t(std::trunc(mouse[0])) - pos.x;
      l.moveGrabY = int64_t(std::trunc(mouse[1])) - pos.y;
      l.movingLevel = true;
      l.levelMoved = false;
    }
  }
  if (!l.movingLevel) return;
  move_step(mouse);
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    l.movingLevel = false;
    // Automatic identifiers may depend on position, so they are reapplied once at release, and
    // only if the level really moved.
    if (l.levelMoved) Ldtk_Doc_ApplyAutoLevelIdentifiers(l.doc, l.world);
  }
}

}  // namespace

std::pair<int64_t, int64_t> level_snap() {
  const Level_State& l = lv();
  if (gridvania()) {
    const LdtkJson* owner = ldtk_world_owner(l.doc, l.world);
    // The world grid width and height, each at least 1.
    return {grid(ldtk_world_grid(owner, "worldGridWidth")), grid(ldtk_world_grid(owner, "worldGridHeight"))};
  }
  const int64_t g = default_grid();
  return {g, g};
}

int64_t level_move_scope() {
  const Level_State& l = lv();
  for (const Ldtk_DocLevel& level : l.doc->levels)
    if (level.world == l.world && ldtk_bool(level.level, "useAutoIdentifier", false)) return -1;
  return l.level;
}

std::pair<ImVec2, ImVec2> handle_rect(Level_Handle handle) {
  const Level_State& l = lv();
  ImVec2 anchor(0, 0);
  if (has_level()) {
    const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(l.doc, l.level), size = Ldtk_Doc_LevelSize(l.doc, l.level);
    const ImVec2 s0 = to_screen(float(pos.x), float(pos.y));
    const ImVec2 s1 = to_screen(float(pos.x + size.x), float(pos.y + size.y));
    const ImVec2 c((s0.x + s1.x) / 2, (s0.y + s1.y) / 2);
    switch (handle) {
      // Each anchor sits 8 px outside the level's screen rectangle, at an edge midpoint or a
      // corner.
      case Level_Handle::Top: anchor = ImVec2(c.x, s0.y - 8); break;
      case Level_Handle::Bottom: anchor = ImVec2(c.x, s1.y + 8); break;
      case Level_Handle::Left: anchor = ImVec2(s0.x - 8, c.y); break;
      case Level_Handle::Right: anchor = ImVec2(s1.x + 8, c.y); break;
      case Level_Handle::TopLeft: anchor = ImVec2(s0.x - 8, s0.y - 8); break;
      case Level_Handle::TopRight: anchor = ImVec2(s1.x + 8, s0.y - 8); break;
      case Level_Handle::BottomLeft: anchor = ImVec2(s0.x - 8, s1.y + 8); break;
      case Level_Handle::BottomRight: anchor = ImVec2(s1.x + 8, s1.y + 8); break;
      // None falls through, and so does the case with no active level, leaving a rectangle around
      // the screen origin.
      default: break;
    }
  }
  return {ImVec2(anchor.x - 5, anchor.y - 5), ImVec2(anchor.x + 5, anchor.y + 5)};
}

Level_Handle level_handle_at(ImVec2 point) {
  if (!has_level()) return Level_Handle::None;
  for (Level_Handle handle : LEVEL_HANDLES) {
    const auto [min, max] = handle_rect(handle);
    // Each hit area is the 10 x 10 rectangle grown by 2 px per side, so 14 x 14. The first match
    // in LEVEL_HANDLES order wins.
    if (point.x >= min.x - 2 && point.y >= min.y - 2 && point.x < max.x + 2 && point.y < max.y + 2) return handle;
  }
  return Level_Handle::None;
}

Level_Bounds resize_bounds(std::array<float, 2> mouse) {
  const Level_State& l = lv();
  const int64_t u = resize_unit();
  const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(l.doc, l.level);
  // The mouse travel since the press, floored to whole units. For example, with u = 16, +40 px
  // gives 2 and -5 px gives -1, so a small pull outwards already moves the edge one cell.
  const int64_t dx = int64_t(std::floor((mouse[0] - l.resizeStartX) / float(u)));
  const int64_t dy = int64_t(std::floor((mouse[1] - l.resizeStartY) / float(u)));
  const Level_Handle h = l.resizeHandle;
  const bool left = h == Level_Handle::Left || h == Level_Handle::TopLeft || h == Level_Handle::BottomLeft;
  const bool top = h == Level_Handle::Top || h == Level_Handle::TopLeft || h == Level_Handle::TopRight;
  const bool right = h == Level_Handle::Right || h == Level_Handle::TopRight || h == Level_Handle::BottomRight;
  const bool bottom = h == Level_Handle::Bottom || h == Level_Handle::BottomLeft || h == Level_Handle::BottomRight;
  // Edges the handle doesn't touch keep their place. Left and top are offsets from the current
  // corner, so a negative value grows the level leftwards or upwards.
  Level_Bounds b{left ? u * dx : 0, top ? u * dy : 0, right ? size.x + u * dx : size.x,
                 bottom ? size.y + u * dy : size.y};
  if (gridvania()) {
    const LdtkJson* owner = ldtk_world_owner(l.doc, l.world);
    const int64_t gw = grid(ldtk_world_grid(owner, "worldGridWidth"));
    const int64_t gh = grid(ldtk_world_grid(owner, "worldGridHeight"));
    // In GridVania worlds each edge is then rounded to the world grid, which can override the
    // layer-grid snap.
    b = {rounded_to(b.left, gw), rounded_to(b.top, gh), rounded_to(b.right, gw), rounded_to(b.bottom, gh)};
  }
  return b;
}

void level_apply_resize(EditorState* state, Level_Bounds b, int64_t unit) {
  Level_State& l = lv();
  if (!has_level()) return;
  const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(l.doc, l.level);
  // Unchanged bounds record no undo step.
  if (b.left == 0 && b.top == 0 && b.right == size.x && b.bottom == size.y) return;
  // Width and height must each be at least one `unit`. The overlay draws the preview in the danger
  // colour by the same rule.
  if (b.right < b.left + unit || b.bottom < b.top + unit) {
    Level_Notice(state, Editor_LogLevel::Info, "A level can't be smaller than one cell");
    return;
  }
  // The neighbours of other levels follow the new edges: a project step.
  Ldtk_Doc_Checkpoint(l.doc, -1, "Resize Level");
  const int64_t deleted =
      Ldtk_Doc_ResizeLevelBounds(l.doc, l.level, b.left, b.top, b.right - b.left, b.bottom - b.top);
  Ldtk_Doc_ApplyAutoLevelIdentifiers(l.doc, l.world);
  // The resize can delete or shift content, so the selection, the inspected entity and both
  // selection drags are dropped.
  l.selection = Ldtk_Selection{};
  l.inspectedEntity = nullptr;
  l.selMoveDrag = l.selRectDrag = false;
  if (deleted > 0)
    Level_Notice(state, Editor_LogLevel::Warn, "%d entit%s outside the level deleted", int(deleted),
               deleted == 1 ? "y" : "ies");
}

bool level_ops_input(EditorState* state, std::array<float, 2> mouse, bool left, bool right) {
  Level_State& l = lv();
  if (!l.doc) return false;
  if (l.addingLevel) {
    adding_input(state, mouse, left, right);
    return true;
  }
  // While a resize runs, every frame is consumed; the resize is applied and ended when the left
  // button is up.
  if (l.resizeHandle != Level_Handle::None) {
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      level_apply_resize(state, resize_bounds(mouse), resize_unit());
      l.resizeHandle = Level_Handle::None;
    }
    return true;
  }
  // Handles are not offered during a paint stroke, a level move or a selection drag, or when the
  // canvas isn't hovered.
  if (!l.stroke && !l.movingLevel && !l.selMoveDrag && l.canvasHovered) {
    const Level_Handle handle = level_handle_at(ImGui::GetIO().MousePos);
    if (handle != Level_Handle::None) {
      cursor_for(handle);
      ImGui::SetTooltip("%s", level_tip_text("Drag to resize the level (snaps to the grid)", "level.resize").c_str());
      lref.hoverTopic = "level.resize";
      // A press starts the resize and stores the mouse in world pixels as the origin for
      // resize_bounds.
      if (left) {
        l.resizeHandle = handle;
        l.resizeStartX = mouse[0];
        l.resizeStartY = mouse[1];
      }
      return true;
    }
  }
  if (l.tool == Level_Tool::Move_Level) {
    move_input(mouse, left);
    return true;
  }
  return false;
}

void level_ops_overlay(std::array<float, 2> mouse) {
  Level_State& l = lv();
  // No handles are drawn while a level is moved or a stroke is painted.
  if (!has_level() || l.movingLevel || l.stroke) return;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const Level_Handle hovered = l.canvasHovered ? level_handle_at(ImGui::GetIO().MousePos) : Level_Handle::None;
  for (Level_Handle handle : LEVEL_HANDLES) {
    const auto [min, max] = handle_rect(handle);
    const bool lit = handle == hovered || handle == l.resizeHandle;
    draw->AddRectFilled(min, max, ImGui::GetColorU32(lit ? UI_ACCENT : ImVec4(0.85f, 0.85f, 0.9f, 0.55f)), 2);
    // Each handle is registered as a test-drive rectangle under its name.
    Drive_ItemRect(std::string("level.resize:") + HANDLE_NAME[int(handle)], true, min, max);
  }
  if (l.resizeHandle == Level_Handle::None) return;
  const Level_Bounds b = resize_bounds(mouse);
  const int64_t u = resize_unit();
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(l.doc, l.level);
  // The bounds are relative to the level's corner, so the level position is added before mapping
  // to screen.
  const ImVec2 p0 = to_screen(float(pos.x + b.left), float(pos.y + b.top));
  const ImVec2 p1 = to_screen(float(pos.x + b.right), float(pos.y + b.bottom));
  const bool valid = b.right >= b.left + u && b.bottom >= b.top + u;
  const ImVec4 c = valid ? UI_ACCENT : UI_DANGER;
  draw->AddRectFilled(p0, p1, ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, 0.12f)));
  draw->AddRect(p0, p1, ImGui::GetColorU32(c), 0, 0, 2);
  draw->AddText(ImVec2(p0.x + 4, p0.y + 4), ImGui::GetColorU32(UI_TEXT),
                Text_Format("%dx%d", int(b.right - b.left), int(b.bottom - b.top)).c_str());
}

void level_ops_draw_spot(std::array<float, 2> mouse) {
  const Level_State& l = lv();
  if (!l.doc || !l.addingLevel || !l.canvasHovered) return;
  const Ldtk_LevelSpot spot = Ldtk_Doc_LevelSpot(l.doc, l.world, default_grid(), double(mouse[0]), double(mouse[1]));
  if (!spot.ok) return;
  const Rectangle rect{float(spot.x), float(spot.y), float(spot.w), float(spot.h)};
  // This draws in world space inside the 2D camera, with one colour for a blocked spot and another
  // for a free one.
  DrawRectangleRec(rect, spot.blocked ? Color{240, 90, 90, 50} : Color{90, 220, 120, 50});
  // Dividing by zoom keeps the outline about 2 screen pixels thick at any zoom.
  DrawRectangleLinesEx(rect, 2.0f / l.zoom, spot.blocked ? Color{240, 90, 90, 255} : Color{90, 220, 120, 255});
}
