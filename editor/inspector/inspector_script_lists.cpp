/*
 * Editing widgets for list-valued script properties whose values are JSON text: generic arrays,
 * curves of [x, y] points and gradients of [t, r, g, b, a] stops. Each widget parses the text
 * every frame, draws, and returns a List_Result that carries new compact JSON only when something
 * changed. JSON values built here copy their strings and arrays into Temp_Allocator memory and are
 * turned back into text before the widget returns. State that must last across frames sits in
 * file-level variables keyed by row id: the point or stop being dragged, the stop whose colour
 * popup is open, and whether a press on a stop moved it.
 */
#include "editor/inspector/inspector_script_lists.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/arena.h"
#include "engine/base/json_writer.h"
#include "engine/base/text_format.h"

namespace {

// The point or stop being dragged and the stop whose colour popup is open,
// by the owning row's id.
struct List_Grab {
  // Id of the row that owns the grab; empty means none.
  std::string row;
  // Index of the grabbed point or stop, -1 when none.
  int index = -1;
};
// listDrag is shared by curves and gradients, so at most one row drags at a time.
List_Grab listDrag, gradEdit;
// Whether the press on a stop became a drag (then it opens no popup).
bool stopMoved = false;

// Always a Float kind, even for whole numbers.
JsonValue number(double value) {
  JsonValue v;
  v.kind = JsonKind::Float;
  v.number = value;
  return v;
}

// Fills both number and integer, so readers of either field see the value.
JsonValue json_integer(int64_t value) {
  JsonValue v;
  v.kind = JsonKind::Integer;
  v.number = double(value);
  v.integer = value;
  return v;
}

JsonValue json_boolean(bool value) {
  JsonValue v;
  v.kind = JsonKind::Bool;
  v.boolean = value;
  return v;
}

// Copies the text with a terminating zero into temp memory; the JsonValue holds only a pointer and
// count.
JsonValue text_value(std::string_view text) {
  char* copy = static_cast<char*>(Temp_Allocator()->allocate(text.size() + 1, 1));
  text.copy(copy, text.size());
  copy[text.size()] = 0;
  JsonValue v;
  v.kind = JsonKind::String;
  v.count = uint32_t(text.size());
  v.data = copy;
  return v;
}

// Allocates room for at least one element, so an empty list still gets storage.
JsonValue array_of(const std::vector<JsonValue>& items) {
  auto* copy = static_cast<JsonValue*>(Temp_Allocator()->allocate(sizeof(JsonValue) * std::max<size_t>(items.size(), 1),
                                                                   alignof(JsonValue)));
  std::copy(items.begin(), items.end(), copy);
  JsonValue v;
  v.kind = JsonKind::Array;
  v.count = uint32_t(items.size());
  v.data = copy;
  return v;
}

bool is_asset_kind(std::string_view elem) {
  return elem == "texture" || elem == "audio" || elem == "scene" || elem == "script" || elem == "component" ||
         elem == "level" || elem == "file";
}

// The element a new "Add" appends: zero, false, opaque white, the origin, or an empty string for
// any other kind.
JsonValue added_element(std::string_view elem) {
  if (elem == "int" || elem == "integer") return json_integer(0);
  if (elem == "float" || elem == "number") return number(0);
  if (elem == "bool" || elem == "boolean") return json_boolean(false);
  if (elem == "color") return Script_NumArray({1, 1, 1, 1});
  if (elem == "vector2" || elem == "vec2") return Script_NumArray({0, 0});
  return text_value("");
}

void small_button_colours() {
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
}

// Line alpha picked by theme, light first.
float line_alpha(float light, float dark) { return UI_THEME_LIGHT ? light : dark; }

ImU32 line_colour(float alpha) { return ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], alpha)); }

}  // namespace

// A parse failure or a non-array root gives an empty list.
std::vector<JsonValue> Script_ParseList(std::string_view text) {
  const JsonValue* root = Json_Parse(text, Temp_Allocator());
  if (!root || root->kind != JsonKind::Array) return {};
  return {root->begin(), root->end()};
}

