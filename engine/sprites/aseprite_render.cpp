/*
 * Composes one frame of an Aseprite document into 32-bit pixels and supplies the blend modes used
 * for each layer. render_children builds FrameTables once, holding each layer's first cel and each
 * parent's child list, and then hands them to a Composer. The Composer turns a parent's children
 * into a plan, flattening groups unless the header asks for composed groups, and reorders the plan
 * by cel z-index. It then draws each visible image, tilemap or group layer with the blend from the
 * old or new table. Group layers are composed by a nested Composer into a temporary canvas. Most
 * blend modes compute a mixed pixel and then apply normal blending. The row fast path covers
 * Normal and Multiply on RGBA cels.
 */
#include "engine/sprites/aseprite_render.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace {

// M is a short name for Ase_Mul8 inside this file and is undefined again after the fast path.
#define M Ase_Mul8

// Byte i of a pixel: 0 red, 1 green, 2 blue, 3 alpha.
inline int ch(uint32_t p, int i) { return (int)(p >> (8 * i)) & 0xFF; }
inline int alpha(uint32_t p) { return (int)(p >> 24); }
// Each value is masked to 8 bits, so an out-of-range channel wraps (256 becomes 0) instead of
// spilling into its neighbour.
inline uint32_t pack(int r, int g, int b, int a) {
  return (uint32_t)(r & 0xFF) | (uint32_t)(g & 0xFF) << 8 | (uint32_t)(b & 0xFF) << 16 | (uint32_t)(a & 0xFF) << 24;
}

// Rounded division of 8-bit quantities.
inline int D(int x, int y) { return (x * 255 + y / 2) / y; }

// --- Separable modes: one channel of the backdrop and one of the source -------------

int f_multiply(int b, int s) { return M(b, s); }
int f_screen(int b, int s) { return b + s - M(b, s); }
// For b = 200 and s = 100: 2b - 255 = 145 and M(145, 100) = 57, giving 145 + 100 - 57 = 188.
int f_overlay(int b, int s) {
  return b < 128 ? M(2 * b, s) : (2 * b - 255) + s - M(2 * b - 255, s);
}
int f_darken(int b, int s) { return std::min(b, s); }
int f_lighten(int b, int s) { return std::max(b, s); }
// Returns 255 once b + s reaches 255, which also covers s = 255 and keeps D from dividing by zero.
// For b = s = 100 it gives D(100, 155) = 165.
int f_color_dodge(int b, int s) {
  if (b == 0) return 0;
  if (b >= 255 - s) return 255;
  return D(b, 255 - s);
}
// Mirrors color dodge. Returns 0 once 255 - b is at least s, which covers s = 0 and avoids a zero
// divisor.
int f_color_burn(int b, int s) {
  if (b == 255) return 255;
  if (255 - b >= s) return 0;
  return 255 - D(255 - b, s);
}
int f_hard_light(int b, int s) {
  return s < 128 ? M(2 * s, b) : (2 * s - 255) + b - M(2 * s - 255, b);
}
// Computed in floating point on 0..1 values and rounded to the nearest byte. For s above one half,
// backdrops up to 0.25 use the polynomial and brighter ones use the square root.
int f_soft_light(int bi, int si) {
  double b = bi / 255.0, s = si / 255.0, r;
  if (s <= 0.5) {
    r = b - (1 - 2 * s) * b * (1 - b);
  } else {
    double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
    r = b + (2 * s - 1) * (d - b);
  }
  return (int)(r * 255 + 0.5);
}
int f_difference(int b, int s) { return std::abs(b - s); }
// Adds both channels and subtracts twice their product, so two full channels give 0 and one empty
// channel gives the other.
int f_exclusion(int b, int s) { return b + s - 2 * M(b, s); }
int f_addition(int b, int s) { return std::min(b + s, 255); }
int f_subtract(int b, int s) { return std::max(b - s, 0); }
// b >= s also holds for s = 0 with any b > 0, so D never divides by zero. For b = 50 and s = 200,
// D gives 64.
int f_divide(int b, int s) {
  if (b == 0) return 0;
  if (b >= s) return 255;
  return D(b, s);
}

