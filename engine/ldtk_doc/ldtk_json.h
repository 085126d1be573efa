#pragma once
// The editable JSON tree of an LDtk project: objects keep their keys in the
// order they were read or added (duplicates included), and numbers and
// strings read from text keep that text, so a project written back differs
// from the file only where it was edited. Every node, list and text lives in
// the allocator the caller passes (normally the document's arena) and is
// never freed on its own: a replaced node stays until the arena goes. A
// node's value is never changed in place, so one node may stand in several
// places of a tree.

#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

enum class LdtkJson_Kind : uint8_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

// The list of a node's elements or keys: a pointer and two 32-bit counts.
// What makes it grow passes the node's `allocator`; memory is never given
// back: a list that outgrows its block moves to a larger one and leaves the
// old one to the allocator.
template <typename T>
class LdtkJson_List {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& front() const { return data_[0]; }
  const T& back() const { return data_[size_ - 1]; }

  void reserve(size_t count, std::pmr::memory_resource* allocator) {
    if (count <= capacity_) return;
    if (count > UINT32_MAX) throw std::length_error("LdtkJson_List");
    T* grown = static_cast<T*>(allocator->allocate(count * sizeof(T), alignof(T)));
    if (size_) std::memcpy(static_cast<void*>(grown), data_, size_ * sizeof(T));
    data_ = grown;
    capacity_ = (uint32_t)count;
  }
  void push_back(const T& value, std::pmr::memory_resource* allocator) {
    if (size_ == capacity_) {
      const T copy = value;  // the value may live in this list
      grow(allocator);
      data_[size_++] = copy;
      return;
    }
    data_[size_++] = value;
  }
  T* insert(const T* at, const T& value, std::pmr::memory_resource* allocator) {
    const size_t index = (size_t)(at - data_);
    const T copy = value;
    if (size_ == capacity_) grow(allocator);
    std::memmove(static_cast<void*>(data_ + index + 1), data_ + index, (size_ - index) * sizeof(T));
    data_[index] = copy;
    ++size_;
    return data_ + index;
  }
  // Replaces the contents with a copy of [first, last) in a block of exactly
  // that size.
  void assign(const T* first, const T* last, std::pmr::memory_resource* allocator) {
    const size_t count = (size_t)(last - first);
    if (count > capacity_) {
      data_ = nullptr;
      size_ = capacity_ = 0;
      reserve(count, allocator);
    }
    if (count) std::memmove(static_cast<void*>(data_), first, count * sizeof(T));
    size_ = (uint32_t)count;
  }
  T* erase(const T* at) { return erase(at, at + 1); }
  T* erase(const T* first, const T* last) {
    const size_t from = (size_t)(first - data_), to = (size_t)(last - data_);
    if (from == to) return data_ + from;
    std::memmove(static_cast<void*>(data_ + from), data_ + to, (size_ - to) * sizeof(T));
    size_ -= (uint32_t)(to - from);
    return data_ + from;
  }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }

 private:
  void grow(std::pmr::memory_resource* allocator) { reserve(capacity_ ? (size_t)capacity_ * 2 : 4, allocator); }

  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

struct LdtkJson {
  LdtkJson_Kind kind = LdtkJson_Kind::Null;
  bool boolean = false;
  double number = 0;  // integers are held as their exact double
  std::string_view text;  // decoded value of a String
  // The source text of a parsed Number or String (a string's bytes between
  // the quotes, escapes as written); empty for nodes made in memory.
  std::string_view raw;
  LdtkJson_List<LdtkJson*> items;         // Array elements or Object values
  LdtkJson_List<std::string_view> keys;  // Object keys, parallel to items
  std::pmr::memory_resource* allocator = nullptr;  // the one it was made in; its lists grow there

  LdtkJson() = default;
  // A copy would share its lists with the original: LdtkJson_Clone copies.
  LdtkJson(const LdtkJson&) = delete;
  LdtkJson& operator=(const LdtkJson&) = delete;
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
// the key is missing or holds no array. A held array gets its nodes here.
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
// allocator. Numbers written alike (up to eight characters) share one node,
// as do equal literals: like every node they are values, which edits replace
// (LdtkJson_Set...) and never change in place.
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

struct Ldtk_DocTile;

// An array held outside the tree in compact form, written in place of an
// empty Array node that stands for it: a list of whole numbers (cells) or a
// list of LDtk tile objects. The text is the one the tree the values make
// (Number nodes without source text; tile objects with the keys "px", "src",
// "f", "t", "d", "a") would give, in every style.
struct LdtkJson_Held {
  const LdtkJson* node = nullptr;  // the stand-in
  const int32_t* cells = nullptr;
  const Ldtk_DocTile* tiles = nullptr;
  size_t count = 0;
  bool isTiles = false;
  bool autoTiles = false;  // tiles' "d" is [rule, coord] rather than [coord]
};

// The same, writing each stand-in of `held` (sorted by node address) from
// its values.
void LdtkJson_ToString(const LdtkJson* root, LdtkJson_Style style, std::string* out, std::span<const LdtkJson_Held> held);

// --- Held arrays ------------------------------------------------------------------
// A document keeps the large cell and tile arrays of its files in compact
// form: an Array node without items whose `raw` holds the LdtkJson_Held
// record (no other Array has `raw`). Such a node is a value like any other:
// every writer writes it as the array it holds and LdtkJson_Clone copies
// it. LdtkJson_Arr turns it into the plain array of nodes it stands for (in
// the node's allocator) the first time it is asked; code that reads its
// `items` directly sees none, and reads LdtkJson_HeldOf instead.

// The held values of a node; nil for any other node.
const LdtkJson_Held* LdtkJson_HeldOf(const LdtkJson* node);
// A held array node with copies of the values, all in the allocator.
LdtkJson* LdtkJson_NewHeld(const LdtkJson_Held& values, std::pmr::memory_resource* allocator);
// LdtkJson_Parse, except that the arrays of "intGridCsv", "gridTiles" and
// "autoLayerTiles" members become held arrays when the values say all their
// text does: whole numbers in 32 bits written as the writer writes them, and
// tile objects of the keys "px", "src", "f", "t", "d", "a" in that order,
// "f" from 0 to 255, "d" of two numbers in "autoLayerTiles" and one in
// "gridTiles", "a" any number written as the writer writes it. Anything
// else stays a tree.
LdtkJson* LdtkJson_ParseHeld(std::string_view text, std::pmr::memory_resource* allocator, bool* ok = nullptr);
// Appends JavaScript's text of a number (shortest digits that read back the
// same double; exponent form below 1e-6 and from 1e21).
void ldtk_js_number(std::string* out, double value);
std::string ldtk_js_number(double value);
