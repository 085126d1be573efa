// The fixed texts and names of the export layouts: folder and game names, the
// package filter, the Linux start script and desktop entry, the macOS bundle
// identifier, property list and icon file, and the Web page.

#include <gtest/gtest.h>

#include <raylib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "engine/project/export_layout.h"
#include "engine/project/project_config.h"
#include "tests/engine/project_test_support.h"

namespace {

// Reads four bytes at the offset as a big-endian unsigned number, so bytes 00 00 01 00 give 256.
// Each byte goes through uint8_t first so a byte above 0x7F does not sign-extend into the high
// bits.
uint32_t be32(const std::string& bytes, size_t at) {
  return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
         (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

// A PNG of the size in one colour, written into the folder.
std::string write_png(const TempDir& dir, const std::string& name, int width, int height) {
  // ExportImage picks the file format from the extension, so the name has to end in .png.
  Image image = GenImageColor(width, height, Color{200, 30, 40, 255});
  const std::string path = dir / name;
  ExportImage(image, path.c_str());
  UnloadImage(image);
  return path;
}

// Runs a shell command and gives its standard output.
std::string run_export_layout(const std::string& command) {
  // Reads until end of file and gives an empty string if popen fails; the command's exit status is
  // not checked.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  pclose(pipe);
  return out;
}

}  // namespace

TEST(ExportLayout, SafeNamesKeepLettersDigitsDashesAndDots) {
  // The cases are trimmed of leading and trailing spaces, and each other character outside
  // letters, digits, '-', '.' and '_' becomes '_'. "  Demo Build (EU)!  " gives Demo, _ for the
  // space, Build, _ _ for " (", EU, then _ _ for ")!". A name left empty gives export.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  Demo Build (EU)!  ", "Demo_Build__EU__"},
      {"linux", "linux"},
      {"v1.2-beta_x", "v1.2-beta_x"},
      {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf___"},  // one "_" per code point, not per byte
      {"", "export"},
      {"   ", "export"},
  };
  for (const auto& c : cases) EXPECT_EQ(export_safe_name(c.in), c.out) << c.in;
}

TEST(ExportLayout, GameNamesThatLeaveTheOutputFolderAreRefused) {
  // An empty string means the name is accepted.
  for (const char* good : {"Game", "My Game_2.0", "a.b"}) EXPECT_EQ(Export_GameNameError(good), "") << good;
  // Refused: an empty name, "." and "..", any ".." inside, either kind of slash, and control
  // characters such as tab.
  for (const char* bad : {"", "../evil", "a/b", "..", ".", "x..y", "a\\b", "tab\tname"})
    EXPECT_NE(Export_GameNameError(bad), "") << bad;
  ProjectConfig project;
  project.name = "My (Demo). Game";
  // export_default_name drops spaces, brackets and dots instead of replacing them, and falls back
  // to Game when nothing is left.
  EXPECT_EQ(export_default_name(project), "MyDemoGame");
  project.name = " (.) ";
  EXPECT_EQ(export_default_name(project), "Game");
}

TEST(ExportLayout, FilterAlwaysTakesProjectJsonAndExclusionWins) {
  Export_Preset preset;
  preset.exclude = {"project.json", "raw/", "*.psd"};
  // project.json passes even though it is on the exclude list.
  EXPECT_TRUE(Export_Filter("project.json", preset));
  // "raw/" matches a folder prefix and "*.psd" matches a file inside a subfolder.
  EXPECT_FALSE(Export_Filter("raw/a.png", preset));
  EXPECT_FALSE(Export_Filter("art/hero.psd", preset));
  EXPECT_TRUE(Export_Filter("scenes/main.scene.json", preset));
  // Once an include list is set, only included paths pass, and "scenes" takes the whole folder.
  preset.include = {"scenes", "art/*.psd"};
  EXPECT_TRUE(Export_Filter("scenes/main.scene.json", preset));
  EXPECT_FALSE(Export_Filter("art/hero.psd", preset));  // excluded and included: left out
  EXPECT_FALSE(Export_Filter("scripts/a.lua", preset));
  EXPECT_TRUE(Export_Filter("project.json", preset));
}

TEST(ExportLayout, EffectiveConfigTakesThePresetsSettings) {
  ProjectConfig project;
  project.title = "Base";
  project.version = "1.0.0";
  project.width = 800;
  project.height = 600;
  Export_Preset preset;
  preset.window_width = 1024;  // a height of 0 leaves the size alone
  // A width without a height is ignored, so 800 stays.
  EXPECT_EQ(Export_EffectiveConfig(project, preset).width, 800);
  preset.window_height = 768;
  preset.version = "2.1";
  preset.window_title = "Demo";
  preset.fullscreen = 1;
  const ProjectConfig config = Export_EffectiveConfig(project, preset);
  EXPECT_EQ(config.width, 1024);
  EXPECT_EQ(config.height, 768);
  EXPECT_EQ(config.version, "2.1");
  EXPECT_EQ(config.title, "Demo");
  EXPECT_TRUE(config.fullscreen);
  // The project passed in is left unchanged; the effective settings come back in a new config.
  EXPECT_EQ(project.title, "Base");
}

TEST(ExportLayout, AppRunAndDesktopEntry) {
  // The script finds its own real folder through readlink -f, so it works when started through a
  // link, and runs usr/bin/GAME with all its arguments.
  EXPECT_EQ(Export_AppRun("GAME"),
            "#!/bin/sh\nHERE=\"$(dirname \"$(readlink -f \"$0\")\")\"\nexec \"$HERE/usr/bin/GAME\" \"$@\"\n");
  ProjectConfig config;
  config.name = "Demo";
  config.title = "Demo Title";
  const std::string entry = Export_DesktopEntry(config, "GAME");
  EXPECT_EQ(entry,
            "[Desktop Entry]\nType=Application\nName=Demo Title\nExec=GAME\nIcon=GAME\nComment=Demo\n"
            "Categories=Game;\nTerminal=false\n");
  config.title.clear();
  // Name falls back from the title to the project name and then to the executable; Comment is the
  // project name, empty when there is none.
  EXPECT_NE(Export_DesktopEntry(config, "GAME").find("\nName=Demo\n"), std::string::npos);
  config.name.clear();
  EXPECT_NE(Export_DesktopEntry(config, "GAME").find("\nName=GAME\n"), std::string::npos);
  EXPECT_NE(Export_DesktopEntry(config, "GAME").find("\nComment=\n"), std::string::npos);
}

TEST(ExportLayout, PlainAndDefaultIcons) {
  // The plain icon is 256 by 256 and filled with one colour.
  const std::vector<uint8_t> plain = Export_PlainIcon();
  Image image = LoadImageFromMemory(".png", plain.data(), int(plain.size()));
  ASSERT_NE(image.data, nullptr);
  EXPECT_EQ(image.width, 256);
  EXPECT_EQ(image.height, 256);
  const Color c = GetImageColor(image, 10, 10);
  EXPECT_EQ((std::array<int, 4>{c.r, c.g, c.b, c.a}), (std::array<int, 4>{40, 44, 52, 255}));
  UnloadImage(image);
  // The default icon is 512 wide, RGBA, with a transparent corner.
  const std::vector<uint8_t> icon = Export_DefaultIcon();
  image = LoadImageFromMemory(".png", icon.data(), int(icon.size()));
  ASSERT_NE(image.data, nullptr);
  EXPECT_EQ(image.width, 512);
  EXPECT_EQ(image.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  EXPECT_EQ(GetImageColor(image, 0, 0).a, 0);  // transparent corner
  UnloadImage(image);
}

TEST(ExportLayout, RunnerLibrariesAreTheOtherRegularFilesBesideIt) {
  TempDir dir;
  for (const char* name : {"runner", "runner-debug", "runner.exe", ".hidden", "libgame.so", "SDL2.dll"})
    dir.Write(std::string("linux/") + name, "x");
  std::filesystem::create_directories(dir / "linux/sub");
  // Only the other regular files beside the runner count: runner-debug, runner.exe, the hidden
  // .hidden and the sub folder are left out.
  std::vector<std::string> libraries = runner_libraries(dir / "linux/runner");
  // The order of the list is not fixed, so it is sorted before comparing.
  std::sort(libraries.begin(), libraries.end());
  EXPECT_EQ(libraries, (std::vector<std::string>{dir / "linux/SDL2.dll", dir / "linux/libgame.so"}));
  // A runner in a folder that does not exist gives an empty list.
  EXPECT_TRUE(runner_libraries(dir / "missing/runner").empty());
}

TEST(ExportLayout, BundleIdentifiers) {
  ProjectConfig config;
  // Without a set id, the identifier is com.tovek. plus the name lowercased, keeping only letters,
  // digits and dashes: "My Game_2.0" gives mygame20.
  EXPECT_EQ(Export_BundleId(config, "My Game_2.0"), "com.tovek.mygame20");
  EXPECT_EQ(Export_BundleId(config, "Space-Run"), "com.tovek.space-run");
  // When nothing is left, game is used.
  EXPECT_EQ(Export_BundleId(config, "._ \xC3\xA9"), "com.tovek.game");
  config.exportSettings.bundle_id = "org.Example.My_Game";
  // A set bundle id is used as given, with its case and underscore kept.
  EXPECT_EQ(Export_BundleId(config, "whatever"), "org.Example.My_Game");
}

TEST(ExportLayout, InfoPlistTextAndItsReading) {
  ProjectConfig config;
  config.name = "Demo";
  // The title holds &, < and > plus an existing entity, and every & is escaped again, so "&lt;"
  // becomes "&amp;lt;".
  config.title = "A&B<C> &lt;";
  config.version.clear();
  // With the third argument false, no CFBundleIconFile key is written.
  const std::string plist = Export_InfoPlist(config, "My Game_2.0", false);
  EXPECT_EQ(plist.substr(0, plist.find("<dict>")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n");
  EXPECT_NE(plist.find("\t<key>CFBundleDisplayName</key>\n\t<string>A&amp;B&lt;C&gt; &amp;lt;</string>\n"),
            std::string::npos);
  EXPECT_EQ(plist.find("CFBundleIconFile"), std::string::npos);
  EXPECT_TRUE(plist.ends_with("\t<key>NSHighResolutionCapable</key>\n\t<true/>\n</dict>\n</plist>\n"));

  // The property-list reader of Python takes it as Apple's format.
  TempDir dir;
  // With the icon flag true, CFBundleIconFile names AppIcon.
  const std::string path = dir.Write("Info.plist", Export_InfoPlist(config, "My Game_2.0", true));
  // Loading the file through Python's plistlib shows it is a well-formed property list. It also
  // shows the key order and that the escaped title reads back as given, and the empty version
  // reads as 1.0.0.
  const std::string read = run_export_layout(
      "python3 -c 'import plistlib,sys; d=plistlib.load(open(sys.argv[1],\"rb\")); "
      "print(\"|\".join(k+\"=\"+str(v) for k,v in d.items()))' " +
      path);
  EXPECT_EQ(read,
            "CFBundleName=Demo|CFBundleDisplayName=A&B<C> &lt;|CFBundleIdentifier=com.tovek.mygame20|"
            "CFBundleExecutable=My Game_2.0|CFBundleVersion=1.0.0|CFBundleShortVersionString=1.0.0|"
            "CFBundlePackageType=APPL|CFBundleInfoDictionaryVersion=6.0|LSMinimumSystemVersion=11.0|"
            "LSApplicationCategoryType=public.app-category.games|CFBundleIconFile=AppIcon|"
            "NSHighResolutionCapable=True\n");
}

TEST(ExportLayout, IcnsHoldsElevenPngEntriesInOrder) {
  TempDir dir;
  const std::string source = write_png(dir, "wide.png", 60, 30);  // not square: centred
  const std::string icns = Export_IcnsBytes(source);
  ASSERT_GT(icns.size(), 8u);
  EXPECT_EQ(icns.substr(0, 4), "icns");
  // The big-endian length after the "icns" tag is the size of the whole file.
  EXPECT_EQ(be32(icns, 4), icns.size());
  size_t at = 8;
  for (const Icns_Entry& entry : ICNS_ENTRIES) {
    // Each entry has a 4-byte type, then a 4-byte big-endian length that counts these 8 bytes,
    // then a PNG of the entry's size.
    ASSERT_LE(at + 8, icns.size());
    EXPECT_EQ(icns.substr(at, 4), entry.type);
    const uint32_t length = be32(icns, at + 4);
    const std::string png = icns.substr(at + 8, length - 8);
    Image image = LoadImageFromMemory(".png", reinterpret_cast<const unsigned char*>(png.data()), int(png.size()));
    ASSERT_NE(image.data, nullptr) << entry.type;
    EXPECT_EQ(image.width, entry.size) << entry.type;
    EXPECT_EQ(image.height, entry.size) << entry.type;
    ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    EXPECT_EQ(GetImageColor(image, 0, 0).a, 0) << entry.type;  // the band above the wide image
    UnloadImage(image);
    // The length includes the entry header, so adding it reaches the next entry.
    at += length;
  }
  // The entries fill the file exactly, with nothing after the last one.
  EXPECT_EQ(at, icns.size());
  EXPECT_EQ(std::string(ICNS_ENTRIES[0].type), "icp4");

  const std::string dest = dir / "AppIcon.icns";
  // Export_WriteIcns writes the same bytes that Export_IcnsBytes gives.
  EXPECT_TRUE(Export_WriteIcns(source, dest));
  EXPECT_EQ(ReadText(dest), icns);
  dir.Write("broken.png", "not an image");
  // A source that is not an image gives false and leaves no output file.
  EXPECT_FALSE(Export_WriteIcns(dir / "broken.png", dir / "none.icns"));
  EXPECT_FALSE(std::filesystem::exists(dir / "none.icns"));
}

TEST(ExportLayout, WebPageCarriesTheTitleAndTheIcon) {
  const std::string page = "<head>\n<meta charset=\"utf-8\">\n<title>Game</title>\n</head><title>Game</title>";
  // With the icon flag, a favicon link goes before the first title. That title's text is replaced,
  // escaping '<' but leaving '>' and '&' as given, and the second title is untouched.
  EXPECT_EQ(web_page(page, "A<B>&", true),
            "<head>\n<meta charset=\"utf-8\">\n<link rel=\"icon\" href=\"favicon.png\">\n<title>A&lt;B>&</title>\n"
            "</head><title>Game</title>");
  EXPECT_EQ(web_page(page, "T", false),
            "<head>\n<meta charset=\"utf-8\">\n<title>T</title>\n</head><title>Game</title>");
  // A page without a title comes back unchanged, even with the icon flag.
  EXPECT_EQ(web_page("<p>no title</p>", "T", true), "<p>no title</p>");
}
