#pragma once
// Properties: the fields of a node kind tagged gui:"true", listed and reached
// by name through the kind's type table (engine/reflect.h).

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/reflect.h"

struct Node;

// (GCC's -Wshadow wrongly counts scoped enumerators as shadowing raylib's Color.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class Property_Kind : uint8_t { Float = 0, Int = 1, Bool = 2, Vec2 = 3, Color = 4, Enum = 5, BitSet = 6, String = 7 };
#pragma GCC diagnostic pop

struct Node_Property {
  std::string_view name;  // dotted path for fields of nested records ("emitter.amount")
  Property_Kind kind = Property_Kind::Float;
  void* ptr = nullptr;    // the field inside the walked record
  const TypeInfo* typeInfo = nullptr;
  float min = 0;
  float max = 0;
  bool hasRange = false;
  bool noSave = false;
  std::string_view ownerType;  // record that declares the field ("Node" for base properties)
};

using Node_PropertyList = std::pmr::vector<Node_Property>;

struct JsonValue;
struct Json_Writer;

// The kind's tagged fields in declaration order; empty for nil, an unset kind
// or a plain Node. Names with a prefix are allocated from `memory`.
Node_PropertyList Node_CollectProperties(Node* node, std::pmr::memory_resource* memory);
// The same for any record given its type and address.
Node_PropertyList Struct_CollectProperties(TypeId type, void* data, std::pmr::memory_resource* memory);
// The properties of a record type, collected once: each `ptr` is the field's
// offset in the record. Property_At places one on a record.
std::span<const Node_Property> Type_Properties(TypeId type);
// The first of those properties named `name` (case-sensitive), in the same
// offset form; nil when the type has none. The one lookup by name behind
// Node_FindProperty, script property access and the scene reader.
const Node_Property* Type_FindProperty(TypeId type, std::string_view name);
// The same answer, trying the property at `*next` first: a caller that asks
// for names in the order the properties are listed (a scene file's record)
// finds each in one step. `*next` becomes the index after the one found.
const Node_Property* Type_FindProperty(TypeId type, std::string_view name, size_t* next);
inline Node_Property Property_At(Node_Property p, void* record) {
  p.ptr = static_cast<char*>(record) + reinterpret_cast<uintptr_t>(p.ptr);
  return p;
}

// Typed access to a property's field. A member index is a position in the
// enumeration's declaration order, never the member's value.
void Property_SetTrackValue(const Node_Property& prop, const float value[4]);
// The value as up to four numbers, the way Property_SetTrackValue takes it
// (colours on the 0..255 scale); false, with zeros, for the other kinds.
bool Property_GetTrackValue(const Node_Property& prop, float out[4]);
void Property_SetInt(const Node_Property& prop, int64_t value);
int64_t Property_GetInt(const Node_Property& prop);
float Property_GetFloat(const Node_Property& prop);
std::span<const EnumMember> Property_EnumNames(const Node_Property& prop);
int64_t Property_GetEnumIndex(const Node_Property& prop);
void Property_SetEnumIndex(const Node_Property& prop, int64_t index);
// Sets an enumeration property to the member named `name` (ASCII case
// ignored); false, leaving it as it was, when no member has that name.
bool Property_SetEnumName(const Node_Property& prop, std::string_view name);
bool Property_BitSetHas(const Node_Property& prop, int64_t index);
void Property_BitSetSet(const Node_Property& prop, int64_t index, bool on);
void Property_SetString(Node* node, const Node_Property& prop, std::string_view text);

// The value as JSON text, and set from one parsed JSON value (a value of the
// wrong kind leaves the field as it was).
void Property_WriteJSON(Json_Writer* writer, const Node_Property& prop);
void Property_ReadJSON(Node* node, const Node_Property& prop, const JsonValue* value);

// "#rrggbb" or "#rrggbbaa" (the "#" optional, white space around allowed).
bool Color_FromHex(std::string_view text, Color* out);
// "#rrggbbaa" in small hexadecimal digits.
std::string Color_ToHex(Color color);
