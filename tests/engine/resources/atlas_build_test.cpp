// Packing images into the export atlas: which images go in, where they land,
// the pages' pixels and the index text that Atlas_Parse reads back.
#include <gtest/gtest.h>

#include <raylib.h>

#include <string>

#include "engine/resources/atlas_build.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/project_test_support.h"

namespace {

class AtlasBuildTest : public ::testing::Test {
 protected:
  // Warnings and errors only, so raylib's info lines for each image export and load stay out of
  // the test output.
  void SetUp() override { SetTraceLogLevel(LOG_WARNING); }
  // An image of w x h whose pixels all differ, with its settings file.
  void AddImage(const std::string& key, int w, int h, const std::string& settings = R"({"atlas": true})") {
    // Each pixel is coloured {x, y, 7, 255} with the coordinates cut to a byte, so a pixel read
    // off a page shows which source pixel it came from; BordersAreExtrudedByTwoPixels relies on
    // this at offset (3, 4).
    Image image = GenImageColor(w, h, BLANK);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) ImageDrawPixel(&image, x, y, Color{(unsigned char)x, (unsigned char)y, 7, 255});
    }
    std::string path = dir / key;
    // Keys such as "b/two.png" need their folders made before ExportImage can write.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(ExportImage(image, path.c_str()));
    UnloadImage(image);
    // The settings file sits beside the image as key + ".import.json"; the default settings only
    // mark the image for the atlas.
    dir.Write(key + ".import.json", settings);
  }
  int64_t Build(TovekPackage_Filter include = nullptr, void* data = nullptr) {
    // files is cleared so each Build sees only its own output; the tests expect the page count as
    // the return value, and packed receives the number of sprites placed.
    files.clear();
    return Atlas_Build(dir.path(), &files, include, data, &packed);
  }
  // The index read back as the run time reads it.
  Atlas_Index Index() {
    Atlas_Index index;
    // Indexing files inserts an empty string when atlas.json is missing, so a failed parse is
    // reported here and an empty index returned.
    EXPECT_TRUE(Atlas_Parse(&index, files["atlas/atlas.json"]));
    return index;
  }
  Image Page(int n) {
    // Page n is stored as "atlas/page_<n>.png" and decoded back from memory.
    const std::string& bytes = files["atlas/page_" + std::to_string(n) + ".png"];
    return LoadImageFromMemory(".png", reinterpret_cast<const unsigned char*>(bytes.data()), (int)bytes.size());
  }

  TempDir dir;
  TovekPackage_ExtraFiles files;
  int64_t packed = 0;
};

}  // namespace

TEST_F(AtlasBuildTest, LargerImagesGoFirstAndTheIndexListsSpritesInKeyOrder) {
  AddImage("c.png", 60, 60);
  AddImage("b/two.png", 100, 50);
  AddImage("a/one.png", 100, 50);
  // Placement trace: each sprite keeps a 2-pixel border, so the first 100x50 lands at x 2, the
  // next at 2 + 100 + 4 = 106, and the 60x60 at 106 + 100 + 4 = 210, all on row y 2; the page is
  // then 210 + 60 + 2 = 272 wide and 2 + 60 + 2 = 64 high. c.png was added first yet placed last.
  EXPECT_EQ(Build(), 1);
  EXPECT_EQ(packed, 3);
  const std::string& text = files["atlas/atlas.json"];
  EXPECT_EQ(text,
            "{\"pages\": [{\"file\": \"atlas/page_0.png\", \"filter\": \"point\"}],\n"
            "\"sprites\": {\n"
            "  \"a/one.png\": {\"page\": 0, \"rect\": [2, 2, 100, 50]},\n"
            "  \"b/two.png\": {\"page\": 0, \"rect\": [106, 2, 100, 50]},\n"
            "  \"c.png\": {\"page\": 0, \"rect\": [210, 2, 60, 60]}\n"
            "}}\n");
  Atlas_Index index = Index();
  EXPECT_EQ(index.pages.size(), 1u);
  EXPECT_EQ(index.entries.size(), 3u);
  Image page = Page(0);
  EXPECT_EQ(page.width, 272);  // as large as the images use
  EXPECT_EQ(page.height, 64);
  UnloadImage(page);
}

