#pragma once
// The editable JSON tree of an LDtk project: objects keep their keys in the
// order they were read or added (duplicates included), and numbers and
// strings read from text keep that text, so a project written back differs
// from the file only where it was edited. Every node, list and text lives in
// the allocator the caller passes (normally the document's arena) and is
// never freed on its own: a replaced node stays until the arena goes.

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class LdtkJson_Kind : uint8_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

struct LdtkJson {
  LdtkJson_Kind kind = LdtkJson_Kind::Null;
  bool boolean = false;
  double number = 0;  // integers are held as their exact double
  std::string_view text;  // decoded value of a String
  // The source text of a parsed Number or String (a string's bytes between
  // the quotes, escapes as written); empty for nodes made in memory.
  std::string_view raw;
  std::pmr::vector<LdtkJson*> items;      // Array elements or Object values
  std::pmr::vector<std::string_view> keys;  // Object keys, parallel to items

  explicit LdtkJson(std::pmr::memory_resource* allocator) : items(allocator), keys(allocator) {}
};

// --- Making nodes ---------------------------------------------------------------

LdtkJson* LdtkJson_New(LdtkJson_Kind kind, std::pmr::memory_resource* allocator);
LdtkJson* LdtkJson_NewInt(int64_t value, std::pmr::memory_resource* allocator);
LdtkJson* LdtkJson_NewFloat(double value, std::pmr::memory_resource* allocator);
LdtkJson* LdtkJson_NewString(std::string_view text, std::pmr::memory_resource* allocator);
LdtkJson* LdtkJson_NewBool(bool value, std::pmr::memory_resource* allocator);
// The same as LdtkJson_NewString, for the document's editing code.
LdtkJson* jstr(std::string_view text, std::pmr::memory_resource* allocator);
// A copy of the text in the allocator.
std::string_view LdtkJson_CopyText(std::string_view text, std::pmr::memory_resource* allocator);

// --- Reading --------------------------------------------------------------------

// The value of the first member with that key; nil when the node is nil, not
// an object, or has no such key.
LdtkJson* LdtkJson_Get(const LdtkJson* node, std::string_view key);
// The position of the first member with that key, or -1.
int64_t LdtkJson_Index(const LdtkJson* node, std::string_view key);
// The elements of the array under the key (a view into the tree); empty when
// the key is missing or holds no array.
std::span<LdtkJson* const> LdtkJson_Arr(const LdtkJson* node, std::string_view key);

// --- Changing objects -----------------------------------------------------------
// All of these ignore a nil node and one that is not an object.

// Replaces the value of the first member with the key in place, or appends
// the pair at the end.
void LdtkJson_Set(LdtkJson* node, std::string_view key, LdtkJson* value, std::pmr::memory_resource* allocator);
// These keep the existing node (and its source text) when it already holds
// the same value.
void LdtkJson_SetInt(LdtkJson* node, std::string_view key, int64_t value, std::pmr::memory_resource* allocator);
void LdtkJson_SetFloat(LdtkJson* node, std::string_view key, double value, std::pmr::memory_resource* allocator);
void LdtkJson_SetStr(LdtkJson* node, std::string_view key, std::string_view text, std::pmr::memory_resource* allocator);
void LdtkJson_SetNull(LdtkJson* node, std::string_view key, std::pmr::memory_resource* allocator);
void LdtkJson_SetBool(LdtkJson* node, std::string_view key, bool value, std::pmr::memory_resource* allocator);
// Removes the first member with the key, keeping the others in order.
void LdtkJson_Remove(LdtkJson* node, std::string_view key);
// A deep copy made wholly in the allocator; nil for nil.
LdtkJson* LdtkJson_Clone(const LdtkJson* node, std::pmr::memory_resource* allocator);
// Appends the pair without looking for the key; for building an object whose
// keys are known to differ.
void jadd(LdtkJson* node, std::string_view key, LdtkJson* value, std::pmr::memory_resource* allocator);

// --- Parsing --------------------------------------------------------------------

// Values may nest this many levels below the root.
constexpr int LDTKJSON_MAX_DEPTH = 512;

// Strict JSON text to a tree (a leading UTF-8 byte-order mark is skipped).
// Gives the root, or nil on any error; nodes made before an error stay in the
// allocator.
LdtkJson* LdtkJson_Parse(std::string_view text, std::pmr::memory_resource* allocator, bool* ok = nullptr);

// --- Writing --------------------------------------------------------------------

// Compact: LDtk's own file layout (tabs, short containers on one line).
// Minified: no line breaks or padding. Full: every container broken.
enum class LdtkJson_Style : uint8_t { Compact = 0, Minified = 1, Full = 2 };

// The tree as text. A root object with a "__header__" member is written as
// a project file. Numbers and strings keep their source text; strings and
// keys made in memory are written with JSON escapes.
std::string LdtkJson_ToString(const LdtkJson* root, LdtkJson_Style style);
void LdtkJson_ToString(const LdtkJson* root, LdtkJson_Style style, std::string* out);
// Appends JavaScript's text of a number (shortest digits that read back the
// same double; exponent form below 1e-6 and from 1e21).
void ldtk_js_number(std::string* out, double value);
std::string ldtk_js_number(double value);
