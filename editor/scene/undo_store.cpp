/*
 * Keeps each distinct snapshot chunk once in a process-wide table keyed by the chunk's bytes.
 * Undo_Pack cuts data and passes each piece to intern, which either counts one more reference on
 * an existing chunk or allocates a new one. Undo_Release drops references and deletes each chunk
 * that reaches zero after removing it from the table.
 */
#include "editor/scene/undo_store.h"

#include <absl/container/flat_hash_map.h>

namespace {

// Keyed by a view of the chunk's own bytes, which live as long as the entry.
absl::flat_hash_map<std::string_view, Undo_Chunk*>& chunk_table() {
  // The table is never destroyed, so it stays usable during static destruction.
  static auto* table = new absl::flat_hash_map<std::string_view, Undo_Chunk*>();
  return *table;
}

Undo_Chunk* intern(std::string_view piece) {
  auto& table = chunk_table();
  auto it = table.find(piece);
  if (it != table.end()) {
    it->second->refs += 1;
    return it->second;
  }
  auto* chunk = new Undo_Chunk{std::string(piece), 1};
  // The key views the new chunk's own string, not `piece`, which points into the caller's data.
  table.emplace(std::string_view(chunk->bytes), chunk);
  return chunk;
}

}  // namespace

Undo_ChunkList Undo_Pack(std::string_view data) {
  Undo_ChunkList list;
  const size_t n = data.size();
  uint64_t h = 0;
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    // Shifting by one per byte pushes older bytes out of the 64-bit hash, so a cut depends only on
    // nearby bytes and an edit moves cuts only close to it.
    h = (h << 1) + gear[(uint8_t)data[i]];
    size_t len = i - start + 1;
    // Each chunk is at least UNDO_MIN_CHUNK bytes, except the final one, and at most
    // UNDO_MAX_CHUNK bytes.
    bool cut = i == n - 1 || len >= UNDO_MAX_CHUNK || (len >= UNDO_MIN_CHUNK && (h & UNDO_CUT_MASK) == 0);
    if (!cut) continue;
    list.push_back(intern(data.substr(start, len)));
    h = 0;
    start = i + 1;
  }
  return list;
}

std::string Undo_Unpack(const Undo_ChunkList& list) {
  size_t total = 0;
  for (const Undo_Chunk* chunk : list) total += chunk->bytes.size();
  std::string out;
  out.reserve(total);
  for (const Undo_Chunk* chunk : list) out += chunk->bytes;
  return out;
}

void Undo_Release(Undo_ChunkList* list) {
  if (!list) return;
  auto& table = chunk_table();
  for (Undo_Chunk* chunk : *list) {
    chunk->refs -= 1;
    if (chunk->refs > 0) continue;
    // Erasing comes before delete because the key views the chunk's bytes.
    table.erase(std::string_view(chunk->bytes));
    delete chunk;
  }
  list->clear();
  list->shrink_to_fit();
}

int64_t Undo_StoreBytes() {
  int64_t total = 0;
  for (const auto& [bytes, chunk] : chunk_table()) total += (int64_t)bytes.size();
  return total;
}

int64_t Undo_ChunkCount() { return (int64_t)chunk_table().size(); }
