/*
 * Brackets a property widget so that an edit of the primary selected node reaches the other living
 * selected nodes. multi_others finds each other node's copy of the field, either at the same byte
 * offset inside the base Node record or by name and identical type. multi_begin_with snapshots the
 * primary's value (raw bytes, at most 64, or the text) and flags whether the targets differ.
 * multi_end compares the primary against that snapshot and writes only the changed parts to each
 * target, so the Multi_Edit from the begin call must be handed to multi_end once the widget has
 * run.
 */
#include "editor/inspector/inspector_multi.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <raylib.h>

#include "editor/shell/editor_state.h"
#include "engine/core/node.h"

namespace {

// Bytes compared and copied for a non-text value: the type's size clamped to the snapshot buffer,
// and 0 without type info. A 100-byte type gives 64.
size_t value_size(const Node_Property& prop) {
  const size_t size = prop.typeInfo ? prop.typeInfo->size : 0;
  return std::min<size_t>(size, sizeof(Multi_Edit::saved));
}

// A text property points at a std::string_view, so this reads the view the node holds.
std::string_view text_of(const Node_Property& prop) { return *static_cast<const std::string_view*>(prop.ptr); }

// True when ptr falls inside the fixed Node part of the object, where every node kind has the same
// field at the same offset.
bool in_base_record(const Node* node, const void* ptr) {
  const char* base = reinterpret_cast<const char*>(node);
  const char* p = static_cast<const char*>(ptr);
  return p >= base && p < base + sizeof(Node);
}

}  // namespace

// The upper bound is the larger of the kind's size and sizeof(Node), so fields of both the base
// record and the derived record are accepted. The offset from `from` is reused on `to`, which
// relies on the equal typeId. A field 120 bytes into `from` becomes `to` + 120.
bool Property_OnSameKind(const Node* from, const Node_Property& prop, const Node* to, Node_Property* out) {
  if (!from || !to || from->typeId != to->typeId || !from->typeId || !prop.ptr) return false;
  const char* base = reinterpret_cast<const char*>(from);
  const char* p = static_cast<const char*>(prop.ptr);
  const size_t size = std::max(from->typeId->size, sizeof(Node));
  if (p < base || p >= base + size) return false;
  *out = prop;
  out->ptr = const_cast<char*>(reinterpret_cast<const char*>(to)) + (p - base);
  return true;
}

// Dead nodes are dropped, so the result can be shorter than the selection.
std::vector<Node*> multi_selection(const EditorState* state) {
  std::vector<Node*> nodes;
  for (Node* node : state->selection) {
    if (Node_IsAlive(node)) nodes.push_back(node);
  }
  return nodes;
}

std::vector<Multi_Target> multi_others(const EditorState* state, Node* primary, const Node_Property& prop) {
  std::vector<Multi_Target> targets;
  const std::vector<Node*> nodes = multi_selection(state);
  // Spreading happens only from the primary selected node with at least one other living node. Any
  // other call gives empty targets, and then begin and end do nothing.
  if (nodes.size() < 2 || primary == nullptr || primary != state->selected || prop.ptr == nullptr) return targets;
  // Base-record fields need no kind or name check because every node has them at the same offset.
  if (in_base_record(primary, prop.ptr)) {
    const ptrdiff_t offset = static_cast<const char*>(prop.ptr) - reinterpret_cast<const char*>(primary);
    for (Node* other : nodes) {
      if (other == primary) continue;
      Multi_Target target{other, prop};
      target.prop.ptr = reinterpret_cast<char*>(other) + offset;
      targets.push_back(target);
    }
    return targets;
  }
  Node_Property own;
  // For other fields, the property must be the primary's own field of that name at the same
  // address. Otherwise no node gets the edit.
  if (!Node_FindProperty(primary, prop.name, &own) || own.ptr != prop.ptr) return targets;
  // Each other node tries the same-place match first, then the name match, which accepts only an
  // identical typeInfo.
  for (Node* other : nodes) {
    if (other == primary) continue;
    Node_Property found;
    // A node of the same kind has the field at the same place.
    if (Property_OnSameKind(primary, prop, other, &found) ||
        (Node_FindProperty(other, prop.name, &found) && found.typeInfo == prop.typeInfo))
      targets.push_back({other, found});
  }
  return targets;
}

