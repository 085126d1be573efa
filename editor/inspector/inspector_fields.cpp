/*
 * Draws the value cell of each reflected property in the inspector, plus the pieces around it.
 * property_widget picks a widget by the property's kind and records one undo step when an edit
 * starts. Through multi_begin_with and multi_end it shows a placeholder for multi-selections whose
 * values differ. It then passes hover to prop_help and offers field_reset against the matching
 * value on a default node. Default nodes live in a lazily made hidden scene, one per type id, and
 * InspectorFields_Shutdown frees them together with the per-id link switches of vec2_edit.
 * prop_lua_value turns a value into the script text that prop_label offers.
 */
#include "editor/inspector/inspector_fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/drive/drive_query.h"
#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_help.h"
#include "editor/inspector/inspector_multi.h"
#include "editor/inspector/prop_label.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/audio/mixer.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_shape.h"
#include "engine/physics/physics_world.h"

// --- Display names -------------------------------------------------------------

std::string pretty_name(std::string_view identifier) {
  // Only the part after the last dot is kept. For example "ui.maxHP_bar" becomes "maxHP_bar" and
  // then "Max H P Bar", because every capital not already at a word start gets its own space.
  const size_t dot = identifier.rfind('.');
  if (dot != std::string_view::npos) identifier.remove_prefix(dot + 1);
  std::string out;
  out.reserve(identifier.size() + 4);
  bool wordStart = true;
  for (size_t i = 0; i < identifier.size(); ++i) {
    const char c = identifier[i];
    if (c == '_') {
      // A leading underscore adds no space. Each later one becomes a single space and capitalises
      // the next lowercase letter.
      if (i > 0) out.push_back(' ');
      wordStart = true;
      continue;
    }
    // A capital right after an underscore already has its space, so it falls through to the last
    // branch unchanged.
    if (c >= 'A' && c <= 'Z' && i > 0 && !wordStart) {
      out.push_back(' ');
      out.push_back(c);
    } else if (c >= 'a' && c <= 'z' && wordStart) {
      out.push_back(char(c - 'a' + 'A'));
    } else {
      out.push_back(c);  // bytes of other code points pass through whole
    }
    wordStart = false;
  }
  return out;
}

// --- Defaults -------------------------------------------------------------------

namespace {

// Owns the hidden scene and context that hold the default nodes, with each made node cached by
// type id; a null is cached when making it failed.
struct Defaults {
  Scene scene;
  GameContext ctx;
  std::unordered_map<TypeId, Node*> nodes;
};
// Created by the first Editor_DefaultNode call and destroyed by InspectorFields_Shutdown.
std::unique_ptr<Defaults> defaults;

// The vector editors' link switches, by automation id.
std::map<std::string, bool, std::less<>> linkedFields;

// Without type info the size is 0. memcmp and memmove then touch no bytes, so prop_is_default
// reports such a value as equal.
size_t prop_size(const Node_Property& prop) { return prop.typeInfo ? prop.typeInfo->size : 0; }
// String properties point at a std::string_view, and this reads its text.
std::string_view prop_text(const Node_Property& prop) { return *static_cast<const std::string_view*>(prop.ptr); }

// Compares bit patterns, so 0 and -0 differ while two NaNs with identical bits match; reset_after
// checks NaN separately.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// For example, 300 px available gives 276. Below 64 px available the field stays at 40.
float field_width() { return std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f); }

