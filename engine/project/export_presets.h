#pragma once
// Export presets: named export configurations of a project, one target
// platform each, with the file patterns that choose what a package holds;
// and the square PNG icons an exported application carries.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class Export_Target : uint8_t { MacOS = 0, Windows = 1, Linux = 2, Web = 3 };
inline constexpr int EXPORT_TARGET_COUNT = 4;

// A set of targets: bit n stands for target n.
using Export_TargetSet = uint8_t;
inline constexpr Export_TargetSet Export_TargetBit(Export_Target target) {
  return (Export_TargetSet)(1u << (unsigned)target);
}

// "macos", "windows", "linux", "web".
const char* Export_TargetName(Export_Target target);
// The target named by `name` in any letter case.
bool Export_TargetFromName(std::string_view name, Export_Target* out);

struct Export_Preset {
  std::string name;
  Export_Target target = Export_Target::MacOS;
  std::string executable;
  std::string output_dir;
  std::string version;
  std::string icon;
  std::string window_title;
  int64_t window_width = 0;   // 0: not set
  int64_t window_height = 0;  // 0: not set
  int64_t fullscreen = 0;     // 0: not set, 1: on, 2: off
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  bool debug = false;
};

// The export part of a project file.
struct Export_Settings {
  std::string executable;
  std::string output_dir;
  Export_TargetSet targets = Export_TargetBit(Export_Target::Linux);
  bool compress = true;
  bool include_font = true;
  std::string bundle_id;
  std::string macos_sign;
  std::string macos_notary_profile;
  std::vector<Export_Preset> presets;
};

Export_Preset Export_Preset_Clone(const Export_Preset* preset);
// Frees what the preset owns and leaves it zeroed; destroying it again does
// nothing.
void Export_Preset_Destroy(Export_Preset* preset);

// The presets an export runs: the project's own presets, or, when it has
// none, one default preset per chosen target (MacOS, Windows, Linux, Web in
// that order; Linux also when no target is chosen).
std::vector<Export_Preset> Export_EffectivePresets(const Export_Settings* settings);

// Whether a project-relative path ("/" between folders) matches an include or
// exclude pattern: "dir/" names a folder and everything below it; a plain name
// also selects a folder of that name; a pattern with "/" is a glob anchored at
// the project root, matched segment by segment; a pattern without "/" is a
// glob on the base name. Globs: "*", "?", "[a-z]", "[^a-z]", "\" escapes. An
// empty or malformed pattern matches nothing.
bool Export_PatternMatch(std::string_view pattern, std::string_view path);

struct Icon_Image {
  int64_t size = 0;
  std::vector<uint8_t> png;
};

// The image at `imagePath` centred on a transparent square and scaled to each
// size, as PNG files. An image that does not load gives nothing; a size whose
// encoding fails is left out.
std::vector<Icon_Image> Icon_Images(const std::string& imagePath, const std::vector<int64_t>& sizes);
