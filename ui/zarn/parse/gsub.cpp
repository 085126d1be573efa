/*
 * Applies GSUB single, ligature, contextual, chained contextual and extension substitutions to a
 * run of glyph ids. gsub_apply_feature walks each lookup of a feature over the run, skipping
 * glyphs that may_start rejects, and dispatch tries the lookup's subtables at a position and
 * returns how many glyphs to step over, or 0 when none applied. Contextual rules call back into
 * dispatch for their nested lookups through apply_seq_lookups, with depth kept below 17 and one
 * budget counting nested dispatches. The run is edited through a Gap_List, and each index a
 * ligature removes is appended to removals when that list is given.
 */
#include "ui/zarn/parse/gsub.h"

#include <algorithm>

#include "ui/zarn/parse/gap_list.h"

namespace zarn {

namespace {

using Run = Gap_List<std::pmr::vector<uint16_t>>;

// State shared by every call of one walk; budget points at one counter that nested calls
// decrement.
struct Context {
  const Gsub& gsub;
  Run& run;
  std::pmr::vector<int>* removals;
  std::pmr::memory_resource* frame;
  int* budget;
};

int dispatch(Context& ctx, const Lookup_Info& lookup, int position, int depth);
int dispatch_subtable(Context& ctx, uint16_t type, uint32_t sub, const Lookup_Info& lookup, int position, int depth);
bool single_substitute(Bytes t, size_t sub, uint16_t& glyph);
void prepare_substitution(Bytes t, Prepared_Lookup& lookup, std::vector<uint32_t>& coverages);

// Applies the nested lookup records of a matched rule and returns the matched input length. Each
// record is 4 bytes, a sequence index relative to position and a lookup index. When a nested
// lookup shrinks the run, the input length shrinks by as much but not below 1: input 3 with a
// two-glyph ligature at index 0 leaves 2.
int apply_seq_lookups(Context& ctx, int position, int input_length, size_t records, uint16_t count, int depth) {
  // Without records the rule still matched, and the walk steps over the whole input.
  if (count == 0) return input_length;
  const Bytes t = ctx.gsub.data;
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t sequence_index = 0, lookup_index = 0;
    if (!u16_at(t, records + 4 * size_t(i), sequence_index) || !u16_at(t, records + 4 * size_t(i) + 2, lookup_index)) {
      break;
    }
    // Indices beyond the input as it stands after earlier records are skipped.
    if (sequence_index >= input_length) continue;
    const Prepared_Lookup& nested = layout_lookup(ctx.gsub, lookup_index, prepare_substitution);
    if (!nested.ok) continue;
    const size_t before = ctx.run.size();
    dispatch(ctx, nested.info, position + sequence_index, depth + 1);
    const int shrunk = int(before - ctx.run.size());
    if (shrunk > 0) input_length = std::max(1, input_length - shrunk);
  }
  return input_length;
}

// Ligature substitution (format 1): of the ligatures in the set for the first glyph, the longest
// one that matches the following glyphs wins. Its glyph replaces the first glyph, the other
// components are erased, and the walk steps by 1.
int apply_ligature(Context& ctx, size_t sub, int position) {
  const Bytes t = ctx.gsub.data;
  uint16_t format = 0, coverage = 0, set_count = 0;
  if (!u16_at(t, sub, format) || !u16_at(t, sub + 2, coverage) || !u16_at(t, sub + 4, set_count) || format != 1) {
    return 0;
  }
  const int c = coverage_index(t, sub + coverage, ctx.run[size_t(position)]);
  if (c < 0 || c >= set_count) return 0;
  uint16_t set_offset = 0, lig_count = 0;
  if (!u16_at(t, sub + 6 + 2 * size_t(c), set_offset)) return 0;
  const size_t set = sub + set_offset;
  if (!u16_at(t, set, lig_count) || lig_count == 0) return 0;
  int best_components = 0;
  uint16_t best_glyph = 0;
  for (uint16_t i = 0; i < lig_count; ++i) {
    uint16_t lig_offset = 0, lig_glyph = 0, components = 0;
    if (!u16_at(t, set + 2 + 2 * size_t(i), lig_offset)) continue;
    const size_t lig = set + lig_offset;
    if (!u16_at(t, lig, lig_glyph) || !u16_at(t, lig + 2, components) || components == 0) continue;
    // A ligature longer than the rest of the run cannot match.
    if (ctx.run.size() - size_t(position) < components) continue;
    // Checks that the component list fits in the table, so the unchecked reads below stay inside
    // it: 3 components need 4 bytes after lig + 4.
    if ((t.size() - (lig + 4 < t.size() ? lig + 4 : t.size())) / 2 < size_t(components - 1)) continue;
    bool match = true;
    for (uint16_t k = 1; k < components && match; ++k) {
      uint16_t g = 0;
      u16_at(t, lig + 4 + 2 * size_t(k - 1), g);
      match = g == ctx.run[size_t(position) + k];
    }
    // Strictly greater keeps the earlier of two ligatures of equal length.
    if (match && components > best_components) {
      best_components = components;
      best_glyph = lig_glyph;
    }
  }
  if (best_components == 0) return 0;
  ctx.run[size_t(position)] = best_glyph;
  // Each erase removes the glyph after position, so a three-component ligature at 5 records 6
  // twice; the indices refer to the run as it is after the earlier removals.
  for (int k = 1; k < best_components; ++k) {
    ctx.run.erase(size_t(position) + 1);
    if (ctx.removals != nullptr) ctx.removals->push_back(position + 1);
  }
  return 1;
}

// Compares count items of a rule at base (glyph ids or classes) with the run
// from position on (step +1) or backwards (step -1).
template <typename Value>
bool match_items(Context& ctx, size_t base, int count, int position, int step, Value value) {
  const Bytes t = ctx.gsub.data;
  for (int k = 0; k < count; ++k) {
    uint16_t want = 0;
    if (!u16_at(t, base + 2 * size_t(k), want)) return false;
    const int at = position + step * k;
    if (at < 0 || size_t(at) >= ctx.run.size()) return false;
    if (value(ctx.run[size_t(at)]) != want) return false;
  }
  return true;
}

// The rule set of a format 1 or 2 (by_class) contextual subtable for the
// glyph at the position: by coverage index, or by class when by_class.
bool find_rule_set(Bytes t, size_t sub, uint16_t coverage, bool by_class, uint16_t class_def, size_t sets,
                   uint16_t set_count, uint16_t glyph, size_t& set, uint16_t& rule_count) {
  // The glyph must be in the coverage even when the set is chosen by class.
  const int c = coverage_index(t, sub + coverage, glyph);
  if (c < 0) return false;
  // Format 2 picks the rule set by the class of the first glyph, not by its coverage index.
  const int set_index = by_class ? class_of(t, sub + class_def, glyph) : c;
  uint16_t set_offset = 0;
  // An offset of 0 means no rules for that set.
  if (set_index >= set_count || !u16_at(t, sets + 2 * size_t(set_index), set_offset) || set_offset == 0) return false;
  set = sub + set_offset;
  return u16_at(t, set, rule_count);
}

int apply_context(Context& ctx, size_t sub, int position, int depth) {
  const Bytes t = ctx.gsub.data;
  uint16_t format = 0;
  if (!u16_at(t, sub, format)) return 0;
  const uint16_t glyph = ctx.run[size_t(position)];
  const size_t remaining = ctx.run.size() - size_t(position);
  if (format == 1 || format == 2) {
    uint16_t coverage = 0, class_def = 0, set_count = 0;
    // Format 1 has the set count at +4 and set offsets at +6; format 2 puts the class definition
    // at +4, the count at +6 and the offsets at +8.
    const size_t sets = format == 1 ? sub + 6 : sub + 8;
    if (!u16_at(t, sub + 2, coverage)) return 0;
    if (format == 2 && !u16_at(t, sub + 4, class_def)) return 0;
    if (!u16_at(t, format == 1 ? sub + 4 : sub + 6, set_count)) return 0;
    size_t set = 0;
    uint16_t rule_count = 0;
    if (!find_rule_set(t, sub, coverage, format == 2, class_def, sets, set_count, glyph, set, rule_count)) return 0;
    for (uint16_t i = 0; i < rule_count; ++i) {
      uint16_t rule_offset = 0, glyph_count = 0, subst_count = 0;
      if (!u16_at(t, set + 2 + 2 * size_t(i), rule_offset)) continue;
      const size_t rule = set + rule_offset;
      if (!u16_at(t, rule, glyph_count) || !u16_at(t, rule + 2, subst_count) || glyph_count == 0) continue;
      // Rules are tried in order and the first match applies; a rule longer than the rest of the
      // run is skipped.
      if (remaining < glyph_count) continue;
      // A rule holds glyphCount, substCount, then glyphCount - 1 items for the glyphs after the
      // first, then the lookup records.
      const bool match = format == 1 ? match_items(ctx, rule + 4, glyph_count - 1, position + 1, 1,
                                                   [](uint16_t g) { return int(g); })
                                     : match_items(ctx, rule + 4, glyph_count - 1, position + 1, 1,
                                                   [&](uint16_t g) { return class_of(t, sub + class_def, g); });
      if (!match) continue;
      return apply_seq_lookups(ctx, position, glyph_count, rule + 4 + 2 * size_t(glyph_count - 1), subst_count, depth);
    }
    return 0;
  }
  // Format 3 holds one coverage per input glyph, the first included, with the lookup records right
  // after them.
  if (format == 3) {
    uint16_t glyph_count = 0, subst_count = 0;
    if (!u16_at(t, sub + 2, glyph_count) || !u16_at(t, sub + 4, subst_count) || glyph_count == 0) return 0;
    if (remaining < glyph_count) return 0;
    for (uint16_t k = 0; k < glyph_count; ++k) {
      uint16_t cov = 0;
      if (!u16_at(t, sub + 6 + 2 * size_t(k), cov)) return 0;
      if (coverage_index(t, sub + cov, ctx.run[size_t(position) + k]) < 0) return 0;
    }
    return apply_seq_lookups(ctx, position, glyph_count, sub + 6 + 2 * size_t(glyph_count), subst_count, depth);
  }
  return 0;
}

int apply_chain_context(Context& ctx, size_t sub, int position, int depth) {
  const Bytes t = ctx.gsub.data;
  uint16_t format = 0;
  if (!u16_at(t, sub, format)) return 0;
  const uint16_t glyph = ctx.run[size_t(position)];
  // The backtrack must fit before position, and input plus lookahead from position to the end of
  // the run.
  const auto fits = [&](int backtrack, int input, int lookahead) {
    return position >= backtrack && ctx.run.size() - size_t(position) >= size_t(input) + size_t(lookahead);
  };
  if (format == 1 || format == 2) {
    uint16_t coverage = 0, back_def = 0, input_def = 0, ahead_def = 0, set_count = 0;
    if (!u16_at(t, sub + 2, coverage)) return 0;
    // Format 1 has set offsets at +6; format 2 has backtrack, input and lookahead class
    // definitions at +4, +6 and +8 and set offsets at +12.
    size_t sets = sub + 6;
    if (format == 1) {
      if (!u16_at(t, sub + 4, set_count)) return 0;
    } else {
      if (!u16_at(t, sub + 4, back_def) || !u16_at(t, sub + 6, input_def) || !u16_at(t, sub + 8, ahead_def) ||
          !u16_at(t, sub + 10, set_count)) {
        return 0;
      }
      sets = sub + 12;
    }
    size_t set = 0;
    uint16_t rule_count = 0;
    if (!find_rule_set(t, sub, coverage, format == 2, input_def, sets, set_count, glyph, set, rule_count)) return 0;
    const auto id = [](uint16_t g) { return int(g); };
    const auto back_class = [&](uint16_t g) { return class_of(t, sub + back_def, g); };
    const auto input_class = [&](uint16_t g) { return class_of(t, sub + input_def, g); };
    const auto ahead_class = [&](uint16_t g) { return class_of(t, sub + ahead_def, g); };
    for (uint16_t i = 0; i < rule_count; ++i) {
      uint16_t rule_offset = 0, back = 0, input = 0, ahead = 0, subst = 0;
      if (!u16_at(t, set + 2 + 2 * size_t(i), rule_offset)) continue;
      // Walks the rule's variable layout: backtrack count and items, input count and items after
      // the first, lookahead count and items, then the lookup count with records at at + 2.
      size_t at = set + rule_offset;
      if (!u16_at(t, at, back)) continue;
      const size_t back_items = at + 2;
      at = back_items + 2 * size_t(back);
      if (!u16_at(t, at, input) || input == 0) continue;
      const size_t input_items = at + 2;
      at = input_items + 2 * size_t(input - 1);
      if (!u16_at(t, at, ahead)) continue;
      const size_t ahead_items = at + 2;
      at = ahead_items + 2 * size_t(ahead);
      if (!u16_at(t, at, subst)) continue;
      if (!fits(back, input, ahead)) continue;
      // Backtrack items are compared from position - 1 backwards, nearest glyph first; lookahead
      // starts right after the input.
      const bool match =
          format == 1 ? match_items(ctx, back_items, back, position - 1, -1, id) &&
                            match_items(ctx, input_items, input - 1, position + 1, 1, id) &&
                            match_items(ctx, ahead_items, ahead, position + input, 1, id)
                      : match_items(ctx, back_items, back, position - 1, -1, back_class) &&
                            match_items(ctx, input_items, input - 1, position + 1, 1, input_class) &&
                            match_items(ctx, ahead_items, ahead, position + input, 1, ahead_class);
      if (!match) continue;
      return apply_seq_lookups(ctx, position, input, at + 2, subst, depth);
    }
    return 0;
  }
  // Format 3 lists coverages for backtrack, input (first glyph included) and lookahead, each after
  // its count.
  if (format == 3) {
    size_t at = sub + 2;
    uint16_t back = 0, input = 0, ahead = 0, subst = 0;
    if (!u16_at(t, at, back)) return 0;
    const size_t back_cov = at + 2;
    at = back_cov + 2 * size_t(back);
    if (!u16_at(t, at, input) || input == 0) return 0;
    const size_t input_cov = at + 2;
    at = input_cov + 2 * size_t(input);
    if (!u16_at(t, at, ahead)) return 0;
    const size_t ahead_cov = at + 2;
    at = ahead_cov + 2 * size_t(ahead);
    if (!u16_at(t, at, subst)) return 0;
    if (!fits(back, input, ahead)) return 0;
    const auto covered = [&](size_t list, int k, int run_at) {
      uint16_t cov = 0;
      return u16_at(t, list + 2 * size_t(k), cov) && coverage_index(t, sub + cov, ctx.run[size_t(run_at)]) >= 0;
    };
    // The first input glyph is checked before the others.
    if (!covered(input_cov, 0, position)) return 0;
    for (int k = 0; k < back; ++k) {
      if (!covered(back_cov, k, position - 1 - k)) return 0;
    }
    for (int k = 1; k < input; ++k) {
      if (!covered(input_cov, k, position + k)) return 0;
    }
    for (int k = 0; k < ahead; ++k) {
      if (!covered(ahead_cov, k, position + input + k)) return 0;
    }
    return apply_seq_lookups(ctx, position, input, at + 2, subst, depth);
  }
  return 0;
}

bool single_substitute(Bytes t, size_t sub, uint16_t& glyph) {
  uint16_t format = 0, coverage = 0, third = 0;
  if (!u16_at(t, sub, format) || !u16_at(t, sub + 2, coverage) || !u16_at(t, sub + 4, third)) return false;
  const int c = coverage_index(t, sub + coverage, glyph);
  if (c < 0) return false;
  if (format == 1) {
    // Format 1 adds the delta modulo 65536: glyph 65535 with delta 2 becomes 1.
    glyph = uint16_t(glyph + third);
    return true;
  }
  if (format == 2) {
    uint16_t substitute = 0;
    // Format 2 indexes the substitute array by coverage index, with third as its length.
    if (c >= third || !u16_at(t, sub + 6 + 2 * size_t(c), substitute)) return false;
    glyph = substitute;
    return true;
  }
  return false;
}

// One subtable of a lookup of the given type at the position.
int dispatch_subtable(Context& ctx, uint16_t type, uint32_t sub, const Lookup_Info& lookup, int position,
                      int depth) {
  switch (type) {
    // A single substitution edits the glyph in place and steps over one glyph.
    case 1: return single_substitute(ctx.gsub.data, sub, ctx.run[size_t(position)]) ? 1 : 0;
    case 4: return apply_ligature(ctx, sub, position);
    case 5: return apply_context(ctx, sub, position, depth);
    case 6: return apply_chain_context(ctx, sub, position, depth);
    case 7: {
      uint16_t wrapped_type = 0;
      uint32_t wrapped = 0;
      if (!resolve_extension(ctx.gsub.data, sub, wrapped_type, wrapped) || wrapped_type == 7) return 0;
      // The wrapped subtable applies one level down. Unwrapping a lookup of
      // the feature itself is no nested lookup: it takes nothing from the
      // budget, which bounds the fan-out of nested lookups only.
      const int inner = depth + 1;
      // Unwrapping counts as one level, so extensions share the nesting limit with nested lookups.
      if (inner >= 17) return 0;
      if (depth > 0) {
        if (*ctx.budget <= 0) return 0;
        --*ctx.budget;
      }
      // The wrapped subtable must be of a type this dispatcher handles.
      if (wrapped_type != 1 && wrapped_type != 4 && wrapped_type != 5 && wrapped_type != 6) return 0;
      return dispatch_subtable(ctx, wrapped_type, wrapped, lookup, position, inner);
    }
    default: return 0;
  }
}

int dispatch(Context& ctx, const Lookup_Info& lookup, int position, int depth) {
  // A position outside the run, which shrinks as ligatures form, applies nothing.
  if (depth >= 17 || position < 0 || size_t(position) >= ctx.run.size()) return 0;
  // Only nested dispatches fan out; the top level is one walk per lookup.
  if (depth > 0) {
    if (*ctx.budget <= 0) return 0;
    --*ctx.budget;
  }
  const uint16_t type = lookup.lookup_type;
  // Lookups of other types apply nothing.
  if (type != 1 && type != 4 && type != 5 && type != 6 && type != 7) return 0;
  for (const uint32_t sub : lookup.subtables) {
    const int n = dispatch_subtable(ctx, type, sub, lookup, position, depth);
    // The first subtable that applies decides the step.
    if (n != 0) return n;
  }
  return 0;
}

// The coverage a glyph must be in for a substitution subtable to apply at
// it; false when the subtable can never apply.
bool first_coverage(Bytes t, uint16_t type, uint32_t sub, uint32_t& coverage) {
  // Format 1 and 2 subtables keep the coverage offset at +2; context format 3 keeps its first
  // coverage at +6 after glyphCount and substCount, and chain format 3 keeps it after the
  // backtrack list.
  uint16_t format = 0, offset = 0;
  if (!u16_at(t, sub, format)) return false;
  switch (type) {
    case 1:
    case 4:
      if (!u16_at(t, sub + 2, offset)) return false;
      break;
    case 5:
    case 6:
      if (format == 1 || format == 2) {
        if (!u16_at(t, sub + 2, offset)) return false;
      } else if (format == 3 && type == 5) {
        if (!u16_at(t, sub + 6, offset)) return false;
      } else if (format == 3) {
        uint16_t back = 0;
        if (!u16_at(t, sub + 2, back) || !u16_at(t, sub + 6 + 2 * size_t(back), offset)) return false;
      } else {
        return false;
      }
      break;
    case 7: {
      uint16_t wrapped_type = 0;
      uint32_t wrapped = 0;
      if (!resolve_extension(t, sub, wrapped_type, wrapped) || wrapped_type == 7) return false;
      // An extension reports the coverage of the subtable it wraps; an extension wrapping an
      // extension never applies.
      return first_coverage(t, wrapped_type, wrapped, coverage);
    }
    default: return false;
  }
  coverage = sub + offset;
  return true;
}

void prepare_substitution(Bytes t, Prepared_Lookup& lookup, std::vector<uint32_t>& coverages) {
  for (const uint32_t sub : lookup.info.subtables) {
    uint32_t coverage = 0;
    if (first_coverage(t, lookup.info.lookup_type, sub, coverage)) coverages.push_back(coverage);
  }
}

}  // namespace

