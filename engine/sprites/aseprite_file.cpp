/*
 * Parses an Aseprite file held in memory into an Ase_Document whose arrays and texts live in the
 * document's arena. Ase_Load makes the document and runs ase_read over a Reader, which holds the
 * cursor, the vectors built while the file is read and a budget that every allocation and chunk is
 * charged against. ase_read reads the header, then each frame's chunks, handing each chunk by type
 * to a reader that appends to those vectors and decides which item the next user-data chunk
 * attaches to. Only at the end are the vectors copied into the arena. Any failure yields a message
 * and discards the document; the lookups at the end search a loaded document.
 */
#include "engine/sprites/aseprite_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

// Deflate cannot expand a stream by more than about 1032 to 1; an expected
// size beyond that (plus a little) can never be met and is refused before
// anything is allocated.
constexpr int64_t DEFLATE_MAX_RATIO = 1040;
// Deepest nesting of vector and map values; read_value fails past it, which bounds its recursion
// on nested input.
constexpr int64_t DEPTH_LIMIT = 128;
// What every chunk read costs against the document budget, so that frames
// that point back into earlier bytes cannot make the reader loop for ever.
constexpr int64_t CHUNK_COST = 64;

// False on overflow and on a negative product: -2 × 3 = -6 is refused, so a negative size never
// reaches an allocation.
bool mul_checked(int64_t a, int64_t b, int64_t* out) {
  return !__builtin_mul_overflow(a, b, out) && *out >= 0;
}

// Where the next user-data chunk goes, when no tag or tileset takes it.
struct UserTarget {
  // Starts at Document, so user data that comes before any layer, cel or slice belongs to the
  // document itself.
  enum class Kind : uint8_t { None, Document, Layer, Cel, Slice } kind = Kind::Document;
  int64_t index = 0;  // layer, slice or cel index
  int64_t frame = 0;  // frame of a cel
};

// A frame's cels gathered during reading; they are copied into an Ase_Frame only after the whole
// file is read.
struct FrameBuild {
  int64_t duration = 0;
  std::vector<Ase_Cel> cels;
};

struct TilesetBuild {
  Ase_Tileset tileset;
  // User data of the tileset's tiles, indexed by tile number and grown as user-data chunks arrive.
  std::vector<Ase_User_Data> tileUser;
};

// The reading cursor and everything that lives only while one file is read.
struct Reader {
  // The file's bytes, read in place and not owned; texts and pixels are copied out of them into
  // the arena.
  const uint8_t* data = nullptr;
  int64_t size = 0;
  int64_t pos = 0;
  // Set by any short read or refusal; ase_read clears it before each frame and each chunk.
  bool failed = false;
  bool exhausted = false;  // the document budget ran out
  Ase_Document* doc = nullptr;
  int64_t spent = 0;            // bytes charged against ASE_MAX_DOCUMENT
  // The biggest single charge so far; Ase_Load reports it even when loading fails.
  int64_t largestRequest = 0;

  std::vector<FrameBuild> frames;
  std::vector<Ase_Layer> layers;
  std::vector<Ase_Tag> tags;
  std::vector<Ase_Slice> slices;
  std::vector<Ase_Palette_Entry> palette;
  std::vector<TilesetBuild> tilesets;
  std::vector<Ase_External_File> externals;
  std::vector<Ase_Mask> masks;
  std::vector<int64_t> groupStack;
  // The cel that a following cel-extra chunk refines; -1 until the first cel is read.
  int64_t lastCelFrame = -1, lastCelIndex = -1;
  // Once a new-style palette chunk is read, old-style palette chunks are ignored.
  bool newPaletteSeen = false;
  UserTarget pending;
  // The next tag to receive a user-data chunk after a tags chunk; -1 when tags do not take user
  // data.
  int64_t tagCursor = -1;
  int64_t tilesetCursor = -1;
  int64_t tileCounter = -1;  // -1: the tileset itself
  // The header's frame duration, used for frames that declare a duration of 0.
  int64_t speed = 0;

  int64_t left() const { return size - pos; }

  // Charges `bytes` against the document budget; false (and failed) past it.
  bool charge(int64_t bytes) {
    // The check is written as a subtraction so that spent + bytes cannot overflow. A single
    // request above ASE_MAX_BUFFER only fails; every other refusal, negative sizes included, also
    // marks the budget exhausted, which ase_read reports as out of memory.
    if (bytes < 0 || bytes > ASE_MAX_BUFFER || spent > ASE_MAX_DOCUMENT - bytes) {
      failed = true;
      if (bytes <= ASE_MAX_BUFFER) exhausted = true;
      return false;
    }
    spent += bytes;
    largestRequest = std::max(largestRequest, bytes);
    return true;
  }

  // Arena memory for `bytes`, charged; nil when refused.
  void* alloc(int64_t bytes, size_t align) {
    if (!charge(bytes)) return nullptr;
    // A zero-byte request is charged nothing and gives nil without failing, so nil is a failure
    // only when failed is set.
    if (bytes == 0) return nullptr;
    void* mem = Arena_Alloc(&doc->arena, (size_t)bytes, align);
    if (!mem) {
      failed = true;
      exhausted = true;
    }
    return mem;
  }

