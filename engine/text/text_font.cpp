/*
 * Loads and caches the engine's text fonts. A font is either rasterised at a rounded pixel size or
 * built as one 48-pixel signed-distance atlas per path, and the file answers glyph lookups and
 * advances from these fonts. Text_GetFont builds a key with Text_FontKey and returns the cached
 * record if there is one. Otherwise it reads the file through the asset manager and tries the
 * distance-field load, then a sized load, then a plain LoadFont from disk. Every record indexes
 * its glyphs once, so lookups never scan. Records stay in the map until Text_UnloadFonts, which
 * the fonts service runs at stop.
 */
#include "engine/text/text_font.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/base/text_case.h"
#include "engine/core/game.h"
#include "engine/project/asset_manager.h"
#include "engine/resources/owned_shader.h"
#include "engine/core/services.h"
#include "ui/font.h"
#include "ui/kit.h"

namespace {

// Held through unique_ptr so a record's address survives rehashing; Text_GetFont hands out these
// raw pointers.
std::unordered_map<std::string, std::unique_ptr<Text_Font>> fontCache;

Owned_Shader sdfShader;

// The atlas alpha is a distance with the edge at 0.5; fwidth widens the smoothstep band to about
// one screen pixel, so edges stay sharp at any draw scale.
constexpr const char* SDF_FRAGMENT = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
out vec4 finalColor;
void main() {
  float d = texture(texture0, fragTexCoord).a;
  float w = fwidth(d);
  float a = smoothstep(0.5 - w, 0.5 + w, d);
  finalColor = vec4(fragColor.rgb, fragColor.a * a) * colDiffuse;
}
)";

constexpr int SDF_SIZE = 48;
constexpr int SDF_PADDING = 8;

// The code points every engine font is loaded with.
std::vector<int> font_codepoints() {
  std::vector<int> points;
  // 95 printable ASCII + 96 Latin-1 + 15 extra code points = 206.
  points.reserve(206);
  for (int c = 32; c <= 126; ++c) points.push_back(c);
  for (int c = 160; c <= 255; ++c) points.push_back(c);
  for (int c : {0x2026, 0x2018, 0x2019, 0x201C, 0x201D, 0x2013, 0x2014, 0x2022, 0x20AC, 0x2122, 0x0152, 0x0153,
                0x0178, 0x00BF, 0x00A1})
    points.push_back(c);
  return points;
}

// The lower-case extension with its dot; empty when the last dot is followed
// by a slash or there is none.
std::string extension_of(std::string_view path) {
  // Example: "a/B.TTF" gives ".ttf", while "fonts.v2/Title" gives empty because a slash follows
  // the dot.
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return {};
  return Text_Lower(path.substr(dot));
}

// Rounds half up: 23.5 becomes 24 and 23.4 becomes 23, so near sizes share one cache entry.
float rounded_size(float size) { return std::floor(size + 0.5f); }

void index_glyphs(Text_Font* f) {
  // For a duplicate value the first glyph wins in the table, but emplace also keeps the first in
  // the map; negative values go to the map.
  for (int& g : f->lowGlyph) g = -1;
  f->highGlyph.clear();
  for (int i = 0; i < f->font.glyphCount; ++i) {
    int value = f->font.glyphs[i].value;
    if (value >= 0 && value < 256) {
      if (f->lowGlyph[value] < 0) f->lowGlyph[value] = i;
    } else {
      f->highGlyph.emplace(value, i);
    }
  }
}

void load_sdf_shader() {
  if (!sdfShader.Valid()) sdfShader.LoadFragment(SDF_FRAGMENT);
}

// Distance-field glyphs at 48 pixels, packed into a bilinear atlas.
bool load_sdf(Text_Font* f, const std::string& bytes, const std::vector<int>& points) {
  // On failure the glyph data is freed and false is returned, so Text_GetFont falls through to the
  // sized load with the same bytes.
  int count = 0;
  GlyphInfo* glyphs = LoadFontData(reinterpret_cast<const unsigned char*>(bytes.data()), (int)bytes.size(), SDF_SIZE,
                                   points.data(), (int)points.size(), FONT_SDF, &count);
  if (!glyphs || count <= 0) {
    if (glyphs) UnloadFontData(glyphs, count);
    return false;
  }
  Rectangle* recs = nullptr;
  // The atlas rectangles and glyph data now belong to the Font, and UnloadFont releases them.
  Image atlas = GenImageFontAtlas(glyphs, &recs, count, SDF_SIZE, SDF_PADDING, 0);
  f->font.baseSize = SDF_SIZE;
  f->font.glyphCount = count;
  f->font.glyphPadding = SDF_PADDING;
  f->font.texture = LoadTextureFromImage(atlas);
  f->font.recs = recs;
  f->font.glyphs = glyphs;
  UnloadImage(atlas);
  SetTextureFilter(f->font.texture, TEXTURE_FILTER_BILINEAR);
  f->baseSize = SDF_SIZE;
  f->sdf = true;
  load_sdf_shader();
  return true;
}

}  // namespace

