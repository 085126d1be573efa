/*
 * Checks the export side of a project: the filter patterns that pick files, the list of presets
 * that export settings yield, copying and clearing a preset record, and cutting a picture into
 * square PNG icons. Each test builds its input in memory or in a temporary folder and reads
 * results straight from the returned values.
 */
#include <gtest/gtest.h>

#include <raylib.h>

#include "engine/project/export_presets.h"
#include "tests/engine/project_test_support.h"

TEST(ExportPatternTest, Matches) {
  // Each row pairs one pattern with one path and the expected answer; on failure the message names
  // both, so the failing row can be found in the table.
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  };
  const Case cases[] = {
      // Folders.
      {"assets/music/", "assets/music", true},
      {"assets/music/", "assets/music/a.ogg", true},
      {"assets/music/", "assets/musicbox.ogg", false},
      {"*/", "*", true},
      {"*/", "*/x.png", true},
      {"*/", "a/x.png", false},
      {"/", "a", false},
      // Plain names select a file or a whole folder, with blanks and "./".
      {"  ./scripts\t", "scripts", true},
      {" ./scripts ", "scripts/x.lua", true},
      {"scripts", "scriptsx/a.lua", false},
      {"notes.txt", "notes.txt", true},
      {"notes.txt", "docs/notes.txt", true},
      {"docs/notes.txt", "docs/notes.txt", true},
      {"docs/notes.txt", "old/docs/notes.txt", false},
      // Globs on the base name, and anchored globs with folders.
      {"*.psd", "hero.psd", true},
      {"*.psd", "art/hero.psd", true},
      {"*.psd", "art/hero.png", false},
      {"art/*.psd", "art/hero.psd", true},
      {"art/*.psd", "art/sub/hero.psd", false},
      {"art/*.psd", "hero.psd", false},
      {"*/*.png", "a/b.png", true},
      {"*/*.png", "a/b/c.png", false},
      {"lvl?.json", "lvl1.json", true},
      {"lvl?.json", "lvl12.json", false},
      {"lvl?.json", "lvl\xC3\xA9.json", true},  // one character, two bytes
      {"[a-c]*.ogg", "beat.ogg", true},
      {"[a-c]*.ogg", "drum.ogg", false},
      {"[^a-c]*.ogg", "drum.ogg", true},
      {"[^a-c]*.ogg", "beat.ogg", false},
      {"\\*.txt", "*.txt", true},
      {"\\*.txt", "a.txt", false},
      {"*a*b*c", "xaxxbxxxc", true},
      {"*a*b*c", "xaxxbxxxcd", false},
      {"Hero.png", "hero.png", false},
      // Empty and malformed patterns match nothing.
      {"", "a", false},
      {"   ", "", false},
      {"[a-", "[a-", false},
      {"[]", "x", false},
      {"a*\\", "ab\\", false},
      {"art/[", "art/[", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Export_PatternMatch(c.pattern, c.path), c.match) << "'" << c.pattern << "' on '" << c.path << "'";
  }
}

// With no presets of its own, the settings yield one default preset per target bit. Windows comes
// before Linux whatever the order of the bits. A default has an empty executable and zero window
// size and fullscreen.
TEST(ExportPresetsTest, EffectivePresets) {
  Export_Settings settings;
  settings.targets = Export_TargetBit(Export_Target::Linux) | Export_TargetBit(Export_Target::Windows);
  std::vector<Export_Preset> presets = Export_EffectivePresets(&settings);
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[0].name, "windows");
  EXPECT_EQ(presets[0].target, Export_Target::Windows);
  EXPECT_EQ(presets[1].name, "linux");
  EXPECT_TRUE(presets[1].executable.empty() && presets[1].window_width == 0 && presets[1].fullscreen == 0);

  // An empty mask still gives one linux preset rather than an empty list.
  settings.targets = 0;
  presets = Export_EffectivePresets(&settings);
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].name, "linux");

  settings.targets = 0xF;
  EXPECT_EQ(Export_EffectivePresets(&settings).size(), 4u);
  // Once the settings hold any preset of their own, the mask adds nothing: only "mine" is
  // returned, although four bits are set.
  settings.presets.push_back(Export_Preset{"mine", Export_Target::Web});
  presets = Export_EffectivePresets(&settings);
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].name, "mine");
}