// blend_normal without its division and without branches, so that row loops
// of it vectorise; the same results, bit for bit. The division
// trunc(diff * sa / ra) has a quotient q of at most 255 in size whose
// fraction, when there is one, lies within [1/255, 254/255]. Scaling by
// sa / ra enlarged by 4e-6 lands within [|q|, |q| + 2e-3] once float
// rounding (under 4e-7 relative) is counted, so truncation towards zero,
// as the cast does, gives q exactly.
[[gnu::always_inline]] inline uint32_t normal_fast(uint32_t d, uint32_t s, int op) {
  int ba = (int)(d >> 24), srcA = (int)(s >> 24);
  int sa = M(srcA, op);
  int ra = ba + sa - M(ba, sa);
  // `ra | (ra == 0)` divides by 1 when ra is 0. That only happens when both alphas are 0, and the
  // masks below then pick `fresh` anyway.
  float scale = (float)sa * (1 + 4e-6f) / (float)(ra | (ra == 0));
  auto channel = [&](int k) {
    int b = (int)(d >> k) & 0xFF, diff = ((int)(s >> k) & 0xFF) - b;
    // Masking keeps each channel in its own byte of the packed result.
    return (uint32_t)((b + (int)((float)diff * scale)) & 0xFF) << k;
  };
  uint32_t mixed = channel(0) | channel(8) | channel(16) | (uint32_t)ra << 24;
  uint32_t fresh = (s & 0xFFFFFFu) | (uint32_t)sa << 24;
  uint32_t keep = (uint32_t)((srcA - 1) >> 31);  // all ones for a clear source
  uint32_t fill = (uint32_t)((ba - 1) >> 31);    // all ones for a clear backdrop
  uint32_t kept = (d & keep) | (mixed & ~keep);
  // The backdrop test is applied last, so a clear backdrop wins over a clear source, in the same
  // order blend_normal checks them.
  return (fresh & fill) | (kept & ~fill);
}

// Applies F to each colour channel, keeps the source alpha, then lays the mixed pixel over the
// backdrop with normal blending. NORMAL lets the fast path use normal_fast instead.
template <int (*F)(int, int), Ase_Blend_Proc NORMAL = blend_normal>
uint32_t old_separable(uint32_t backdrop, uint32_t source, int op) {
  uint32_t mixed = pack(F(ch(backdrop, 0), ch(source, 0)), F(ch(backdrop, 1), ch(source, 1)),
                        F(ch(backdrop, 2), ch(source, 2)), alpha(source));
  return NORMAL(backdrop, mixed, op);
}

// --- Non-separable modes on whole colours ---------------------------------------------

