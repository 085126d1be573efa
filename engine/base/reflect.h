#pragma once
// Run-time type information for records, enumerations and bit sets.
//
// C++ cannot list a struct's fields, so every record that scene files, the
// inspector, scripts, tweens, animation tracks or the live link reach by name
// declares one table of its fields, in declaration order, next to its code:
//
//   // header
//   struct TimerNode : Node { int64_t duration; bool loop; EventSubject onTick; };
//   TOVEK_DECLARE_TYPE(TimerNode);
//
//   // source
//   TOVEK_RECORD(TimerNode,
//     TOVEK_BASE(Node),
//     TOVEK_FIELD(duration, R"(gui:"true" min:"0" max:"10")"),
//     TOVEK_FIELD(loop, R"(gui:"true")"),
//     TOVEK_FIELD(onTick, ""))
//
// Tags follow the key:"value" form: gui:"true" makes a field a property,
// min and max bound its slider, save:"false" keeps it out of files.
// Enumerations list their members the same way with TOVEK_ENUM.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include <raylib.h>

enum class TypeKind : uint8_t { Other, Float, Int, Bool, Vec2, Rgba, Enum, BitSet, String, Record };

struct TypeInfo;
using TypeInfoProc = const TypeInfo& (*)();

struct EnumMember {
  const char* name;
  int64_t value;
};

struct FieldInfo {
  const char* name;
  size_t offset;
  TypeInfoProc type;
  bool embedded;     // a base record whose fields are reached directly
  const char* tags;  // key:"value" pairs
};

struct TypeInfo {
  const char* name = "";  // record or enumeration name; "" for built-in types
  TypeKind kind = TypeKind::Other;
  size_t size = 0;
  bool isSigned = false;                  // Int
  std::span<const EnumMember> members;    // Enum, and the element enumeration of a BitSet
  int64_t lowerBound = 0;                 // BitSet: value of bit 0
  std::span<const FieldInfo> fields;      // Record
};

// Identifier of a record kind: its type information, nullptr when unset.
using TypeId = const TypeInfo*;

// A set of enumeration members stored as bits of one 64-bit word; bit n holds
// the member whose value is Lower + n.
template <typename E, int64_t Lower = 0>
struct BitSet {
  uint64_t bits = 0;
  static constexpr int64_t lower = Lower;
  using Element = E;
  bool Has(E e) const {
    int64_t n = (int64_t)e - Lower;
    return n >= 0 && n < 64 && (bits >> n & 1u);
  }
  void Set(E e, bool on = true) {
    int64_t n = (int64_t)e - Lower;
    if (n < 0 || n >= 64) return;
    if (on) bits |= uint64_t(1) << n;
    else bits &= ~(uint64_t(1) << n);
  }
  bool operator==(const BitSet&) const = default;
};

template <typename T> struct IsBitSet : std::false_type {};
template <typename E, int64_t L> struct IsBitSet<BitSet<E, L>> : std::true_type {};

// Records and enumerations declare tovek_type_info(const T*) with the macros
// below; the declaration is found by argument-dependent lookup.
template <typename T>
concept HasTypeTable = requires(const T* p) {
  { tovek_type_info(p) } -> std::same_as<const TypeInfo&>;
};

const TypeInfo& Type_Builtin(TypeKind kind, size_t size, bool isSigned);
const TypeInfo& Type_OtherOfSize(size_t size);

template <typename T>
const TypeInfo& TypeOf() {
  if constexpr (HasTypeTable<T>) {
    return tovek_type_info(static_cast<const T*>(nullptr));
  } else if constexpr (std::is_same_v<T, bool>) {
    static const TypeInfo& info = Type_Builtin(TypeKind::Bool, 1, false);
    return info;
  } else if constexpr (std::is_floating_point_v<T>) {
    static const TypeInfo& info = Type_Builtin(TypeKind::Float, sizeof(T), true);
    return info;
  } else if constexpr (std::is_integral_v<T>) {
    static const TypeInfo& info = Type_Builtin(TypeKind::Int, sizeof(T), std::is_signed_v<T>);
    return info;
  } else if constexpr (std::is_same_v<T, Vector2>) {
    static const TypeInfo& info = Type_Builtin(TypeKind::Vec2, sizeof(T), true);
    return info;
  } else if constexpr (std::is_same_v<T, Color>) {
    static const TypeInfo& info = Type_Builtin(TypeKind::Rgba, sizeof(T), false);
    return info;
  } else if constexpr (std::is_same_v<T, std::string_view>) {
    static const TypeInfo& info = Type_Builtin(TypeKind::String, sizeof(T), false);
    return info;
  } else if constexpr (IsBitSet<T>::value) {
    static const TypeInfo info = [] {
      TypeInfo t;
      t.kind = TypeKind::BitSet;
      t.size = sizeof(T);
      const TypeInfo& element = TypeOf<typename T::Element>();
      t.members = element.kind == TypeKind::Enum ? element.members : std::span<const EnumMember>();
      t.name = element.name;
      t.lowerBound = T::lower;
      return t;
    }();
    return info;
  } else {
    static const TypeInfo& info = Type_OtherOfSize(sizeof(T));
    return info;
  }
}