TEST(ExportPresetsTest, CloneAndDestroy) {
  // The braced list fills the fields in declaration order; the two lists and the final true are
  // the include list, the exclude list and the debug flag that the later checks read.
  Export_Preset preset{"p", Export_Target::Web, "exe", "out", "1", "i.png", "T", 800, 600, 2, {"a/"}, {"*.psd"}, true};
  Export_Preset copy = Export_Preset_Clone(&preset);
  EXPECT_EQ(copy.include, preset.include);
  EXPECT_EQ(copy.window_title, "T");
  // Destroy empties the strings and lists, clears debug, zeroes the width and sets the target to
  // MacOS; the checks below depend on that exact state.
  Export_Preset_Destroy(&copy);
  EXPECT_TRUE(copy.name.empty() && copy.include.empty() && copy.exclude.empty() && !copy.debug);
  EXPECT_EQ(copy.target, Export_Target::MacOS);
  EXPECT_EQ(copy.window_width, 0);
  Export_Preset_Destroy(&copy);  // a zeroed record destroys again without effect
  Export_Preset_Destroy(nullptr);
  // The source keeps its exclude list after the clone is destroyed, so clearing the clone did not
  // reach the source's lists.
  EXPECT_EQ(preset.exclude, std::vector<std::string>{"*.psd"});
}

TEST(IconImagesTest, CentredSquaresOfEachSize) {
  // Raylib's own logging is silenced for the test and set back to LOG_INFO at the end.
  SetTraceLogLevel(LOG_NONE);
  TempDir dir;
  Image image = GenImageColor(300, 200, RED);
  std::string path = dir / "icon.png";
  ASSERT_TRUE(ExportImage(image, path.c_str()));
  UnloadImage(image);

  std::vector<Icon_Image> icons = Icon_Images(path, {16, 0, 256, 100000});
  ASSERT_EQ(icons.size(), 2u);  // a size of 0 and an absurd one are left out
  EXPECT_EQ(icons[0].size, 16);
  EXPECT_EQ(icons[1].size, 256);
  for (const Icon_Image& icon : icons) {
    ASSERT_GT(icon.png.size(), 8u);
    // Bytes 1 to 3 of the standard PNG signature spell "PNG", so this checks that real PNG data
    // came back before decoding it.
    EXPECT_EQ(std::string(icon.png.begin() + 1, icon.png.begin() + 4), "PNG");
    Image decoded = LoadImageFromMemory(".png", icon.png.data(), (int)icon.png.size());
    ASSERT_NE(decoded.data, nullptr);
    EXPECT_EQ(decoded.width, icon.size);
    EXPECT_EQ(decoded.height, icon.size);
    int s = (int)icon.size;
    EXPECT_EQ(GetImageColor(decoded, s / 2, 0).a, 0) << "transparent band above";
    EXPECT_EQ(GetImageColor(decoded, s / 2, s - 1).a, 0) << "transparent band below";
    Color middle = GetImageColor(decoded, s / 2, s / 2);
    EXPECT_EQ(middle.a, 255);
    EXPECT_EQ(middle.r, 230);  // raylib's RED
    EXPECT_EQ(GetImageColor(decoded, 0, s / 2).a, 255) << "the picture spans the width";
    UnloadImage(decoded);
  }
  // An unreadable source gives an empty list, not an error.
  EXPECT_TRUE(Icon_Images(dir / "missing.png", {16}).empty());
  SetTraceLogLevel(LOG_INFO);
}
