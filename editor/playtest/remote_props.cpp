/*
 * Draws one widget per live property of the selected remote node and turns each edit into a "set"
 * command through remote_send. Number, vector and color widgets go through remote_drag, which
 * keeps the dragged values in `held` so the next frames draw those instead of the game's older
 * reply, sends thinned changes while held and a final value on release. A final send sets
 * lastInspect to 0 so the next "inspect" poll is not held back by its rate limit; an enabled or
 * visible edit also patches the matching tree rows at once. RemoteGame_ApplyToScene walks the
 * selected path through the edited scene by child names and writes the values under one undo
 * record.
 */
#include "editor/playtest/remote_props.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/playtest/remote_game.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/ticker.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/scene_files/editor_link.h"

namespace {

// 50 ms in nanoseconds; remote_send drops a non-final send closer than this to the previous one,
// so a drag sends at most about 20 changes a second.
constexpr int64_t SET_INTERVAL_NS = 50'000'000;

// The values of the widget being dragged.
float held[4] = {0, 0, 0, 0};

// Keeps empty parts: "" gives one empty part and "a||b" gives three, which is why an empty `extra`
// never counts as a "min|max" range.
std::vector<std::string_view> props_split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    const size_t at = text.find(sep);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text = text.substr(at + 1);
  }
}

// Up to `count` numbers separated by ","; missing ones keep their defaults,
// unreadable ones read as 0.
void nums(std::string_view text, float* out, int count) {
  const std::vector<std::string_view> parts = props_split(text, ',');
  for (int i = 0; i < count && size_t(i) < parts.size(); ++i) {
    // Trimmed and copied so atof gets a terminated string; atof reads the leading number only, so
    // "1.5px" gives 1.5.
    const std::string part(Text_Trim(parts[size_t(i)]));
    out[i] = float(std::atof(part.c_str()));
  }
}

