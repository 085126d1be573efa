#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/arena.h"

TEST(Arena, BumpsWithinABlockAndHonoursAlignment) {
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
  EXPECT_EQ(Arena_Alloc(&arena, 16, 16), first);
  Arena_Destroy(&arena);
}

TEST(Arena, ZeroedAllocationIsZeroAfterReuse) {
  Arena arena{nullptr, 4096};
  auto* p = static_cast<unsigned char*>(Arena_Alloc(&arena, 64, 8));
  std::memset(p, 0xFF, 64);
  Arena_FreeAllButFirst(&arena);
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

TEST(TempAllocator, FreeAllReleasesTheFramesMemory) {
  Temp_FreeAll();
  std::pmr::vector<char> bytes(100000, 'x', Temp_Allocator());
  EXPECT_GE(Temp_Used(), 100000u);
  Temp_FreeAll();
  EXPECT_EQ(Temp_Used(), 0u);
}
