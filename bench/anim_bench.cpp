// Animation update cost per frame: animation players with keyed property
// tracks and tweens, each against a hand-written loop that eases the same
// values into fields resolved beforehand. A 60 Hz frame is 16.7 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/ticker.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/animation_tracks.h"
#include "engine/sprites/tween.h"

namespace {

constexpr int PLAYERS = 1000;
// Keys per track; the sheet clip also spans frames 0 to ANIM_KEYS - 1, so one frame index picks
// one key in every track.
constexpr int ANIM_KEYS = 100;
// One 60 Hz update, in seconds; BM_AnimationPlayers turns it into about 16,666,666 ns of clock per
// iteration.
constexpr float ANIM_DT = 1.0f / 60;
// The order matters: the tracks are added in this order, so the hand version pairs PROPERTIES[t]
// with a->tracks[t].
constexpr const char* PROPERTIES[] = {"position", "scale", "rotation", "ySortOffset", "fps"};
// Must equal the number of PROPERTIES, since HandPlayer::tracks is sized by it and indexed with
// the same t.
constexpr int TRACKS = 5;

// Nanoseconds returned by the clock installed with Time_SetClock; it is a global so the lambda
// needs no capture.
int64_t clock_now = 0;

// A loaded scene and its context, torn down at the end.
struct BenchScene {
  BenchScene() {
    InitializeScene(&scene);
    Scene_Load(&scene, &ctx);
  }
  // The scene is terminated before temporary memory is freed.
  ~BenchScene() {
    TerminateScene(nullptr, &scene);
    Temp_FreeAll();
  }
  Scene scene;
  GameContext ctx;
};

struct Players {
  explicit Players(BenchScene& s) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-100, 100);
    for (int p = 0; p < PLAYERS; ++p) {
      auto* player = static_cast<AnimationPlayerNode*>(Node_CreateByTypeName(&s.scene, "AnimationPlayerNode", nullptr));
      Animation* a =
          AnimationPlayerNode_AddSheetAnimation(player, nullptr, "loop", "", ANIM_KEYS, 1, 0, ANIM_KEYS - 1, true);
      for (const char* property : PROPERTIES) Animation_AddTrack(player, a, ".", property);
      // Each track gets 100 keys at whole frames with random x and y, and the eases cycle through
      // 25 values, key k using k % 25.
      for (Property_Track& track : a->tracks) {
        for (int k = 0; k < ANIM_KEYS; ++k) {
          const float v[4] = {value(random), value(random), 0, 0};
          Track_Key* key = Track_SetKey(&track, (float)k, v);
          key->ease = (Ease)(k % 25);
        }
      }
      players.push_back(player);
    }
    // The created nodes are processed before any player is started.
    ProcessNodeQueues(s.scene.manager, &s.ctx);
    for (size_t p = 0; p < players.size(); ++p) {
      AnimationPlayerNode_Start(players[p]);
      // For example, player 250 starts at frame 50, so the players are not all sampling the same
      // key.
      players[p]->currentFrame = (int64_t)(p % ANIM_KEYS);  // spread over the clip
    }
  }
  std::vector<AnimationPlayerNode*> players;
};

// The same clips sampled by hand into fields found once.
struct HandTrack {
  float* field;
  int components;
  const Track_Key* keys;
  size_t count;
};
struct HandPlayer {
  HandTrack tracks[TRACKS];
  int64_t frame;
  int phase;  // updates since the last frame step
};

// upper_bound finds the first key after x; before the first key or past the last, the end key is
// copied, otherwise the pair around x is eased. With whole-frame keys and x = 42, a is key 42 and
// the fraction is 0.
void sample_into(const HandTrack& t, float x) {
  const Track_Key* end = t.keys + t.count;
  const Track_Key* b = std::upper_bound(t.keys, end, x, [](float f, const Track_Key& k) { return f < k.frame; });
  float v[4];
  if (b == t.keys) {
    std::copy(t.keys[0].value, t.keys[0].value + 4, v);
  } else if (b == end) {
    std::copy(end[-1].value, end[-1].value + 4, v);
  } else {
    const Track_Key& a = b[-1];
    float e = Ease_Apply(a.ease, (x - a.frame) / std::max(b->frame - a.frame, 0.0001f));
    for (int c = 0; c < 4; ++c) v[c] = a.value[c] + (b->value[c] - a.value[c]) * e;
  }
  // Only the property's own floats are written: two for a Vec2, one otherwise.
  for (int c = 0; c < t.components; ++c) t.field[c] = v[c];
}