// Pads to n with fill. Non-number entries become 0, and a non-array element gives all fill. For
// example, [0.5, "x"] with n = 5 and fill = 1 gives {0.5, 0, 1, 1, 1}.
std::vector<float> Script_ListNums(const JsonValue& element, size_t n, float fill) {
  std::vector<float> out(n, fill);
  if (element.kind != JsonKind::Array) return out;
  for (size_t i = 0; i < std::min<size_t>(n, element.Length()); ++i) {
    const JsonValue& v = element.Items()[i];
    out[i] = v.IsNumber() ? float(v.number) : 0.0f;
  }
  return out;
}

JsonValue Script_NumArray(const std::vector<float>& numbers) {
  std::vector<JsonValue> items;
  for (float f : numbers) items.push_back(number(double(f)));
  return array_of(items);
}

std::string Script_ListText(const std::vector<JsonValue>& elements) {
  const JsonValue array = array_of(elements);
  return Json_Compact(&array);
}

// Missing entries default to 1, so a bare [0.2] is an opaque white stop at 0.2. A stable sort
// keeps equal positions in file order.
std::vector<Gradient_Stop> Script_GradientStops(std::string_view text) {
  std::vector<Gradient_Stop> stops;
  for (const JsonValue& element : Script_ParseList(text)) {
    const std::vector<float> n = Script_ListNums(element, 5, 1);
    stops.push_back({n[0], {n[1], n[2], n[3], n[4]}});
  }
  std::stable_sort(stops.begin(), stops.end(), [](const Gradient_Stop& a, const Gradient_Stop& b) { return a.t < b.t; });
  return stops;
}

// Before the first stop or past the last, that stop's colour is used. Otherwise the colour is
// interpolated linearly between the first stop at or beyond t and the one before it. For example,
// black at 0 and white at 1 give 0.25 grey at t = 0.25. The 0.0001 floor avoids dividing by zero
// for stops at the same t.
Gradient_Stop Script_GradientColor(const std::vector<Gradient_Stop>& stops, float t) {
  Gradient_Stop out;
  out.t = t;
  if (stops.empty()) return out;
  auto with = [&](const Gradient_Stop& s) {
    std::copy(std::begin(s.color), std::end(s.color), out.color);
    return out;
  };
  if (t <= stops.front().t) return with(stops.front());
  for (size_t i = 1; i < stops.size(); ++i) {
    if (stops[i].t < t) continue;
    const Gradient_Stop& a = stops[i - 1];
    const Gradient_Stop& b = stops[i];
    const float w = (t - a.t) / std::max(b.t - a.t, 0.0001f);
    for (int c = 0; c < 4; ++c) out.color[c] = a.color[c] + (b.color[c] - a.color[c]) * w;
    return out;
  }
  return with(stops.back());
}

// Kinds not named here, "file" included, get a mixed list of image, audio, JSON, Lua and LDtk
// files.
std::vector<std::string_view> Script_AssetFiles(EditorState* state, std::string_view kind) {
  if (kind == "texture") return Editor_ListProjectFiles(state, "", {".png", ".jpg", ".jpeg", ".bmp", ".tga"});
  if (kind == "audio") return Editor_ListProjectFiles(state, "", {".wav", ".ogg", ".mp3"});
  if (kind == "scene") return Editor_ListProjectFiles(state, "", {".scene.json"});
  if (kind == "script") return Editor_ListProjectFiles(state, "", {".lua"});
  if (kind == "level") return Editor_ListProjectFiles(state, "", {".ldtk"});
  if (kind == "component") return Editor_ListProjectFiles(state, "", {".component.json"});
  return Editor_ListProjectFiles(state, "", {".png", ".jpg", ".wav", ".ogg", ".mp3", ".json", ".lua", ".ldtk"});
}

