/*
 * Maps export targets to and from their names, expands a project's export settings into the
 * presets an export runs, matches include and exclude patterns against project paths, and renders
 * square PNG icons at chosen sizes. Matching uses a small glob engine. A pattern is first checked
 * for well-formed escapes and classes, then matched one path segment at a time by a backtracking
 * matcher. That matcher steps through UTF-8 code points, so "?" and classes consume whole
 * characters. An icon image is loaded once, made square, and scaled from that square for each
 * size.
 */
#include "engine/project/export_presets.h"
#include "engine/base/text_case.h"

#include <raylib.h>

#include <cctype>
#include <cstring>

namespace {

// Indexed by the value of Export_Target, so the order must follow the enum.
// Export_EffectivePresets also uses these as default preset names.
constexpr const char* TARGET_NAMES[EXPORT_TARGET_COUNT] = {"macos", "windows", "linux", "web"};

// Icons larger than this are refused: nobody ships them and the resize would
// allocate edge * edge * 4 bytes.
constexpr int64_t ICON_MAX_EDGE = 4096;

// One code point of UTF-8 text at `at` (advanced past it); a byte that does
// not start a valid sequence stands for itself.
uint32_t next_cp(std::string_view s, size_t* at) {
  unsigned char c = (unsigned char)s[*at];
  // The lead byte's high bits give the length: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4.
  // Any other lead byte, or a sequence cut off by the end, is returned as one byte.
  int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len <= 1 || *at + (size_t)len > s.size()) {
    ++*at;
    return c;
  }
  // The mask keeps the lead byte's payload bits. For C3 A9 the mask is 0x1F, and the result is
  // (0x03 << 6) | 0x29 = 0xE9.
  uint32_t cp = c & (0xFFu >> (len + 1));
  for (int i = 1; i < len; ++i) {
    unsigned char d = (unsigned char)s[*at + (size_t)i];
    if ((d & 0xC0) != 0x80) {
      ++*at;
      return c;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  *at += (size_t)len;
  return cp;
}

// One character of a class item, escapes resolved; false when the class is
// malformed there.
bool class_char(std::string_view p, size_t* at, uint32_t* out) {
  // An unescaped "-" or "]" cannot start an item, so "[]" and "[a-]" are malformed. A backslash
  // lets either stand for itself, but a backslash at the very end is malformed.
  if (*at >= p.size() || p[*at] == '-' || p[*at] == ']') return false;
  if (p[*at] == '\\') {
    ++*at;
    if (*at >= p.size()) return false;
  }
  *out = next_cp(p, at);
  return true;
}

// Reads the class that starts after "[" at `at`; `matched` tells whether `c`
// belongs to it. False for a malformed class.
bool read_class(std::string_view p, size_t* at, uint32_t c, bool* matched) {
  bool negated = false;
  if (*at < p.size() && p[*at] == '^') {
    negated = true;
    ++*at;
  }
  bool in = false;
  int items = 0;
  while (true) {
    if (*at >= p.size()) return false;
    // "]" closes the class only after at least one item, and a class left open at the end is
    // malformed. "^" flips membership: "x" is in "[a-z]" but not in "[^a-z]".
    if (p[*at] == ']' && items > 0) {
      ++*at;
      break;
    }
    uint32_t lo, hi;
    if (!class_char(p, at, &lo)) return false;
    hi = lo;
    if (*at < p.size() && p[*at] == '-') {
      ++*at;
      if (!class_char(p, at, &hi)) return false;
    }
    if (lo <= c && c <= hi) in = true;
    ++items;
  }
  *matched = in != negated;
  return true;
}

// Steps through the pattern as glob_match will, only to reject a trailing backslash or a malformed
// class. read_class gets character 0 because only its structure matters here.
bool glob_valid(std::string_view p) {
  for (size_t at = 0; at < p.size();) {
    char c = p[at];
    if (c == '\\') {
      if (at + 1 >= p.size()) return false;
      ++at;
      next_cp(p, &at);
    } else if (c == '[') {
      ++at;
      bool unused;
      if (!read_class(p, &at, 0, &unused)) return false;
    } else {
      next_cp(p, &at);
    }
  }
  return true;
}

// Glob match of one path segment (no "/" in either); the pattern is valid.
bool glob_match(std::string_view p, std::string_view s) {
  // One backtrack point: on a mismatch the pattern restarts just after the last "*", and that star
  // absorbs one more code point of the text. For "*.png" against "a.b.png", the star grows past
  // "a" and then ".b" until ".png" lines up. Trailing stars match an empty rest.
  size_t pi = 0, si = 0;
  size_t starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size()) {
      char c = p[pi];
      if (c == '*') {
        starP = ++pi;
        starS = si;
        continue;
      }
      size_t sAt = si;
      uint32_t sc = next_cp(s, &sAt);
      if (c == '?') {
        ++pi;
        si = sAt;
        continue;
      }
      if (c == '[') {
        size_t q = pi + 1;
        bool matched = false;
        // The return value is ignored because glob_valid has already checked the pattern. A class
        // that does not match falls through to the star backtrack below.
        read_class(p, &q, sc, &matched);
        if (matched) {
          pi = q;
          si = sAt;
          continue;
        }
      } else {
        size_t q = pi;
        if (c == '\\') ++q;
        uint32_t pc = next_cp(p, &q);
        if (pc == sc) {
          pi = q;
          si = sAt;
          continue;
        }
      }
    }
    if (starP == std::string_view::npos) return false;
    pi = starP;
    next_cp(s, &starS);
    si = starS;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool glob(std::string_view pattern, std::string_view name) { return glob_valid(pattern) && glob_match(pattern, name); }

std::vector<std::string_view> split_slash(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t slash = s.find('/', start);
    if (slash == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, slash - start));
    start = slash + 1;
  }
}

