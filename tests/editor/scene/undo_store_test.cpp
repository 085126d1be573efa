/*
 * These tests check how the undo store keeps text as chunks. `Undo_Pack` cuts text at points
 * chosen by a rolling hash over the gear table, with a minimum and maximum chunk size, and returns
 * reference-counted chunks, where equal bytes share one chunk. `Undo_Unpack` joins the chunks back
 * into the text, and `Undo_Release` drops one reference per entry and empties the list. The
 * fixture notes the store's total bytes and chunk count at setup and expects both unchanged at
 * teardown, so every list a test packs must be released.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/scene/undo_store.h"

namespace {

// Deterministic text with the variety of a scene file.
std::string random_text(size_t size, uint64_t seed) {
  std::string text(size, ' ');
  // Seeds are mixed with a fixed multiplier and offset, so each seed starts the generator from a
  // different state.
  uint64_t s = seed * 0x9e3779b97f4a7c15ull + 1;
  for (char& c : text) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    // One xorshift step per character, mapped by `s % 95` onto the printable characters from space
    // upward. The same size and seed always give the same text.
    c = (char)(' ' + s % 95);
  }
  return text;
}

std::vector<size_t> sizes(const Undo_ChunkList& list) {
  std::vector<size_t> out;
  // Byte length of each chunk, in list order.
  for (const Undo_Chunk* c : list) out.push_back(c->bytes.size());
  return out;
}

class UndoStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bytesBefore = Undo_StoreBytes();
    chunksBefore = Undo_ChunkCount();
  }
  void TearDown() override {
    EXPECT_EQ(Undo_StoreBytes(), bytesBefore);
    EXPECT_EQ(Undo_ChunkCount(), chunksBefore);
  }
  int64_t bytesBefore = 0;
  int64_t chunksBefore = 0;
};

}  // namespace

TEST_F(UndoStoreTest, GearTableStartsFromTheStateAfterOneStep) {
  uint64_t s = 0x9e3779b97f4a7c15ull;
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  // `gear[0]` must equal one xorshift step (13, 7, 17) from this starting value. Only equality is
  // checked, and that `gear[1]` differs from it.
  EXPECT_EQ(gear[0], s);
  EXPECT_NE(gear[1], gear[0]);
}

TEST_F(UndoStoreTest, EmptyAndShortTexts) {
  Undo_ChunkList empty = Undo_Pack("");
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(Undo_Unpack(empty), "");
  // Texts up to 512 bytes each fit in one chunk and come back unchanged.
  for (size_t size : {1u, 100u, 511u, 512u}) {
    std::string text = random_text(size, size);
    Undo_ChunkList list = Undo_Pack(text);
    EXPECT_EQ(list.size(), 1u) << size;
    EXPECT_EQ(Undo_Unpack(list), text);
    Undo_Release(&list);
  }
}

TEST_F(UndoStoreTest, TextWithoutCutPointsIsCutAtTheMaximumSize) {
  // With one repeated byte the low 11 bits settle at -gear[b]; a byte whose
  // gear value has non-zero low bits never gives a content cut.
  int byte = -1;
  // Finds the first lowercase letter whose gear value has low bits set under `UNDO_CUT_MASK`.
  for (int b = 'a'; b <= 'z' && byte < 0; ++b) {
    if ((gear[b] & UNDO_CUT_MASK) != 0) byte = b;
  }
  ASSERT_GE(byte, 0);
  std::string text(40000, (char)byte);
  Undo_ChunkList list = Undo_Pack(text);
  // With no content cuts, the text is cut only at the maximum size: 16384 + 16384 + 7232 = 40000.
  EXPECT_EQ(sizes(list), (std::vector<size_t>{16384, 16384, 7232}));
  // The two full chunks are the same bytes: one chunk, held twice.
  EXPECT_EQ(list[0], list[1]);
  EXPECT_EQ(list[0]->refs, 2);
  EXPECT_EQ(Undo_Unpack(list), text);
  Undo_Release(&list);
}

TEST_F(UndoStoreTest, ContentCutsBoundEveryChunkAndRebuildTheText) {
  std::string text = random_text(200000, 7);
  Undo_ChunkList list = Undo_Pack(text);
  ASSERT_GT(list.size(), 10u);
  // Every chunk but the last must lie within the size limits. The last one takes whatever text is
  // left.
  for (size_t i = 0; i + 1 < list.size(); ++i) {
    EXPECT_GE(list[i]->bytes.size(), UNDO_MIN_CHUNK);
    EXPECT_LE(list[i]->bytes.size(), UNDO_MAX_CHUNK);
  }
  EXPECT_EQ(Undo_Unpack(list), text);
  Undo_Release(&list);
}

TEST_F(UndoStoreTest, PackingTwiceSharesChunksAndReleasingOneKeepsTheOther) {
  std::string text = random_text(60000, 3);
  Undo_ChunkList a = Undo_Pack(text);
  int64_t bytes = Undo_StoreBytes();
  Undo_ChunkList b = Undo_Pack(text);
  // Packing the same text again returns the same chunk pointers and adds no stored bytes.
  EXPECT_EQ(a, b);
  for (const Undo_Chunk* c : a) EXPECT_EQ(c->refs, 2);
  EXPECT_EQ(Undo_StoreBytes(), bytes);
  Undo_Release(&a);
  EXPECT_TRUE(a.empty());
  // Releasing one list frees nothing while the other still holds every chunk.
  EXPECT_EQ(Undo_StoreBytes(), bytes);
  for (const Undo_Chunk* c : b) EXPECT_EQ(c->refs, 1);
  EXPECT_EQ(Undo_Unpack(b), text);
  Undo_Release(&b);
  EXPECT_EQ(Undo_StoreBytes(), bytesBefore);
}

TEST_F(UndoStoreTest, SmallChangeSharesEveryChunkAwayFromIt) {
  std::string before = random_text(120000, 11);
  std::string after = before;
  after.replace(60000, 3, "XYZ");
  Undo_ChunkList a = Undo_Pack(before);
  Undo_ChunkList b = Undo_Pack(after);
  size_t front = 0;
  while (front < a.size() && front < b.size() && a[front] == b[front]) ++front;
  size_t back = 0;
  while (back < a.size() - front && back < b.size() - front && a[a.size() - 1 - back] == b[b.size() - 1 - back]) ++back;
  // Only the chunk holding the change and the one up to the next cut differ.
  EXPECT_LE(b.size() - front - back, 2u);
  size_t prefix = 0;
  for (size_t i = 0; i < front; ++i) prefix += a[i]->bytes.size();
  // The shared leading chunks end at or before the change at byte 60000, and within one maximum
  // chunk of it.
  EXPECT_LE(prefix, 60000u);
  EXPECT_GT(prefix + UNDO_MAX_CHUNK, 60000u);
  Undo_Release(&a);
  Undo_Release(&b);
}

TEST_F(UndoStoreTest, AChunkTwiceInOneListIsFreedAtItsLastReference) {
  std::string text = random_text(100000, 5);
  Undo_ChunkList probe = Undo_Pack(text);
  // Copies the bytes of the first chunk cut from a larger text.
  std::string first = probe[0]->bytes;
  Undo_Release(&probe);
  EXPECT_EQ(Undo_StoreBytes(), bytesBefore);

  // The hash starts again at every chunk, so the same bytes cut the same way.
  Undo_ChunkList twice = Undo_Pack(first + first);
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_EQ(twice[0], twice[1]);
  EXPECT_EQ(twice[0]->refs, 2);
  // Two references, but the bytes are stored only once.
  EXPECT_EQ(Undo_StoreBytes() - bytesBefore, (int64_t)first.size());
  Undo_ChunkList once = Undo_Pack(first);
  // Packing the same bytes a third time finds the chunk again.
  EXPECT_EQ(once[0]->refs, 3);
  Undo_Release(&twice);
  // Releasing the two-entry list drops two references, leaving the one held by `once`.
  EXPECT_EQ(once[0]->refs, 1);
  EXPECT_EQ(Undo_Unpack(once), first);
  Undo_Release(&once);
}