// %g keeps six significant digits: 0.1f prints "0.1" and 1234567 prints "1.23457e+06".
std::string fmt_g(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// While the widget is held its values are the held ones; changes go out
// thinned, and the release sends the value once more as final.
void remote_drag(const std::string& name, bool changed, bool active, bool released, const float* values, int count,
                 const std::string& text) {
  // While the widget is held, `held` is refreshed every frame, so the widget starts each later
  // frame from the user's values rather than the game's last reply.
  if (active) {
    if (remote.dragging != name) remote.dragging = name;
    std::copy(values, values + count, held);
    if (changed) remote_send(name, text, false);
  } else if (remote.dragging == name) {
    remote.dragging.clear();
  }
  // The release sends even without a change this frame and is never thinned.
  if (released) remote_send(name, text, true);
}

// Reads the state of the last drawn item, so it must be called right after the one widget it
// belongs to.
void remote_drag(const std::string& name, bool changed, const float* values, int count, const std::string& text) {
  remote_drag(name, changed, ImGui::IsItemActive(), ImGui::IsItemDeactivatedAfterEdit(), values, count, text);
}

void remote_prop_widget(const Remote_Prop& prop) {
  const std::string id = "##rp_" + prop.name;
  const bool dragging = remote.dragging == prop.name;
  // vec2 sets the width of each of its two fields itself.
  if (prop.kind != "vec2") ImGui::SetNextItemWidth(-1);
  if (prop.kind == "ro") {
    // Cut to 127 characters so the text and its terminator fit the 128-byte buffer.
    std::string shown = prop.value.substr(0, 127);
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%s", shown.c_str());
    ImGui::BeginDisabled();
    ImGui::InputText(id.c_str(), buffer, sizeof buffer, ImGuiInputTextFlags_ReadOnly);
    ImGui::EndDisabled();
  } else if (prop.kind == "bool") {
    // A checkbox sends its new value as final at once.
    bool on = prop.value == "true";
    if (ImGui::Checkbox(id.c_str(), &on)) remote_send(prop.name, on ? "true" : "false", true);
  } else if (prop.kind == "int" || prop.kind == "float") {
    float v[4] = {0, 0, 0, 0};
    nums(prop.value, v, 1);
    if (dragging) v[0] = held[0];
    float lo = 0, hi = 0, speed = 0.1f;
    const std::vector<std::string_view> range = props_split(prop.extra, '|');
    bool ranged = false;
    if (range.size() == 2) {
      lo = float(std::atof(std::string(range[0]).c_str()));
      hi = float(std::atof(std::string(range[1]).c_str()));
      // Without a valid range DragFloat gets 0 and 0, which ImGui treats as unbounded.
      ranged = hi > lo;
    }
    // Range 0|100 drags 0.5 per pixel; range 0|1 would give 0.005 and is raised to 0.01.
    if (ranged) speed = std::max((hi - lo) / 200.0f, 0.01f);
    const bool isInt = prop.kind == "int";
    const bool changed = ImGui::DragFloat(id.c_str(), &v[0], speed, ranged ? lo : 0, ranged ? hi : 0,
                                          isInt ? "%.0f" : "%.3f");
    const std::string text = isInt ? std::to_string(int(v[0])) : fmt_g(v[0]);
    remote_drag(prop.name, changed, v, 1, text);
  } else if (prop.kind == "vec2") {
    float v[4] = {0, 0, 0, 0};
    nums(prop.value, v, 2);
    if (dragging) std::copy(held, held + 2, v);
    // Two fields, each with its own automation id (".x", ".y").
    bool changed = false, active = false, released = false;
    const float spacing = ImGui::GetStyle().ItemInnerSpacing.x;
    // The available width minus one gap, split in two; never below 1 pixel.
    const float width = std::max((ImGui::GetContentRegionAvail().x - spacing) / 2, 1.0f);
    for (int i = 0; i < 2; ++i) {
      if (i > 0) ImGui::SameLine(0, spacing);
      ImGui::SetNextItemWidth(width);
      changed |= ImGui::DragFloat((id + (i ? "_y" : "_x")).c_str(), &v[i], 0.5f, 0, 0, "%.2f");
      // Or-ed over both fields, so the pair counts as held while either field is.
      active |= ImGui::IsItemActive();
      released |= ImGui::IsItemDeactivatedAfterEdit();
      Drive_Item("remote.prop:" + prop.name + (i ? ".y" : ".x"));
    }
    remote_drag(prop.name, changed, active, released, v, 2, fmt_g(v[0]) + "," + fmt_g(v[1]));
  } else if (prop.kind == "color" || prop.kind == "color01") {
    float v[4] = {1, 1, 1, 1};
    if (prop.kind == "color") {
      std::string_view hex = prop.value;
      if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
      // Reads two hex digits per channel and only whole pairs: "#ff8000" fills three channels and
      // leaves alpha at 1, "#ff800080" gives 1, 0.502, 0, 0.502.
      for (size_t i = 0; i < 4 && 2 * i + 1 < hex.size(); ++i)
        v[i] = float(std::strtol(std::string(hex.substr(2 * i, 2)).c_str(), nullptr, 16)) / 255.0f;
    } else {
      nums(prop.value, v, 4);
    }
    if (dragging) std::copy(held, held + 4, v);
    const bool changed = ImGui::ColorEdit4(id.c_str(), v, ImGuiColorEditFlags_AlphaBar);
    std::string text;
    if (prop.kind == "color") {
      char buffer[16];
      // Rounds each channel to the nearest byte and always writes alpha, so the reply comes back
      // as eight digits.
      std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x%02x", int(v[0] * 255 + 0.5f), int(v[1] * 255 + 0.5f),
                    int(v[2] * 255 + 0.5f), int(v[3] * 255 + 0.5f));
      text = buffer;
    } else {
      text = fmt_g(v[0]) + "," + fmt_g(v[1]) + "," + fmt_g(v[2]) + "," + fmt_g(v[3]);
    }
    remote_drag(prop.name, changed, v, 4, text);
  } else if (prop.kind == "enum") {
    if (ImGui::BeginCombo(id.c_str(), prop.value.c_str())) {
      for (std::string_view choice : props_split(prop.extra, '|')) {
        const std::string text(choice);
        // Picking the current choice still sends it.
        if (ImGui::Selectable(text.c_str(), text == prop.value)) remote_send(prop.name, text, true);
        Drive_Item("pick:" + text);
      }
      ImGui::EndCombo();
    }
  } else {
    char buffer[128];
    auto entry = remote.editBuffers.find(prop.name);
    // Text being typed is kept in editBuffers, so it survives frames in which a new reply changes
    // the value.
    std::snprintf(buffer, sizeof buffer, "%s",
                  (entry != remote.editBuffers.end() ? entry->second : prop.value.substr(0, 127)).c_str());
    const bool entered = ImGui::InputText(id.c_str(), buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue);
    // Enter sends the text and forgets the buffer; leaving the field without Enter drops the typed
    // text, so the field shows the game's value again.
    if (entered) {
      remote_send(prop.name, buffer, true);
      remote.editBuffers.erase(prop.name);
    } else if (ImGui::IsItemActive()) {
      remote.editBuffers[prop.name] = buffer;
    } else {
      remote.editBuffers.erase(prop.name);
    }
  }
}

}  // namespace