  template <typename T>
  Ase_Array<T> array(const T* items, int64_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    Ase_Array<T> out;
    int64_t bytes = 0;
    if (count <= 0 || !mul_checked(count, (int64_t)sizeof(T), &bytes)) return out;
    auto* mem = static_cast<T*>(alloc(bytes, alignof(T)));
    if (!mem) return out;
    std::memcpy(static_cast<void*>(mem), items, (size_t)bytes);
    out.data = mem;
    out.count = count;
    return out;
  }
  template <typename T>
  Ase_Array<T> array(const std::vector<T>& items) {
    return array(items.data(), (int64_t)items.size());
  }

  // Checks that `n` bytes remain without moving the cursor; a short or negative read sets failed.
  bool have(int64_t n) {
    if (n < 0 || n > left()) {
      failed = true;
      return false;
    }
    return true;
  }
  // Little-endian read of `n` bytes: 0x34 then 0x12 gives 0x1234. On a short read it returns 0 and
  // the cursor stays where it was.
  uint64_t le(int n) {
    if (!have(n)) return 0;
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= (uint64_t)data[pos + i] << (8 * i);
    pos += n;
    return v;
  }
  uint8_t u8() { return (uint8_t)le(1); }
  uint16_t u16() { return (uint16_t)le(2); }
  int16_t i16() { return (int16_t)u16(); }
  uint32_t u32() { return (uint32_t)le(4); }
  int32_t i32() { return (int32_t)u32(); }
  // 16.16 fixed point: 0x00018000 gives 98304 / 65536 = 1.5.
  float fixed() { return (float)((double)i32() / 65536.0); }
  void skip(int64_t n) {
    if (have(n)) pos += n;
  }
  // `n` bytes copied into the arena; empty (and failed) when they are not there.
  Ase_Array<uint8_t> bytes(int64_t n) {
    if (!have(n)) return {};
    Ase_Array<uint8_t> out = array(data + pos, n);
    pos += n;
    return out;
  }
  // A u16 length followed by that many bytes; the view points into the arena copy, not into the
  // file.
  std::string_view string() {
    uint16_t n = u16();
    if (failed && n == 0) return {};
    Ase_Array<uint8_t> b = bytes(n);
    return {reinterpret_cast<const char*>(b.data), (size_t)b.count};
  }

  // Inflates the zlib stream `src` straight into a new arena buffer of
  // `expected` bytes; a surplus is decoded into scratch only to check the
  // stream's end and checksum. False when the stream is broken or short.
  bool inflate(const uint8_t* src, int64_t srcLen, int64_t expected, Ase_Array<uint8_t>* out) {
    *out = {};
    // An expected size of 0 allocates nothing and only checks that the stream decodes to nothing.
    if (srcLen <= 0 || expected < 0 || expected > ASE_MAX_BUFFER) return false;
    // For example, 10 compressed bytes can claim at most 10 × 1040 + 1024 = 11424 output bytes.
    if (expected > srcLen * DEFLATE_MAX_RATIO + 1024) return false;
    uint8_t* dest = nullptr;
    if (expected > 0) {
      dest = static_cast<uint8_t*>(alloc(expected, 16));
      if (!dest) {
        failed = false;  // the caller reports the buffer by its own message
        return false;
      }
    }
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(src);
    zs.avail_in = (uInt)std::min<int64_t>(srcLen, UINT32_MAX);
    zs.next_out = dest;
    zs.avail_out = (uInt)expected;
    int ret = Z_OK;
    while (zs.avail_out > 0 && ret == Z_OK) ret = ::inflate(&zs, Z_NO_FLUSH);
    bool ok = (int64_t)zs.total_out == expected && (ret == Z_OK || ret == Z_STREAM_END || ret == Z_BUF_ERROR);
    // A stream that filled the buffer without ending must still reach its end; a stream that is
    // cut short fails here, after its bytes were already written.
    if (ok && ret != Z_STREAM_END) {
      // The rest of the stream goes to scratch, bounded like any buffer.
      uint8_t scratch[16384];
      int64_t surplus = 0;
      ret = Z_OK;
      // The surplus is capped, so a stream with a huge tail stops being decoded instead of running
      // on; it is accepted only if it ends.
      while (ret == Z_OK && surplus <= ASE_MAX_BUFFER) {
        zs.next_out = scratch;
        zs.avail_out = sizeof scratch;
        ret = ::inflate(&zs, Z_NO_FLUSH);
        surplus += (int64_t)(sizeof scratch - zs.avail_out);
      }
      ok = ret == Z_STREAM_END;
    }
    inflateEnd(&zs);
    if (!ok) return false;
    out->data = dest;
    out->count = expected;
    return true;
  }
};

// --- User data and property maps ---------------------------------------------------

Ase_Value read_value(Reader& r, int type, int64_t depth);

// A repeated name replaces the earlier value in the earlier position: a, b, a gives [a with its
// second value, b]. Each kept property is charged against the budget.
Ase_Array<Ase_Property> read_properties(Reader& r, int64_t count, int64_t depth) {
  std::vector<Ase_Property> props;
  std::unordered_map<std::string_view, size_t> at;
  for (int64_t i = 0; i < count && !r.failed; ++i) {
    Ase_Property p;
    p.name = r.string();
    int type = r.u16();
    p.value = read_value(r, type, depth);
    if (r.failed) break;
    if (!r.charge((int64_t)sizeof(Ase_Property))) break;
    auto [it, fresh] = at.emplace(p.name, props.size());
    if (fresh) props.push_back(p);
    else props[it->second] = p;
  }
  return r.array(props);
}