TEST_F(AtlasBuildTest, OnlyAtlasImagesWithoutMipmapsOrTrilinearFilteringArePacked) {
  // Of these only point.png and smooth.png qualify: trilinear filtering and mipmaps rule an image
  // out, plain.png is not marked atlas, refused.png fails the filter and broken.png does not load
  // as an image.
  AddImage("point.png", 8, 8);
  AddImage("smooth.png", 8, 8, R"({"atlas": true, "filter": "bilinear"})");
  AddImage("tri.png", 8, 8, R"({"atlas": true, "filter": "trilinear"})");
  AddImage("mip.png", 8, 8, R"({"atlas": true, "mipmaps": true})");
  AddImage("plain.png", 8, 8, R"({"compress": true})");
  AddImage("refused.png", 8, 8);
  dir.Write("broken.png", "not an image");
  dir.Write("broken.png.import.json", R"({"atlas": true})");
  auto refuse = [](std::string_view key, void*) { return key != "refused.png"; };
  EXPECT_EQ(Build(refuse), 2);  // point and bilinear never share a page
  EXPECT_EQ(packed, 2);
  Atlas_Index index = Index();
  ASSERT_EQ(index.pages.size(), 2u);
  EXPECT_EQ(index.pages[0].filter, Texture_Filter::Point);
  EXPECT_EQ(index.pages[1].filter, Texture_Filter::Bilinear);
  EXPECT_EQ(index.entries.at("point.png").page, 0);
  EXPECT_EQ(index.entries.at("smooth.png").page, 1);
  EXPECT_EQ(index.entries.size(), 2u);
}

TEST_F(AtlasBuildTest, APageHoldsImagesUpTo2044PixelsASide) {
  // 2044 plus a 2-pixel border on each side is 2048, the page size; huge.png is 2045 wide and is
  // left out.
  AddImage("big.png", 2044, 2044);
  AddImage("huge.png", 2045, 10);
  EXPECT_EQ(Build(), 1);
  EXPECT_EQ(packed, 1);
  Image page = Page(0);
  EXPECT_EQ(page.width, 2048);
  EXPECT_EQ(page.height, 2048);
  UnloadImage(page);
  EXPECT_EQ(Index().entries.count("huge.png"), 0u);
}

TEST_F(AtlasBuildTest, BordersAreExtrudedByTwoPixels) {
  AddImage("a.png", 20, 30);
  AddImage("b.png", 5, 6);
  Build();
  Atlas_Index index = Index();
  Image page = Page(0);
  for (const auto& [key, entry] : index.entries) {
    // For each sprite, the two pixels past each edge must copy the edge pixel of the same row or
    // column, the diagonal corner pixels copy the corner, and one inner pixel shows the sprite is
    // neither shifted nor flipped.
    int x = (int)entry.rect.x, y = (int)entry.rect.y, w = (int)entry.rect.width, h = (int)entry.rect.height;
    EXPECT_GE(x, 2);
    EXPECT_GE(y, 2);
    for (int d = 1; d <= 2; ++d) {
      EXPECT_TRUE(ColorIsEqual(GetImageColor(page, x - d, y + 3), GetImageColor(page, x, y + 3))) << key;
      EXPECT_TRUE(ColorIsEqual(GetImageColor(page, x + w - 1 + d, y + 3), GetImageColor(page, x + w - 1, y + 3))) << key;
      EXPECT_TRUE(ColorIsEqual(GetImageColor(page, x + 2, y - d), GetImageColor(page, x + 2, y))) << key;
      EXPECT_TRUE(ColorIsEqual(GetImageColor(page, x + 2, y + h - 1 + d), GetImageColor(page, x + 2, y + h - 1))) << key;
      EXPECT_TRUE(ColorIsEqual(GetImageColor(page, x - d, y - d), GetImageColor(page, x, y))) << key;  // corners too
    }
    EXPECT_TRUE(ColorIsEqual(GetImageColor(page, x + 3, y + 4), Color{3, 4, 7, 255})) << key;
  }
  UnloadImage(page);
}

TEST_F(AtlasBuildTest, KeysAreWrittenWithJsonEscapes) {
  // ("\" in a path is a folder separator and is written as "/".)
  AddImage("odd \"name\"\there.png", 4, 4);
  // The quote and the tab must be escaped in atlas.json for Atlas_Parse to read the key back
  // unchanged.
  Build();
  Atlas_Index index = Index();
  ASSERT_EQ(index.entries.size(), 1u);
  EXPECT_EQ(index.entries.begin()->first, "odd \"name\"\there.png");
}

TEST_F(AtlasBuildTest, NothingToPackGivesAnEmptyIndex) {
  // With no images, Build reports 0 pages and 0 sprites, and the index still parses, with no
  // entries.
  EXPECT_EQ(Build(), 0);
  EXPECT_EQ(packed, 0);
  EXPECT_TRUE(Index().entries.empty());
}
