/*
 * Collects the project's images whose import settings ask for the atlas, packs them onto square
 * pages with maximal-rectangles bin packing (best short side fit) and writes each page as a PNG
 * plus a JSON index into `out`. Sprites are sorted by key before packing, so the same inputs
 * always give the same layout. Each texture filter is packed in turn onto pages of its own, so a
 * page never mixes filters. Packing records a page and a padded slot in each Sprite; compose and
 * the index writer then read only those fields.
 */
#include "engine/resources/atlas_build.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <raylib.h>

#include "engine/base/json_writer.h"
#include "engine/project/project_config.h"
#include "engine/resources/asset_import.h"

namespace {

// Contains is true when `o` lies wholly inside; Overlaps treats edges as half-open, so two
// rectangles that only touch do not overlap.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Contains(const Rect& o) const { return o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h; }
  bool Overlaps(const Rect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

struct Sprite {
  std::string key;
  Image image{};
  Texture_Filter filter = Texture_Filter::Point;
  int page = -1;  // index into the build's pages; -1: not packed
  Rect slot;      // the padded rectangle on the page
};

struct Page {
  Texture_Filter filter = Texture_Filter::Point;
  // The page's maximal free rectangles, which may overlap one another; a fresh page starts with
  // one covering all of it.
  std::vector<Rect> free;
  // The extent of all placed slots; compose sizes the page image to this, so a page can come out
  // smaller than ATLAS_PAGE_SIZE.
  int usedW = 0, usedH = 0;
};

// Best short side fit: the free rectangle leaving the smallest short side,
// then the smallest long side; -1 when none holds the size.
int choose(const Page& page, int w, int h) {
  int best = -1, bestShort = 0, bestLong = 0;
  for (size_t i = 0; i < page.free.size(); ++i) {
    const Rect& f = page.free[i];
    if (f.w < w || f.h < h) continue;
    int leftW = f.w - w, leftH = f.h - h;
    int shortSide = std::min(leftW, leftH), longSide = std::max(leftW, leftH);
    // Example for a 10 x 10 slot: a 12 x 30 free rectangle leaves sides 2 and 20, a 15 x 15 one
    // leaves 5 and 5, so the first wins on its short side of 2.
    if (best < 0 || shortSide < bestShort || (shortSide == bestShort && longSide < bestLong)) {
      best = (int)i;
      bestShort = shortSide;
      bestLong = longSide;
    }
  }
  return best;
}

// Cuts every free rectangle the new slot overlaps into up to four pieces (left, right, above and
// below the slot), each keeping the full other extent, then prunes contained ones. Example: the
// whole page with a slot at {0, 0, 100, 50} leaves {100, 0, 1948, 2048} and {0, 50, 2048, 1998}.
void place(Page& page, const Rect& placed) {
  page.usedW = std::max(page.usedW, placed.x + placed.w);
  page.usedH = std::max(page.usedH, placed.y + placed.h);
  std::vector<Rect> next;
  for (const Rect& f : page.free) {
    if (!f.Overlaps(placed)) {
      next.push_back(f);
      continue;
    }
    if (placed.x > f.x) next.push_back(Rect{f.x, f.y, placed.x - f.x, f.h});
    if (placed.x + placed.w < f.x + f.w) next.push_back(Rect{placed.x + placed.w, f.y, f.x + f.w - placed.x - placed.w, f.h});
    if (placed.y > f.y) next.push_back(Rect{f.x, f.y, f.w, placed.y - f.y});
    if (placed.y + placed.h < f.y + f.h) next.push_back(Rect{f.x, placed.y + placed.h, f.w, f.y + f.h - placed.y - placed.h});
  }
  // Drop rectangles held by another (of two equal ones, the later).
  page.free.clear();
  for (size_t i = 0; i < next.size(); ++i) {
    bool held = false;
    for (size_t j = 0; j < next.size() && !held; ++j) {
      if (i == j || !next[j].Contains(next[i])) continue;
      // Two rectangles that contain each other are equal; then only the one seen first is kept, so
      // a duplicate never removes both copies.
      held = !next[i].Contains(next[j]) || j < i;
    }
    if (!held) page.free.push_back(next[i]);
  }
}

// Draws the sprites of one page and extrudes each border by two pixels.
Image compose(const Page& page, const std::vector<Sprite*>& sprites) {
  // BLANK is fully transparent, so the gaps between slots stay clear in the PNG.
  Image out = GenImageColor(page.usedW, page.usedH, BLANK);
  auto* px = static_cast<Color*>(out.data);
  int W = out.width, H = out.height;
  for (const Sprite* s : sprites) {
    const auto* src = static_cast<const Color*>(s->image.data);
    // (x0, y0) is the image's corner inside its padded slot; w and h are the image's own size,
    // without padding.
    int x0 = s->slot.x + ATLAS_PADDING, y0 = s->slot.y + ATLAS_PADDING, w = s->image.width, h = s->image.height;
    for (int y = 0; y < h; ++y) std::memcpy(&px[(y0 + y) * W + x0], &src[y * w], sizeof(Color) * (size_t)w);
    for (int d = 1; d <= ATLAS_PADDING; ++d) {
      if (y0 - d >= 0) std::memcpy(&px[(y0 - d) * W + x0], &src[0], sizeof(Color) * (size_t)w);
      if (y0 + h - 1 + d < H) std::memcpy(&px[(y0 + h - 1 + d) * W + x0], &src[(h - 1) * w], sizeof(Color) * (size_t)w);
      // The side columns run over the rows just extruded, and `row` clamps into the image, so the
      // corner pixels fill the padding corners; for y = y0 - 2, row is 0 and the left column takes
      // src[0].
      for (int y = y0 - d; y <= y0 + h - 1 + d; ++y) {
        if (y < 0 || y >= H) continue;
        int row = std::clamp(y - y0, 0, h - 1);
        if (x0 - d >= 0) px[y * W + x0 - d] = src[row * w];
        if (x0 + w - 1 + d < W) px[y * W + x0 + w - 1 + d] = src[row * w + w - 1];
      }
    }
  }
  return out;
}

}  // namespace

// Gives 0 pages and 0 packed images when `out` is null.
int64_t Atlas_Build(const std::string& projectDir, TovekPackage_ExtraFiles* out, TovekPackage_Filter include,
                    void* includeData, int64_t* packed) {
  if (packed) *packed = 0;
  if (!out) return 0;
  std::vector<Sprite> sprites;
  for (const Asset_Imported& item : Asset_ListImported(projectDir, include, includeData)) {
    const Asset_Import& settings = item.settings;
    // Only images marked for the atlas with neither mipmaps nor a trilinear filter are taken, so
    // the trilinear pass below never finds a sprite and never makes a page.
    if (!settings.atlas || settings.mipmaps || settings.filter == Texture_Filter::Trilinear) continue;
    Image image = LoadImage(item.path.c_str());
    if (!image.data) continue;
    // RGBA8 makes every pixel one Color, which compose copies row by row.
    ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    sprites.push_back(Sprite{item.packagePath, image, settings.filter});
  }
  // The key sort fixes the input order; the stable_sort below keeps that order among sprites of
  // equal size.
  std::sort(sprites.begin(), sprites.end(), [](const Sprite& a, const Sprite& b) { return a.key < b.key; });

  std::vector<Page> pages;
  // Pages are numbered as made: the point pages first, then the bilinear ones.
  for (Texture_Filter filter : {Texture_Filter::Point, Texture_Filter::Bilinear, Texture_Filter::Trilinear}) {
    std::vector<Sprite*> order;
    for (Sprite& s : sprites) {
      if (s.filter == filter) order.push_back(&s);
    }
    // Larger side first, then larger area; key order among equals.
    std::stable_sort(order.begin(), order.end(), [](const Sprite* a, const Sprite* b) {
      int aw = a->image.width + 2 * ATLAS_PADDING, ah = a->image.height + 2 * ATLAS_PADDING;
      int bw = b->image.width + 2 * ATLAS_PADDING, bh = b->image.height + 2 * ATLAS_PADDING;
      if (std::max(aw, ah) != std::max(bw, bh)) return std::max(aw, ah) > std::max(bw, bh);
      return (int64_t)aw * ah > (int64_t)bw * bh;
    });
    // Pages of earlier filters are never tried for this filter's sprites.
    size_t firstPage = pages.size();
    for (Sprite* s : order) {
      int w = s->image.width + 2 * ATLAS_PADDING, h = s->image.height + 2 * ATLAS_PADDING;
      // A sprite wider or taller than a page once padded is skipped: its page stays -1, so it goes
      // on no page and into no index entry.
      if (w > ATLAS_PAGE_SIZE || h > ATLAS_PAGE_SIZE) continue;
      // Tries this filter's pages in order; when all fail, p reaches pages.size() and a fresh page
      // is added, which always holds the sprite since it passed the size check. The loop stops
      // once s->page is set.
      for (size_t p = firstPage; p <= pages.size() && s->page < 0; ++p) {
        if (p == pages.size()) {
          Page fresh;
          fresh.filter = filter;
          fresh.free.push_back(Rect{0, 0, ATLAS_PAGE_SIZE, ATLAS_PAGE_SIZE});
          pages.push_back(std::move(fresh));
        }
        int at = choose(pages[p], w, h);
        if (at < 0) continue;
        // The slot sits at the chosen free rectangle's top-left corner.
        s->slot = Rect{pages[p].free[(size_t)at].x, pages[p].free[(size_t)at].y, w, h};
        s->page = (int)p;
        place(pages[p], s->slot);
      }
    }
  }

  std::string index = "{\"pages\": [";
  std::string entries;
  int64_t count = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    std::vector<Sprite*> on;
    for (Sprite& s : sprites) {
      if (s.page == (int)p) on.push_back(&s);
    }
    Image page = compose(pages[p], on);
    int size = 0;
    unsigned char* png = ExportImageToMemory(page, ".png", &size);
    UnloadImage(page);
    char name[64];
    std::snprintf(name, sizeof name, "atlas/page_%zu.png", p);
    // A page whose export fails gets no file in `out`, but the index below still lists it.
    if (png) (*out)[name] = std::string(reinterpret_cast<const char*>(png), (size_t)size);
    MemFree(png);
    if (p > 0) index += ", ";
    index += "{\"file\": ";
    Json_String(&index, name);
    index += ", \"filter\": ";
    Json_String(&index, Texture_FilterName(pages[p].filter));
    index += "}";
    for (const Sprite* s : on) {
      if (count++ > 0) entries += ",\n";
      entries += "  ";
      Json_String(&entries, s->key);
      char rest[160];
      // The rect is the image without its padding: a 32 x 16 image in slot {0, 0, 36, 20} gives
      // [2, 2, 32, 16].
      std::snprintf(rest, sizeof rest, ": {\"page\": %zu, \"rect\": [%d, %d, %d, %d]}", p, s->slot.x + ATLAS_PADDING,
                    s->slot.y + ATLAS_PADDING, s->image.width, s->image.height);
      entries += rest;
    }
  }
  // With no sprites the index ends in an empty object: "sprites": {\n}}.
  index += "],\n\"sprites\": {\n" + entries + (entries.empty() ? "" : "\n") + "}}\n";
  (*out)["atlas/atlas.json"] = std::move(index);
  // The images are freed only after every page is composed, since compose reads them.
  for (Sprite& s : sprites) UnloadImage(s.image);
  if (packed) *packed = count;
  return (int64_t)pages.size();
}
