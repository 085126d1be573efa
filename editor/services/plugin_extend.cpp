/*
 * Registers plugin Inspector sections, viewport overlays and importers from Lua option tables, and
 * builds the drawing table that overlay draw functions call. Inspector and overlay records live in
 * two global vectors, keyed "plugin.<plugin id>.<id>". Registering the same key again replaces the
 * old record. PluginOverlays_Render fills the file-wide Overlay_Pass state (draw list, mouse,
 * current overlay) around each draw call, so the g_* functions work only inside that window. Each
 * drawn item is first weighed by its clipped pixel area against the plugin's budget. Handle drags
 * keep their state across frames in that same struct.
 */
#include "editor/services/plugin_extend.h"

#include <imgui.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/assets/plugin_importers.h"
#include "editor/drive/test_drive.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/viewport_tools.h"
#include "editor/services/plugin_api.h"
#include "editor/services/plugin_budget.h"
#include "editor/services/plugin_panels.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/lua54/lua_args.h"
#include "engine/script/script_manager.h"

// Each record is heap-held so its address stays put when the vector grows during a Lua call. The
// render loops compare those addresses afterwards.
std::vector<std::unique_ptr<Plugin_Inspector>> pluginInspectors;
std::vector<std::unique_ptr<Plugin_Overlay>> pluginOverlays;