// Draws one widget per element plus a remove button, and a single Add. The field width leaves 28
// px for the 22 px remove button and its gap.
List_Result script_array_field(EditorState* state, std::string_view id, std::string_view text, std::string_view elem,
                               Node* node) {
  std::vector<JsonValue> items = Script_ParseList(text);
  const std::string row(id);
  const float width = field_width() - 28;
  bool changed = false;
  int removing = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    ImGui::PushID(int(i));
    const std::string itemId = Text_Format("%s.item:%d", row.c_str(), int(i));
    JsonValue& v = items[i];
    ImGui::SetNextItemWidth(width);
    if (elem == "int" || elem == "integer") {
      // Coerces whatever kind is stored: an integer field shows a float truncated toward zero, and
      // any other kind shows as 0.
      int n = v.kind == JsonKind::Integer ? int(v.integer) : v.kind == JsonKind::Float ? int(std::trunc(v.number)) : 0;
      if (ImGui::DragInt("##v", &n, 0.2f, 0, 0, "%d")) v = json_integer(n), changed = true;
    } else if (elem == "float" || elem == "number") {
      float f = v.IsNumber() ? float(v.number) : 0.0f;
      if (ImGui::DragFloat("##v", &f, 0.1f, 0, 0, prop_float_format(f))) v = number(double(f)), changed = true;
    } else if (elem == "bool" || elem == "boolean") {
      bool b = v.kind == JsonKind::Bool && v.boolean;
      if (ImGui::Checkbox("##v", &b)) v = json_boolean(b), changed = true;
    } else if (elem == "color") {
      std::vector<float> c = Script_ListNums(v, 4, 1);
      if (ImGui::ColorEdit4("##v", c.data(), ImGuiColorEditFlags_AlphaBar)) v = Script_NumArray(c), changed = true;
    } else if (elem == "vector2" || elem == "vec2") {
      std::vector<float> p = Script_ListNums(v, 2, 0);
      if (ImGui::DragFloat2("##v", p.data(), 0.5f, 0, 0, "%.3f")) v = Script_NumArray(p), changed = true;
    } else if (elem == "node") {
      const Picked picked = node_ref_field(state, node, itemId, v.String());
      if (picked.changed) v = text_value(picked.path), changed = true;
    } else if (is_asset_kind(elem)) {
      const std::vector<std::string_view> files = Script_AssetFiles(state, elem);
      const Picked picked = asset_picker(itemId, v.String(), files, true);
      if (picked.changed && picked.path != v.String()) v = text_value(picked.path), changed = true;
    } else {
      char buffer[256] = {};
      const std::string_view s = v.String();
      s.copy(buffer, sizeof buffer - 1);
      if (ImGui::InputText("##v", buffer, sizeof buffer)) v = text_value(buffer), changed = true;
    }
    Drive_Item(itemId);
    ImGui::SameLine(0, 4);
    small_button_colours();
    const std::string removeId = Text_Format("%s.remove:%d", row.c_str(), int(i));
    if (ImGui::Button((std::string(ICON_XMARK) + "##" + removeId).c_str(), ImVec2(22, 22))) removing = int(i);
    ImGui::PopStyleColor(3);
    Drive_Item(removeId);
    UI_Tooltip("Remove this item");
    ImGui::PopID();
  }
  // Removal waits until after the loop, so indices stay valid while drawing. Only the last clicked
  // button in a frame counts.
  if (removing >= 0) {
    items.erase(items.begin() + removing);
    changed = true;
  }
  const std::string addId = row + ".add";
  if (ImGui::Button((std::string(ICON_PLUS) + "  Add##" + addId).c_str())) {
    items.push_back(added_element(elem));
    changed = true;
  }
  Drive_Item(addId);
  ImGui::SameLine(0, 8);
  UI_DimText(Text_Format("%d item%s", int(items.size()), items.size() == 1 ? "" : "s"));
  // The text is rebuilt only when changed; otherwise it stays empty.
  return {changed, changed ? Script_ListText(items) : std::string()};
}

