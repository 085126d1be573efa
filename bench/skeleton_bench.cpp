// Skeletons: 100 nodes of 50 bones (30 slots of weighted meshes with 2 to 4
// bones per vertex, keys on every bone, two IK constraints, crossfading every
// half second). Posing (update) and skinning are timed apart without a
// window; the whole frame (update and drawing) is timed in a hidden window
// against a plain rlgl loop sending the same triangles from precomputed
// vertex arrays with the same texture. The frame benchmarks run a fixed
// number of frames after a warm-up, in several rounds, and report the
// smallest round ("_min"); their CPU column is the whole process's (the
// software rasterizer's threads included), which stays steady on a busy
// machine where wall time does not. Loading a generated ~5 MB Spine file is
// timed against RapidJSON parsing the same text. The drawing benchmarks
// need a display (run under xvfb-run) and are skipped without one.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <raylib.h>
#include <rlgl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "bench/bench_window.h"
#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/scene_run.h"
#include "engine/project/asset_manager.h"
#include "engine/skeleton/dragonbones_reader.h"
#include "engine/skeleton/skeleton_draw.h"
#include "engine/skeleton/skeleton_node.h"
#include "engine/skeleton/spine_reader.h"

namespace {

constexpr int SKELETON_W = 1280, SKELETON_H = 720;
constexpr int BONES = 50, SLOTS = 30, NODES = 100, GRID = 4;  // GRID x GRID vertices per mesh

std::string num(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", v);
  return buffer;
}

// One animation keyed on every bone: rotations and translations, some keys
// eased by a curve.
std::string animation_json(int seed) {
  std::string out = "{ \"bones\": {";
  for (int b = 1; b < BONES; ++b) {
    if (b > 1) out += ",";
    out += "\"b" + std::to_string(b) + "\": { \"rotate\": [";
    for (int k = 0; k < 5; ++k) {
      if (k) out += ",";
      out += "{ \"time\": " + num(k * 0.25) + ", \"value\": " + num(((b * 7 + k * 13 + seed) % 40) - 20.0);
      if (k % 2) out += ", \"curve\": [0.25, 0, 0.75, 1]";
      out += " }";
    }
    out += "], \"translate\": [";
    for (int k = 0; k < 3; ++k) {
      if (k) out += ",";
      out += "{ \"time\": " + num(k * 0.5) + ", \"x\": " + num((b + k + seed) % 5) + ", \"y\": " + num(k) + " }";
    }
    out += "] }";
  }
  return out + "} }";
}

// The rig; `extraAnimations` copies of the walk pad the file out.
std::string rig_json(int extraAnimations) {
  std::string out = "{ \"skeleton\": { \"spine\": \"4.1.20\" }, \"bones\": [ { \"name\": \"b0\" }";
  for (int b = 1; b < BONES; ++b) {
    out += ", { \"name\": \"b" + std::to_string(b) + "\", \"parent\": \"b" + std::to_string((b - 1) / 2) +
           "\", \"x\": 12, \"rotation\": " + num((b % 7) * 9.0 - 27) + ", \"length\": 12 }";
  }
  out += "], \"slots\": [";
  for (int s = 0; s < SLOTS; ++s) {
    if (s) out += ",";
    out += "{ \"name\": \"s" + std::to_string(s) + "\", \"bone\": \"b" + std::to_string(s + 1) +
           "\", \"attachment\": \"m\" }";
  }
  out += "], \"ik\": [ { \"name\": \"i1\", \"bones\": [\"b10\", \"b21\"], \"target\": \"b40\" },"
         " { \"name\": \"i2\", \"bones\": [\"b12\", \"b25\"], \"target\": \"b45\", \"mix\": 0.5 } ],";
  out += "\"skins\": [ { \"name\": \"default\", \"attachments\": {";
  for (int s = 0; s < SLOTS; ++s) {
    if (s) out += ",";
    out += "\"s" + std::to_string(s) + "\": { \"m\": { \"type\": \"mesh\", \"path\": \"skin\", \"uvs\": [";
    for (int j = 0; j < GRID * GRID; ++j) {
      out += (j ? "," : "") + num((j % GRID) / (GRID - 1.0)) + "," + num((j / GRID) / (GRID - 1.0));
    }
    out += "], \"triangles\": [";
    bool first = true;
    for (int r = 0; r + 1 < GRID; ++r) {
      for (int c = 0; c + 1 < GRID; ++c) {
        int a = r * GRID + c, b = a + 1, d = a + GRID, e = d + 1;
        for (int i : {a, b, e, e, d, a}) {
          out += (first ? "" : ",") + std::to_string(i);
          first = false;
        }
      }
    }
    out += "], \"vertices\": [";
    for (int j = 0; j < GRID * GRID; ++j) {
      int count = 2 + j % 3;
      out += (j ? "," : "") + std::to_string(count);
      for (int k = 0; k < count; ++k) {
        int bone = (s + 1 + k * 3) % BONES;
        out += "," + std::to_string(bone) + "," + num((j % GRID) * 6.0 - 9) + "," + num((j / GRID) * 6.0 - 9) +
               "," + num(1.0 / count);
      }
    }
    out += "], \"hull\": 12 } }";
  }
  out += "} } ], \"animations\": { \"walk\": " + animation_json(0) + ", \"run\": " + animation_json(5);
  for (int i = 0; i < extraAnimations; ++i) out += ", \"pad" + std::to_string(i) + "\": " + animation_json(i);
  return out + " } }";
}

constexpr std::string_view ATLAS = "\nskin.png\nsize: 64,64\nskin\n  bounds: 0,0,64,64\n";

// Once the display has failed to open, every later round is skipped too: the
// rounds of one benchmark must all run or all be skipped.
bool open_skeleton_window() {
  static bool failed = false;
  if (!failed && !Bench_OpenWindow(SKELETON_W, SKELETON_H, "skeletons")) failed = true;
  return !failed;
}

// 100 skeleton nodes of one rig in a scene of their own.
struct Crowd {
  std::filesystem::path dir;
  Game* game = nullptr;
  Scene* scene = nullptr;
  std::vector<SkeletonNode*> nodes;
  int64_t frame = 0;

