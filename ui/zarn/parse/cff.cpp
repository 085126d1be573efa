#include "ui/zarn/parse/cff.h"

namespace zarn {

namespace {

constexpr int kDictStack = 48;
constexpr int kOpEscape = 1200;  // two-byte operators are 1200 + second byte

// Reads an offSize-byte big-endian unsigned value.
Parse_Error read_offset(Reader& r, uint8_t size, uint32_t& value) {
  value = 0;
  for (uint8_t i = 0; i < size; ++i) {
    uint8_t b = 0;
    ZARN_TRY(read_u8(r, b));
    value = (value << 8) | b;
  }
  return Parse_Error::None;
}

// Decodes a DICT, calling on_op(op, stack, count) for every operator.
// lone_escape_ends: a final escape byte without its second byte ends the DICT
// instead of failing it.
template <typename On_Op>
bool decode_dict(Bytes dict, bool lone_escape_ends, On_Op on_op) {
  Reader r{dict};
  int64_t stack[kDictStack];
  int count = 0;
  const auto push = [&](int64_t v) {
    if (count < kDictStack) stack[count++] = v;
  };
  while (r.remaining() > 0) {
    uint8_t b0 = 0;
    read_u8(r, b0);
    if (is_cff_int_operand(b0)) {
      int32_t v = 0;
      if (read_cff_int_operand(r, b0, v) != Parse_Error::None) return false;
      push(v);
    } else if (b0 == 29) {
      uint32_t v = 0;
      if (read_u32(r, v) != Parse_Error::None) return false;
      push(int32_t(v));
    } else if (b0 == 30) {
      // A real number: skipped up to the nibble 0xF, pushed as 0.
      for (;;) {
        uint8_t b = 0;
        if (read_u8(r, b) != Parse_Error::None) return true;
        if ((b >> 4) == 0xF || (b & 0xF) == 0xF) break;
      }
      push(0);
    } else {
      int op = b0;
      if (b0 == 12) {
        uint8_t b1 = 0;
        if (read_u8(r, b1) != Parse_Error::None) return lone_escape_ends;
        op = kOpEscape + b1;
      }
      on_op(op, stack, count);
      count = 0;
    }
  }
  return true;
}

uint32_t low32(int64_t v) { return uint32_t(uint64_t(v)); }

bool decode_top(Bytes dict, bool cff2, Cff_Top_Dict& out) {
  out = Cff_Top_Dict{};
  return decode_dict(dict, false, [&](int op, const int64_t* s, int n) {
    if (n < 1 && !(op == kOpEscape + 30 && !cff2)) return;
    const int64_t last = n > 0 ? s[n - 1] : 0;
    switch (op) {
      case 17: out.charstrings = low32(last); break;
      case 18:
        if (!cff2 && n >= 2) {
          out.private_size = low32(s[n - 2]);
          out.private_offset = low32(last);
          out.has_private = true;
        }
        break;
      case 24:
        if (cff2) out.vstore = low32(last);
        break;
      case kOpEscape + 6:
        if (!cff2) out.charstring_type = last;
        break;
      case kOpEscape + 30:
        if (!cff2) out.has_ros = true;
        break;
      case kOpEscape + 36: out.fdarray = low32(last); break;
      case kOpEscape + 37: out.fdselect = low32(last); break;
      default: break;
    }
  });
}

// The local subroutines of the Private DICT at (offset, size); none when any
// part of them does not read.
Cff_Fd local_subrs(Bytes table, uint32_t size, uint32_t offset, std::pmr::memory_resource* allocator, bool cff2) {
  Cff_Fd fd{Cff_Index{0, std::pmr::vector<uint32_t>(allocator), {}}, 0};
  if (size == 0 || offset == 0 || uint64_t(offset) + size > table.size()) return fd;
  uint32_t subrs = 0;
  if (!parse_private_dict(slice(table, offset, size), subrs) || subrs == 0) return fd;
  Cff_Index index;
  size_t end = 0;
  if (read_cff_index(table, size_t(offset) + subrs, allocator, cff2, index, end) != Parse_Error::None) return fd;
  fd.bias = cff_subr_bias(index.count);
  fd.subrs = std::move(index);
  return fd;
}

// One Cff_Fd per Font DICT of the FDArray INDEX at offset.
Parse_Error read_fd_array(Bytes table, uint32_t offset, std::pmr::memory_resource* allocator, bool cff2,
                          std::pmr::vector<Cff_Fd>& out) {
  Cff_Index fonts;
  size_t end = 0;
  ZARN_TRY(read_cff_index(table, offset, allocator, cff2, fonts, end));
  out.reserve(size_t(fonts.count));
  for (int64_t i = 0; i < fonts.count; ++i) {
    Bytes dict;
    uint32_t size = 0, priv = 0;
    if (cff_index_get(fonts, i, dict) == Parse_Error::None && parse_font_dict_private(dict, size, priv)) {
      out.push_back(local_subrs(table, size, priv, allocator, cff2));
    } else {
      out.push_back(Cff_Fd{Cff_Index{0, std::pmr::vector<uint32_t>(allocator), {}}, 0});
    }
  }
  return Parse_Error::None;
}

Parse_Error new_cff_body(Bytes table, std::pmr::memory_resource* allocator, Cff& out) {
  out.data = table;
  if (table.size() < 4) return Parse_Error::Malformed;
  if (table[0] != 1) return Parse_Error::Unsupported;
  const size_t hdr_size = table[2];
  if (hdr_size < 4 || hdr_size > table.size()) return Parse_Error::Malformed;
  Cff_Index names, top_dicts, strings;
  size_t pos = hdr_size;
  ZARN_TRY(read_cff_index(table, pos, allocator, false, names, pos));
  ZARN_TRY(read_cff_index(table, pos, allocator, false, top_dicts, pos));
  ZARN_TRY(read_cff_index(table, pos, allocator, false, strings, pos));
  ZARN_TRY(read_cff_index(table, pos, allocator, false, out.global_subrs, pos));
  if (top_dicts.count < 1) return Parse_Error::Malformed;
  out.global_bias = cff_subr_bias(out.global_subrs.count);
  Bytes dict;
  ZARN_TRY(cff_index_get(top_dicts, 0, dict));
  Cff_Top_Dict top;
  if (!parse_top_dict(dict, top) || top.charstrings == 0) return Parse_Error::Malformed;
  if (top.charstring_type != 2) return Parse_Error::Unsupported;
  out.charstring_type = top.charstring_type;
  ZARN_TRY(read_cff_index(table, top.charstrings, allocator, false, out.charstrings, pos));
  out.num_glyphs = out.charstrings.count;
  if (top.has_private) {
    if (uint64_t(top.private_offset) + top.private_size > table.size()) return Parse_Error::Malformed;
    out.private_fd = local_subrs(table, top.private_size, top.private_offset, allocator, false);
  }
  out.is_cid = top.has_ros;
  if (out.is_cid && top.fdarray != 0) {
    out.fdselect_offset = top.fdselect;
    if (read_fd_array(table, top.fdarray, allocator, false, out.fd_array) != Parse_Error::None) out.fd_array.clear();
  }
  return Parse_Error::None;
}

Parse_Error new_cff2_body(Bytes table, std::pmr::memory_resource* allocator, Cff2& out) {
  out.data = table;
  if (table.size() < 5) return Parse_Error::Malformed;
  if (table[0] != 2) return Parse_Error::Unsupported;
  Reader r{table, 3};
  uint16_t top_length = 0;
  ZARN_TRY(read_u16(r, top_length));
  const size_t header = table[2];
  if (header < 5 || header + top_length > table.size()) return Parse_Error::Malformed;
  Cff_Top_Dict top;
  if (!parse_cff2_top_dict(slice(table, header, top_length), top)) return Parse_Error::Malformed;
  size_t pos = header + top_length;
  ZARN_TRY(read_cff_index(table, pos, allocator, true, out.global_subrs, pos));
  out.global_bias = cff_subr_bias(out.global_subrs.count);
  if (top.charstrings == 0) return Parse_Error::Malformed;
  ZARN_TRY(read_cff_index(table, top.charstrings, allocator, true, out.charstrings, pos));
  out.num_glyphs = out.charstrings.count;
  if (top.vstore != 0) parse_cff2_varstore(table, top.vstore, allocator, out);
  if (out.default_region_count == 0) out.default_region_count = 1;
  if (top.fdarray == 0) return Parse_Error::Malformed;
  ZARN_TRY(read_fd_array(table, top.fdarray, allocator, true, out.fd_array));
  out.fdselect_offset = top.fdselect;
  return Parse_Error::None;
}

}  // namespace

Parse_Error read_cff_int_operand(Reader& r, uint8_t b0, int32_t& value) {
  value = 0;
  if (b0 == 28) {
    int16_t v = 0;
    ZARN_TRY(read_i16(r, v));
    value = v;
  } else if (b0 >= 32 && b0 <= 246) {
    value = int32_t(b0) - 139;
  } else if (b0 >= 247 && b0 <= 254) {
    uint8_t b1 = 0;
    ZARN_TRY(read_u8(r, b1));
    value = b0 <= 250 ? (int32_t(b0) - 247) * 256 + b1 + 108 : -(int32_t(b0) - 251) * 256 - b1 - 108;
  } else {
    return Parse_Error::Malformed;
  }
  return Parse_Error::None;
}

int64_t cff_subr_bias(int64_t count) {
  if (count < 1240) return 107;
  if (count < 33900) return 1131;
  return 32768;
}

Parse_Error read_cff_index(Bytes table, size_t pos, std::pmr::memory_resource* allocator, bool cff2_form,
                           Cff_Index& out, size_t& end) {
  if (allocator == nullptr) allocator = std::pmr::get_default_resource();
  out = Cff_Index{0, std::pmr::vector<uint32_t>(allocator), {}};
  Reader r{table};
  ZARN_TRY(r.seek(pos));
  uint32_t count = 0;
  if (cff2_form) {
    ZARN_TRY(read_u32(r, count));
  } else {
    uint16_t c16 = 0;
    ZARN_TRY(read_u16(r, c16));
    count = c16;
  }
  if (count == 0) {
    end = r.pos;
    return Parse_Error::None;
  }
  uint8_t off_size = 0;
  ZARN_TRY(read_u8(r, off_size));
  if (off_size < 1 || off_size > 4) return Parse_Error::Malformed;
  if ((uint64_t(count) + 1) * off_size > r.remaining()) return Parse_Error::Malformed;
  try {
    out.offsets.resize(size_t(count) + 1);
  } catch (const std::bad_alloc&) {
    out.offsets = std::pmr::vector<uint32_t>(allocator);
    return Parse_Error::Out_Of_Memory;
  }
  for (uint32_t& o : out.offsets) read_offset(r, off_size, o);
  const size_t data_start = r.pos;
  const uint32_t last = out.offsets.back();
  if (last == 0 || uint64_t(last) - 1 > table.size() - data_start) {
    out = Cff_Index{0, std::pmr::vector<uint32_t>(allocator), {}};
    return Parse_Error::Malformed;
  }
  out.count = count;
  out.data = slice(table, data_start, last - 1);
  end = data_start + last - 1;
  return Parse_Error::None;
}

Parse_Error cff_index_get(const Cff_Index& index, int64_t i, Bytes& out) {
  out = {};
  if (i < 0 || i >= index.count || size_t(i) + 1 >= index.offsets.size()) return Parse_Error::Malformed;
  const uint32_t a = index.offsets[size_t(i)], b = index.offsets[size_t(i) + 1];
  if (a == 0 || b < a || b - 1 > index.data.size()) return Parse_Error::Malformed;
  out = index.data.subspan(a - 1, b - a);
  return Parse_Error::None;
}

bool parse_top_dict(Bytes dict, Cff_Top_Dict& out) { return decode_top(dict, false, out); }
bool parse_cff2_top_dict(Bytes dict, Cff_Top_Dict& out) { return decode_top(dict, true, out); }

bool parse_private_dict(Bytes dict, uint32_t& subrs_offset) {
  subrs_offset = 0;
  return decode_dict(dict, false, [&](int op, const int64_t* s, int n) {
    if (op == 19 && n >= 1) subrs_offset = low32(s[n - 1]);
  });
}

bool parse_font_dict_private(Bytes dict, uint32_t& private_size, uint32_t& private_offset) {
  private_size = private_offset = 0;
  return decode_dict(dict, true, [&](int op, const int64_t* s, int n) {
    if (op == 18 && n >= 2) {
      private_size = low32(s[n - 2]);
      private_offset = low32(s[n - 1]);
    }
  });
}

Parse_Error new_cff(Bytes table, std::pmr::memory_resource* allocator, Cff& out) {
  if (allocator == nullptr) allocator = std::pmr::get_default_resource();
  cff_destroy(out);
  out.fd_array = std::pmr::vector<Cff_Fd>(allocator);
  Parse_Error err = Parse_Error::Out_Of_Memory;
  try {
    err = new_cff_body(table, allocator, out);
  } catch (const std::bad_alloc&) {
  }
  if (err != Parse_Error::None) cff_destroy(out);
  return err;
}

Parse_Error new_cff2(Bytes table, std::pmr::memory_resource* allocator, Cff2& out) {
  if (allocator == nullptr) allocator = std::pmr::get_default_resource();
  cff2_destroy(out);
  out.fd_array = std::pmr::vector<Cff_Fd>(allocator);
  out.region_counts = std::pmr::vector<uint16_t>(allocator);
  out.item_data_offsets = std::pmr::vector<uint32_t>(allocator);
  Parse_Error err = Parse_Error::Out_Of_Memory;
  try {
    err = new_cff2_body(table, allocator, out);
  } catch (const std::bad_alloc&) {
  }
  if (err != Parse_Error::None) cff2_destroy(out);
  return err;
}

void parse_cff2_varstore(Bytes table, uint32_t offset, std::pmr::memory_resource* allocator, Cff2& cff2) {
  if (allocator == nullptr) allocator = std::pmr::get_default_resource();
  Reader r{table};
  uint16_t length = 0;
  if (r.seek(offset) != Parse_Error::None || read_u16(r, length) != Parse_Error::None) return;
  const Bytes store = slice(table, size_t(offset) + 2, length);
  if (length < 8 || store.empty()) return;
  Reader s{store, 6};
  uint16_t count = 0;
  read_u16(s, count);
  if (length < 8 + 4 * size_t(count)) return;
  std::pmr::vector<uint16_t> counts(allocator);
  std::pmr::vector<uint32_t> offsets(allocator);
  counts.reserve(count);
  offsets.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    uint32_t o = 0;
    read_u32(s, o);
    if (uint64_t(o) + 6 > length) return;
    Reader d{store, size_t(o) + 4};
    uint16_t regions = 0;
    read_u16(d, regions);
    counts.push_back(regions);
    offsets.push_back(offset + 2 + o);
  }
  cff2.region_counts = std::move(counts);
  cff2.item_data_offsets = std::move(offsets);
  cff2.ivs_offset = offset + 2;
  cff2.default_region_count = cff2.region_counts.empty() ? 0 : cff2.region_counts[0];
}

