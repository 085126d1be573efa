/*
 * Turns text with bracket markup into laid-out glyphs and draws them. parse walks the text once,
 * keeping the current style and a stack of earlier styles, so each closing tag restores the style
 * in force before the latest opening one; it emits one glyph per code point. Text_Layout measures
 * these glyphs, breaks them into lines at line breaks or, when maxWidth is set, after the last
 * space before an overflow, and positions each glyph in its line. Text_PlainLength runs the same
 * layout with a unit measure to count glyphs, and Text_DrawGlyphs draws a prefix of them with wave
 * and shake offsets. All working vectors use the temporary allocator.
 */
#include "engine/text/rich_text.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/base/arena.h"
#include "engine/base/text_case.h"
#include "ui/font.h"
#include "ui/kit.h"

namespace {

// The style in force while parsing; each emitted glyph takes a copy of it.
struct Text_Style {
  Color color;
  float size;
  uint8_t effects;
};

struct NamedColour {
  std::string_view name;
  Color color;
};

// Names are compared after the tag value is lowercased, so these entries must stay lowercase.
constexpr NamedColour NAMED_COLOURS[] = {
    {"red", {239, 68, 68, 255}},     {"blue", {96, 165, 250, 255}},   {"gray", {156, 163, 175, 255}},
    {"grey", {156, 163, 175, 255}},  {"white", {255, 255, 255, 255}}, {"black", {0, 0, 0, 255}},
    {"green", {74, 222, 128, 255}},  {"yellow", {250, 204, 21, 255}}, {"orange", {251, 146, 60, 255}},
    {"purple", {192, 132, 252, 255}},
};

// Names are tried first. Otherwise an optional '#' and six or eight hex digits are read as RRGGBB
// or RRGGBBAA. For example, 'ff8000' gives n = 0xFF8000, which is shifted to 0xFF8000FF, so r=255,
// g=128, b=0 and a=255.
bool parse_colour(std::string_view value, Color* out) {
  std::string v = Text_Lower(value);
  for (const NamedColour& c : NAMED_COLOURS) {
    if (v == c.name) {
      *out = c.color;
      return true;
    }
  }
  std::string_view hex = v;
  if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
  if (hex.size() != 6 && hex.size() != 8) return false;
  uint32_t n = 0;
  for (char ch : hex) {
    // Only lowercase a-f needs handling, because the value was lowercased above, which makes
    // '#FF8000' work too.
    int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
    if (d < 0) return false;
    n = n << 4 | (uint32_t)d;
  }
  if (hex.size() == 6) n = n << 8 | 0xFF;
  *out = Color{(unsigned char)(n >> 24), (unsigned char)(n >> 16), (unsigned char)(n >> 8), (unsigned char)n};
  return true;
}

// The whole value must parse as a number; trailing text such as '20px' fails. The copy gives
// strtod a terminated string.
bool parse_size(std::string_view value, float* out) {
  if (value.empty()) return false;
  std::string number(value);
  char* end = nullptr;
  double d = std::strtod(number.c_str(), &end);
  if (end != number.c_str() + number.size()) return false;
  *out = (float)d;
  return true;
}

// One code point at i and its byte length; an invalid byte is U+FFFD, one byte.
int32_t decode_utf8(std::string_view s, size_t i, size_t* length) {
  const auto b0 = (unsigned char)s[i];
  *length = 1;
  if (b0 < 0x80) return b0;
  // The lead byte gives the length: 110xxxxx means two bytes, 1110xxxx three and 11110xxx four. A
  // stray continuation byte, or a lead byte of 0xF8 or above, gives 0 and so U+FFFD.
  size_t n = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0xFFFD;
  // Keeps the lead byte's payload bits: 0x7F >> 2 = 0x1F for two bytes, 0x0F for three and 0x07
  // for four.
  int32_t cp = b0 & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto b = (unsigned char)s[i + k];
    // A broken sequence yields U+FFFD with length 1, so decoding resumes at the very next byte.
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = cp << 6 | (b & 0x3F);
  }
  static constexpr int32_t MIN[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms (C0 80 decodes to 0, below MIN[2] = 0x80), values past U+10FFFF, and
  // surrogates.
  if (cp < MIN[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  *length = n;
  return cp;
}

// Applies a markup tag (the text between the brackets); false when the tag
// is not markup and shows as text.
bool apply_tag(std::string_view tag, Text_Style* style, std::pmr::vector<Text_Style>* stack) {
  // An empty tag, '[]', shows as text.
  if (tag.empty()) return false;
  // Any tag starting with '/' closes the latest style, whatever follows the slash. With nothing
  // open, it is still swallowed as markup.
  if (tag[0] == '/') {
    if (!stack->empty()) {
      *style = stack->back();
      stack->pop_back();
    }
    return true;
  }
  Text_Style next = *style;
  if (tag.size() >= 6 && tag.substr(0, 6) == "color=") {
    // An unknown colour makes the whole tag show as text.
    if (!parse_colour(tag.substr(6), &next.color)) return false;
  } else if (tag.size() >= 5 && tag.substr(0, 5) == "size=" && parse_size(tag.substr(5), &next.size)) {
  } else if (tag == "wave") {
    next.effects |= TEXT_WAVE;
  } else if (tag == "shake") {
    next.effects |= TEXT_SHAKE;
  } else {
    // Also reached by 'size=' with a bad number, so '[size=big]' shows as text.
    return false;
  }
  // Only a recognised tag gets here. The old style is pushed so a later '[/...]' can restore it,
  // and effects accumulate because next began as a copy of the current style.
  stack->push_back(*style);
  *style = next;
  return true;
}

void parse(std::string_view text, Color color, float size, bool rich, std::pmr::vector<Text_Glyph>* out) {
  Text_Style style{color, size, 0};
  // Styles still open at the end are simply dropped with the stack.
  std::pmr::vector<Text_Style> stack(Temp_Allocator());
  auto emit = [&](int32_t rune) {
    Text_Glyph g;
    g.rune = rune;
    g.size = style.size;
    g.color = style.color;
    g.effects = style.effects;
    out->push_back(g);
  };
  size_t i = 0;
  while (i < text.size()) {
    if (rich && text[i] == '[') {
      // '[[' is an escaped bracket and gives one '[' glyph. It is checked before any tag lookup,
      // so '[[wave]' shows '[wave]'.
      if (i + 1 < text.size() && text[i + 1] == '[') {
        emit('[');
        i += 2;
        continue;
      }
      // The tag runs to the first ']' after the '['. With no ']', or an unknown tag, only the '['
      // is emitted here and scanning resumes at the next byte, so the tag's letters show too.
      size_t close = text.find(']', i);
      if (close != std::string_view::npos && apply_tag(text.substr(i + 1, close - i - 1), &style, &stack)) {
        i = close + 1;
        continue;
      }
      emit('[');
      ++i;
      continue;
    }
    // Other bytes are decoded as UTF-8. A newline becomes a glyph of its own, which the layout
    // uses as a line break.
    size_t length = 1;
    emit(decode_utf8(text, i, &length));
    i += length;
  }
}

struct Line {
  size_t begin, end;  // glyph range, line break excluded
};

// Gives every glyph one unit of width, since Text_PlainLength needs only the glyph count.
float plain_measure(int32_t, Text_Font*, float) { return 1; }

}  // namespace

Text_LayoutResult Text_Layout(std::string_view text, Color color, float size, int align, bool rich, float maxWidth,
                              float lineSpacing, Text_MeasureProc measure, Text_Font* font) {
  Text_LayoutResult result{std::pmr::vector<Text_Glyph>(Temp_Allocator()), {}};
  std::pmr::vector<Text_Glyph> all(Temp_Allocator());
  // There is at most one glyph per byte, because every emitted glyph consumes at least one byte.
  all.reserve(text.size());
  parse(text, color, size, rich, &all);

  // Line-break glyphs keep advance 0 and so add no width.
  for (Text_Glyph& g : all)
    if (g.rune != '\n') g.advance = measure(g.rune, font, g.size);

  // Line breaking.
  std::pmr::vector<Line> lines(Temp_Allocator());
  size_t start = 0;
  float width = 0;
  size_t lastSpace = SIZE_MAX;
  for (size_t i = 0; i < all.size();) {
    const Text_Glyph& g = all[i];
    if (g.rune == '\n') {
      lines.push_back({start, i});
      start = i + 1;
      width = 0;
      lastSpace = SIZE_MAX;
      ++i;
      continue;
    }
    width += g.advance;
    // Breaks once the running width passes maxWidth, but never at a line's first glyph, so an
    // over-wide glyph still gets a line. If a space was seen after the start, the line ends just
    // after it; otherwise the overflowing glyph starts the next line. For example, 'ab cd' with
    // advance 1 and maxWidth 4 passes 4 at 'd' (i=4) with lastSpace=2, giving lines [0,3) 'ab '
    // and [3,5) 'cd'.
    if (maxWidth > 0 && width > maxWidth && i > start) {
      size_t end = lastSpace != SIZE_MAX && lastSpace > start ? lastSpace + 1 : i;
      lines.push_back({start, end});
      start = end;
      // i goes back to end, so the glyphs after the space are counted again in the new line's
      // width.
      i = end;
      width = 0;
      lastSpace = SIZE_MAX;
      continue;
    }
    if (g.rune == ' ') lastSpace = i;
    ++i;
  }
  // The last line is always added, so empty text or a trailing break gives an empty final line of
  // height size.
  lines.push_back({start, all.size()});

  // Metrics.
  std::pmr::vector<float> widths(Temp_Allocator()), heights(Temp_Allocator());
  widths.reserve(lines.size());
  heights.reserve(lines.size());
  float widest = 0;
  for (const Line& line : lines) {
    size_t last = line.end;
    while (last > line.begin && all[last - 1].rune == ' ') --last;
    // Line height is the largest glyph size on the line, never below the base size.
    float w = 0, h = size;
    for (size_t k = line.begin; k < line.end; ++k) {
      if (k < last) w += all[k].advance;
      if (all[k].size > h) h = all[k].size;
    }
    widths.push_back(w);
    heights.push_back(h);
    if (w > widest) widest = w;
  }

  // Positions.
  result.glyphs.reserve(all.size());
  float top = 0;
  for (size_t l = 0; l < lines.size(); ++l) {
    // Offsets against the widest line: centred for 1, right-aligned for 2, left otherwise.
    float x = align == 1 ? (widest - widths[l]) * 0.5f : align == 2 ? widest - widths[l] : 0;
    for (size_t k = lines[l].begin; k < lines[l].end; ++k) {
      Text_Glyph g = all[k];
      g.x = x;
      // Smaller glyphs sit on the line's bottom; a size-10 glyph on a line of height 20 gets y =
      // top + 10.
      g.y = top + (heights[l] - g.size);
      x += g.advance;
      result.glyphs.push_back(g);
    }
    // lineSpacing scales only the step between lines. The last line adds its plain height, so
    // extent.y is the full block height.
    top += l + 1 < lines.size() ? heights[l] * lineSpacing : heights[l];
  }
  result.extent = Vector2{widest, top};
  return result;
}

int64_t Text_PlainLength(std::string_view text, bool rich) {
  // Line-break glyphs fall outside every line range, so they are not in the result. Size and font
  // do not affect the count.
  return (int64_t)Text_Layout(text, WHITE, 1, 0, rich, 0, 1, plain_measure, nullptr).glyphs.size();
}

void Text_DrawGlyphs(Text_Font* font, const Text_Glyph* glyphs, size_t glyphCount, int64_t count, Vector2 origin,
                     float rotation, float scale, float time) {
  if (!font) return;
  // Clamps count to glyphCount; a negative count draws everything.
  size_t n = count >= 0 && (size_t)count < glyphCount ? (size_t)count : glyphCount;
  Shader shader{};
  // The SDF shader is used only for SDF fonts when it is available, and it is ended after the
  // loop.
  const bool shaded = font->sdf && Text_SdfShader(&shader);
  if (shaded) BeginShaderMode(shader);
  const float wavePhase = time * 6;
  // The seed changes in steps, 30 per second, so shaking glyphs jump rather than drift.
  const float shakeSeed = (float)(int)(time * 30) * 13.7f;
  const float rad = rotation * (float)(M_PI / 180.0);
  const float sn = std::sin(rad), cs = std::cos(rad);
  // Turns offsets about the origin; this is skipped when rotation is 0.
  auto turn = [&](Vector2 p) { return rotation != 0 ? Vector2{p.x * cs - p.y * sn, p.x * sn + p.y * cs} : p; };
  for (size_t i = 0; i < n; ++i) {
    const Text_Glyph& g = glyphs[i];
    // Spaces draw nothing but still count toward n, so a typewriter reveal spends time on them.
    if (g.rune == ' ') continue;
    Vector2 p{g.x, g.y};
    // The wave phase shifts with the glyph index, with an amplitude of 12% of the glyph size.
    if (g.effects & TEXT_WAVE) p.y += std::sin((float)i * 0.6f + wavePhase) * g.size * 0.12f;
    if (g.effects & TEXT_SHAKE) {
      float a = (float)i * 7.1f + shakeSeed;
      p.x += std::sin(a) * g.size * 0.06f;
      p.y += std::cos(a * 1.3f) * g.size * 0.06f;
    }
    // Effects are added before scale and rotation, so they scale and turn with the text.
    p = turn(Vector2{p.x * scale, p.y * scale});
    p.x += origin.x;
    p.y += origin.y;
    // UI-font mode, or a font with no glyphs, draws one code point at a time with the UI font at
    // the scaled size.
    if (font->useUIFont || font->font.glyphCount <= 0) {
      char one[5];
      ui::EncodeUtf8(static_cast<uint32_t>(g.rune), one);
      const float px = g.size * scale;
      Font ui_font = ui::GetFont(px);
      if (ui_font.texture.id == 0) ui_font = GetFontDefault();  // no UI font loaded
      DrawTextPro(ui_font, one, p, Vector2{0, 0}, rotation, px, 0, g.color);
      continue;
    }
    // k maps the font's base size to the drawn size; the base is taken as at least 1 so the
    // division cannot be by zero.
    const float k = g.size * scale / std::max(font->baseSize, 1.0f);
    const float pad = (float)font->font.glyphPadding;
    const int gi = Text_GlyphIndex(font, g.rune);
    Rectangle r = font->font.recs[gi];
    // The source includes the atlas padding around the glyph, and the offset moves back by the
    // same padding so the glyph stays in place.
    Rectangle source{r.x - pad, r.y - pad, r.width + 2 * pad, r.height + 2 * pad};
    Vector2 offset = turn(Vector2{((float)font->font.glyphs[gi].offsetX - pad) * k,
                                  ((float)font->font.glyphs[gi].offsetY - pad) * k});
    Rectangle dest{p.x + offset.x, p.y + offset.y, source.width * k, source.height * k};
    DrawTexturePro(font->font.texture, source, dest, Vector2{0, 0}, rotation, g.color);
  }
  if (shaded) EndShaderMode();
}
