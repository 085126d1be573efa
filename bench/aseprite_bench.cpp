// Aseprite costs: loading a 512×512, 200-frame file against decoding the
// same frames from PNG with raylib, and composing a 10-layer, 64-frame sheet
// in Normal and Multiply against a plain loop that blends the same layers
// with the common "source over" formula, and against pixman compositing the
// same layers.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <raylib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/sprites/aseprite_file.h"
#include "engine/sprites/aseprite_render.h"
#include "engine/sprites/aseprite_resource.h"
#include "tests/engine/sprites/aseprite_writer.h"

using namespace ase_test;

namespace {

// Frame k of a sprite: flat-coloured shapes with outlines and dithered
// shading, moving with k, so that the frames compress like drawn pixel art
// rather than like noise or a single colour.
std::string FramePixels(int size, int k) {
  std::string px((size_t)size * size * 4, '\0');
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      uint8_t* p = reinterpret_cast<uint8_t*>(&px[((size_t)y * size + x) * 4]);
      int dx = x - (size / 2 + k % 64), dy = y - size / 2;
      bool disc = dx * dx + dy * dy < (size / 4) * (size / 4);
      bool stripe = ((x + k) / 8 + y / 8) % 5 == 0;
      int d2 = dx * dx + dy * dy, r = size / 4;
      bool outline = disc && d2 > (r - 2) * (r - 2);
      bool shade = disc && dx > 0 && ((x + y) & 1);
      p[0] = outline ? 20 : shade ? 160 : disc ? 220 : stripe ? 90 : 30;
      p[1] = outline ? 20 : shade ? 60 : disc ? 80 : stripe ? 140 : 60;
      p[2] = outline ? 30 : disc ? 40 : stripe ? 60 : 110;
      p[3] = 255;
    }
  }
  return px;
}

struct LoadData {
  std::string file;                 // the .aseprite bytes
  std::vector<std::string> pngs;    // the same frames as PNG files
  std::vector<std::string> streams;  // the frames' zlib streams alone
  LoadData() {
    Log_SetStderrLevel(LogLevel::Warning);
    SetTraceLogLevel(LOG_WARNING);
    File f;
    f.width = f.height = 512;
    for (int k = 0; k < 200; ++k) {
      std::string px = FramePixels(512, k);
      Frame& frame = f.AddFrame(100);
      if (k == 0) frame.chunks.push_back(Layer("art"));
      frame.chunks.push_back(CelZ(0, 0, 0, 512, 512, px));
      streams.push_back(Zlib(px));
      Image image{px.data(), 512, 512, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
      int size = 0;
      unsigned char* png = ExportImageToMemory(image, ".png", &size);
      pngs.emplace_back(reinterpret_cast<char*>(png), (size_t)size);
      MemFree(png);
    }
    file = f.Write();
  }
};

const LoadData& load_data() {
  static LoadData data;
  return data;
}

void BM_AsepriteLoad512x200(benchmark::State& state) {
  const LoadData& data = load_data();
  for (auto _ : state) {
    Ase_Load_Result r = Ase_Load(data.file);
    if (!r.doc) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r.doc.get());
  }
  state.counters["MB"] = (double)data.file.size() / 1e6;
}
BENCHMARK(BM_AsepriteLoad512x200)->Unit(benchmark::kMillisecond);

void BM_PngDecode512x200(benchmark::State& state) {
  const LoadData& data = load_data();
  size_t bytes = 0;
  for (const std::string& png : data.pngs) bytes += png.size();
  std::vector<Image> images(data.pngs.size());
  for (auto _ : state) {
    // Every frame is kept until all are decoded, as a loaded document keeps them.
    for (size_t i = 0; i < data.pngs.size(); ++i) {
      const std::string& png = data.pngs[i];
      images[i] = LoadImageFromMemory(".png", reinterpret_cast<const unsigned char*>(png.data()), (int)png.size());
      benchmark::DoNotOptimize(images[i].data);
    }
    for (Image& image : images) UnloadImage(image);
  }
  state.counters["MB"] = (double)bytes / 1e6;
}
BENCHMARK(BM_PngDecode512x200)->Unit(benchmark::kMillisecond);

// The floor: zlib's own uncompress of the same streams into one reused buffer.
void BM_ZlibUncompress512x200(benchmark::State& state) {
  const LoadData& data = load_data();
  std::vector<unsigned char> out(512 * 512 * 4);
  for (auto _ : state) {
    for (const std::string& z : data.streams) {
      uLongf size = (uLongf)out.size();
      uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(z.data()), (uLong)z.size());
      benchmark::DoNotOptimize(out.data());
    }
  }
}
BENCHMARK(BM_ZlibUncompress512x200)->Unit(benchmark::kMillisecond);