struct RGB {
  double r, g, b;
};
// Luminance weights red 0.3, green 0.59 and blue 0.11.
double lum(RGB c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
double cmax(RGB c) { return std::max({c.r, c.g, c.b}); }
double cmin(RGB c) { return std::min({c.r, c.g, c.b}); }
double sat(RGB c) { return cmax(c) - cmin(c); }
// Stretches the channels so that max - min equals s, with the smallest channel at 0. A grey colour
// has no hue to stretch and becomes black.
RGB set_sat(RGB c, double s) {
  double hi = cmax(c), lo = cmin(c);
  if (hi > lo) return {(c.r - lo) * s / (hi - lo), (c.g - lo) * s / (hi - lo), (c.b - lo) * s / (hi - lo)};
  return {0, 0, 0};
}
// Shifts every channel by the luminance difference. If a channel then falls below 0 or above 1,
// all of them are pulled towards L along a line that keeps the luminance.
RGB set_lum(RGB c, double l) {
  double d = l - lum(c);
  c = {c.r + d, c.g + d, c.b + d};
  double L = lum(c), n = cmin(c), x = cmax(c);
  auto fix = [&](double k, double num, double den) {
    c = {L + (c.r - L) * num / den, L + (c.g - L) * num / den, L + (c.b - L) * num / den};
    (void)k;
  };
  if (n < 0) fix(0, L, L - n);
  if (x > 1) fix(0, 1 - L, x - L);
  return c;
}
RGB rgb_of(uint32_t p) { return {ch(p, 0) / 255.0, ch(p, 1) / 255.0, ch(p, 2) / 255.0}; }

// Hue mixes the source colour at the backdrop's saturation and luminance. The next three keep
// different parts of each side.
RGB hsl_hue(RGB b, RGB s) { return set_lum(set_sat(s, sat(b)), lum(b)); }
RGB hsl_saturation(RGB b, RGB s) { return set_lum(set_sat(b, sat(s)), lum(b)); }
RGB hsl_color(RGB b, RGB s) { return set_lum(s, lum(b)); }
RGB hsl_luminosity(RGB b, RGB s) { return set_lum(b, lum(s)); }

template <RGB (*F)(RGB, RGB)>
uint32_t old_hsl(uint32_t backdrop, uint32_t source, int op) {
  RGB c = F(rgb_of(backdrop), rgb_of(source));
  // Channels are truncated, not rounded, when turned back into bytes.
  uint32_t mixed = pack((int)(c.r * 255), (int)(c.g * 255), (int)(c.b * 255), alpha(source));
  return blend_normal(backdrop, mixed, op);
}

// When one side is clear, its colour is ignored and the other side's colour is used. Alpha moves
// from p towards q by w/255, and a result with zero alpha becomes the all-zero pixel.
inline uint32_t merge(uint32_t p, uint32_t q, int w) {
  int pa = alpha(p), qa = alpha(q);
  int c[3];
  for (int i = 0; i < 3; ++i) {
    if (pa == 0) c[i] = ch(q, i);
    else if (qa == 0) c[i] = ch(p, i);
    else c[i] = ch(p, i) + M(ch(q, i) - ch(p, i), w);
  }
  int a = pa + M(qa - pa, w);
  if ((a & 0xFF) == 0) return 0;
  return pack(c[0], c[1], c[2], a);
}

// Over a partly clear backdrop, the normal result is merged towards the blended one by the
// backdrop alpha. That is followed by a second merge weighted by the backdrop alpha times the
// effective source alpha. With ba = 128, the first merge lands about halfway.
template <Ase_Blend_Proc OLD, Ase_Blend_Proc NORMAL = blend_normal>
uint32_t newer(uint32_t backdrop, uint32_t source, int op) {
  int ba = alpha(backdrop);
  // Over an opaque backdrop both merges land exactly on the blended pixel.
  if (ba == 255) return OLD(backdrop, source, op);
  uint32_t normal = NORMAL(backdrop, source, op);
  if (ba == 0) return normal;
  uint32_t blended = OLD(backdrop, source, op);
  uint32_t first = merge(normal, blended, ba);
  return merge(first, blended, M(ba, M(alpha(source), op)));
}

#define OLD_OF(f) old_separable<f>
constexpr Ase_Blend_Proc O_MULTIPLY = OLD_OF(f_multiply), O_SCREEN = OLD_OF(f_screen), O_OVERLAY = OLD_OF(f_overlay),
                         O_DARKEN = OLD_OF(f_darken), O_LIGHTEN = OLD_OF(f_lighten),
                         O_DODGE = OLD_OF(f_color_dodge), O_BURN = OLD_OF(f_color_burn),
                         O_HARD = OLD_OF(f_hard_light), O_SOFT = OLD_OF(f_soft_light),
                         O_DIFF = OLD_OF(f_difference), O_EXCLUSION = OLD_OF(f_exclusion), O_HUE = old_hsl<hsl_hue>,
                         O_SAT = old_hsl<hsl_saturation>, O_COLOR = old_hsl<hsl_color>,
                         O_LUM = old_hsl<hsl_luminosity>, O_ADD = OLD_OF(f_addition),
                         O_SUB = OLD_OF(f_subtract), O_DIV = OLD_OF(f_divide);
#undef OLD_OF

}  // namespace

// Interpolates each channel from backdrop to source by sa/ra, truncating towards zero. An opaque
// backdrop 0 under source 255 at sa 128 gives ra 255 and channel 128. A clear backdrop takes the
// source colour with its alpha scaled by opacity.
uint32_t blend_normal(uint32_t backdrop, uint32_t source, int op) {
  int ba = alpha(backdrop), srcA = alpha(source);
  if (ba == 0) return (source & 0xFFFFFF) | (uint32_t)M(srcA, op) << 24;
  if (srcA == 0) return backdrop;
  int sa = M(srcA, op);
  int ra = ba + sa - M(ba, sa);
  int c[3];
  for (int i = 0; i < 3; ++i) {
    int b = ch(backdrop, i);
    c[i] = b + (ch(source, i) - b) * sa / ra;
  }
  return pack(c[0], c[1], c[2], ra);
}

uint32_t blend_merge(uint32_t p, uint32_t q, int w) { return merge(p, q, w); }