  Crowd() {
    Log_SetStderrLevel(LogLevel::Warning);
    SetTraceLogLevel(LOG_WARNING);
    dir = std::filesystem::temp_directory_path() / ("tovek_skeleton_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
      std::FILE* f = std::fopen((dir / "rig.json").c_str(), "wb");
      std::string json = rig_json(0);
      std::fwrite(json.data(), 1, json.size(), f);
      std::fclose(f);
      f = std::fopen((dir / "rig.atlas").c_str(), "wb");
      std::fwrite(ATLAS.data(), 1, ATLAS.size(), f);
      std::fclose(f);
    }
    Image image = GenImageGradientLinear(64, 64, 45, Color{255, 200, 120, 255}, Color{60, 90, 200, 255});
    ExportImage(image, (dir / "skin.png").c_str());
    UnloadImage(image);
    game = new Game();
    InitializeGame(game);
    AssetManager_SetProjectDir(&game->assetManager, dir.string());
    scene = GameCreateScene(game, "crowd", true, nullptr);
    GameRun(game, 0);
    for (int i = 0; i < NODES; ++i) {
      SkeletonNode* node = SkeletonNode_Create(scene, "Skeleton", scene->rootNode);
      node->file = Node_CopyString(node, "rig.json");
      node->animation = Node_CopyString(node, i % 2 ? "walk" : "run");
      node->position = Vector2{64.0f + (i % 10) * 120.0f, 40.0f + (i / 10) * 68.0f};
      node->scale = Vector2{0.5f, 0.5f};
      nodes.push_back(node);
    }
    GameRun(game, 0);  // ready: loads once, plays the animation
  }
  ~Crowd() {
    GameTerminate(game);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Every half second each node crossfades to its other animation.
  void Crossfade() {
    if (++frame % 30 != 0) return;
    for (SkeletonNode* node : nodes) SkeletonNode_Play(node, node->animation == "walk" ? "run" : "walk", true, -1);
  }
  void Update() {
    Crossfade();
    for (SkeletonNode* node : nodes) SkeletonNode_Update(node, &game->gameContext, 1.0f / 60);
    Temp_FreeAll();
  }
};

void BM_SkeletonPosing(benchmark::State& state) {
  Crowd crowd;
  for (auto _ : state) crowd.Update();
}
BENCHMARK(BM_SkeletonPosing)->Unit(benchmark::kMillisecond);

// Each drawn mesh of a node with its slot's bone.
std::vector<std::pair<const Skel_Mesh*, int64_t>> meshes_of(const SkeletonNode* node) {
  std::vector<std::pair<const Skel_Mesh*, int64_t>> out;
  const Skeleton_Data& data = *node->data;
  for (size_t s = 0; s < data.slots.size(); ++s) {
    char key[24];
    std::snprintf(key, sizeof key, "%zu/m", s);
    auto found = data.skins[0].attachments->find(key);
    if (found == data.skins[0].attachments->end()) continue;
    if (const auto* mesh = std::get_if<Skel_Mesh>(&found->second)) out.emplace_back(mesh, data.slots[s].bone);
  }
  return out;
}

void BM_SkeletonSkinning(benchmark::State& state) {
  Crowd crowd;
  crowd.Update();
  std::vector<Vector2> positions(GRID * GRID);
  std::vector<std::vector<std::pair<const Skel_Mesh*, int64_t>>> meshes;
  for (SkeletonNode* node : crowd.nodes) meshes.push_back(meshes_of(node));
  for (auto _ : state) {
    for (size_t n = 0; n < crowd.nodes.size(); ++n) {
      const Skeleton_Pose& pose = crowd.nodes[n]->pose;
      for (const auto& [mesh, bone] : meshes[n]) {
        Skeleton_MeshPositions(*mesh, pose, pose.bones[bone], positions);
        benchmark::DoNotOptimize(positions.data());
      }
    }
  }
}
BENCHMARK(BM_SkeletonSkinning)->Unit(benchmark::kMillisecond);

// Each frame benchmark: WARMUP_FRAMES untimed frames, then ROUNDS rounds of
// ROUND_FRAMES frames (each round in a fresh window and crowd).
constexpr int WARMUP_FRAMES = 30, ROUND_FRAMES = 60, ROUNDS = 5;

double smallest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

#define FRAME_BENCHMARK(fn)                        \
  BENCHMARK(fn)                                    \
      ->Unit(benchmark::kMillisecond)              \
      ->Iterations(ROUND_FRAMES)                   \
      ->Repetitions(ROUNDS)                        \
      ->MeasureProcessCPUTime()                    \
      ->ComputeStatistics("min", smallest)         \
      ->DisplayAggregatesOnly(true)

// Frames of the crowd's scene; `drawn` false leaves the skeletons posed by
// their update but not drawn, which is what the scene costs around drawing.
void run_frames(benchmark::State& state, bool drawn) {
  if (!open_skeleton_window()) {
    state.SkipWithError("no display");
    return;
  }
  {
    Crowd crowd;
    if (!drawn) {
      for (SkeletonNode* node : crowd.nodes) node->render = nullptr;
    }
    auto frame = [&crowd] {
      Temp_FreeAll();  // as the game loop does at the start of each frame
      crowd.Crossfade();
      BeginDrawing();
      ClearBackground(BLACK);
      RunScene(crowd.scene, &crowd.game->gameContext, 1.0f / 60);
      EndDrawing();
    };
    for (int i = 0; i < WARMUP_FRAMES; ++i) frame();
    for (auto _ : state) frame();
  }
  CloseWindow();
}

void BM_SkeletonFrame(benchmark::State& state) { run_frames(state, true); }
FRAME_BENCHMARK(BM_SkeletonFrame);

void BM_SkeletonHiddenSceneFrame(benchmark::State& state) { run_frames(state, false); }
FRAME_BENCHMARK(BM_SkeletonHiddenSceneFrame);

// The same triangles, already skinned, placed and wound to face the viewer,
// sent to rlgl one by one with the same texture.
void BM_SkeletonPlainRlglFrame(benchmark::State& state) {
  if (!open_skeleton_window()) {
    state.SkipWithError("no display");
    return;
  }
  struct Vertex {
    float u, v, x, y;
  };
  std::vector<Vertex> vertices;
  Texture2D texture{};
  {
    Crowd crowd;
    crowd.Update();
    texture = LoadTexture((crowd.dir / "skin.png").c_str());
    std::vector<Vector2> positions(GRID * GRID);
    // Triangles the pose turned over are stored the other way round, as the
    // skeleton's own drawing sends them, so culling drops none of them and
    // both loops draw the same pixels.
    const Matrix projection = rlGetMatrixProjection();
    const float facing = projection.m0 * projection.m5 - projection.m4 * projection.m1;
    for (SkeletonNode* node : crowd.nodes) {
      for (const auto& [mesh, bone] : meshes_of(node)) {
        Skeleton_MeshPositions(*mesh, node->pose, node->pose.bones[bone], positions);
        for (size_t t = 0; t + 2 < mesh->triangles.size(); t += 3) {
          uint32_t corners[3] = {mesh->triangles[t], mesh->triangles[t + 1], mesh->triangles[t + 2]};
          const Vector2 a = positions[corners[0]], b = positions[corners[1]], c = positions[corners[2]];
          if (((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) * facing < 0) std::swap(corners[1], corners[2]);
          for (uint32_t index : corners) {
            Vector2 p = positions[index];
            vertices.push_back(Vertex{mesh->uvs[index][0], mesh->uvs[index][1],
                                      node->position.x + p.x * node->scale.x, node->position.y + p.y * node->scale.y});
          }
        }
      }
    }
  }
  auto frame = [&] {
    BeginDrawing();
    ClearBackground(BLACK);
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
      rlCheckRenderBatchLimit(3);
      rlBegin(RL_TRIANGLES);
      rlSetTexture(texture.id);
      rlColor4ub(255, 255, 255, 255);
      for (size_t k = i; k < i + 3; ++k) {
        rlTexCoord2f(vertices[k].u, vertices[k].v);
        rlVertex2f(vertices[k].x, vertices[k].y);
      }
      rlEnd();
    }
    rlSetTexture(0);
    EndDrawing();
  };
  for (int i = 0; i < WARMUP_FRAMES; ++i) frame();
  for (auto _ : state) frame();
  UnloadTexture(texture);
  CloseWindow();
}
FRAME_BENCHMARK(BM_SkeletonPlainRlglFrame);

// About 5 MB: the rig padded with animations.
const std::string& big_rig() {
  static const std::string text = [] {
    size_t base = rig_json(0).size(), each = animation_json(0).size() + 12;
    return rig_json(static_cast<int>((5 * 1024 * 1024 - base) / each + 1));
  }();
  return text;
}

void BM_SkeletonLoadSpine(benchmark::State& state) {
  const std::string& text = big_rig();
  size_t arena = 0;
  for (auto _ : state) {
    Skeleton_Data* data = nullptr;
    Skeleton_LoadSpine(text, ATLAS, Skel_LoadContext{}, &data);
    if (data) arena = Arena_Used(&data->arena);
    Skeleton_DataDestroy(data, nullptr);
    Temp_FreeAll();
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
  state.counters["arena_bytes"] = (double)arena;
}
BENCHMARK(BM_SkeletonLoadSpine)->Unit(benchmark::kMillisecond);

void BM_SkeletonParseRapidJson(benchmark::State& state) {
  const std::string& text = big_rig();
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(doc.IsObject());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_SkeletonParseRapidJson)->Unit(benchmark::kMillisecond);

// Rigs of state.range(0) bones in one chain (each the parent of the next),
// a slot on every bone and an animation turning every bone and colouring
// every slot: the readers' name look-ups for parents, slots and timelines
// should cost the same per bone at any size.
std::string many_bones_spine(int bones) {
  std::string bonesText, slots, boneLines, slotLines;
  for (int i = 0; i < bones; ++i) {
    std::string name = "bone" + std::to_string(i);
    bonesText += (i ? ",{\"name\":\"" : "{\"name\":\"") + name + "\"" +
                 (i ? ",\"parent\":\"bone" + std::to_string(i - 1) + "\"" : std::string()) + ",\"length\":10}";
    slots += (i ? ",{\"name\":\"slot" : "{\"name\":\"slot") + std::to_string(i) + "\",\"bone\":\"" + name + "\"}";
    boneLines += (i ? ",\"" : "\"") + name + "\":{\"rotate\":[{\"time\":0,\"angle\":0},{\"time\":1,\"angle\":10}]}";
    slotLines += (i ? ",\"slot" : "\"slot") + std::to_string(i) + "\":{\"color\":[{\"time\":0,\"color\":\"ffffffff\"}]}";
  }
  return "{\"skeleton\":{\"spine\":\"3.8.99\"},\"bones\":[" + bonesText + "],\"slots\":[" + slots +
         "],\"animations\":{\"wave\":{\"bones\":{" + boneLines + "},\"slots\":{" + slotLines + "}}}}";
}

std::string many_bones_dragonbones(int bones) {
  std::string bonesText, slots, boneLines, slotLines;
  for (int i = 0; i < bones; ++i) {
    std::string name = "bone" + std::to_string(i);
    bonesText += (i ? ",{\"name\":\"" : "{\"name\":\"") + name + "\"" +
                 (i ? ",\"parent\":\"bone" + std::to_string(i - 1) + "\"" : std::string()) + "}";
    slots += (i ? ",{\"name\":\"slot" : "{\"name\":\"slot") + std::to_string(i) + "\",\"parent\":\"" + name + "\"}";
    boneLines += (i ? ",{\"name\":\"" : "{\"name\":\"") + name +
                 "\",\"rotateFrame\":[{\"duration\":10,\"rotate\":0},{\"duration\":0,\"rotate\":10}]}";
    slotLines += (i ? ",{\"name\":\"slot" : "{\"name\":\"slot") + std::to_string(i) +
                 "\",\"colorFrame\":[{\"duration\":0}]}";
  }
  return "{\"frameRate\":24,\"armature\":[{\"name\":\"rig\",\"bone\":[" + bonesText + "],\"slot\":[" + slots +
         "],\"skin\":[{\"slot\":[]}],\"animation\":[{\"name\":\"wave\",\"bone\":[" + boneLines +
         "],\"slot\":[" + slotLines + "]}]}]}";
}

// Loads the text again and again with one of the readers.
template <typename Load>
void load_many_bones(benchmark::State& state, const std::string& text, Load load) {
  for (auto _ : state) {
    Skeleton_Data* data = nullptr;
    if (!load(text, &data)) state.SkipWithError("not read");
    Skeleton_DataDestroy(data, nullptr);
    Temp_FreeAll();
  }
}

void BM_SkeletonLoadManyBonesSpine(benchmark::State& state) {
  load_many_bones(state, many_bones_spine((int)state.range(0)), [](const std::string& text, Skeleton_Data** out) {
    return Skeleton_LoadSpine(text, "", Skel_LoadContext{}, out);
  });
}
BENCHMARK(BM_SkeletonLoadManyBonesSpine)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SkeletonLoadManyBonesDragonBones(benchmark::State& state) {
  load_many_bones(state, many_bones_dragonbones((int)state.range(0)), [](const std::string& text, Skeleton_Data** out) {
    return Skeleton_LoadDragonBones(text, "", "", Skel_LoadContext{}, out);
  });
}
BENCHMARK(BM_SkeletonLoadManyBonesDragonBones)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
