#include "engine/base/arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr size_t HEADER = ARENA_BLOCK_HEADER;

size_t page_size() {
  static const size_t size = (size_t)sysconf(_SC_PAGESIZE);
  return size;
}

size_t round_up(size_t value, size_t to) { return (value + to - 1) / to * to; }

ArenaBlock* block_from_cache(size_t size);

constexpr size_t HUGE_PAGE = 2 * 1024 * 1024;

// A committed block of whole huge pages is placed on a huge-page boundary and
// asked to be backed by huge pages: a dense arena walked every frame (the node
// records of a scene) then costs one translation entry per 2 MiB instead of
// one per page, which is what keeps a walk over a large scene from missing
// the translation cache at every few nodes. Without huge pages the block is
// committed as usual.
ArenaBlock* huge_block_reserve(size_t size) {
  const size_t span = size + HUGE_PAGE;
  void* mem = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mem == MAP_FAILED) return nullptr;
  const uintptr_t raw = reinterpret_cast<uintptr_t>(mem);
  const uintptr_t start = (raw + HUGE_PAGE - 1) & ~(uintptr_t)(HUGE_PAGE - 1);
  if (start > raw) munmap(mem, start - raw);
  if (raw + span > start + size) munmap(reinterpret_cast<void*>(start + size), raw + span - (start + size));
  void* block = reinterpret_cast<void*>(start);
  madvise(block, size, MADV_HUGEPAGE);
  bool populated = false;
#ifdef MADV_POPULATE_WRITE
  populated = madvise(block, size, MADV_POPULATE_WRITE) == 0;
#endif
  if (!populated) {
    // An older kernel: fault the pages in now, as MAP_POPULATE would have.
    for (size_t at = 0; at < size; at += page_size()) static_cast<volatile char*>(block)[at] = 0;
  }
  return static_cast<ArenaBlock*>(block);
}

ArenaBlock* block_reserve(size_t size, bool populate) {
  size = round_up(size, page_size());
  if (ArenaBlock* cached = block_from_cache(size)) return cached;
  ArenaBlock* block = nullptr;
  if (populate && size % HUGE_PAGE == 0) {
    block = huge_block_reserve(size);
  } else {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : MAP_NORESERVE);
    void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (mem != MAP_FAILED) block = static_cast<ArenaBlock*>(mem);
  }
  if (!block) return nullptr;
  block->prev = nullptr;
  block->size = size;
  block->used = HEADER;
  block->slab = nullptr;
  return block;
}

// Released blocks are kept for reuse: on some machines the first write to
// fresh pages costs far more than the write itself, and scenes that load and
// unload, or documents parsed again and again, reserve the same blocks each
// time. Blocks of the common size are kept by count; larger ones (a wide
// document's member array, say) by their bytes, and a request takes the
// smallest that fits without being more than four times what it needs.
constexpr size_t CACHED_BLOCK = 1024 * 1024;
constexpr size_t CACHED_BLOCKS_MAX = 128;
constexpr size_t CACHED_LARGE_BYTES_MAX = 64 * 1024 * 1024;

struct BlockCache {
  std::mutex lock;
  std::vector<ArenaBlock*> blocks;
  std::vector<ArenaBlock*> large;  // over CACHED_BLOCK
  size_t largeBytes = 0;
};

BlockCache& block_cache() {
  static BlockCache* cache = new BlockCache();  // lives until exit, like the blocks
  return *cache;
}

