#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/scene_blocks_support.h"
#include "engine/render/camera_node.h"
#include "engine/base/json_tree.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/render/line_node.h"
#include "engine/audio/music_node.h"
#include "engine/render/particle_emitter_node.h"
#include "engine/render/path_node.h"
#include "engine/audio/sound_node.h"
#include "engine/render/tile_map_node.h"
#include "engine/physics/timer_node.h"

namespace {

using WorldBlockTest = BlockTest;

TEST_F(WorldBlockTest, TileMapRoundTripWritesRuns) {
  auto* map = Make<TileMapNode>("TileMapNode");
  map->tileSize[0] = 16;
  map->tileSize[1] = 8;
  map->mapSize[0] = 4;
  map->mapSize[1] = 2;
  TileMapNode_Layout(map);
  map->tiles.assign({3, 3, 3, -1, -1, 7, 7, 2147483647});
  map->tilesetPath = Node_CopyString(map, "tiles/dungeon.png");
  std::string text = RoundTrip(map, "TileMapNode");
  EXPECT_EQ(text,
            "{\n  \"tilemap\": {\"tileset\": \"tiles/dungeon.png\", \"tile_size\": [16, 8], \"map_size\": [4, 2], "
            "\"data\": [[3, 3], [2, -1], [2, 7], [1, 2147483647]]}\n}");

  auto* empty = Make<TileMapNode>("TileMapNode");
  empty->mapSize[0] = 3;
  empty->mapSize[1] = 2;
  EXPECT_EQ(Write(empty),
            "{\n  \"tilemap\": {\"tileset\": \"\", \"tile_size\": [32, 32], \"map_size\": [3, 2], "
            "\"data\": [[6, -1]]}\n}");
}

TEST_F(WorldBlockTest, TileMapReading) {
  auto* map = Make<TileMapNode>("TileMapNode");
  Read(map, R"({"tilemap": {"map_size": [2, 2], "tile_size": [0, 16.9],
                            "data": [[2, 5], "skip", [0, 9], [-4, 9], [3, 7]]}})");
  EXPECT_EQ(map->tileSize[0], 1);
  EXPECT_EQ(map->tileSize[1], 16);
  EXPECT_EQ(map->tiles, (std::pmr::vector<int32_t>{5, 5, 7, 7}));

  // Without "data" every cell is empty, whatever the node held.
  int64_t version = map->cacheVersion;
  Read(map, R"({"tilemap": {}})");
  EXPECT_EQ(map->tiles, (std::pmr::vector<int32_t>{-1, -1, -1, -1}));
  EXPECT_GT(map->cacheVersion, version);
  EXPECT_EQ(map->tileSize[0], 1);  // missing sizes keep the node's

  // Values beyond 32 bits saturate; runs beyond the grid stop at its end.
  Read(map, R"({"tilemap": {"data": [[1, 1e12], [1e300, -1e12], [5, 3]]}})");
  EXPECT_EQ(map->tiles, (std::pmr::vector<int32_t>{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MIN}));
}

TEST_F(WorldBlockTest, TileMapSizeIsCapped) {
  auto* map = Make<TileMapNode>("TileMapNode");
  Read(map, R"({"tilemap": {"map_size": [100000000, 100000000], "data": [[1e18, 4]]}})");
  EXPECT_LE(map->mapSize[0], TILEMAP_MAX_SIDE);
  EXPECT_LE(map->mapSize[1], TILEMAP_MAX_SIDE);
  EXPECT_LE(map->mapSize[0] * map->mapSize[1], TILEMAP_MAX_CELLS);
  EXPECT_EQ((int64_t)map->tiles.size(), map->mapSize[0] * map->mapSize[1]);
  EXPECT_EQ(map->tiles.back(), 4);

  struct Case {
    int64_t width, height, expectWidth, expectHeight;
  };
  const Case cases[] = {
      {INT64_MAX, INT64_MAX, TILEMAP_MAX_SIDE, TILEMAP_MAX_CELLS / TILEMAP_MAX_SIDE},
      {-5, 0, 1, 1},
      {16384, 2, 16384, 2},
      {1, 40000, 1, 16384},
      {5000, 5000, 5000, 3355},
  };
  for (const Case& c : cases) {
    auto* direct = Make<TileMapNode>("TileMapNode");
    direct->mapSize[0] = c.width;
    direct->mapSize[1] = c.height;
    TileMapNode_Layout(direct);
    EXPECT_EQ(direct->mapSize[0], c.expectWidth) << c.width << " x " << c.height;
    EXPECT_EQ(direct->mapSize[1], c.expectHeight) << c.width << " x " << c.height;
    EXPECT_EQ((int64_t)direct->tiles.size(), c.expectWidth * c.expectHeight);
  }
}

