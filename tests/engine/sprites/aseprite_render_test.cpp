#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/sprites/aseprite_file.h"
#include "engine/sprites/aseprite_render.h"
#include "tests/engine/sprites/aseprite_writer.h"

using namespace ase_test;

namespace {

constexpr uint32_t RGBA(int r, int g, int b, int a) {
  return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | (uint32_t)a << 24;
}

int Alpha(uint32_t p) { return (int)(p >> 24); }
int R(uint32_t p) { return (int)(p & 0xFF); }

Ase_Blend_Proc Old(Ase_Blend b) { return OLD_BLENDERS[(int)b]; }
Ase_Blend_Proc New(Ase_Blend b) { return NEW_BLENDERS[(int)b]; }

// Loads a file and composes frame 0 from the top level.
std::vector<uint32_t> Compose(const File& f, Ase_Render_Options options = {}, int64_t frame = 0) {
  Ase_Load_Result r = Ase_Load(f.Write());
  EXPECT_TRUE(r.doc) << r.error;
  if (!r.doc) return {};
  std::vector<uint32_t> canvas((size_t)(r.doc->width * r.doc->height), 0);
  render_children(r.doc.get(), frame, -1, canvas.data(), &options);
  return canvas;
}

}  // namespace

TEST(AsepriteBlend, RoundedProductAndNormal) {
  EXPECT_EQ(Ase_Mul8(255, 255), 255);
  EXPECT_EQ(Ase_Mul8(128, 255), 128);
  EXPECT_EQ(Ase_Mul8(1, 127), 0);
  uint32_t back = RGBA(100, 0, 200, 255);
  EXPECT_EQ(blend_normal(back, RGBA(1, 2, 3, 255), 255), RGBA(1, 2, 3, 255));
  uint32_t half = blend_normal(back, RGBA(200, 0, 0, 128), 255);
  EXPECT_EQ(Alpha(half), 255);
  EXPECT_EQ(R(half), 100 + (200 - 100) * 128 / 255);
  EXPECT_EQ((half >> 16) & 0xFF, 200 + (0 - 200) * 128 / 255);  // truncated towards zero
  EXPECT_EQ(blend_normal(RGBA(5, 5, 5, 0), RGBA(9, 8, 7, 200), 128), RGBA(9, 8, 7, Ase_Mul8(200, 128)));
}