ArenaBlock* block_from_cache(size_t size) {
  if (size < CACHED_BLOCK) return nullptr;
  BlockCache& cache = block_cache();
  std::lock_guard guard(cache.lock);
  ArenaBlock* block = nullptr;
  if (size == CACHED_BLOCK) {
    if (cache.blocks.empty()) return nullptr;
    block = cache.blocks.back();
    cache.blocks.pop_back();
  } else {
    size_t best = cache.large.size();
    for (size_t i = 0; i < cache.large.size(); ++i) {
      const size_t have = cache.large[i]->size;
      if (have >= size && have / 4 <= size && (best == cache.large.size() || have < cache.large[best]->size)) best = i;
    }
    if (best == cache.large.size()) return nullptr;
    block = cache.large[best];
    cache.large[best] = cache.large.back();
    cache.large.pop_back();
    cache.largeBytes -= block->size;
  }
  block->prev = nullptr;
  block->used = HEADER;
  return block;
}

void block_release(ArenaBlock* block) {
  if (ArenaSlab* slab = block->slab) {
    block->prev = slab->free;
    slab->free = block;
    ++slab->freeCount;
    --slab->inUse;
    return;
  }
  if (block->size >= CACHED_BLOCK) {
    BlockCache& cache = block_cache();
    std::lock_guard guard(cache.lock);
    if (block->size == CACHED_BLOCK && cache.blocks.size() < CACHED_BLOCKS_MAX) {
      cache.blocks.push_back(block);
      return;
    }
    if (block->size > CACHED_BLOCK && cache.largeBytes + block->size <= CACHED_LARGE_BYTES_MAX) {
      cache.large.push_back(block);
      cache.largeBytes += block->size;
      return;
    }
  }
  munmap(block, block->size);
}

size_t block_size_for(const Arena* arena, size_t need) {
  size_t min = arena->minBlockSize ? arena->minBlockSize : ARENA_DEFAULT_BLOCK;
  return need + HEADER > min ? need + HEADER : min;
}

// A block of the slab's size: a released one, else carved from the newest
// reservation (a fresh one when that is used up). Nil when the operating
// system refuses a reservation.
ArenaBlock* slab_take(ArenaSlab* slab) {
  if (slab->blockSize <= HEADER || slab->blockSize % alignof(std::max_align_t) != 0) return nullptr;
  ArenaBlock* block = slab->free;
  if (block) {
    slab->free = block->prev;
    --slab->freeCount;
  } else {
    if ((size_t)(slab->end - slab->next) < slab->blockSize) {
      // Fresh reservations are committed up front: their blocks are carved
      // one after another, so every page is used, and one call makes them
      // all present instead of a fault per page.
      const size_t size = std::max(ARENA_SLAB_RESERVATION, round_up(slab->blockSize + HEADER, page_size()));
      void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
      if (mem == MAP_FAILED) return nullptr;
      auto* reservation = static_cast<ArenaBlock*>(mem);  // the header records the mapping
      reservation->prev = static_cast<ArenaBlock*>(slab->reservations);
      reservation->size = size;
      slab->reservations = reservation;
      slab->next = static_cast<char*>(mem) + HEADER;
      slab->end = static_cast<char*>(mem) + size;
    }
    block = reinterpret_cast<ArenaBlock*>(slab->next);
    slab->next += slab->blockSize;
    block->size = slab->blockSize;
    block->slab = slab;
  }
  ++slab->inUse;
  block->prev = nullptr;
  block->used = HEADER;
  return block;
}

}  // namespace

void Arena_ReleaseKeptBlocks() {
  BlockCache& cache = block_cache();
  std::lock_guard guard(cache.lock);
  for (ArenaBlock* block : cache.blocks) munmap(block, block->size);
  for (ArenaBlock* block : cache.large) munmap(block, block->size);
  cache.blocks.clear();
  cache.large.clear();
  cache.largeBytes = 0;
}

bool Arena_ReserveFromSlab(Arena* arena, ArenaSlab* slab) {
  if (arena->current) return false;
  ArenaBlock* block = slab_take(slab);
  if (!block) return false;
  arena->current = block;
  return true;
}

bool Arena_GrowFromSlab(Arena* arena, ArenaSlab* slab) {
  ArenaBlock* block = slab_take(slab);
  if (!block) return false;
  block->prev = arena->current;
  arena->current = block;
  return true;
}