namespace {

// The overlay pass of this frame.
struct Overlay_Pass {
  // need_list checks this field. It is null outside PluginOverlays_Render.
  ImDrawList* list = nullptr;  // set only while overlays draw
  // The overlay whose draw function is running. Its key prefixes the keys of its handles.
  Plugin_Overlay* current = nullptr;
  // The mouse position in world space for this frame.
  Vector2 mouse{};
  // Set when a handle is under the mouse or a drag is running. PluginOverlays_Render returns it.
  bool consumed = false;
  // The key has the form "<overlay key>:<name>". It lasts across frames until the left button is
  // released.
  std::string drag;  // the key of the dragged handle
  // The handle position minus the mouse position at the press, in world units, so the handle does
  // not jump onto the cursor.
  Vector2 offset{};
  // Whether the undo step of the current drag has been taken.
  bool recorded = false;
} ext;

std::string options_str(lua_State* L, const char* key) { return field_str(L, key); }

// The function `key` of the options table at argument 1 as a registry reference, or
// -2 when it is not a function.
int options_fn(lua_State* L, const char* key) {
  if (lua_getfield(L, 1, key) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    return -2;
  }
  // luaL_ref pops the function. The -2 failure value matches the default `draw` of the records.
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

bool options_has_fn(lua_State* L, const char* key) {
  const bool is = lua_getfield(L, 1, key) == LUA_TFUNCTION;
  // The pop keeps the stack balanced whatever type the field had.
  lua_pop(L, 1);
  return is;
}

// How many records of the list the plugin has, besides one with `key`.
template <class T>
size_t count_of(const std::vector<std::unique_ptr<T>>& list, const Plugin* plugin, const std::string& key) {
  // The record with the same key is left out, because registering it again replaces it. A plugin
  // at its cap can therefore still re-register one of its ids.
  return size_t(std::count_if(list.begin(), list.end(),
                              [&](const std::unique_ptr<T>& r) { return r->plugin == plugin && r->key != key; }));
}

template <class T>
void replace_or_append(std::vector<std::unique_ptr<T>>* list, std::unique_ptr<T> record) {
  // A re-registered key moves to the end, and so to the end of the draw order.
  std::erase_if(*list, [&](const std::unique_ptr<T>& r) { return r->key == record->key; });
  list->push_back(std::move(record));
}

// "#rrggbb" or "#rrggbbaa" (the "#" optional); anything else: `fallback`.
ImU32 colour_arg(lua_State* L, int index, ImU32 fallback) {
  if (lua_type(L, index) != LUA_TSTRING) return fallback;
  std::string_view text = lua_tostring(L, index);
  if (text.starts_with("#")) text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return fallback;
  // Alpha defaults to 255 when only six digits are given. For example, "#ff8800" gives
  // 255,136,0,255 and "ff880080" gives 255,136,0,128.
  unsigned v[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < text.size() / 2; ++i) {
    char* end = nullptr;
    const std::string pair(text.substr(i * 2, 2));
    const unsigned long n = std::strtoul(pair.c_str(), &end, 16);
    // Both characters of the pair must be read as hex, so "#1g2233" falls back.
    if (end != pair.c_str() + 2) return fallback;
    v[i] = unsigned(n);
  }
  return IM_COL32(v[0], v[1], v[2], v[3]);
}

ImU32 accent() { return ImGui::ColorConvertFloat4ToU32(UI_ACCENT); }

void need_list(lua_State* L) {
  // api_fail raises a Lua error, so g_* calls made outside an overlay draw stop here.
  if (!ext.list) api_fail(L, "g: drawing only works inside an overlay's draw function");
}

ImVec2 screen(lua_State* L, Vector2 world) {
  const Vector2 s = Viewport_WorldToScreen(PluginAPI_EditorOf(L), world);
  return ImVec2(s.x, s.y);
}

ImVec2 point_arg(lua_State* L, int index) { return screen(L, arg_xy(L, index)); }

void push_vec(lua_State* L, Vector2 v) {
  lua_createtable(L, 0, 2);
  lua_pushnumber(L, v.x);
  lua_setfield(L, -2, "x");
  lua_pushnumber(L, v.y);
  lua_setfield(L, -2, "y");
  // The vector gets the engine's Vec2 metatable when one is registered; otherwise it stays a plain
  // table with x and y.
  if (lua_getfield(L, LUA_REGISTRYINDEX, "Engine.Vec2") == LUA_TTABLE) lua_setmetatable(L, -2);
  else lua_pop(L, 1);
}

// What one item of the overlay costs the renderer, for the plugin's caps
// (plugin_budget.h): the pixels it covers inside the draw list's clip
// rectangle, roughly. An item at a NaN or endless place (or size) is left
// out before it is measured.
struct Clip_Box {
  ImVec2 lo, hi;
  // The area is at least 1, so an empty or inverted clip rectangle still gives a positive size.
  double area() const { return std::max(1.0, double(hi.x - lo.x) * double(hi.y - lo.y)); }
};

Clip_Box clip_box() { return Clip_Box{ext.list->GetClipRectMin(), ext.list->GetClipRectMax()}; }

bool finite(ImVec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The part of the box from `lo` to `hi` inside the clip rectangle.
double box_area(const Clip_Box& clip, ImVec2 lo, ImVec2 hi) {
  // This is the overlap with the clip rectangle. With a clip of 0..100 on both axes and a box from
  // (-10,50) to (20,150), w=30 and h=50, giving 1500.
  const double w = std::min(hi.x, clip.hi.x) - std::max(lo.x, clip.lo.x);
  const double h = std::min(hi.y, clip.hi.y) - std::max(lo.y, clip.lo.y);
  return w <= 0 || h <= 0 ? 0.0 : w * h;
}

// The length of the segment from `a` to `b` inside the clip rectangle grown
// by `pad` (Liang-Barsky).
double clipped_length(const Clip_Box& clip, ImVec2 a, ImVec2 b, float pad) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  double t0 = 0, t1 = 1;
  // p and q stand for the left, right, top and bottom edges. t0 is where the segment enters the
  // rectangle and t1 is where it leaves.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {double(a.x) - (clip.lo.x - pad), (clip.hi.x + pad) - double(a.x), double(a.y) - (clip.lo.y - pad),
                       (clip.hi.y + pad) - double(a.y)};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to this edge is either wholly inside it (q≥0) or wholly outside it (q<0),
    // which gives length 0.
    if (p[i] == 0) {
      if (q[i] < 0) return 0;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  // With a clip of 0..100, pad 0, a=(-50,50) and b=(50,50): edge 0 gives t0=0.5 and edge 1 leaves
  // t1 at 1. The result is 0.5×100=50.
  return t1 <= t0 ? 0.0 : (t1 - t0) * std::hypot(dx, dy);
}

// Whether the item may be drawn (within the drawing time and the plugin's
// caps); counts it. The vertices it adds are counted by the Counted_Item
// the caller then keeps around the drawing.
bool take_item(double area) {
  // The clipped area, the clip rectangle's area and the current vertex count go to
  // PluginBudget_TakeItem. A negative area is passed as 0.
  return PluginBudget_TakeItem(std::max(0.0, area), clip_box().area(), ext.list->VtxBuffer.Size);
}

class Counted_Item {
 public:
  // Construct this after take_item and before the Add* calls. The destructor then reports only the
  // vertices added in between, at scope end. Copying is deleted so no item is counted twice.
  Counted_Item() : before_(ext.list->VtxBuffer.Size) {}
  ~Counted_Item() { PluginBudget_CountVertices(ext.list->VtxBuffer.Size - before_); }
  Counted_Item(const Counted_Item&) = delete;
  Counted_Item& operator=(const Counted_Item&) = delete;

 private:
  int before_;
};

// The area an outline of this length and thickness covers (anti-aliased
// edges included), at most its box's.
double outline_area(double length, float thickness, double box) {
  // Two extra pixels stand for the anti-aliased fringe. For example, length 100 and thickness 1.5
  // give 350, capped at the box area.
  return std::min(length * (std::max(0.0f, thickness) + 2.0), box);
}

int g_line(lua_State* L) {
  need_list(L);
  const ImVec2 a = point_arg(L, 1), b = point_arg(L, 2);
  // The thickness is 1.5 when argument 4 is not a number.
  const float thickness = lua_type(L, 4) == LUA_TNUMBER ? float(lua_tonumber(L, 4)) : 1.5f;
  // Short-circuiting means a NaN or endless point is never measured. The clip is padded by the
  // thickness so a thick line just outside still counts. HUGE_VAL leaves the area uncapped.
  if (!finite(a) || !finite(b) || !std::isfinite(thickness) ||
      !take_item(outline_area(clipped_length(clip_box(), a, b, thickness), thickness, HUGE_VAL)))
    return 0;  // past the frame's drawing time or the plugin's caps
  Counted_Item counted;
  ext.list->AddLine(a, b, colour_arg(L, 3, accent()), thickness);
  return 0;
}

int g_circle(lua_State* L) {
  need_list(L);
  const ImVec2 c = point_arg(L, 1);
  const EditorState* state = PluginAPI_EditorOf(L);
  // The radius is given in world units and scaled by the zoom. For example, r=10 at zoom 2 gives
  // 20 pixels. With no state or a zoom of 0 or less, the scale is 1.
  const float r = float(luaL_checknumber(L, 2)) * (state && state->viewZoom > 0 ? state->viewZoom : 1.0f);
  const ImU32 colour = colour_arg(L, 3, accent());
  const bool filled = lua_toboolean(L, 4);
  // The box is computed before the finiteness check, but it is only used once that check passes.
  const double box = box_area(clip_box(), ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r));
  // A filled circle costs its clipped box. An outline costs its circumference times 3.5; for r=20
  // that is about 125.7×3.5 ≈ 440, capped at the box.
  if (!finite(c) || !std::isfinite(r) ||
      !take_item(filled ? box : outline_area(2 * 3.14159265358979 * double(r), 1.5f, box)))
    return 0;  // past the frame's drawing time or the plugin's caps
  Counted_Item counted;
  if (filled) ext.list->AddCircleFilled(c, r, colour);
  else ext.list->AddCircle(c, r, colour, 0, 1.5f);
  return 0;
}

int g_rect(lua_State* L) {
  need_list(L);
  const ImVec2 a = point_arg(L, 1), b = point_arg(L, 2);
  // The corners may be given in either order.
  const ImVec2 lo(std::min(a.x, b.x), std::min(a.y, b.y)), hi(std::max(a.x, b.x), std::max(a.y, b.y));
  const ImU32 colour = colour_arg(L, 3, accent());
  const bool filled = lua_toboolean(L, 4);
  const double box = box_area(clip_box(), lo, hi);
  // For example, a 100×50 rectangle has a perimeter of 300.
  const double perimeter = 2.0 * (double(hi.x) - lo.x + double(hi.y) - lo.y);
  if (!finite(lo) || !finite(hi) || !take_item(filled ? box : outline_area(perimeter, 1.5f, box)))
    return 0;  // past the frame's drawing time or the plugin's caps
  Counted_Item counted;
  if (filled) ext.list->AddRectFilled(lo, hi, colour);
  else ext.list->AddRect(lo, hi, colour, 0, 0, 1.5f);
  return 0;
}

int g_text(lua_State* L) {
  need_list(L);
  const ImVec2 at = point_arg(L, 1);
  // At most PLUGIN_DRAW_TEXT_BYTES of it, cut not inside a UTF-8 character
  // (a long string is not copied whole).
  std::string text;
  if (lua_type(L, 2) == LUA_TSTRING) {
    size_t len = 0;
    const char* bytes = lua_tolstring(L, 2, &len);
    // One byte past the limit is copied so the check below can tell that the string was longer,
    // without copying all of it.
    text.assign(bytes, std::min(len, PLUGIN_DRAW_TEXT_BYTES + 1));
  } else {
    // Values that are not strings go through lua_text.
    text = lua_text(L, 2);
  }
  if (text.size() > PLUGIN_DRAW_TEXT_BYTES) {
    size_t keep = PLUGIN_DRAW_TEXT_BYTES;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    text.resize(keep);
  }
  const ImVec2 size = ImGui::CalcTextSize(text.c_str());
  // The item's box runs from `at` by the measured text size in the current font.
  if (!finite(at) || !take_item(box_area(clip_box(), at, ImVec2(at.x + size.x, at.y + size.y))))
    return 0;  // past the frame's drawing time or the plugin's caps
  Counted_Item counted;
  ext.list->AddText(at, colour_arg(L, 3, ImGui::ColorConvertFloat4ToU32(UI_TEXT)), text.c_str());
  return 0;
}

int g_handle(lua_State* L) {
  need_list(L);
  EditorState* state = PluginAPI_EditorOf(L);
  // Prefixing the overlay key keeps handles of different overlays apart.
  // PluginOverlays_DragRecorded and PluginExtend_Forget match drags by this prefix.
  const std::string key = ext.current->key + ":" + luaL_checkstring(L, 1);
  const Vector2 position = arg_xy(L, 2);
  const ImVec2 s = screen(L, position);
  // Left out (past the frame's drawing time or the plugin's caps): not
  // under the mouse, not dragged.
  if (!finite(s) || !take_item(box_area(clip_box(), ImVec2(s.x - 7, s.y - 7), ImVec2(s.x + 7, s.y + 7)))) {
    lua_pushboolean(L, 0);
    // The plugin gets its own position back, so the handle stays put.
    push_vec(L, position);
    return 2;
  }
  Counted_Item counted;
  const ImU32 colour = colour_arg(L, 3, accent());
  bool hovered = false;
  // No hover is tested while a drag runs. The first handle in draw order that takes the click sets
  // ext.drag, which shuts out the handles drawn after it.
  if (ext.drag.empty() && state->viewHovered && state->toolMode != ToolMode::Pan) {
    const ImVec2 m = screen(L, ext.mouse);
    // The pick radius is 8 screen pixels.
    if (std::hypot(m.x - s.x, m.y - s.y) <= 8.0f) {
      hovered = true;
      ext.consumed = true;
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        ext.drag = key;
        ext.offset = Vector2{position.x - ext.mouse.x, position.y - ext.mouse.y};
        ext.recorded = false;
      }
    }
  }
  // A handle stays active over the following frames for as long as ext.drag holds its key.
  const bool active = ext.drag == key;
  const float radius = active || hovered ? 7.0f : 6.0f;
  ext.list->AddCircleFilled(s, radius, colour);
  ext.list->AddCircle(s, radius, IM_COL32(0, 0, 0, 204), 0, 1.0f);
  Drive_ItemRect("overlay:" + key, true, ImVec2(s.x - 6, s.y - 6), ImVec2(s.x + 6, s.y + 6));
  // A press without 1 pixel of movement returns false and the old position.
  if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 1.0f)) {
    // One undo step is taken per drag, at the first movement, labelled with the overlay's title.
    if (!ext.recorded) {
      Editor_RecordUndo(state, ext.current->title);
      ext.recorded = true;
    }
    lua_pushboolean(L, 1);
    // The result is the mouse plus the offset. For example, a handle at (10,5) pressed at (12,4)
    // gives offset (-2,1); with the mouse at (20,10), it returns (18,11).
    push_vec(L, Vector2{ext.mouse.x + ext.offset.x, ext.mouse.y + ext.offset.y});
    return 2;
  }
  lua_pushboolean(L, 0);
  push_vec(L, position);
  return 2;
}

