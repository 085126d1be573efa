#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory_resource>
#include <random>
#include <vector>

#include "engine/ldtk_doc/ldtk_tile_pages.h"

namespace {

// A tile told apart from the others by its coord.
Ldtk_DocTile Tile(int32_t id) {
  Ldtk_DocTile tile;
  tile.coord = id;
  tile.t = id % 7;
  return tile;
}

std::vector<int32_t> Coords(const Ldtk_TilePages& pages) {
  std::vector<int32_t> out;
  for (const Ldtk_DocTile& tile : pages) out.push_back(tile.coord);
  return out;
}

std::vector<int32_t> Coords(const std::vector<Ldtk_DocTile>& tiles) {
  std::vector<int32_t> out;
  for (const Ldtk_DocTile& tile : tiles) out.push_back(tile.coord);
  return out;
}

// The pages hold the list in order, none empty, none past twice PAGE, and
// each starts where the one before ends; reading by position gives the
// same tiles as walking them.
void ExpectWellFormed(const Ldtk_TilePages& pages) {
  size_t at = 0;
  for (size_t p = 0; p < pages.page_count(); ++p) {
    EXPECT_EQ(pages.page_start(p), at) << "page " << p;
    EXPECT_FALSE(pages.page(p).empty()) << "page " << p;
    EXPECT_LE(pages.page(p).size(), 2 * Ldtk_TilePages::PAGE) << "page " << p;
    for (size_t i = 0; i < pages.page(p).size(); ++i) {
      ASSERT_EQ(&pages[at + i], &pages.page(p)[i]) << "position " << at + i;
      ASSERT_EQ(pages.page_of(at + i), p) << "position " << at + i;
    }
    at += pages.page(p).size();
  }
  EXPECT_EQ(at, pages.size());
  EXPECT_EQ(pages.empty(), pages.size() == 0);
}

// The list a splice gives, made one tile at a time: the kept tiles in order,
// each insert's tiles just before the first kept tile at or after its place.
std::vector<Ldtk_DocTile> SpliceByHand(const std::vector<Ldtk_DocTile>& old,
                                       const std::vector<std::array<size_t, 2>>& removed,
                                       const std::vector<Ldtk_TilePages::Insert>& inserts) {
  std::vector<Ldtk_DocTile> out;
  size_t k = 0;
  for (size_t i = 0; i <= old.size(); ++i) {
    const bool gone = std::any_of(removed.begin(), removed.end(),
                                  [i](const std::array<size_t, 2>& run) { return i >= run[0] && i < run[1]; });
    if (gone) continue;
    for (; k < inserts.size() && inserts[k].at <= i; ++k)
      out.insert(out.end(), inserts[k].tiles.begin(), inserts[k].tiles.end());
    if (i < old.size()) out.push_back(old[i]);
  }
  return out;
}

TEST(LdtkTilePages, AppendReadAndCopy) {
  Ldtk_TilePages pages(std::pmr::new_delete_resource());
  ExpectWellFormed(pages);
  EXPECT_EQ(pages.begin(), pages.end());
  std::vector<Ldtk_DocTile> tiles;
  for (int32_t i = 0; i < 5000; ++i) tiles.push_back(Tile(i));
  pages.append({tiles.data(), 1500});
  for (size_t i = 1500; i < 3000; ++i) pages.push_back(tiles[i]);
  pages.append({tiles.data() + 3000, 2000});
  ExpectWellFormed(pages);
  EXPECT_GT(pages.page_count(), 3u);
  EXPECT_EQ(Coords(pages), Coords(tiles));
  EXPECT_EQ(Coords(pages.to_vector()), Coords(tiles));
  EXPECT_EQ(pages[4321].coord, 4321);
  EXPECT_EQ(std::vector<Ldtk_DocTile>(pages.begin(), pages.end()).size(), tiles.size());
  // Changed through a position and through a walk.
  pages[10].t = 99;
  for (Ldtk_DocTile& tile : pages) tile.a = 0.5;
  EXPECT_EQ(pages[10].t, 99);
  EXPECT_EQ(pages[4999].a, 0.5);
  // Moved from, a list is empty.
  Ldtk_TilePages moved(std::move(pages));
  EXPECT_EQ(moved.size(), tiles.size());
  EXPECT_TRUE(pages.empty());
  ExpectWellFormed(pages);
  pages.assign(tiles);
  pages.swap(moved);
  EXPECT_EQ(moved.size(), tiles.size());
  EXPECT_EQ(pages[10].t, 99);
  pages.clear();
  ExpectWellFormed(pages);
  EXPECT_EQ(pages.size(), 0u);
}

TEST(LdtkTilePages, PartitionPointFindsTheFirstTileThatFails) {
  Ldtk_TilePages pages(std::pmr::new_delete_resource());
  std::vector<Ldtk_DocTile> tiles;
  for (int32_t i = 0; i < 7000; ++i) tiles.push_back(Tile(i * 2));
  pages.assign(tiles);
  const size_t bounds[][2] = {{0, 7000}, {0, 0}, {100, 6000}, {1023, 1025}, {2048, 7000}, {6999, 7000}, {5000, 4000}};
  for (const auto& bound : bounds) {
    for (int32_t value : {-5, 0, 1, 2, 2047, 2048, 4095, 9000, 13998, 13999, 20000}) {
      const auto before = [value](const Ldtk_DocTile& t) { return t.coord < value; };
      size_t want = bound[1];
      if (bound[0] < bound[1])
        want = size_t(std::partition_point(tiles.begin() + ptrdiff_t(bound[0]), tiles.begin() + ptrdiff_t(bound[1]), before) -
                      tiles.begin());
      EXPECT_EQ(pages.partition_point(bound[0], bound[1], before), want)
          << bound[0] << ".." << bound[1] << " value " << value;
    }
  }
}

// Seeded changes of lists of a few tiles to many pages: runs removed here
// and there (some across pages, some whole pages), tiles put in before,
// inside and after them and at the end, in groups large enough to split a
// page. The pages hold what the change made one tile at a time gives.
TEST(LdtkTilePages, SplicesMatchTheChangeMadeTileByTile) {
  std::mt19937 random(11);
  int32_t next = 1000000;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const size_t n = round % 10 == 0 ? size_t(random() % 3) : size_t(random() % 12000);
    std::vector<Ldtk_DocTile> old;
    for (size_t i = 0; i < n; ++i) old.push_back(Tile(int32_t(i)));
    Ldtk_TilePages pages(std::pmr::new_delete_resource());
    // Built by appends, or by earlier splices of its own.
    pages.assign(old);
    for (int step = 0; step < 4; ++step) {
      SCOPED_TRACE(step);
      std::vector<std::array<size_t, 2>> removed;
      for (size_t at = 0; at < old.size();) {
        at += size_t(random() % (step == 3 ? 6000 : 1500));
        if (at >= old.size()) break;
        const size_t length = random() % 4 == 0 ? size_t(random() % 3000) : size_t(random() % 40);
        const size_t end = std::min(old.size(), at + 1 + length);
        removed.push_back({at, end});
        at = end + size_t(random() % 3);
      }
      std::vector<std::vector<Ldtk_DocTile>> made;
      std::vector<Ldtk_TilePages::Insert> inserts;
      for (size_t at = size_t(random() % 200); at <= old.size() && inserts.size() < 50;) {
        std::vector<Ldtk_DocTile>& group = made.emplace_back();
        const size_t count = random() % 8 == 0 ? size_t(random() % 3000) : 1 + size_t(random() % 20);
        for (size_t i = 0; i < count; ++i) group.push_back(Tile(next++));
        inserts.push_back({at, {}});
        if (random() % 3 == 0) break;
        at += size_t(random() % 900);
      }
      if (random() % 2 == 0) {
        made.emplace_back(1, Tile(next++));
        inserts.push_back({old.size(), {}});
      }
      std::sort(inserts.begin(), inserts.end(),
                [](const Ldtk_TilePages::Insert& a, const Ldtk_TilePages::Insert& b) { return a.at < b.at; });
      for (size_t i = 0; i < inserts.size(); ++i) inserts[i].tiles = made[i];
      const std::vector<Ldtk_DocTile> want = SpliceByHand(old, removed, inserts);
      pages.splice(removed, inserts);
      ExpectWellFormed(pages);
      ASSERT_EQ(Coords(pages), Coords(want));
      old = want;
    }
    // After the changes no page is left far under its share.
    if (pages.size() > 4 * Ldtk_TilePages::PAGE) {
      EXPECT_LE(pages.page_count(), pages.size() / (Ldtk_TilePages::PAGE / 8));
    }
  }
}

TEST(LdtkTilePages, EraseIfChangesAndDropsTiles) {
  Ldtk_TilePages pages(std::pmr::new_delete_resource());
  std::vector<Ldtk_DocTile> tiles;
  for (int32_t i = 0; i < 4000; ++i) tiles.push_back(Tile(i));
  pages.assign(tiles);
  // Most tiles of the first pages dropped, every one changed.
  const size_t dropped = pages.erase_if([](Ldtk_DocTile& tile) {
    tile.t = -1;
    return tile.coord < 3500 && tile.coord % 500 != 0;
  });
  EXPECT_EQ(dropped, 3500u - 7u);
  ExpectWellFormed(pages);
  std::vector<int32_t> want = {0, 500, 1000, 1500, 2000, 2500, 3000};
  for (int32_t i = 3500; i < 4000; ++i) want.push_back(i);
  EXPECT_EQ(Coords(pages), want);
  EXPECT_EQ(pages[3].t, -1);
}

}  // namespace
