#pragma once
// The label cell of an inspector property row: the dim label, the flash
// highlight that points the developer at one property for a moment, and the
// label's drag source and context menu that carry the property into scripts.
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct EditorState;
struct Node;

inline constexpr int64_t INSPECTOR_FLASH_NS = 1500000000;
inline constexpr size_t INSPECTOR_FLASH_NAME = 128;

// The one flash: a node's property whose row is highlighted until `deadline`
// (monotonic nanoseconds); `scrolled` once the row has been scrolled to.
struct Inspector_FlashState {
  Node* node = nullptr;
  char name[INSPECTOR_FLASH_NAME] = {};
  size_t nameLen = 0;
  int64_t deadline = 0;
  bool scrolled = false;
};
extern Inspector_FlashState inspFlash;

// Selects the node alone and flashes its property row for 1.5 s from `now`.
void Inspector_FlashAt(EditorState* state, Node* node, std::string_view name, int64_t now);
void Inspector_Flash(EditorState* state, Node* node, std::string_view name);
// Whether the flash is on for that node and property at `now`; a name longer
// than the stored 128 bytes never matches.
bool Inspector_FlashActiveAt(const Node* node, std::string_view name, int64_t now);
bool Inspector_FlashActive(const Node* node, std::string_view name);
// The flashing property's name while the flash lasts; empty otherwise.
std::string_view Inspector_FlashName();

// What a dragged property label carries (type "TOVEK_PROP"): the texts are
// not terminated; the bytes after each are zero.
struct Prop_Payload {
  Node* node = nullptr;
  char path[128] = {};
  int64_t pathLength = 0;  // 0 to 128 (longer paths are cut)
  char value[256] = {};
  int64_t valueLength = 0;  // 0 to 256 (longer values are cut)
};
// The payload of a property label, its texts cut to their fields.
Prop_Payload Prop_MakePayload(Node* node, std::string_view path, std::string_view value);
// The payload's path and value, their lengths bounded by the fields.
std::string_view Prop_PayloadPath(const Prop_Payload& payload);
std::string_view Prop_PayloadValue(const Prop_Payload& payload);

// Starts a property-table row and draws its label (highlighted while the
// flash targets node and path); with a path the label registers
// "insp.proplabel:<path>", drags the property into scripts and has a context
// menu. Leaves the GUI in the value cell, the next item filling it.
// `luaValue` gives the value as script text; it is asked only while the
// label is dragged.
void prop_label(std::string_view label, Node* node, std::string_view path,
                const std::function<std::string()>& luaValue);
// The exported property ("script." left off) whose label menu chose Find in
// Script since the last call, or empty; the caller, which knows the editor,
// runs the search (Code_FindInScript).
std::string PropLabel_TakeFindInScript();
// Whether the label prop_label drew last is hovered, and hovered after the
// normal delay with the pointer at rest.
struct Prop_LabelHover {
  bool hovered = false;
  bool rested = false;
};
extern Prop_LabelHover propLabelHover;
