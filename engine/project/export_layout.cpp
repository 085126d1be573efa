/*
 * Builds the names, texts, icons and file lists that a standalone export lays out for each target,
 * working only from the arguments and the files they point to. The name helpers turn user text
 * into folder, game and bundle names, and they refuse game names that could leave the output
 * folder. Export_EffectiveConfig lays a preset over the project first, and the title, desktop
 * entry, property list and web page are then made from that configuration. Icons are drawn and
 * encoded with raylib, or for macOS packed from Icon_Images into an icon file.
 */
#include "engine/project/export_layout.h"

#include <dirent.h>
#include <sys/stat.h>

#include <raylib.h>

#include <algorithm>
#include <iterator>

#include "engine/base/text_case.h"
#include "engine/osx/files.h"
#include "engine/project/project_config.h"

namespace {

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of the UTF-8 sequence that begins with `lead` (1 for a stray byte).
size_t utf8_length(unsigned char lead) {
  // Lead bytes 0xF0 to 0xF7 start four-byte sequences. 0xF8 and above fall into the next test and
  // count as one stray byte, as do continuation bytes 0x80 to 0xBF, so a broken sequence gives one
  // "_" per byte.
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Copies raylib's buffer into an owned vector and frees it with MemFree; the result is empty when
// encoding gives no bytes.
std::vector<uint8_t> encode_png(const Image& image) {
  std::vector<uint8_t> png;
  int size = 0;
  unsigned char* bytes = ExportImageToMemory(image, ".png", &size);
  if (bytes && size > 0) png.assign(bytes, bytes + size);
  if (bytes) MemFree(bytes);
  return png;
}

// Only the first occurrence is replaced; a text without `what` comes back unchanged.
void replace_first(std::string* text, std::string_view what, std::string_view with) {
  const size_t at = text->find(what);
  if (at != std::string::npos) text->replace(at, what.size(), with);
}

}  // namespace

// Walks the trimmed name one code point at a time. An allowed ASCII byte is copied; anything else
// adds one "_" and skips its whole UTF-8 sequence, clamped so a truncated sequence at the end
// cannot step past the string. Example: " Café 1 " trims to "Café 1", and the two-byte "é" and the
// blank each give one "_", so the result is "Caf__1".
std::string export_safe_name(std::string_view name) {
  name = Text_Trim(name);
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = (unsigned char)name[i];
    if (is_ascii_alnum(c) || c == '-' || c == '.') {
      out += char(c);
      ++i;
      continue;
    }
    out += '_';
    i += std::min(utf8_length(c), name.size() - i);
  }
  return out.empty() ? "export" : out;
}

// Works byte by byte and keeps non-ASCII bytes: "My Game (v1.2)" becomes "MyGamev12".
std::string export_default_name(const ProjectConfig& project) {
  std::string name;
  for (char c : project.name)
    if (c != ' ' && c != '(' && c != ')' && c != '.') name += c;
  return name.empty() ? "Game" : name;
}

// The checks run in order and the first failure is reported. The ".." test matches anywhere, so
// "a..b" is refused too. Bytes of 0x80 and above pass the control test.
std::string Export_GameNameError(std::string_view game) {
  if (game.empty()) return "the game name is empty";
  if (game.find_first_of("/\\") != std::string_view::npos) return "the game name holds a path separator";
  if (game == "." || game.find("..") != std::string_view::npos) return "the game name holds \"..\"";
  for (unsigned char c : game)
    if (c < 0x20 || c == 0x7F) return "the game name holds a control character";
  return "";
}

// The project file is kept before any pattern is tried, and exclusion is tested before inclusion,
// so a path matched by both lists is left out.
bool Export_Filter(std::string_view path, const Export_Preset& preset) {
  if (path == "project.json") return true;
  for (const std::string& pattern : preset.exclude)
    if (Export_PatternMatch(pattern, path)) return false;
  if (preset.include.empty()) return true;
  for (const std::string& pattern : preset.include)
    if (Export_PatternMatch(pattern, path)) return true;
  return false;
}

