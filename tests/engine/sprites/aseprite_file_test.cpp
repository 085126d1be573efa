/*
 * Tests the Aseprite reader Ase_Load by building files with the ase_test writer (File, Frame and
 * the chunk helpers), loading the bytes, and checking either fields of the resulting Ase_Document
 * or the exact error string. Load and Fail wrap Ase_Load for the expected outcome, and S turns
 * string_view fields into strings for comparison. The cases cover header checks, frame and chunk
 * framing, layers, cels, palettes, tags, slices, masks, tilesets, profiles, and user data
 * attachment and property decoding. A mutation test then truncates and bit-flips the output of
 * RichFile. Every failure must match IsReaderMessage, and every success must render through
 * render_children.
 */
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "engine/sprites/aseprite_file.h"
#include "engine/sprites/aseprite_render.h"
#include "tests/engine/sprites/aseprite_writer.h"

using namespace ase_test;

namespace {

// The expectation is non-fatal, so a null document is still returned; callers ASSERT_TRUE on the
// result before dereferencing it.
std::unique_ptr<Ase_Document> Load(const std::string& bytes) {
  Ase_Load_Result r = Ase_Load(bytes);
  EXPECT_TRUE(r.doc) << r.error;
  return std::move(r.doc);
}

// Returns the error text so each test can compare it with the exact message, while also recording
// a failure if a document was produced.
std::string Fail(const std::string& bytes) {
  Ase_Load_Result r = Ase_Load(bytes);
  EXPECT_FALSE(r.doc);
  return r.error;
}

// Document strings are views; copying them into std::string lets EXPECT_EQ compare contents
// against literals and print them on failure.
std::string S(std::string_view v) { return std::string(v); }

}  // namespace

// A File with no frames writes exactly its 128-byte header. Dropping one byte, clearing byte 4
// (inside the magic number) or asking for depth 24 each give a distinct error. With depth 32 the
// empty file loads with no frames or layers and a one-entry palette whose alpha is 0.
TEST(AsepriteReader, HeaderFailuresAndTheEmptyFile) {
  File f;
  std::string bytes = f.Write();
  ASSERT_EQ(bytes.size(), 128u);
  EXPECT_EQ(Fail(bytes.substr(0, 127)), "not an Aseprite file (too short)");
  std::string bad = bytes;
  bad[4] = 0;
  EXPECT_EQ(Fail(bad), "not an Aseprite file (bad magic number)");
  f.depth = 24;
  EXPECT_EQ(Fail(f.Write()), "unsupported colour depth 24");

  f.depth = 32;
  auto doc = Load(f.Write());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->frames.count, 0);
  EXPECT_EQ(doc->layers.count, 0);
  ASSERT_EQ(doc->palette.count, 1);
  EXPECT_EQ(doc->palette[0].color[3], 0);
  EXPECT_EQ(doc->color_count, 256);  // 0 reads as 256
}

// A pixel width of 0 makes the reader report a 1:1 ratio even though the height part is 2. Frame
// 0, written with duration 0, takes the header speed of 77.
TEST(AsepriteReader, HeaderFieldsAndFrameDefaults) {
  File f;
  f.pixelW = 0;
  f.pixelH = 2;
  f.colors = 16;
  f.gridX = -3;
  f.speed = 77;
  f.transparent = 5;
  f.AddFrame(0);
  // oldCountOnly makes this frame carry its chunk count only in the old 16-bit field, so the
  // single layer is found only if the reader falls back to that field.
  f.AddFrame(40).oldCountOnly = true;
  f.frames[1].chunks.push_back(Layer("a"));
  auto doc = Load(f.Write());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->pixel_ratio[0], 1);
  EXPECT_EQ(doc->pixel_ratio[1], 1);
  EXPECT_EQ(doc->color_count, 16);
  EXPECT_EQ(doc->grid[0], -3);
  EXPECT_EQ(doc->transparent_index, 5);
  ASSERT_EQ(doc->frames.count, 2);
  EXPECT_EQ(doc->frames[0].duration, 77);  // 0 takes the header speed
  EXPECT_EQ(doc->frames[1].duration, 40);
  EXPECT_EQ(doc->layers.count, 1);  // the old chunk count was used
}

