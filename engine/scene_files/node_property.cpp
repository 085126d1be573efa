/*
 * Lists the gui-tagged fields of a reflected record type, caches that list per type, and reads and
 * writes those fields by kind, including to and from JSON. collect_struct_props walks a type's
 * fields. It flattens embedded records, gives nested record fields dotted names and turns each
 * leaf into a Node_Property. properties_of runs that walk once per type at address 0 under a lock,
 * so each cached `ptr` is an offset, and it also indexes the names. Type_Properties, both
 * Type_FindProperty overloads and Struct_CollectProperties read the cache; the last adds the
 * record's address to every offset. The typed accessors and the JSON reader and writer work on a
 * placed property and do nothing when `ptr` or `typeInfo` is null.
 */
#include "engine/scene_files/node_property.h"

#include <absl/container/flat_hash_map.h>

#include <charconv>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>
#include <cstring>

#include "engine/base/json.h"
#include "engine/base/numbers.h"
#include "engine/base/text_case.h"
#include "engine/core/node.h"
#include "engine/core/signals.h"
#include "lib/text/hex.h"

namespace {

// Maps a reflected type kind to a property kind; false means the field is not a leaf property, so
// the caller either walks into it (records) or drops it.
bool classify(const TypeInfo& type, Property_Kind* kind) {
  switch (type.kind) {
    case TypeKind::Float: *kind = Property_Kind::Float; return true;
    case TypeKind::Int: *kind = Property_Kind::Int; return true;
    case TypeKind::Bool: *kind = Property_Kind::Bool; return true;
    case TypeKind::Vec2: *kind = Property_Kind::Vec2; return true;
    case TypeKind::Rgba: *kind = Property_Kind::Color; return true;
    case TypeKind::Enum: *kind = Property_Kind::Enum; return true;
    case TypeKind::BitSet:
      if (type.members.empty()) return false;  // element is not an enumeration
      *kind = Property_Kind::BitSet;
      return true;
    case TypeKind::String: *kind = Property_Kind::String; return true;
    default: return false;
  }
}

// The whole tag text must parse as a number, so a missing tag, an empty value or "1.5x" gives
// false and leaves `*out` untouched; min:"0.25" stores 0.25.
bool tag_number(std::string_view tags, std::string_view key, float* out) {
  std::string_view text;
  if (!Tag_Get(tags, key, &text)) return false;
  double value = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  *out = Float_Narrow(value);
  return true;
}

// With no prefix the field's own name is returned without a copy. Otherwise prefix and name are
// copied into `memory` as one zero-terminated text, e.g. "emitter." and "amount" take 15 bytes for
// a 14-character view. The view is good as long as `memory` is.
std::string_view join_name(std::string_view prefix, const char* name, std::pmr::memory_resource* memory) {
  if (prefix.empty()) return name;
  size_t n = std::strlen(name);
  char* text = static_cast<char*>(memory->allocate(prefix.size() + n + 1, 1));
  std::memcpy(text, prefix.data(), prefix.size());
  // Copying n + 1 bytes brings the name's terminator along, so the joined text is zero-terminated
  // too.
  std::memcpy(text + prefix.size(), name, n + 1);
  return std::string_view(text, prefix.size() + n);
}

// `data` is the record's address as a number: the cache collects at 0.
void collect_struct_props(Node_PropertyList& list, const TypeInfo& type, uintptr_t data, std::string_view prefix,
                          std::pmr::memory_resource* memory) {
  // Only records have fields; any other type adds nothing.
  if (type.kind != TypeKind::Record) return;
  for (const FieldInfo& field : type.fields) {
    const TypeInfo& fieldType = field.type();
    // Offsets add up through the recursion, so with `data` 0 the address is the field's offset
    // from the outermost record.
    uintptr_t address = data + field.offset;
    // Embedded records are flattened into the same list under the same prefix. An embedded Node is
    // skipped, so its fields are not listed by this walk.
    if (field.embedded) {
      if (&fieldType == &TypeOf<Node>()) continue;
      collect_struct_props(list, fieldType, address, prefix, memory);
      continue;
    }
    std::string_view gui;
    // Only fields whose gui tag is exactly "true" are listed; a nested record must carry the tag
    // too before its own fields are walked.
    if (!Tag_Get(field.tags, "gui", &gui) || gui != "true") continue;
    std::string_view name = join_name(prefix, field.name, memory);
    Node_Property prop;
    // A record field that is not a leaf is walked with its name and "." as the prefix, so field
    // "emitter" with member "amount" gives "emitter.amount"; other non-leaf fields are dropped.
    if (!classify(fieldType, &prop.kind)) {
      if (fieldType.kind == TypeKind::Record) {
        std::string_view nested = join_name(name, ".", memory);
        collect_struct_props(list, fieldType, address, nested, memory);
      }
      continue;
    }
    prop.name = name;
    prop.ptr = reinterpret_cast<void*>(address);
    prop.typeInfo = &fieldType;
    bool hasMin = tag_number(field.tags, "min", &prop.min);
    bool hasMax = tag_number(field.tags, "max", &prop.max);
    // Either bound alone sets hasRange; the missing bound stays 0.
    prop.hasRange = hasMin || hasMax;
    std::string_view save;
    // Only an explicit save:"false" marks the property as not saved.
    prop.noSave = Tag_Get(field.tags, "save", &save) && save == "false";
    // For fields reached through an embedded record this is the embedded type's name, since the
    // recursion passes that type in.
    prop.ownerType = type.name;
    list.push_back(prop);
  }
}

}  // namespace