// This name is compared with an inspector's `type`. "Node" is used when no NODE_TYPES row matches.
std::string_view type_name(const Node* node) {
  for (const Node_TypeInfo& row : NODE_TYPES)
    if (row.typeId == node->typeId) return row.name;
  return "Node";
}

}  // namespace

int api_add_inspector(lua_State* L) {
  Plugin* plugin = PluginAPI_PluginOf(L);
  luaL_checktype(L, 1, LUA_TTABLE);
  const std::string id = options_str(L, "id");
  // The options are checked before the null-plugin return, so bad options raise either way.
  if (id.empty() || !options_has_fn(L, "draw")) api_fail(L, "add_inspector: id and a draw function are needed");
  if (!plugin) return 0;
  auto r = std::make_unique<Plugin_Inspector>();
  r->plugin = plugin;
  r->key = "plugin." + plugin_id(plugin) + "." + id;
  // The cap is checked before options_fn takes a registry reference, so a refused call leaves no
  // reference behind.
  PluginBudget_CheckCount(L, count_of(pluginInspectors, plugin, r->key), PLUGIN_MAX_INSPECTORS, "add_inspector",
                          "inspectors");
  r->title = options_str(L, "title");
  // The title falls back to the id.
  if (r->title.empty()) r->title = id;
  r->type = options_str(L, "type");
  r->draw = options_fn(L, "draw");
  replace_or_append(&pluginInspectors, std::move(r));
  return 0;
}