// A prefix counts only up to a "/": "assets" covers "assets" and "assets/a.png" but not "assets2".
bool is_folder_or_below(std::string_view folder, std::string_view path) {
  if (path == folder) return true;
  return path.size() > folder.size() && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

}  // namespace

const char* Export_TargetName(Export_Target target) {
  unsigned index = (unsigned)target;
  return index < EXPORT_TARGET_COUNT ? TARGET_NAMES[index] : "";
}

bool Export_TargetFromName(std::string_view name, Export_Target* out) {
  for (int i = 0; i < EXPORT_TARGET_COUNT; ++i) {
    if (Text_EqualFold(name, TARGET_NAMES[i])) {
      *out = (Export_Target)i;
      return true;
    }
  }
  return false;
}

Export_Preset Export_Preset_Clone(const Export_Preset* preset) { return preset ? *preset : Export_Preset{}; }

void Export_Preset_Destroy(Export_Preset* preset) {
  if (preset) *preset = Export_Preset{};
}

std::vector<Export_Preset> Export_EffectivePresets(const Export_Settings* settings) {
  if (!settings) return {};
  // When explicit presets exist they replace the target set entirely; the target bits are read
  // only when the list is empty.
  if (!settings->presets.empty()) return settings->presets;
  std::vector<Export_Preset> defaults;
  for (int i = 0; i < EXPORT_TARGET_COUNT; ++i) {
    Export_Target target = (Export_Target)i;
    bool chosen = (settings->targets & Export_TargetBit(target)) != 0;
    if (target == Export_Target::Linux && settings->targets == 0) chosen = true;
    if (!chosen) continue;
    Export_Preset preset;
    preset.name = TARGET_NAMES[i];
    preset.target = target;
    defaults.push_back(std::move(preset));
  }
  return defaults;
}

bool Export_PatternMatch(std::string_view pattern, std::string_view path) {
  pattern = Text_Trim(pattern);
  if (pattern.size() >= 2 && pattern.substr(0, 2) == "./") pattern.remove_prefix(2);
  if (pattern.empty()) return false;

  if (pattern.back() == '/') {
    std::string_view folder = pattern.substr(0, pattern.size() - 1);
    return !folder.empty() && is_folder_or_below(folder, path);
  }
  // A pattern with no glob characters also selects the exact path and everything below it, so
  // "assets/music" takes "assets/music/a.ogg".
  if (pattern.find_first_of("*?[") == std::string_view::npos && is_folder_or_below(pattern, path)) return true;

  if (pattern.find('/') != std::string_view::npos) {
    if (!glob_valid(pattern)) return false;
    std::vector<std::string_view> want = split_slash(pattern);
    std::vector<std::string_view> have = split_slash(path);
    if (want.size() != have.size()) return false;
    for (size_t i = 0; i < want.size(); ++i) {
      if (!glob(want[i], have[i])) return false;
    }
    return true;
  }
  // Without a "/", only the last segment is compared, so "*.png" matches "x/y/a.png" at any depth.
  size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return glob(pattern, base);
}

std::vector<Icon_Image> Icon_Images(const std::string& imagePath, const std::vector<int64_t>& sizes) {
  std::vector<Icon_Image> icons;
  Image image = LoadImage(imagePath.c_str());
  if (!image.data || image.width <= 0 || image.height <= 0) {
    if (image.data) UnloadImage(image);
    return icons;
  }
  ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  // Converting to RGBA first gives the padding real transparency. A 300 by 200 image becomes 300
  // by 300, with 50 transparent rows above and 50 below.
  if (image.width != image.height) {
    int edge = image.width > image.height ? image.width : image.height;
    ImageResizeCanvas(&image, edge, edge, (edge - image.width) / 2, (edge - image.height) / 2, BLANK);
  }
  for (int64_t size : sizes) {
    if (size <= 0 || size > ICON_MAX_EDGE) continue;
    // Each size is scaled from a fresh copy of the square, so one resize never feeds the next. The
    // output follows the order of `sizes`, minus the sizes that were skipped.
    Image copy = ImageCopy(image);
    if (!copy.data) continue;
    ImageResize(&copy, (int)size, (int)size);
    int fileSize = 0;
    unsigned char* bytes = ExportImageToMemory(copy, ".png", &fileSize);
    UnloadImage(copy);
    if (bytes && fileSize > 0) {
      Icon_Image icon;
      icon.size = size;
      icon.png.assign(bytes, bytes + fileSize);
      icons.push_back(std::move(icon));
    }
    if (bytes) MemFree(bytes);
  }
  UnloadImage(image);
  return icons;
}