// Entries follow the Ase_Blend order: Normal, Multiply, Screen, and so on through Divide. render
// picks one by the layer's blend value.
const Ase_Blend_Proc OLD_BLENDERS[ASE_BLEND_COUNT] = {
    blend_normal, O_MULTIPLY, O_SCREEN, O_OVERLAY, O_DARKEN, O_LIGHTEN, O_DODGE, O_BURN, O_HARD, O_SOFT,
    O_DIFF,       O_EXCLUSION, O_HUE,    O_SAT,     O_COLOR,  O_LUM,     O_ADD,   O_SUB,  O_DIV,
};

const Ase_Blend_Proc NEW_BLENDERS[ASE_BLEND_COUNT] = {
    blend_normal,     newer<O_MULTIPLY>, newer<O_SCREEN>, newer<O_OVERLAY>, newer<O_DARKEN>,
    newer<O_LIGHTEN>, newer<O_DODGE>,    newer<O_BURN>,   newer<O_HARD>,    newer<O_SOFT>,
    newer<O_DIFF>,    newer<O_EXCLUSION>, newer<O_HUE>,    newer<O_SAT>,     newer<O_COLOR>,
    newer<O_LUM>,     newer<O_ADD>,      newer<O_SUB>,    newer<O_DIV>,
};

namespace {

// One row of RGBA bytes through P, inlined: no call per pixel.
template <Ase_Blend_Proc P>
void blend_row(uint32_t* dst, const uint8_t* src, int64_t count, int op) {
  // P is a template argument, so each row is one loop with the blend inlined. Bytes are packed in
  // r, g, b, a order.
  for (int64_t i = 0; i < count; ++i, src += 4) dst[i] = P(dst[i], pack(src[0], src[1], src[2], src[3]), op);
}

// Normal over a row, vectorised (hence the attribute: -O2 alone does not
// vectorise loops that need a remainder loop).
__attribute__((optimize("vect-cost-model=dynamic"))) void normal_row(uint32_t* __restrict dst,
                                                                     const uint8_t* __restrict src,
                                                                     int64_t count, int op) {
  // The four bytes r, g, b, a are loaded with memcpy as one word. Only on a little-endian machine
  // does that put red in bits 0-7, as the pixel layout requires.
  static_assert(std::endian::native == std::endian::little, "source bytes r, g, b, a load as one pixel");
  for (int64_t i = 0; i < count; ++i) {
    uint32_t s;
    std::memcpy(&s, src + 4 * i, 4);
    dst[i] = normal_fast(dst[i], s, op);
  }
}

// Multiply with normal_fast in place of blend_normal, relying on normal_fast's bit-for-bit
// equality.
constexpr Ase_Blend_Proc OLD_MULTIPLY_FAST = old_separable<f_multiply, normal_fast>;

}  // namespace

// Picks the loop by comparing the function pointer with the table entries. Only Normal and the two
// Multiply entries have one.
bool Ase_BlendRowFast(Ase_Blend_Proc blend, uint32_t* dst, const uint8_t* src, int64_t count, int opacity) {
  if (blend == blend_normal) normal_row(dst, src, count, opacity);
  else if (blend == OLD_BLENDERS[(int)Ase_Blend::Multiply]) blend_row<OLD_MULTIPLY_FAST>(dst, src, count, opacity);
  else if (blend == NEW_BLENDERS[(int)Ase_Blend::Multiply])
    blend_row<newer<OLD_MULTIPLY_FAST, normal_fast>>(dst, src, count, opacity);
  else return false;
  return true;
}

#undef M

// --- Pixels of every depth and tiles -----------------------------------------------

bool Ase_ReadPixel(const Ase_Document* doc, const uint8_t* src, bool background, bool tile, uint32_t* out) {
  // Indexed pixels use the palette. The transparent index is skipped for tiles and for
  // non-background layers. On background image layers it is drawn, and every colour there is
  // forced opaque.
  switch (doc->depth) {
    case Ase_Depth::Indexed: {
      uint8_t index = src[0];
      if (index == doc->transparent_index && (tile || !background)) return false;
      if (index >= doc->palette.count) return false;
      const uint8_t* c = doc->palette[index].color;
      *out = pack(c[0], c[1], c[2], background && !tile ? 255 : c[3]);
      return true;
    }
    // Grayscale pixels are two bytes, grey then alpha.
    case Ase_Depth::Grayscale: *out = pack(src[0], src[0], src[0], src[1]); return true;
    default: *out = pack(src[0], src[1], src[2], src[3]); return true;
  }
}

