// Test helpers for the font engine: a small sfnt writer that builds fonts
// table by table, glyph encoders, and the paths of the installed test fonts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/zarn/parse/reader.h"
#include "ui/zarn/zarn.h"

namespace zarn_test {

inline const char* const kOpenSans = "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf";
inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const char* const kInter = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
inline const char* const kCantarell = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";

using ByteVec = std::vector<uint8_t>;

// An installed font file read and loaded; the test fails when it cannot be.
struct Installed_Font {
  std::vector<uint8_t> bytes;
  zarn::Font_Face face;
  bool ok = false;
  explicit Installed_Font(const char* path) {
    ok = zarn::read_font_file(path, bytes) && zarn::font_load_at(bytes, 0, nullptr, face);
  }
  ~Installed_Font() { zarn::font_destroy(face); }
  Installed_Font(const Installed_Font&) = delete;
  Installed_Font& operator=(const Installed_Font&) = delete;
  // The em size of a line height, as the text procedures convert it.
  float em(float line) const { return line * face.unitsPerEm / (face.ascender - face.descender); }
};

inline void put16(ByteVec& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
inline void put32(ByteVec& b, uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}
inline void set16(ByteVec& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}

// Sets a loaded face's coordinates from user-space axis values (fvar's
// default mapping, no avar), one per axis: the engine itself never moves off
// the default instance.
inline void set_user_coordinates(zarn::Font_Face& face, const std::vector<float>& user) {
  for (size_t i = 0; i < face.coords.size() && i < face.fvar_axes.size() && i < user.size(); ++i) {
    const zarn::Fvar_Axis& a = face.fvar_axes[i];
    float c = 0;
    if (user[i] < a.defaultValue && a.defaultValue > a.minValue) c = (user[i] - a.defaultValue) / (a.defaultValue - a.minValue);
    if (user[i] > a.defaultValue && a.maxValue > a.defaultValue) c = (user[i] - a.defaultValue) / (a.maxValue - a.defaultValue);
    face.coords[i] = std::clamp(c, -1.0f, 1.0f);
  }
}

// Writes an sfnt with the tables in the order given (same tag may repeat).
inline ByteVec write_sfnt(const std::vector<std::pair<uint32_t, ByteVec>>& tables, uint32_t version = 0x00010000) {
  ByteVec out;
  put32(out, version);
  put16(out, uint32_t(tables.size()));
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  size_t offset = 12 + 16 * tables.size();
  for (const auto& [tag, bytes] : tables) {
    put32(out, tag);
    put32(out, 0);
    put32(out, uint32_t(offset));
    put32(out, uint32_t(bytes.size()));
    offset += (bytes.size() + 3) & ~size_t(3);
  }
  for (const auto& [tag, bytes] : tables) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

struct Pt {
  int x, y;
  bool on = true;
};

// A simple glyph with 16-bit coordinates; bounds computed from the points.
inline ByteVec simple_glyph(const std::vector<std::vector<Pt>>& contours) {
  ByteVec b;
  int x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  bool first = true;
  for (const auto& c : contours) {
    for (const Pt& p : c) {
      if (first || p.x < x_min) x_min = p.x;
      if (first || p.y < y_min) y_min = p.y;
      if (first || p.x > x_max) x_max = p.x;
      if (first || p.y > y_max) y_max = p.y;
      first = false;
    }
  }
  put16(b, uint32_t(contours.size()));
  put16(b, uint16_t(x_min));
  put16(b, uint16_t(y_min));
  put16(b, uint16_t(x_max));
  put16(b, uint16_t(y_max));
  int end = -1;
  for (const auto& c : contours) {
    end += int(c.size());
    put16(b, uint32_t(end));
  }
  put16(b, 0);
  for (const auto& c : contours) {
    for (const Pt& p : c) b.push_back(p.on ? 1 : 0);
  }
  int prev = 0;
  for (const auto& c : contours) {
    for (const Pt& p : c) {
      put16(b, uint16_t(p.x - prev));
      prev = p.x;
    }
  }
  prev = 0;
  for (const auto& c : contours) {
    for (const Pt& p : c) {
      put16(b, uint16_t(p.y - prev));
      prev = p.y;
    }
  }
  return b;
}

struct Comp {
  uint16_t glyph;
  int dx = 0, dy = 0;
  int scale_f2dot14 = -1;  // -1: no scale
  uint16_t extra_flags = 0;
};

inline ByteVec composite_glyph(const std::vector<Comp>& comps, int x_max = 0, int y_max = 0) {
  ByteVec b;
  put16(b, 0xFFFF);
  put16(b, 0);
  put16(b, 0);
  put16(b, uint16_t(x_max));
  put16(b, uint16_t(y_max));
  for (size_t i = 0; i < comps.size(); ++i) {
    const Comp& c = comps[i];
    uint16_t flags = 0x0001 | 0x0002 | c.extra_flags;
    if (c.scale_f2dot14 >= 0) flags |= 0x0008;
    if (i + 1 < comps.size()) flags |= 0x0020;
    put16(b, flags);
    put16(b, c.glyph);
    put16(b, uint16_t(c.dx));
    put16(b, uint16_t(c.dy));
    if (c.scale_f2dot14 >= 0) put16(b, uint32_t(c.scale_f2dot14));
    if (c.extra_flags & 0x0080) {
      put16(b, 0x4000);
      put16(b, 0);
      put16(b, 0);
      put16(b, 0x4000);
    }
  }
  return b;
}

// A format 4 cmap subtable mapping each code point (BMP, ascending) to a glyph.
inline ByteVec cmap_format_4(const std::vector<std::pair<uint16_t, uint16_t>>& map) {
  ByteVec b;
  const size_t seg = map.size() + 1;
  put16(b, 4);
  put16(b, uint32_t(16 + 8 * seg));
  put16(b, 0);
  put16(b, uint32_t(seg * 2));
  put16(b, 0);
  put16(b, 0);
  put16(b, 0);
  for (const auto& m : map) put16(b, m.first);
  put16(b, 0xFFFF);
  put16(b, 0);
  for (const auto& m : map) put16(b, m.first);
  put16(b, 0xFFFF);
  for (const auto& m : map) put16(b, uint16_t(m.second - m.first));
  put16(b, 1);
  for (size_t i = 0; i < seg; ++i) put16(b, 0);
  return b;
}

inline ByteVec cmap_table(const std::vector<std::pair<std::pair<uint16_t, uint16_t>, ByteVec>>& subtables) {
  ByteVec b;
  put16(b, 0);
  put16(b, uint32_t(subtables.size()));
  size_t offset = 4 + 8 * subtables.size();
  for (const auto& [enc, sub] : subtables) {
    put16(b, enc.first);
    put16(b, enc.second);
    put32(b, uint32_t(offset));
    offset += sub.size();
  }
  for (const auto& [enc, sub] : subtables) b.insert(b.end(), sub.begin(), sub.end());
  return b;
}

// The parts of a small TrueType font; build() writes it.
struct Test_Font {
  uint16_t units_per_em = 1000;
  int16_t index_to_loc = 1;
  std::vector<ByteVec> glyphs;          // glyf entries; empty = blank glyph
  std::vector<uint16_t> advances;       // one per glyph (defaults to 500)
  std::vector<std::pair<uint16_t, uint16_t>> char_map;  // code point -> glyph
  int ascender = 800, descender = -200;
  std::vector<std::pair<uint32_t, ByteVec>> extra_tables;
  // When set, an 'OTTO' font whose outlines are this CFF2 table (no loca, glyf).
  ByteVec cff2;

  ByteVec head() const {
    ByteVec b(54, 0);
    b[1] = 1;
    set16(b, 12, 0x5F0F);
    set16(b, 14, 0x3CF5);
    set16(b, 18, units_per_em);
    set16(b, 50, uint16_t(index_to_loc));
    return b;
  }
  ByteVec build() const {
    const uint16_t n = uint16_t(glyphs.size());
    ByteVec maxp;
    put32(maxp, 0x00005000);
    put16(maxp, n);
    ByteVec hhea(36, 0);
    hhea[1] = 1;
    set16(hhea, 4, uint16_t(ascender));
    set16(hhea, 6, uint16_t(descender));
    set16(hhea, 34, n);
    ByteVec hmtx;
    for (uint16_t g = 0; g < n; ++g) {
      put16(hmtx, g < advances.size() ? advances[g] : 500);
      // Left side bearing = xMin, as FreeType places outlines by it.
      put16(hmtx, glyphs[g].size() >= 4 ? (uint32_t(glyphs[g][2]) << 8) | glyphs[g][3] : 0);
    }
    ByteVec glyf, loca;
    for (const ByteVec& g : glyphs) {
      put32(loca, uint32_t(glyf.size()));
      glyf.insert(glyf.end(), g.begin(), g.end());
    }
    put32(loca, uint32_t(glyf.size()));
    std::vector<std::pair<uint32_t, ByteVec>> tables = {
        {zarn::make_tag('h', 'e', 'a', 'd'), head()},
        {zarn::make_tag('m', 'a', 'x', 'p'), maxp},
        {zarn::make_tag('h', 'h', 'e', 'a'), hhea},
        {zarn::make_tag('c', 'm', 'a', 'p'), cmap_table({{{3, 1}, cmap_format_4(char_map)}})},
        {zarn::make_tag('h', 'm', 't', 'x'), hmtx},
        {zarn::make_tag('l', 'o', 'c', 'a'), loca},
        {zarn::make_tag('g', 'l', 'y', 'f'), glyf},
    };
    if (!cff2.empty()) {
      tables.resize(tables.size() - 2);
      tables.push_back({zarn::make_tag('C', 'F', 'F', '2'), cff2});
    }
    tables.insert(tables.end(), extra_tables.begin(), extra_tables.end());
    return write_sfnt(tables, cff2.empty() ? 0x00010000 : zarn::make_tag('O', 'T', 'T', 'O'));
  }
};

// An INDEX of CFF (u16 count) or CFF2 (u32 count) form with 4-byte offsets.
inline ByteVec cff_index(const std::vector<ByteVec>& objects, bool cff2_form) {
  ByteVec b;
  if (cff2_form) {
    put32(b, uint32_t(objects.size()));
  } else {
    put16(b, uint32_t(objects.size()));
  }
  if (objects.empty()) return b;
  b.push_back(4);
  uint32_t offset = 1;
  put32(b, offset);
  for (const ByteVec& o : objects) put32(b, offset += uint32_t(o.size()));
  for (const ByteVec& o : objects) b.insert(b.end(), o.begin(), o.end());
  return b;
}

// A DICT or charstring operand as a 5-byte integer (DICT) or an integer
// charstring operand (-32768 .. 32767).
inline void dict_int(ByteVec& b, int32_t v) {
  b.push_back(29);
  put32(b, uint32_t(v));
}
inline void cs_int(ByteVec& b, int v) {
  if (v >= -107 && v <= 107) {
    b.push_back(uint8_t(v + 139));
  } else {
    b.push_back(28);
    put16(b, uint16_t(int16_t(v)));
  }
}
// A charstring from operand/operator items: numbers are operands, and an
// item of Op{code} (code >= 1200: escape + code - 1200) is an operator.
struct Op {
  int code;
};
struct Cs_Item {
  bool is_op;
  int value;
  Cs_Item(int v) : is_op(false), value(v) {}
  Cs_Item(Op op) : is_op(true), value(op.code) {}
};
inline ByteVec charstring(const std::vector<Cs_Item>& items) {
  ByteVec b;
  for (const Cs_Item& it : items) {
    if (!it.is_op) {
      cs_int(b, it.value);
    } else if (it.value >= 1200) {
      b.push_back(12);
      b.push_back(uint8_t(it.value - 1200));
    } else {
      b.push_back(uint8_t(it.value));
    }
  }
  return b;
}

// The parts of a CFF2 table: one font dictionary whose Private DICT holds the
// local subroutines, and an optional item variation store of one axis.
struct Cff2_Parts {
  std::vector<ByteVec> charstrings;
  std::vector<ByteVec> global_subrs;
  std::vector<ByteVec> local_subrs;
  // Regions of the store as (start, peak, end) in F2Dot14 on the one axis;
  // empty: no store. The item variation data uses every region.
  std::vector<std::array<int16_t, 3>> regions;

  ByteVec build() const {
    // Top DICT: CharStrings, FDArray and vstore, each a 5-byte operand.
    const size_t top_length = regions.empty() ? 2 * 6 + 1 : 3 * 6 + 1;
    const ByteVec gsubrs = cff_index(global_subrs, true);
    ByteVec vstore;
    if (!regions.empty()) {
      ByteVec store;
      put16(store, 1);
      put32(store, 12);  // region list right after the single data offset
      put16(store, 1);
      const uint32_t data_offset = uint32_t(12 + 4 + 6 * regions.size());
      put32(store, data_offset);
      put16(store, 1);
      put16(store, uint32_t(regions.size()));
      for (const auto& r : regions) {
        for (int16_t v : r) put16(store, uint16_t(v));
      }
      put16(store, 0);
      put16(store, 0);
      put16(store, uint32_t(regions.size()));
      for (size_t i = 0; i < regions.size(); ++i) put16(store, uint32_t(i));
      put16(vstore, uint32_t(store.size()));
      vstore.insert(vstore.end(), store.begin(), store.end());
    }
    const ByteVec chars = cff_index(charstrings, true);
    const size_t gsubrs_at = 5 + top_length;
    const size_t vstore_at = gsubrs_at + gsubrs.size();
    const size_t chars_at = vstore_at + vstore.size();
    const size_t fdarray_at = chars_at + chars.size();
    // The Private DICT: Subrs at its own end.
    ByteVec priv;
    if (!local_subrs.empty()) {
      dict_int(priv, 6);
      priv.push_back(19);
    }
    const ByteVec lsubrs = local_subrs.empty() ? ByteVec{} : cff_index(local_subrs, true);
    ByteVec font_dict;
    dict_int(font_dict, int32_t(priv.size()));
    dict_int(font_dict, 0);  // patched below
    font_dict.push_back(18);
    const size_t private_at = fdarray_at + cff_index({font_dict}, true).size();
    font_dict.clear();
    dict_int(font_dict, int32_t(priv.size()));
    dict_int(font_dict, int32_t(private_at));
    font_dict.push_back(18);
    const ByteVec fdarray = cff_index({font_dict}, true);

    ByteVec b = {2, 0, 5};
    put16(b, uint32_t(top_length));
    dict_int(b, int32_t(chars_at));
    b.push_back(17);
    dict_int(b, int32_t(fdarray_at));
    b.push_back(12);
    b.push_back(36);
    if (!regions.empty()) {
      dict_int(b, int32_t(vstore_at));
      b.push_back(24);
    }
    b.insert(b.end(), gsubrs.begin(), gsubrs.end());
    b.insert(b.end(), vstore.begin(), vstore.end());
    b.insert(b.end(), chars.begin(), chars.end());
    b.insert(b.end(), fdarray.begin(), fdarray.end());
    b.insert(b.end(), priv.begin(), priv.end());
    b.insert(b.end(), lsubrs.begin(), lsubrs.end());
    return b;
  }
};

// A font built by the writer and loaded; the test fails when it does not load.
struct Built_Font {
  ByteVec bytes;
  zarn::Font_Face face;
  explicit Built_Font(const Test_Font& f) : bytes(f.build()) {
    EXPECT_TRUE(zarn::font_load_at(bytes, 0, nullptr, face));
  }
  ~Built_Font() { zarn::font_destroy(face); }
  Built_Font(const Built_Font&) = delete;
  Built_Font& operator=(const Built_Font&) = delete;
};

// Variation tables. Fixed and F2Dot14 values are given raw.
struct Test_Axis {
  uint32_t tag;
  uint32_t min = 0xFFFF0000, def = 0, max = 0x00010000;
};

inline ByteVec fvar_table(const std::vector<Test_Axis>& axes, uint16_t axis_size = 20) {
  ByteVec b;
  put32(b, 0x00010000);
  put16(b, 16);
  put16(b, 2);
  put16(b, uint32_t(axes.size()));
  put16(b, axis_size);
  put16(b, 0);
  put16(b, 0);
  for (const Test_Axis& a : axes) {
    put32(b, a.tag);
    put32(b, a.min);
    put32(b, a.def);
    put32(b, a.max);
    put16(b, 0);
    put16(b, 256);
    for (int i = 20; i < axis_size; ++i) b.push_back(0xEE);
  }
  return b;
}

// One segment map per axis: (from, to) pairs.
inline ByteVec avar_table(const std::vector<std::vector<std::pair<int, int>>>& maps) {
  ByteVec b;
  put32(b, 0x00010000);
  put16(b, 0);
  put16(b, uint32_t(maps.size()));
  for (const auto& m : maps) {
    put16(b, uint32_t(m.size()));
    for (const auto& [from, to] : m) {
      put16(b, uint16_t(from));
      put16(b, uint16_t(to));
    }
  }
  return b;
}

// A tuple of glyph variation data with an embedded peak. points empty: all
// points; start/end non-empty: an intermediate region.
struct Test_Tuple {
  std::vector<int> peak;
  std::vector<uint16_t> points;
  std::vector<int> dx, dy;
  std::vector<int> start, end;
};

inline ByteVec packed_words(const std::vector<int>& deltas) {
  ByteVec b;
  for (size_t i = 0; i < deltas.size(); i += 64) {
    const size_t run = std::min<size_t>(64, deltas.size() - i);
    b.push_back(uint8_t(0x40 | (run - 1)));
    for (size_t k = 0; k < run; ++k) put16(b, uint16_t(deltas[i + k]));
  }
  return b;
}

inline ByteVec glyph_variation_data(const std::vector<Test_Tuple>& tuples) {
  ByteVec headers, data;
  for (const Test_Tuple& t : tuples) {
    ByteVec bytes;
    if (!t.points.empty()) {
      bytes.push_back(uint8_t(t.points.size()));
      bytes.push_back(uint8_t(0x80 | (t.points.size() - 1)));
      uint16_t prev = 0;
      for (const uint16_t p : t.points) {
        put16(bytes, uint16_t(p - prev));
        prev = p;
      }
    }
    const ByteVec x = packed_words(t.dx), y = packed_words(t.dy);
    bytes.insert(bytes.end(), x.begin(), x.end());
    bytes.insert(bytes.end(), y.begin(), y.end());
    put16(headers, uint32_t(bytes.size()));
    put16(headers, 0x8000 | (t.points.empty() ? 0 : 0x2000) | (t.start.empty() ? 0 : 0x4000));
    for (const int v : t.peak) put16(headers, uint16_t(v));
    for (const int v : t.start) put16(headers, uint16_t(v));
    for (const int v : t.end) put16(headers, uint16_t(v));
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  ByteVec b;
  put16(b, uint32_t(tuples.size()));
  put16(b, uint32_t(4 + headers.size()));
  b.insert(b.end(), headers.begin(), headers.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A gvar with long offsets; per_glyph[g] empty means no variations.
inline ByteVec gvar_table(uint16_t axis_count, const std::vector<ByteVec>& per_glyph) {
  ByteVec b;
  put32(b, 0x00010000);
  put16(b, axis_count);
  put16(b, 0);
  put32(b, 20);
  put16(b, uint32_t(per_glyph.size()));
  put16(b, 1);
  put32(b, uint32_t(20 + 4 * (per_glyph.size() + 1)));
  uint32_t offset = 0;
  for (const ByteVec& g : per_glyph) {
    put32(b, offset);
    offset += uint32_t(g.size());
  }
  put32(b, offset);
  for (const ByteVec& g : per_glyph) b.insert(b.end(), g.begin(), g.end());
  return b;
}

// A rectangle contour, clockwise in font units (y up) as TrueType draws ink.
inline std::vector<Pt> rect(int x0, int y0, int x1, int y1) {
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// Colour tables. A CPAL with one palette; colours are given as RGBA.
inline ByteVec cpal_table(const std::vector<std::array<uint8_t, 4>>& rgba) {
  ByteVec b;
  put16(b, 0);
  put16(b, uint32_t(rgba.size()));
  put16(b, 1);
  put16(b, uint32_t(rgba.size()));
  put32(b, 14);
  put16(b, 0);  // palette 0 starts at record 0
  for (const auto& c : rgba) {
    b.push_back(c[2]);
    b.push_back(c[1]);
    b.push_back(c[0]);
    b.push_back(c[3]);
  }
  return b;
}

struct Colr_Base_Record {
  uint16_t glyph, first_layer, num_layers;
};

// COLR paints, each written with its children after it; Offset24 links count
// from the start of the paint that holds them.
inline void put24(ByteVec& b, uint32_t v) {
  b.push_back(uint8_t(v >> 16));
  put16(b, v & 0xFFFF);
}
inline ByteVec with_children(ByteVec head, std::vector<std::pair<size_t, ByteVec>> children) {
  for (auto& [at, child] : children) {
    const uint32_t offset = uint32_t(head.size());
    head[at] = uint8_t(offset >> 16);
    set16(head, at + 1, offset & 0xFFFF);
    head.insert(head.end(), child.begin(), child.end());
  }
  return head;
}
inline ByteVec paint_solid(uint16_t palette_index, int alpha_f2dot14 = 0x4000) {
  ByteVec b{2};
  put16(b, palette_index);
  put16(b, uint32_t(alpha_f2dot14));
  return b;
}
inline ByteVec paint_glyph(uint16_t glyph, const ByteVec& child) {
  ByteVec b{10, 0, 0, 0};
  put16(b, glyph);
  return with_children(b, {{1, child}});
}
inline ByteVec paint_colr_glyph(uint16_t glyph) {
  ByteVec b{11};
  put16(b, glyph);
  return b;
}
inline ByteVec paint_colr_layers(uint8_t count, uint32_t first) {
  ByteVec b{1, count};
  put32(b, first);
  return b;
}
// stops: (offset F2Dot14, palette index, alpha F2Dot14).
struct Stop {
  int offset;
  uint16_t palette_index;
  int alpha = 0x4000;
};
inline ByteVec color_line(const std::vector<Stop>& stops, bool variable) {
  ByteVec b{0};
  put16(b, uint32_t(stops.size()));
  for (const Stop& s : stops) {
    put16(b, uint32_t(s.offset));
    put16(b, s.palette_index);
    put16(b, uint32_t(s.alpha));
    if (variable) put32(b, 0);
  }
  return b;
}
inline ByteVec paint_linear(const std::vector<Stop>& stops, int x0, int y0, int x1, int y1, bool variable = false) {
  ByteVec b{uint8_t(variable ? 5 : 4), 0, 0, 0};
  for (const int v : {x0, y0, x1, y1, x0, y0}) put16(b, uint16_t(v));
  if (variable) put32(b, 0);
  return with_children(b, {{1, color_line(stops, variable)}});
}
inline ByteVec paint_radial(const std::vector<Stop>& stops, int x0, int y0, int r0, int x1, int y1, int r1) {
  ByteVec b{6, 0, 0, 0};
  for (const int v : {x0, y0, r0, x1, y1, r1}) put16(b, uint16_t(v));
  return with_children(b, {{1, color_line(stops, false)}});
}
inline ByteVec paint_sweep(const std::vector<Stop>& stops, int cx, int cy, int start_f2dot14, int end_f2dot14) {
  ByteVec b{8, 0, 0, 0};
  for (const int v : {cx, cy, start_f2dot14, end_f2dot14}) put16(b, uint16_t(v));
  return with_children(b, {{1, color_line(stops, false)}});
}
inline ByteVec paint_translate(int dx, int dy, const ByteVec& child) {
  ByteVec b{14, 0, 0, 0};
  put16(b, uint16_t(dx));
  put16(b, uint16_t(dy));
  return with_children(b, {{1, child}});
}
inline ByteVec paint_skew(int x_skew, const ByteVec& child) {
  ByteVec b{28, 0, 0, 0};
  put16(b, uint16_t(x_skew));
  put16(b, 0);
  return with_children(b, {{1, child}});
}
inline ByteVec paint_composite(const ByteVec& source, uint8_t mode, const ByteVec& backdrop) {
  ByteVec b{32, 0, 0, 0, mode, 0, 0, 0};
  return with_children(b, {{1, source}, {5, backdrop}});
}

// A COLR table: version 0 records, and for version 1 a base glyph list of
// (glyph, root paint) sorted by glyph and a layer list of paints.
struct Colr_Table {
  uint16_t version = 0;
  std::vector<Colr_Base_Record> bases;
  std::vector<std::pair<uint16_t, uint16_t>> layers;  // (glyph, palette index)
  std::vector<std::pair<uint16_t, ByteVec>> base_paints;
  std::vector<ByteVec> layer_paints;

  ByteVec build() const {
    ByteVec b;
    const size_t header = version == 0 ? 14 : 34;
    const size_t bases_at = header;
    const size_t layers_at = bases_at + 6 * bases.size();
    size_t next = layers_at + 4 * layers.size();
    put16(b, version);
    put16(b, uint32_t(bases.size()));
    put32(b, uint32_t(bases_at));
    put32(b, uint32_t(layers_at));
    put16(b, uint32_t(layers.size()));
    const size_t base_list_at = base_paints.empty() ? 0 : next;
    ByteVec base_list;
    if (!base_paints.empty()) {
      put32(base_list, uint32_t(base_paints.size()));
      size_t offset = 4 + 6 * base_paints.size();
      for (const auto& [glyph, paint] : base_paints) {
        put16(base_list, glyph);
        put32(base_list, uint32_t(offset));
        offset += paint.size();
      }
      for (const auto& [glyph, paint] : base_paints) base_list.insert(base_list.end(), paint.begin(), paint.end());
      next += base_list.size();
    }
    const size_t layer_list_at = layer_paints.empty() ? 0 : next;
    ByteVec layer_list;
    if (!layer_paints.empty()) {
      put32(layer_list, uint32_t(layer_paints.size()));
      size_t offset = 4 + 4 * layer_paints.size();
      for (const ByteVec& paint : layer_paints) {
        put32(layer_list, uint32_t(offset));
        offset += paint.size();
      }
      for (const ByteVec& paint : layer_paints) layer_list.insert(layer_list.end(), paint.begin(), paint.end());
    }
    if (version != 0) {
      put32(b, uint32_t(base_list_at));
      put32(b, uint32_t(layer_list_at));
      put32(b, 0);
      put32(b, 0);
      put32(b, 0);
    }
    for (const Colr_Base_Record& r : bases) {
      put16(b, r.glyph);
      put16(b, r.first_layer);
      put16(b, r.num_layers);
    }
    for (const auto& [glyph, index] : layers) {
      put16(b, glyph);
      put16(b, index);
    }
    b.insert(b.end(), base_list.begin(), base_list.end());
    b.insert(b.end(), layer_list.begin(), layer_list.end());
    return b;
  }
};


inline constexpr uint32_t kTagColr = zarn::make_tag('C', 'O', 'L', 'R');
inline constexpr uint32_t kTagCpal = zarn::make_tag('C', 'P', 'A', 'L');

// Palette: 0 red, 1 green, 2 blue, 3 half-transparent white, 4 white.
inline const std::vector<std::array<uint8_t, 4>> kTestPalette = {
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}, {255, 255, 255, 255}};

// Glyphs: 1 the colour glyph itself, 2 big square, 3 middle square, 4 small
// square with its left edge on a half pixel at 20 px, 5 a round blob, 6 a
// plain glyph.
inline Test_Font colour_test_font(const Colr_Table& colr, bool with_cpal = true) {
  Test_Font f;
  f.glyphs = {{},
              simple_glyph({rect(0, 0, 500, 500)}),
              simple_glyph({rect(0, 0, 1000, 1000)}),
              simple_glyph({rect(200, 200, 800, 800)}),
              simple_glyph({rect(425, 400, 600, 600)}),
              simple_glyph({{{500, 100}, {100, 100, false}, {100, 500}, {100, 900, false}, {500, 900},
                             {900, 900, false}, {900, 500}, {900, 100, false}}}),
              simple_glyph({rect(100, 100, 300, 300)})};
  f.char_map = {{'A', 1}};
  f.extra_tables.push_back({kTagColr, colr.build()});
  if (with_cpal) f.extra_tables.push_back({kTagCpal, cpal_table(kTestPalette)});
  return f;
}

// A colour font with version 0 layers (glyph 1) and a version 1 graph of
// gradients, transforms and composites (glyph 2), its glyphs mapped from
// "H" and "a" so that shaping reaches them.
inline ByteVec colour_sample_font() {
  Colr_Table c;
  c.version = 1;
  c.bases = {{1, 0, 3}, {2, 1, 2}};
  c.layers = {{2, 0}, {3, 1}, {4, 2}};
  const std::vector<Stop> stops = {{0, 0}, {0x2000, 1, 0x2000}, {0x4000, 2}};
  c.base_paints = {
      {2, paint_composite(paint_translate(10, 0, paint_glyph(5, paint_sweep(stops, 500, 500, 0, 0x4000))), 14,
                          paint_colr_layers(3, 0))}};
  c.layer_paints = {paint_glyph(2, paint_linear(stops, 0, 0, 1000, 1000)),
                    paint_glyph(3, paint_radial(stops, 500, 500, 0, 500, 500, 400)), paint_colr_glyph(1)};
  Test_Font f = colour_test_font(c);
  f.char_map = {{'H', 1}, {'a', 2}};
  return f.build();
}

}  // namespace zarn_test
