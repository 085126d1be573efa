/*
 * Builds the fixed-size payload that a drag into a script carries, and makes the last GUI item its
 * drag source. code_item_drag gets its payload from Code_ItemPayload, so the bytes it sends are
 * exactly what that function returns for the same values.
 */
#include "editor/code/code_item_drag.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "editor/shell/ui_style.h"

Code_Item_Payload Code_ItemPayload(int32_t kind, std::string_view text, Node* node) {
  Code_Item_Payload payload;
  payload.kind = kind;
  // A 200-byte text is first cut to 128 bytes; the loop below then moves the cut back while the
  // byte at the cut is a continuation byte.
  size_t length = std::min<size_t>(text.size(), sizeof(payload.text) - 1);
  // Never end inside a UTF-8 sequence.
  while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  std::memcpy(payload.text, text.data(), length);
  payload.text[length] = '\0';
  if (node) payload.node = NodeRef_Make(node);
  return payload;
}

bool code_item_drag(int32_t kind, std::string_view text, Node* node, ImGuiDragDropFlags flags) {
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (!ImGui::BeginDragDropSource(flags)) return false;
  const Code_Item_Payload payload = Code_ItemPayload(kind, text, node);
  ImGui::SetDragDropPayload(CODE_ITEM_PAYLOAD, &payload, sizeof payload);
  ImGui::Text("\xEF\x84\xA1  %s", payload.text);  // the code icon
  UI_DimText(kind == CODE_ITEM_ACTION ? "Drop in a script \xC2\xB7 Shift: held, not just pressed" : "Drop in a script");
  ImGui::EndDragDropSource();
  return true;
}