int api_add_overlay(lua_State* L) {
  Plugin* plugin = PluginAPI_PluginOf(L);
  luaL_checktype(L, 1, LUA_TTABLE);
  const std::string id = options_str(L, "id");
  // The same order as api_add_inspector: options checked first, then the cap, then the reference.
  if (id.empty() || !options_has_fn(L, "draw")) api_fail(L, "add_overlay: id and a draw function are needed");
  if (!plugin) return 0;
  auto r = std::make_unique<Plugin_Overlay>();
  r->plugin = plugin;
  r->key = "plugin." + plugin_id(plugin) + "." + id;
  PluginBudget_CheckCount(L, count_of(pluginOverlays, plugin, r->key), PLUGIN_MAX_OVERLAYS, "add_overlay",
                          "overlays");
  r->title = options_str(L, "title");
  if (r->title.empty()) r->title = id;
  r->draw = options_fn(L, "draw");
  replace_or_append(&pluginOverlays, std::move(r));
  return 0;
}

int api_add_importer(lua_State* L) {
  Plugin* plugin = PluginAPI_PluginOf(L);
  luaL_checktype(L, 1, LUA_TTABLE);
  const std::string ext_text = options_str(L, "ext");
  if (ext_text.empty() || !options_has_fn(L, "import"))
    api_fail(L, "add_importer: ext and an import function are needed");
  if (!plugin) return 0;
  // Only this plugin's importers for other extensions count, so re-registering an extension passes
  // at the cap.
  PluginBudget_CheckCount(L, PluginImporters_CountOthers(plugin, ext_text), PLUGIN_MAX_IMPORTERS, "add_importer",
                          "importers");
  PluginImporters_Register(plugin, ext_text, options_fn(L, "import"));
  return 0;
}

