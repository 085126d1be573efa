// Checks that the raylib we link was built with the image formats the engine
// loads (JPG, TGA, BMP) and with the music decoders the mixer calls directly.
// Image functions need no window, so this runs headless.
#include <gtest/gtest.h>

#include <raylib.h>

// Declarations only: the implementations live in libraylib.a.
#include "dr_flac.h"
#include "dr_wav.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 5;  // odd, so BMP rows need padding
constexpr int kHeight = 3;

Color PatternColor(int x, int y) {
  return Color{static_cast<unsigned char>(40 * x + 10),
               static_cast<unsigned char>(80 * y + 20),
               static_cast<unsigned char>(200 - 30 * x), 255};
}

Image MakePatternImage() {
  Image image = GenImageColor(kWidth, kHeight, BLACK);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) ImageDrawPixel(&image, x, y, PatternColor(x, y));
  }
  return image;
}

void PutLe16(std::vector<unsigned char>& out, unsigned value) {
  out.push_back(value & 0xff);
  out.push_back((value >> 8) & 0xff);
}

void PutLe32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back((value >> (8 * i)) & 0xff);
}

// A 24-bit bottom-up BMP with a BITMAPINFOHEADER, written by hand so the loader
// is checked against bytes that raylib's own writer did not produce.
std::vector<unsigned char> HandMadeBmp() {
  const std::uint32_t row = (kWidth * 3 + 3) & ~3u;
  const std::uint32_t pixels = row * kHeight;
  std::vector<unsigned char> out{'B', 'M'};
  PutLe32(out, 54 + pixels);
  PutLe32(out, 0);
  PutLe32(out, 54);
  PutLe32(out, 40);
  PutLe32(out, kWidth);
  PutLe32(out, kHeight);
  PutLe16(out, 1);
  PutLe16(out, 24);
  PutLe32(out, 0);  // BI_RGB
  PutLe32(out, pixels);
  PutLe32(out, 2835);
  PutLe32(out, 2835);
  PutLe32(out, 0);
  PutLe32(out, 0);
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) {
      const Color c = PatternColor(x, y);
      out.insert(out.end(), {c.b, c.g, c.r});
    }
    out.resize(out.size() + (row - kWidth * 3), 0);
  }
  return out;
}

// An uncompressed 24-bit true-colour TGA, bottom-left origin.
std::vector<unsigned char> HandMadeTga() {
  std::vector<unsigned char> out{0, 0, 2, 0, 0, 0, 0, 0};
  PutLe16(out, 0);
  PutLe16(out, 0);
  PutLe16(out, kWidth);
  PutLe16(out, kHeight);
  out.push_back(24);
  out.push_back(0);
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) {
      const Color c = PatternColor(x, y);
      out.insert(out.end(), {c.b, c.g, c.r});
    }
  }
  return out;
}

class RaylibFormats : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetTraceLogLevel(LOG_WARNING); }

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("tovek_deps_" + std::to_string(::getpid()) + "_" + info->name());
    fs::create_directories(dir_);
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string PathFor(const std::string& name) const { return (dir_ / name).string(); }

  std::string WriteBytes(const std::string& name, const std::vector<unsigned char>& bytes) const {
    const std::string path = PathFor(name);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  static void ExpectPattern(const Image& image) {
    ASSERT_NE(image.data, nullptr);
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Color want = PatternColor(x, y);
        const Color got = GetImageColor(image, x, y);
        EXPECT_EQ(got.r, want.r) << "at " << x << "," << y;
        EXPECT_EQ(got.g, want.g) << "at " << x << "," << y;
        EXPECT_EQ(got.b, want.b) << "at " << x << "," << y;
        EXPECT_EQ(got.a, 255) << "at " << x << "," << y;
      }
    }
  }

  fs::path dir_;
};

// raylib's own writer and loader agree on each lossless format.
TEST_F(RaylibFormats, ExportedImagesLoadBack) {
  for (const char* name : {"pattern.bmp", "pattern.tga"}) {
    SCOPED_TRACE(name);
    Image source = MakePatternImage();
    const std::string path = PathFor(name);
    ASSERT_TRUE(ExportImage(source, path.c_str()));
    UnloadImage(source);

    Image loaded = LoadImage(path.c_str());
    ExpectPattern(loaded);
    UnloadImage(loaded);
  }
}

TEST_F(RaylibFormats, HandMadeImagesLoad) {
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
  } cases[] = {{"hand.bmp", HandMadeBmp()}, {"hand.tga", HandMadeTga()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image loaded = LoadImage(WriteBytes(c.name, c.bytes).c_str());
    ExpectPattern(loaded);
    UnloadImage(loaded);
  }
}

TEST_F(RaylibFormats, ExportedJpgLoadsBackApproximately) {
  // A flat colour survives JPEG compression to within a few levels.
  const Color colour{200, 60, 30, 255};
  Image source = GenImageColor(16, 16, colour);
  for (const char* name : {"flat.jpg", "flat.jpeg"}) {
    const std::string path = PathFor(name);
    ASSERT_TRUE(ExportImage(source, path.c_str())) << name;

    Image loaded = LoadImage(path.c_str());
    ASSERT_NE(loaded.data, nullptr) << name;
    EXPECT_EQ(loaded.width, 16);
    EXPECT_EQ(loaded.height, 16);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{8, 8}, std::pair{15, 15}}) {
      const Color got = GetImageColor(loaded, x, y);
      EXPECT_NEAR(got.r, colour.r, 8) << name << " at " << x << "," << y;
      EXPECT_NEAR(got.g, colour.g, 8) << name << " at " << x << "," << y;
      EXPECT_NEAR(got.b, colour.b, 8) << name << " at " << x << "," << y;
    }
    UnloadImage(loaded);
  }
  UnloadImage(source);
}

TEST_F(RaylibFormats, JpgLoadsFromMemory) {
  // ExportImageToMemory only writes PNG, so go through a file for the bytes.
  Image source = GenImageGradientLinear(32, 8, 90, BLACK, WHITE);
  const std::string path = PathFor("gradient.jpg");
  ASSERT_TRUE(ExportImage(source, path.c_str()));
  UnloadImage(source);

  int size = 0;
  unsigned char* bytes = LoadFileData(path.c_str(), &size);
  ASSERT_NE(bytes, nullptr);
  ASSERT_GT(size, 2);
  // Every JPEG starts with the SOI marker.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);

  Image loaded = LoadImageFromMemory(".jpg", bytes, size);
  UnloadFileData(bytes);
  ASSERT_NE(loaded.data, nullptr);
  EXPECT_EQ(loaded.width, 32);
  EXPECT_EQ(loaded.height, 8);
  // Left to right, black to white.
  EXPECT_LT(GetImageColor(loaded, 1, 4).r, 40);
  EXPECT_GT(GetImageColor(loaded, 30, 4).r, 215);
  UnloadImage(loaded);
}

TEST(RaylibDecoders, DecoderImplementationsAreLinkedIn) {
  // raudio.c compiles dr_wav always and dr_flac only with FLAC support on.
  ASSERT_NE(drwav_version_string(), nullptr);
  EXPECT_EQ(std::string(drwav_version_string()).rfind("0.", 0), 0u);
  ASSERT_NE(drflac_version_string(), nullptr);
  EXPECT_FALSE(std::string(drflac_version_string()).empty());
}

}  // namespace