const uint8_t* Ase_TilePixels(const Ase_Document* doc, const Ase_Tileset& ts, int64_t index) {
  int64_t tw = ts.tile_w, th = ts.tile_h;
  if (ts.pixels.empty() || tw <= 0 || th <= 0) return nullptr;
  // Negative indices, the reserved empty tile 0 and indices past the tileset's count all give
  // null.
  if (index < 0 || ((ts.flags & ASE_TILESET_EMPTY_TILE_0) && index == 0) || index >= ts.count) return nullptr;
  int64_t tileBytes = tw * th * Ase_BytesPerPixel(doc->depth);  // both sides below 65536: no overflow
  // The tile must lie inside the buffer that is really there.
  if ((index + 1) * tileBytes > ts.pixels.count) return nullptr;
  return ts.pixels.data + index * tileBytes;
}

// --- The compositor ---------------------------------------------------------------------

namespace {

// Composed groups nest at most this deep; deeper ones draw nothing.
constexpr int GROUP_DEPTH_LIMIT = 64;
// Groups flattened into their level nest at most this deep.
constexpr int FLATTEN_DEPTH_LIMIT = 256;

// One drawable entry of a plan. `order` starts as the layer's visit number and is later shifted by
// the cel's z-index; `cel` may be null.
struct PlanEntry {
  int64_t order;
  int64_t layer;
  const Ase_Cel* cel;
};

// Entries without a cel sort as z-index 0.
int64_t z_of(const PlanEntry& e) { return e.cel ? e.cel->z_index : 0; }

// What one frame's drawing looks up by layer, built once per frame: the
// frame's first cel of each layer, and each layer's children in layer order
// (the top level's under parent -1), so that no group scans the layer list.
struct FrameTables {
  std::vector<const Ase_Cel*> firstCel;
  std::vector<int64_t> childStart;  // children of parent p: childList[childStart[p + 1] .. childStart[p + 2])
  std::vector<int64_t> childList;

  // Builds the child lists with a counting sort: count children per parent slot, take prefix sums,
  // then place each layer. Layers 0 and 2 at the top and layer 1 under 0 give childStart
  // [0,2,3,3,3]. children(-1) then yields 0 and 2, and children(0) yields 1.
  FrameTables(const Ase_Document* doc, int64_t frame) : firstCel((size_t)doc->layers.count, nullptr) {
    // A layer's later cels in the same frame are ignored, as are cels whose layer index is out of
    // range.
    for (const Ase_Cel& cel : doc->frames[frame].cels)
      if (cel.layer >= 0 && cel.layer < doc->layers.count && !firstCel[(size_t)cel.layer])
        firstCel[(size_t)cel.layer] = &cel;
    const int64_t count = doc->layers.count;
    // A parent outside -1..count-1 gets slot -1, so such a layer is in no child list and never
    // drawn.
    auto slot = [&](int64_t parent) { return parent >= -1 && parent < count ? parent + 1 : -1; };
    childStart.assign((size_t)count + 2, 0);
    for (int64_t i = 0; i < count; ++i)
      if (int64_t p = slot(doc->layers[i].parent); p >= 0) ++childStart[(size_t)p + 1];
    for (size_t p = 1; p < childStart.size(); ++p) childStart[p] += childStart[p - 1];
    childList.resize((size_t)childStart.back());
    // fill holds one write cursor per slot, starting at that slot's first index.
    std::vector<int64_t> fill(childStart.begin(), childStart.end() - 1);
    for (int64_t i = 0; i < count; ++i)
      if (int64_t p = slot(doc->layers[i].parent); p >= 0) childList[(size_t)fill[(size_t)p]++] = i;
  }
  std::span<const int64_t> children(int64_t parent) const {
    size_t p = (size_t)(parent + 1);
    return {childList.data() + childStart[p], childList.data() + childStart[p + 1]};
  }
};

struct Composer {
  const Ase_Document* doc;
  int64_t frame;
  const Ase_Render_Options* options;
  const FrameTables* tables;
  int depth = 0;