// The clone leaves the project untouched. Width and height are taken only as a pair, so a preset
// that sets just one keeps the project's size. fullscreen 1 turns it on, and any other non-zero
// value turns it off.
ProjectConfig Export_EffectiveConfig(const ProjectConfig& project, const Export_Preset& preset) {
  ProjectConfig config = ProjectConfig_Clone(&project);
  if (!preset.version.empty()) config.version = preset.version;
  if (!preset.window_title.empty()) config.title = preset.window_title;
  if (!preset.icon.empty()) config.icon = preset.icon;
  if (preset.window_width > 0 && preset.window_height > 0) {
    config.width = preset.window_width;
    config.height = preset.window_height;
  }
  if (preset.fullscreen != 0) config.fullscreen = preset.fullscreen == 1;
  return config;
}

std::string Export_GameTitle(const ProjectConfig& config, std::string_view game) {
  if (!config.title.empty()) return config.title;
  if (!config.name.empty()) return config.name;
  return std::string(game);
}

// readlink -f resolves the script's path through symlinks, so HERE is the folder that really holds
// it. exec replaces the shell with the game, and "$@" passes the arguments on unchanged.
std::string Export_AppRun(std::string_view game) {
  std::string text = "#!/bin/sh\nHERE=\"$(dirname \"$(readlink -f \"$0\")\")\"\nexec \"$HERE/usr/bin/";
  text += game;
  text += "\" \"$@\"\n";
  return text;
}

std::string Export_DesktopEntry(const ProjectConfig& config, std::string_view game) {
  const std::string g(game);
  return "[Desktop Entry]\nType=Application\nName=" + Export_GameTitle(config, game) + "\nExec=" + g + "\nIcon=" + g +
         "\nComment=" + config.name + "\nCategories=Game;\nTerminal=false\n";
}

std::vector<uint8_t> Export_PlainIcon() {
  Image image = GenImageColor(256, 256, Color{40, 44, 52, 255});
  std::vector<uint8_t> png = encode_png(image);
  UnloadImage(image);
  return png;
}

std::vector<uint8_t> Export_DefaultIcon() {
  // A rounded tile in the editor's dark colour with a light "play" triangle,
  // on a transparent square.
  Image image = GenImageColor(512, 512, BLANK);
  const Color tile{40, 44, 52, 255};
  const int r = 96;
  // The tile spans 32 to 480 on both axes. Two overlapping rectangles inset by r = 96 (x 128 to
  // 384 at full height, y 128 to 384 at full width) form a cross, and four circles of radius 96
  // centred at 128 and 384 round its corners.
  ImageDrawRectangle(&image, 32 + r, 32, 448 - 2 * r, 448, tile);
  ImageDrawRectangle(&image, 32, 32 + r, 448, 448 - 2 * r, tile);
  for (int cx : {32 + r, 480 - r})
    for (int cy : {32 + r, 480 - r}) ImageDrawCircle(&image, cx, cy, r, tile);
  ImageDrawTriangle(&image, Vector2{200, 160}, Vector2{200, 352}, Vector2{360, 256}, Color{120, 200, 255, 255});
  std::vector<uint8_t> png = encode_png(image);
  UnloadImage(image);
  return png;
}

// With no folder part in the runner path, "." is listed and the paths come back as bare names. The
// "." prefix test skips ".", ".." and hidden files; the "runner" prefix skips the runner and any
// file named like it. Results are not sorted.
std::vector<std::string> runner_libraries(const std::string& runner) {
  std::vector<std::string> out;
  const std::string folder = Path_Dir(runner);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return out;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(".") || name.starts_with("runner")) continue;
    const std::string path = folder.empty() ? std::string(name) : folder + "/" + std::string(name);
    if (File_IsRegular(path)) out.push_back(path);
  }
  closedir(dir);
  return out;
}

// --- macOS ------------------------------------------------------------------

const Icns_Entry ICNS_ENTRIES[11] = {{"icp4", 16},  {"icp5", 32},   {"icp6", 64}, {"ic07", 128},
                                     {"ic08", 256}, {"ic09", 512},  {"ic10", 1024}, {"ic11", 32},
                                     {"ic12", 64},  {"ic13", 256},  {"ic14", 512}};