namespace {

// The properties of a record type never change, so they are collected once per
// type (at address 0, names kept for good) and moved to each record's address.
struct TypeProperties {
  // A monotonic arena: the dotted names are never freed one by one and live as long as the entry.
  std::pmr::monotonic_buffer_resource names;  // the dotted names of nested fields
  std::vector<Node_Property> props;           // `ptr` holds the offset in the record
  // Index in `props` by name; the first property of a name wins.
  absl::flat_hash_map<std::string_view, uint32_t> byName;
  // Lets the hinted lookup accept index i only when lookup by name would return i too.
  std::vector<bool> firstOfName;  // whether `props[i]` is the one its name finds
};

// Guards both the insertion of a new cache entry and its filling.
std::mutex typeCacheLock;

// Entries are made once and never freed, so a reference stays good.
const TypeProperties& properties_of(TypeId type) {
  // Lookups by name come in runs on one kind: the last type is kept per thread.
  thread_local TypeId lastType = nullptr;
  thread_local const TypeProperties* last = nullptr;
  // The thread-local fast path skips the lock; this holds only because entries are never removed
  // or moved.
  if (type == lastType && last) return *last;
  static std::unordered_map<TypeId, std::unique_ptr<TypeProperties>> cache;
  std::lock_guard guard(typeCacheLock);
  // operator[] inserts an empty slot for an unseen type, which is filled below while the lock is
  // still held.
  auto& slot = cache[type];
  if (!slot) {
    slot = std::make_unique<TypeProperties>();
    Node_PropertyList list(std::pmr::new_delete_resource());
    // Collecting at address 0 leaves each field's offset in `ptr`, and the names land in the
    // entry's own arena.
    collect_struct_props(list, *type, 0, "", &slot->names);
    slot->props.assign(list.begin(), list.end());
    slot->firstOfName.resize(slot->props.size());
    for (size_t i = 0; i < slot->props.size(); ++i) {
      // try_emplace keeps the first index of a repeated name. With two "tint" properties at 3 and
      // 7, byName maps "tint" to 3, firstOfName[3] is true and firstOfName[7] is false.
      slot->firstOfName[i] = slot->byName.try_emplace(slot->props[i].name, (uint32_t)i).second;
    }
  }
  lastType = type;
  last = slot.get();
  return *slot;
}

}  // namespace

// The span points into the cache entry, which is never freed, so it stays valid.
std::span<const Node_Property> Type_Properties(TypeId type) {
  if (!type) return {};
  return properties_of(type).props;
}