Node* Editor_DefaultNode(const Node* node) {
  // A null node returns null without creating the defaults.
  if (node == nullptr) return nullptr;
  if (defaults) {
    // A cached entry is returned as is, even a null one, so a kind that failed to make is not
    // tried again.
    const auto it = defaults->nodes.find(node->typeId);
    if (it != defaults->nodes.end()) return it->second;
  } else {
    // On the first call this branch only builds the scene and context, then falls through to
    // making a node, since the cache is empty.
    defaults = std::make_unique<Defaults>();
    InitializeScene(&defaults->scene);
    defaults->ctx.scene = &defaults->scene;
  }
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  // A node with no type-info row falls back to making a plain "Node".
  Node* made = Node_CreateByTypeName(&defaults->scene, row ? row->name : std::string_view("Node"), nullptr);
  // Runs the hidden scene manager's queued work with the defaults' context before the new node
  // serves as a default.
  if (made) ProcessNodeQueues(defaults->scene.manager, &defaults->ctx);
  defaults->nodes[node->typeId] = made;
  return made;
}

// Strings compare by text. Every other kind compares raw bytes over the type's size: the same
// pointer counts as equal, and a missing pointer on either side counts as different.
bool prop_is_default(const Node_Property& prop, const Node_Property& def) {
  if (prop.kind == Property_Kind::String) {
    if (!prop.ptr || !def.ptr) return false;
    return prop_text(prop) == prop_text(def);
  }
  if (prop.ptr == def.ptr) return true;
  if (!prop.ptr || !def.ptr) return false;
  return std::memcmp(prop.ptr, def.ptr, prop_size(prop)) == 0;
}

void prop_reset(EditorState* state, Node* node, const Node_Property& prop, const Node_Property& def) {
  Editor_RecordUndo(state, "Reset " + std::string(prop.name));
  // Strings are set through Property_SetString. Other kinds get a raw byte copy, the type's size,
  // from the default's storage.
  if (prop.kind == Property_Kind::String) {
    Property_SetString(node, prop, prop_text(def));
  } else {
    std::memmove(prop.ptr, def.ptr, prop_size(prop));
  }
}

bool field_reset(std::string_view id, bool offered) {
  // SameLine(0, 0) continues right after the widget. The cursor then jumps so that 22 px remain,
  // moving at least 2 px.
  ImGui::SameLine(0, 0);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x - 22, 2.0f));
  if (!offered) {
    // A dummy of the same size keeps rows lined up whether or not reset is offered.
    ImGui::Dummy(ImVec2(22, ImGui::GetFrameHeight()));
    return false;
  }
  // The id follows "##" so that only the icon is shown, and it also names the drive item.
  const std::string resetId = std::string(id) + ".reset";
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3, 3));
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  const bool clicked = ImGui::Button((std::string(ICON_ROTATE_LEFT) + "##" + resetId).c_str(), ImVec2(22, 22));
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar();
  Drive_Item(resetId);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Reset to default");
  return clicked;
}

bool reset_after(EditorState* state, std::string_view id, float* value, float def, std::string_view label) {
  // A NaN value always offers reset, even when the default is NaN too. Otherwise bits decide, so a
  // value of -0 against a default of 0 also offers reset.
  const bool differs = std::isnan(*value) || !same_bits(*value, def);
  if (!field_reset(id, differs)) return false;
  Editor_RecordUndo(state, "Reset " + std::string(label));
  *value = def;
  return true;
}

bool reset_after(EditorState* state, std::string_view id, bool* value, bool def, std::string_view label) {
  if (!field_reset(id, *value != def)) return false;
  Editor_RecordUndo(state, "Reset " + std::string(label));
  *value = def;
  return true;
}

void InspectorFields_Shutdown() {
  if (defaults) {
    // The cached Node pointers go with the Defaults, so a later Editor_DefaultNode call builds a
    // fresh scene.
    TerminateScene(nullptr, &defaults->scene);
    defaults.reset();
  }
  // After this, each link switch starts again from its scale-based initial state.
  linkedFields.clear();
}

// --- Values as text ----------------------------------------------------------------

int32_t prop_int_value(const Node_Property& prop) { return int32_t(uint32_t(uint64_t(Property_GetInt(prop)))); }

// Int rows pass through 32 bits. prop_int_value keeps the low 32 bits of Property_GetInt, so
// 0x100000005 reads as 5, and this writes the value sign-extended to 64 bits.
void prop_set_int_value(const Node_Property& prop, int32_t value) { Property_SetInt(prop, int64_t(value)); }

