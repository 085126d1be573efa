#pragma once
// Aseprite files (.aseprite/.ase): the decoded document and its reader.
//
// A document holds everything one file carries: frames with their cels
// (pixels or tiles), layers, tags, slices, palette, tilesets, masks, external
// file references, colour profile and user data. All of it lives in the
// document's own arena; destroying the document releases it in one step, and
// nothing inside is ever freed on its own. Documents never change after
// loading.
//
// Files are outside input: every size read from a file is checked for
// overflow and capped, counts are bounded by the bytes that are left, and any
// malformed file fails with one line of text rather than a crash or a huge
// allocation.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/arena.h"

// A view of `count` records in a document's arena.
template <typename T>
struct Ase_Array {
  T* data = nullptr;
  int64_t count = 0;
  T* begin() const { return data; }
  T* end() const { return data + count; }
  int64_t size() const { return count; }
  bool empty() const { return count == 0; }
  T& operator[](int64_t i) const { return data[i]; }
};

enum class Ase_Depth : uint16_t { Indexed = 8, Grayscale = 16, RGBA = 32 };

// Bit numbers of the header's flag word.
enum Ase_Header_Flag : uint32_t {
  ASE_HEADER_LAYER_OPACITY = 1u << 0,
  ASE_HEADER_COMPOSE_GROUPS = 1u << 1,
  ASE_HEADER_LAYER_UUIDS = 1u << 2,
};

// Bit numbers of a layer's flag word.
enum Ase_Layer_Flag : uint16_t {
  ASE_LAYER_VISIBLE = 1u << 0,
  ASE_LAYER_EDITABLE = 1u << 1,
  ASE_LAYER_LOCK_MOVEMENT = 1u << 2,
  ASE_LAYER_BACKGROUND = 1u << 3,
  ASE_LAYER_PREFER_LINKED_CELS = 1u << 4,
  ASE_LAYER_COLLAPSED = 1u << 5,
  ASE_LAYER_REFERENCE = 1u << 6,
};

// Member names follow the file format's own (Image, Color), which raylib's
// global types of the same names would otherwise shadow.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class Ase_Layer_Kind : uint16_t { Image = 0, Group = 1, Tilemap = 2 };
enum class Ase_Cel_Kind : uint16_t { Raw = 0, Linked = 1, Compressed = 2, Compressed_Tilemap = 3 };
enum class Ase_Blend : uint16_t {
  Normal = 0, Multiply, Screen, Overlay, Darken, Lighten, Color_Dodge, Color_Burn, Hard_Light, Soft_Light,
  Difference, Exclusion, Hue, Saturation, Color, Luminosity, Addition, Subtract, Divide,
};
#pragma GCC diagnostic pop
enum class Ase_Direction : uint8_t { Forward = 0, Reverse = 1, Ping_Pong = 2, Ping_Pong_Reverse = 3 };

struct Ase_Point { int32_t x = 0, y = 0; };
struct Ase_Size { int32_t w = 0, h = 0; };
struct Ase_Rect { int32_t x = 0, y = 0, w = 0, h = 0; };
struct Ase_UUID { uint8_t bytes[16] = {}; };

struct Ase_Property;

// One typed value of a property map.
struct Ase_Value {
  enum class Kind : uint8_t { None, Bool, Int, UInt, Float, String, Point, Size, Rect, Vector, Map, UUID };
  Kind kind = Kind::None;
  union {
    bool b;
    int64_t i;
    uint64_t u;
    double f;
    Ase_Point point;
    Ase_Size size;
    Ase_Rect rect;
    Ase_UUID uuid;
  };
  std::string_view text;               // String
  Ase_Array<Ase_Value> vector;         // Vector
  Ase_Array<Ase_Property> map;         // Map (names unique)
  Ase_Value() : uuid{} {}
};

struct Ase_Property {
  std::string_view name;
  Ase_Value value;
};

struct Ase_Extension {
  std::string_view name;
  Ase_Array<Ase_Property> properties;
};

struct Ase_User_Data {
  std::string_view text;
  uint8_t color[4] = {};
  bool has_color = false;
  Ase_Array<Ase_Property> properties;
  Ase_Array<Ase_Extension> extensions;  // names unique
};

struct Ase_Tile {
  uint32_t index = 0;
  bool xflip = false, yflip = false, dflip = false;
};

struct Ase_Cel {
  int64_t layer = 0;
  int64_t x = 0, y = 0;
  uint8_t opacity = 0;
  int64_t z_index = 0;
  Ase_Cel_Kind kind = Ase_Cel_Kind::Raw;
  int64_t w = 0, h = 0;
  Ase_Array<uint8_t> pixels;
  Ase_Array<Ase_Tile> tiles;
  int64_t linked = -1;
  bool precise = false;
  float precise_bounds[4] = {};
  Ase_User_Data user;
};

struct Ase_Frame {
  int64_t duration = 0;  // milliseconds
  Ase_Array<Ase_Cel> cels;
};

