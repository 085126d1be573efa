// The test driver's screenshot: reading a 1600 x 900 back buffer of GUI
// panels and encoding it as PNG on the main thread, against libpng's default
// writer encoding the same pixels. Needs a display (run under xvfb-run).
//   BM_Screenshot/Driver: read-back + the driver's encoder.
//   BM_Screenshot/Libpng: libpng's png_write_* with default settings, on
//     pixels read once before.
// Goal: Driver <= 1.5x Libpng (the "ratio" counter of the Driver row).

#include <benchmark/benchmark.h>

#include <png.h>
#include <raylib.h>
#include <rlgl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <imgui.h>

#include "bench/bench_window.h"
#include "editor/shell/frame_loop.h"
#include "editor/lib/imgui/imgui_impl_raylib.h"
#include "editor/drive/test_drive.h"

namespace ib = imgui_impl_raylib;

namespace {

constexpr int WIDTH = 1600, HEIGHT = 900;

// Panels with text and buttons, like an editor screen.
void draw_gui() {
  ib::new_frame();
  ImGui::NewFrame();
  static const char* names[] = {"Assets", "Scene", "Viewport", "Inspector", "Console", "Preview"};
  for (int i = 0; i < 6; ++i) {
    ImGui::SetNextWindowPos(ImVec2(float(i % 3) * WIDTH / 3.0f, 30 + float(i / 3) * (HEIGHT - 30) / 2.0f));
    ImGui::SetNextWindowSize(ImVec2(WIDTH / 3.0f, (HEIGHT - 30) / 2.0f));
    ImGui::Begin(names[i], nullptr, ImGuiWindowFlags_NoSavedSettings);
    for (int row = 0; row < 18; ++row) {
      ImGui::Text("%s item %d: position %.1f, %.1f", names[i], row, row * 12.5, row * -3.25);
      if (row % 4 == 0) ImGui::Button("Apply");
    }
    ImGui::End();
  }
  ImGui::Render();
}

void write_to_string(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

// libpng's ordinary writer with its default compression and filters.
std::string libpng_encode(const uint8_t* rgba, int width, int height) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(size_t(height), nullptr);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, write_to_string, nullptr);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  for (int y = 0; y < height; ++y) rows[size_t(y)] = const_cast<png_bytep>(rgba + size_t(y) * size_t(width) * 4);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void BM_Screenshot(benchmark::State& st) {
  const bool driver = st.range(0) == 1;
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ib::init();
  draw_gui();
  BeginDrawing();
  ClearBackground(Color{20, 23, 27, 255});
  ib::render_draw_data(ImGui::GetDrawData());
  rlDrawRenderBatchActive();
  unsigned char* once = rlReadScreenPixels(WIDTH, HEIGHT);
  size_t bytes = 0;
  for (auto _ : st) {
    const int64_t start = Frame_Now();
    std::string png;
    if (driver) {
      unsigned char* pixels = rlReadScreenPixels(WIDTH, HEIGHT);
      png = Drive_EncodePng(pixels, WIDTH, HEIGHT);
      std::free(pixels);
    } else {
      png = libpng_encode(once, WIDTH, HEIGHT);
    }
    st.SetIterationTime(double(Frame_Now() - start) / 1e9);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  EndDrawing();
  std::free(once);
  ib::shutdown();
  ImGui::DestroyContext();
  st.counters["png_kB"] = double(bytes) / 1024.0;
  st.SetLabel(driver ? "read-back + driver encoder" : "libpng default writer");
}

}  // namespace

// Keeps each variant's mean time to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_name.str().find("BM_Screenshot/0") != std::string::npos) libpng = run.GetAdjustedRealTime();
      if (run.run_name.str().find("BM_Screenshot/1") != std::string::npos) driver = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double libpng = 0, driver = 0;
};

BENCHMARK(BM_Screenshot)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
  Bench_OpenWindow(WIDTH, HEIGHT, "drive_bench");
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.libpng > 0 && reporter.driver > 0)
    std::printf("screenshot / libpng = %.2f (goal <= 1.5)\n", reporter.driver / reporter.libpng);
  benchmark::Shutdown();
  CloseWindow();
  return 0;
}
