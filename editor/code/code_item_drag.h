#pragma once
// Dragging an item of another panel into a script: the last GUI item becomes
// a drag source of kind "TOVEK_CODE_ITEM" carrying what the code editor's
// drop turns into code: an input action's name (an input test), an
// animation's name and its player (a call playing it on that player) or a
// node event's name and its node (a connection). Main thread only.

#include <cstdint>
#include <string_view>

#include <imgui.h>

#include "engine/core/node.h"

inline constexpr const char* CODE_ITEM_PAYLOAD = "TOVEK_CODE_ITEM";
inline constexpr int32_t CODE_ITEM_ACTION = 0;     // text: an input action, no node
inline constexpr int32_t CODE_ITEM_ANIMATION = 1;  // text: an animation, node: its player
inline constexpr int32_t CODE_ITEM_EVENT = 2;      // text: an event, node: the node that sends it

struct Code_Item_Payload {
  int32_t kind = 0;
  char text[129] = {};  // at most 128 bytes and a NUL
  NodeRef node;
};

// Makes the last item a drag source of the payload (the hand cursor while it
// is hovered); the text is cut to 128 bytes (at a character boundary). Pass
// ImGuiDragDropFlags_SourceAllowNullID after an item without an identifier
// (plain text). True while the item is being dragged.
bool code_item_drag(int32_t kind, std::string_view text, Node* node, ImGuiDragDropFlags flags = 0);
// The payload built for these values, as code_item_drag sends it.
Code_Item_Payload Code_ItemPayload(int32_t kind, std::string_view text, Node* node);