// Curve points are [x, y]. The y range starts at [0, 1] and widens to include every point. x is
// expected in 0..1.
List_Result script_curve_field(std::string_view id, std::string_view text) {
  const std::string row(id);
  std::vector<ImVec2> points;
  float ymin = 0, ymax = 1;
  for (const JsonValue& element : Script_ParseList(text)) {
    const std::vector<float> n = Script_ListNums(element, 2, 0);
    points.push_back(ImVec2(n[0], n[1]));
    ymin = std::min(ymin, n[1]);
    ymax = std::max(ymax, n[1]);
  }
  const float span = std::max(ymax - ymin, 0.0001f);
  std::stable_sort(points.begin(), points.end(), [](ImVec2 a, ImVec2 b) { return a.x < b.x; });
  const float w = field_width();
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + w, min.y + 80);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(min, max, ImGui::GetColorU32(UI_BG_RAISED), 4);
  draw->AddRect(min, max, line_colour(line_alpha(0.24f, 0.15f)), 4, 0, 1);
  // Maps a point into the 80 px box with 6 px margins and a 68 px plot height. With w = 212, x =
  // 0.5 lands at min.x + 106.
  auto at = [&](ImVec2 p) { return ImVec2(min.x + 6 + p.x * (w - 12), max.y - 6 - (p.y - ymin) / span * 68); };
  for (size_t i = 1; i < points.size(); ++i) draw->AddLine(at(points[i - 1]), at(points[i]), ImGui::GetColorU32(UI_ACCENT), 2);
  ImGui::InvisibleButton(("##" + row).c_str(), ImVec2(w, 80),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  Drive_Item(row + ".curve");
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  int hot = -1;
  for (size_t i = 0; i < points.size(); ++i) {
    const ImVec2 p = at(points[i]);
    const float dx = p.x - mouse.x, dy = p.y - mouse.y;
    // 64 is 8 squared, so a point is hot within 8 px of the mouse; when points overlap, the last
    // one wins.
    if (dx * dx + dy * dy < 64) hot = int(i);
  }
  for (size_t i = 0; i < points.size(); ++i) {
    const ImVec2 p = at(points[i]);
    draw->AddCircleFilled(p, int(i) == hot ? 6.0f : 4.0f, ImGui::GetColorU32(UI_TEXT));
    Drive_ItemRect(Text_Format("%s.point:%d", row.c_str(), int(i)), true, ImVec2(p.x - 5, p.y - 5), ImVec2(p.x + 5, p.y + 5));
  }
  bool changed = false;
  auto mouse_point = [&] {
    const float x = std::clamp((mouse.x - min.x - 6) / (w - 12), 0.0f, 1.0f);
    // Inverse of `at`: x is clamped to 0..1 but y is not, so dragging above the box raises a value
    // beyond the current range.
    return ImVec2(x, ymin + (ymax - ymin) * (max.y - 6 - mouse.y) / 68);
  };
  // A drag starts only when the press lands on a point. The index is re-checked against the
  // current count before use.
  if (ImGui::IsItemActivated() && hot >= 0) listDrag = {row, hot};
  const bool owns = listDrag.row == row;
  if (ImGui::IsItemActive() && owns && listDrag.index < int(points.size())) {
    points[size_t(listDrag.index)] = mouse_point();
    changed = true;
  }
  // Releasing the button clears the grab, but only for the row that owns it.
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left) && owns) listDrag = {};
  if (hovered) {
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && hot < 0) {
      points.push_back(mouse_point());
      changed = true;
    }
    // Right-click removal keeps at least two points.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && hot >= 0 && points.size() > 2) {
      points.erase(points.begin() + hot);
      changed = true;
    }
  }
  UI_Tooltip("Drag points \xC2\xB7 double-click to add \xC2\xB7 right-click to remove");
  if (!changed) return {};
  // Re-sorts, so a point dragged past its neighbour takes its new place in the saved order.
  std::stable_sort(points.begin(), points.end(), [](ImVec2 a, ImVec2 b) { return a.x < b.x; });
  std::vector<JsonValue> items;
  for (const ImVec2& p : points) items.push_back(Script_NumArray({p.x, p.y}));
  return {true, Script_ListText(items)};
}

