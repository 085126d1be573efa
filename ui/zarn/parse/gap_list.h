// A list edited by ordered removals that fall close to each other (a ligature
// removes the glyphs right after it): removed elements leave a gap that moves
// with the edits and is closed once, so a pass of removals over a run costs
// the distance between them, not the length of the run for each.
#pragma once

#include <algorithm>
#include <cstddef>

namespace zarn {

template <typename List>
class Gap_List {
 public:
  explicit Gap_List(List& items) : items_(items) {}
  Gap_List(const Gap_List&) = delete;
  Gap_List& operator=(const Gap_List&) = delete;
  ~Gap_List() { close(); }

  size_t size() const { return items_.size() - gap_; }
  auto& operator[](size_t i) { return items_[i < at_ ? i : i + gap_]; }
  const auto& operator[](size_t i) const { return items_[i < at_ ? i : i + gap_]; }

  // Ordered removal of element i (i < size()): later elements move down.
  void erase(size_t i) {
    move_gap(i);
    ++gap_;
  }
  // Gives the list its final length; the list stays usable.
  void close() {
    const size_t n = size();
    move_gap(n);
    items_.resize(n);
    gap_ = 0;
    at_ = 0;
  }

 private:
  void move_gap(size_t to) {
    if (gap_ != 0) {
      auto base = items_.begin();
      if (to > at_) {
        std::move(base + ptrdiff_t(at_ + gap_), base + ptrdiff_t(to + gap_), base + ptrdiff_t(at_));
      } else if (to < at_) {
        std::move_backward(base + ptrdiff_t(to), base + ptrdiff_t(at_), base + ptrdiff_t(at_ + gap_));
      }
    }
    at_ = to;
  }

  List& items_;
  size_t at_ = 0;   // elements before it are in place
  size_t gap_ = 0;  // removed elements between at_ and the rest
};

}  // namespace zarn
