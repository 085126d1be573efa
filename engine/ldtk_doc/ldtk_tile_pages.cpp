#include "engine/ldtk_doc/ldtk_tile_pages.h"

#include <cstring>
#include <limits>
#include <type_traits>

size_t Ldtk_TilePages::page_of(size_t i) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), i);
  return size_t(after - starts_.begin()) - 1;
}

void Ldtk_TilePages::clear() {
  pages_.clear();
  starts_.clear();
  size_ = 0;
}

void Ldtk_TilePages::push_back(const Ldtk_DocTile& tile) {
  if (pages_.empty() || pages_.back().size() >= PAGE) {
    pages_.emplace_back().reserve(PAGE);
    starts_.push_back(size_);
  }
  pages_.back().push_back(tile);
  ++size_;
}

void Ldtk_TilePages::append(std::span<const Ldtk_DocTile> tiles) {
  if (tiles.empty()) return;
  const size_t more = (tiles.size() + PAGE - 1) / PAGE + 1;
  pages_.reserve(pages_.size() + more);
  starts_.reserve(starts_.size() + more);
  while (!tiles.empty()) {
    if (pages_.empty() || pages_.back().size() >= PAGE) {
      pages_.emplace_back().reserve(std::min(PAGE, tiles.size()));
      starts_.push_back(size_);
    }
    Page& last = pages_.back();
    const size_t take = std::min(PAGE - last.size(), tiles.size());
    last.insert(last.end(), tiles.begin(), tiles.begin() + (ptrdiff_t)take);
    size_ += take;
    tiles = tiles.subspan(take);
  }
}

void Ldtk_TilePages::assign(std::span<const Ldtk_DocTile> tiles) {
  clear();
  append(tiles);
}

void Ldtk_TilePages::swap(Ldtk_TilePages& other) noexcept {
  pages_.swap(other.pages_);
  starts_.swap(other.starts_);
  std::swap(size_, other.size_);
}

std::vector<Ldtk_DocTile> Ldtk_TilePages::to_vector() const {
  std::vector<Ldtk_DocTile> out(size_);
  copy_to(out.data());
  return out;
}

void Ldtk_TilePages::copy_to(Ldtk_DocTile* out) const {
  static_assert(std::is_trivially_copyable_v<Ldtk_DocTile>);
  for (const Page& page : pages_) {
    if (page.empty()) continue;
    std::memcpy(out, page.data(), page.size() * sizeof(Ldtk_DocTile));
    out += page.size();
  }
}

size_t Ldtk_TilePages::capacity() const {
  size_t total = 0;
  for (const Page& page : pages_) total += page.capacity();
  return total;
}

void Ldtk_TilePages::settle() {
  std::erase_if(pages_, [](const Page& page) { return page.empty(); });
  starts_.resize(pages_.size());
  size_ = 0;
  for (size_t p = 0; p < pages_.size(); ++p) {
    starts_[p] = size_;
    size_ += pages_[p].size();
  }
}