  // The counter rises for every layer visited, including flattened groups and layers past the
  // nesting limit. Order numbers can therefore have gaps.
  void plan_add(int64_t layer, std::vector<PlanEntry>* plan, int64_t* counter, int nesting = 0) {
    ++*counter;
    if (nesting > FLATTEN_DEPTH_LIMIT) return;
    const Ase_Layer& l = doc->layers[layer];
    // With composed groups, a group layer becomes one plan entry, which render draws through
    // draw_group.
    if (l.kind != Ase_Layer_Kind::Group || (doc->flags & ASE_HEADER_COMPOSE_GROUPS)) {
      plan->push_back({*counter, layer, tables->firstCel[(size_t)layer]});
      return;
    }
    // A flattened group takes in only the children after it.
    for (int64_t j : tables->children(layer))
      if (j > layer) plan_add(j, plan, counter, nesting + 1);
  }

  // Walks from the layer up its parent chain; any hidden ancestor hides it. Reference layers never
  // draw. With overrides, only the override array decides, and layers beyond its length count as
  // visible.
  bool visible(int64_t layer) const {
    std::span<const bool> overrides = options ? options->visible : std::span<const bool>{};
    for (int64_t i = layer; i >= 0 && i < doc->layers.count; i = doc->layers[i].parent) {
      const Ase_Layer& l = doc->layers[i];
      if (l.flags & ASE_LAYER_REFERENCE) return false;
      if (overrides.empty()) {
        if (!(l.flags & ASE_LAYER_VISIBLE)) return false;
      } else if (i < (int64_t)overrides.size() && !overrides[(size_t)i]) {
        return false;
      }
      if (doc->layers[i].parent >= i) break;  // parents always come first
    }
    return true;
  }

  bool fetch(const uint8_t* src, bool background, bool tile, uint32_t* out) const {
    return Ase_ReadPixel(doc, src, background, tile, out);
  }

  // Clips the cel to the canvas. With cel.x = -3, w = 10 and width 5, columns 3..7 draw onto
  // canvas columns 0..4. Cels whose pixel buffer is shorter than w × h × depth are skipped.
  void draw_image(const Ase_Layer& layer, const Ase_Cel& cel, uint32_t* canvas, Ase_Blend_Proc blend, int op) const {
    int64_t bpp = Ase_BytesPerPixel(doc->depth);
    if (cel.pixels.empty() || cel.w <= 0 || cel.h <= 0 || cel.pixels.count < cel.w * cel.h * bpp) return;
    bool background = layer.flags & ASE_LAYER_BACKGROUND;
    int64_t x0 = std::max<int64_t>(0, -cel.x), x1 = std::min<int64_t>(cel.w, doc->width - cel.x);
    int64_t y0 = std::max<int64_t>(0, -cel.y), y1 = std::min<int64_t>(cel.h, doc->height - cel.y);
    for (int64_t k = y0; k < y1; ++k) {
      uint32_t* row = canvas + (cel.y + k) * doc->width;
      const uint8_t* src = cel.pixels.data + (k * cel.w) * bpp;
      if (doc->depth == Ase_Depth::RGBA) {
        // RGBA rows try the specialised loop first and fall back to calling blend per pixel. Other
        // depths go through Ase_ReadPixel, which may skip a pixel.
        if (x1 > x0 && Ase_BlendRowFast(blend, row + cel.x + x0, src + x0 * 4, x1 - x0, op)) continue;
        for (int64_t l = x0; l < x1; ++l) {
          const uint8_t* p = src + l * 4;
          uint32_t& d = row[cel.x + l];
          d = blend(d, pack(p[0], p[1], p[2], p[3]), op);
        }
        continue;
      }
      for (int64_t l = x0; l < x1; ++l) {
        uint32_t s;
        uint32_t& d = row[cel.x + l];
        if (fetch(src + l * bpp, background, false, &s)) d = blend(d, s, op);
      }
    }
  }

  // Tiles are laid row by row, cel.w per row. With cel.w = 4 and 16×16 tiles, tile 6 starts at
  // (cel.x + 32, cel.y + 16). Only as many tiles as both the grid and the tile array hold are
  // drawn.
  void draw_tilemap(const Ase_Layer& layer, const Ase_Cel& cel, uint32_t* canvas, Ase_Blend_Proc blend,
                    int op) const {
    if (layer.tileset < 0 || layer.tileset >= doc->tilesets.count) return;
    const Ase_Tileset& ts = doc->tilesets[layer.tileset];
    int64_t tw = ts.tile_w, th = ts.tile_h, bpp = Ase_BytesPerPixel(doc->depth);
    int64_t tiles = std::min(cel.w * cel.h, cel.tiles.count);
    for (int64_t n = 0; n < tiles; ++n) {
      const Ase_Tile& tile = cel.tiles[n];
      const uint8_t* base = Ase_TilePixels(doc, ts, tile.index);
      if (!base) continue;
      int64_t left = cel.x + (n % cel.w) * tw, top = cel.y + (n / cel.w) * th;
      for (int64_t o = 0; o < th; ++o) {
        int64_t y = top + o;
        if (y < 0 || y >= doc->height) continue;
        for (int64_t q = 0; q < tw; ++q) {
          int64_t x = left + q;
          if (x < 0 || x >= doc->width) continue;
          int64_t sc, sr;
          if (!Ase_TileSource(tile, tw, th, q, o, &sc, &sr)) continue;
          uint32_t s;
          // Tile pixels are read with tile = true, so the transparent index is always skipped.
          if (!fetch(base + (sc + sr * tw) * bpp, false, true, &s)) continue;
          uint32_t& d = canvas[y * doc->width + x];
          d = blend(d, s, op);
        }
      }
    }
  }

