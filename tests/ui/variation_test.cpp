// Variable fonts: the variation tables as read, glyph deltas and advances at
// instances other than the default, against FreeType on Inter.
#include <gtest/gtest.h>

#include <cmath>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include <hb.h>

#include "tests/ui/zarn_test_support.h"
#include "ui/zarn/parse/fvar.h"
#include "ui/zarn/parse/gvar.h"
#include "ui/zarn/zarn.h"

namespace zarn {
namespace {

using namespace zarn_test;

// Every glyph of Inter at a few instances: outline points as FreeType reads
// them unscaled and advances as HarfBuzz gives them, within one unit: the
// engine rounds halves away from zero and truncates each advance region's
// contribution, where the references round the sums.
TEST(ZarnVariation, MatchesFreeTypeOnInter) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  Installed_Font font(kInter);
  ASSERT_TRUE(font.ok);
  Font_Face& face = font.face;
  ASSERT_TRUE(face.has_fvar && face.has_gvar && face.has_hvar);
  ASSERT_EQ(face.fvar_axes.size(), 2u);
  FT_Face ft;
  ASSERT_EQ(FT_New_Memory_Face(lib, font.bytes.data(), FT_Long(font.bytes.size()), 0, &ft), 0);
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font.bytes.data()), unsigned(font.bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* hb_face = hb_face_create(blob, 0);
  hb_font_t* hb_font = hb_font_create(hb_face);
  hb_font_set_scale(hb_font, face.unitsPerEm, face.unitsPerEm);
  const std::vector<std::vector<float>> instances = {{700, 0}, {900, -10}, {250, -4}};
  for (const std::vector<float>& user : instances) {
    set_user_coordinates(face, user);
    FT_Fixed design[2] = {FT_Fixed(user[0] * 65536), FT_Fixed(user[1] * 65536)};
    ASSERT_EQ(FT_Set_Var_Design_Coordinates(ft, 2, design), 0);
    const hb_variation_t variations[2] = {{HB_TAG('w', 'g', 'h', 't'), user[0]}, {HB_TAG('s', 'l', 'n', 't'), user[1]}};
    hb_font_set_variations(hb_font, variations, 2);
    int exact = 0, far = 0, advance_exact = 0, advance_far = 0;
    Glyph_Outline out;
    for (uint16_t g = 0; g < face.numGlyphs; ++g) {
      ASSERT_EQ(FT_Load_Glyph(ft, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
      const int advance = glyph_advance(face, g);
      const int hb_advance = hb_font_get_glyph_h_advance(hb_font, g);
      if (advance == hb_advance) {
        ++advance_exact;
      } else if (std::abs(advance - hb_advance) > 1) {
        ++advance_far;
        if (advance_far < 5) ADD_FAILURE() << "advance of glyph " << g << ": " << advance << " vs " << hb_advance;
      }
      out.clear();
      ASSERT_EQ(font_glyph_outline(face, g, out), Parse_Error::None) << "glyph " << g;
      const FT_Outline& o = ft->glyph->outline;
      ASSERT_EQ(size_t(o.n_points), out.points.size()) << "glyph " << g;
      ASSERT_EQ(size_t(o.n_contours), out.contour_ends.size()) << "glyph " << g;
      int worst = 0;
      for (size_t i = 0; i < out.points.size(); ++i) {
        worst = std::max(worst, int(std::max(std::abs(o.points[i].x - out.points[i].x),
                                             std::abs(o.points[i].y - out.points[i].y))));
      }
      if (worst == 0) {
        ++exact;
      } else if (worst > 1) {
        ++far;
        if (far < 5) ADD_FAILURE() << "glyph " << g << " differs by " << worst << " at wght " << user[0];
      }
    }
    EXPECT_EQ(far, 0) << "wght " << user[0];
    EXPECT_EQ(advance_far, 0) << "wght " << user[0];
    EXPECT_GT(exact, 0) << "wght " << user[0];
    EXPECT_GT(advance_exact, face.numGlyphs / 2) << "wght " << user[0];
  }
  hb_font_destroy(hb_font);
  hb_face_destroy(hb_face);
  hb_blob_destroy(blob);
  FT_Done_Face(ft);
  FT_Done_FreeType(lib);
}

}  // namespace
}  // namespace zarn
