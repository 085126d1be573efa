/*
 * Turns a UTF-8 string into positioned glyphs. Each code point is decoded, mapped through cmap and
 * tagged with its byte-offset cluster and a default-ignorable flag. Substitution features then run
 * in SHAPE_FEATURES order, followed by any extra tags the caller turned on. After each feature,
 * the removals gsub reports are replayed on the cluster and ignorable lists. Positioning adds kern
 * (unless turned off), mark and mkmk adjustments to the hmtx advances. A last pass scales font
 * units to pixels, zeroes mark advances and makes ignorables zero-width spaces, appending to out.
 */
#include "ui/zarn/shape/shape.h"

#include "ui/zarn/cache.h"
#include "ui/zarn/parse/gpos.h"
#include "ui/zarn/parse/gsub.h"

namespace zarn {

uint32_t utf8_decode(std::string_view text, size_t pos, int& width) {
  const auto byte = [&](size_t i) { return uint8_t(text[i]); };
  // Width is 1 before any early return, so a malformed byte is skipped alone and decoding resumes
  // at the next byte.
  width = 1;
  if (pos >= text.size()) return 0xFFFD;
  const uint8_t b0 = byte(pos);
  if (b0 < 0x80) return b0;
  int length = 0;
  uint32_t cp = 0, min = 0;
  // min is the smallest code point that needs this many bytes; anything below it is an overlong
  // form and is rejected further down.
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    // Stray continuation bytes (10xxxxxx) and lead bytes from 0xF8 up start no valid sequence.
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text is malformed rather than read past the end.
  if (text.size() - pos < size_t(length)) return 0xFFFD;
  for (int i = 1; i < length; ++i) {
    const uint8_t b = byte(pos + size_t(i));
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Example: ED A0 80 builds 0xD << 12 | 0x20 << 6 | 0 = 0xD800, a surrogate, so it gives U+FFFD;
  // C0 80 builds 0, below min 0x80, also U+FFFD.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  // Width is set to the full length only once every check has passed.
  width = length;
  return cp;
}

int utf8_length(uint32_t cp) {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  if (cp < 0x10000) return 3;
  return 4;
}

bool is_default_ignorable(uint32_t c) {
  struct Range {
    uint32_t first, last;
  };
  // Inclusive ranges, scanned linearly; the table is small enough that no search structure is
  // needed.
  static constexpr Range kRanges[] = {
      {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C}, {0x115F, 0x1160},   {0x17B4, 0x17B5},
      {0x180B, 0x180F}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F},   {0x3164, 0x3164},
      {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
  };
  for (const Range& r : kRanges) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

// Fields are tag, switch Feature index, default-on, required. ccmp, locl and rlig are on and
// cannot be switched off. liga, clig and calt are on by default. The rest run only when the caller
// asks.
const Feature_Spec SHAPE_FEATURES[11] = {
    {make_tag('c', 'c', 'm', 'p'), -1, true, true},  {make_tag('l', 'o', 'c', 'l'), -1, true, true},
    {make_tag('r', 'l', 'i', 'g'), -1, true, true},  {make_tag('c', 'a', 's', 'e'), -1, false, false},
    {make_tag('s', 'm', 'c', 'p'), -1, false, false}, {make_tag('c', '2', 's', 'c'), -1, false, false},
    {make_tag('o', 'n', 'u', 'm'), -1, false, false}, {make_tag('l', 'i', 'g', 'a'), 0, true, false},
    {make_tag('c', 'l', 'i', 'g'), 1, true, false},  {make_tag('d', 'l', 'i', 'g'), -1, false, false},
    {make_tag('c', 'a', 'l', 't'), 2, true, false},
};

// shape_run uses this to apply only unlisted tags as extra features, so a listed tag is never
// substituted a second time.
bool is_known_feature(uint32_t tag) {
  if (tag == make_tag('k', 'e', 'r', 'n')) return true;
  for (const Feature_Spec& spec : SHAPE_FEATURES) {
    if (spec.tag == tag) return true;
  }
  return false;
}

void shape_run(const Font_Face& font, std::string_view text, float size, std::span<const Feature_Setting> features,
               std::pmr::memory_resource* frame, std::pmr::vector<Shaped_Glyph>& out) {
  std::pmr::vector<uint16_t> glyphs(frame);
  std::pmr::vector<int32_t> clusters(frame);
  std::pmr::vector<uint8_t> ignorable(frame);
  glyphs.reserve(text.size());
  clusters.reserve(text.size());
  ignorable.reserve(text.size());
  int32_t cluster = 0;
  for (size_t pos = 0; pos < text.size();) {
    int width = 1;
    const uint32_t cp = utf8_decode(text, pos, width);
    glyphs.push_back(uint16_t(cmap_lookup(font.cmap, cp)));
    clusters.push_back(cluster);
    ignorable.push_back(is_default_ignorable(cp) ? 1 : 0);
    // The cluster is the byte offset of the code point, also after a
    // malformed byte (decoded as U+FFFD but one byte long in the text).
    cluster += width;
    pos += size_t(width);
  }
  if (font.has_gsub) {
    std::pmr::vector<int> removals(frame);
    // Removals are cleared per feature so that only this feature's deletions are replayed onto
    // clusters and ignorable.
    const auto substitute = [&](uint32_t tag) {
      removals.clear();
      gsub_apply_feature(font.gsub, glyphs, kTagLatn, kTagDflt, tag, &removals, frame);
      replay_removals(removals, clusters, ignorable);
    };
    for (const Feature_Spec& spec : SHAPE_FEATURES) {
      bool enabled = spec.default_on;
      // Required features ignore caller settings; for the others the last matching setting wins.
      if (!spec.required) {
        for (const Feature_Setting& f : features) {
          if (f.tag == spec.tag) enabled = f.value != 0;
        }
      }
      if (enabled) substitute(spec.tag);
    }
    // Extra features run after the built-in ones, in the caller's order; a value of 0 skips them.
    for (const Feature_Setting& f : features) {
      if (f.value != 0 && !is_known_feature(f.tag)) substitute(f.tag);
    }
  }
  std::pmr::vector<Glyph_Position> positions(glyphs.size(), Glyph_Position{}, frame);
  std::pmr::vector<int> advances(glyphs.size(), 0, frame);
  for (size_t k = 0; k < glyphs.size(); ++k) advances[k] = glyph_advance(font, glyphs[k]);
  if (font.has_gpos) {
    // kern is on unless a setting turns it off; mark and mkmk below always run when the font has
    // GPOS.
    bool kern = true;
    for (const Feature_Setting& f : features) {
      if (f.tag == make_tag('k', 'e', 'r', 'n')) kern = f.value != 0;
    }
    if (kern) gpos_apply_feature(font.gpos, glyphs, positions, advances, kTagLatn, kTagDflt, make_tag('k', 'e', 'r', 'n'), frame);
    gpos_apply_feature(font.gpos, glyphs, positions, advances, kTagLatn, kTagDflt, make_tag('m', 'a', 'r', 'k'), frame);
    gpos_apply_feature(font.gpos, glyphs, positions, advances, kTagLatn, kTagDflt, make_tag('m', 'k', 'm', 'k'), frame);
  }
  // With unitsPerEm 0 the scale is 0, so every pixel metric comes out as 0.
  const float scale = font.unitsPerEm != 0 ? size / float(font.unitsPerEm) : 0.0f;
  const uint32_t space = cmap_lookup(font.cmap, 0x20);
  for (size_t k = 0; k < glyphs.size(); ++k) {
    const Glyph_Position& p = positions[k];
    int advance = advances[k] + p.x_advance;
    int x_offset = p.x_placement, y_offset = p.y_placement, y_advance = p.y_advance;
    // Marks take no width, whatever their advance in hmtx (monospaced fonts
    // give them a whole cell). Without positioning the mark keeps its place
    // by moving back over the advance it lost.
    if (font.has_gdef && gdef_glyph_class(font.gdef, glyphs[k]) == Glyph_Class::Mark) {
      if (!font.has_gpos) x_offset -= advance;
      advance = 0;
      y_advance = 0;
    }
    uint16_t glyph = glyphs[k];
    if (ignorable[k]) {
      // Without a space glyph the ignorable is dropped, so out can hold fewer glyphs than the text
      // has code points.
      if (space == 0) continue;
      glyph = uint16_t(space);
      advance = 0;
      x_offset = y_offset = 0;
    }
    out.push_back({glyph, 0, k < clusters.size() ? clusters[k] : 0, float(advance) * scale,
                   float(y_advance) * scale, float(x_offset) * scale, float(y_offset) * scale});
  }
}

}  // namespace zarn