TEST(AsepriteBlend, ModesOverOpaqueAndTransparentBackdrops) {
  struct Case {
    Ase_Blend mode;
    int b, s, want;  // one channel, opaque pixels
  };
  const Case cases[] = {
      {Ase_Blend::Multiply, 77, 255, 77},     {Ase_Blend::Screen, 77, 0, 77},
      {Ase_Blend::Color_Dodge, 10, 255, 255}, {Ase_Blend::Color_Dodge, 0, 255, 0},
      {Ase_Blend::Color_Burn, 255, 0, 255},   {Ase_Blend::Exclusion, 255, 255, 0},
      {Ase_Blend::Difference, 10, 250, 240},  {Ase_Blend::Addition, 200, 100, 255},
      {Ase_Blend::Subtract, 50, 100, 0},      {Ase_Blend::Darken, 50, 100, 50},
      {Ase_Blend::Lighten, 50, 100, 100},     {Ase_Blend::Divide, 0, 9, 0},
      {Ase_Blend::Divide, 100, 50, 255},      {Ase_Blend::Overlay, 0, 200, 0},
      {Ase_Blend::Hard_Light, 200, 0, 0},     {Ase_Blend::Soft_Light, 255, 0, 255},
  };
  for (const Case& c : cases) {
    uint32_t b = RGBA(c.b, c.b, c.b, 255), s = RGBA(c.s, c.s, c.s, 255);
    EXPECT_EQ(R(Old(c.mode)(b, s, 255)), c.want) << (int)c.mode;
    EXPECT_EQ(New(c.mode)(b, s, 255), Old(c.mode)(b, s, 255)) << (int)c.mode;  // opaque backdrop: the same
  }
  for (int m = 1; m < ASE_BLEND_COUNT; ++m) {
    // Over nothing, the newer modes give the source; a transparent source
    // changes nothing.
    EXPECT_EQ(NEW_BLENDERS[m](RGBA(40, 50, 60, 0), RGBA(1, 2, 3, 200), 255), RGBA(1, 2, 3, 200)) << m;
    EXPECT_EQ(NEW_BLENDERS[m](RGBA(40, 50, 60, 255), RGBA(1, 2, 3, 0), 255), RGBA(40, 50, 60, 255)) << m;
    EXPECT_EQ(OLD_BLENDERS[m](RGBA(40, 50, 60, 255), RGBA(1, 2, 3, 0), 255), RGBA(40, 50, 60, 255)) << m;
  }
  // The older Multiply over transparent black gives black.
  EXPECT_EQ(Old(Ase_Blend::Multiply)(0, RGBA(200, 200, 200, 255), 255), RGBA(0, 0, 0, 255));
  // Over half-transparent backdrops the newer Multiply lies between normal and multiplied.
  uint32_t back = RGBA(100, 100, 100, 128), src = RGBA(200, 200, 200, 255);
  int normal = R(blend_normal(back, src, 255)), multiplied = R(Old(Ase_Blend::Multiply)(back, src, 255));
  int mixed = R(New(Ase_Blend::Multiply)(back, src, 255));
  EXPECT_GT(mixed, std::min(normal, multiplied));
  EXPECT_LT(mixed, std::max(normal, multiplied));
  // Hue/saturation/colour/luminosity of grey on grey keep the backdrop's grey.
  EXPECT_EQ(R(Old(Ase_Blend::Luminosity)(RGBA(80, 80, 80, 255), RGBA(80, 80, 80, 255), 255)), 80);
}

// The row loops must give exactly what the per-pixel blend functions give:
// every pair of backdrop and source alpha at a spread of opacities, then
// random pixels, through every mode of both tables.
TEST(AsepriteBlend, FastRowsMatchThePerPixelBlend) {
  std::mt19937 rng(1234);
  std::vector<uint32_t> back, expected;
  std::vector<uint8_t> src;
  auto add = [&](uint32_t b, uint32_t s) {
    back.push_back(b);
    for (int k = 0; k < 4; ++k) src.push_back((uint8_t)(s >> (8 * k)));
  };
  for (int ba = 0; ba < 256; ++ba)
    for (int sa = 0; sa < 256; ++sa) add((rng() & 0xFFFFFF) | (uint32_t)ba << 24, (rng() & 0xFFFFFF) | (uint32_t)sa << 24);
  for (int i = 0; i < 20000; ++i) {
    uint32_t b = rng(), s = rng();
    if (i % 3 == 0) b |= 0xFF000000u;  // opaque backdrops take their own branch
    if (i % 5 == 0) s |= 0xFF000000u;
    add(b, s);
  }
  int fast = 0;
  for (const Ase_Blend_Proc* table : {OLD_BLENDERS, NEW_BLENDERS}) {
    for (int m = 0; m < ASE_BLEND_COUNT; ++m) {
      for (int op : {0, 1, 77, 128, 230, 254, 255}) {
        std::vector<uint32_t> row = back;
        if (!Ase_BlendRowFast(table[m], row.data(), src.data(), (int64_t)row.size(), op)) continue;
        ++fast;
        for (size_t i = 0; i < row.size(); ++i) {
          uint32_t s = RGBA(src[4 * i], src[4 * i + 1], src[4 * i + 2], src[4 * i + 3]);
          ASSERT_EQ(row[i], table[m](back[i], s, op)) << "mode " << m << " opacity " << op << " pixel " << i;
        }
      }
    }
  }
  // Normal (one function in both tables) twice, and Multiply of each table.
  EXPECT_EQ(fast, 4 * 7);
  uint32_t untouched = RGBA(1, 2, 3, 4);
  EXPECT_FALSE(Ase_BlendRowFast(New(Ase_Blend::Hue), &untouched, src.data(), 1, 255));
  EXPECT_EQ(untouched, RGBA(1, 2, 3, 4));
}