void PluginExtend_OpenDrawing(lua_State* L) {
  const luaL_Reg fns[] = {{"line", g_line}, {"circle", g_circle}, {"rect", g_rect}, {"text", g_text},
                          {"handle", g_handle}};
  // The table is left on the stack with its five functions.
  lua_createtable(L, 0, int(std::size(fns)));
  for (const luaL_Reg& r : fns) {
    lua_pushcfunction(L, r.func);
    lua_setfield(L, -2, r.name);
  }
}

void PluginInspectors_Render(EditorState* state, Node* node) {
  if (pluginInspectors.empty() || !node) return;
  const std::string_view type = type_name(node);
  for (size_t i = 0; i < pluginInspectors.size(); ++i) {
    Plugin_Inspector* r = pluginInspectors[i].get();
    // Skipped: records whose plugin is not running, and typed records for another node kind. An
    // empty type matches every node.
    if (!plugin_runs(r->plugin) || (!r->type.empty() && r->type != type)) continue;
    // The key as the ImGui ID keeps widgets of different sections apart.
    ImGui::PushID(r->key.c_str());
    if (UI_SectionHeader(r->title, true)) {
      lua_State* L = r->plugin->lua->L;
      // The draw function is pushed here; the lambda then pushes the `ui` global and the node as
      // its arguments.
      lua_rawgeti(L, LUA_REGISTRYINDEX, r->draw);
      // The key is copied so it stays valid if the draw call removes or replaces record r.
      const std::string key = r->key;
      PluginUi_Call(state, r->plugin, "inspector " + r->title, key, [node](lua_State* ls) {
        lua_getglobal(ls, "ui");
        push_node_userdata(ls, node);
      });
    }
    ImGui::PopID();
    // If the call removed the record at i, the next one has shifted into i, so i steps back. At
    // i=0 the decrement wraps and the loop's increment brings it back to 0.
    if (i < pluginInspectors.size() && pluginInspectors[i].get() != r) --i;
  }
}