TEST(AsepriteReader, BrokenChunksAndFrames) {
  struct Case {
    const char* name;
    std::function<void(File&)> make;
    const char* error;  // empty: loads
  };
  // A chunk header is a 32-bit size plus a 16-bit type, so a declared size of 5 is smaller than
  // the header itself, and 600 runs past the frame; both report a broken chunk.
  std::vector<Case> cases = {
      {"chunk of size 5", [](File& f) { f.AddFrame().chunks.push_back(Bytes().u32(5).u16(0x2004).s); },
       "frame 0: broken chunk"},
      {"chunk past the end", [](File& f) { f.AddFrame().chunks.push_back(Bytes().u32(600).u16(0x2004).s); },
       "frame 0: broken chunk"},
      {"frame past the end",
       [](File& f) {
         f.AddFrame();
         // The second frame claims 1000 bytes, far past the end of the written file.
         f.AddFrame().byteCount = 1000;
       },
       "frame 1 is cut short"},
      {"bad frame magic",
       [](File& f) {
         f.AddFrame().byteCount = 18;  // the next header starts 2 bytes early
         f.AddFrame();
       },
       "frame 1: bad frame magic number"},
      // Frames may not overlap: a 199-byte file declaring 65535 frames of 0
      // bytes would otherwise read its one layer chunk 65535 times.
      {"frame under its header",
       [](File& f) {
         // The header claims 65535 frames while only one is written; the declared size check must
         // reject frame 0 before any repetition starts.
         f.frameCount = 65535;
         Frame& frame = f.AddFrame();
         frame.byteCount = 0;
         frame.chunks.push_back(Layer("again"));
       },
       "frame 0: declared size 0 is under its 16-byte header"},
      {"frame ending inside its last chunk",
       [](File& f) {
         Frame& frame = f.AddFrame();
         frame.chunks = {Layer("a"), Layer("b")};
         // Declared size = 16-byte frame header + both chunks − 1, so the frame ends one byte
         // inside chunk "b". A second frame follows, so the bytes exist and only the declared size
         // is at fault.
         frame.byteCount = (int64_t)(16 + frame.chunks[0].size() + frame.chunks[1].size() - 1);
         f.AddFrame();
       },
       "frame 0: declared size ends before its last chunk"},
      {"missing frame", [](File& f) { f.frameCount = 2, f.AddFrame(); }, "frame 1: bad frame magic number"},
      {"fields past the end",
       [](File& f) { f.AddFrame().chunks.push_back(Chunk(0x2018, Bytes().u16(1).zeros(8).u16(0).s)); },
       "frame 0: a chunk is cut short"},
      {"unknown cel kind", [](File& f) { f.AddFrame().chunks.push_back(Chunk(0x2005, CelHead(3, 0, 0, 255, 9).s)); },
       "frame 0: a cel of layer 3 can't be read"},
      {"compressed cel that is not zlib",
       [](File& f) { f.AddFrame().chunks.push_back(Chunk(0x2005, CelHead(1, 0, 0, 255, 2).u16(1).u16(1).raw("xxxx").s)); },
       "frame 0: a cel of layer 1 can't be read"},
      {"compressed cel too short",
       [](File& f) {
         // The cel declares 2×2 pixels but the zlib stream holds only three pixels, so inflation
         // yields too few bytes for the cel.
         f.AddFrame().chunks.push_back(
             Chunk(0x2005, CelHead(0, 0, 0, 255, 2).u16(2).u16(2).raw(Zlib(Fill(3, 1, 2, 3))).s));
       },
       "frame 0: a cel of layer 0 can't be read"},
      {"tileset that does not inflate",
       [](File& f) { f.AddFrame().chunks.push_back(Tileset(0, 2, 2, 2, 2, "grass", Fill(4, 1, 1, 1))); },
       "tileset \"grass\" can't be read"},
      {"unknown chunk types are skipped",
       [](File& f) { f.AddFrame().chunks.push_back(Chunk(0x2017, "whatever")); }, ""},
  };
  // Each case runs on a fresh File, and the error must match exactly; the empty string means the
  // file must load.
  for (const Case& c : cases) {
    File f;
    c.make(f);
    Ase_Load_Result r = Ase_Load(f.Write());
    EXPECT_EQ(r.error, c.error) << c.name;
    // A document must come back exactly when no error is expected, never both or neither.
    EXPECT_EQ(r.doc != nullptr, std::string(c.error).empty()) << c.name;
  }
}

TEST(AsepriteReader, ChunksAndFramesRepositionToTheirDeclaredEnds) {
  File f;
  // A cel-extra chunk declared as its header alone: its fields read on into
  // the next chunk, which still starts at the declared end.
  f.AddFrame().chunks = {Bytes().u32(6).u16(0x2006).s, Layer("after")};
  // Frame 1 ends after bytes no chunk reads; frame 2 starts behind them.
  Frame& second = f.AddFrame();
  // The extra bytes sit inside frame 1's declared size after its last chunk; the reader must skip
  // them and start frame 2 at the declared end.
  second.chunks = {Layer("kept")};
  second.extra = "garbage!!";
  f.AddFrame().chunks = {Layer("last")};
  auto doc = Load(f.Write());
  ASSERT_TRUE(doc);
  // Three layers prove that the header-only cel-extra chunk did not swallow "after", and that the
  // garbage did not hide "last".
  ASSERT_EQ(doc->layers.count, 3);
  EXPECT_EQ(S(doc->layers[0].name), "after");
  EXPECT_EQ(S(doc->layers[2].name), "last");
}

