#pragma once
// A tile of a layer's lists, and a long ordered list of tiles kept in pages:
// runs of about PAGE tiles, each its own array. Reading goes by position as
// in an array (a position finds its page by binary search over the pages'
// first positions); a change of a few runs of the list (runs removed, tiles
// put in between) makes again only the pages it touches, so a small change
// of a list of a million tiles moves a few thousand of them rather than all
// that follow it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory_resource>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

struct Ldtk_DocTile {
  int32_t px[2] = {0, 0};   // pixel position in the layer
  int32_t src[2] = {0, 0};  // pixel position of the image in the tileset
  int32_t t = 0;            // tile id
  int32_t coord = 0;        // cell index x + y * cWid
  int32_t rule = -1;        // uid of the rule that made an auto tile; -1 by hand
  int32_t rank = 0, seq = 0;  // ordering keys of rule-made tiles
  uint8_t f = 0;            // flip bits
  double a = 1;             // alpha
};

class Ldtk_TilePages {
 public:
  // Pages are filled to PAGE tiles when appended, split when a change grows
  // one past twice that, and a page a change leaves under a quarter of it
  // joins the page before when they fit together.
  static constexpr size_t PAGE = 1024;
  using Page = std::pmr::vector<Ldtk_DocTile>;

  template <bool Const>
  class Iter {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Ldtk_DocTile;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const Ldtk_DocTile*, Ldtk_DocTile*>;
    using reference = std::conditional_t<Const, const Ldtk_DocTile&, Ldtk_DocTile&>;
    using Owner = std::conditional_t<Const, const Ldtk_TilePages, Ldtk_TilePages>;

    Iter() = default;
    Iter(Owner* owner, size_t page, size_t offset) : owner_(owner), page_(page), offset_(offset) {}
    reference operator*() const { return owner_->pages_[page_][offset_]; }
    pointer operator->() const { return &owner_->pages_[page_][offset_]; }
    Iter& operator++() {
      if (++offset_ == owner_->pages_[page_].size()) {
        ++page_;
        offset_ = 0;
      }
      return *this;
    }
    Iter operator++(int) {
      Iter was = *this;
      ++*this;
      return was;
    }
    bool operator==(const Iter& other) const { return page_ == other.page_ && offset_ == other.offset_; }

   private:
    Owner* owner_ = nullptr;
    size_t page_ = 0, offset_ = 0;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;
  using value_type = Ldtk_DocTile;