const Node_Property* Type_FindProperty(TypeId type, std::string_view name) {
  if (!type) return nullptr;
  const TypeProperties& cached = properties_of(type);
  auto it = cached.byName.find(name);
  return it == cached.byName.end() ? nullptr : &cached.props[it->second];
}

// `next` must not be null. The property at `*next` is compared first with Json_KeyEquals; any
// other name falls back to the exact hash lookup. After a hit on index 2, `*next` is 3, so a file
// listing keys in property order hashes no name at all. The firstOfName check keeps a later
// duplicate from winning over the first.
const Node_Property* Type_FindProperty(TypeId type, std::string_view name, size_t* next) {
  if (!type) return nullptr;
  const TypeProperties& cached = properties_of(type);
  size_t at = *next;
  if (at < cached.props.size() && cached.firstOfName[at] && Json_KeyEquals(cached.props[at].name, name)) {
    *next = at + 1;
    return &cached.props[at];
  }
  auto it = cached.byName.find(name);
  // On a miss `*next` is left as it was.
  if (it == cached.byName.end()) return nullptr;
  *next = it->second + 1;
  return &cached.props[it->second];
}

// A null type or null data gives an empty list that still uses `memory`.
Node_PropertyList Struct_CollectProperties(TypeId type, void* data, std::pmr::memory_resource* memory) {
  Node_PropertyList list(memory);
  if (!type || !data) return list;
  const TypeProperties& cached = properties_of(type);
  list.reserve(cached.props.size());
  // Taken by value so that placing the copy leaves the cached offset untouched.
  for (Node_Property p : cached.props) {
    p.ptr = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(data) + reinterpret_cast<uintptr_t>(p.ptr));
    list.push_back(p);
  }
  return list;
}

Node_PropertyList Node_CollectProperties(Node* node, std::pmr::memory_resource* memory) {
  // An unset type and a plain Node both give an empty list.
  if (!node || !node->typeId || node->typeId == TypeId_Of<Node>()) return Node_PropertyList(memory);
  return Struct_CollectProperties(node->typeId, node, memory);
}

// --- Typed access -------------------------------------------------------------

#include <cmath>
#include <limits>

#include "engine/base/json.h"
#include "engine/base/json_writer.h"

namespace {

// Widens by the field's size: with isSigned a byte holding 0xC8 reads as -56, without it as 200.
// Eight bytes are always read as int64_t, and any other size reads as 0.
int64_t read_int(const void* ptr, size_t size, bool isSigned) {
  switch (size) {
    case 1: return isSigned ? (int64_t)*static_cast<const int8_t*>(ptr) : (int64_t)*static_cast<const uint8_t*>(ptr);
    case 2: return isSigned ? (int64_t)*static_cast<const int16_t*>(ptr) : (int64_t)*static_cast<const uint16_t*>(ptr);
    case 4: return isSigned ? (int64_t)*static_cast<const int32_t*>(ptr) : (int64_t)*static_cast<const uint32_t*>(ptr);
    case 8: return *static_cast<const int64_t*>(ptr);
    default: return 0;
  }
}

// Stores an integer in a field of 1, 2, 4 or 8 bytes, truncating to its width.
bool write_int(void* ptr, size_t size, int64_t value) {
  // The unsigned casts keep only the low bytes, so 300 stored in one byte becomes 44. An
  // unsupported size writes nothing and returns false.
  switch (size) {
    case 1: *static_cast<uint8_t*>(ptr) = (uint8_t)value; return true;
    case 2: *static_cast<uint16_t*>(ptr) = (uint16_t)value; return true;
    case 4: *static_cast<uint32_t*>(ptr) = (uint32_t)value; return true;
    case 8: *static_cast<uint64_t*>(ptr) = (uint64_t)value; return true;
    default: return false;
  }
}

}  // namespace

void Property_SetInt(const Node_Property& prop, int64_t value) {
  if (prop.ptr && prop.typeInfo) write_int(prop.ptr, prop.typeInfo->size, value);
}

int64_t Property_GetInt(const Node_Property& prop) {
  return prop.ptr && prop.typeInfo ? read_int(prop.ptr, prop.typeInfo->size, prop.typeInfo->isSigned) : 0;
}