// With only the layer-opacity flag set, a background layer is forced to Normal at 255 despite its
// blend 3 and opacity 10. "half" keeps 128 and blend 1 reads as Multiply. Groups are not composed,
// so g1's blend 2 and opacity 50 read as Normal at 255.
TEST(AsepriteReader, LayerOpacityBlendAndParents) {
  File f;
  f.flags = 1;  // layer opacity, no composed groups
  f.AddFrame().chunks = {
      Layer("bg", 1 | 8, 0, 0, 3, 10),  // background: normal, 255
      Layer("half", 1, 0, 0, 1, 128),
      Layer("g1", 1, 1, 0, 2, 50),  // group without composed groups: normal, 255
      Layer("in1", 1, 0, 1),
      Layer("g2", 1, 1, 1),
      Layer("in2", 1, 0, 2),
      Layer("lost", 1, 0, 3),  // no group at level 2... g2 is at level 1: parent of level 3 is missing
      Layer("top", 1, 0, 0),
  };
  auto doc = Load(f.Write());
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->layers.count, 8);
  EXPECT_EQ(doc->layers[0].opacity, 255);
  EXPECT_EQ(doc->layers[0].blend, Ase_Blend::Normal);
  EXPECT_EQ(doc->layers[1].opacity, 128);
  EXPECT_EQ(doc->layers[1].blend, Ase_Blend::Multiply);
  EXPECT_EQ(doc->layers[2].opacity, 255);
  EXPECT_EQ(doc->layers[2].blend, Ase_Blend::Normal);
  // Parents come from child levels: in1 and g2 at level 1 point to g1 (index 2), and in2 at level
  // 2 points to g2 (4). "lost" at level 3 and all level-0 layers get -1.
  int64_t parents[] = {-1, -1, -1, 2, 2, 4, -1, -1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(doc->layers[i].parent, parents[i]) << i;

  // Without the opacity flag, "half"'s 128 reads as 255. With composed groups, g's blend 2 is kept
  // and reads as Screen. The UUID flag makes the reader take the 16 trailing bytes, so the last
  // UUID byte is 7.
  f.flags = 2 | 4;  // composed groups and UUIDs, no layer opacity
  std::string uuid(16, '\x07');
  f.frames[0].chunks = {Layer("half", 1, 0, 0, 1, 128, 0, uuid), Layer("g", 1, 1, 0, 2, 50, 0, uuid)};
  doc = Load(f.Write());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->layers[0].opacity, 255);
  EXPECT_EQ(doc->layers[0].uuid.bytes[15], 7);
  EXPECT_EQ(doc->layers[1].blend, Ase_Blend::Screen);
}

// Covers raw, zlib, linked and tilemap cels plus cel-extra. The first cel-extra comes before any
// cel and is ignored, so cel 0 stays imprecise. The later one attaches to the zlib cel before it.
TEST(AsepriteReader, CelsOfEveryKind) {
  File f;
  f.AddFrame().chunks = {
      Layer("a"), Layer("b"), Layer("t", 1, 2, 0, 0, 255, 0),
      CelExtra(1, 1 << 16, 0, 0, 0),  // before any cel: ignored
      CelRaw(0, -1, 2, 1, 1, Fill(1, 9, 8, 7), 200, 3),
      CelZ(1, 0, 0, 2, 1, Fill(2, 5, 5, 5)),
      CelExtra(1, 3 << 15, 1 << 16, 2 << 16, -(1 << 16)),
      CelTiles(2, 0, 0, 2, 1, 32, {0x20000003, 0x00000001}),
  };
  // Frame 1 links layer 1 to frame 0, links layer 0 to frame 5, which is beyond frame 1, and adds
  // an 8-bit tilemap cel whose index mask is 0.
  f.AddFrame().chunks = {CelLinked(1, 0), CelLinked(0, 5), CelTiles(2, 0, 0, 1, 1, 8, {7}, 0)};
  auto doc = Load(f.Write());
  ASSERT_TRUE(doc);
  const Ase_Frame& f0 = doc->frames[0];
  ASSERT_EQ(f0.cels.count, 3);
  EXPECT_EQ(f0.cels[0].x, -1);
  EXPECT_EQ(f0.cels[0].opacity, 200);
  EXPECT_EQ(f0.cels[0].z_index, 3);
  EXPECT_EQ(f0.cels[0].pixels[0], 9);
  EXPECT_FALSE(f0.cels[0].precise);
  // A 2×1 cel at four bytes per pixel gives 8 bytes after inflation.
  EXPECT_EQ(f0.cels[1].pixels.count, 8);
  EXPECT_TRUE(f0.cels[1].precise);
  // The bounds are 16.16 fixed point: 3<<15 is 1.5 and -(1<<16) is -1.0.
  EXPECT_FLOAT_EQ(f0.cels[1].precise_bounds[0], 1.5f);
  EXPECT_FLOAT_EQ(f0.cels[1].precise_bounds[3], -1.0f);
  ASSERT_EQ(f0.cels[2].tiles.count, 2);
  // The 32-bit tile word 0x20000003 reads as index 3 with the x-flip bit set, while 0x00000001 has
  // no flip.
  EXPECT_EQ(f0.cels[2].tiles[0].index, 3u);
  EXPECT_TRUE(f0.cels[2].tiles[0].xflip);
  EXPECT_FALSE(f0.cels[2].tiles[1].xflip);
  const Ase_Frame& f1 = doc->frames[1];
  ASSERT_EQ(f1.cels.count, 3);
  EXPECT_EQ(f1.cels[0].linked, 0);
  // The linked cel points at the same pixel buffer as frame 0's cel rather than a copy.
  EXPECT_EQ(f1.cels[0].pixels.data, f0.cels[1].pixels.data);  // shared, not copied
  EXPECT_EQ(f1.cels[1].w, 0);                                // a later frame: empty
  EXPECT_EQ(f1.cels[2].tiles[0].index, 0u);                  // index mask 0
}

