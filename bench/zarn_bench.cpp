// The font engine against FreeType and HarfBuzz on the same fonts, in the
// same run: shaping uncached lines of Latin text, cache hits for a frame of
// UI strings, rasterising glyphs, and the start-up warm-up (without the
// texture uploads, which need a window).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <memory_resource>
#include <random>
#include <string>
#include <vector>

#include "ui/zarn/cache.h"
#include "ui/zarn/zarn.h"

namespace {

// Three absolute font paths, indexed by each benchmark's first argument. The shaping and cache
// benchmarks use only 0 and 1, while rasterising uses all three.
const char* const kFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                              "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf",
                              "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf"};

// Holds the file's bytes next to the parsed face. `bytes` is declared first, so it is built before
// `face` and destroyed after it. The HarfBuzz and FreeType benchmarks read these same bytes, so
// every engine works from identical data.
struct Bench_Font {
  std::vector<uint8_t> bytes;
  zarn::Font_Face face;
  explicit Bench_Font(const char* path) {
    zarn::read_font_file(path, bytes);
    zarn::font_load_at(bytes, 0, nullptr, face);
  }
  ~Bench_Font() { zarn::font_destroy(face); }
};

// About 1 MB of Latin text in lines of 40 to 80 characters, the same every run.
const std::vector<std::string>& text_lines() {
  // Built once on first call. The fixed seed 7 gives the same lines each run. `rng() % 41` gives a
  // target of 40 to 80 bytes, but a line can overshoot: at 39 bytes, appending " shaping" makes it
  // 47. The total counts bytes, and the accented words take more than one byte each.
  static const std::vector<std::string> lines = [] {
    const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "Hamburg", "font",
                           "engine", "shaping", "Text", "with", "glyphs", "of", "many", "sizes", "and", "kinds",
                           "Winter", "Vale", "AV", "office", "1234", "(draft)", "résumé", "naïve"};
    std::mt19937 rng(7);
    std::vector<std::string> out;
    size_t total = 0;
    while (total < 1000000) {
      std::string line;
      const size_t target = 40 + rng() % 41;
      while (line.size() < target) {
        if (!line.empty()) line += ' ';
        // Array size divided by element size gives the word count, so adding a word to the list
        // needs no other change.
        line += words[rng() % (sizeof words / sizeof *words)];
      }
      total += line.size();
      out.push_back(std::move(line));
    }
    return out;
  }();
  return lines;
}

// Each iteration shapes every line at size 16. `bytes` grows across all iterations, so the
// reported rate is bytes shaped per second.
void BM_ShapeLines_Zarn(benchmark::State& state) {
  Bench_Font font(kFonts[state.range(0)]);
  // One pool backs both the output vector and the scratch given to `shape_run`. Memory freed
  // between lines is reused from the pool rather than the heap.
  std::pmr::unsynchronized_pool_resource frame;
  std::pmr::vector<zarn::Shaped_Glyph> out(&frame);
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& line : text_lines()) {
      // Clearing keeps the vector's capacity, so later lines rarely allocate.
      out.clear();
      zarn::shape_run(font.face, line, 16, {}, &frame, out);
      benchmark::DoNotOptimize(out.data());
      bytes += line.size();
    }
  }
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ShapeLines_Zarn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ShapeLines_HarfBuzz(benchmark::State& state) {
  Bench_Font font(kFonts[state.range(0)]);
  // Wraps the font bytes read-only with no destroy callback. `font` must outlive the blob, which
  // holds: the blob is destroyed at the end, before `font` goes out of scope.
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font.bytes.data()), unsigned(font.bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* hb_font = hb_font_create(face);
  // The features the engine applies: HarfBuzz's defaults without the ones
  // the engine never applies, and without the legacy kern table of Open Sans
  // (which the engine does not read).
  std::vector<hb_feature_t> features;
  // Each "-" string turns a feature off.
  for (const char* f : {"-curs", "-dist", "-rclt", "-rvrn", "-kern"}) {
    // "-kern" is added only for font 1. Font 0 keeps HarfBuzz's default kerning.
    if (std::string(f) == "-kern" && state.range(0) == 0) continue;
    hb_feature_t feature;
    // A length of -1 means the string is NUL-terminated.
    hb_feature_from_string(f, -1, &feature);
    features.push_back(feature);
  }
  hb_buffer_t* buf = hb_buffer_create();
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& line : text_lines()) {
      // Clearing the contents also resets the segment properties, so script, direction and cluster
      // level have to be set again for every line.
      hb_buffer_clear_contents(buf);
      hb_buffer_add_utf8(buf, line.data(), int(line.size()), 0, -1);
      hb_buffer_set_script(buf, HB_SCRIPT_LATIN);
      hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
      hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
      hb_shape(hb_font, buf, features.data(), unsigned(features.size()));
      benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buf, nullptr));
      bytes += line.size();
    }
  }
  state.SetBytesProcessed(int64_t(bytes));
  hb_buffer_destroy(buf);
  hb_font_destroy(hb_font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}