// Reads one value of the given type code. Any failure, including one inside a nested vector or
// map, leaves the value with kind None.
Ase_Value read_value(Reader& r, int type, int64_t depth) {
  Ase_Value v;
  if (depth > DEPTH_LIMIT) {
    r.failed = true;
    return v;
  }
  using K = Ase_Value::Kind;
  auto integer = [&](int64_t i) {
    v.kind = K::Int;
    v.i = i;
  };
  switch (type) {
    case 0x01: v.kind = K::Bool; v.b = r.u8() != 0; break;
    case 0x02: integer((int8_t)r.u8()); break;
    case 0x03: integer(r.u8()); break;
    case 0x04: integer(r.i16()); break;
    case 0x05: integer(r.u16()); break;
    case 0x06: integer(r.i32()); break;
    case 0x07: integer(r.u32()); break;
    case 0x08: {
      uint64_t lo = r.u32(), hi = r.u32();
      // Two little-endian u32 halves joined, low half first.
      integer((int64_t)(lo | hi << 32));
      break;
    }
    case 0x09: {
      uint64_t lo = r.u32(), hi = r.u32();
      v.kind = K::UInt;
      v.u = lo | hi << 32;
      break;
    }
    case 0x0A: v.kind = K::Float; v.f = (double)r.i32() / 65536.0; break;
    case 0x0B: {
      uint32_t bits = r.u32();
      float f;
      std::memcpy(&f, &bits, 4);
      v.kind = K::Float;
      v.f = f;
      break;
    }
    case 0x0C: {
      uint64_t lo = r.u32(), hi = r.u32();
      uint64_t bits = lo | hi << 32;
      double d;
      std::memcpy(&d, &bits, 8);
      v.kind = K::Float;
      v.f = d;
      break;
    }
    case 0x0D: v.kind = K::String; v.text = r.string(); break;
    case 0x0E: v.kind = K::Point; v.point = {r.i32(), r.i32()}; break;
    case 0x0F: v.kind = K::Size; v.size = {r.i32(), r.i32()}; break;
    case 0x10: v.kind = K::Rect; v.rect = {r.i32(), r.i32(), r.i32(), r.i32()}; break;
    case 0x11: {
      int64_t count = r.u32();
      int elemType = r.u16();
      // Every element takes at least one byte, so a count beyond the bytes
      // that are left can never be read: refused before allocating.
      if (count > r.left() || count > r.size) {
        r.failed = true;
        break;
      }
      std::vector<Ase_Value> items;
      for (int64_t i = 0; i < count && !r.failed; ++i) {
        // An element type of 0 means each element carries its own type code before its value.
        int t = elemType == 0 ? r.u16() : elemType;
        items.push_back(read_value(r, t, depth + 1));
      }
      if (r.failed) break;
      v.kind = K::Vector;
      v.vector = r.array(items);
      break;
    }
    case 0x12: {
      int64_t count = r.u32();
      v.kind = K::Map;
      v.map = read_properties(r, count, depth + 1);
      break;
    }
    case 0x13: {
      v.kind = K::UUID;
      // Sixteen raw bytes. A short read sets failed through have, and the value becomes None
      // below.
      if (r.have(16)) {
        std::memcpy(v.uuid.bytes, r.data + r.pos, 16);
        r.pos += 16;
      }
      break;
    }
    default: r.failed = true; break;
  }
  if (r.failed) v.kind = K::None;
  return v;
}

// The newest external-file entry with that id names the extension. Otherwise a name made from the
// key goes into the arena, e.g. key 7 gives "extension:7".
std::string_view extension_name(Reader& r, uint32_t key) {
  for (auto it = r.externals.rbegin(); it != r.externals.rend(); ++it)
    if (it->id == key) return it->name;
  char text[32];
  int n = std::snprintf(text, sizeof text, "extension:%u", key);
  Ase_Array<char> copy = r.array(text, n);
  return {copy.data, (size_t)copy.count};
}

// Flag bit 1 adds a text, bit 2 a colour and bit 4 property maps. The map with key 0 is the item's
// own properties; other keys become named extensions, and a repeated name replaces the earlier
// properties.
Ase_User_Data read_user_data(Reader& r, int64_t chunkEnd) {
  Ase_User_Data user;
  uint32_t flags = r.u32();
  if (flags & 1) user.text = r.string();
  if (flags & 2) {
    for (uint8_t& c : user.color) c = r.u8();
    user.has_color = true;
  }
  if (flags & 4) {
    r.u32();  // total size of the maps
    int64_t maps = r.u32();
    std::vector<Ase_Extension> extensions;
    // The loop also stops once the cursor has passed the chunk's end.
    for (int64_t m = 0; m < maps && !r.failed && r.pos <= chunkEnd; ++m) {
      uint32_t key = r.u32();
      int64_t count = r.u32();
      Ase_Array<Ase_Property> props = read_properties(r, count, 0);
      if (r.failed) break;
      if (key == 0) {
        user.properties = props;
        continue;
      }
      std::string_view name = extension_name(r, key);
      auto same = std::find_if(extensions.begin(), extensions.end(),
                               [&](const Ase_Extension& e) { return e.name == name; });
      if (same != extensions.end()) same->properties = props;
      else extensions.push_back({name, props});
    }
    user.extensions = r.array(extensions);
  }
  return user;
}