// --- Composing a sheet -----------------------------------------------------------

constexpr int SHEET_SIZE = 64, SHEET_LAYERS = 10, SHEET_FRAMES = 64;

std::unique_ptr<Ase_Document> SheetDocument(uint16_t blend) {
  File f;
  f.width = f.height = SHEET_SIZE;
  for (int k = 0; k < SHEET_FRAMES; ++k) {
    Frame& frame = f.AddFrame(100);
    for (int l = 0; l < SHEET_LAYERS; ++l) {
      if (k == 0) frame.chunks.push_back(Layer("layer " + std::to_string(l), 1, 0, 0, l == 0 ? 0 : blend, 230));
      std::string px = FramePixels(SHEET_SIZE, k + l * 7);
      for (size_t i = 3; i < px.size(); i += 16) px[i] = (char)180;  // some translucent pixels
      frame.chunks.push_back(CelRaw((uint16_t)l, 0, 0, SHEET_SIZE, SHEET_SIZE, px));
    }
  }
  return std::move(Ase_Load(f.Write()).doc);
}

void BM_AsepriteSheet(benchmark::State& state) {
  auto doc = SheetDocument((uint16_t)state.range(0));
  if (!doc) {
    state.SkipWithError("the sheet file does not load");
    return;
  }
  for (auto _ : state) {
    int64_t cols = 0;
    Image sheet = Ase_SheetImage(doc.get(), "", "", &cols);
    benchmark::DoNotOptimize(sheet.data);
    UnloadImage(sheet);
  }
  state.SetItemsProcessed(state.iterations() * SHEET_FRAMES * SHEET_LAYERS * SHEET_SIZE * SHEET_SIZE);
}
BENCHMARK(BM_AsepriteSheet)->Arg((int)Ase_Blend::Normal)->Arg((int)Ase_Blend::Multiply)->Unit(benchmark::kMillisecond);

// The same layers blended by a plain inlined loop (premultiplied-free
// "source over" and a straight multiply), for scale.
void BM_PlainLoopSheet(benchmark::State& state) {
  bool multiply = state.range(0) == (int)Ase_Blend::Multiply;
  auto doc = SheetDocument((uint16_t)state.range(0));
  if (!doc) return;
  int64_t cols = Ase_SheetColumns(SHEET_FRAMES);
  std::vector<uint32_t> sheet((size_t)(cols * SHEET_SIZE) * (size_t)(cols * SHEET_SIZE));
  std::vector<uint32_t> canvas(SHEET_SIZE * SHEET_SIZE);
  for (auto _ : state) {
    for (int k = 0; k < SHEET_FRAMES; ++k) {
      std::fill(canvas.begin(), canvas.end(), 0);
      for (const Ase_Cel& cel : doc->frames[k].cels) {
        const uint8_t* src = cel.pixels.data;
        for (size_t i = 0; i < canvas.size(); ++i, src += 4) {
          uint32_t d = canvas[i];
          int sa = src[3] * 230 / 255, da = (int)(d >> 24);
          uint32_t out = 0;
          int ra = sa + da * (255 - sa) / 255;
          for (int c = 0; c < 3; ++c) {
            int s = src[c], b = (int)(d >> (8 * c)) & 0xFF;
            if (multiply && da) s = s * b / 255;
            int v = ra ? (s * sa + b * da * (255 - sa) / 255) / ra : 0;
            out |= (uint32_t)v << (8 * c);
          }
          canvas[i] = out | (uint32_t)ra << 24;
        }
      }
      int64_t x = (k % cols) * SHEET_SIZE, y = (k / cols) * SHEET_SIZE;
      for (int row = 0; row < SHEET_SIZE; ++row)
        std::copy_n(canvas.begin() + row * SHEET_SIZE, SHEET_SIZE,
                    sheet.begin() + (y + row) * cols * SHEET_SIZE + x);
    }
    benchmark::DoNotOptimize(sheet.data());
  }
  state.SetItemsProcessed(state.iterations() * SHEET_FRAMES * SHEET_LAYERS * SHEET_SIZE * SHEET_SIZE);
}
BENCHMARK(BM_PlainLoopSheet)->Arg((int)Ase_Blend::Normal)->Arg((int)Ase_Blend::Multiply)->Unit(benchmark::kMillisecond);

}  // namespace

// --- pixman on the same layers ------------------------------------------------------