// For example, 1234.7 shows as 1235 and 0.012345 as 0.0123. Because fabs is used, -1000 also takes
// "%.0f".
const char* prop_float_format(float value) { return std::fabs(value) >= 1000 ? "%.0f" : "%.3g"; }

namespace {

// Wraps text in double quotes, escaping quotes, backslashes, CR, LF and NUL. Every other byte is
// copied unchanged.
std::string lua_quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

// Maps a 0-255 channel to a fraction rounded to three places. For 128: 128/255 = 0.50196, then
// 501.96 + 0.5 truncates to 502, giving 0.502.
std::string fraction_text(unsigned char byte) {
  return Drive_FloatText(float(std::trunc(double(byte) / 255.0 * 1000.0 + 0.5) / 1000.0));
}

}  // namespace

// Returns what a script would write: numbers through Drive_FloatText, vectors as "x, y", colours
// as a table of four fractions, enums and strings quoted. A null pointer and bit sets give nil.
std::string prop_lua_value(const Node_Property& prop) {
  if (!prop.ptr) return "nil";
  switch (prop.kind) {
    case Property_Kind::Float: return Drive_FloatText(Property_GetFloat(prop));
    case Property_Kind::Int: return std::to_string(Property_GetInt(prop));
    case Property_Kind::Bool: return *static_cast<const bool*>(prop.ptr) ? "true" : "false";
    case Property_Kind::Vec2: {
      const Vector2 v = *static_cast<const Vector2*>(prop.ptr);
      return Drive_FloatText(v.x) + ", " + Drive_FloatText(v.y);
    }
    case Property_Kind::Color: {
      const Color c = *static_cast<const Color*>(prop.ptr);
      return "{" + fraction_text(c.r) + ", " + fraction_text(c.g) + ", " + fraction_text(c.b) + ", " +
             fraction_text(c.a) + "}";
    }
    case Property_Kind::Enum: {
      const std::span<const EnumMember> members = Property_EnumNames(prop);
      const int64_t index = Property_GetEnumIndex(prop);
      // An enum index outside the member list quotes an empty name.
      return lua_quote(index >= 0 && index < int64_t(members.size()) ? members[size_t(index)].name : "");
    }
    case Property_Kind::BitSet: return "nil";
    case Property_Kind::String: return lua_quote(prop_text(prop));
  }
  return "nil";
}

// --- Vector editor ------------------------------------------------------------------

bool* vec2_linked(std::string_view id) {
  auto it = linkedFields.find(id);
  // The first time an id is seen, its switch is created, on only when the id contains "scale". The
  // std::less<> map lets find take a string_view without building a string.
  if (it == linkedFields.end()) it = linkedFields.emplace(std::string(id), id.find("scale") != std::string_view::npos).first;
  return &it->second;
}

// A linked X edit scales Y by the same factor: (2, 3) with x set to 4 gives y = 4 / 2 * 3 = 6.
// From x = 0 there is no ratio, so y shifts by the same amount: (0, 3) with x set to 2 gives y =
// 5.
Vector2 vec2_follow_x(Vector2 before, float newX) {
  const float y = before.x != 0 ? newX / before.x * before.y : before.y + (newX - before.x);
  return Vector2{newX, y};
}

// Mirrors vec2_follow_x: (2, 3) with y set to 6 gives x = 2 * (6 / 3) = 4. From y = 0, x moves by
// the change in y.
Vector2 vec2_follow_y(Vector2 before, float newY) {
  const float x = before.y != 0 ? before.x * (newY / before.y) : before.x + (newY - before.y);
  return Vector2{x, newY};
}

namespace {

// Marks the last item with a 2 px coloured strip down its left edge, inset 4 px at top and bottom.
void axis_bar(ImU32 colour) {
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(min.x, min.y + 4), ImVec2(min.x + 2, max.y - 4), colour, 1);
}

}  // namespace