// Each chunk declares dimensions or counts far beyond its data. The reader must fail with the
// listed message and must never ask for 64 KiB or more, as shown by largest_request. For example,
// 65535×65535 at four bytes per pixel would be about 17 GB.
TEST(AsepriteReader, HugeCelsAndWrappingTilesetsFailWithoutLargeAllocations) {
  struct Case {
    const char* name;
    std::string chunk;
    const char* error;
  };
  std::vector<Case> cases = {
      {"compressed 65535x65535 over a few bytes", Chunk(0x2005, CelHead(0, 0, 0, 255, 2).u16(65535).u16(65535).raw(Zlib("abc")).s),
       "frame 0: a cel of layer 0 can't be read"},
      {"compressed 8192x8192 over a few bytes", Chunk(0x2005, CelHead(0, 0, 0, 255, 2).u16(8192).u16(8192).raw(Zlib("abc")).s),
       "frame 0: a cel of layer 0 can't be read"},
      {"raw 65535x65535", Chunk(0x2005, CelHead(0, 0, 0, 255, 0).u16(65535).u16(65535).raw("abcd").s),
       "frame 0: a chunk is cut short"},
      {"tilemap 65535x65535", Chunk(0x2005, CelHead(0, 0, 0, 255, 3).u16(65535).u16(65535).u16(32).zeros(26).raw(Zlib("abcd")).s),
       "frame 0: a cel of layer 0 can't be read"},
      {"tileset whose size wraps", Tileset(0, 2, 0xFFFFFFFF, 65535, 65535, "big", "abc"), "tileset \"big\" can't be read"},
      {"tileset past the cap", Tileset(0, 2, 0x10000, 256, 256, "wide", "abc"), "tileset \"wide\" can't be read"},
      {"mask past the end", Mask(0, 0, 65535, 65535, "m", "x"), "frame 0: a chunk is cut short"},
      {"palette of 4 billion entries", Chunk(0x2019, Bytes().u32(0xFFFFFFFF).u32(0).u32(0).zeros(8).s),
       "frame 0: a chunk is cut short"},
      {"slice with 4 billion keys", Chunk(0x2022, Bytes().u32(0xFFFFFFFF).u32(0).zeros(4).str("s").s),
       "frame 0: a chunk is cut short"},
      {"vector longer than the file",
       UserData(nullptr, nullptr, 1, Bytes().u32(0).u32(1).raw(Prop("v", 0x11, Bytes().u32(0x7FFFFFFF).u16(1).s)).s),
       "frame 0: a chunk is cut short"},
      {"colour profile with a huge ICC", Chunk(0x2007, Bytes().u16(2).u16(0).u32(0).zeros(8).u32(0xFFFFFFF0).s),
       "frame 0: a chunk is cut short"},
  };
  for (const Case& c : cases) {
    File f;
    // Each bad chunk is the only chunk of a single frame, so frame 0 appears in the messages.
    f.AddFrame().chunks = {c.chunk};
    Ase_Load_Result r = Ase_Load(f.Write());
    EXPECT_FALSE(r.doc) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_LT(r.largest_request, 1 << 16) << c.name;
  }
}