// A set bundle_id is returned without filtering. Otherwise "My Game-2" becomes "mygame-2" after
// the fixed prefix.
std::string Export_BundleId(const ProjectConfig& config, std::string_view game) {
  if (!config.exportSettings.bundle_id.empty()) return config.exportSettings.bundle_id;
  std::string id;
  for (unsigned char c : Text_Lower(game))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') id += char(c);
  return "com.tovek." + (id.empty() ? std::string("game") : id);
}

std::string xml_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Each byte is replaced on its own, so an entity already in the text, such as "&amp;", becomes
    // "&amp;amp;".
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// Keys come in a fixed order through kv, which escapes every value. The name falls back to the
// game name and the version to "1.0.0", and that one version fills both version keys. The
// high-resolution flag is appended by hand because its value is a boolean element.
std::string Export_InfoPlist(const ProjectConfig& config, std::string_view game, bool hasIcon) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n";
  auto kv = [&](std::string_view key, std::string_view value) {
    out += "\t<key>";
    out += key;
    out += "</key>\n\t<string>";
    out += xml_escape(value);
    out += "</string>\n";
  };
  const std::string name = config.name.empty() ? std::string(game) : config.name;
  const std::string version = config.version.empty() ? "1.0.0" : config.version;
  kv("CFBundleName", name);
  kv("CFBundleDisplayName", Export_GameTitle(config, game));
  kv("CFBundleIdentifier", Export_BundleId(config, game));
  kv("CFBundleExecutable", game);
  kv("CFBundleVersion", version);
  kv("CFBundleShortVersionString", version);
  kv("CFBundlePackageType", "APPL");
  kv("CFBundleInfoDictionaryVersion", "6.0");
  kv("LSMinimumSystemVersion", "11.0");
  kv("LSApplicationCategoryType", "public.app-category.games");
  if (hasIcon) kv("CFBundleIconFile", "AppIcon");
  out += "\t<key>NSHighResolutionCapable</key>\n\t<true/>\n</dict>\n</plist>\n";
  return out;
}

namespace {

// Most significant byte first: 1008 (0x3F0) becomes 00 00 03 F0.
void put_be32(std::string* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) *out += char((value >> shift) & 0xFF);
}

}  // namespace

// Icon_Images drops the sizes it cannot make, so any gap shows up as a count or size mismatch and
// gives an empty string. Each entry is its four-character type, then a big-endian length counting
// its 8 header bytes plus the PNG (1008 for a 1000-byte PNG), then the PNG. The file header adds 8
// to the body length.
std::string Export_IcnsBytes(const std::string& imagePath) {
  std::vector<int64_t> sizes;
  for (const Icns_Entry& entry : ICNS_ENTRIES) sizes.push_back(entry.size);
  const std::vector<Icon_Image> images = Icon_Images(imagePath, sizes);
  if (images.size() != std::size(ICNS_ENTRIES)) return "";
  std::string body;
  for (size_t i = 0; i < images.size(); ++i) {
    if (images[i].size != ICNS_ENTRIES[i].size) return "";
    body += ICNS_ENTRIES[i].type;
    put_be32(&body, uint32_t(images[i].png.size() + 8));
    body.append(reinterpret_cast<const char*>(images[i].png.data()), images[i].png.size());
  }
  std::string file = "icns";
  put_be32(&file, uint32_t(body.size() + 8));
  return file + body;
}

// An empty icon file stops before any write. The write's error text is dropped, so the caller only
// learns success or failure.
bool Export_WriteIcns(const std::string& imagePath, const std::string& dest) {
  const std::string bytes = Export_IcnsBytes(imagePath);
  std::string error;
  return !bytes.empty() && File_WriteAtomic(dest, bytes, &error);
}

// --- Web --------------------------------------------------------------------

std::string web_page(std::string_view page, std::string_view title, bool hasIcon) {
  std::string out(page);
  std::string escaped;
  for (char c : title) {
    if (c == '<') escaped += "&lt;";
    else escaped += c;
  }
  replace_first(&out, "<title>Game</title>", "<title>" + escaped + "</title>");
  constexpr std::string_view META = "<meta charset=\"utf-8\">";
  // When the page lacks that exact charset tag, no favicon link is added.
  if (hasIcon) replace_first(&out, META, std::string(META) + "\n<link rel=\"icon\" href=\"favicon.png\">");
  return out;
}