// Normal's row loop replaces a division by float arithmetic: check every
// backdrop alpha, source alpha and channel difference of either sign.
TEST(AsepriteBlend, FastNormalRowIsExactForEveryAlphaAndDifference) {
  std::vector<uint32_t> back(256 * 256), row;
  std::vector<uint8_t> src(back.size() * 4);
  for (int c = 0; c < 256; ++c) {
    for (int ba = 0; ba < 256; ++ba) {
      for (int sa = 0; sa < 256; ++sa) {
        size_t i = (size_t)(ba * 256 + sa);
        back[i] = RGBA(0, 255 - c, 255, ba);
        src[4 * i] = src[4 * i + 1] = src[4 * i + 2] = (uint8_t)c;
        src[4 * i + 3] = (uint8_t)sa;
      }
    }
    row = back;
    ASSERT_TRUE(Ase_BlendRowFast(blend_normal, row.data(), src.data(), (int64_t)row.size(), 255));
    for (size_t i = 0; i < row.size(); ++i)
      ASSERT_EQ(row[i], blend_normal(back[i], RGBA(c, c, c, src[4 * i + 3]), 255)) << "channel " << c << " pixel " << i;
  }
}

TEST(AsepriteBlend, Merge) {
  EXPECT_EQ(blend_merge(RGBA(1, 2, 3, 40), RGBA(9, 9, 9, 200), 0), RGBA(1, 2, 3, 40));
  EXPECT_EQ(blend_merge(RGBA(1, 2, 3, 40), RGBA(9, 9, 9, 200), 255), RGBA(9, 9, 9, 200));
  EXPECT_EQ(blend_merge(RGBA(1, 2, 3, 40), RGBA(9, 9, 9, 0), 255), 0u);
}

TEST(AsepriteCompositor, OrderVisibilityGroupsAndOverrides) {
  // Nothing to draw: no layers, or no cels.
  File empty;
  empty.AddFrame();
  EXPECT_EQ(Compose(empty), std::vector<uint32_t>(16, 0));

  File f;
  f.width = 1;
  f.height = 1;
  f.AddFrame().chunks = {
      Layer("A"), Layer("B"),
      CelRaw(0, 0, 0, 1, 1, Fill(1, 255, 0, 0), 255, 1),  // A's z-index +1 ties with B
      CelRaw(1, 0, 0, 1, 1, Fill(1, 0, 255, 0)),
      CelRaw(1, 0, 0, 1, 1, Fill(1, 0, 0, 255)),  // B's second cel: not drawn
  };
  EXPECT_EQ(Compose(f)[0], RGBA(255, 0, 0, 255));  // B first, A on top
  f.frames[0].chunks[2] = CelRaw(0, 0, 0, 1, 1, Fill(1, 255, 0, 0));
  EXPECT_EQ(Compose(f)[0], RGBA(0, 255, 0, 255));  // plain layer order

  // A hidden flattened group hides its children; an override shows a layer
  // whose flag is clear; reference layers never draw.
  File g;
  g.width = g.height = 1;
  g.flags = 1;
  g.AddFrame().chunks = {
      Layer("group", 0, 1), Layer("child", 1, 0, 1), Layer("ref", 1 | 64), Layer("off", 0),
      CelRaw(1, 0, 0, 1, 1, Fill(1, 1, 1, 1)), CelRaw(2, 0, 0, 1, 1, Fill(1, 2, 2, 2)),
      CelRaw(3, 0, 0, 1, 1, Fill(1, 3, 3, 3)),
  };
  EXPECT_EQ(Compose(g)[0], 0u);
  bool overrides[] = {true, true, true, true};
  EXPECT_EQ(Compose(g, {overrides, false})[0], RGBA(3, 3, 3, 255));
  bool onlyChild[] = {true, true, true, false};
  EXPECT_EQ(Compose(g, {onlyChild, false})[0], RGBA(1, 1, 1, 255));

  // Composed groups blend their children once, at the group's opacity.
  File h;
  h.width = h.height = 1;
  h.flags = 1 | 2;
  h.AddFrame().chunks = {
      Layer("bg"), Layer("group", 1, 1, 0, 0, 128), Layer("c1", 1, 0, 1), Layer("c2", 1, 0, 1),
      CelRaw(0, 0, 0, 1, 1, Fill(1, 0, 0, 0)), CelRaw(2, 0, 0, 1, 1, Fill(1, 200, 0, 0)),
      CelRaw(3, 0, 0, 1, 1, Fill(1, 100, 0, 0)),
  };
  uint32_t once = blend_normal(RGBA(0, 0, 0, 255), RGBA(100, 0, 0, 255), 128);
  EXPECT_EQ(Compose(h)[0], once);
}