void Ldtk_TilePages::splice(std::span<const std::array<size_t, 2>> removed, std::span<const Insert> inserts) {
  if (removed.empty() && inserts.empty()) return;
  if (pages_.empty()) {
    for (const Insert& insert : inserts) append(insert.tiles);
    return;
  }
  constexpr size_t NONE = std::numeric_limits<size_t>::max();
  const size_t count = pages_.size();
  std::vector<size_t> touched;
  // A page's changed part as the runs it is made of (kept tiles of the page,
  // tiles put in), then made again in `made`.
  std::vector<std::span<const Ldtk_DocTile>> runs;
  std::vector<Ldtk_DocTile> made;
  // Pages that grew past twice PAGE, each as the parts it is split into.
  std::vector<std::pair<size_t, std::vector<Page>>> splits;
  size_t r = 0, k = 0, next = 0;  // next: the first page not yet changed
  // The earliest change left that falls in page p (a removed run begun in
  // an earlier page goes on from p's start), NONE when none does.
  auto first_change = [&](size_t p) {
    const size_t start = starts_[p], end = start + pages_[p].size();
    size_t at = NONE;
    if (k < inserts.size() && (inserts[k].at < end || p + 1 == count)) at = std::max(inserts[k].at, start);
    if (r < removed.size() && removed[r][0] < end) at = std::min(at, std::max(removed[r][0], start));
    return at;
  };
  while ((r < removed.size() || k < inserts.size()) && next < count) {
    size_t at = k < inserts.size() ? inserts[k].at : NONE;
    if (r < removed.size()) at = std::min(at, std::max(removed[r][0], starts_[next]));
    const size_t p = std::max(at >= size_ ? count - 1 : page_of(at), next);
    next = p + 1;
    Page& page = pages_[p];
    const size_t start = starts_[p], end = start + page.size();
    const bool last = p + 1 == count;
    const size_t from = first_change(p);
    if (from == NONE) continue;
    // The tiles from the first change of the page to the end of its last,
    // made again; those before and after stay where they are.
    runs.clear();
    size_t grown = 0;
    auto add = [&](const Ldtk_DocTile* first, size_t n) {
      if (n == 0) return;
      runs.push_back({first, n});
      grown += n;
    };
    size_t pos = from;
    for (;;) {
      // Tiles put in before the tile at pos (or at the list's end): those of
      // positions up to pos, removed tiles' positions included.
      if (k < inserts.size() && inserts[k].at <= pos && (inserts[k].at < end || last)) {
        add(inserts[k].tiles.data(), inserts[k].tiles.size());
        ++k;
        continue;
      }
      if (pos < end && r < removed.size() && removed[r][0] <= pos) {
        pos = std::min(removed[r][1], end);
        if (removed[r][1] <= end) ++r;
        continue;
      }
      // Kept tiles up to the next change of the page, if one is left.
      size_t stop = NONE;
      if (k < inserts.size() && (inserts[k].at < end || last)) stop = inserts[k].at;
      if (r < removed.size() && removed[r][0] < end) stop = std::min(stop, removed[r][0]);
      if (stop == NONE || pos >= end) break;
      stop = std::min(stop, end);
      add(page.data() + (pos - start), stop - pos);
      pos = stop;
    }
    const size_t a = from - start, b = pos - start, width = b - a;
    const size_t total = page.size() - width + grown;
    if (total > 2 * PAGE) {
      // Split at once: the parts are made from the page's first tiles, the
      // runs and its last tiles, and the page is left empty.
      std::vector<Page>& parts = splits.emplace_back(p, std::vector<Page>()).second;
      const size_t partCount = (total + PAGE - 1) / PAGE;
      parts.reserve(partCount);
      size_t written = 0, partEnd = 0;
      auto emit = [&](std::span<const Ldtk_DocTile> tiles) {
        while (!tiles.empty()) {
          if (written == partEnd) {
            partEnd = total * (parts.size() + 1) / partCount;
            parts.emplace_back(resource()).reserve(partEnd - written);
          }
          const size_t take = std::min(tiles.size(), partEnd - written);
          parts.back().insert(parts.back().end(), tiles.begin(), tiles.begin() + (ptrdiff_t)take);
          written += take;
          tiles = tiles.subspan(take);
        }
      };
      emit({page.data(), a});
      for (const auto& run : runs) emit(run);
      emit({page.data() + b, page.size() - b});
      page.clear();
      touched.push_back(p);
      continue;
    }
    made.clear();
    made.reserve(grown);
    for (const auto& run : runs) made.insert(made.end(), run.begin(), run.end());
    const auto in = page.begin() + (ptrdiff_t)a;
    if (grown <= width) {
      std::copy(made.begin(), made.end(), in);
      page.erase(in + (ptrdiff_t)grown, in + (ptrdiff_t)width);
    } else {
      std::copy(made.begin(), made.begin() + (ptrdiff_t)width, in);
      page.insert(in + (ptrdiff_t)width, made.begin() + (ptrdiff_t)width, made.end());
    }
    touched.push_back(p);
  }
  // Pages split go in as their parts, pages emptied are dropped, and a page
  // that shrank under a quarter of PAGE joins the page before when they fit
  // together; the others keep their arrays.
  auto odd = [this](size_t p) {
    const size_t n = pages_[p].size();
    return n == 0 || n > 2 * PAGE || (n < PAGE / 4 && p > 0 && pages_[p - 1].size() + n <= 2 * PAGE);
  };
  if (!std::any_of(touched.begin(), touched.end(), odd)) {
    settle();
    return;
  }
  std::pmr::vector<Page> out(resource());
  out.reserve(count + 8);
  size_t t = 0, split = 0;
  for (size_t p = 0; p < count; ++p) {
    Page& page = pages_[p];
    const bool changed = t < touched.size() && touched[t] == p;
    if (changed) ++t;
    if (split < splits.size() && splits[split].first == p) {
      for (Page& part : splits[split].second) out.push_back(std::move(part));
      ++split;
      continue;
    }
    if (!changed || !odd(p)) {
      if (!page.empty()) out.push_back(std::move(page));
      continue;
    }
    if (page.empty()) continue;
    if (!out.empty() && out.back().size() + page.size() <= 2 * PAGE) {
      out.back().insert(out.back().end(), page.begin(), page.end());
    } else {
      out.push_back(std::move(page));
    }
  }
  pages_ = std::move(out);
  settle();
}
