// FreeType as the reference reader and rasteriser of the font tests.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <initializer_list>

#include "tests/ui/zarn_test_support.h"

namespace zarn_test {

// Runs body(path, font, ft) for every installed test font, loaded by the
// engine (font) and by FreeType (ft) from the same bytes.
template <typename Body>
void with_each_font_and_freetype(Body body,
                                 std::initializer_list<const char*> paths = {kOpenSans, kDejaVuSans, kInter}) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  for (const char* path : paths) {
    Installed_Font font(path);
    ASSERT_TRUE(font.ok) << path;
    FT_Face ft;
    ASSERT_EQ(FT_New_Memory_Face(lib, font.bytes.data(), FT_Long(font.bytes.size()), 0, &ft), 0) << path;
    body(path, font, ft);
    FT_Done_Face(ft);
  }
  FT_Done_FreeType(lib);
}

}  // namespace zarn_test