// Precedence: an open tag cursor hands the data to tags in order, then an open tileset cursor to
// the tileset and its tiles, else the pending target. The pending target takes only one chunk; any
// later one is dropped.
void attach_user_data(Reader& r, const Ase_User_Data& user) {
  if (r.tagCursor >= 0 && r.tagCursor < (int64_t)r.tags.size()) {
    r.tags[(size_t)r.tagCursor++].user = user;
    return;
  }
  if (r.tilesetCursor >= 0 && r.tilesetCursor < (int64_t)r.tilesets.size()) {
    TilesetBuild& ts = r.tilesets[(size_t)r.tilesetCursor];
    // The first chunk after a tileset goes to the tileset itself (counter -1), the next ones to
    // tiles 0, 1, 2, and so on.
    if (r.tileCounter < 0) {
      ts.tileset.user = user;
    } else {
      if ((int64_t)ts.tileUser.size() <= r.tileCounter) ts.tileUser.resize((size_t)r.tileCounter + 1);
      ts.tileUser[(size_t)r.tileCounter] = user;
    }
    ++r.tileCounter;
    return;
  }
  UserTarget& t = r.pending;
  switch (t.kind) {
    case UserTarget::Kind::None: return;
    case UserTarget::Kind::Document: r.doc->user = user; break;
    case UserTarget::Kind::Layer: r.layers[(size_t)t.index].user = user; break;
    case UserTarget::Kind::Slice: r.slices[(size_t)t.index].user = user; break;
    case UserTarget::Kind::Cel: r.frames[(size_t)t.frame].cels[(size_t)t.index].user = user; break;
  }
  t.kind = UserTarget::Kind::None;
}

// Closes the tag and tileset cursors so that the next user data goes to this target and not to an
// earlier tag or tileset.
void set_target(Reader& r, UserTarget::Kind kind, int64_t index = 0, int64_t frame = 0) {
  r.pending = {kind, index, frame};
  r.tagCursor = -1;
  r.tilesetCursor = -1;
}

// --- Chunks -------------------------------------------------------------------------

void read_layer(Reader& r) {
  // Reads a layer. Its parent is the group that was last seen one nesting level up.
  Ase_Layer layer;
  layer.flags = r.u16();
  layer.kind = (Ase_Layer_Kind)r.u16();
  layer.child_level = r.u16();
  r.u16();
  r.u16();
  layer.blend = (Ase_Blend)r.u16();
  uint8_t opacity = r.u8();
  r.skip(3);
  layer.name = r.string();
  if (layer.kind == Ase_Layer_Kind::Tilemap) layer.tileset = r.u32();
  if (r.doc->flags & ASE_HEADER_LAYER_UUIDS) {
    if (r.have(16)) {
      std::memcpy(layer.uuid.bytes, r.data + r.pos, 16);
      r.pos += 16;
    }
  }
  // A background layer is always drawn Normal and opaque, whatever the file declares.
  if (layer.flags & ASE_LAYER_BACKGROUND) {
    layer.blend = Ase_Blend::Normal;
    layer.opacity = 255;
  } else {
    layer.opacity = (r.doc->flags & ASE_HEADER_LAYER_OPACITY) ? opacity : 255;
  }
  if (layer.kind == Ase_Layer_Kind::Group && !(r.doc->flags & ASE_HEADER_COMPOSE_GROUPS)) {
    layer.blend = Ase_Blend::Normal;
    layer.opacity = 255;
  }
  int64_t level = layer.child_level;
  // For example, a group at level 0 with index 2, followed by a layer at level 1, gives the layer
  // parent 2. A level with no recorded group gives -1.
  layer.parent = level > 0 && (int64_t)r.groupStack.size() >= level ? r.groupStack[(size_t)level - 1] : -1;
  int64_t index = (int64_t)r.layers.size();
  if (layer.kind == Ase_Layer_Kind::Group) {
    // Records this group as the current one at its level, replacing the group that was there
    // before.
    if ((int64_t)r.groupStack.size() <= level) r.groupStack.resize((size_t)level + 1, -1);
    r.groupStack[(size_t)level] = index;
  }
  if (!r.charge(sizeof(Ase_Layer))) return;
  r.layers.push_back(layer);
  set_target(r, UserTarget::Kind::Layer, index);
}

