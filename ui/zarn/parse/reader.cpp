#include "ui/zarn/parse/reader.h"

namespace zarn {

namespace {

template <typename T, size_t N>
Parse_Error read_be(Reader& reader, T& value) {
  if (reader.pos > reader.data.size() || reader.data.size() - reader.pos < N) {
    value = 0;
    return Parse_Error::Malformed;
  }
  uint32_t v = 0;
  for (size_t i = 0; i < N; ++i) v = (v << 8) | reader.data[reader.pos + i];
  value = static_cast<T>(v);
  reader.pos += N;
  return Parse_Error::None;
}

}  // namespace

Parse_Error Reader::skip(size_t count) {
  if (remaining() < count) return Parse_Error::Malformed;
  pos += count;
  return Parse_Error::None;
}

Parse_Error Reader::seek(size_t offset) {
  if (offset > data.size()) return Parse_Error::Malformed;
  pos = offset;
  return Parse_Error::None;
}

Parse_Error read_u8(Reader& reader, uint8_t& value) { return read_be<uint8_t, 1>(reader, value); }
Parse_Error read_i8(Reader& reader, int8_t& value) { return read_be<int8_t, 1>(reader, value); }
Parse_Error read_u16(Reader& reader, uint16_t& value) { return read_be<uint16_t, 2>(reader, value); }
Parse_Error read_i16(Reader& reader, int16_t& value) { return read_be<int16_t, 2>(reader, value); }
Parse_Error read_u32(Reader& reader, uint32_t& value) { return read_be<uint32_t, 4>(reader, value); }

Bytes slice(Bytes bytes, size_t offset, size_t length) {
  if (offset > bytes.size() || bytes.size() - offset < length) return {};
  return bytes.subspan(offset, length);
}

Bytes slice_from(Bytes bytes, size_t offset) {
  if (offset > bytes.size()) return {};
  return bytes.subspan(offset);
}

}  // namespace zarn