float Property_GetFloat(const Node_Property& prop) {
  if (!prop.ptr || !prop.typeInfo) return 0;
  // An 8-byte field is read as a double and narrowed; every other size is read as a float.
  return prop.typeInfo->size == 8 ? (float)*static_cast<const double*>(prop.ptr) : *static_cast<const float*>(prop.ptr);
}

// Checks nothing; callers have already tested ptr and typeInfo.
static void set_float(const Node_Property& prop, float value) {
  if (prop.typeInfo->size == 8) *static_cast<double*>(prop.ptr) = value;
  else *static_cast<float*>(prop.ptr) = value;
}

// Float takes v[0]; Int takes v[0] rounded; Vec2 takes v[0] and v[1]; Color takes all four; other
// kinds ignore the value.
void Property_SetTrackValue(const Node_Property& prop, const float v[4]) {
  if (!prop.ptr || !prop.typeInfo) return;
  switch (prop.kind) {
    case Property_Kind::Float: set_float(prop, v[0]); break;
    case Property_Kind::Int: {
      double rounded = std::round((double)v[0]);  // halves away from zero
      // Saturating first keeps huge values finite, so 1e12 becomes the int32 maximum; write_int
      // then keeps only the field's width.
      int32_t narrow = Float_ToInt32Saturated(rounded);
      write_int(prop.ptr, prop.typeInfo->size, narrow);
      break;
    }
    case Property_Kind::Vec2: *static_cast<Vector2*>(prop.ptr) = Vector2{v[0], v[1]}; break;
    case Property_Kind::Color:
      *static_cast<Color*>(prop.ptr) =
          Color{Float_ToColorChannel(v[0]), Float_ToColorChannel(v[1]), Float_ToColorChannel(v[2]), Float_ToColorChannel(v[3])};
      break;
    default: break;
  }
}

bool Property_GetTrackValue(const Node_Property& prop, float out[4]) {
  // Zeroed first so that the false paths also leave out at zero.
  out[0] = out[1] = out[2] = out[3] = 0;
  if (!prop.ptr || !prop.typeInfo) return false;
  switch (prop.kind) {
    case Property_Kind::Float: out[0] = Property_GetFloat(prop); return true;
    case Property_Kind::Int: out[0] = (float)Property_GetInt(prop); return true;
    case Property_Kind::Vec2: {
      Vector2 v = *static_cast<const Vector2*>(prop.ptr);
      out[0] = v.x;
      out[1] = v.y;
      return true;
    }
    case Property_Kind::Color: {
      Color c = *static_cast<const Color*>(prop.ptr);
      // Channels are copied as their 0..255 values with no scaling.
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
      out[3] = c.a;
      return true;
    }
    default: return false;
  }
}

std::span<const EnumMember> Property_EnumNames(const Node_Property& prop) {
  if (!prop.typeInfo || (prop.kind != Property_Kind::Enum && prop.kind != Property_Kind::BitSet)) return {};
  return prop.typeInfo->members;
}

// Returns the position of the first member whose value matches. An unmatched value also gives 0,
// the same as the first member.
int64_t Property_GetEnumIndex(const Node_Property& prop) {
  if (!prop.ptr || !prop.typeInfo) return 0;
  int64_t value = read_int(prop.ptr, prop.typeInfo->size, true);
  std::span<const EnumMember> members = prop.typeInfo->members;
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i].value == value) return (int64_t)i;
  }
  return 0;
}

void Property_SetEnumIndex(const Node_Property& prop, int64_t index) {
  if (!prop.ptr || !prop.typeInfo) return;
  std::span<const EnumMember> members = prop.typeInfo->members;
  // An out-of-range position leaves the field as it was.
  if (index < 0 || index >= (int64_t)members.size()) return;
  write_int(prop.ptr, prop.typeInfo->size, members[(size_t)index].value);
}

