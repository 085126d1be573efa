/*
 * Keeps one property flash and one Find-in-Script request as file-level state, and draws the label
 * cell of a property row. Inspector_FlashAt selects the node and records the node, the cut name
 * and a deadline. prop_label then checks Inspector_FlashActive for each row it draws, tints the
 * matching row and scrolls to it once per flash through the scrolled flag. Dragging a label packs
 * the node, the path and the luaValue text into a fixed-size Prop_Payload. The label's context
 * menu stores a script property name that PropLabel_TakeFindInScript hands out and clears.
 */
#include "editor/inspector/prop_label.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/core/node.h"

Inspector_FlashState inspFlash;
Prop_LabelHover propLabelHover;

void Inspector_FlashAt(EditorState* state, Node* node, std::string_view name, int64_t now) {
  state->selection.assign(1, node);
  state->selected = node;
  inspFlash.node = node;
  // The name is cut to 128 bytes, so a longer name stored this way never compares equal to the
  // full name in Inspector_FlashActiveAt, and its flash never lights.
  inspFlash.nameLen = std::min(name.size(), INSPECTOR_FLASH_NAME);
  name.copy(inspFlash.name, inspFlash.nameLen);
  inspFlash.deadline = now + INSPECTOR_FLASH_NS;
  // Clearing scrolled lets the matching row scroll itself into view again, even if the same
  // property flashed before.
  inspFlash.scrolled = false;
}

void Inspector_Flash(EditorState* state, Node* node, std::string_view name) {
  Inspector_FlashAt(state, node, name, Frame_Now());
}

bool Inspector_FlashActiveAt(const Node* node, std::string_view name, int64_t now) {
  // Rejecting null keeps a row drawn without a node from matching the unset flash, whose node is
  // also null.
  return node != nullptr && node == inspFlash.node && name == std::string_view(inspFlash.name, inspFlash.nameLen) &&
         now < inspFlash.deadline;
}

bool Inspector_FlashActive(const Node* node, std::string_view name) {
  return Inspector_FlashActiveAt(node, name, Frame_Now());
}

std::string_view Inspector_FlashName() {
  const std::string_view name(inspFlash.name, inspFlash.nameLen);
  // After the deadline this returns empty, even though the stored name is kept.
  return Inspector_FlashActive(inspFlash.node, name) ? name : std::string_view();
}

namespace {
std::string findInScript;  // set by the label menu, taken by the inspector
}  // namespace

Prop_Payload Prop_MakePayload(Node* node, std::string_view path, std::string_view value) {
  Prop_Payload payload;
  payload.node = node;
  payload.pathLength = int64_t(std::min(path.size(), sizeof payload.path));
  path.copy(payload.path, size_t(payload.pathLength));
  payload.valueLength = int64_t(std::min(value.size(), sizeof payload.value));
  value.copy(payload.value, size_t(payload.valueLength));
  return payload;
}

std::string_view Prop_PayloadPath(const Prop_Payload& payload) {
  // Clamping bounds the view even when a received payload carries a bad length; for example,
  // pathLength 300 reads only 128 bytes.
  return std::string_view(payload.path, size_t(std::clamp<int64_t>(payload.pathLength, 0, sizeof payload.path)));
}

std::string_view Prop_PayloadValue(const Prop_Payload& payload) {
  return std::string_view(payload.value, size_t(std::clamp<int64_t>(payload.valueLength, 0, sizeof payload.value)));
}

std::string PropLabel_TakeFindInScript() { return std::exchange(findInScript, std::string()); }

void prop_label(std::string_view label, Node* node, std::string_view path,
                const std::function<std::string()>& luaValue) {
  ImGui::TableNextRow();
  if (!path.empty() && Inspector_FlashActive(node, path)) {
    ImVec4 c = UI_ACCENT;
    c.w = 0.25f;
    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(c));
    if (!inspFlash.scrolled) {
      // A ratio of 0.4 places the row a little above the middle of the scrolled window.
      ImGui::SetScrollHereY(0.4f);
      inspFlash.scrolled = true;
    }
  }
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  UI_DimText(label);
  Drive_TableRow();
  // Both flags are overwritten on every call, so they describe only the label this call drew.
  propLabelHover.hovered = ImGui::IsItemHovered();
  propLabelHover.rested = ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal | ImGuiHoveredFlags_Stationary);
  if (!path.empty()) {
    char id[192];
    // snprintf cuts the id to fit the 192-byte buffer.
    std::snprintf(id, sizeof id, "insp.proplabel:%.*s", int(path.size()), path.data());
    Drive_Item(id);
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // SourceAllowNullID lets the drag start from the label text, which has no ImGui id of its own.
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
      // luaValue is called only here, on frames while the label is being dragged.
      const Prop_Payload payload = Prop_MakePayload(node, path, luaValue());
      ImGui::SetDragDropPayload("TOVEK_PROP", &payload, sizeof payload);
      ImGui::Text("%s  %.*s", ICON_CODE, int(path.size()), path.data());
      UI_DimText("Drop in a script: get_property \xC2\xB7 Shift: set_property");
      ImGui::EndDragDropSource();
    }
    char menu[192];
    // The "##" prefix hides the text, and putting the path in the id gives each row its own popup.
    std::snprintf(menu, sizeof menu, "##propctx_%.*s", int(path.size()), path.data());
    if (ImGui::BeginPopupContextItem(menu)) {
      if (path.starts_with("script.") && node != nullptr && node->scriptInstance != nullptr) {
        if (ImGui::MenuItem((std::string(ICON_CODE) + "  Find in Script").c_str()))
          findInScript = std::string(path.substr(7));
        Drive_Item("ctx:find-in-script");
      }
      if (ImGui::MenuItem((std::string(ICON_LINK) + "  Copy Path").c_str())) ImGui::SetClipboardText(std::string(path).c_str());
      ImGui::EndPopup();
    }
  }
  ImGui::TableSetColumnIndex(1);
  // A width of -1 makes the next item fill the rest of the value column.
  ImGui::SetNextItemWidth(-1);
}
