// The shaping pipeline: UTF-8 decoding, character mapping, advances from the
// horizontal metrics, default-ignorable code points, scaling to pixels.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <vector>

#include "ui/zarn/parse/sfnt.h"

namespace zarn {

enum class Feature : uint8_t { Ligatures = 0, Contextual_Ligatures = 1, Contextual_Alternates = 2 };

// One caller request: an OpenType feature tag, turned off by value 0.
struct Feature_Setting {
  uint32_t tag = 0;
  uint32_t value = 0;
};

struct Shaped_Glyph {
  uint16_t glyph = 0;
  uint16_t reserved = 0;
  int32_t cluster = 0;  // byte offset of the glyph's first code point
  float x_advance = 0;
  float y_advance = 0;
  float x_offset = 0;
  float y_offset = 0;  // font direction: up
};

// Positioning adjustment of one glyph while shaping, font units.
struct Glyph_Position {
  int16_t x_placement = 0;
  int16_t y_placement = 0;
  int16_t x_advance = 0;
  int16_t y_advance = 0;
};

// One substitution feature the shaper considers: its tag, the Feature that
// switches it (-1: none), whether it is on by default and whether the caller
// can turn it off.
struct Feature_Spec {
  uint32_t tag = 0;
  int switch_feature = -1;
  bool default_on = false;
  bool required = false;
};

// In the order they are applied.
extern const Feature_Spec SHAPE_FEATURES[11];
// The eleven tags above and 'kern'.
bool is_known_feature(uint32_t tag);

// Decodes one UTF-8 code point at text[pos]; a malformed sequence gives
// U+FFFD with width 1.
uint32_t utf8_decode(std::string_view text, size_t pos, int& width);
// Bytes of a code point encoded in UTF-8.
int utf8_length(uint32_t code_point);
bool is_default_ignorable(uint32_t code_point);

// Shapes text at size (em in pixels) into out (appended). Scratch lists come
// from frame.
void shape_run(const Font_Face& font, std::string_view text, float size, std::span<const Feature_Setting> features,
               std::pmr::memory_resource* frame, std::pmr::vector<Shaped_Glyph>& out);

}  // namespace zarn