bool vec2_edit(EditorState* state, std::string_view id, Vector2* value, std::string_view undoLabel, float speed,
               Vector2 def, bool mixed, bool mixedY) {
  bool* linked = vec2_linked(id);
  const std::string idText(id);
  // Each drag gets half of what remains after the 8 px gap, the 24 px link button and 26 px kept
  // for reset. For example, 258 px available gives 100 px each.
  const float width = (ImGui::GetContentRegionAvail().x - 8 - 24 - 26) * 0.5f;
  const Vector2 old = *value;
  bool changed = false;

  ImGui::SetNextItemWidth(width);
  float x = value->x;
  // Mixed selections show the placeholder text instead of the number.
  if (ImGui::DragFloat(("##" + idText + ".x").c_str(), &x, speed, 0, 0, mixed ? "\xE2\x80\x94" : "%.2f")) {
    *value = *linked ? vec2_follow_x(old, x) : Vector2{x, value->y};
    changed = true;
  }
  // Records one undo step per drag gesture, when the field becomes active, not on each frame that
  // changes the value.
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, undoLabel);
  axis_bar(ImGui::GetColorU32(UI_DANGER));
  Drive_Item(idText + ".x");

  ImGui::SameLine(0, 8);
  ImGui::SetNextItemWidth(width);
  float y = value->y;
  if (ImGui::DragFloat(("##" + idText + ".y").c_str(), &y, speed, 0, 0, mixedY ? "\xE2\x80\x94" : "%.2f")) {
    // The y follow starts from the current value, which may already hold this frame's x change;
    // the x follow used the snapshot taken on entry.
    const Vector2 from = *value;
    *value = *linked ? vec2_follow_y(from, y) : Vector2{value->x, y};
    changed = true;
  }
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, undoLabel);
  axis_bar(ImGui::GetColorU32(UI_SUCCESS));
  Drive_Item(idText + ".y");

  ImGui::SameLine(0, 2);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3, 3));
  // Toggling the link changes no value and records no undo step. The switch is kept per id in
  // linkedFields.
  if (UI_IconButton(*linked ? ICON_LINK : ICON_LINK_SLASH, idText + ".link",
                    *linked ? "Unlink X and Y" : "Link X and Y (keep the ratio)", 24, *linked)) {
    *linked = !*linked;
  }
  ImGui::PopStyleVar();

  // Uses plain != here, so 0 and -0 count as equal, unlike reset_after's bit comparison. A NaN in
  // either component always offers reset.
  const bool differs = std::isnan(value->x) || std::isnan(value->y) || value->x != def.x || value->y != def.y;
  if (field_reset(id, differs)) {
    Editor_RecordUndo(state, "Reset " + std::string(undoLabel));
    *value = def;
    changed = true;
  }
  // Also true after a reset, so callers see it as a change.
  return changed;
}

// --- Rows ------------------------------------------------------------------------------

void prop_row_label(Node* node, std::string_view label, const Node_Property& prop) {
  // Properties that are not saved, and properties owned by PhysicsShape, get no script path.
  // prop_help applies the same rule.
  const bool scriptable = !prop.noSave && prop.ownerType != "PhysicsShape";
  // The lambda defers building the script text to prop_label.
  prop_label(label, node, scriptable ? prop.name : std::string_view(), [&] { return prop_lua_value(prop); });
  // propLabelHover is set by prop_label just above. Here only the label's hover counts;
  // property_widget adds the widget's hover for its own rows.
  if (propLabelHover.hovered) prop_help(node, prop, true, propLabelHover.rested);
}