void BM_AnimationPlayers(benchmark::State& state) {
  // A fake clock, so each iteration looks like exactly one 60 Hz frame to the players; it is
  // removed before returning.
  Time_SetClock([] { return clock_now; });
  BenchScene s;
  Players players(s);
  for (auto _ : state) {
    clock_now += (int64_t)(ANIM_DT * 1e9f);
    for (AnimationPlayerNode* player : players.players) AnimationPlayerNode_Update(player, &s.ctx, ANIM_DT);
  }
  Time_SetClock(nullptr);
  state.SetItemsProcessed(state.iterations() * PLAYERS * TRACKS);
}
BENCHMARK(BM_AnimationPlayers)->Unit(benchmark::kMicrosecond);

void BM_AnimationPlayersByHand(benchmark::State& state) {
  BenchScene s;
  Players players(s);
  std::vector<HandPlayer> hand;
  for (AnimationPlayerNode* player : players.players) {
    HandPlayer h{};
    Animation* a = player->animations[0];
    for (int t = 0; t < TRACKS; ++t) {
      Node_Property property;
      Node_TrackProperty(player, PROPERTIES[t], &property);
      // The field pointer is read from the resolved property once, so the loop below does no
      // lookups.
      h.tracks[t] = HandTrack{static_cast<float*>(property.ptr), property.kind == Property_Kind::Vec2 ? 2 : 1,
                              a->tracks[(size_t)t].keys.data(), a->tracks[(size_t)t].keys.size()};
    }
    h.frame = player->currentFrame;
    hand.push_back(h);
  }
  for (auto _ : state) {
    for (HandPlayer& h : hand) {
      // Five updates per frame step, and frame 99 wraps to 0, matching a looping 100-frame clip.
      if (++h.phase == 5) {  // 12 frames per second at 60 updates
        h.phase = 0;
        h.frame = h.frame + 1 < ANIM_KEYS ? h.frame + 1 : 0;
      }
      for (const HandTrack& t : h.tracks) sample_into(t, (float)h.frame);
    }
    // Keeps the writes into the node fields from being dropped as unused.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * PLAYERS * TRACKS);
}
BENCHMARK(BM_AnimationPlayersByHand)->Unit(benchmark::kMicrosecond);

// Tweens of positions that run for ever, back and forth.
void BM_Tweens(benchmark::State& state) {
  const int count = (int)state.range(0);
  BenchScene s;
  Tween_State tweens;
  for (int i = 0; i < count; ++i) {
    Node* node = Node_CreateByTypeName(&s.scene, "Node", nullptr);
    const float to[4] = {(float)i, 100, 0, 0};
    // Node i is tweened to x = i, y = 100, and the eases cycle with i % 25.
    Tween_To(&tweens, node, "position", to, 1.0f + (float)(i % 7), (Ease)(i % 25), 0, -1, true, 0);
  }
  ProcessNodeQueues(s.scene.manager, &s.ctx);
  for (auto _ : state) Tween_Update(&tweens, nullptr, ANIM_DT);
  Tween_Destroy(&tweens);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Tweens)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

struct HandTween {
  Vector2* field;
  float from[2], to[2];
  float elapsed, duration;
  Ease ease;
  bool reversed;
};

void BM_TweensByHand(benchmark::State& state) {
  const int count = (int)state.range(0);
  BenchScene s;
  std::vector<HandTween> tweens;
  for (int i = 0; i < count; ++i) {
    Node* node = Node_CreateByTypeName(&s.scene, "Node", nullptr);
    // Goes from (0, 0) to (i, 100) over 1 + i % 7 seconds; for example, node 2 takes 3 s, 180
    // updates per direction.
    tweens.push_back(HandTween{&node->position, {0, 0}, {(float)i, 100}, 0, 1.0f + (float)(i % 7), (Ease)(i % 25), false});
  }
  ProcessNodeQueues(s.scene.manager, &s.ctx);
  for (auto _ : state) {
    for (HandTween& t : tweens) {
      t.elapsed += ANIM_DT;
      // The ease is applied before the wrap check, so the last update of a leg reaches the end
      // value and the direction then flips with elapsed reset to 0.
      float e = Ease_Apply(t.ease, t.elapsed / t.duration);
      const float* a = t.reversed ? t.to : t.from;
      const float* b = t.reversed ? t.from : t.to;
      *t.field = Vector2{a[0] + (b[0] - a[0]) * e, a[1] + (b[1] - a[1]) * e};
      if (t.elapsed >= t.duration) {
        t.elapsed = 0;
        t.reversed = !t.reversed;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TweensByHand)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