// Reads a cel; false with the cel's own failure (the message names the layer).
bool read_cel(Reader& r, int64_t frameIndex, int64_t chunkEnd) {
  Ase_Cel cel;
  cel.layer = r.u16();
  cel.x = r.i16();
  cel.y = r.i16();
  cel.opacity = r.u8();
  cel.kind = (Ase_Cel_Kind)r.u16();
  cel.z_index = r.i16();
  r.skip(5);
  int64_t bpp = Ase_BytesPerPixel(r.doc->depth);
  // Compressed data runs from the cursor to the chunk's end; the length is 0 once the cursor has
  // passed that end.
  auto stream = [&](const uint8_t** src) -> int64_t {
    *src = r.data + r.pos;
    return r.pos < chunkEnd ? chunkEnd - r.pos : 0;
  };
  switch (cel.kind) {
    case Ase_Cel_Kind::Raw: {
      cel.w = r.u16();
      cel.h = r.u16();
      int64_t n = cel.w * cel.h * bpp;  // at most 65535² × 4: no overflow
      if (!r.have(n)) break;            // failed: cut short, nothing allocated
      cel.pixels = r.bytes(n);
      break;
    }
    case Ase_Cel_Kind::Linked: {
      cel.linked = r.u16();
      // Takes the size, pixels and tiles of the same layer's cel in the linked frame, if that
      // frame has been started. The arena memory is shared, not copied, and with several matches
      // the last one wins.
      if (cel.linked < (int64_t)r.frames.size()) {
        for (const Ase_Cel& other : r.frames[(size_t)cel.linked].cels) {
          if (other.layer != cel.layer) continue;
          cel.w = other.w;
          cel.h = other.h;
          cel.pixels = other.pixels;
          cel.tiles = other.tiles;
        }
      }
      break;
    }
    case Ase_Cel_Kind::Compressed: {
      cel.w = r.u16();
      cel.h = r.u16();
      const uint8_t* src;
      int64_t len = stream(&src);
      // The expected size is w × h × bytes per pixel; a stream that decodes to any other size
      // fails the cel.
      if (r.failed || !r.inflate(src, len, cel.w * cel.h * bpp, &cel.pixels)) return false;
      break;
    }
    case Ase_Cel_Kind::Compressed_Tilemap: {
      cel.w = r.u16();
      cel.h = r.u16();
      int64_t bits = r.u16();
      uint32_t maskIndex = r.u32(), maskX = r.u32(), maskY = r.u32(), maskD = r.u32();
      r.skip(10);
      // Bytes per tile taken from the bit count, at least 1; only the first 4 of them are read.
      // For example, 32 bits give 4.
      int64_t perTile = std::max<int64_t>(bits / 8, 1);
      int64_t tiles = cel.w * cel.h, tileBytes = 0, rawBytes = 0;
      if (!mul_checked(tiles, (int64_t)sizeof(Ase_Tile), &tileBytes) || !mul_checked(tiles, perTile, &rawBytes) ||
          tileBytes > ASE_MAX_BUFFER)
        return false;
      const uint8_t* src;
      int64_t len = stream(&src);
      Ase_Array<uint8_t> raw;
      if (r.failed || !r.inflate(src, len, rawBytes, &raw)) return false;
      std::vector<Ase_Tile> out((size_t)tiles);
      // The index is masked, then shifted down by the mask's lowest set bit. A flip is set only
      // when all of its mask bits are set, and never when its mask is 0.
      int shift = maskIndex ? __builtin_ctz(maskIndex) : 0;
      int width = (int)std::min<int64_t>(perTile, 4);
      for (int64_t n = 0; n < tiles; ++n) {
        const uint8_t* p = raw.data + n * perTile;  // inside: raw holds tiles × perTile bytes
        uint32_t v = 0;
        for (int b = 0; b < width; ++b) v |= (uint32_t)p[b] << (8 * b);
        Ase_Tile& t = out[(size_t)n];
        t.index = maskIndex ? (v & maskIndex) >> shift : 0;
        t.xflip = maskX && (v & maskX) == maskX;
        t.yflip = maskY && (v & maskY) == maskY;
        t.dflip = maskD && (v & maskD) == maskD;
      }
      cel.tiles = r.array(out);
      break;
    }
    default: return false;
  }
  // A refused charge still returns true: charge marked the budget exhausted, and ase_read reports
  // that as out of memory.
  if (!r.charge(sizeof(Ase_Cel))) return true;
  FrameBuild& frame = r.frames[(size_t)frameIndex];
  frame.cels.push_back(cel);
  r.lastCelFrame = frameIndex;
  r.lastCelIndex = (int64_t)frame.cels.size() - 1;
  // Later cel-extra and user-data chunks now apply to this cel.
  set_target(r, UserTarget::Kind::Cel, r.lastCelIndex, frameIndex);
  return true;
}

// The four bounds are always consumed. They are stored only when flag bit 1 is set and a cel has
// been read.
void read_cel_extra(Reader& r) {
  uint32_t flags = r.u32();
  float b[4];
  for (float& f : b) f = r.fixed();
  if (r.lastCelFrame < 0 || !(flags & 1)) return;
  Ase_Cel& cel = r.frames[(size_t)r.lastCelFrame].cels[(size_t)r.lastCelIndex];
  cel.precise = true;
  std::memcpy(cel.precise_bounds, b, sizeof b);
}

void read_color_profile(Reader& r) {
  Ase_Color_Profile p;
  p.kind = r.u16();
  p.flags = r.u16();
  p.gamma = r.fixed();
  r.skip(8);
  // Embedded profile bytes are read only for kind 2. A later profile chunk replaces an earlier
  // one.
  if (p.kind == 2) p.icc = r.bytes(r.u32());
  r.doc->color_profile = p;
}