struct Ase_Layer {
  std::string_view name;
  Ase_Layer_Kind kind = Ase_Layer_Kind::Image;
  uint16_t flags = 0;
  int64_t child_level = 0;
  int64_t parent = -1;
  Ase_Blend blend = Ase_Blend::Normal;
  uint8_t opacity = 255;
  int64_t tileset = 0;
  Ase_UUID uuid;
  Ase_User_Data user;
};

struct Ase_Tag {
  std::string_view name;
  int64_t from = 0, to = 0;
  Ase_Direction direction = Ase_Direction::Forward;
  int64_t repeats = 0;
  uint8_t color[3] = {};
  Ase_User_Data user;
};

struct Ase_Slice_Key {
  int64_t frame = 0;
  int64_t x = 0, y = 0, w = 0, h = 0;
  int64_t center[4] = {};
  int64_t pivot[2] = {};
};

struct Ase_Slice {
  std::string_view name;
  bool nine_patch = false;
  bool has_pivot = false;
  Ase_Array<Ase_Slice_Key> keys;
  Ase_User_Data user;
};

struct Ase_Tileset {
  int64_t id = 0;
  uint32_t flags = 0;
  int64_t count = 0;
  int64_t tile_w = 0, tile_h = 0;
  int64_t base_index = 0;
  std::string_view name;
  bool external = false;
  std::string_view external_file;
  int64_t external_id = 0;
  Ase_Array<uint8_t> pixels;
  Ase_User_Data user;
  Ase_Array<Ase_User_Data> tile_user;
};

struct Ase_Palette_Entry {
  uint8_t color[4] = {};
  std::string_view name;
};

struct Ase_External_File {
  uint32_t id = 0;
  uint8_t kind = 0;
  std::string_view name;
};

struct Ase_Mask {
  std::string_view name;
  int64_t x = 0, y = 0, w = 0, h = 0;
  Ase_Array<uint8_t> bits;
};

struct Ase_Color_Profile {
  uint16_t kind = 0;
  uint16_t flags = 0;
  float gamma = 0;
  Ase_Array<uint8_t> icc;
};

// One parsed file. Owns its arena: destroying the record releases every
// array, string and buffer it refers to.
struct Ase_Document {
  int64_t width = 0, height = 0;
  Ase_Depth depth = Ase_Depth::RGBA;
  uint32_t flags = 0;
  uint8_t transparent_index = 0;
  int64_t color_count = 0;
  int64_t pixel_ratio[2] = {1, 1};
  int64_t grid[4] = {};
  Ase_Array<Ase_Frame> frames;
  Ase_Array<Ase_Layer> layers;
  Ase_Array<Ase_Tag> tags;
  Ase_Array<Ase_Slice> slices;
  Ase_Array<Ase_Palette_Entry> palette;
  Ase_Array<Ase_Tileset> tilesets;
  Ase_Array<Ase_External_File> external_files;
  Ase_Color_Profile color_profile;
  Ase_Array<Ase_Mask> masks;
  Ase_User_Data user;
  Arena arena{nullptr, 0x100000};

  Ase_Document() = default;
  Ase_Document(const Ase_Document&) = delete;
  Ase_Document& operator=(const Ase_Document&) = delete;
  ~Ase_Document() { Arena_Destroy(&arena); }
};

// Bytes per pixel of a depth: 1, 2 or 4.
inline int64_t Ase_BytesPerPixel(Ase_Depth depth) {
  return depth == Ase_Depth::Indexed ? 1 : depth == Ase_Depth::Grayscale ? 2 : 4;
}

// Limits on what one file may make the reader allocate.
inline constexpr int64_t ASE_MAX_BUFFER = int64_t{1} << 28;    // one pixel, tile or other buffer
inline constexpr int64_t ASE_MAX_DOCUMENT = int64_t{1} << 30;  // everything of one document

struct Ase_Load_Result {
  std::unique_ptr<Ase_Document> doc;  // set on success
  std::string error;                  // one of the reader's messages on failure
  int64_t largest_request = 0;        // the largest single buffer the reader asked for
};

// Decodes the bytes of one file. The bytes stay the caller's.
Ase_Load_Result Ase_Load(std::string_view bytes);
// Frees a document and its arena; nothing for nil.
void Ase_Destroy(Ase_Document* doc);

// Look-ups by exact name: the index of the first layer or tag of that name
// (-1 for none), the first slice of that name (nil for none).
int64_t Ase_FindLayer(const Ase_Document* doc, std::string_view name);
int64_t Ase_FindTag(const Ase_Document* doc, std::string_view name);
const Ase_Slice* Ase_FindSlice(const Ase_Document* doc, std::string_view name);
// The slice's key in effect at a frame: the last one in stored order that
// starts at or before it; nil when none does.
const Ase_Slice_Key* Ase_SliceKeyAt(const Ase_Slice* slice, int64_t frame);