TEST_F(WorldBlockTest, ColorRamp) {
  auto* particles = Make<ParticleEmitterNode>("ParticleEmitterNode");
  std::string factory = Write(particles);
  EXPECT_EQ(factory, "{\n  \"color_ramp\": [[0, 255, 230, 100, 255], [0.5, 230, 50, 40, 255], [1, 40, 40, 40, 0]]\n}");
  Read(particles, R"({"color_ramp": []})");
  EXPECT_EQ(Write(particles), factory);

  Read(particles, R"({"color_ramp": [[0.8, 1, 2, 3, 4], [0.2, 300, -5, 7.9, "x"], [0.5, 1, 2, 3], "no"]})");
  ColorRamp& ramp = particles->emitter.colorRamp;
  ASSERT_EQ(ramp.count, 2);
  EXPECT_FLOAT_EQ(ramp.stops[0].position, 0.2f);
  EXPECT_EQ(ramp.stops[0].color.r, 255);
  EXPECT_EQ(ramp.stops[0].color.g, 0);
  EXPECT_EQ(ramp.stops[0].color.b, 7);
  EXPECT_EQ(ramp.stops[0].color.a, 0);
  EXPECT_FLOAT_EQ(ramp.stops[1].position, 0.8f);
  RoundTrip(particles, "ParticleEmitterNode");

  std::string ten = R"({"color_ramp": [)";
  for (int i = 0; i < 10; ++i) ten += std::string(i ? ", " : "") + "[" + std::to_string(0.1 * (9 - i)) + ", 1, 1, 1, 1]";
  Read(particles, ten + "]}");
  EXPECT_EQ(ramp.count, COLOR_RAMP_MAX_STOPS);
  EXPECT_NEAR(ramp.stops[0].position, 0.2f, 1e-6);  // the ninth and tenth stops were left out

  ramp.count = 0;
  EXPECT_EQ(Write(particles), "{\n  \"color_ramp\": []\n}");
}

TEST_F(WorldBlockTest, LinesAndPaths) {
  auto* line = Make<LineNode>("LineNode");
  line->points.assign({Vector2{1.5f, -2}, Vector2{0, 0}, Vector2{1e6f, 3}});
  EXPECT_EQ(RoundTrip(line, "LineNode"), "{\n  \"points\": [[1.5, -2], [0, 0], [1000000, 3]]\n}");
  Read(line, R"({"points": [[1], [2, "y"], "z"]})");
  ASSERT_EQ(line->points.size(), 1u);
  EXPECT_FLOAT_EQ(line->points[0].x, 2);
  line->points.clear();
  EXPECT_EQ(Write(line), "{\n  \"points\": []\n}");

  auto* path = Make<PathNode>("PathNode");
  Read(path, R"({"points": [[10, 20], [1, 2, 3, 4, 5, 6, 7]]})");
  ASSERT_EQ(path->points.size(), 2u);
  EXPECT_FLOAT_EQ(path->points[0].in_.x, 0);
  EXPECT_FLOAT_EQ(path->points[0].out.y, 0);
  EXPECT_FLOAT_EQ(path->points[1].out.y, 6);
  EXPECT_EQ(RoundTrip(path, "PathNode"), "{\n  \"points\": [[10, 20, 0, 0, 0, 0], [1, 2, 3, 4, 5, 6]]\n}");
  Read(path, R"({"points": {}})");
  EXPECT_EQ(path->points.size(), 2u);  // not an array: unchanged
}

TEST_F(WorldBlockTest, CameraStartsAtRestAndTheLastCurrentOneWins) {
  auto* first = Make<CameraNode>("CameraNode");
  auto* second = Make<CameraNode>("CameraNode");
  auto* other = Make<CameraNode>("CameraNode");
  for (CameraNode* camera : {first, second, other}) {
    camera->targetZoom = 2;
    camera->targetPosition = Vector2{100, 50};
  }
  other->isCurrent = false;
  scene.camera = nullptr;
  Read(first, R"({"follow": "../Player"})", &ctx);
  Read(second, "{}", &ctx);
  Read(other, "{}", &ctx);
  EXPECT_EQ(scene.camera, second);
  EXPECT_FLOAT_EQ(first->zoom, 2);
  EXPECT_FLOAT_EQ(first->currentZoom, 2);
  EXPECT_FLOAT_EQ(first->currentPosition.x, 100);
  EXPECT_EQ(first->followTarget, "../Player");
  EXPECT_FALSE(first->followResolved);
  EXPECT_EQ(RoundTrip(first, "CameraNode"), "{\n  \"follow\": \"../Player\"\n}");
  EXPECT_EQ(Write(second), "{\n}");
}

