// Glyph substitution: single, ligature, contextual and chained contextual
// substitution and extension subtables, applied to a run in place.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "ui/zarn/parse/ot_common.h"

namespace zarn {

// removals (may be null) gets the index of every removed glyph, in order.
void gsub_apply_feature(const Gsub& gsub, std::pmr::vector<uint16_t>& run, uint32_t script, uint32_t language,
                        uint32_t feature, std::pmr::vector<int>* removals, std::pmr::memory_resource* frame);
// Nested lookups can fan out at every level: one feature application may
// dispatch at most this many nested lookups; past it no nested lookup applies.
constexpr int kGsubDispatchBudget = 100000;

// budget: dispatches left for this feature application (null: unlimited
// for this call alone).
int gsub_dispatch_lookup(const Gsub& gsub, const Lookup_Info& lookup, std::pmr::vector<uint16_t>& run, int position,
                         int depth, std::pmr::vector<int>* removals, std::pmr::memory_resource* frame,
                         int* budget = nullptr);
bool apply_single(Bytes table, size_t subtable, std::pmr::vector<uint16_t>& run, int position);

}  // namespace zarn