List_Result script_gradient_field(std::string_view id, std::string_view text) {
  const std::string row(id);
  std::vector<Gradient_Stop> stops = Script_GradientStops(text);
  const float w = field_width();
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // The colour bar is 22 px tall, but the button below spans 34 px so the stop markers under the
  // bar can be clicked.
  const ImVec2 max(min.x + w, min.y + 22);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  auto colour = [](const Gradient_Stop& s) {
    return ImGui::GetColorU32(ImVec4(s.color[0], s.color[1], s.color[2], s.color[3]));
  };
  auto x_of = [&](const Gradient_Stop& s) { return min.x + s.t * w; };
  if (!stops.empty()) {
    draw->AddRectFilled(min, ImVec2(x_of(stops.front()), max.y), colour(stops.front()));
    for (size_t i = 1; i < stops.size(); ++i) {
      const ImU32 a = colour(stops[i - 1]), b = colour(stops[i]);
      draw->AddRectFilledMultiColor(ImVec2(x_of(stops[i - 1]), min.y), ImVec2(x_of(stops[i]), max.y), a, b, b, a);
    }
    draw->AddRectFilled(ImVec2(x_of(stops.back()), min.y), max, colour(stops.back()));
  }
  draw->AddRect(min, max, line_colour(line_alpha(0.32f, 0.20f)), 2, 0, 1);
  ImGui::InvisibleButton(("##" + row).c_str(), ImVec2(w, 34),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  Drive_Item(row + ".gradient");
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  int hot = -1;
  for (size_t i = 0; i < stops.size(); ++i) {
    const float x = x_of(stops[i]);
    // A stop is hot within 6 px horizontally, from the bar's top to 14 px below it.
    if (std::fabs(mouse.x - x) < 6 && mouse.y > min.y && mouse.y < max.y + 14) hot = int(i);
  }
  for (size_t i = 0; i < stops.size(); ++i) {
    const float x = x_of(stops[i]);
    draw->AddTriangleFilled(ImVec2(x, max.y + 2), ImVec2(x - 5, max.y + 11), ImVec2(x + 5, max.y + 11),
                            ImGui::GetColorU32(int(i) == hot ? UI_ACCENT : UI_TEXT));
    Drive_ItemRect(Text_Format("%s.stop:%d", row.c_str(), int(i)), true, ImVec2(x - 5, max.y + 2), ImVec2(x + 5, max.y + 11));
  }
  bool changed = false;
  if (ImGui::IsItemActivated() && hot >= 0) {
    listDrag = {row, hot};
    stopMoved = false;
  }
  const bool owns = listDrag.row == row;
  // Moves the stop only after a 2 px drag, so a plain click leaves its position alone.
  if (ImGui::IsItemActive() && owns && listDrag.index < int(stops.size()) &&
      ImGui::IsMouseDragging(ImGuiMouseButton_Left, 2)) {
    stops[size_t(listDrag.index)].t = std::clamp((mouse.x - min.x) / w, 0.0f, 1.0f);
    stopMoved = true;
    changed = true;
  }
  const std::string popup = "##" + row + "_stop";
  // A release without movement opens the colour popup for the pressed stop; gradEdit keeps its
  // index for the following frames.
  if (ImGui::IsItemDeactivated() && owns && listDrag.index >= 0 && !stopMoved) {
    gradEdit = {row, listDrag.index};
    ImGui::OpenPopup(popup.c_str());
  }
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left) && owns) listDrag = {};
  if (hovered) {
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && hot < 0) {
      // A new stop takes the interpolated colour at its position, so adding one leaves the
      // gradient looking the same.
      stops.push_back(Script_GradientColor(stops, std::clamp((mouse.x - min.x) / w, 0.0f, 1.0f)));
      changed = true;
    }
    // Right-click removal keeps at least two stops.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && hot >= 0 && stops.size() > 2) {
      stops.erase(stops.begin() + hot);
      changed = true;
    }
  }
  UI_Tooltip("Drag stops \xC2\xB7 click one for its colour \xC2\xB7 double-click to add \xC2\xB7 right-click to remove");
  if (ImGui::BeginPopup(popup.c_str())) {
    // The remembered index is checked against the current stops each frame before the picker edits
    // that stop's colour in place.
    if (gradEdit.row == row && gradEdit.index >= 0 && gradEdit.index < int(stops.size()) &&
        ImGui::ColorPicker4("##stopcol", stops[size_t(gradEdit.index)].color, ImGuiColorEditFlags_AlphaBar))
      changed = true;
    ImGui::EndPopup();
  }
  if (!changed) return {};
  std::stable_sort(stops.begin(), stops.end(), [](const Gradient_Stop& a, const Gradient_Stop& b) { return a.t < b.t; });
  std::vector<JsonValue> items;
  for (const Gradient_Stop& s : stops) items.push_back(Script_NumArray({s.t, s.color[0], s.color[1], s.color[2], s.color[3]}));
  return {true, Script_ListText(items)};
}