// The old 6-bit palette chunk sets entry 1 from 0..63 values. The new palette of size 4 fills
// entries 2 and 3. The old 8-bit chunk after it is ignored. Entry 0 is never set and keeps alpha
// 0.
TEST(AsepriteReader, PalettesOldAndNew) {
  File f;
  f.AddFrame().chunks = {
      OldPalette(0x0011, 1, {63, 0, 32}),  // 6-bit: entry 1
      Palette(4, 2, {{1, 2, 3, 4, "named"}, {5, 6, 7, 8, ""}}),
      OldPalette(0x0004, 0, {200, 200, 200}),  // after a new palette: ignored
  };
  auto doc = Load(f.Write());
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->palette.count, 4);
  EXPECT_EQ(doc->palette[0].color[3], 0);
  EXPECT_EQ(doc->palette[1].color[0], 255);
  // Scaling 6-bit to 8-bit: 32 × 255 / 63 = 8160 / 63 = 129 in integer division, and 63 maps to
  // 255.
  EXPECT_EQ(doc->palette[1].color[2], 32 * 255 / 63);
  EXPECT_EQ(doc->palette[1].color[3], 255);
  EXPECT_EQ(S(doc->palette[2].name), "named");
  EXPECT_EQ(doc->palette[3].color[3], 8);
}

// One frame holds every remaining chunk kind. The tag has direction 2 and its colour preset. The
// first slice key carries centre and pivot. There is a 9×2 mask, one embedded tileset and one
// external tileset. The colour profile has a 4-byte ICC blob.
TEST(AsepriteReader, TagsSlicesMasksTilesetsAndProfiles) {
  File f;
  f.AddFrame().chunks = {
      ExternalFiles({{7, 1, "ext.aseprite"}, {9, 2, "plugin"}}),
      Tags({{0, 2, 2, 3, "run", 10, 20, 30}}),
      Slice("hit", true, true, {{0, 1, -2, 3, 4, 1, 1, 1, 1, 5, 6}, {4, 7, 7, 1, 1, 0, 0, 0, 0, -1, -1}}),
      Mask(-1, 2, 9, 2, "sel", "abcd"),
      Tileset(3, 2 | 4, 2, 2, 1, "tiles", Fill(4, 1, 2, 3)),
      Tileset(4, 1, 0, 8, 8, "outside", "", 7, 12),
      ColorProfile(2, 1, 1 << 15, "icc!"),
  };
  auto doc = Load(f.Write());
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->tags.count, 1);
  const Ase_Tag& tag = doc->tags[0];
  EXPECT_EQ(tag.direction, Ase_Direction::Ping_Pong);
  EXPECT_EQ(tag.repeats, 3);
  EXPECT_TRUE(tag.user.has_color);
  EXPECT_EQ(tag.user.color[2], 30);
  EXPECT_EQ(tag.user.color[3], 255);
  ASSERT_EQ(doc->slices.count, 1);
  ASSERT_EQ(doc->slices[0].keys.count, 2);
  EXPECT_EQ(doc->slices[0].keys[0].y, -2);
  EXPECT_EQ(doc->slices[0].keys[0].pivot[1], 6);
  EXPECT_EQ(doc->slices[0].keys[1].frame, 4);
  ASSERT_EQ(doc->masks.count, 1);
  EXPECT_EQ(doc->masks[0].bits.count, 4);
  // The embedded tileset has two 2×1 tiles of four bytes per pixel, so 16 pixel bytes.
  ASSERT_EQ(doc->tilesets.count, 2);
  EXPECT_EQ(doc->tilesets[0].pixels.count, 16);
  EXPECT_EQ(doc->tilesets[0].base_index, 1);
  // The external tileset refers to external-file id 7, which the ExternalFiles chunk maps to
  // "ext.aseprite".
  EXPECT_TRUE(doc->tilesets[1].external);
  EXPECT_EQ(S(doc->tilesets[1].external_file), "ext.aseprite");
  EXPECT_EQ(doc->tilesets[1].external_id, 12);
  EXPECT_EQ(doc->color_profile.kind, 2);
  // Gamma is 16.16 fixed point, so 1<<15 reads as 0.5.
  EXPECT_FLOAT_EQ(doc->color_profile.gamma, 0.5f);
  EXPECT_EQ(doc->color_profile.icc.count, 4);
  EXPECT_EQ(doc->external_files.count, 2);
}