uint32_t fdselect_lookup(Bytes table, uint32_t offset, uint32_t glyph) {
  Reader r{table};
  uint8_t format = 0;
  if (r.seek(offset) != Parse_Error::None || read_u8(r, format) != Parse_Error::None) return 0;
  if (format == 0) {
    uint8_t fd = 0;
    if (r.skip(glyph) != Parse_Error::None || read_u8(r, fd) != Parse_Error::None) return 0;
    return fd;
  }
  if (format != 3 && format != 4) return 0;
  const bool wide = format == 4;
  uint32_t n_ranges = 0;
  if (wide) {
    if (read_u32(r, n_ranges) != Parse_Error::None) return 0;
  } else {
    uint16_t n = 0;
    if (read_u16(r, n) != Parse_Error::None) return 0;
    n_ranges = n;
  }
  const size_t ranges = r.pos;
  const size_t record = wide ? 6 : 3;
  // first glyph of range i (i == n_ranges: the sentinel)
  const auto first_of = [&](uint32_t i, uint32_t& first) {
    Reader q{table};
    if (q.seek(ranges + size_t(i) * record) != Parse_Error::None) return false;
    if (wide) return read_u32(q, first) == Parse_Error::None;
    uint16_t f = 0;
    const bool ok = read_u16(q, f) == Parse_Error::None;
    first = f;
    return ok;
  };
  uint32_t lo = 0, hi = n_ranges;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    uint32_t first = 0, next = 0;
    if (!first_of(mid, first) || !first_of(mid + 1, next)) return 0;
    if (glyph < first) {
      hi = mid;
    } else if (glyph < next) {
      Reader q{table, ranges + size_t(mid) * record + (wide ? 4 : 2)};
      if (wide) {
        uint16_t fd = 0;
        read_u16(q, fd);
        return fd;
      }
      uint8_t fd = 0;
      read_u8(q, fd);
      return fd;
    } else {
      lo = mid + 1;
    }
  }
  return 0;
}

