/*
 * Builds files in memory from the inside out: each chunk builder encodes its fields with Bytes and
 * wraps them with Chunk, tests put those strings in a Frame's chunks, and File::Write joins each
 * frame behind a 16-byte frame header and puts a 128-byte file header in front. Both headers count
 * bytes only after the pieces they cover exist, so the sizes follow the real content. When a test
 * sets byteCount, frameCount or oldCountOnly, the written counts differ from the content. Bytes
 * written through extra go inside the frame but are not counted as a chunk.
 */
#pragma once
// Writes small Aseprite files for tests and benchmarks: the header, frames
// and every chunk kind the reader handles, with zlib streams made by
// compress2. Chunks are built as byte strings so that tests can also write
// broken ones.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ase_test {

// Little-endian bytes.
struct Bytes {
  // Holds the output in the order it was appended. Every writer returns *this so fields can be
  // chained.
  std::string s;
  Bytes& u8(uint32_t v) {
    s.push_back((char)(v & 0xFF));
    return *this;
  }
  // Writes the low byte first, so 0x1234 becomes 0x34 then 0x12. The wider writers are built from
  // this one and are also little-endian.
  Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
  // Keeps the low 16 bits of the two's complement value, so -2 is written as 0xFE 0xFF.
  Bytes& i16(int32_t v) { return u16((uint32_t)v & 0xFFFF); }
  Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& i32(int32_t v) { return u32((uint32_t)v); }
  Bytes& u64(uint64_t v) { return u32((uint32_t)v).u32((uint32_t)(v >> 32)); }
  Bytes& zeros(size_t n) {
    s.append(n, '\0');
    return *this;
  }
  // Writes a 16-bit length and then the raw bytes, with no terminator.
  Bytes& str(const std::string& text) {
    u16((uint32_t)text.size());
    s += text;
    return *this;
  }
  Bytes& raw(const std::string& bytes) {
    s += bytes;
    return *this;
  }
};

// compressBound gives the worst-case size for the buffer. compress2 replaces size with the real
// compressed length, which the resize then keeps.
inline std::string Zlib(const std::string& data, int level = 6) {
  uLongf size = compressBound((uLong)data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            (uLong)data.size(), level);
  out.resize(size);
  return out;
}

// A chunk: size, type, body.
inline std::string Chunk(uint16_t type, const std::string& body) {
  // The size field also counts its own 4 bytes and the 2-byte type. A 10-byte body is therefore
  // declared as 16.
  return Bytes().u32((uint32_t)body.size() + 6).u16(type).raw(body).s;
}

struct Frame {
  uint16_t duration = 100;
  std::vector<std::string> chunks;
  bool oldCountOnly = false;  // leave the new chunk count 0
  int64_t byteCount = -1;     // declared size; -1: the real one
  std::string extra;          // bytes after the chunks, inside the frame
};

struct File {
  uint16_t width = 4, height = 4, depth = 32;
  uint32_t flags = 1;  // layer opacity is valid
  uint16_t speed = 100;
  uint8_t transparent = 0;
  uint16_t colors = 0;
  uint8_t pixelW = 1, pixelH = 1;
  int16_t gridX = 0, gridY = 0;
  uint16_t gridW = 16, gridH = 16;
  std::vector<Frame> frames;
  int64_t frameCount = -1;  // declared frame count; -1: the real one

  // Returns a reference into frames. A later push_back can reallocate the vector, so use the
  // returned reference before adding another frame.
  Frame& AddFrame(uint16_t duration = 100) {
    frames.push_back({});
    frames.back().duration = duration;
    return frames.back();
  }

  std::string Write() const {
    std::string body;
    for (const Frame& f : frames) {
      std::string chunks;
      for (const std::string& c : f.chunks) chunks += c;
      chunks += f.extra;
      // 16 is the frame header: size 4, magic 2, old count 2, duration 2, reserved 2, new count 4.
      uint32_t size = f.byteCount >= 0 ? (uint32_t)f.byteCount : (uint32_t)(16 + chunks.size());
      uint32_t n = (uint32_t)f.chunks.size();
      Bytes h;
      // The 16-bit count is capped at 0xFFFF. The 32-bit count holds the full number unless
      // oldCountOnly leaves it 0.
      h.u32(size).u16(0xF1FA).u16(n > 0xFFFF ? 0xFFFF : n).u16(f.duration).zeros(2).u32(f.oldCountOnly ? 0 : n);
      body += h.s + chunks;
    }
    Bytes head;
    // The declared file size is the 128-byte header plus every frame's bytes.
    head.u32((uint32_t)(128 + body.size())).u16(0xA5E0);
    head.u16(frameCount >= 0 ? (uint32_t)frameCount : (uint32_t)frames.size());
    head.u16(width).u16(height).u16(depth).u32(flags).u16(speed).zeros(8).u8(transparent).zeros(3).u16(colors);
    head.u8(pixelW).u8(pixelH).i16(gridX).i16(gridY).u16(gridW).u16(gridH);
    // The fields written so far take 44 bytes, so 84 zero bytes fill the header up to 128.
    head.zeros(128 - head.s.size());
    return head.s + body;
  }
};