// Nested groups draw their own children in layer order, whether flattened
// or composed; drawing below one group draws its subtree only.
TEST(AsepriteCompositor, NestedGroupsDrawTheirOwnChildren) {
  for (uint32_t flags : {1u, 1u | 2u}) {
    SCOPED_TRACE(flags);
    File f;
    f.width = 2;
    f.height = 1;
    f.flags = flags;
    f.AddFrame().chunks = {
        Layer("outer", 1, 1, 0), Layer("inner", 1, 1, 1), Layer("x", 1, 0, 2), Layer("y", 1, 0, 1),
        Layer("top", 1, 0, 0),
        CelRaw(2, 0, 0, 2, 1, Fill(2, 10, 0, 0)),  // x under y on the left
        CelRaw(3, 0, 0, 1, 1, Fill(1, 20, 0, 0)),
        CelRaw(4, 1, 0, 1, 1, Fill(1, 30, 0, 0)),  // top on the right
    };
    std::vector<uint32_t> all = Compose(f);
    EXPECT_EQ(all, (std::vector<uint32_t>{RGBA(20, 0, 0, 255), RGBA(30, 0, 0, 255)}));
    Ase_Load_Result r = Ase_Load(f.Write());
    ASSERT_TRUE(r.doc) << r.error;
    struct Case {
      int64_t parent;
      std::vector<uint32_t> pixels;
    } cases[] = {
        {0, {RGBA(20, 0, 0, 255), RGBA(10, 0, 0, 255)}},  // outer: inner's x, then y
        {1, {RGBA(10, 0, 0, 255), RGBA(10, 0, 0, 255)}},  // inner: x only
        {4, {0, 0}},                                      // a layer without children
        {5, {0, 0}},                                      // no such layer
        {-2, {0, 0}},
    };
    for (const Case& c : cases) {
      std::vector<uint32_t> canvas(2, 0);
      render_children(r.doc.get(), 0, c.parent, canvas.data(), nullptr);
      EXPECT_EQ(canvas, c.pixels) << c.parent;
    }
  }
}

