// The Animation tab's per-frame work.
//   BM_AnimationPanelFrame/{Panel,Peer}: one GUI frame of the tab (headless,
//     draw lists only) for a frame-list animation of 500 and 5,000 frames with
//     20 property tracks of 50 keys, the timeline scrolled to the middle,
//     against a bare GUI loop drawing the same visible thumbnails, frame
//     numbers and key diamonds. Goal: panel <= 1.5x peer and under 2 ms; the
//     5,000-frame case costs no more than the 500-frame one.
//   BM_PlaybackStep/{Apply,Peer}: one playback step (the 20 tracks sampled and
//     written) against writing the same 20 values with Property_SetTrackValue
//     into properties found beforehand. Goal: apply <= 2x peer.
//   BM_PlaybackStep/SamplePeer: the work a step needs (segment, ease, blend,
//     write) as a plain loop over plain arrays of the same keys.

#include <benchmark/benchmark.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_headless_gui.h"
#include "editor/panels/animation_panel.h"
#include "editor/shell/editor_state.h"
#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/scene_files/node_property.h"
#include "engine/sprites/animation_tracks.h"
#include "engine/sprites/ease.h"

namespace {

constexpr int TRACKS = 20;
constexpr int KEYS = 50;
constexpr float VIEW_W = 1400, VIEW_H = 700;

// A player with one frame-list animation of `frames` frames (all sharing one
// texture record with a GPU id, so thumbnails are drawn) and 20 position
// tracks on children C0..C19 with 50 keys each, spread over the frames.
struct PanelScene {
  explicit PanelScene(int frames) {
    Log_SetStderrLevel(LogLevel::Warning);
    InitializeScene(&scene);
    ctx.scene = &scene;
    texture.gpu.id = 1;
    texture.gpu.width = texture.gpu.height = 32;
    texture.refs = 1 << 30;
    player = Node_As<AnimationPlayerNode>(Node_CreateByTypeName(&scene, "AnimationPlayerNode", nullptr));
    Node_SetName(player, "Hero");
    ProcessNodeQueues(scene.manager, &ctx);
    for (int t = 0; t < TRACKS; ++t) {
      Node* child = CreateNode<Node>(scene.manager);
      Node_SetName(child, "C" + std::to_string(t));
      SceneAddNode(&scene, child, player);
      ProcessNodeQueues(scene.manager, &ctx);
    }
    animation = AnimationPlayerNode_AddFrameAnimation(player, nullptr, "walk", {}, true);
    for (int f = 0; f < frames; ++f) {
      animation->frames.push_back(&texture);
      animation->framePaths.push_back("textures/f.png");
    }
    animation->endFrame = frames - 1;
    for (int t = 0; t < TRACKS; ++t) {
      Property_Track* track = Animation_AddTrack(player, animation, "C" + std::to_string(t), "position");
      for (int k = 0; k < KEYS; ++k) {
        const float v[4] = {float(k * 3 + t), float(k), 0, 0};
        Track_Key* key = Track_SetKey(track, float(k) * float(frames - 1) / float(KEYS - 1), v);
        key->ease = Ease(k % 25);
      }
    }
    state.scene = &scene;
    state.history.ctx = &ctx;
    state.selected = player;
    state.selection = {player};
    Temp_FreeAll();
  }
  Scene scene;
  GameContext ctx;
  EditorState state;
  SharedTexture texture;
  AnimationPlayerNode* player = nullptr;
  FrameAnimation* animation = nullptr;
};

PanelScene& scene_of(int frames) {
  static PanelScene small(500), large(5000);
  return frames == 500 ? small : large;
}

struct Gui {
  Gui() { Bench_HeadlessGui(1600, 900); }
};

float middle_scroll(int frames) { return std::max(0.0f, 34.0f * float(frames) / 2 - VIEW_W / 2); }

void panel_frame(PanelScene& s, float scroll) {
  ImGui::NewFrame();
  // The timeline child keeps its scroll at the middle.
  for (ImGuiWindow* window : GImGui->Windows) {
    if (std::strstr(window->Name, "##anim_timeline")) ImGui::SetScrollX(window, scroll);
  }
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(VIEW_W, VIEW_H));
  ImGui::Begin("Animation");
  AnimationPanel_Render(&s.state);
  ImGui::End();
  ImGui::Render();
}