bool Property_SetEnumName(const Node_Property& prop, std::string_view name) {
  int64_t index = Enum_IndexOf(Property_EnumNames(prop), name);
  // The ptr test keeps the promise of false on failure, since Property_SetEnumIndex would return
  // silently.
  if (index < 0 || !prop.ptr) return false;
  Property_SetEnumIndex(prop, index);
  return true;
}

bool Property_BitSetHas(const Node_Property& prop, int64_t index) {
  if (!prop.ptr || !prop.typeInfo) return false;
  std::span<const EnumMember> members = prop.typeInfo->members;
  if (index < 0 || index >= (int64_t)members.size()) return false;
  // The bit is the member's value less the type's lowerBound: with lowerBound 1, a member of value
  // 3 is bit 2. Bits outside 0..63 always read as not set.
  int64_t bit = members[(size_t)index].value - prop.typeInfo->lowerBound;
  if (bit < 0 || bit >= 64) return false;
  // Read unsigned so the field's top bit is not sign-extended into the higher bits.
  uint64_t bits = (uint64_t)read_int(prop.ptr, prop.typeInfo->size, false);
  return bits >> bit & 1u;
}

void Property_BitSetSet(const Node_Property& prop, int64_t index, bool on) {
  if (!prop.ptr || !prop.typeInfo) return;
  std::span<const EnumMember> members = prop.typeInfo->members;
  if (index < 0 || index >= (int64_t)members.size()) return;
  int64_t bit = members[(size_t)index].value - prop.typeInfo->lowerBound;
  if (bit < 0 || bit >= 64) return;
  uint64_t bits = (uint64_t)read_int(prop.ptr, prop.typeInfo->size, false);
  // Read, change one bit, write back: the other bits keep their values.
  bits = on ? bits | (uint64_t(1) << bit) : bits & ~(uint64_t(1) << bit);
  write_int(prop.ptr, prop.typeInfo->size, (int64_t)bits);
}

void Property_SetString(Node* node, const Node_Property& prop, std::string_view text) {
  // String fields are std::string_view; the text is copied through Node_CopyString before the view
  // is stored.
  if (!prop.ptr || prop.kind != Property_Kind::String) return;
  *static_cast<std::string_view*>(prop.ptr) = Node_CopyString(node, text);
  if (node && prop.ptr == &node->name) Node_PathsChanged();  // a rename through the reflected field
}

bool Color_FromHex(std::string_view text, Color* out) {
  text = Text_Trim(text);
  if (!text.empty() && text[0] == '#') text.remove_prefix(1);
  *out = Color{0, 0, 0, 0};
  // Before the length check `*out` is already set to all zeros, so every failure leaves
  // transparent black.
  if (text.size() != 6 && text.size() != 8) return false;
  // Six digits leave alpha at 255: "#ff8000" gives 255, 128, 0, 255.
  unsigned char c[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < text.size() / 2; ++i) {
    int hi = Hex_Value(text[2 * i]), lo = Hex_Value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    c[i] = (unsigned char)(hi * 16 + lo);
  }
  *out = Color{c[0], c[1], c[2], c[3]};
  return true;
}

std::string Color_ToHex(Color color) {
  char buffer[16];
  // At most nine characters plus the terminator, so 16 bytes is enough.
  const int n = std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x%02x", color.r, color.g, color.b, color.a);
  return std::string(buffer, (size_t)n);
}