TEST(AsepriteCompositor, IndexedGrayscaleClippingAndOpacity) {
  File f;
  f.depth = 8;
  f.transparent = 1;
  f.width = 3;
  f.height = 1;
  f.AddFrame().chunks = {
      Palette(3, 0, {{10, 0, 0, 255, ""}, {20, 0, 0, 100, ""}, {30, 0, 0, 255, ""}}),
      Layer("bg", 1 | 8), Layer("top"),
      CelRaw(0, 0, 0, 3, 1, std::string("\x01\x01\x01", 3)),  // background: index 1 opaque
      CelRaw(1, 0, 0, 3, 1, std::string("\x02\x01\x07", 3), 128),  // 1 transparent, 7 off the palette
  };
  std::vector<uint32_t> c = Compose(f);
  EXPECT_EQ(c[0], RGBA(20 + (30 - 20) * 128 / 255, 0, 0, 255));
  EXPECT_EQ(c[1], RGBA(20, 0, 0, 255));
  EXPECT_EQ(c[2], RGBA(20, 0, 0, 255));

  File g;
  g.depth = 16;
  g.width = g.height = 2;
  g.AddFrame().chunks = {Layer("a"), CelRaw(0, 1, 1, 2, 2, std::string("\x50\xFF\x00\x00\x00\x00\x00\x00", 8))};
  c = Compose(g);
  EXPECT_EQ(c[3], RGBA(0x50, 0x50, 0x50, 255));
  EXPECT_EQ(c[0], 0u);

  File far;
  far.AddFrame().chunks = {Layer("a"), CelRaw(0, 100, -100, 1, 1, Fill(1, 1, 1, 1))};
  EXPECT_EQ(Compose(far), std::vector<uint32_t>(16, 0));
}

TEST(AsepriteCompositor, TilemapsWithFlipsAndEmptyTiles) {
  // One 16×8 tile: left half red, right half green, transposed with all flips.
  std::string tile;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) tile += x < 8 ? Fill(1, 255, 0, 0) : Fill(1, 0, 255, 0);
  File f;
  f.width = 16;
  f.height = 8;
  f.AddFrame().chunks = {
      Layer("map", 1, 2, 0, 0, 255, 0), Tileset(0, 2 | 4, 2, 16, 8, "ts", Fill(128, 0, 0, 0, 0) + tile),
      CelTiles(0, 0, 0, 1, 1, 32, {0xE0000001}),
  };
  std::vector<uint32_t> c = Compose(f);
  int drawn = 0;
  for (uint32_t p : c) drawn += Alpha(p) != 0;
  EXPECT_EQ(drawn, 64);  // only the 8×8 part where both transposed coordinates fit
  EXPECT_EQ(c[0], 0u);  // flipped and transposed: the part that fits lands on the right
  EXPECT_EQ(c[8], RGBA(255, 0, 0, 255));

  f.frames[0].chunks[2] = CelTiles(0, 0, 0, 1, 1, 32, {0});  // tile 0 is the empty tile (flag 4)
  c = Compose(f);
  EXPECT_EQ(c[0], 0u);
}

TEST(AsepriteCompositor, TileIndicesAreCheckedAgainstTheRealBuffer) {
  // A tileset claiming two tiles over a buffer of one: tile 1 would read the
  // bytes behind the buffer, which here hold a colour of their own.
  Ase_Document doc;
  doc.width = doc.height = 1;
  std::string storage = Fill(1, 255, 0, 0) + Fill(1, 0, 255, 0);
  Ase_Layer layer;
  layer.kind = Ase_Layer_Kind::Tilemap;
  layer.flags = ASE_LAYER_VISIBLE;
  Ase_Tileset ts;
  ts.count = 2;
  ts.tile_w = ts.tile_h = 1;
  ts.pixels = {reinterpret_cast<uint8_t*>(storage.data()), 4};
  Ase_Tile tile{1};
  Ase_Cel cel;
  cel.kind = Ase_Cel_Kind::Compressed_Tilemap;
  cel.w = cel.h = 1;
  cel.opacity = 255;
  cel.tiles = {&tile, 1};
  Ase_Frame frame{100, {&cel, 1}};
  doc.layers = {&layer, 1};
  doc.tilesets = {&ts, 1};
  doc.frames = {&frame, 1};
  uint32_t canvas = 0;
  render_children(&doc, 0, -1, &canvas, nullptr);
  EXPECT_EQ(canvas, 0u);
  tile.index = 0;
  render_children(&doc, 0, -1, &canvas, nullptr);
  EXPECT_EQ(canvas, RGBA(255, 0, 0, 255));
}