Multi_Edit multi_begin(const EditorState* state, Node* primary, const Node_Property& prop) {
  return multi_begin_with(primary, prop, multi_others(state, primary, prop));
}

// With no targets there is no snapshot, and multi_end returns at once. The snapshot must be taken
// before the widget writes.
Multi_Edit multi_begin_with(Node* primary, const Node_Property& prop, std::vector<Multi_Target> targets) {
  Multi_Edit edit;
  edit.node = primary;
  edit.prop = prop;
  edit.targets = std::move(targets);
  if (edit.targets.empty()) return edit;
  if (prop.kind == Property_Kind::String) {
    edit.savedText = std::string(text_of(prop));
  } else {
    std::memcpy(edit.saved, prop.ptr, value_size(prop));
  }
  for (const Multi_Target& target : edit.targets) {
    switch (prop.kind) {
      case Property_Kind::Vec2: {
        const Vector2 a = *static_cast<const Vector2*>(prop.ptr);
        const Vector2 b = *static_cast<const Vector2*>(target.prop.ptr);
        // Components are compared by bytes, so -0.0 against 0.0 counts as mixed, while equal NaN
        // bit patterns do not.
        if (std::memcmp(&a.x, &b.x, sizeof a.x) != 0) edit.mixed = true;
        if (std::memcmp(&a.y, &b.y, sizeof a.y) != 0) edit.mixedY = true;
        break;
      }
      case Property_Kind::String:
        if (text_of(prop) != text_of(target.prop)) edit.mixed = true;
        break;
      default:
        // Other kinds compare their first value_size bytes.
        if (std::memcmp(prop.ptr, target.prop.ptr, value_size(prop)) != 0) edit.mixed = true;
        break;
    }
  }
  return edit;
}

// Writes only what differs from the snapshot. Each target keeps every part the widget left alone.
void multi_end(const Multi_Edit& edit) {
  if (edit.targets.empty()) return;
  const Node_Property& prop = edit.prop;
  switch (prop.kind) {
    case Property_Kind::Vec2: {
      Vector2 before;
      std::memcpy(&before, edit.saved, sizeof before);
      // Primary (1,2) dragged to (5,2) sets each target's x to 5 and keeps each target's own y. A
      // change between 0.0 and -0.0 also counts, through the byte test.
      const Vector2 now = *static_cast<const Vector2*>(prop.ptr);
      // A component that is not a number counts as changed.
      const bool xChanged = !(now.x == before.x) || std::memcmp(&now.x, &before.x, sizeof now.x) != 0;
      const bool yChanged = !(now.y == before.y) || std::memcmp(&now.y, &before.y, sizeof now.y) != 0;
      for (const Multi_Target& target : edit.targets) {
        auto* v = static_cast<Vector2*>(target.prop.ptr);
        if (xChanged) v->x = now.x;
        if (yChanged) v->y = now.y;
      }
      break;
    }
    // Only bits that flipped on the primary are written. With a primary going from 0101 to 0111,
    // bit 1 is set on every target and their other bits stay as they were. The bit count is the
    // number of the type's members.
    case Property_Kind::BitSet: {
      Node_Property before = prop;
      before.ptr = const_cast<unsigned char*>(edit.saved);
      const int64_t count = int64_t(prop.typeInfo->members.size());
      for (int64_t i = 0; i < count; ++i) {
        const bool on = Property_BitSetHas(prop, i);
        if (on == Property_BitSetHas(before, i)) continue;
        for (const Multi_Target& target : edit.targets) Property_BitSetSet(target.prop, i, on);
      }
      break;
    }
    case Property_Kind::String: {
      const std::string_view now = text_of(prop);
      if (now == edit.savedText) break;
      // Each target is set through Property_SetString with its own node, rather than by copying
      // the primary's view.
      for (const Multi_Target& target : edit.targets) Property_SetString(target.node, target.prop, now);
      break;
    }
    default: {
      const size_t size = value_size(prop);
      if (std::memcmp(prop.ptr, edit.saved, size) == 0) break;
      // Other kinds copy the whole value when any byte changed.
      for (const Multi_Target& target : edit.targets) std::memcpy(target.prop.ptr, prop.ptr, size);
      break;
    }
  }
}
