/*
 * Moves a Reader's cursor and cuts sub-spans of font bytes, checking bounds first so that a bad
 * offset or length gives an error or an empty span.
 */
#include "ui/zarn/parse/reader.h"

namespace zarn {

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

Bytes slice(Bytes bytes, size_t offset, size_t length) {
  // The test subtracts instead of adding offset + length, so a huge length cannot wrap around and
  // pass.
  if (offset > bytes.size() || bytes.size() - offset < length) return {};
  return bytes.subspan(offset, length);
}

Bytes slice_from(Bytes bytes, size_t offset) {
  if (offset > bytes.size()) return {};
  return bytes.subspan(offset);
}

}  // namespace zarn