void BM_PanelFrame(benchmark::State& bench) {
  static Gui gui;
  const int frames = int(bench.range(0));
  PanelScene& s = scene_of(frames);
  const float scroll = middle_scroll(frames);
  for (int i = 0; i < 3; ++i) panel_frame(s, scroll);  // windows and scroll settle
  int vertices = 0;
  for (auto _ : bench) {
    panel_frame(s, scroll);
    vertices = ImGui::GetDrawData()->TotalVtxCount;
    benchmark::DoNotOptimize(vertices);
  }
  bench.counters["vertices"] = vertices;
  animPanel = Anim_Panel_State{};
}
BENCHMARK(BM_PanelFrame)->Name("BM_AnimationPanelFrame/Panel")->ArgName("frames")->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The same visible content drawn by hand: header numbers and ticks, the
// thumbnails in view and the diamonds of the keys in view.
void peer_frame(PanelScene& s, float scroll) {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(VIEW_W, VIEW_H));
  ImGui::Begin("Peer");
  ImGui::BeginChild("##timeline", ImVec2(VIEW_W - 208, VIEW_H - 60));
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float X0 = o.x - scroll + 190;
  const int64_t n = int64_t(s.animation->frames.size());
  const int64_t first = std::max<int64_t>(int64_t(scroll / 34) - 1, 0);
  const int64_t last = std::min<int64_t>(int64_t((scroll + VIEW_W - 208 - 190) / 34) + 2, n);
  char number[16];
  for (int64_t c = first; c < last; ++c) {
    const float x = X0 + 34 * float(c);
    if (c % 5 == 0) {
      std::snprintf(number, sizeof number, "%d", int(c + 1));
      list->AddText(ImVec2(x + 4, o.y + 3), IM_COL32_WHITE, number);
    }
    list->AddLine(ImVec2(x, o.y + 14), ImVec2(x, o.y + 20), IM_COL32(255, 255, 255, 30));
    list->AddRectFilled(ImVec2(x + 1, o.y + 20), ImVec2(x + 33, o.y + 60), IM_COL32(40, 40, 40, 255), 4);
    list->AddImage(ImTextureRef(ImTextureID(s.texture.gpu.id)), ImVec2(x + 3, o.y + 22), ImVec2(x + 31, o.y + 58));
  }
  for (int t = 0; t < TRACKS; ++t) {
    const float y = o.y + 64 + 30 * float(t) + 14;
    for (const Track_Key& key : s.animation->tracks[size_t(t)].keys) {
      const float x = X0 + 34 * key.frame + 17;
      if (x < o.x + 178 || x > o.x + VIEW_W) continue;
      list->AddQuadFilled(ImVec2(x, y - 6), ImVec2(x + 6, y), ImVec2(x, y + 6), ImVec2(x - 6, y), IM_COL32(255, 200, 80, 255));
    }
  }
  ImGui::EndChild();
  ImGui::End();
  ImGui::Render();
}

void BM_PanelPeer(benchmark::State& bench) {
  static Gui gui;
  const int frames = int(bench.range(0));
  PanelScene& s = scene_of(frames);
  const float scroll = middle_scroll(frames);
  peer_frame(s, scroll);
  int vertices = 0;
  for (auto _ : bench) {
    peer_frame(s, scroll);
    vertices = ImGui::GetDrawData()->TotalVtxCount;
    benchmark::DoNotOptimize(vertices);
  }
  bench.counters["vertices"] = vertices;
}
BENCHMARK(BM_PanelPeer)->Name("BM_AnimationPanelFrame/Peer")->ArgName("frames")->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_PlaybackApply(benchmark::State& bench) {
  PanelScene& s = scene_of(500);
  float frame = 0;
  for (auto _ : bench) {
    AnimationPlayerNode_ApplyTracks(s.player, &s.ctx, frame);
    frame = frame >= 498 ? 0 : frame + 1;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlaybackApply)->Name("BM_PlaybackStep/Apply")->Unit(benchmark::kNanosecond);

void BM_PlaybackPeer(benchmark::State& bench) {
  PanelScene& s = scene_of(500);
  std::vector<Node_Property> properties(TRACKS);
  for (int t = 0; t < TRACKS; ++t) Node_TrackProperty(s.player->children[t], "position", &properties[size_t(t)]);
  float value[4] = {1, 2, 0, 0};
  for (auto _ : bench) {
    for (const Node_Property& p : properties) Property_SetTrackValue(p, value);
    value[0] += 1;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlaybackPeer)->Name("BM_PlaybackStep/Peer")->Unit(benchmark::kNanosecond);

// The work a playback step needs, as a plain loop: per track, the segment
// holding the frame (found from the last one), its ease, the blend of the two
// keys and the write, over the same keys copied into plain arrays.
void BM_PlaybackSamplePeer(benchmark::State& bench) {
  PanelScene& s = scene_of(500);
  struct Key {
    float frame;
    float value[4];
    Ease ease;
  };
  struct Track {
    std::vector<Key> keys;
    Node_Property property;
    size_t at = 0;
  };
  std::vector<Track> tracks(TRACKS);
  for (int t = 0; t < TRACKS; ++t) {
    Track& track = tracks[size_t(t)];
    for (const Track_Key& k : s.animation->tracks[size_t(t)].keys)
      track.keys.push_back({k.frame, {k.value[0], k.value[1], k.value[2], k.value[3]}, k.ease});
    Node_TrackProperty(s.player->children[t], "position", &track.property);
  }
  float frame = 0;
  for (auto _ : bench) {
    for (Track& track : tracks) {
      const std::vector<Key>& keys = track.keys;
      if (track.at >= keys.size() || keys[track.at].frame > frame) track.at = 0;
      while (track.at + 1 < keys.size() && keys[track.at + 1].frame <= frame) ++track.at;
      const Key& a = keys[track.at];
      float value[4];
      if (track.at + 1 >= keys.size() || frame <= a.frame) {
        std::copy(a.value, a.value + 4, value);
      } else {
        const Key& b = keys[track.at + 1];
        Track_Lerp4(a.value, b.value, Ease_Apply(a.ease, (frame - a.frame) / (b.frame - a.frame)), value);
      }
      Property_SetTrackValue(track.property, value);
    }
    frame = frame >= 498 ? 0 : frame + 1;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlaybackSamplePeer)->Name("BM_PlaybackStep/SamplePeer")->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