// --- Chunks ---------------------------------------------------------------------

inline std::string Layer(const std::string& name, uint16_t flags = 1, uint16_t kind = 0, uint16_t level = 0,
                         uint16_t blend = 0, uint8_t opacity = 255, uint32_t tileset = 0,
                         const std::string& uuid = "") {
  Bytes b;
  // Opacity is followed by three reserved bytes and then the length-prefixed name.
  b.u16(flags).u16(kind).u16(level).u16(0).u16(0).u16(blend).u8(opacity).zeros(3).str(name);
  // Only kind 2, a tilemap layer, carries a tileset index. The tests build tilemap layers as
  // Layer(name, 1, 2, ...).
  if (kind == 2) b.u32(tileset);
  b.raw(uuid);
  return Chunk(0x2004, b.s);
}

// Writes the 16-byte part shared by every cel: layer 2, x 2, y 2, opacity 1, kind 2, z 2, reserved
// 5. The caller appends the body for its kind.
inline Bytes CelHead(uint16_t layer, int16_t x, int16_t y, uint8_t opacity, uint16_t kind, int16_t z = 0) {
  Bytes b;
  b.u16(layer).i16(x).i16(y).u8(opacity).u16(kind).i16(z).zeros(5);
  return b;
}

inline std::string CelRaw(uint16_t layer, int16_t x, int16_t y, uint16_t w, uint16_t h, const std::string& pixels,
                          uint8_t opacity = 255, int16_t z = 0) {
  // Kind 0 stores the pixels uncompressed after width and height.
  return Chunk(0x2005, CelHead(layer, x, y, opacity, 0, z).u16(w).u16(h).raw(pixels).s);
}

inline std::string CelZ(uint16_t layer, int16_t x, int16_t y, uint16_t w, uint16_t h, const std::string& pixels,
                        uint8_t opacity = 255, int16_t z = 0) {
  // Kind 2 stores the same pixels as one zlib stream.
  return Chunk(0x2005, CelHead(layer, x, y, opacity, 2, z).u16(w).u16(h).raw(Zlib(pixels)).s);
}

inline std::string CelLinked(uint16_t layer, uint16_t frame) {
  // Kind 1 stores only the frame whose cel this one reuses.
  return Chunk(0x2005, CelHead(layer, 0, 0, 255, 1).u16(frame).s);
}

// Tile values of `bits` bits each (8, 16 or 32).
inline std::string CelTiles(uint16_t layer, int16_t x, int16_t y, uint16_t w, uint16_t h, uint16_t bits,
                            const std::vector<uint32_t>& values, uint32_t indexMask = 0x1FFFFFFF,
                            uint32_t xMask = 0x20000000, uint32_t yMask = 0x40000000, uint32_t dMask = 0x80000000) {
  Bytes raw;
  for (uint32_t v : values) {
    if (bits == 8) raw.u8(v);
    else if (bits == 16) raw.u16(v);
    else raw.u32(v);
  }
  Bytes b = CelHead(layer, x, y, 255, 3);
  // Kind 3 writes the size, bits per tile and the four masks, then 10 reserved bytes and the zlib
  // tile data. With 8 or 16 bits, u8 and u16 keep only the low bits of each value.
  b.u16(w).u16(h).u16(bits).u32(indexMask).u32(xMask).u32(yMask).u32(dMask).zeros(10).raw(Zlib(raw.s));
  return Chunk(0x2005, b.s);
}

inline std::string CelExtra(uint32_t flags, int32_t x, int32_t y, int32_t w, int32_t h) {
  return Chunk(0x2006, Bytes().u32(flags).i32(x).i32(y).i32(w).i32(h).zeros(16).s);
}

inline std::string ColorProfile(uint16_t kind, uint16_t flags, int32_t gamma, const std::string& icc = "") {
  Bytes b;
  b.u16(kind).u16(flags).i32(gamma).zeros(8);
  // Only kind 2 carries ICC data, with a 32-bit length in front.
  if (kind == 2) b.u32((uint32_t)icc.size()).raw(icc);
  return Chunk(0x2007, b.s);
}

struct External {
  uint32_t id;
  uint8_t kind;
  std::string name;
};
inline std::string ExternalFiles(const std::vector<External>& files) {
  Bytes b;
  b.u32((uint32_t)files.size()).zeros(8);
  // Each entry is id, kind, 7 reserved bytes and a length-prefixed name.
  for (const External& f : files) b.u32(f.id).u8(f.kind).zeros(7).str(f.name);
  return Chunk(0x2008, b.s);
}

inline std::string Mask(int16_t x, int16_t y, uint16_t w, uint16_t h, const std::string& name, const std::string& bits) {
  return Chunk(0x2016, Bytes().i16(x).i16(y).u16(w).u16(h).zeros(8).str(name).raw(bits).s);
}

struct Tag {
  uint16_t from, to;
  uint8_t direction;
  uint16_t repeats;
  std::string name;
  uint8_t r = 0, g = 0, b = 0;
};
inline std::string Tags(const std::vector<Tag>& tags) {
  Bytes b;
  b.u16((uint32_t)tags.size()).zeros(8);
  for (const Tag& t : tags)
    b.u16(t.from).u16(t.to).u8(t.direction).u16(t.repeats).zeros(6).u8(t.r).u8(t.g).u8(t.b).zeros(1).str(t.name);
  return Chunk(0x2018, b.s);
}