void cff2_compute_scalars(const Cff2& cff2, int64_t vsindex, std::span<const float> coords,
                          std::pmr::vector<float>& scalars) {
  const Bytes t = cff2.data;
  if (vsindex < 0 || size_t(vsindex) >= cff2.item_data_offsets.size()) return;
  if (cff2.ivs_offset == 0 || cff2.ivs_offset > t.size() || t.size() - cff2.ivs_offset < 8) return;
  const uint32_t data = cff2.item_data_offsets[size_t(vsindex)];
  Reader d{t, size_t(data) + 4};
  uint16_t region_index_count = 0;
  if (read_u16(d, region_index_count) != Parse_Error::None) return;
  if (d.remaining() < 2 * size_t(region_index_count)) return;
  Reader h{t, size_t(cff2.ivs_offset) + 2};
  uint32_t list_offset = 0;
  read_u32(h, list_offset);
  const size_t list = size_t(cff2.ivs_offset) + list_offset;
  Reader l{t};
  uint16_t axis_count = 0, region_count = 0;
  if (l.seek(list) == Parse_Error::None && l.remaining() >= 4) {
    read_u16(l, axis_count);
    read_u16(l, region_count);
  }
  scalars.resize(region_index_count);
  for (uint16_t i = 0; i < region_index_count; ++i) {
    uint16_t region = 0;
    read_u16(d, region);
    float scalar = 0;
    if (axis_count == coords.size() && axis_count != 0 && region_count != 0 && region < region_count) {
      scalar = 1;
      for (uint16_t j = 0; j < axis_count && scalar != 0; ++j) {
        Reader a{t, list + 4 + (size_t(region) * axis_count + j) * 6};
        int16_t start_raw = 0, peak_raw = 0, end_raw = 0;
        if (read_i16(a, start_raw) != Parse_Error::None || read_i16(a, peak_raw) != Parse_Error::None ||
            read_i16(a, end_raw) != Parse_Error::None) {
          scalar = 0;
          break;
        }
        const float start = start_raw / 16384.0f, peak = peak_raw / 16384.0f, end = end_raw / 16384.0f;
        const float c = coords[j];
        if (peak == 0 || c == peak) continue;
        if (c <= start || c >= end) {
          scalar = 0;
        } else if (c < peak) {
          scalar *= peak == start ? 0 : (c - start) / (peak - start);
        } else {
          scalar *= end == peak ? 0 : (end - c) / (end - peak);
        }
      }
    }
    scalars[i] = scalar;
  }
}

void cff_destroy(Cff& cff) { cff = Cff{}; }
void cff2_destroy(Cff2& cff2) { cff2 = Cff2{}; }

}  // namespace zarn