// A user-data chunk attaches to the chunk just before it; a second one in a row is dropped. Tags
// and tileset tiles are the exceptions: successive records go to tag 0, tag 1, then the tileset,
// tile 0, tile 1 and so on.
TEST(AsepriteUserData, AttachmentFollowsTheChunkBefore) {
  File f;
  f.AddFrame().chunks = {
      UserText("sprite"),
      Layer("a"), UserText("layer a"), UserText("dropped"),
      Tags({{0, 0, 0, 0, "one", 1, 1, 1}, {0, 0, 0, 0, "two", 2, 2, 2}}),
      UserData(nullptr, nullptr), UserText("tag two"), UserText("dropped too"),
      Tileset(0, 0, 2, 1, 1, "ts", ""), UserText("tileset"), UserText("tile 0"), UserText("tile 1"),
      UserText("tile 2"),
      Slice("s", false, false, {}), UserText("slice"),
      CelRaw(0, 0, 0, 1, 1, Fill(1, 1, 1, 1)), UserText("cel"),
  };
  // A palette in a later frame takes no user data, so doc->user.text stays "sprite".
  f.AddFrame().chunks = {Palette(1, 0, {{0, 0, 0, 0, ""}}), UserText("after a later palette")};
  auto doc = Load(f.Write());
  ASSERT_TRUE(doc);
  EXPECT_EQ(S(doc->user.text), "sprite");
  EXPECT_EQ(S(doc->layers[0].user.text), "layer a");
  // The Tags chunk gave tag "one" a colour. The empty user-data record that follows replaces it,
  // so has_color becomes false.
  EXPECT_FALSE(doc->tags[0].user.has_color);  // an empty record replaced the preset
  EXPECT_EQ(S(doc->tags[1].user.text), "tag two");
  EXPECT_EQ(S(doc->tilesets[0].user.text), "tileset");
  // The tileset has two tiles, yet a third tile record is still kept.
  ASSERT_EQ(doc->tilesets[0].tile_user.count, 3);  // may grow past the tile count
  EXPECT_EQ(S(doc->tilesets[0].tile_user[2].text), "tile 2");
  EXPECT_EQ(S(doc->slices[0].user.text), "slice");
  EXPECT_EQ(S(doc->frames[0].cels[0].user.text), "cel");

  File g;
  // In frame 0, user data after a palette becomes the sprite's user data.
  g.AddFrame().chunks = {Palette(1, 0, {{0, 0, 0, 0, ""}}), UserText("frame 0 palette")};
  doc = Load(g.Write());
  ASSERT_TRUE(doc);
  EXPECT_EQ(S(doc->user.text), "frame 0 palette");
}