bool ArenaSlab_Release(ArenaSlab* slab) {
  if (slab->inUse != 0) return false;
  for (auto* reservation = static_cast<ArenaBlock*>(slab->reservations); reservation;) {
    ArenaBlock* prev = reservation->prev;
    munmap(reservation, reservation->size);
    reservation = prev;
  }
  const size_t blockSize = slab->blockSize;
  *slab = ArenaSlab{};
  slab->blockSize = blockSize;
  return true;
}

bool Arena_Reserve(Arena* arena, size_t blockSize) {
  if (arena->current) return true;
  if (!arena->minBlockSize) arena->minBlockSize = blockSize;
  arena->current = block_reserve(blockSize, arena->populate);
  return arena->current != nullptr;
}

void* Arena_AllocSlow(Arena* arena, size_t size, size_t align) {
  if (align == 0) align = 1;
  ArenaBlock* block = arena->current;
  if (block) {
    uintptr_t base = reinterpret_cast<uintptr_t>(block);
    uintptr_t at = (base + block->used + align - 1) & ~(uintptr_t)(align - 1);
    if (at + size <= base + block->size && at + size >= at) {
      block->used = at + size - base;
      return reinterpret_cast<void*>(at);
    }
  }
  if (size > SIZE_MAX / 2) return nullptr;
  ArenaBlock* fresh = block_reserve(block_size_for(arena, size + align), arena->populate);
  if (!fresh) return nullptr;
  fresh->prev = block;
  arena->current = fresh;
  return Arena_Alloc(arena, size, align);
}

void* Arena_AllocZeroed(Arena* arena, size_t size, size_t align) {
  void* mem = Arena_Alloc(arena, size, align);
  if (mem) std::memset(mem, 0, size);
  return mem;
}

void Arena_FreeAllButFirst(Arena* arena) {
  ArenaBlock* block = arena->current;
  if (!block) return;
  while (block->prev) {
    ArenaBlock* prev = block->prev;
    block_release(block);
    block = prev;
  }
  block->used = HEADER;
  arena->current = block;
}

void Arena_Destroy(Arena* arena) {
  ArenaBlock* block = arena->current;
  while (block) {
    ArenaBlock* prev = block->prev;
    block_release(block);
    block = prev;
  }
  arena->current = nullptr;
}

size_t Arena_Used(const Arena* arena) {
  size_t used = 0;
  for (ArenaBlock* b = arena->current; b; b = b->prev) used += b->used - HEADER;
  return used;
}

size_t Arena_BlockCount(const Arena* arena) {
  size_t count = 0;
  for (ArenaBlock* b = arena->current; b; b = b->prev) ++count;
  return count;
}

void* ArenaResource::do_allocate(size_t bytes, size_t align) {
  void* mem = Arena_Alloc(arena_, bytes, align);
  if (!mem) throw std::bad_alloc();
  return mem;
}

namespace {

struct TempArena {
  // Filled densely by bump allocation: fresh blocks come committed, one call
  // instead of a fault per page.
  Arena arena{nullptr, 1024 * 1024, true};
  ArenaResource resource{&arena};
  ~TempArena() { Arena_Destroy(&arena); }
};

TempArena& temp_arena() {
  thread_local TempArena temp;
  return temp;
}

}  // namespace

std::pmr::memory_resource* Temp_Allocator() { return &temp_arena().resource; }
Arena* Temp_Arena() { return &temp_arena().arena; }
void Temp_FreeAll() { Arena_FreeAllButFirst(&temp_arena().arena); }
size_t Temp_Used() { return Arena_Used(&temp_arena().arena); }

bool Arena_Contains(const Arena* arena, const void* p) {
  const char* at = static_cast<const char*>(p);
  for (const ArenaBlock* block = arena->current; block; block = block->prev) {
    const char* start = reinterpret_cast<const char*>(block);
    if (at >= start && at < start + block->size) return true;
  }
  return false;
}
