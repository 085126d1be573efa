// The font engine with a window: set-up and warm-up, slots and page
// textures, drawing and measuring through the engine and the raylib fonts.
#include <gtest/gtest.h>
#include <raylib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "tests/ui/zarn_test_support.h"
#include "ui/font.h"
#include "ui/zarn/zarn.h"
#include "ui/zarn_bridge.h"

namespace ui {
namespace {

const char* const kOpenSans = "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf";

class UiFontGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetTraceLogLevel(LOG_WARNING);
    SetConfigFlags(FLAG_WINDOW_HIDDEN);
    InitWindow(320, 200, "font test");
  }
  static void TearDownTestSuite() {
    if (IsWindowReady()) CloseWindow();
  }
  void SetUp() override {
    ASSERT_TRUE(IsWindowReady());
    Fonts_Startup(kOpenSans);
    ASSERT_TRUE(zarn::zarnEngine.loaded);
    target = LoadRenderTexture(320, 200);
  }
  void TearDown() override {
    UnloadRenderTexture(target);
    Fonts_Shutdown();
  }

  // Draws into the render texture on a transparent background and reads it
  // back (top row first).
  template <typename F>
  Image draw(F body) {
    BeginTextureMode(target);
    ClearBackground(BLANK);
    body();
    EndTextureMode();
    Image image = LoadImageFromTexture(target.texture);
    ImageFlipVertical(&image);
    return image;
  }

  RenderTexture2D target{};
};

TEST_F(UiFontGl, StartupWarmsTheAtlasAndTheRaylibFonts) {
  EXPECT_TRUE(zarn::zarnEngine.font.hint.valid);
  EXPECT_GE(zarn::zarnEngine.slots.size(), 7u * 90);
  EXPECT_GT(fontsBySize[8].baseSize, 0);
  EXPECT_GT(fontsBySize[36].baseSize, 0);
  EXPECT_EQ(fontsBySize[37].baseSize, 0);
  EXPECT_EQ(guiFont.texture.id, fontsBySize[18].texture.id);
  EXPECT_EQ(GetFont(0).texture.id, fontsBySize[18].texture.id);
  EXPECT_EQ(GetFont(100).baseSize, 72);
  EXPECT_EQ(GetFont(8.5f).baseSize, 9);
  // Every warmed page was uploaded.
  for (const zarn::Glyph_Atlas_Page& page : zarn::zarnEngine.atlas.alpha_pages) EXPECT_FALSE(page.dirty);
  Fonts_Shutdown();
  EXPECT_FALSE(zarn::zarnEngine.loaded);
  EXPECT_EQ(fontsBySize[18].baseSize, 0);
  EXPECT_EQ(guiFont.baseSize, 0);
  EXPECT_EQ(GetFont(20).baseSize, 0);  // nothing loads from the shut font's path
  EXPECT_EQ(fontsBySize[20].baseSize, 0);
  zarn::Zarn_Destroy();  // a second teardown does nothing
}

// A game's start-up loads no raylib font size and makes no atlas texture:
// every size, glyph and page texture comes when first drawn, the 18-pixel
// fallback font included.
TEST_F(UiFontGl, OnFirstUseStartupLoadsSizesWhenTheyAreDrawn) {
  Fonts_Shutdown();
  Fonts_Startup(kOpenSans, nullptr, Font_Warmup::On_First_Use);
  ASSERT_TRUE(zarn::zarnEngine.loaded);
  EXPECT_TRUE(zarn::zarnEngine.slots.empty());
  EXPECT_TRUE(zarn::zarnEngine.alpha_textures.empty());
  EXPECT_TRUE(zarn::zarnEngine.pixels.empty());
  for (int n = 8; n <= 72; ++n) EXPECT_EQ(fontsBySize[n].baseSize, 0) << n;
  EXPECT_EQ(guiFont.baseSize, 0);
  const Image cold = draw([] {
    ui::DrawText("Hello", 10.0f, 10.0f, 30.0f, WHITE);
    ui::DrawTextStr("Hello", 10.0f, 60.0f, 14.0f, WHITE);
    ui::DrawText("Hello", 10.0f, 110.0f, 0.0f, WHITE);  // size 0 is the 18-pixel font
  });
  EXPECT_EQ(fontsBySize[30].baseSize, 30);
  EXPECT_EQ(fontsBySize[14].baseSize, 0);  // the engine drew the second line
  EXPECT_FALSE(zarn::zarnEngine.slots.empty());
  EXPECT_EQ(zarn::zarnEngine.alpha_textures.size(), 1u);
  ASSERT_EQ(fontsBySize[18].baseSize, 18);
  EXPECT_EQ(guiFont.texture.id, fontsBySize[18].texture.id);
  EXPECT_GT(fontsBySize[18].texture.mipmaps, 1);  // drawn fonts are mipmapped as before
  // Each line is inked.
  for (const int top : {10, 60, 110}) {
    int lit = 0;
    for (int y = top; y < top + 30; ++y) {
      for (int x = 0; x < cold.width; ++x) lit += GetImageColor(cold, x, y).a > 0 ? 1 : 0;
    }
    EXPECT_GT(lit, 40) << top;
  }
  UnloadImage(cold);
  EXPECT_NEAR(MeasureTextStr("a", 18).x, 7.3510f, 1e-4f);
}

