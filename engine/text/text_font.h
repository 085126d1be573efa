#pragma once
// The engine's text fonts: one process-wide cache of raylib fonts (normal or
// signed-distance) keyed by project path, pixel size and SDF wish, kept until
// the game terminates. A request that cannot be met (no path, no window, a
// load without a texture) is answered with the UI font.

#include <raylib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

struct GameContext;

struct Text_Font {
  Font font{};
  float baseSize = 0;  // pixel size the glyphs were rasterised at
  bool sdf = false;    // draw through the distance-field shader
  bool useUIFont = false;
  // Glyph index by code point: a table for Latin-1 and a map for the rest
  // (-1 in the table: not in the font).
  int lowGlyph[256];
  std::unordered_map<int32_t, int> highGlyph;
};

// The advance of one character in a font at a size.
using Text_MeasureProc = float (*)(int32_t rune, Text_Font* font, float size);

// The cached font for a request; never nil. ctx may be nil (the path is then
// read from the working directory).
Text_Font* Text_GetFont(std::string_view path, float size, bool sdf, GameContext* ctx);
// The advance of one character at a pixel size (the UI font for nil).
float Text_MeasureRune(Text_Font* font, int32_t rune, float size);
// Text_MeasureRune in the argument order of the layout's measure procedure.
float Text_MeasureForLayout(int32_t rune, Text_Font* font, float size);
// The glyph of a code point in the font: the '?' glyph (or the first) for
// code points the font lacks.
int Text_GlyphIndex(const Text_Font* font, int32_t rune);
// The shader that draws distance-field fonts, and whether it is loaded.
bool Text_SdfShader(Shader* out);
// Unloads every cached font and the distance-field shader.
void Text_UnloadFonts();

// The cache key of a request (exposed for tests).
std::string Text_FontKey(std::string_view path, float size, bool sdf);
// Entries in the cache (for tests).
size_t Text_FontCount();
