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
  std::pmr::vector<Page> out(resource());
  out.reserve(count + 8);
  // A page made again goes in split when it grew past twice PAGE, joined to
  // the page before when it shrank under a quarter and they fit together,
  // and not at all when empty. The pages between keep their arrays.
  auto put = [&](Page&& page) {
    if (page.empty()) return;
    if (page.size() > 2 * PAGE) {
      const size_t parts = (page.size() + PAGE - 1) / PAGE;
      size_t first = 0;
      for (size_t i = 0; i < parts; ++i) {
        const size_t end = page.size() * (i + 1) / parts;
        Page& part = out.emplace_back();
        part.assign(page.begin() + (ptrdiff_t)first, page.begin() + (ptrdiff_t)end);
        first = end;
      }
      return;
    }
    if (page.size() < PAGE / 4 && !out.empty() && out.back().size() + page.size() <= 2 * PAGE) {
      out.back().insert(out.back().end(), page.begin(), page.end());
      return;
    }
    out.push_back(std::move(page));
  };
  size_t r = 0, k = 0, next = 0;  // next: the first page not yet taken
  while (r < removed.size() || k < inserts.size()) {
    // The page of the earliest change left (a removed run begun in an
    // earlier page goes on from the first page not taken).
    size_t at = k < inserts.size() ? inserts[k].at : NONE;
    if (r < removed.size()) at = std::min(at, std::max(removed[r][0], next < count ? starts_[next] : size_));
    const size_t p = std::max(at >= size_ ? count - 1 : page_of(at), next);
    for (; next < p; ++next) out.push_back(std::move(pages_[next]));
    const Page& old = pages_[p];
    const size_t start = starts_[p], end = start + old.size();
    const bool last = p + 1 == count;
    Page made(resource());
    made.reserve(old.size() + 16);
    size_t pos = start;
    for (;;) {
      // Tiles put in before the tile at pos (or at the list's end): those of
      // positions up to pos, removed tiles' positions included.
      if (k < inserts.size() && inserts[k].at <= pos && (inserts[k].at < end || last)) {
        made.insert(made.end(), inserts[k].tiles.begin(), inserts[k].tiles.end());
        ++k;
        continue;
      }
      if (pos < end && r < removed.size() && removed[r][0] <= pos) {
        pos = std::min(removed[r][1], end);
        if (removed[r][1] <= end) ++r;
        continue;
      }
      if (pos >= end) break;
      // Kept tiles up to the next change (one lies past pos: those at or
      // before it were taken above).
      size_t stop = end;
      if (k < inserts.size()) stop = std::min(stop, inserts[k].at);
      if (r < removed.size()) stop = std::min(stop, removed[r][0]);
      made.insert(made.end(), old.begin() + (ptrdiff_t)(pos - start), old.begin() + (ptrdiff_t)(stop - start));
      pos = stop;
    }
    put(std::move(made));
    next = p + 1;
    if (next >= count) break;
  }
  for (; next < count; ++next) out.push_back(std::move(pages_[next]));
  pages_ = std::move(out);
  settle();
}