void read_external_files(Reader& r) {
  int64_t count = r.u32();
  r.skip(8);
  for (int64_t i = 0; i < count && !r.failed; ++i) {
    Ase_External_File f;
    f.id = r.u32();
    f.kind = r.u8();
    r.skip(7);
    f.name = r.string();
    // An entry whose name could not be read is not kept.
    if (r.failed || !r.charge(sizeof f)) break;
    r.externals.push_back(f);
  }
}

void read_mask(Reader& r) {
  Ase_Mask m;
  m.x = r.i16();
  m.y = r.i16();
  m.w = r.u16();
  m.h = r.u16();
  r.skip(8);
  m.name = r.string();
  // Mask rows are padded to whole bytes: width 10 and height 3 give 2 × 3 = 6 bytes.
  m.bits = r.bytes((m.w + 7) / 8 * m.h);
  if (r.charge(sizeof m)) r.masks.push_back(m);
}

void read_tags(Reader& r) {
  int64_t count = r.u16();
  r.skip(8);
  int64_t first = (int64_t)r.tags.size();
  for (int64_t i = 0; i < count && !r.failed; ++i) {
    Ase_Tag t;
    t.from = r.u16();
    t.to = r.u16();
    t.direction = (Ase_Direction)r.u8();
    t.repeats = r.u16();
    r.skip(6);
    for (uint8_t& c : t.color) c = r.u8();
    r.skip(1);
    t.name = r.string();
    // The tag's colour becomes its user colour with alpha 255, so a tag without a user-data chunk
    // still has a colour.
    t.user.color[0] = t.color[0];
    t.user.color[1] = t.color[1];
    t.user.color[2] = t.color[2];
    t.user.color[3] = 255;
    t.user.has_color = true;
    if (r.failed || !r.charge(sizeof t)) break;
    r.tags.push_back(t);
  }
  r.pending.kind = UserTarget::Kind::None;
  // The user-data chunks that follow go to this chunk's tags in order, starting at its first tag.
  r.tagCursor = first;
  r.tilesetCursor = -1;
}

// How long a palette may grow: real palettes stay far below this, and a
// longer one would need its entries in the bytes that are left.
int64_t palette_limit(const Reader& r) { return std::max<int64_t>(65536, r.left()); }

// Never shrinks the palette; only the added entries are charged.
bool grow_palette(Reader& r, int64_t length) {
  if (length <= (int64_t)r.palette.size()) return true;
  if (length > palette_limit(r) ||
      !r.charge((length - (int64_t)r.palette.size()) * (int64_t)sizeof(Ase_Palette_Entry))) {
    r.failed = true;
    return false;
  }
  r.palette.resize((size_t)length);
  return true;
}

// Entries with an index outside the palette's size are read but dropped.
void read_palette(Reader& r, int64_t frameIndex) {
  int64_t newSize = r.u32();
  int64_t first = r.u32(), last = r.u32();
  r.skip(8);
  if (!grow_palette(r, newSize)) return;
  for (int64_t i = first; i <= last && !r.failed; ++i) {
    uint16_t flags = r.u16();
    Ase_Palette_Entry e;
    for (uint8_t& c : e.color) c = r.u8();
    if (flags & 1) e.name = r.string();
    if (!r.failed && i < (int64_t)r.palette.size()) r.palette[(size_t)i] = e;
  }
  r.newPaletteSeen = true;
  // Only a palette in frame 0 passes the following user data to the document.
  set_target(r, frameIndex == 0 ? UserTarget::Kind::Document : UserTarget::Kind::None);
}

// Each packet skips ahead by a count of entries, then sets a run of entries, where a run of 0
// means 256. Six-bit components are scaled up: 63 gives 255 and 32 gives 129.
void read_old_palette(Reader& r, bool sixBit) {
  if (r.newPaletteSeen) return;
  int64_t packets = r.u16();
  int64_t index = 0;
  for (int64_t p = 0; p < packets && !r.failed; ++p) {
    index += r.u8();
    int64_t count = r.u8();
    if (count == 0) count = 256;
    for (int64_t c = 0; c < count && !r.failed; ++c) {
      uint8_t rgb[3];
      for (uint8_t& v : rgb) {
        int comp = r.u8();
        v = (uint8_t)(sixBit ? comp * 255 / 63 : comp);
      }
      if (r.failed || !grow_palette(r, index + 1)) break;
      r.palette[(size_t)index] = {{rgb[0], rgb[1], rgb[2], 255}, {}};
      ++index;
    }
  }
}

// Reads a slice and its keys. The centre and pivot fields are present only when their flags say
// so.
void read_slice(Reader& r) {
  Ase_Slice s;
  int64_t count = r.u32();
  uint32_t flags = r.u32();
  s.nine_patch = flags & 1;
  s.has_pivot = flags & 2;
  r.skip(4);
  s.name = r.string();
  std::vector<Ase_Slice_Key> keys;
  for (int64_t i = 0; i < count && !r.failed; ++i) {
    Ase_Slice_Key k;
    k.frame = r.u32();
    k.x = r.i32();
    k.y = r.i32();
    k.w = r.u32();
    k.h = r.u32();
    if (s.nine_patch) {
      k.center[0] = r.i32();
      k.center[1] = r.i32();
      k.center[2] = r.u32();
      k.center[3] = r.u32();
    }
    if (s.has_pivot) {
      k.pivot[0] = r.i32();
      k.pivot[1] = r.i32();
    }
    if (r.failed) break;
    keys.push_back(k);
  }
  s.keys = r.array(keys);
  if (!r.charge(sizeof s)) return;
  r.slices.push_back(s);
  set_target(r, UserTarget::Kind::Slice, (int64_t)r.slices.size() - 1);
}