  // Composes the group's children onto a clear canvas one level deeper. Only pixels with non-zero
  // alpha are blended down, using the group's own opacity.
  void draw_group(const Ase_Layer& layer, int64_t index, uint32_t* canvas, Ase_Blend_Proc blend) {
    if (depth >= GROUP_DEPTH_LIMIT) return;
    size_t count = (size_t)(doc->width * doc->height);
    std::vector<uint32_t> temp;
    try {
      temp.assign(count, 0);
    } catch (...) {
      return;  // no buffer: the group draws nothing
    }
    Composer inner{doc, frame, options, tables, depth + 1};
    inner.render(index, temp.data());
    for (size_t i = 0; i < count; ++i)
      if (temp[i] >> 24) canvas[i] = blend(canvas[i], temp[i], layer.opacity);
  }

  // Gathers the parent's children into a plan and sorts only when some cel has a non-zero z-index.
  // Each entry's key is its order plus z; on a tie the smaller z draws first.
  void render(int64_t parent, uint32_t* canvas) {
    std::vector<PlanEntry> plan;
    int64_t counter = 0;
    for (int64_t i : tables->children(parent)) plan_add(i, &plan, &counter);
    if (plan.empty()) return;
    bool anyZ = std::any_of(plan.begin(), plan.end(), [](const PlanEntry& e) { return z_of(e) != 0; });
    if (anyZ) {
      for (PlanEntry& e : plan) e.order += z_of(e);
      // With A at order 1, z 0 and B at order 2, z -1, both keys become 1. B has the smaller z, so
      // it draws first, under A.
      std::sort(plan.begin(), plan.end(), [](const PlanEntry& a, const PlanEntry& b) {
        return a.order != b.order ? a.order < b.order : z_of(a) < z_of(b);
      });
    }
    // The new blenders are used unless options ask for the old ones.
    const Ase_Blend_Proc* table = options && options->old_blenders ? OLD_BLENDERS : NEW_BLENDERS;
    for (const PlanEntry& e : plan) {
      if (!visible(e.layer)) continue;
      const Ase_Layer& layer = doc->layers[e.layer];
      auto mode = (size_t)layer.blend;
      // A blend value beyond the table falls back to Normal.
      Ase_Blend_Proc blend = mode < ASE_BLEND_COUNT ? table[mode] : blend_normal;
      switch (layer.kind) {
        case Ase_Layer_Kind::Image:
          // Layer and cel opacities multiply; 255 and 128 give 128.
          if (e.cel) draw_image(layer, *e.cel, canvas, blend, Ase_Mul8(layer.opacity, e.cel->opacity));
          break;
        case Ase_Layer_Kind::Tilemap:
          if (e.cel) draw_tilemap(layer, *e.cel, canvas, blend, Ase_Mul8(layer.opacity, e.cel->opacity));
          break;
        case Ase_Layer_Kind::Group: draw_group(layer, e.layer, canvas, blend); break;
        default: break;
      }
    }
  }
};

}  // namespace

void render_children(const Ase_Document* doc, int64_t frame, int64_t parent, uint32_t* canvas,
                     const Ase_Render_Options* options) {
  // A null document or canvas, or a frame outside the document, draws nothing.
  if (!doc || !canvas || frame < 0 || frame >= doc->frames.count) return;
  if (parent < -1 || parent >= doc->layers.count) return;  // no layer has such a parent
  FrameTables tables(doc, frame);
  Composer c{doc, frame, options, &tables};
  c.render(parent, canvas);
}