namespace {

bool is_collision_layers(const Node_Property& prop) {
  // Recognises the collision layer set by the address of its member array, not by name or size.
  return prop.typeInfo && TypeId_Of<CollisionLayer>()->members.data() == prop.typeInfo->members.data();
}

std::string bitset_member_text(const Node_Property& prop, size_t i) {
  if (is_collision_layers(prop)) {
    // Layer numbers are shown 1-based: a named index 0 reads "<name> (1)" and an unnamed one reads
    // "Layer 1".
    if (i < std::size(collisionLayerNames) && !collisionLayerNames[i].empty())
      return Text_Format("%s (%d)", collisionLayerNames[i].c_str(), int(i + 1));
    return Text_Format("Layer %d", int(i + 1));
  }
  return prop.typeInfo->members[i].name;
}

bool is_bus_row(const Node_Property& prop) {
  // Only the bus text of sound and music nodes becomes a combo; every other string stays a text
  // field.
  return prop.kind == Property_Kind::String && prop.name == "bus" &&
         (prop.ownerType == "SoundNode" || prop.ownerType == "MusicNode");
}

void bus_combo(EditorState* state, Node* node, const Node_Property& prop, const std::string& rowId,
               const std::string& undoLabel, bool mixed) {
  std::vector<std::string> items;
  // Item 0 stands for an empty bus and names the kind's fallback bus.
  items.push_back(Text_Format("(default: %s)", prop.ownerType == "SoundNode" ? "SFX" : "Music"));
  const std::string_view value = prop_text(prop);
  int current = 0;
  for (const Mixer_Bus_Info& bus : Mixer_Buses()) {
    items.emplace_back(bus.name);
    const std::string& name = items.back();
    // Bus names match case-insensitively. With no match the combo stays on item 0; if two names
    // match, the later one wins.
    if (name.size() == value.size() &&
        std::equal(name.begin(), name.end(), value.begin(), [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); }))
      current = int(items.size()) - 1;
  }
  bool changed = false;
  const int picked = UI_Combo(rowId, current, items, mixed, &changed);
  if (changed) {
    Editor_RecordUndo(state, undoLabel);
    // Picking item 0 stores empty text rather than a bus name.
    Property_SetString(node, prop, picked == 0 ? std::string_view() : std::string_view(items[size_t(picked)]));
  }
  UI_Tooltip("The mixer bus it plays into: its fader, effects and output (Mixer tab)");
}

}  // namespace

bool prop_default(Node* node, const Node_Property& prop, Node_Property* out) {
  // First tries the same-kind property on the default node, then falls back to a lookup by name.
  Node* defNode = Editor_DefaultNode(node);
  if (!defNode) return false;
  return Property_OnSameKind(node, prop, defNode, out) || Node_FindProperty(defNode, prop.name, out);
}

void property_widget(EditorState* state, Node* node, const Node_Property& prop, bool runtime) {
  // Finds the matching fields of the other selected nodes itself.
  property_widget(state, node, prop, runtime, multi_others(state, node, prop));
}

