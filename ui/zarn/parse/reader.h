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

Parse_Error read_u8(Reader& reader, uint8_t& value);
Parse_Error read_i8(Reader& reader, int8_t& value);
Parse_Error read_u16(Reader& reader, uint16_t& value);
Parse_Error read_i16(Reader& reader, int16_t& value);
Parse_Error read_u32(Reader& reader, uint32_t& value);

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