namespace {

// The same sheet composed by pixman: every cel premultiplied into an
// a8r8g8b8 image beforehand, then OVER (Normal) or MULTIPLY through a solid
// mask of the layers' opacity into the frame's cell of one sheet image.
void BM_PixmanSheet(benchmark::State& state) {
  bool multiply = state.range(0) == (int)Ase_Blend::Multiply;
  auto doc = SheetDocument((uint16_t)state.range(0));
  if (!doc) {
    state.SkipWithError("the sheet file does not load");
    return;
  }
  std::vector<std::vector<uint32_t>> pixels;
  std::vector<pixman_image_t*> layers;
  for (int k = 0; k < SHEET_FRAMES; ++k) {
    for (const Ase_Cel& cel : doc->frames[k].cels) {
      std::vector<uint32_t> px(SHEET_SIZE * SHEET_SIZE);
      for (size_t i = 0; i < px.size(); ++i) {
        const uint8_t* p = cel.pixels.data + i * 4;
        uint32_t a = p[3];
        px[i] = a << 24 | (uint32_t)Ase_Mul8(p[0], (int)a) << 16 | (uint32_t)Ase_Mul8(p[1], (int)a) << 8 |
                (uint32_t)Ase_Mul8(p[2], (int)a);
      }
      pixels.push_back(std::move(px));
      layers.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, SHEET_SIZE, SHEET_SIZE, pixels.back().data(),
                                                SHEET_SIZE * 4));
    }
  }
  int64_t cols = Ase_SheetColumns(SHEET_FRAMES);
  int side = (int)(cols * SHEET_SIZE);
  std::vector<uint32_t> sheetPixels((size_t)side * (size_t)side);
  pixman_image_t* sheet = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, sheetPixels.data(), side * 4);
  pixman_color_t opacity{0, 0, 0, (uint16_t)(230 * 257)};
  pixman_image_t* mask = pixman_image_create_solid_fill(&opacity);
  pixman_color_t clear{0, 0, 0, 0};
  pixman_box32_t all{0, 0, side, side};
  for (auto _ : state) {
    pixman_image_fill_boxes(PIXMAN_OP_SRC, sheet, &clear, 1, &all);
    size_t n = 0;
    for (int k = 0; k < SHEET_FRAMES; ++k) {
      int x = (int)((k % cols) * SHEET_SIZE), y = (int)((k / cols) * SHEET_SIZE);
      for (int l = 0; l < SHEET_LAYERS; ++l, ++n) {
        pixman_op_t op = l == 0 || !multiply ? PIXMAN_OP_OVER : PIXMAN_OP_MULTIPLY;
        pixman_image_composite32(op, layers[n], mask, sheet, 0, 0, 0, 0, x, y, SHEET_SIZE, SHEET_SIZE);
      }
    }
    benchmark::DoNotOptimize(sheetPixels.data());
  }
  pixman_image_unref(mask);
  pixman_image_unref(sheet);
  for (pixman_image_t* image : layers) pixman_image_unref(image);
  state.SetItemsProcessed(state.iterations() * SHEET_FRAMES * SHEET_LAYERS * SHEET_SIZE * SHEET_SIZE);
}
BENCHMARK(BM_PixmanSheet)->Arg((int)Ase_Blend::Normal)->Arg((int)Ase_Blend::Multiply)->Unit(benchmark::kMillisecond);

}  // namespace

// Drawing one frame of a file with many layers: state.range(0) layers, every
// other one a group holding the image layer after it, one cel per image
// layer, drawn with groups flattened (range(1) 0) or composed (1). The cost
// should grow with the layers, not with layers × groups.
void BM_AsepriteManyGroupsFrame(benchmark::State& state) {
  Log_SetStderrLevel(LogLevel::Warning);
  const int layers = (int)state.range(0);
  File f;
  f.width = f.height = 2;
  if (state.range(1)) f.flags |= ASE_HEADER_COMPOSE_GROUPS;
  Frame& frame = f.AddFrame(100);
  for (int i = 0; i < layers; i += 2) {
    frame.chunks.push_back(Layer("group", 1, 1, 0));
    frame.chunks.push_back(Layer("art", 1, 0, 1));
  }
  for (int i = 1; i < layers; i += 2) frame.chunks.push_back(CelRaw((uint16_t)i, 0, 0, 1, 1, Fill(1, 200, 100, 50)));
  Ase_Load_Result loaded = Ase_Load(f.Write());
  if (!loaded.doc) {
    state.SkipWithError(loaded.error.c_str());
    return;
  }
  std::vector<uint32_t> canvas(4);
  for (auto _ : state) {
    std::fill(canvas.begin(), canvas.end(), 0);
    render_children(loaded.doc.get(), 0, -1, canvas.data(), nullptr);
    benchmark::DoNotOptimize(canvas.data());
  }
}
BENCHMARK(BM_AsepriteManyGroupsFrame)
    ->ArgsProduct({{4096, 16384}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