// Without a warm-up the fallback font is the 18-pixel size once that is
// loaded; a failed load before then has nothing to fall back to, and text
// still draws (with raylib's own font).
TEST_F(UiFontGl, OnFirstUseFallbackIsTheEighteenPixelFontOnceLoaded) {
  Fonts_Shutdown();
  Fonts_Startup(kOpenSans, nullptr, Font_Warmup::On_First_Use);
  ASSERT_EQ(guiFont.baseSize, 0);
  const std::string path = fontPath;
  fontPath = "/nonexistent/OpenSans-Regular.ttf";
  EXPECT_EQ(GetFont(50).baseSize, 0);
  EXPECT_EQ(guiFont.baseSize, 0);
  EXPECT_EQ(fontsBySize[18].baseSize, 0);
  Image shown = draw([] { ui::DrawText("Hello", 10.0f, 10.0f, 50.0f, WHITE); });
  int lit = 0;
  for (int i = 0; i < shown.width * shown.height; ++i) lit += static_cast<const Color*>(shown.data)[i].a > 0 ? 1 : 0;
  EXPECT_GT(lit, 40);
  UnloadImage(shown);
  fontPath = path;
  EXPECT_EQ(GetFont(50).baseSize, 50);
  EXPECT_EQ(guiFont.baseSize, 0);  // loading another size leaves the fallback alone
  EXPECT_EQ(GetFont(0).baseSize, 18);
  EXPECT_EQ(guiFont.texture.id, fontsBySize[18].texture.id);
}

TEST_F(UiFontGl, AFailedLoadIsTriedAgain) {
  const std::string path = fontPath;
  fontPath = "/nonexistent/OpenSans-Regular.ttf";
  EXPECT_EQ(GetFont(50).texture.id, guiFont.texture.id);
  EXPECT_EQ(fontsBySize[50].baseSize, 0);
  fontPath = path;
  EXPECT_EQ(GetFont(50).baseSize, 50);
  EXPECT_NE(GetFont(50).texture.id, guiFont.texture.id);
}

TEST_F(UiFontGl, MeasuresOpenSansAtEighteenPixels) {
  EXPECT_NEAR(MeasureTextStr("a", 18).x, 7.3510f, 1e-4f);
  EXPECT_NEAR(MeasureTextStr("a\u00ADb", 18).x, 15.4507f, 1e-4f);
  EXPECT_NEAR(MeasureTextStr("ffi", 18).x, 12.3205f, 1e-4f);
  EXPECT_EQ(MeasureTextStr("", 18).x, 0.0f);
  EXPECT_EQ(MeasureTextStr("a", 18).y, 18.0f);
  EXPECT_GT(MeasureTextStr(" ", 18).x, 0.0f);
}

TEST_F(UiFontGl, SlotsAreKeyedByQuarterPixels) {
  const uint16_t glyph = uint16_t(zarn::cmap_lookup(zarn::zarnEngine.font.cmap, 'Q'));
  zarn::Glyph_Slot a, b, c;
  const size_t before = zarn::zarnEngine.slots.size();
  ASSERT_TRUE(zarn::zarn_get_slot(glyph, 33.0f, a));
  ASSERT_TRUE(zarn::zarn_get_slot(glyph, 33.2f, b));
  EXPECT_EQ(zarn::zarnEngine.slots.size(), before + 1);
  EXPECT_EQ(a.uv_min[0], b.uv_min[0]);
  EXPECT_EQ(a.uv_min[1], b.uv_min[1]);
  ASSERT_TRUE(zarn::zarn_get_slot(glyph, 33.25f, c));
  EXPECT_EQ(zarn::zarnEngine.slots.size(), before + 2);
  // The miss was uploaded before returning.
  EXPECT_FALSE(zarn::zarnEngine.atlas.alpha_pages[c.page].dirty);
  // A space is stored as an all-zero slot.
  zarn::Glyph_Slot space;
  ASSERT_TRUE(zarn::zarn_get_slot(uint16_t(zarn::cmap_lookup(zarn::zarnEngine.font.cmap, ' ')), 33.0f, space));
  EXPECT_EQ(space.width, 0);
  EXPECT_FALSE(zarn::zarn_get_slot(glyph, 0.0f, space));
  EXPECT_FALSE(zarn::zarn_get_slot(60000, 20.0f, space));
}

