#pragma once
// The snapshot store behind the scene history: a snapshot (a scene's JSON
// text) is cut into content-defined chunks with a Gear rolling hash, and each
// distinct chunk is kept once, reference counted, in one process-wide table.
// Two snapshots that differ in one node share every chunk away from the change,
// so history memory grows with the changed text, not with the step count.
// Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Undo_Chunk {
  std::string bytes;  // never changed after creation
  int64_t refs = 0;   // occurrences in live chunk lists
};

// A snapshot in order; concatenating the chunks' bytes gives it back.
using Undo_ChunkList = std::vector<Undo_Chunk*>;

inline constexpr size_t UNDO_MIN_CHUNK = 512;
inline constexpr size_t UNDO_MAX_CHUNK = 16384;
inline constexpr uint64_t UNDO_CUT_MASK = 0x7ff;

// The Gear table: 256 xorshift values from a fixed seed, one per byte value.
using Undo_GearTable = std::array<uint64_t, 256>;
constexpr Undo_GearTable make_gear() {
  Undo_GearTable table{};
  uint64_t s = 0x9e3779b97f4a7c15ull;
  for (uint64_t& entry : table) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    entry = s;
  }
  return table;
}
inline constexpr Undo_GearTable gear = make_gear();

// Cuts the bytes into chunks and interns each; every chunk of the result has
// one more reference for it. Empty data gives an empty list.
Undo_ChunkList Undo_Pack(std::string_view data);
// The snapshot's bytes; the list is unchanged.
std::string Undo_Unpack(const Undo_ChunkList& list);
// Gives up the list: drops one reference per occurrence, frees chunks that
// reach none, and empties the list.
void Undo_Release(Undo_ChunkList* list);
// Bytes of all live chunks, each distinct chunk counted once.
int64_t Undo_StoreBytes();
// Number of live chunks.
int64_t Undo_ChunkCount();