  explicit Ldtk_TilePages(std::pmr::memory_resource* allocator = std::pmr::get_default_resource())
      : pages_(allocator), starts_(allocator) {}
  Ldtk_TilePages(const Ldtk_TilePages&) = default;
  Ldtk_TilePages& operator=(const Ldtk_TilePages&) = default;
  // A list moved from is empty.
  Ldtk_TilePages(Ldtk_TilePages&& other) noexcept
      : pages_(std::move(other.pages_)), starts_(std::move(other.starts_)), size_(other.size_) {
    other.clear();
  }
  Ldtk_TilePages& operator=(Ldtk_TilePages&& other) noexcept {
    if (this != &other) {
      pages_ = std::move(other.pages_);
      starts_ = std::move(other.starts_);
      size_ = other.size_;
      other.clear();
    }
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Ldtk_DocTile& operator[](size_t i) const {
    const size_t p = page_of(i);
    return pages_[p][i - starts_[p]];
  }
  Ldtk_DocTile& operator[](size_t i) {
    const size_t p = page_of(i);
    return pages_[p][i - starts_[p]];
  }
  iterator begin() { return iterator(this, 0, 0); }
  iterator end() { return iterator(this, pages_.size(), 0); }
  const_iterator begin() const { return const_iterator(this, 0, 0); }
  const_iterator end() const { return const_iterator(this, pages_.size(), 0); }

  // The pages in order, none empty, and the position of each one's first tile.
  size_t page_count() const { return pages_.size(); }
  std::span<const Ldtk_DocTile> page(size_t p) const { return pages_[p]; }
  std::span<Ldtk_DocTile> page(size_t p) { return pages_[p]; }
  size_t page_start(size_t p) const { return starts_[p]; }
  // The page that holds position i (< size()).
  size_t page_of(size_t i) const;

  void clear();
  void push_back(const Ldtk_DocTile& tile);
  void append(std::span<const Ldtk_DocTile> tiles);
  void assign(std::span<const Ldtk_DocTile> tiles);
  void swap(Ldtk_TilePages& other) noexcept;
  // The tiles in one array.
  std::vector<Ldtk_DocTile> to_vector() const;
  void copy_to(Ldtk_DocTile* out) const;
  size_t capacity() const;
  std::pmr::memory_resource* resource() const { return pages_.get_allocator().resource(); }
  // Removes the tiles for which `drop` (given each tile to change) is true;
  // the number removed.
  template <class Drop>
  size_t erase_if(Drop drop) {
    size_t removed = 0;
    for (Page& page : pages_) removed += std::erase_if(page, drop);
    if (removed) settle();
    return removed;
  }

  // The first position of [from, to) whose tile `before` is false for, to
  // when none: `before` holds for a first part of the range and not after.
  template <class Before>
  size_t partition_point(size_t from, size_t to, Before before) const;

  // New tiles to put in before the tile at `at` (a position of the list as
  // it is; size() for its end).
  struct Insert {
    size_t at = 0;
    std::span<const Ldtk_DocTile> tiles;
  };
  // Removes the runs [first, end) and puts in the inserts, both ascending
  // by position and given in positions of the list as it is: the list after
  // is the kept tiles in their order with each insert's tiles just before
  // the first kept tile at or after its position (inserts of one position in
  // the order given). Only the pages the changes fall in are made again.
  void splice(std::span<const std::array<size_t, 2>> removed, std::span<const Insert> inserts);

 private:
  // Drops empty pages and counts the positions again.
  void settle();

  std::pmr::vector<Page> pages_;
  std::pmr::vector<size_t> starts_;  // per page, the position of its first tile
  size_t size_ = 0;
};

template <class Before>
size_t Ldtk_TilePages::partition_point(size_t from, size_t to, Before before) const {
  if (to > size_) to = size_;
  if (from >= to) return to;
  size_t lo = page_of(from), hi = lo;
  // The first page whose last tile of the range fails: most often the page
  // `from` is in, else found by binary search over the pages after it (only
  // the last page of the range ends past the range).
  if (to > starts_[lo] + pages_[lo].size() && before(pages_[lo].back())) {
    ++lo;
    hi = to == size_ ? pages_.size() - 1 : page_of(to - 1);
  }
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (before(pages_[mid].back())) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const size_t start = starts_[lo];
  const Page& page = pages_[lo];
  const size_t a = (from > start ? from : start) - start;
  const size_t b = (to < start + page.size() ? to : start + page.size()) - start;
  size_t first = a, count = b - a;
  while (count > 0) {
    const size_t step = count / 2;
    if (before(page[first + step])) {
      first += step + 1;
      count -= step + 1;
    } else {
      count = step;
    }
  }
  return start + first;
}

// Read access to a tile list, in one array or in pages.
class Ldtk_TilesView {
 public:
  Ldtk_TilesView(std::span<const Ldtk_DocTile> flat) : flat_(flat.data()), size_(flat.size()) {}
  Ldtk_TilesView(const std::pmr::vector<Ldtk_DocTile>& flat) : flat_(flat.data()), size_(flat.size()) {}
  Ldtk_TilesView(const std::vector<Ldtk_DocTile>& flat) : flat_(flat.data()), size_(flat.size()) {}
  Ldtk_TilesView(const Ldtk_TilePages& pages) : pages_(&pages), size_(pages.size()) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Ldtk_DocTile& operator[](size_t i) const { return pages_ ? (*pages_)[i] : flat_[i]; }
  // What holds the tiles: the array, or the pages.
  const void* identity() const { return pages_ ? static_cast<const void*>(pages_) : flat_; }
  // Calls f(position, tile) for each tile in order.
  template <class F>
  void each(F&& f) const {
    if (!pages_) {
      for (size_t i = 0; i < size_; ++i) f(i, flat_[i]);
      return;
    }
    for (size_t p = 0; p < pages_->page_count(); ++p) {
      const size_t start = pages_->page_start(p);
      const std::span<const Ldtk_DocTile> page = pages_->page(p);
      for (size_t i = 0; i < page.size(); ++i) f(start + i, page[i]);
    }
  }

 private:
  const Ldtk_DocTile* flat_ = nullptr;
  const Ldtk_TilePages* pages_ = nullptr;
  size_t size_ = 0;
};