// Alpha coverage of a texture region, read back from the GPU.
int texture_alpha(Texture2D texture, int x, int y) {
  Image image = LoadImageFromTexture(texture);
  const Color c = GetImageColor(image, x, y);
  UnloadImage(image);
  return c.a;
}

TEST_F(UiFontGl, GlyphsPastTheFirstPageHaveTheirOwnTexture) {
  zarn::Zarn_Engine& e = zarn::zarnEngine;
  // Large glyphs fill the first page quickly.
  zarn::Glyph_Slot slot;
  const uint16_t glyph = uint16_t(zarn::cmap_lookup(e.font.cmap, 'M'));
  float size = 150;
  for (; e.atlas.alpha_pages.size() < 2; size += 1) ASSERT_TRUE(zarn::zarn_get_slot(glyph, size, slot));
  ASSERT_EQ(slot.page, 1);
  ASSERT_EQ(e.alpha_textures.size(), 2u);
  const zarn::Glyph_Atlas_Page& page = e.atlas.alpha_pages[1];
  // An inked texel of the glyph on page 2, read back from page 2's texture.
  int x = -1, y = -1;
  for (int r = 0; r < slot.height && x < 0; ++r) {
    for (int c = 0; c < slot.width; ++c) {
      const int px = int(slot.uv_min[0] * 1024) + c, py = int(slot.uv_min[1] * 1024) + r;
      if (page.pixels[size_t(py) * 1024 + size_t(px)] > 200) {
        x = px, y = py;
        break;
      }
    }
  }
  ASSERT_GE(x, 0);
  EXPECT_EQ(texture_alpha(e.alpha_textures[1], x, y), page.pixels[size_t(y) * 1024 + size_t(x)]);
  EXPECT_EQ(texture_alpha(e.alpha_textures[0], x, y), e.atlas.alpha_pages[0].pixels[size_t(y) * 1024 + size_t(x)]);

  // A larger "M" no longer fits page 1 either: drawing it rasterises it onto
  // page 2 and draws it from that page's texture.
  const float line = (size + 5) * (e.font.ascender - e.font.descender) / float(e.font.unitsPerEm);
  const float em = zarn::zarn_em_size(e.font, line);
  ASSERT_GT(em, size);
  Image out = draw([&] { DrawTextStr("M", 10, -20, line, WHITE); });
  zarn::Glyph_Slot drawn;
  ASSERT_TRUE(zarn::zarn_get_slot(glyph, em, drawn));
  ASSERT_EQ(drawn.page, 1);
  // The quad shows page 2's texels, not what page 1 holds at that place.
  const float baseline = -20 + e.font.ascender / float(e.font.unitsPerEm) * em;
  const int left = int(std::floor(10 + drawn.offset[0])), top = int(std::floor(baseline + drawn.offset[1]));
  const int u = int(drawn.uv_min[0] * 1024), v = int(drawn.uv_min[1] * 1024);
  int same_as_page = 0, differs_from_first = 0, texels = 0;
  for (int r = 0; r < drawn.height; ++r) {
    for (int c = 0; c < drawn.width; ++c) {
      if (left + c < 0 || left + c >= 320 || top + r < 0 || top + r >= 200) continue;
      const int shown = GetImageColor(out, left + c, top + r).a;
      const size_t at = size_t(v + r) * 1024 + size_t(u + c);
      ++texels;
      // Alpha blending onto a transparent target leaves alpha x alpha.
      const int a = page.pixels[at];
      same_as_page += std::abs(shown - a * a / 255) <= 3;
      differs_from_first += std::abs(int(page.pixels[at]) - int(e.atlas.alpha_pages[0].pixels[at])) > 2;
    }
  }
  UnloadImage(out);
  ASSERT_GT(texels, 1000);
  EXPECT_GT(same_as_page * 100, texels * 99);
  EXPECT_GT(differs_from_first, texels / 10);
}