struct PaletteEntry {
  uint8_t r, g, b, a;
  std::string name;  // written when not empty
};
inline std::string Palette(uint32_t size, uint32_t first, const std::vector<PaletteEntry>& entries) {
  Bytes b;
  // The third field is the last index written. For example, first 3 with two entries writes 4.
  b.u32(size).u32(first).u32(first + (uint32_t)entries.size() - 1).zeros(8);
  for (const PaletteEntry& e : entries) {
    // Flag 1 tells the reader that a name follows this entry's colour.
    b.u16(e.name.empty() ? 0 : 1).u8(e.r).u8(e.g).u8(e.b).u8(e.a);
    if (!e.name.empty()) b.str(e.name);
  }
  return Chunk(0x2019, b.s);
}

// One packet of `rgb` triples after skipping `skip` entries.
inline std::string OldPalette(uint16_t type, uint8_t skip, const std::vector<uint8_t>& rgb) {
  Bytes b;
  // Writes one packet. The colour count is rgb.size() / 3 stored in one byte.
  b.u16(1).u8(skip).u8((uint32_t)(rgb.size() / 3));
  for (uint8_t v : rgb) b.u8(v);
  return Chunk(type, b.s);
}

// A user-data chunk; `maps` is the body after the map count (key, count,
// properties), `mapCount` maps in it.
inline std::string UserData(const std::string* text, const uint8_t* rgba, uint32_t mapCount = 0,
                            const std::string& maps = "", bool withMaps = false) {
  Bytes b;
  // Bit 1 is text, bit 2 is colour and bit 4 is the property block. The block is written when
  // withMaps is set or when mapCount is nonzero.
  uint32_t flags = (text ? 1 : 0) | (rgba ? 2 : 0) | (withMaps || mapCount ? 4 : 0);
  b.u32(flags);
  if (text) b.str(*text);
  if (rgba) b.u8(rgba[0]).u8(rgba[1]).u8(rgba[2]).u8(rgba[3]);
  // The block size covers its own 4 bytes, the 4-byte map count and the map bytes.
  if (flags & 4) b.u32((uint32_t)maps.size() + 8).u32(mapCount).raw(maps);
  return Chunk(0x2020, b.s);
}
inline std::string UserText(const std::string& text) { return UserData(&text, nullptr); }

struct SliceKey {
  uint32_t frame;
  int32_t x, y;
  uint32_t w, h;
  int32_t cx = 0, cy = 0;
  uint32_t cw = 0, ch = 0;
  int32_t px = 0, py = 0;
};
inline std::string Slice(const std::string& name, bool ninePatch, bool pivot, const std::vector<SliceKey>& keys) {
  Bytes b;
  // Flag 1 adds the centre rectangle and flag 2 adds the pivot to every key, in that order after
  // the bounds.
  b.u32((uint32_t)keys.size()).u32((ninePatch ? 1 : 0) | (pivot ? 2 : 0)).zeros(4).str(name);
  for (const SliceKey& k : keys) {
    b.u32(k.frame).i32(k.x).i32(k.y).u32(k.w).u32(k.h);
    if (ninePatch) b.i32(k.cx).i32(k.cy).u32(k.cw).u32(k.ch);
    if (pivot) b.i32(k.px).i32(k.py);
  }
  return Chunk(0x2022, b.s);
}

// An embedded tileset; `count` tiles of tw × th pixels in `pixels`.
inline std::string Tileset(uint32_t id, uint32_t flags, uint32_t count, uint16_t tw, uint16_t th,
                           const std::string& name, const std::string& pixels, uint32_t externalFile = 0,
                           uint32_t externalId = 0) {
  Bytes b;
  b.u32(id).u32(flags).u32(count).u16(tw).u16(th).i16(1).zeros(14).str(name);
  // Flag 1 adds the external file and id. Flag 2 adds the embedded pixels as a length-prefixed
  // zlib stream.
  if (flags & 1) b.u32(externalFile).u32(externalId);
  if (flags & 2) {
    std::string z = Zlib(pixels);
    b.u32((uint32_t)z.size()).raw(z);
  }
  return Chunk(0x2023, b.s);
}

// Pixels of one colour (RGBA bytes) repeated.
inline std::string Fill(size_t count, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  std::string out;
  out.reserve(count * 4);
  // Writes count pixels as r, g, b, a bytes. These match the 32-bit RGBA pixels the raw and
  // compressed cels expect.
  for (size_t i = 0; i < count; ++i) {
    out.push_back((char)r);
    out.push_back((char)g);
    out.push_back((char)b);
    out.push_back((char)a);
  }
  return out;
}

// Property bytes: name, type, value.
inline std::string Prop(const std::string& name, uint16_t type, const std::string& value) {
  // The value must already be encoded for the given type. Only the name and type are encoded here.
  return Bytes().str(name).u16(type).raw(value).s;
}

}  // namespace ase_test