// Builds one map of 20 properties covering every value type, from bool through UUID. The last "b"
// repeats a name, so it replaces the first and leaves 19 properties.
TEST(AsepriteUserData, PropertyValuesOfEveryType) {
  Bytes props;
  props.raw(Prop("b", 0x01, Bytes().u8(2).s))
      .raw(Prop("i8", 0x02, Bytes().u8(0xFF).s))
      .raw(Prop("u8", 0x03, Bytes().u8(0xFF).s))
      .raw(Prop("i16", 0x04, Bytes().i16(-2).s))
      .raw(Prop("u16", 0x05, Bytes().u16(65535).s))
      .raw(Prop("i32", 0x06, Bytes().u32(0xFFFFFFFF).s))
      .raw(Prop("u32", 0x07, Bytes().u32(0xFFFFFFFF).s))
      .raw(Prop("i64", 0x08, Bytes().u64((uint64_t)-5).s))
      .raw(Prop("u64", 0x09, Bytes().u64(~0ull).s))
      .raw(Prop("fixed", 0x0A, Bytes().u32(0x00018000).s))
      .raw(Prop("float", 0x0B, Bytes().u32(0x3FC00000).s))
      .raw(Prop("double", 0x0C, Bytes().u64(0x4004000000000000ull).s))
      .raw(Prop("str", 0x0D, Bytes().str("hi").s))
      .raw(Prop("pt", 0x0E, Bytes().i32(-1).i32(2).s))
      .raw(Prop("size", 0x0F, Bytes().i32(3).i32(4).s))
      .raw(Prop("rect", 0x10, Bytes().i32(1).i32(2).i32(3).i32(4).s))
      .raw(Prop("vec", 0x11, Bytes().u32(2).u16(0).u16(0x04).i16(-7).u16(0x0D).str("x").s))
      .raw(Prop("map", 0x12, Bytes().u32(1).raw(Prop("inner", 0x05, Bytes().u16(9).s)).s))
      .raw(Prop("uuid", 0x13, std::string(16, '\x01')))
      .raw(Prop("b", 0x01, Bytes().u8(0).s));  // replaces the first "b"
  Bytes maps;
  // Map key 0 holds the plain properties; keys 7 and 8 are extension maps, and the 3 passed to
  // UserData is this map count.
  maps.u32(0).u32(20).raw(props.s);
  maps.u32(7).u32(1).raw(Prop("k", 0x05, Bytes().u16(1).s));
  maps.u32(8).u32(1).raw(Prop("k", 0x05, Bytes().u16(2).s));
  File f;
  f.AddFrame().chunks = {ExternalFiles({{8, 2, "my-extension"}}), Layer("a"), UserData(nullptr, nullptr, 3, maps.s)};
  auto doc = Load(f.Write());
  ASSERT_TRUE(doc);
  const Ase_User_Data& u = doc->layers[0].user;
  ASSERT_EQ(u.properties.count, 19);
  // Looks a property up by name; a missing name records a failure and returns a static default
  // value, so the checks that follow stay valid.
  auto get = [&](const char* name) -> const Ase_Value& {
    for (const Ase_Property& p : u.properties)
      if (p.name == name) return p.value;
    static Ase_Value none;
    ADD_FAILURE() << name;
    return none;
  };
  using K = Ase_Value::Kind;
  EXPECT_EQ(get("b").kind, K::Bool);
  EXPECT_FALSE(get("b").b);
  EXPECT_EQ(get("i8").i, -1);
  EXPECT_EQ(get("u8").i, 255);
  EXPECT_EQ(get("i16").i, -2);
  EXPECT_EQ(get("u16").i, 65535);
  EXPECT_EQ(get("i32").i, -1);
  // u32 still fits the signed field i as 4294967295, but ~0ull does not, so u64 gets its own UInt
  // kind and field u.
  EXPECT_EQ(get("u32").i, 4294967295);
  EXPECT_EQ(get("i64").i, -5);
  EXPECT_EQ(get("u64").kind, K::UInt);
  EXPECT_EQ(get("u64").u, ~0ull);
  // Three encodings of 1.5, 1.5 and 2.5: 16.16 fixed point 0x00018000, IEEE float 0x3FC00000 and
  // IEEE double 0x4004000000000000.
  EXPECT_DOUBLE_EQ(get("fixed").f, 1.5);
  EXPECT_DOUBLE_EQ(get("float").f, 1.5);
  EXPECT_DOUBLE_EQ(get("double").f, 2.5);
  EXPECT_EQ(S(get("str").text), "hi");
  EXPECT_EQ(get("pt").point.x, -1);
  EXPECT_EQ(get("size").size.h, 4);
  EXPECT_EQ(get("rect").rect.w, 3);
  ASSERT_EQ(get("vec").vector.count, 2);
  // The vector's element type 0 means each element carries its own type: an int16 of -7, then a
  // string "x".
  EXPECT_EQ(get("vec").vector[0].i, -7);
  EXPECT_EQ(S(get("vec").vector[1].text), "x");
  ASSERT_EQ(get("map").map.count, 1);
  EXPECT_EQ(get("map").map[0].value.i, 9);
  EXPECT_EQ(get("uuid").uuid.bytes[0], 1);
  ASSERT_EQ(u.extensions.count, 2);
  // Map 7 has no entry in ExternalFiles, so its name falls back to "extension:" plus the key. Map
  // 8 takes the name of external file 8.
  EXPECT_EQ(S(u.extensions[0].name), "extension:7");
  EXPECT_EQ(S(u.extensions[1].name), "my-extension");
}

// Nested maps load up to depth 128; depth 129 and the unknown type 0x77 both fail with the generic
// cut-short message.
TEST(AsepriteUserData, NestingDepthAndUnknownTypes) {
  // A chain of maps: the value at the end is at depth `levels`.
  auto nested = [](int levels) {
    std::string value = Bytes().u16(1).s;  // uint16 leaf
    uint16_t type = 0x05;
    for (int i = 0; i < levels; ++i) {
      // Each pass wraps the previous value in a one-entry map. Only the innermost entry is uint16;
      // after the first pass every wrapper is a map of type 0x12.
      value = Bytes().u32(1).raw(Prop("m", type, value)).s;
      type = 0x12;
    }
    File f;
    f.AddFrame().chunks = {Layer("a"),
                           UserData(nullptr, nullptr, 1, Bytes().u32(0).u32(1).raw(Prop("top", type, value)).s)};
    return f.Write();
  };
  EXPECT_TRUE(Ase_Load(nested(128)).doc);
  EXPECT_EQ(Ase_Load(nested(129)).error, "frame 0: a chunk is cut short");
  File f;
  f.AddFrame().chunks = {UserData(nullptr, nullptr, 1, Bytes().u32(0).u32(1).raw(Prop("odd", 0x77, "")).s)};
  EXPECT_EQ(Ase_Load(f.Write()).error, "frame 0: a chunk is cut short");
}

