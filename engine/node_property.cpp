/*
 * Walks a record's reflected fields and lists those tagged gui:"true" as editable properties, each
 * with its kind, address, optional min/max range and save flag. Embedded records are flattened
 * into the same list under the same prefix, except an embedded Node. A tagged field whose type has
 * no property kind but is itself a record is walked with a dotted prefix, and prefixed names are
 * allocated from the caller's memory resource. Node_CollectProperties returns an empty list for
 * nil, a node without a kind or a plain Node.
 */
#include "engine/node_property.h"

#include <charconv>
#include <cstring>

#include "engine/node.h"

namespace {

bool classify(const TypeInfo& type, Property_Kind* kind) {
  switch (type.kind) {
    case TypeKind::Float: *kind = Property_Kind::Float; return true;
    case TypeKind::Int: *kind = Property_Kind::Int; return true;
    case TypeKind::Bool: *kind = Property_Kind::Bool; return true;
    case TypeKind::Vec2: *kind = Property_Kind::Vec2; return true;
    case TypeKind::Rgba: *kind = Property_Kind::Color; return true;
    case TypeKind::Enum: *kind = Property_Kind::Enum; return true;
    // A bit set is listed only when its element type has enumeration members to show; otherwise
    // the field is skipped.
    case TypeKind::BitSet:
      if (type.members.empty()) return false;  // element is not an enumeration
      *kind = Property_Kind::BitSet;
      return true;
    case TypeKind::String: *kind = Property_Kind::String; return true;
    default: return false;
  }
}

// The whole tag text must parse as a number, so "5px" or an empty value counts as absent rather
// than giving 5.
bool tag_number(std::string_view tags, std::string_view key, float* out) {
  std::string_view text;
  if (!Tag_Get(tags, key, &text)) return false;
  double value = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  *out = (float)value;
  return true;
}

// Concatenates with no separator, and callers add the dot: "emitter" and "." give the prefix
// "emitter.", then "emitter.amount". The copy is NUL-terminated. With no prefix, the name's own
// storage is returned and nothing is allocated.
std::string_view join_name(std::string_view prefix, const char* name, std::pmr::memory_resource* memory) {
  if (prefix.empty()) return name;
  size_t n = std::strlen(name);
  char* text = static_cast<char*>(memory->allocate(prefix.size() + n + 1, 1));
  std::memcpy(text, prefix.data(), prefix.size());
  std::memcpy(text + prefix.size(), name, n + 1);
  return std::string_view(text, prefix.size() + n);
}

void collect_struct_props(Node_PropertyList& list, const TypeInfo& type, char* data, std::string_view prefix,
                          std::pmr::memory_resource* memory) {
  if (type.kind != TypeKind::Record) return;
  for (const FieldInfo& field : type.fields) {
    const TypeInfo& fieldType = field.type();
    char* address = data + field.offset;
    if (field.embedded) {
      // The embedded Node base is skipped, so a node kind lists only fields from its own records.
      if (&fieldType == &TypeOf<Node>()) continue;
      collect_struct_props(list, fieldType, address, prefix, memory);
      continue;
    }
    std::string_view gui;
    if (!Tag_Get(field.tags, "gui", &gui) || gui != "true") continue;
    std::string_view name = join_name(prefix, field.name, memory);
    Node_Property prop;
    // A tagged field of an unlisted kind is dropped, unless it is a record, whose tagged fields
    // are then collected under "name.".
    if (!classify(fieldType, &prop.kind)) {
      if (fieldType.kind == TypeKind::Record) {
        std::string_view nested = join_name(name, ".", memory);
        collect_struct_props(list, fieldType, address, nested, memory);
      }
      continue;
    }
    prop.name = name;
    prop.ptr = address;
    prop.typeInfo = &fieldType;
    // Both bounds are always read. The range counts as set when either is given, and a missing
    // bound stays 0.
    bool hasMin = tag_number(field.tags, "min", &prop.min);
    bool hasMax = tag_number(field.tags, "max", &prop.max);
    prop.hasRange = hasMin || hasMax;
    std::string_view save;
    prop.noSave = Tag_Get(field.tags, "save", &save) && save == "false";
    // The record that declares the field, which for fields of embedded records is the embedded
    // type rather than the outer kind.
    prop.ownerType = type.name;
    list.push_back(prop);
  }
}

}  // namespace

Node_PropertyList Struct_CollectProperties(TypeId type, void* data, std::pmr::memory_resource* memory) {
  Node_PropertyList list(memory);
  if (type && data) collect_struct_props(list, *type, static_cast<char*>(data), "", memory);
  return list;
}

Node_PropertyList Node_CollectProperties(Node* node, std::pmr::memory_resource* memory) {
  // The node itself is passed as the record's address, since its kind's fields are laid out from
  // the node's start.
  if (!node || !node->typeId || node->typeId == TypeId_Of<Node>()) return Node_PropertyList(memory);
  return Struct_CollectProperties(node->typeId, node, memory);
}
