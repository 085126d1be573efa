#pragma once
// Properties: the fields of a node kind tagged gui:"true", listed and reached
// by name through the kind's type table (engine/reflect.h).

#include <memory_resource>
#include <string_view>
#include <vector>

#include "engine/reflect.h"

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

// The kind's tagged fields in declaration order; empty for nil, an unset kind
// or a plain Node. Names with a prefix are allocated from `memory`.
Node_PropertyList Node_CollectProperties(Node* node, std::pmr::memory_resource* memory);
// The same for any record given its type and address.
Node_PropertyList Struct_CollectProperties(TypeId type, void* data, std::pmr::memory_resource* memory);
