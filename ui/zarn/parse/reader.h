// Bounds-checked big-endian reading of font tables. Every byte the font
// parsers look at goes through a Reader or a slice handed out by find_table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Returns the Parse_Error of expr from the enclosing function unless it is None.
#define ZARN_TRY(expr)                                                 \
  do {                                                                 \
    if (::zarn::Parse_Error e_ = (expr); e_ != ::zarn::Parse_Error::None) return e_; \
  } while (0)

namespace zarn {

using Bytes = std::span<const uint8_t>;

enum class Parse_Error : uint8_t {
  None = 0,
  Out_Of_Memory = 1,
  Malformed = 2,
  Unsupported = 3,
  Table_Missing = 4,
  Invalid_Glyph = 5,
};

struct Reader {
  Bytes data;
  size_t pos = 0;

  size_t remaining() const { return pos <= data.size() ? data.size() - pos : 0; }
  // Moves the cursor forward; fails (cursor unchanged) when fewer bytes remain.
  Parse_Error skip(size_t count);
  // Moves the cursor to an absolute offset within data (the end included).
  Parse_Error seek(size_t offset);
};

// Reads N bytes big-endian at the cursor; on a short read the value is 0
// and the cursor stays. Inline: every table read of the engine goes here.
template <typename T, size_t N>
inline Parse_Error read_be(Reader& reader, T& value) {
  if (reader.pos > reader.data.size() || reader.data.size() - reader.pos < N) {
    value = 0;
    return Parse_Error::Malformed;
  }
  const uint8_t* p = reader.data.data() + reader.pos;
  uint32_t v = 0;
  for (size_t i = 0; i < N; ++i) v = (v << 8) | p[i];
  value = static_cast<T>(v);
  reader.pos += N;
  return Parse_Error::None;
}

inline Parse_Error read_u8(Reader& reader, uint8_t& value) { return read_be<uint8_t, 1>(reader, value); }
inline Parse_Error read_i8(Reader& reader, int8_t& value) { return read_be<int8_t, 1>(reader, value); }
inline Parse_Error read_u16(Reader& reader, uint16_t& value) { return read_be<uint16_t, 2>(reader, value); }
inline Parse_Error read_i16(Reader& reader, int16_t& value) { return read_be<int16_t, 2>(reader, value); }
inline Parse_Error read_u32(Reader& reader, uint32_t& value) { return read_be<uint32_t, 4>(reader, value); }

// The sub-slice [offset, offset + length) of bytes, or an empty span when it
// does not fit.
Bytes slice(Bytes bytes, size_t offset, size_t length);
// The bytes from offset to the end, empty when offset is past the end.
Bytes slice_from(Bytes bytes, size_t offset);

constexpr uint32_t make_tag(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
         uint32_t(uint8_t(d));
}

}  // namespace zarn