// Reads a tileset; false when its embedded tiles cannot be read.
bool read_tileset(Reader& r, std::string_view* name) {
  Ase_Tileset t;
  t.id = r.u32();
  t.flags = r.u32();
  t.count = r.u32();
  t.tile_w = r.u16();
  t.tile_h = r.u16();
  t.base_index = r.i16();
  r.skip(14);
  t.name = *name = r.string();
  if (t.flags & 1) {
    t.external = true;
    uint32_t fileId = r.u32();
    t.external_id = r.u32();
    for (auto it = r.externals.rbegin(); it != r.externals.rend(); ++it) {
      if (it->id == fileId) {
        t.external_file = it->name;
        break;
      }
    }
  }
  if (t.flags & 2) {
    int64_t len = r.u32();
    // The return value is true because have already set failed, and ase_read reports the chunk as
    // cut short.
    if (!r.have(len)) return true;  // cut short: the chunk fails as such
    const uint8_t* src = r.data + r.pos;
    r.pos += len;
    // A tileset's size is the product of four file fields: checked, never wrapped.
    int64_t n = 0;
    // The expected pixel bytes are tile_w × tile_h × count × bytes per pixel, and any overflow
    // fails the tileset.
    if (!mul_checked(t.tile_w * t.tile_h, t.count, &n) || !mul_checked(n, Ase_BytesPerPixel(r.doc->depth), &n) ||
        !r.inflate(src, len, n, &t.pixels))
      return false;
  }
  if (!r.charge(sizeof(TilesetBuild))) return true;
  r.tilesets.push_back({t, {}});
  r.pending.kind = UserTarget::Kind::None;
  r.tagCursor = -1;
  // Following user data goes to this tileset, then to its tiles in order.
  r.tilesetCursor = (int64_t)r.tilesets.size() - 1;
  r.tileCounter = -1;
  return true;
}

// Message text is cut at 511 characters.
__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

