/*
 * Tests the arena allocator across several uses: bump allocation and alignment, growth into new
 * and oversized blocks, rewinding to the first block, and zeroed allocation. It also covers a
 * std::pmr adapter, slabs that give fixed first blocks to many arenas, large blocks kept for
 * reuse, and the per-frame temporary allocator. Each test owns its arenas and calls Arena_Destroy.
 * That call returns slab blocks to their slab and large blocks to a keep, which
 * Arena_ReleaseKeptBlocks empties.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/arena.h"

TEST(Arena, BumpsWithinABlockAndHonoursAlignment) {
  // The arena has no memory until its first allocation, and 4096 is its minimum block size, so
  // both requests share one block.
  Arena arena{nullptr, 4096};
  char* a = static_cast<char*>(Arena_Alloc(&arena, 3, 1));
  void* b = Arena_Alloc(&arena, 8, 64);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
  EXPECT_EQ(Arena_BlockCount(&arena), 1u);
  Arena_Destroy(&arena);
  EXPECT_FALSE(Arena_HasMemory(&arena));
}

TEST(Arena, GrowsNewBlocksAndFitsOversizedRequests) {
  Arena arena{nullptr, 4096};
  // Ten 1000-byte requests overflow one 4096-byte block. The 1 MiB request later gets a block
  // large enough for it.
  for (int i = 0; i < 10; ++i) ASSERT_NE(Arena_Alloc(&arena, 1000, 8), nullptr);
  EXPECT_GT(Arena_BlockCount(&arena), 1u);
  char* big = static_cast<char*>(Arena_Alloc(&arena, 1 << 20, 16));
  ASSERT_NE(big, nullptr);
  std::memset(big, 0xAB, 1 << 20);  // the whole request is usable
  Arena_Destroy(&arena);
}

TEST(Arena, FreeAllButFirstRewindsToOneEmptyBlock) {
  Arena arena{nullptr, 4096};
  void* first = Arena_Alloc(&arena, 16, 16);
  for (int i = 0; i < 20; ++i) Arena_Alloc(&arena, 1000, 8);
  Arena_FreeAllButFirst(&arena);
  EXPECT_EQ(Arena_BlockCount(&arena), 1u);
  EXPECT_EQ(Arena_Used(&arena), 0u);
  // Rewinding resets the first block's cursor, so the same aligned request returns the same
  // address.
  EXPECT_EQ(Arena_Alloc(&arena, 16, 16), first);
  Arena_Destroy(&arena);
}

TEST(Arena, ZeroedAllocationIsZeroAfterReuse) {
  Arena arena{nullptr, 4096};
  auto* p = static_cast<unsigned char*>(Arena_Alloc(&arena, 64, 8));
  std::memset(p, 0xFF, 64);
  Arena_FreeAllButFirst(&arena);
  // The reused block still holds 0xFF bytes, so the zeroing must happen on this call.
  auto* q = static_cast<unsigned char*>(Arena_AllocZeroed(&arena, 64, 8));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(q[i], 0);
  Arena_Destroy(&arena);
}

TEST(Arena, ResourceServesStandardContainers) {
  Arena arena{nullptr, 4096};
  ArenaResource resource(&arena);
  std::pmr::vector<int> numbers(&resource);
  for (int i = 0; i < 10000; ++i) numbers.push_back(i);
  EXPECT_EQ(numbers[9999], 9999);
  Arena_Destroy(&arena);
}

TEST(ArenaSlab, FirstBlocksShareOneReservationAndReturnOnDestroy) {
  // The first blocks come from one reservation at consecutive 256-byte offsets.
  ArenaSlab slab{256};
  std::vector<Arena> arenas(100);
  std::vector<char*> firsts;
  for (Arena& arena : arenas) {
    arena.minBlockSize = 4096;
    ASSERT_TRUE(Arena_ReserveFromSlab(&arena, &slab));
    firsts.push_back(static_cast<char*>(Arena_Alloc(&arena, 100, 8)));
  }
  // Consecutive blocks of one reservation, each with its own memory.
  EXPECT_EQ(firsts[1] - firsts[0], 256);
  EXPECT_EQ(firsts[99] - firsts[0], 99 * 256);
  EXPECT_EQ(slab.inUse, 100u);
  EXPECT_FALSE(Arena_ReserveFromSlab(&arenas[0], &slab)) << "an arena with memory takes no second first block";

  // Outgrowing the slab block continues in blocks of the arena's own size.
  char* big = static_cast<char*>(Arena_Alloc(&arenas[5], 1000, 8));
  ASSERT_NE(big, nullptr);
  std::memset(big, 1, 1000);
  EXPECT_EQ(Arena_BlockCount(&arenas[5]), 2u);

  // Release fails while any block is out. Destroying arenas returns their blocks to the slab's
  // free list.
  EXPECT_FALSE(ArenaSlab_Release(&slab)) << "blocks are still in use";
  Arena_Destroy(&arenas[5]);
  Arena_Destroy(&arenas[7]);
  EXPECT_EQ(slab.freeCount, 2u);
  EXPECT_EQ(slab.inUse, 98u);

  // Released blocks are handed out again, the latest first, empty.
  Arena again{nullptr, 4096};
  ASSERT_TRUE(Arena_ReserveFromSlab(&again, &slab));
  EXPECT_EQ(Arena_Alloc(&again, 100, 8), firsts[7]);
  EXPECT_EQ(Arena_Used(&again), 100u);
  Arena_Destroy(&again);
  for (Arena& arena : arenas) Arena_Destroy(&arena);
  EXPECT_EQ(slab.inUse, 0u);
  EXPECT_TRUE(ArenaSlab_Release(&slab));
  EXPECT_EQ(slab.freeCount, 0u);
  EXPECT_EQ(slab.blockSize, 256u);
}

TEST(ArenaSlab, GrowsAnArenaThatHasMemoryByABlockInFront) {
  ArenaSlab first{128}, second{1024};
  Arena arena{nullptr, 4096};
  ASSERT_TRUE(Arena_ReserveFromSlab(&arena, &first));
  // 200 bytes exceed the 128-byte block, and TryAlloc returns nullptr rather than growing.
  EXPECT_EQ(Arena_TryAlloc(&arena, 200, 8), nullptr) << "the current block alone cannot hold it";
  EXPECT_EQ(Arena_BlockCount(&arena), 1u) << "trying does not grow";
  // The block from the second slab becomes the current block.
  ASSERT_TRUE(Arena_GrowFromSlab(&arena, &second));
  EXPECT_EQ(Arena_BlockCount(&arena), 2u);
  EXPECT_EQ(arena.current->slab, &second);
  EXPECT_NE(Arena_TryAlloc(&arena, 200, 8), nullptr);
  Arena_Destroy(&arena);  // each block goes back to its own slab
  EXPECT_EQ(first.freeCount, 1u);
  EXPECT_EQ(second.freeCount, 1u);
  EXPECT_TRUE(ArenaSlab_Release(&first));
  EXPECT_TRUE(ArenaSlab_Release(&second));
}

TEST(Arena, ReleasedLargeBlocksAreReusedWithTheirPagesUntilGivenBack) {
  // Blocks other tests left behind could fill the keep.
  Arena_ReleaseKeptBlocks();
  // An odd size no other block of this program has.
  const size_t size = 3 * 1024 * 1024 + 12345;
  Arena arena{nullptr, 4096};
  auto fill = [&] {
    auto* bytes = static_cast<unsigned char*>(Arena_Alloc(&arena, size, 8));
    ASSERT_NE(bytes, nullptr);
    std::memset(bytes, 0x5A, size);
    Arena_Destroy(&arena);
  };
  fill();
  // A fresh mapping would read zero: the kept block still holds the bytes.
  auto* again = static_cast<unsigned char*>(Arena_Alloc(&arena, size, 8));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again[0], 0x5A);
  EXPECT_EQ(again[size - 1], 0x5A);
  Arena_Destroy(&arena);

  // Given back, the next block is a fresh mapping.
  fill();
  Arena_ReleaseKeptBlocks();
  auto* fresh = static_cast<unsigned char*>(Arena_Alloc(&arena, size, 8));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh[0], 0);
  EXPECT_EQ(fresh[size - 1], 0);
  Arena_Destroy(&arena);
}

TEST(ArenaSlab, RefusesBlockSizesThatCannotHoldAlignedMemory) {
  for (size_t size : {size_t{0}, size_t{16}, size_t{100}}) {
    // Blocks of 0, 16 and 100 bytes are too small, so reserving fails and the arena stays empty.
    ArenaSlab slab{size};
    Arena arena;
    EXPECT_FALSE(Arena_ReserveFromSlab(&arena, &slab)) << size;
    EXPECT_FALSE(Arena_HasMemory(&arena)) << size;
  }
}

TEST(TempAllocator, FreeAllReleasesTheFramesMemory) {
  Temp_FreeAll();
  // The 100000 bytes count toward Temp_Used until Temp_FreeAll resets it to zero.
  std::pmr::vector<char> bytes(100000, 'x', Temp_Allocator());
  EXPECT_GE(Temp_Used(), 100000u);
  Temp_FreeAll();
  EXPECT_EQ(Temp_Used(), 0u);
}