TEST_F(UiFontGl, ColourSlotsAreUploadedAndDrawnFromTheColourTexture) {
  zarn::Zarn_Engine& e = zarn::zarnEngine;
  // A 4 x 4 orange bitmap stands in for a colour glyph of "x" at 20 px.
  std::vector<uint8_t> rgba(4 * 4 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 255, rgba[i + 1] = 128, rgba[i + 2] = 0, rgba[i + 3] = 255;
  const float offset[2] = {0, -4};
  zarn::Glyph_Slot slot;
  ASSERT_EQ(zarn::atlas_pack_rgba(e.atlas, rgba, 4, 4, offset, slot), zarn::Atlas_Error::None);
  zarn::zarn_upload_page(slot);
  ASSERT_EQ(e.color_textures.size(), 1u);
  Image image = LoadImageFromTexture(e.color_textures[0]);
  const Color c = GetImageColor(image, 1, 1);
  UnloadImage(image);
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.g, 128);
  EXPECT_EQ(c.b, 0);

  const float em = zarn::zarn_em_size(e.font, 20);
  const uint16_t x_glyph = uint16_t(zarn::cmap_lookup(e.font.cmap, 'x'));
  e.slots[zarn::Slot_Key{x_glyph, uint16_t(std::trunc(em * 4))}] = slot;
  Image out = draw([] { DrawTextStr("x", 10, 10, 20, WHITE); });
  const float baseline = 10 + e.font.ascender / float(e.font.unitsPerEm) * em;
  const Color drawn = GetImageColor(out, 11, int(std::floor(baseline)) - 2);
  UnloadImage(out);
  EXPECT_EQ(drawn.r, 255);
  EXPECT_NEAR(drawn.g, 128, 2);
  EXPECT_EQ(drawn.b, 0);
}

TEST_F(UiFontGl, ColrGlyphsDrawInTheirColours) {
  Fonts_Shutdown();
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zarn_colr_" + std::to_string(::getpid()) + ".ttf")).string();
  const zarn_test::ByteVec bytes = zarn_test::colour_sample_font();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  Fonts_Startup(path);
  std::filesystem::remove(path);
  ASSERT_TRUE(zarn::zarnEngine.loaded);
  ASSERT_TRUE(zarn::zarnEngine.font.has_colr);
  // "H" is a red square under a green and a blue one; drawn in white, it
  // keeps its own colours.
  Image out = draw([] { DrawTextStr("H", 20, 20, 120, WHITE); });
  int red = 0, green = 0, blue = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const Color c = GetImageColor(out, x, y);
      red += c.r > 200 && c.g < 50 && c.b < 50 && c.a > 200;
      green += c.g > 200 && c.r < 50 && c.b < 50 && c.a > 200;
      blue += c.b > 200 && c.r < 50 && c.g < 50 && c.a > 200;
    }
  }
  UnloadImage(out);
  EXPECT_GT(red, 100);
  EXPECT_GT(green, 100);
  EXPECT_GT(blue, 20);
}

TEST_F(UiFontGl, DrawsGlyphsFromTheAtlas) {
  Image out = draw([] { DrawTextStr("H", 20.4f, 30, 40, WHITE); });
  int ink = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) ink += GetImageColor(out, x, y).a > 128;
  }
  UnloadImage(out);
  EXPECT_GT(ink, 100);
  // A space draws nothing.
  Image blank = draw([] { DrawTextStr(" ", 20, 30, 40, WHITE); });
  int any = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) any += GetImageColor(blank, x, y).a;
  }
  UnloadImage(blank);
  EXPECT_EQ(any, 0);
}

TEST(UiFontGlFallback, MissingFontLeavesTheEngineUnloaded) {
  SetTraceLogLevel(LOG_NONE);
  SetConfigFlags(FLAG_WINDOW_HIDDEN);
  InitWindow(64, 64, "fallback");
  Fonts_Startup("/nonexistent/OpenSans-Regular.ttf");
  EXPECT_FALSE(zarn::zarnEngine.loaded);
  // raylib's built-in font measures and draws.
  EXPECT_GT(MeasureTextStr("abc", 20).x, 0.0f);
  BeginDrawing();
  DrawTextStr("abc", 0, 0, 20, WHITE);
  EndDrawing();
  Fonts_Shutdown();
  CloseWindow();
}

}  // namespace
}  // namespace ui
