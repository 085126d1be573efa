#pragma once
// Rich-text layout and glyph drawing, shared by the text node, the dialogue
// box and the subtitles. The layout turns UTF-8 text with a small bracket
// markup ("[color=red]", "[color=#rrggbb(aa)]", "[size=20]", "[wave]",
// "[shake]", "[/...]" closes the latest, "[[" is one "[") into positioned
// glyphs; drawing the first n glyphs is how a typewriter reveal works.

#include <raylib.h>

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "engine/text/text_font.h"

enum Text_Effect : uint8_t { TEXT_WAVE = 1u << 0, TEXT_SHAKE = 1u << 1 };

struct Text_Glyph {
  int32_t rune = 0;
  float x = 0, y = 0;  // top left of the cell in the block, before scale and rotation
  float size = 0;
  Color color{};
  uint8_t effects = 0;  // Text_Effect bits
  float advance = 0;
};

struct Text_LayoutResult {
  std::pmr::vector<Text_Glyph> glyphs;  // temporary memory: use within the frame
  Vector2 extent{};                     // widest line, total height
};

// Lays the text out. align: 0 left, 1 centre, 2 right (relative to the widest
// line); maxWidth <= 0 wraps only at line breaks.
Text_LayoutResult Text_Layout(std::string_view text, Color color, float size, int align, bool rich, float maxWidth,
                              float lineSpacing, Text_MeasureProc measure, Text_Font* font);

// The number of glyphs Text_Layout gives for the text: visible characters,
// spaces included, markup and line breaks not.
int64_t Text_PlainLength(std::string_view text, bool rich = true);

// Draws glyphs[0 .. count) (all of them when count is negative or too large)
// at origin, turned by rotation degrees and scaled; time drives wave and shake.
void Text_DrawGlyphs(Text_Font* font, const Text_Glyph* glyphs, size_t glyphCount, int64_t count, Vector2 origin,
                     float rotation, float scale, float time);
