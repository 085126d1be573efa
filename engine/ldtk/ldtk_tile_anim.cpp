/*
 * Reads tile animations out of free-form custom data text. Ldtk_ParseTileAnim splits the text into
 * lines and keys each line at its first "=" or ":". It keeps a valid positive "fps" and passes
 * each piece of an "anim" line to Ldtk_ParseInteger. Frames gather in a temporary vector and are
 * copied into the given allocator only once at least two exist.
 */
#include "engine/ldtk/ldtk_tile_anim.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/text_case.h"

bool Ldtk_ParseInteger(std::string_view piece, int64_t* out) {
  // The piece is copied so strtoll sees a NUL-terminated buffer. Base 0 also reads a leading "0"
  // as octal, so "010" is 8. Any trailing character, as in "12a", fails the parse.
  std::string text(Text_Trim(piece));
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text.c_str(), &end, 0);
  if (end != text.c_str() + text.size()) return false;
  *out = value;  // out of range saturates at the ends of int64
  return true;
}

bool Ldtk_ParseTileAnim(std::string_view text, std::pmr::memory_resource* allocator, Ldtk_TileAnim* anim) {
  // Text without "anim" anywhere is rejected before any line is split.
  if (text.find("anim") == std::string_view::npos) return false;
  std::vector<int32_t> frames;
  float fps = 8;
  while (!text.empty()) {
    size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Text_Trim(line);
    size_t sep = line.find_first_of("=:");
    if (sep == std::string_view::npos) continue;
    std::string_view key = Text_Trim(line.substr(0, sep));
    std::string_view value = Text_Trim(line.substr(sep + 1));
    if (key == "fps") {
      std::string number(value);
      char* end = nullptr;
      double parsed = std::strtod(number.c_str(), &end);
      // Only a fully numeric, positive value replaces fps, so "0" or "fast" keep the current
      // value. A later fps line overrides an earlier one.
      if (!number.empty() && end == number.c_str() + number.size() && (float)parsed > 0) fps = (float)parsed;
    } else if (key == "anim") {
      while (!value.empty()) {
        // Pieces split at each comma or space. "1, 2" yields "1", "" and "2"; the empty piece
        // fails to parse and is skipped. Several anim lines append to one frame list.
        size_t cut = value.find_first_of(", ");
        int64_t frame = 0;
        if (Ldtk_ParseInteger(value.substr(0, cut), &frame)) {
          frames.push_back(frame > INT32_MAX ? INT32_MAX : frame < INT32_MIN ? INT32_MIN : (int32_t)frame);
        }
        if (cut == std::string_view::npos) break;
        value.remove_prefix(cut + 1);
      }
    }
  }
  if (frames.size() < 2) return false;
  // The copy is taken raw from the allocator and is never freed here, so it lives as long as that
  // allocator's memory.
  auto* copy = static_cast<int32_t*>(allocator->allocate(frames.size() * sizeof(int32_t), alignof(int32_t)));
  std::copy(frames.begin(), frames.end(), copy);
  anim->frames = std::span<const int32_t>(copy, frames.size());
  anim->fps = fps;
  return true;
}