// Applies one single substitution subtable to the glyph at position.
bool apply_single(Bytes t, size_t sub, std::pmr::vector<uint16_t>& run, int position) {
  return single_substitute(t, sub, run[size_t(position)]);
}

int gsub_dispatch_lookup(const Gsub& gsub, const Lookup_Info& lookup, std::pmr::vector<uint16_t>& run, int position,
                         int depth, std::pmr::vector<int>* removals, std::pmr::memory_resource* frame,
                         int* budget) {
  // Without a caller's budget this call counts against a fresh one.
  int local_budget = kGsubDispatchBudget;
  if (budget == nullptr) budget = &local_budget;
  // The gap list closes when the function returns, giving run its final length.
  Run gap_run(run);
  Context ctx{gsub, gap_run, removals, frame, budget};
  return dispatch(ctx, lookup, position, depth);
}

void gsub_apply_feature(const Gsub& gsub, std::pmr::vector<uint16_t>& run, uint32_t script, uint32_t language,
                        uint32_t feature, std::pmr::vector<int>* removals, std::pmr::memory_resource* frame) {
  // One budget serves every lookup of the feature.
  int budget = kGsubDispatchBudget;
  for (const uint16_t index : layout_feature_lookups(gsub, script, language, feature)) {
    const Prepared_Lookup& lookup = layout_lookup(gsub, index, prepare_substitution);
    if (!lookup.ok) continue;
    // Ligatures remove glyphs just after the walk's position: the run's gap
    // follows the walk and closes once per lookup.
    Run gap_run(run);
    Context ctx{gsub, gap_run, removals, frame, &budget};
    int position = 0;
    while (size_t(position) < gap_run.size()) {
      // Glyphs that may_start rejects are stepped over without dispatching.
      if (!lookup.may_start(gap_run[size_t(position)])) {
        ++position;
        continue;
      }
      const int n = dispatch(ctx, lookup.info, position, 0);
      // Steps over what the match consumed, at least one glyph: 1 after a ligature, the input
      // length after a contextual rule.
      position += n > 0 ? n : 1;
    }
  }
}

}  // namespace zarn