TEST_F(WorldBlockTest, Timer) {
  auto* timer = Make<TimerNode>("TimerNode");
  timer->setDuration(timer, 2.5f);
  timer->running = true;
  timer->loop = true;
  EXPECT_EQ(RoundTrip(timer, "TimerNode"),
            "{\n  \"timer\": {\"duration\": 2.5, \"auto_start\": true, \"loop\": true}\n}");

  Read(timer, R"({"timer": {}})");
  EXPECT_EQ(timer->duration, 1000000000);
  EXPECT_FALSE(timer->running);
  EXPECT_FALSE(timer->loop);

  Read(timer, R"({"timer": {"duration": 1e300}})");
  EXPECT_EQ(timer->duration, INT64_MAX);
  Read(timer, R"({"timer": {"duration": -1e300, "loop": "yes"}})");
  EXPECT_EQ(timer->duration, INT64_MIN);
  EXPECT_FALSE(timer->loop);
  Read(timer, R"({"timer": [5]})");
  EXPECT_EQ(timer->duration, INT64_MIN);  // not an object: unchanged
}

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

TEST_F(WorldBlockTest, LdtkLevel) {
  auto* level = Make<LdtkLevelNode>("LdtkLevelNode");
  EXPECT_EQ(Write(level), "{\n}");
  Read(level, R"({"ldtk": {"project": "levels/world.ldtk", "level": "Level_0"}})");
  EXPECT_EQ(level->projectPath, "levels/world.ldtk");
  EXPECT_EQ(level->levelIdentifier, "Level_0");
  EXPECT_EQ(RoundTrip(level, "LdtkLevelNode"),
            "{\n  \"ldtk\": {\"project\": \"levels/world.ldtk\", \"level\": \"Level_0\"}\n}");

  std::string full =
      "{\n  \"ldtk\": {\"project\": \"w.ldtk\", \"level\": \"A\", \"world\": \"W\", \"world_mode\": true, "
      "\"collision\": [{\"layer\": \"Walls\", \"value\": 2, \"type\": \"one_way\", \"friction\": 0.25, "
      "\"restitution\": 0}], \"entities\": {\"Door\": {\"mode\": \"node\", \"component\": \"door.component.json\"}}, "
      "\"links\": [{\"entity\": \"Lever\", \"field\": \"target\", \"action\": \"signal\", \"signal\": \"pulled\", "
      "\"method\": \"open\"}, {\"entity\": \"Box\", \"field\": \"owner\", \"action\": \"parent_source\"}], "
      "\"layer_visibility\": {\"A\": true, \"B\": false, \"a\": true}}\n}";
  auto* copy = Make<LdtkLevelNode>("LdtkLevelNode");
  Read(copy, full);
  EXPECT_EQ(Write(copy), full);
}

TEST_F(WorldBlockTest, LdtkSettings) {
  auto* level = Make<LdtkLevelNode>("LdtkLevelNode");
  Read(level, R"({"properties": {"collisionLayer": "Walls", "solidValues": "1,2"},
                  "ldtk": {"project": "p.ldtk", "collision": [{"value": 2.9}, 4],
                           "entities": {"Coin": {"mode": "auto", "component": "c.json"}, "Bat": 1},
                           "links": [{"action": "PARENT_SOURCE"}],
                           "layer_visibility": {"Top": "yes", "Bottom": false}}})");
  EXPECT_EQ(level->collisionLayer, "Walls");
  EXPECT_EQ(level->solidValues, "1,2");
  ASSERT_EQ(level->collisionRules.size(), 2u);
  EXPECT_EQ(level->collisionRules[0].value, 2);
  EXPECT_FLOAT_EQ(level->collisionRules[0].friction, 0.5f);
  EXPECT_FLOAT_EQ(level->collisionRules[1].restitution, 0.2f);
  EXPECT_EQ(level->entityMappings.size(), 2u);
  EXPECT_EQ(level->linkRules[0].action, LdtkLinkAction::Signal);
  EXPECT_EQ(level->layerVisibility.size(), 1u);
  std::string text = Write(level);
  EXPECT_FALSE(Has(text, "Coin")) << text;  // Auto mappings are not written
  EXPECT_FALSE(Has(text, "collision_layer")) << text;  // rules replace the older setting

  level->collisionRules.clear();
  text = Write(level);
  EXPECT_TRUE(Has(text, "\"collision_layer\": \"Walls\", \"solid_values\": \"1,2\"")) << text;
  auto* newer = Make<LdtkLevelNode>("LdtkLevelNode");
  Read(newer, R"({"properties": {"collisionLayer": "Old"}, "ldtk": {"collision_layer": "New", "solid_values": ""}})");
  EXPECT_EQ(newer->collisionLayer, "New");
  EXPECT_EQ(newer->solidValues, "1");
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

}  // namespace

namespace {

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