bool PluginOverlays_Render(EditorState* state, ImDrawList* draw, Vector2 mouseWorld) {
  // A drag ends when the left button is released, even in a frame where no overlay draws.
  if (!ext.drag.empty() && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) ext.drag.clear();
  if (pluginOverlays.empty() || !state->scene || state->simulating || !draw) return false;
  ext.list = draw;
  ext.mouse = mouseWorld;
  // During a drag the mouse counts as taken, even if the dragged handle is not drawn this frame.
  ext.consumed = !ext.drag.empty();
  bool recorded = false;
  for (size_t i = 0; i < pluginOverlays.size(); ++i) {
    Plugin_Overlay* r = pluginOverlays[i].get();
    // Each PluginBudget_DrawBegin that succeeds is paired with the PluginBudget_DrawEnd below.
    if (!plugin_runs(r->plugin) || !PluginBudget_DrawBegin(r->plugin)) continue;
    ext.current = r;
    Plugin* plugin = r->plugin;
    lua_State* L = plugin->lua->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, r->draw);
    const float zoom = state->viewZoom;
    // The lambda pushes the overlay drawing global and a context table holding zoom and mouse.
    Plugin_Call(state, plugin, 0, 0, "overlay " + r->title, [zoom, mouseWorld](lua_State* ls) {
      lua_getglobal(ls, "__Tovek_Overlay_G");
      lua_createtable(ls, 0, 2);
      lua_pushnumber(ls, zoom);
      lua_setfield(ls, -2, "zoom");
      push_vec(ls, mouseWorld);
      lua_setfield(ls, -2, "mouse");
    });
    PluginBudget_DrawEnd();
    ext.current = nullptr;
    // ext.recorded lasts for the whole drag, so any overlay drawn during a recorded drag sets
    // this.
    recorded = recorded || ext.recorded;
    if (i < pluginOverlays.size() && pluginOverlays[i].get() != r) --i;
  }
  // Clearing the list makes later g_* calls fail in need_list.
  ext.list = nullptr;
  // After a recorded drag, the global positions are recomputed from the scene's root down.
  if (recorded && !ext.drag.empty() && state->scene && state->scene->rootNode)
    Node_SetGlobalPositions(state->scene->rootNode, Vector2{0, 0}, Vector2{1, 1}, 0);
  return ext.consumed;
}

bool PluginOverlays_DragRecorded(const Plugin* plugin) {
  // True only inside a draw call of one of the plugin's overlays, while a handle of that overlay
  // is dragged and its undo step is taken.
  return ext.current && ext.current->plugin == plugin && ext.recorded && ext.drag.starts_with(ext.current->key + ":");
}

void PluginExtend_Forget(const Plugin* plugin) {
  // Walking backwards means an erase never shifts an entry that has not been visited yet.
  for (size_t i = pluginInspectors.size(); i-- > 0;)
    if (pluginInspectors[i]->plugin == plugin) pluginInspectors.erase(pluginInspectors.begin() + std::ptrdiff_t(i));
  for (size_t i = pluginOverlays.size(); i-- > 0;) {
    if (pluginOverlays[i]->plugin != plugin) continue;
    // A drag on a handle of a removed overlay is dropped along with it.
    if (!ext.drag.empty() && ext.drag.starts_with(pluginOverlays[i]->key)) ext.drag.clear();
    pluginOverlays.erase(pluginOverlays.begin() + std::ptrdiff_t(i));
  }
}