// Parses the whole file; an empty text on success, else the failure.
std::string ase_read(Reader& r) {
  Ase_Document* doc = r.doc;
  if (r.size < 128) return "not an Aseprite file (too short)";
  r.u32();
  if (r.u16() != 0xA5E0) return "not an Aseprite file (bad magic number)";
  int64_t frameCount = r.u16();
  doc->width = r.u16();
  doc->height = r.u16();
  int depth = r.u16();
  if (depth != 8 && depth != 16 && depth != 32) return format("unsupported colour depth %d", depth);
  doc->depth = (Ase_Depth)depth;
  doc->flags = r.u32();
  r.speed = r.u16();
  r.skip(8);
  doc->transparent_index = r.u8();
  r.skip(3);
  doc->color_count = r.u16();
  // A colour count of 0 is read as 256.
  if (doc->color_count == 0) doc->color_count = 256;
  int64_t pw = r.u8(), ph = r.u8();
  // The pixel ratio is stored only when both of its parts are nonzero.
  if (pw && ph) {
    doc->pixel_ratio[0] = pw;
    doc->pixel_ratio[1] = ph;
  }
  doc->grid[0] = r.i16();
  doc->grid[1] = r.i16();
  doc->grid[2] = r.u16();
  doc->grid[3] = r.u16();
  // Chunks start after the fixed 128-byte header, however much of it was read.
  r.pos = 128;

  for (int64_t i = 0; i < frameCount; ++i) {
    int64_t frameStart = r.pos;
    r.failed = false;
    int64_t frameBytes = r.u32();
    uint16_t magic = r.u16();
    if (r.failed || magic != 0xF1FA) return format("frame %d: bad frame magic number", (int)i);
    // A frame smaller than its header would have the next frame start inside
    // this one and read the same chunks again, as often as the count says.
    if (frameBytes < 16) return format("frame %d: declared size %d is under its 16-byte header", (int)i, (int)frameBytes);
    int64_t oldCount = r.u16();
    int64_t duration = r.u16();
    r.skip(2);
    int64_t newCount = r.u32();
    // The newer 32-bit chunk count is used unless it is 0.
    int64_t chunks = newCount ? newCount : oldCount;
    if (!r.charge(sizeof(FrameBuild))) return "out of memory";
    // A frame whose duration is 0 takes the header's speed.
    r.frames.push_back({duration ? duration : r.speed, {}});
    for (int64_t c = 0; c < chunks; ++c) {
      int64_t chunkStart = r.pos;
      r.failed = false;
      int64_t chunkSize = r.u32();
      int type = r.u16();
      // The chunk must fit in the file, with a size of at least its 6-byte header.
      if (r.failed || chunkSize < 6 || chunkSize > r.size - chunkStart) return format("frame %d: broken chunk", (int)i);
      int64_t chunkEnd = chunkStart + chunkSize;
      if (!r.charge(CHUNK_COST)) return "out of memory";
      switch (type) {
        case 0x0004: read_old_palette(r, false); break;
        case 0x0011: read_old_palette(r, true); break;
        case 0x2004: read_layer(r); break;
        case 0x2005: {
          // Peeks at the cel's layer number for the message without moving the cursor.
          int64_t layer = r.size - r.pos >= 2 ? (r.data[r.pos] | r.data[r.pos + 1] << 8) : 0;
          if (!read_cel(r, i, chunkEnd)) return format("frame %d: a cel of layer %d can't be read", (int)i, (int)layer);
          break;
        }
        case 0x2006: read_cel_extra(r); break;
        case 0x2007: read_color_profile(r); break;
        case 0x2008: read_external_files(r); break;
        case 0x2016: read_mask(r); break;
        case 0x2018: read_tags(r); break;
        case 0x2019: read_palette(r, i); break;
        case 0x2020: {
          Ase_User_Data user = read_user_data(r, chunkEnd);
          if (!r.failed) attach_user_data(r, user);
          break;
        }
        case 0x2022: read_slice(r); break;
        case 0x2023: {
          std::string_view name;
          if (!read_tileset(r, &name))
            return format("tileset \"%.*s\" can't be read", (int)std::min<size_t>(name.size(), 200), name.data());
          break;
        }
        default: break;
      }
      if (r.exhausted) return "out of memory";
      if (r.failed) return format("frame %d: a chunk is cut short", (int)i);
      // The next chunk starts at the declared end, however many bytes the chunk's reader consumed.
      r.pos = chunkEnd;
    }
    if (frameBytes > r.size - frameStart) return format("frame %d is cut short", (int)i);
    // The frame's declared size must cover every chunk that was read.
    if (frameStart + frameBytes < r.pos) return format("frame %d: declared size ends before its last chunk", (int)i);
    r.pos = frameStart + frameBytes;
  }
  // The document always gets at least one palette entry.
  if (r.palette.empty()) r.palette.push_back({});

  // Everything gathered moves into the arena in one go.
  std::vector<Ase_Frame> frames(r.frames.size());
  // Each frame's cels move into the arena. These copies are charged too, and a refusal shows up in
  // the check below.
  for (size_t f = 0; f < frames.size(); ++f) frames[f] = {r.frames[f].duration, r.array(r.frames[f].cels)};
  std::vector<Ase_Tileset> tilesets(r.tilesets.size());
  for (size_t t = 0; t < tilesets.size(); ++t) {
    tilesets[t] = r.tilesets[t].tileset;
    tilesets[t].tile_user = r.array(r.tilesets[t].tileUser);
  }
  doc->frames = r.array(frames);
  doc->layers = r.array(r.layers);
  doc->tags = r.array(r.tags);
  doc->slices = r.array(r.slices);
  doc->palette = r.array(r.palette);
  doc->tilesets = r.array(tilesets);
  doc->external_files = r.array(r.externals);
  doc->masks = r.array(r.masks);
  if (r.exhausted || r.failed) return "out of memory";
  return {};
}

}  // namespace

// The document is returned only on success. The error text and the largest request are set in
// every case.
Ase_Load_Result Ase_Load(std::string_view bytes) {
  Ase_Load_Result result;
  auto doc = std::make_unique<Ase_Document>();
  // The arena is reserved before reading starts; if that fails, the load is reported as out of
  // memory.
  if (!Arena_Reserve(&doc->arena, 0x100000)) {
    result.error = "out of memory";
    return result;
  }
  Reader r;
  r.data = reinterpret_cast<const uint8_t*>(bytes.data());
  r.size = (int64_t)bytes.size();
  r.doc = doc.get();
  result.error = ase_read(r);
  result.largest_request = r.largestRequest;
  if (result.error.empty()) result.doc = std::move(doc);
  return result;
}

void Ase_Destroy(Ase_Document* doc) { delete doc; }

// The index of the first layer with that name, or -1, also for a nil document.
int64_t Ase_FindLayer(const Ase_Document* doc, std::string_view name) {
  for (int64_t i = 0; doc && i < doc->layers.count; ++i)
    if (doc->layers[i].name == name) return i;
  return -1;
}

int64_t Ase_FindTag(const Ase_Document* doc, std::string_view name) {
  for (int64_t i = 0; doc && i < doc->tags.count; ++i)
    if (doc->tags[i].name == name) return i;
  return -1;
}

const Ase_Slice* Ase_FindSlice(const Ase_Document* doc, std::string_view name) {
  for (int64_t i = 0; doc && i < doc->slices.count; ++i)
    if (doc->slices[i].name == name) return &doc->slices[i];
  return nullptr;
}

// The last key in the list whose frame is at or before `frame`. With keys at frames 0, 5 and 9,
// frame 7 gives the key at 5. The result is nil when every key is later.
const Ase_Slice_Key* Ase_SliceKeyAt(const Ase_Slice* slice, int64_t frame) {
  const Ase_Slice_Key* key = nullptr;
  if (slice)
    for (const Ase_Slice_Key& k : slice->keys)
      if (k.frame <= frame) key = &k;
  return key;
}
