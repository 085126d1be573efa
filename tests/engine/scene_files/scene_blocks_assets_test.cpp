// Asset references in blocks: paths kept without a game or a device, and
// sounds and music loaded through a game's resources.

#include <gtest/gtest.h>

#include "tests/engine/scene_blocks_support.h"
#include "engine/audio/music_node.h"
#include "engine/audio/sound_node.h"
#include "engine/base/json_tree.h"
#include "engine/resources/resource_manager.h"

namespace {

using WorldBlockTest = BlockTest;

TEST_F(WorldBlockTest, AudioPathsStayWithoutADevice) {
  auto* sound = Make<SoundNode>("SoundNode");
  EXPECT_EQ(Write(sound), "{\n}");
  Read(sound, R"({"audio": "sfx/jump.wav"})");
  EXPECT_EQ(sound->audio, nullptr);
  EXPECT_EQ(sound->audioPath, "sfx/jump.wav");
  EXPECT_EQ(RoundTrip(sound, "SoundNode"), "{\n  \"audio\": \"sfx/jump.wav\"\n}");
  auto* music = Make<MusicNode>("MusicNode");
  Read(music, R"({"audio": "music/theme.ogg"})", &ctx);
  EXPECT_EQ(music->audioPath, "music/theme.ogg");
  EXPECT_EQ(RoundTrip(music, "MusicNode"), "{\n  \"audio\": \"music/theme.ogg\"\n}");
  Read(music, R"({"audio": 12})");
  EXPECT_EQ(music->audioPath, "music/theme.ogg");
}

// Asset references survive a read without a game (no window, no audio
// device, nothing loaded) and come back unchanged when written.
TEST_F(WorldBlockTest, AssetPathsSurviveWithoutResources) {
  struct Case {
    const char* type;
    const char* record;
  };
  const Case cases[] = {
      {"TextureNode", R"({"texture": "img/a.png"})"},
      {"FrameAnimationNode", R"({"fps": 8, "loop": false, "frames": ["f/1.png", "missing/2.png"]})"},
      {"AnimationPlayerNode",
       R"({"fps": 12, "animation": "b", "animations": [{"name": "a", "loop": true, "flip_x": false, "flip_y": false, "sheet": "s/sheet.png", "grid": [2, 2], "start": 0, "end": 3}, {"name": "b", "loop": true, "flip_x": false, "flip_y": false, "frames": ["f/x.png", "f/y.png"]}]})"},
      {"SoundNode", R"({"audio": "sfx/hit.wav"})"},
      {"MusicNode", R"({"audio": "music/loop.ogg"})"},
      {"TileMapNode", R"({"tilemap": {"tileset": "tiles/set.png", "tile_size": [16, 16], "map_size": [1, 1], "data": [[1, 0]]}})"},
      {"LdtkLevelNode", R"({"ldtk": {"project": "levels/l.ldtk", "level": "L1"}})"},
  };
  for (const Case& c : cases) {
    Node* node = Node_CreateByTypeName(&scene, c.type, nullptr);
    ASSERT_NE(node, nullptr) << c.type;
    Read(node, c.record);
    const JsonValue* expected = Parse(c.record);
    const JsonValue* written = Parse(Write(node));
    EXPECT_EQ(Json_WriteValue(JsonTree_From(written)), Json_WriteValue(JsonTree_From(expected))) << c.type;
    read_kind_block(node, nullptr, &ctx);  // no record: nothing happens
  }
}

using AudioBlockGameTest = GameBlockTest;

TEST_F(AudioBlockGameTest, SoundAndMusicLoadThroughTheGamesResources) {
  ASSERT_TRUE(WriteWav(dir / "sfx/jump.wav", 2205, 22050, 8000));
  ASSERT_TRUE(WriteWav(dir / "music/theme.wav", 2205, 22050, 100));
  LogCapture log;
  auto* sound = Make<SoundNode>("SoundNode");
  Read(sound, R"({"audio": "sfx/jump.wav"})");
  ASSERT_NE(sound->audio, nullptr);
  EXPECT_EQ(sound->audio->filePath, dir / "sfx/jump.wav");  // resolved in the project folder
  EXPECT_FALSE(sound->audio->pcm.empty());                 // decoded without a device
  EXPECT_EQ(sound->audioPath, "sfx/jump.wav");             // kept as written
  EXPECT_EQ(BlockTest::Write(sound), "{\n  \"audio\": \"sfx/jump.wav\"\n}");

  // A second node shares the sound; reading another file gives the first back.
  auto* other = Make<SoundNode>("SoundNode");
  Read(other, R"({"audio": "sfx/jump.wav"})");
  EXPECT_EQ(other->audio, sound->audio);
  EXPECT_EQ(sound->audio->refCount, 2);
  Read(other, R"({"audio": "music/theme.wav"})");
  EXPECT_EQ(sound->audio->refCount, 1);
  EXPECT_EQ(other->audio->filePath, dir / "music/theme.wav");

  // Music: the file's bytes are kept and decoded without a device, so its
  // length is known.
  auto* music = Make<MusicNode>("MusicNode");
  music->looping = true;
  music->timeLength = 5;
  Read(music, R"({"audio": "music/theme.wav"})");
  ASSERT_NE(music->music, nullptr);
  EXPECT_EQ(music->music->filePath, dir / "music/theme.wav");
  EXPECT_FALSE(music->music->streamData.empty());
  EXPECT_FLOAT_EQ(music->timeLength, 0.1f);
  EXPECT_EQ(music->audioPath, "music/theme.wav");

  // The missing device is reported once for the game, however many nodes.
  EXPECT_EQ(log.Count(LogLevel::Warning, "No audio device"), 1);

  // The nodes give their references back when they go.
  AudioSound* jump = sound->audio;
  AudioMusic* theme = music->music;
  SoundNode_Destroy(sound, ctx());
  EXPECT_EQ(sound->audio, nullptr);
  EXPECT_TRUE(jump->filePath.empty());  // the slot is free again
  MusicNode_Destroy(music, ctx());
  EXPECT_EQ(music->music, nullptr);
  EXPECT_TRUE(theme->filePath.empty());
}

TEST_F(AudioBlockGameTest, AFileThatDoesNotLoadKeepsItsPath) {
  LogCapture log;
  struct Case {
    const char* type;
    const char* message;
  } cases[] = {{"SoundNode", "Sound not found: sfx/none.wav"}, {"MusicNode", "Music not found: sfx/none.wav"}};
  for (const Case& c : cases) {
    Node* node = Node_CreateByTypeName(scene, c.type, nullptr);
    ASSERT_NE(node, nullptr) << c.type;
    Read(node, R"({"audio": "sfx/none.wav"})");
    if (auto* sound = Node_As<SoundNode>(node)) {
      EXPECT_EQ(sound->audio, nullptr);
    }
    if (auto* music = Node_As<MusicNode>(node)) {
      EXPECT_EQ(music->music, nullptr);
    }
    EXPECT_EQ(BlockTest::Write(node), "{\n  \"audio\": \"sfx/none.wav\"\n}") << c.type;
    EXPECT_EQ(log.Count(LogLevel::Error, c.message), 1) << c.type;
  }
  EXPECT_EQ(resources()->audioCount, 0);
  EXPECT_EQ(resources()->musicCount, 0);
}

}  // namespace