BENCHMARK(BM_ShapeLines_HarfBuzz)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One run of N words (1k, 10k, 100k) of the same vocabulary: long runs show
// how shaping grows with the run's length.
std::string word_run(int64_t words) {
  std::string text;
  for (const std::string& line : text_lines()) {
    for (size_t p = 0; p <= line.size() && words > 0; --words) {
      size_t end = line.find(' ', p);
      if (end == std::string::npos) end = line.size();
      if (!text.empty()) text += ' ';
      text.append(line, p, end - p);
      p = end + 1;
    }
    if (words <= 0) break;
  }
  return text;
}

void BM_ShapeWords_Zarn(benchmark::State& state) {
  Bench_Font font(kFonts[0]);
  // Built once before timing, so only the shaping of one long run is measured.
  const std::string text = word_run(state.range(0));
  std::pmr::unsynchronized_pool_resource frame;
  std::pmr::vector<zarn::Shaped_Glyph> out(&frame);
  for (auto _ : state) {
    out.clear();
    zarn::shape_run(font.face, text, 16, {}, &frame, out);
    benchmark::DoNotOptimize(out.data());
  }
  // The text is the same every iteration, so bytes equal iterations times its length.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  // Glyph count of the last shaping, to compare with HarfBuzz's `glyphs` counter.
  state.counters["glyphs"] = double(out.size());
}
BENCHMARK(BM_ShapeWords_Zarn)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ShapeWords_HarfBuzz(benchmark::State& state) {
  Bench_Font font(kFonts[0]);
  const std::string text = word_run(state.range(0));
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font.bytes.data()), unsigned(font.bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* hb_font = hb_font_create(face);
  // No "-kern" here: these runs use only font 0, which keeps kerning, matching
  // `BM_ShapeLines_HarfBuzz` at argument 0.
  std::vector<hb_feature_t> features;
  for (const char* f : {"-curs", "-dist", "-rclt", "-rvrn"}) {
    hb_feature_t feature;
    hb_feature_from_string(f, -1, &feature);
    features.push_back(feature);
  }
  hb_buffer_t* buf = hb_buffer_create();
  for (auto _ : state) {
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf8(buf, text.data(), int(text.size()), 0, -1);
    hb_buffer_set_script(buf, HB_SCRIPT_LATIN);
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_shape(hb_font, buf, features.data(), unsigned(features.size()));
    benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buf, nullptr));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["glyphs"] = double(hb_buffer_get_length(buf));
  hb_buffer_destroy(buf);
  hb_font_destroy(hb_font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}