void remote_send(std::string_view name, std::string_view value, bool final) {
  const int64_t now = Time_MonotonicNs();
  if (!final && now - remote.lastSet < SET_INTERVAL_NS) return;
  remote.lastSet = now;
  // The node path and property name are encoded as link arguments; the value goes as given.
  RemoteGame_Send("set " + Link_EncodeArg(remote.selected) + " " + Link_EncodeArg(name) + " " + std::string(value));
  if (final) remote.lastInspect = 0;
  // Every row with the selected path is patched at once, before the game confirms, and the next
  // "tree" poll is let through to correct it.
  if (name == "enabled" || name == "visible") {
    for (int32_t at : RemoteGame_RowsAt(remote.selected)) {
      Remote_Row& row = remote.rows[size_t(at)];
      (name == "enabled" ? row.enabled : row.visible) = value == "true";
    }
    remote.lastTree = 0;
  }
}

void RemoteProps_Render(EditorState* state) {
  if (remote.selected.empty()) {
    UI_DimTextWrapped("Select a node of the running game to see its live properties.");
    return;
  }
  if (UI_Button(std::string(ICON_APPLY) + "  Apply to Scene", "remote.apply")) RemoteGame_ApplyToScene(state);
  if (ImGui::IsItemHovered())
    UI_Tooltip("Copy this node's current values into the edited scene (the node with the same path; undoable)");
  // When UI_BeginProps fails nothing was begun, so the matching EndTable is skipped too.
  if (!UI_BeginProps("##rprops")) return;
  for (const Remote_Prop& prop : remote.props) {
    ImGui::PushID(prop.name.c_str());
    UI_PropLabel(pretty_name(prop.name));
    remote_prop_widget(prop);
    Drive_Item("remote.prop:" + prop.name);
    ImGui::PopID();
  }
  ImGui::EndTable();
}

void RemoteGame_ApplyToScene(EditorState* state) {
  Scene* scene = state->scene;
  if (remote.selected.empty() || !scene || !scene->rootNode) return;
  // An unknown game scene (empty) is allowed; a different one is refused so values never land in
  // the wrong file.
  if (!remote.scene.empty() && remote.scene != scene->filePath) {
    Editor_Log(state, Editor_LogLevel::Warn, "The game runs %s - open it to apply its values", remote.scene.c_str());
    return;
  }
  Node* node = scene->rootNode;
  // Each path part picks the first child of that name; with duplicate names the first one wins.
  for (std::string_view part : props_split(remote.selected, '/')) {
    Node* next = nullptr;
    for (Node* child : node->children) {
      if (child && child->name == part) {
        next = child;
        break;
      }
    }
    if (!next) {
      Editor_Log(state, Editor_LogLevel::Warn, "%s isn't in the edited scene (made while playing?)",
                 remote.selected.c_str());
      return;
    }
    node = next;
  }
  // Recorded before any value changes, so one undo restores all of them.
  Editor_RecordUndo(state, "Apply runtime values");
  int applied = 0;
  for (const Remote_Prop& prop : remote.props) {
    // Read-only values and "script." properties are never written to the scene.
    if (prop.kind == "ro" || prop.name.starts_with("script.")) continue;
    // Only values Node_SetFromText accepts are counted in the log line.
    if (Node_SetFromText(node, prop.name, prop.value)) ++applied;
  }
  // The scene node that took the values becomes the editor's selection.
  state->selected = node;
  state->selection = {node};
  Editor_Log(state, Editor_LogLevel::Info, "Applied %d live value(s) of %s to the scene", applied,
             remote.selected.c_str());
}