void Property_WriteJSON(Json_Writer* w, const Node_Property& prop) {
  if (!prop.ptr || !prop.typeInfo) return;
  switch (prop.kind) {
    case Property_Kind::Float: Json_Float(w, Property_GetFloat(prop)); break;
    // Integers and booleans are appended as literals; other kinds go through the JSON helpers.
    case Property_Kind::Int: w->builder.append(std::to_string(Property_GetInt(prop))); break;
    case Property_Kind::Bool: w->builder.append(*static_cast<const bool*>(prop.ptr) ? "true" : "false"); break;
    case Property_Kind::Vec2: Json_Vec2(w, *static_cast<const Vector2*>(prop.ptr)); break;
    case Property_Kind::Color: Json_String(w, Color_ToHex(*static_cast<const Color*>(prop.ptr))); break;
    case Property_Kind::Enum: {
      std::span<const EnumMember> members = prop.typeInfo->members;
      // A value that matches no member writes the first member's name, since Property_GetEnumIndex
      // gives 0.
      Json_String(w, members.empty() ? "" : members[(size_t)Property_GetEnumIndex(prop)].name);
      break;
    }
    case Property_Kind::BitSet: {
      // Written as an array of the set members' names in declaration order.
      w->builder.push_back('[');
      bool first = true;
      std::span<const EnumMember> members = prop.typeInfo->members;
      for (size_t i = 0; i < members.size(); ++i) {
        if (!Property_BitSetHas(prop, (int64_t)i)) continue;
        if (!first) w->builder.append(", ");
        first = false;
        Json_String(w, members[i].name);
      }
      w->builder.push_back(']');
      break;
    }
    case Property_Kind::String: Json_String(w, *static_cast<const std::string_view*>(prop.ptr)); break;
  }
}

void Property_ReadJSON(Node* node, const Node_Property& prop, const JsonValue* value) {
  if (!prop.ptr || !prop.typeInfo || !value) return;
  switch (prop.kind) {
    case Property_Kind::Float:
      if (value->IsNumber()) set_float(prop, Float_Narrow(value->number));
      break;
    case Property_Kind::Int:
      // A signed 64-bit field takes a JSON integer as is, because a double cannot hold every int64
      // value. Every other number goes through the saturating conversion for the field's width and
      // sign.
      if (value->kind == JsonKind::Integer && prop.typeInfo->size == 8 && prop.typeInfo->isSigned) {
        write_int(prop.ptr, 8, value->integer);
      } else if (value->IsNumber()) {
        write_int(prop.ptr, prop.typeInfo->size, Float_ToIntSaturated(value->number, prop.typeInfo->size, prop.typeInfo->isSigned));
      }
      break;
    case Property_Kind::Bool:
      if (value->kind == JsonKind::Bool) *static_cast<bool*>(prop.ptr) = value->boolean;
      break;
    case Property_Kind::Vec2:
      // Needs at least two numbers; later items are ignored.
      if (value->kind == JsonKind::Array && value->count >= 2 && value->Items()[0].IsNumber() && value->Items()[1].IsNumber()) {
        *static_cast<Vector2*>(prop.ptr) = Vector2{Float_Narrow(value->Items()[0].number), Float_Narrow(value->Items()[1].number)};
      }
      break;
    case Property_Kind::Color:
      if (value->kind == JsonKind::String) {
        Color c;
        if (Color_FromHex(value->String(), &c)) *static_cast<Color*>(prop.ptr) = c;
      } else if (value->kind == JsonKind::Array && value->count >= 3) {
        unsigned char c[4] = {0, 0, 0, 255};
        for (uint32_t i = 0; i < 4 && i < value->count; ++i) {
          if (value->Items()[i].IsNumber()) c[i] = Float_ToColorChannel(value->Items()[i].number);
        }
        *static_cast<Color*>(prop.ptr) = Color{c[0], c[1], c[2], c[3]};
      }
      break;
    case Property_Kind::Enum:
      if (value->kind == JsonKind::String) {
        // An unknown name leaves the field as it was.
        Property_SetEnumName(prop, value->String());
      }
      break;
    case Property_Kind::BitSet:
      if (value->kind == JsonKind::Array) {
        std::span<const EnumMember> members = prop.typeInfo->members;
        // Every bit is cleared first, so after reading the set holds exactly the known names
        // listed. A list of only unknown names therefore clears it.
        for (size_t i = 0; i < members.size(); ++i) Property_BitSetSet(prop, (int64_t)i, false);
        for (const JsonValue& item : *value) {
          if (item.kind != JsonKind::String) continue;
          int64_t index = Enum_IndexOf(members, item.String());
          if (index >= 0) Property_BitSetSet(prop, index, true);
        }
      }
      break;
    case Property_Kind::String:
      // Goes through Property_SetString so the text is copied and a rename through the name field
      // is announced.
      if (value->kind == JsonKind::String) Property_SetString(node, prop, value->String());
      break;
  }
}