BENCHMARK(BM_ShapeWords_HarfBuzz)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A frame of 2,000 UI strings that were all shaped before: cache hits only.
void BM_ShapeCacheFrame(benchmark::State& state) {
  Bench_Font font(kFonts[state.range(0)]);
  zarn::Shape_Cache cache = zarn::cache_make(nullptr);
  std::vector<std::string> strings;
  // Each string holds its own number, so all 2,000 differ. Each ends with the first 20 bytes of
  // line i.
  for (int i = 0; i < 2000; ++i) strings.push_back("Label " + std::to_string(i) + " " + text_lines()[size_t(i)].substr(0, 20));
  // Untimed pass that fills the cache, so every lookup in the timed loop is a hit.
  for (const std::string& s : strings) zarn::shape_text_cached(cache, font.face, s, 16, {}, nullptr);
  for (auto _ : state) {
    for (const std::string& s : strings) benchmark::DoNotOptimize(zarn::shape_text_cached(cache, font.face, s, 16, {}, nullptr).data());
  }
  // Fixed at the number of strings looked up per iteration.
  state.counters["hits_per_frame"] = 2000;
  zarn::cache_destroy(cache);
}
BENCHMARK(BM_ShapeCacheFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Printable ASCII at one size: 13 to 24 px, or 200 px.
void BM_RasterAscii_Zarn(benchmark::State& state) {
  Bench_Font font(kFonts[state.range(0)]);
  // Hint metrics are sampled before any rasterising, as the warm-up benchmark also does.
  font.face.hint = zarn::sample_hint_metrics(font.face);
  const float size = float(state.range(1));
  std::pmr::unsynchronized_pool_resource frame;
  int glyphs = 0;
  // One atlas for the run, its shelves emptied every pass: the pages are
  // made once, as in the engine.
  zarn::Glyph_Atlas atlas = zarn::atlas_make(nullptr);
  for (auto _ : state) {
    // Emptying the shelves lets glyphs be packed again from the start each pass, so the atlas
    // never fills across iterations.
    for (zarn::Glyph_Atlas_Page& page : atlas.alpha_pages) page.shelves.clear();
    // '!' to '~' is 94 characters, so each iteration rasterises 94 glyphs and leaves out the
    // space.
    for (char c = '!'; c <= '~'; ++c) {
      zarn::Glyph_Slot slot;
      // The character goes through the face's cmap to a 16-bit glyph id. The slot is discarded, so
      // only rasterising and atlas packing are timed.
      zarn::raster_glyph(font.face, atlas, uint16_t(zarn::cmap_lookup(font.face.cmap, uint32_t(c))), size, &frame, slot);
      ++glyphs;
    }
  }
  zarn::atlas_destroy(atlas);
  state.SetItemsProcessed(glyphs);
}

void BM_RasterAscii_FreeType(benchmark::State& state) {
  Bench_Font font(kFonts[state.range(0)]);
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  FT_New_Memory_Face(lib, font.bytes.data(), FT_Long(font.bytes.size()), 0, &face);
  // A width of 0 means the same as the height, so the argument is the pixel size.
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(state.range(1)));
  int glyphs = 0;
  for (auto _ : state) {
    for (char c = '!'; c <= '~'; ++c) {
      // Loads the outline unhinted and without embedded bitmaps, then renders it as 8-bit
      // coverage.
      FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(c)), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
      ++glyphs;
    }
  }
  state.SetItemsProcessed(glyphs);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// Three fonts times five sizes gives 15 argument pairs for each rasteriser.
void raster_sizes(benchmark::internal::Benchmark* b) {
  // Fonts 0 and 1 have glyf outlines, font 2 CFF.
  for (int font : {0, 1, 2}) {
    for (int size : {13, 16, 18, 24, 200}) b->Args({font, size});
  }
}
BENCHMARK(BM_RasterAscii_Zarn)->Apply(raster_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RasterAscii_FreeType)->Apply(raster_sizes)->Unit(benchmark::kMicrosecond);

// What the start-up warm-up does apart from uploading: shape printable ASCII
// and rasterise it at the seven common line heights.
void BM_StartupWarmup(benchmark::State& state) {
  Bench_Font font(kFonts[1]);
  std::string ascii;
  // ' ' to '~' gives 95 characters, space included.
  for (char c = ' '; c <= '~'; ++c) ascii.push_back(c);
  for (auto _ : state) {
    // Hint sampling, atlas and cache are all made and destroyed inside the loop, so each iteration
    // is a cold start.
    font.face.hint = zarn::sample_hint_metrics(font.face);
    zarn::Glyph_Atlas atlas = zarn::atlas_make(nullptr);
    zarn::Shape_Cache cache = zarn::cache_make(nullptr);
    for (const float line : {13.0f, 14.0f, 15.0f, 16.0f, 18.0f, 20.0f, 24.0f}) {
      // Turns a line height into an em size. With unitsPerEm 1000, ascender 900 and descender
      // -300, a 16 px line gives 16·1000/1200 ≈ 13.3.
      const float em = line * font.face.unitsPerEm / (font.face.ascender - font.face.descender);
      for (const zarn::Shaped_Glyph& g : zarn::shape_text_cached(cache, font.face, ascii, em, {}, nullptr)) {
        zarn::Glyph_Slot slot;
        zarn::raster_glyph(font.face, atlas, g.glyph, em, nullptr, slot);
      }
    }
    zarn::cache_destroy(cache);
    zarn::atlas_destroy(atlas);
  }
}
BENCHMARK(BM_StartupWarmup)->Unit(benchmark::kMillisecond);

}  // namespace