template <typename T>
TypeId TypeId_Of() {
  return &TypeOf<T>();
}

// Looks a tag up in a field's tag text: gives its value without the quotes.
bool Tag_Get(std::string_view tags, std::string_view key, std::string_view* value);

// Every record type that has a table, for checks over all of them.
std::span<const TypeInfo* const> Type_AllRecords();
void Type_RegisterRecord(const TypeInfo* info);

TypeInfo Type_MakeRecord(const char* name, size_t size, std::span<const FieldInfo> fields);
TypeInfo Type_MakeEnum(const char* name, size_t size, std::span<const EnumMember> members);

// How text names an enumeration member: `Fold` ignores ASCII case ("always",
// "ALWAYS" and "Always" all name Always); `Snake` takes only the member's name
// in snake case, as file words are written: small letters, with "_" before
// each capital but the first ("always" names Always, "one_way" OneWay; not
// "Always" nor "oneway").
enum class Enum_Case : uint8_t { Fold, Snake };

// The position in `members` of the member that `name` names under the rule;
// -1 when none does.
int64_t Enum_IndexOf(std::span<const EnumMember> members, std::string_view name, Enum_Case rule = Enum_Case::Fold);

// The value of enumeration E that `name` names; false, with *out untouched,
// when no member has that name.
template <typename E>
bool Enum_Parse(std::string_view name, E* out, Enum_Case rule = Enum_Case::Fold) {
  std::span<const EnumMember> members = TypeOf<E>().members;
  int64_t index = Enum_IndexOf(members, name, rule);
  if (index < 0) return false;
  *out = (E)members[(size_t)index].value;
  return true;
}

// The value that `name` names, or `fallback` when no member has that name.
template <typename E>
E Enum_ParseOr(std::string_view name, E fallback, Enum_Case rule = Enum_Case::Fold) {
  Enum_Parse(name, &fallback, rule);
  return fallback;
}

#define TOVEK_DECLARE_TYPE(T) const TypeInfo& tovek_type_info(const T*)

#define TOVEK_RECORD(T, ...)                                              \
  const TypeInfo& tovek_type_info(const T*) {                             \
    using Self = T;                                                       \
    static const FieldInfo fields[] = {__VA_ARGS__};                      \
    static const TypeInfo info = Type_MakeRecord(#T, sizeof(T), fields);  \
    return info;                                                          \
  }                                                                       \
  static const bool tovek_registered_##T = (Type_RegisterRecord(&TypeOf<T>()), true)

#define TOVEK_FIELD(field, tagText) \
  FieldInfo { #field, offsetof(Self, field), &TypeOf<std::remove_cvref_t<decltype(Self::field)>>, false, tagText }

// The base record a kind derives from; its fields are reached directly.
#define TOVEK_BASE(Base)                                                                          \
  FieldInfo {                                                                                     \
    #Base,                                                                                        \
        (size_t)(reinterpret_cast<const char*>(static_cast<const Base*>(reinterpret_cast<const Self*>(0x1000))) - \
                 reinterpret_cast<const char*>(0x1000)),                                          \
        &TypeOf<Base>, true, ""                                                                   \
  }

#define TOVEK_MEMBER(E, member) EnumMember{#member, (int64_t)E::member}

#define TOVEK_ENUM(E, ...)                                                  \
  const TypeInfo& tovek_type_info(const E*) {                               \
    static const EnumMember members[] = {__VA_ARGS__};                      \
    static const TypeInfo info = Type_MakeEnum(#E, sizeof(E), members);     \
    return info;                                                            \
  }
