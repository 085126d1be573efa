#pragma once
// Growing arenas: memory handed out by bumping a pointer through a chain of
// blocks reserved from virtual memory, and released only as a whole. Untouched
// pages of a block are never committed by the operating system.

#include <cstddef>
#include <memory_resource>

#include <cstdint>

struct ArenaBlock {
  ArenaBlock* prev;
  size_t size;  // whole mapping, header included
  size_t used;  // offset of the next free byte, header included
};

struct Arena {
  ArenaBlock* current = nullptr;  // newest block; older blocks chain behind it
  size_t minBlockSize = 0;        // 0 means ARENA_DEFAULT_BLOCK
  bool populate = false;          // commit blocks up front (for densely used arenas)
};

inline constexpr size_t ARENA_DEFAULT_BLOCK = 64 * 1024;

// Reserves the first block when the arena has none. False when the operating
// system refused the reservation.
bool Arena_Reserve(Arena* arena, size_t blockSize);
// Bump allocation; a new block is reserved when the current one is full.
// Returns nullptr when memory cannot be reserved.
void* Arena_AllocSlow(Arena* arena, size_t size, size_t align);
inline void* Arena_Alloc(Arena* arena, size_t size, size_t align) {
  if (ArenaBlock* block = arena->current; block && align) {
    uintptr_t base = reinterpret_cast<uintptr_t>(block);
    uintptr_t at = (base + block->used + align - 1) & ~(uintptr_t)(align - 1);
    if (at + size <= base + block->size && at + size >= at) {
      block->used = at + size - base;
      return reinterpret_cast<void*>(at);
    }
  }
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
size_t Arena_BlockCount(const Arena* arena);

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