// Only .ttf/.otf keys carry a size: ("ui/a.ttf", 23.6, false) gives "ui/a.ttf|24", with sdf it
// gives "ui/a.ttf|sdf" for every size, and "x.fnt" is its own key.
std::string Text_FontKey(std::string_view path, float size, bool sdf) {
  if (path.empty()) return "engine";
  std::string ext = extension_of(path);
  if (ext != ".ttf" && ext != ".otf") return std::string(path);
  if (sdf) return std::string(path) + "|sdf";
  char number[32];
  std::snprintf(number, sizeof number, "%g", (double)rounded_size(size));
  return std::string(path) + "|" + number;
}

size_t Text_FontCount() { return fontCache.size(); }

Text_Font* Text_GetFont(std::string_view path, float size, bool sdf, GameContext* ctx) {
  std::string key = Text_FontKey(path, size, sdf);
  if (auto it = fontCache.find(key); it != fontCache.end()) return it->second.get();

  auto record = std::make_unique<Text_Font>();
  Text_Font* f = record.get();
  // Fills lowGlyph with -1 before any return; the array has no initialiser and glyphCount is still
  // 0 here.
  index_glyphs(f);
  // The UI-font fallback is cached too, so repeated requests do not retry the load.
  if (path.empty() || !IsWindowReady()) {
    f->useUIFont = true;
    fontCache.emplace(std::move(key), std::move(record));
    return f;
  }

  std::vector<int> points = font_codepoints();
  std::string ext = extension_of(path);
  const bool vector = ext == ".ttf" || ext == ".otf";
  Game* game = ctx ? ctx->game : nullptr;
  std::string bytes;
  // Only vector fonts are read into memory; bitmap formats and failed reads go to LoadFont from
  // the resolved disk path.
  const bool read = vector && game && AssetManager_ReadFileBytes(&game->assetManager, path, &bytes) && !bytes.empty();

  bool loaded = false;
  if (sdf && read) loaded = load_sdf(f, bytes, points);
  if (!loaded && read) {
    int px = (int)rounded_size(size);
    f->font = LoadFontFromMemory(ext.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()), (int)bytes.size(),
                                 px, points.data(), (int)points.size());
    SetTextureFilter(f->font.texture, TEXTURE_FILTER_BILINEAR);
    f->baseSize = (float)px;
    loaded = true;
  }
  if (!loaded) {
    std::string disk = game ? AssetManager_ResolveDiskPath(&game->assetManager, path) : std::string(path);
    f->font = LoadFont(disk.c_str());
    f->baseSize = (float)f->font.baseSize;
  }
  // A load without a texture is marked for the UI font, but the record is still cached under its
  // key.
  if (f->font.texture.id == 0) f->useUIFont = true;
  index_glyphs(f);
  fontCache.emplace(std::move(key), std::move(record));
  return f;
}

// Example: 'A' takes the table slot; a code point absent from both falls back to the '?' glyph, or
// index 0 when '?' is missing too.
int Text_GlyphIndex(const Text_Font* f, int32_t rune) {
  if (rune >= 0 && rune < 256) {
    if (f->lowGlyph[rune] >= 0) return f->lowGlyph[rune];
  } else if (auto it = f->highGlyph.find(rune); it != f->highGlyph.end()) {
    return it->second;
  }
  return f->lowGlyph['?'] >= 0 ? f->lowGlyph['?'] : 0;
}

float Text_MeasureForLayout(int32_t rune, Text_Font* font, float size) { return Text_MeasureRune(font, rune, size); }

float Text_MeasureRune(Text_Font* font, int32_t rune, float size) {
  if (!font || font->useUIFont || font->font.glyphCount <= 0) {
    char text[5];
    ui::EncodeUtf8(static_cast<uint32_t>(rune), text);
    return ui::MeasureText(text, size).x;
  }
  // Example: baseSize 48 drawn at 24 gives scale 0.5, so an advance of 40 measures 20; the max
  // guards a zero base size.
  float scale = size / std::max(font->baseSize, 1.0f);
  int g = Text_GlyphIndex(font, rune);
  float advance = (float)font->font.glyphs[g].advanceX;
  // Glyphs with no advance are measured by their atlas rectangle width.
  if (advance == 0) advance = font->font.recs[g].width;
  return advance * scale;
}

bool Text_SdfShader(Shader* out) {
  if (out) *out = sdfShader.Get();
  return sdfShader.Valid();
}

void Text_UnloadFonts() {
  const bool window = IsWindowReady();
  for (auto& [key, f] : fontCache)
    if (!f->useUIFont && window) UnloadFont(f->font);
  // Swapping with an empty map frees the bucket storage as well as the records.
  std::unordered_map<std::string, std::unique_ptr<Text_Font>>().swap(fontCache);
  sdfShader.Reset();
}

// Fonts are unloaded while the window that made them is still open.
const Engine_Service FONTS_SERVICE{
    .name = "fonts",
    .stop = [](Game*) { Text_UnloadFonts(); },
    .warmFont = [](const std::string& path, float size, GameContext* ctx) { Text_GetFont(path, size, false, ctx); },
};
