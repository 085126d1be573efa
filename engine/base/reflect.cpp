/*
 * Keeps run-time type information. Built-in TypeInfos are interned by kind, size and sign. Records
 * are listed as TOVEK_RECORD registers them. Field tags are looked up by key, and enumeration
 * members by name.
 */
#include "engine/base/reflect.h"

#include "engine/base/text_case.h"

#include <map>
#include <mutex>
#include <tuple>
#include <vector>

const TypeInfo& Type_Builtin(TypeKind kind, size_t size, bool isSigned) {
  static std::mutex lock;
  static std::map<std::tuple<TypeKind, size_t, bool>, TypeInfo> infos;
  std::lock_guard guard(lock);
  // Each combination is stored once in a std::map, whose elements keep their addresses as others
  // are added. So the references cached by TypeOf stay valid, and equal types give equal TypeIds.
  auto [it, fresh] = infos.try_emplace({kind, size, isSigned});
  if (fresh) {
    it->second.kind = kind;
    it->second.size = size;
    it->second.isSigned = isSigned;
  }
  return it->second;
}

const TypeInfo& Type_OtherOfSize(size_t size) { return Type_Builtin(TypeKind::Other, size, false); }

// For `gui:"true" min:"0"` and key min, the scan skips the first pair, steps over the space and
// returns 0. Text that breaks the key:"value" form gives false, and a value ends at its first
// quote.
bool Tag_Get(std::string_view tags, std::string_view key, std::string_view* value) {
  size_t at = 0;
  while (at < tags.size()) {
    while (at < tags.size() && tags[at] == ' ') ++at;
    size_t colon = tags.find(':', at);
    if (colon == std::string_view::npos || colon + 1 >= tags.size() || tags[colon + 1] != '"') return false;
    size_t close = tags.find('"', colon + 2);
    if (close == std::string_view::npos) return false;
    if (tags.substr(at, colon - at) == key) {
      *value = tags.substr(colon + 2, close - colon - 2);
      return true;
    }
    at = close + 1;
  }
  return false;
}

namespace {
std::vector<const TypeInfo*>& all_records() {
  static std::vector<const TypeInfo*> records;
  return records;
}
}  // namespace

std::span<const TypeInfo* const> Type_AllRecords() { return all_records(); }

// Appends in call order, with no lock and no check for a pointer already listed.
void Type_RegisterRecord(const TypeInfo* info) { all_records().push_back(info); }

TypeInfo Type_MakeRecord(const char* name, size_t size, std::span<const FieldInfo> fields) {
  TypeInfo t;
  t.name = name;
  t.kind = TypeKind::Record;
  t.size = size;
  t.fields = fields;
  return t;
}

TypeInfo Type_MakeEnum(const char* name, size_t size, std::span<const EnumMember> members) {
  TypeInfo t;
  t.name = name;
  t.kind = TypeKind::Enum;
  t.size = size;
  // Enumerations are always marked signed, whatever their underlying type.
  t.isSigned = true;
  t.members = members;
  return t;
}

namespace {

// Whether `text` is the member's name in snake case.
bool is_snake_name(std::string_view member, std::string_view text) {
  size_t at = 0;
  for (size_t i = 0; i < member.size(); ++i) {
    char c = member[i];
    // For OneWay and "one_way", the capital W after the first letter must meet "_" and then "w";
    // "oneway" fails there.
    if (i > 0 && c >= 'A' && c <= 'Z') {
      if (at >= text.size() || text[at] != '_') return false;
      ++at;
    }
    if (at >= text.size() || text[at] != Text_FoldChar(c)) return false;
    ++at;
  }
  // Leftover text also fails, so "one_way_x" does not name OneWay.
  return at == text.size();
}

}  // namespace

// Members are tried in order, and the first that matches wins.
int64_t Enum_IndexOf(std::span<const EnumMember> members, std::string_view name, Enum_Case rule) {
  for (size_t i = 0; i < members.size(); ++i) {
    bool same = rule == Enum_Case::Snake ? is_snake_name(members[i].name, name) : Text_EqualFold(members[i].name, name);
    if (same) return (int64_t)i;
  }
  return -1;
}
