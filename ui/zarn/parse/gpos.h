// Glyph positioning: pair adjustment and mark attachment (to bases,
// ligatures and marks), added into the run's positions.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "ui/zarn/parse/ot_common.h"
#include "ui/zarn/shape/shape.h"

namespace zarn {

struct Value_Record {
  int16_t x_placement = 0, y_placement = 0, x_advance = 0, y_advance = 0;
};

void gpos_apply_feature(const Gpos& gpos, const std::pmr::vector<uint16_t>& run,
                        std::pmr::vector<Glyph_Position>& positions, const std::pmr::vector<int>& advances,
                        uint32_t script, uint32_t language, uint32_t feature, std::pmr::memory_resource* frame);
Value_Record read_value_record(Bytes table, size_t offset, uint16_t format);
bool read_anchor(Bytes table, size_t offset, int16_t& x, int16_t& y);

}  // namespace zarn