// A file with every chunk kind, for the mutation test.
std::string RichFile() {
  File f;
  // All three header flags are set (layer opacity, composed groups, UUIDs), so every layer reads
  // its trailing UUID.
  f.flags = 1 | 2 | 4;
  std::string uuid(16, '\x02');
  f.AddFrame().chunks = {
      UserText("doc"),
      Palette(3, 0, {{1, 2, 3, 255, "a"}, {4, 5, 6, 255, ""}, {7, 8, 9, 0, ""}}),
      OldPalette(0x0004, 0, {1, 2, 3}),
      ExternalFiles({{1, 0, "x.aseprite"}}),
      Layer("bg", 1 | 8, 0, 0, 0, 255, 0, uuid),
      Layer("group", 1, 1, 0, 1, 200, 0, uuid),
      Layer("child", 1, 0, 1, 2, 128, 0, uuid),
      Layer("tiles", 1, 2, 0, 0, 255, 0, uuid),
      Tileset(0, 2, 3, 2, 2, "ts", Fill(12, 1, 2, 3)),
      UserText("ts"),
      CelRaw(0, 0, 0, 2, 2, Fill(4, 10, 20, 30)),
      CelZ(2, 1, 1, 3, 3, Fill(9, 200, 100, 50, 128), 255, 1),
      UserData(nullptr, nullptr, 1,
               Bytes().u32(0).u32(2).raw(Prop("n", 0x05, Bytes().u16(3).s))
                   .raw(Prop("v", 0x11, Bytes().u32(1).u16(0x0E).i32(1).i32(2).s)).s),
      CelExtra(1, 0, 0, 1 << 16, 1 << 16),
      CelTiles(3, 0, 0, 2, 2, 32, {1, 2, 0xE0000001, 5}),
      Tags({{0, 1, 2, 2, "pp"}}),
      Slice("s", true, true, {{0, 0, 0, 4, 4, 1, 1, 2, 2, 2, 2}}),
      Mask(0, 0, 4, 4, "m", "abcd"),
      ColorProfile(2, 0, 1 << 16, "icc"),
  };
  f.AddFrame(50).chunks = {CelLinked(0, 0), CelLinked(2, 0), CelRaw(3, 0, 0, 1, 1, Fill(1, 1, 1, 1))};
  return f.Write();
}

// Lists every error text the reader may produce, with numbers as \d+ and tileset names as .*.
// regex_match must cover the whole string, and the static regex is built once.
bool IsReaderMessage(const std::string& error) {
  static const std::regex known(
      "not an Aseprite file \\((too short|bad magic number)\\)|unsupported colour depth -?\\d+|"
      "frame \\d+: (bad frame magic number|broken chunk|a chunk is cut short|a cel of layer \\d+ can't be read|"
      "declared size \\d+ is under its 16-byte header|declared size ends before its last chunk)|"
      "tileset \".*\" can't be read|frame \\d+ is cut short|out of memory");
  return std::regex_match(error, known);
}

// First every prefix shorter than the file is loaded; any failure must carry a known message. Then
// 4000 copies, each with 1 to 4 random bit flips from a fixed seed of 1234, are loaded. The fixed
// seed makes runs repeatable.
TEST(AsepriteReader, EveryTruncationAndSeededByteFlipsLoadOrFailCleanly) {
  std::string rich = RichFile();
  ASSERT_TRUE(Ase_Load(rich).doc);
  for (size_t n = 0; n < rich.size(); ++n) {
    Ase_Load_Result r = Ase_Load(std::string_view(rich).substr(0, n));
    if (!r.doc) {
      EXPECT_TRUE(IsReaderMessage(r.error)) << n << ": " << r.error;
    }
  }
  std::mt19937 random(1234);
  int failed = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string bytes = rich;
    int flips = 1 + (int)(random() % 4);
    for (int k = 0; k < flips; ++k) bytes[random() % bytes.size()] ^= (char)(1 << (random() % 8));
    Ase_Load_Result r = Ase_Load(bytes);
    if (!r.doc) {
      ++failed;
      EXPECT_TRUE(IsReaderMessage(r.error)) << i << ": " << r.error;
      continue;
    }
    // What loads also composes without reading outside its buffers.
    const Ase_Document* doc = r.doc.get();
    // Canvases over 65536 pixels are skipped so that a flipped width or height cannot force a huge
    // buffer.
    if (doc->width * doc->height > 1 << 16) continue;
    std::vector<uint32_t> canvas((size_t)(doc->width * doc->height));
    Ase_Render_Options options;
    // Each frame is composed from parent -1, the top level, onto the same canvas with default
    // options.
    for (int64_t k = 0; k < doc->frames.count; ++k) render_children(doc, k, -1, canvas.data(), &options);
  }
  // Requires that at least one mutation reached an error path, so the message check above was
  // exercised.
  EXPECT_GT(failed, 0);
}
