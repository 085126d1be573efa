#pragma once
// Growing arenas: memory handed out by bumping a pointer through a chain of
// blocks reserved from virtual memory, and released only as a whole. Untouched
// pages of a block are never committed by the operating system.

#include <cstddef>
#include <memory_resource>

#include <cstdint>

struct ArenaSlab;

struct ArenaBlock {
  ArenaBlock* prev;
  size_t size;     // whole block, header included
  size_t used;     // offset of the next free byte, header included
  ArenaSlab* slab; // the slab the block returns to when released; nil for a mapping of its own
};

// The bytes of a block taken by its bookkeeping: a block of size S holds
// S - ARENA_BLOCK_HEADER bytes.
inline constexpr size_t ARENA_BLOCK_HEADER =
    (sizeof(ArenaBlock) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

struct Arena {
  ArenaBlock* current = nullptr;  // newest block; older blocks chain behind it
  size_t minBlockSize = 0;        // 0 means ARENA_DEFAULT_BLOCK
  bool populate = false;          // commit blocks up front (for densely used arenas)
};

inline constexpr size_t ARENA_DEFAULT_BLOCK = 64 * 1024;

// Equal small blocks carved from large shared reservations, to be the first
// blocks of many small arenas (one per node): one system call and one run of
// fresh pages serve many arenas, where each arena would otherwise map and touch
// a block of its own. An arena's later blocks are its own mappings as usual.
// A released block goes back to the slab's free list and is handed out again
// before fresh memory is carved. A slab is used by one thread at a time.
struct ArenaSlab {
  size_t blockSize = 0;         // header included; a multiple of the largest alignment
  ArenaBlock* free = nullptr;   // released blocks, chained through `prev`
  char* next = nullptr;         // not yet carved part of the newest reservation
  char* end = nullptr;
  void* reservations = nullptr; // chained through their first word
  size_t freeCount = 0;
  size_t inUse = 0;             // blocks handed out and not released
};

inline constexpr size_t ARENA_SLAB_RESERVATION = 1024 * 1024;

// Gives an arena without memory its first block from the slab. False when the
// arena already has memory or the operating system refused a reservation.
bool Arena_ReserveFromSlab(Arena* arena, ArenaSlab* slab);
// Puts a block from the slab in front of the arena's blocks, as its next
// block (the arena may have memory already). False when the operating system
// refused a reservation.
bool Arena_GrowFromSlab(Arena* arena, ArenaSlab* slab);
// Returns every reservation of a slab none of whose blocks is in use; false
// (and nothing released) while some block is.
bool ArenaSlab_Release(ArenaSlab* slab);

// Reserves the first block when the arena has none. False when the operating
// system refused the reservation.
bool Arena_Reserve(Arena* arena, size_t blockSize);
// Bump allocation in the current block only: nullptr when the arena has no
// memory or the current block cannot hold it.
inline void* Arena_TryAlloc(Arena* arena, size_t size, size_t align) {
  ArenaBlock* block = arena->current;
  if (!block || !align) return nullptr;
  uintptr_t base = reinterpret_cast<uintptr_t>(block);
  uintptr_t at = (base + block->used + align - 1) & ~(uintptr_t)(align - 1);
  if (at + size > base + block->size || at + size < at) return nullptr;
  block->used = at + size - base;
  return reinterpret_cast<void*>(at);
}
// Bump allocation; a new block is reserved when the current one is full.
// Returns nullptr when memory cannot be reserved.
void* Arena_AllocSlow(Arena* arena, size_t size, size_t align);
inline void* Arena_Alloc(Arena* arena, size_t size, size_t align) {
  if (void* mem = Arena_TryAlloc(arena, size, align)) return mem;
  return Arena_AllocSlow(arena, size, align);
}
void* Arena_AllocZeroed(Arena* arena, size_t size, size_t align);
// Releases every block but the first and rewinds the first to empty.
void Arena_FreeAllButFirst(Arena* arena);
// Releases every block; the arena is empty afterwards.
void Arena_Destroy(Arena* arena);
inline bool Arena_HasMemory(const Arena* arena) { return arena->current != nullptr; }
// Bytes handed out since the last rewind (for tests and statistics).
size_t Arena_Used(const Arena* arena);
// Whether `p` points into one of the arena's blocks.
bool Arena_Contains(const Arena* arena, const void* p);
size_t Arena_BlockCount(const Arena* arena);
// Released blocks of 1 MiB and more are kept for the next arena that needs
// one; this gives them back to the system.
void Arena_ReleaseKeptBlocks();

// A standard memory resource over an arena: deallocation is a no-op, memory
// returns when the arena is rewound or destroyed.
class ArenaResource final : public std::pmr::memory_resource {
 public:
  explicit ArenaResource(Arena* arena) : arena_(arena) {}
  Arena* arena() const { return arena_; }

 private:
  void* do_allocate(size_t bytes, size_t align) override;
  void do_deallocate(void*, size_t, size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
  Arena* arena_;
};

// The calling thread's temporary allocator: short-lived memory released as a
// whole by Temp_FreeAll, which the frame runs once at its start.
std::pmr::memory_resource* Temp_Allocator();
// The arena behind the calling thread's temporary allocator, for hot paths
// that allocate without going through the memory resource.
Arena* Temp_Arena();
void Temp_FreeAll();
size_t Temp_Used();