void property_widget(EditorState* state, Node* node, const Node_Property& prop, bool runtime,
                     std::vector<Multi_Target> targets) {
  char rowBuffer[160];
  // The row id is "insp.prop:<name>", which snprintf cuts to fit 160 bytes. The label puts "##" in
  // front, so ImGui shows no text but keeps the row id.
  std::snprintf(rowBuffer, sizeof rowBuffer, "insp.prop:%.*s", int(prop.name.size()), prop.name.data());
  const std::string_view rowId = rowBuffer;
  char labelBuffer[164];
  std::snprintf(labelBuffer, sizeof labelBuffer, "##%s", rowBuffer);
  const char* label = labelBuffer;
  const char* dash = "\xE2\x80\x94";
  // The label cell's hover, taken before the widget is drawn.
  const bool labelHovered = propLabelHover.hovered;
  const bool labelRested = propLabelHover.rested;
  // Read-only rows are still drawn, but disabled. The matching EndDisabled comes on the runtime
  // return below.
  if (runtime) ImGui::BeginDisabled();
  // Made only when a step is recorded.
  const auto undoLabel = [&] { return "Edit " + pretty_name(prop.name); };
  const Multi_Edit multi = multi_begin_with(node, prop, std::move(targets));
  Node_Property def;
  const bool hasDefault = prop_default(node, prop, &def);
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f));
  bool registered = false;
  switch (prop.kind) {
    case Property_Kind::Float: {
      float v = Property_GetFloat(prop);
      // The drag speed is 1/400 of a usable range, so a 0 to 100 range moves 0.25 per mouse pixel.
      // With no range, or with max not above min, the speed is 0.1.
      const bool ranged = prop.hasRange && prop.max > prop.min;
      const float speed = ranged ? (prop.max - prop.min) / 400 : 0.1f;
      const char* format = multi.mixed ? dash : prop_float_format(v);
      // Bounds of 0 and 0 leave the drag unclamped in ImGui.
      const float lo = prop.hasRange ? prop.min : 0, hi = prop.hasRange ? prop.max : 0;
      if (ImGui::DragFloat(label, &v, speed, lo, hi, format)) {
        // A float property 8 bytes wide is written as a double.
        if (prop.typeInfo->size == 8) *static_cast<double*>(prop.ptr) = v;
        else *static_cast<float*>(prop.ptr) = v;
      }
      if (ImGui::IsItemActivated()) Editor_RecordUndo(state, undoLabel());
      break;
    }
    case Property_Kind::Int: {
      int v = prop_int_value(prop);
      const int lo = prop.hasRange ? int(prop.min) : 0, hi = prop.hasRange ? int(prop.max) : 0;
      if (ImGui::DragInt(label, &v, 0.2f, lo, hi, multi.mixed ? dash : "%d")) prop_set_int_value(prop, v);
      if (ImGui::IsItemActivated()) Editor_RecordUndo(state, undoLabel());
      break;
    }
    case Property_Kind::Bool: {
      bool v = *static_cast<bool*>(prop.ptr);
      // The mixed flag draws the checkbox's indeterminate mark for multi-selections.
      ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, multi.mixed);
      if (ImGui::Checkbox(label, &v)) *static_cast<bool*>(prop.ptr) = v;
      ImGui::PopItemFlag();
      if (ImGui::IsItemActivated()) Editor_RecordUndo(state, undoLabel());
      break;
    }
    case Property_Kind::Vec2: {
      // A read-only row offers no reset: its own value stands as the default.
      const Vector2 fallback = runtime      ? *static_cast<const Vector2*>(prop.ptr)
                               : hasDefault ? *static_cast<const Vector2*>(def.ptr)
                                            : Vector2{0, 0};
      // One group, so that hovering either field (or the row's buttons)
      // counts as hovering the row.
      ImGui::BeginGroup();
      // vec2_edit draws its own reset button and drive items. The row is marked registered, and
      // the generic reset at the end skips Vec2 rows.
      vec2_edit(state, rowId, static_cast<Vector2*>(prop.ptr), undoLabel(), 0.5f, fallback, multi.mixed, multi.mixedY);
      ImGui::EndGroup();
      registered = true;
      break;
    }
    case Property_Kind::Color: {
      Color* c = static_cast<Color*>(prop.ptr);
      // Channels are edited as 0 to 1 and written back clamped and rounded: 0.5 becomes 0.5 * 255
      // + 0.5 = 128.0, stored as 128.
      float f[4] = {c->r / 255.0f, c->g / 255.0f, c->b / 255.0f, c->a / 255.0f};
      ImGuiColorEditFlags flags = ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_AlphaPreviewHalf;
      // Mixed colours hide the number inputs and show the placeholder text after the swatch.
      if (multi.mixed) flags |= ImGuiColorEditFlags_NoInputs;
      if (ImGui::ColorEdit4(label, f, flags)) {
        for (int i = 0; i < 4; ++i) (&c->r)[i] = (unsigned char)(std::clamp(f[i], 0.0f, 1.0f) * 255 + 0.5f);
      }
      if (ImGui::IsItemActivated()) Editor_RecordUndo(state, undoLabel());
      if (multi.mixed) {
        ImGui::SameLine();
        UI_DimText(dash);
      }
      break;
    }
    case Property_Kind::Enum: {
      const std::span<const EnumMember> members = Property_EnumNames(prop);
      const int64_t index = Property_GetEnumIndex(prop);
      const char* preview = multi.mixed ? dash : members.empty() ? "" : members[size_t(index)].name;
      if (ImGui::BeginCombo(label, preview)) {
        for (size_t i = 0; i < members.size(); ++i) {
          if (ImGui::Selectable(members[i].name, int64_t(i) == index)) {
            // An undo step is recorded on each pick, before the index changes.
            Editor_RecordUndo(state, undoLabel());
            Property_SetEnumIndex(prop, int64_t(i));
          }
          Drive_Item(std::string("pick:") + members[i].name);
        }
        ImGui::EndCombo();
      }
      break;
    }
    case Property_Kind::BitSet: {
      const std::span<const EnumMember> members = prop.typeInfo->members;
      int count = 0;
      for (size_t i = 0; i < members.size(); ++i) count += Property_BitSetHas(prop, int64_t(i)) ? 1 : 0;
      const std::string preview = multi.mixed ? std::string(dash) : Text_Format("%d selected", count);
      if (ImGui::BeginCombo(label, preview.c_str())) {
        for (size_t i = 0; i < members.size(); ++i) {
          bool on = Property_BitSetHas(prop, int64_t(i));
          // The member name after "##" keeps each checkbox's id stable while its shown text
          // follows the layer names.
          const std::string box = bitset_member_text(prop, i) + "##" + members[i].name;
          if (ImGui::Checkbox(box.c_str(), &on)) {
            Editor_RecordUndo(state, undoLabel());
            Property_BitSetSet(prop, int64_t(i), on);
          }
          Drive_Item(std::string("pick:") + members[i].name);
        }
        ImGui::EndCombo();
      }
      break;
    }
    case Property_Kind::String: {
      if (is_bus_row(prop)) {
        // The bus combo gets the row id, so the generic drive item below is skipped.
        bus_combo(state, node, prop, std::string(rowId), undoLabel(), multi.mixed);
        registered = true;
        break;
      }
      // The zero-filled buffer keeps the copied text terminated. For a mixed selection it stays
      // empty so that the hint shows.
      char buffer[512] = {};
      if (!multi.mixed) {
        const std::string_view text = prop_text(prop);
        text.copy(buffer, sizeof buffer - 1);
      }
      if (ImGui::InputTextWithHint(label, multi.mixed ? dash : "", buffer, sizeof buffer))
        Property_SetString(node, prop, std::string_view(buffer));
      if (ImGui::IsItemActivated()) Editor_RecordUndo(state, undoLabel());
      break;
    }
  }
  // Only Vec2 and bus rows skip this drive item.
  if (!registered) Drive_Item(rowId);
  // For a Vec2 row the last item is the group, so hovering any part of it counts. Hover is also
  // accepted while disabled, so read-only rows still show help.
  const bool widgetHovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
  const bool widgetRested =
      ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled | ImGuiHoveredFlags_DelayNormal | ImGuiHoveredFlags_Stationary);
  prop_help(node, prop, labelHovered || widgetHovered, labelRested || widgetRested);
  // Read-only rows end here, with no reset button.
  if (runtime) {
    multi_end(multi);
    ImGui::EndDisabled();
    return;
  }
  // Reset is offered only when a default exists and differs. Vec2 rows already drew theirs inside
  // vec2_edit.
  if (prop.kind != Property_Kind::Vec2 && field_reset(rowId, hasDefault && !prop_is_default(prop, def)))
    prop_reset(state, node, prop, def);
  multi_end(multi);
}
