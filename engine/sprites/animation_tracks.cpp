#include "engine/sprites/animation_tracks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <string>

#include <raylib.h>

#include "engine/audio/mixer.h"
#include "engine/base/numbers.h"
#include "engine/core/game.h"
#include "engine/core/signals.h"
#include "engine/project/project_apply.h"
#include "engine/resources/resource_manager.h"
#include "engine/script/script_manager.h"
#include "engine/skeleton/timing_curve.h"

namespace {

void sort_keys(Property_Track* track) {
  if (track->keys.size() < 2) return;
  std::stable_sort(track->keys.begin(), track->keys.end(),
                   [](const Track_Key& a, const Track_Key& b) { return a.frame < b.frame; });
}

Track_Key* key_near(Property_Track* track, float frame) {
  for (Track_Key& key : track->keys) {
    if (std::fabs(key.frame - frame) < TRACK_KEY_EPSILON) return &key;
  }
  return nullptr;
}

// Appends a key and returns it where sorting put it.
Track_Key* insert_key(Property_Track* track, const Track_Key& key) {
  try {
    track->keys.push_back(key);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  sort_keys(track);
  for (Track_Key& k : track->keys) {
    if (k.frame == key.frame) return &k;
  }
  return nullptr;
}

// The node a track writes to: the player for "" and ".", else the node at the
// path relative to the player in the current scene. The path is walked again
// only after the tree or a name has changed since the last walk.
Node* track_target(AnimationPlayerNode* player, GameContext* ctx, Property_Track* track) {
  const std::string_view path = track->target;
  if (path.empty() || path == ".") return player;
  Scene* scene = Script_SceneOf(ctx);
  if (!scene || !scene->manager) return nullptr;
  const uint64_t version = Node_PathsVersion();
  if (track->targetVersion == version && track->targetFrom == player) {
    if (!track->targetNode.ptr) return nullptr;
    if (Node* node = NodeRef_Resolve(&track->targetNode)) return node;
  }
  Node* node = Node_ResolvePath(scene->manager, player, path);
  track->targetFrom = player;
  track->targetNode = node ? NodeRef_Make(node) : NodeRef{};
  track->targetVersion = version;
  return node;
}

const Property_Track* shared_track(const Animation* from, const Property_Track& track) {
  for (const Property_Track& other : from->tracks) {
    if (other.kind == Track_Kind::Property && other.target == track.target && other.property == track.property) {
      return &other;
    }
  }
  return nullptr;
}

// A method key's argument: the frame when empty, else a number, a boolean or the text.
EventValue method_argument(std::string_view arg, int64_t frame) {
  if (arg.empty()) return EventValue{frame};
  double number = 0;
  const char* end = arg.data() + arg.size();
  auto [ptr, ec] = std::from_chars(arg.data(), end, number);
  if (ec == std::errc() && ptr == end) return EventValue{number};
  if (arg == "true") return EventValue{true};
  if (arg == "false") return EventValue{false};
  return EventValue{arg};
}

void play_audio_key(AnimationPlayerNode* player, std::string_view path) {
  GameContext* ctx = player->gameContext;
  if (!ctx || !ctx->game || !IsAudioDeviceReady()) return;
  Mixer_Init();
  ResourceManager* resources = &ctx->game->resourceManager;
  std::string resolved = Project_ResolveAssetPath(ctx, path);
  AudioSound* sound = nullptr;
  if (!resources->loadAudioSound || !resources->loadAudioSound(resources, resolved, &sound) || !sound) return;
  int bus = Audio_BusFor(resources, sound->filePath, "SFX");
  Mixer_PlaySound(sound->pcm, bus, sound, 1, 0, 1);
}

}  // namespace

bool Node_TrackProperty(Node* node, std::string_view name, Node_Property* out) {
  if (name == "position" || name == "scale" || name == "rotation") return Node_BaseProperty(node, name, out);
  return Node_FindProperty(node, name, out);
}

Track_Key* Track_SetKey(Property_Track* track, float frame, const float value[4]) {
  if (!track) return nullptr;
  if (Track_Key* key = key_near(track, frame)) {
    std::copy(value, value + 4, key->value);
    return key;
  }
  Track_Key key;
  key.frame = frame;
  std::copy(value, value + 4, key.value);
  return insert_key(track, key);
}

Track_Key* Track_SetEventKey(Node* owner, Property_Track* track, float frame, std::string_view defaultText) {
  if (!owner || !track) return nullptr;
  std::string_view text = defaultText;
  for (const Track_Key& key : track->keys) {
    if (key.frame < frame && !key.text.empty()) text = key.text;
  }
  text = Node_CopyString(owner, text);
  if (Track_Key* key = key_near(track, frame)) {
    key->text = text;
    return key;
  }
  Track_Key key;
  key.frame = frame;
  key.text = text;
  return insert_key(track, key);
}

namespace {

// The value at x given b, the first key at or after x (the end when none).
bool sample_at(const Track_Key* keys, const Track_Key* end, const Track_Key* b, float x, float out[4]) {
  const Track_Key* pick = b == end ? end - 1 : b == keys || b->frame == x ? b : nullptr;
  if (!pick && !(b[-1].frame <= x)) pick = end - 1;
  if (pick) {
    std::copy(pick->value, pick->value + 4, out);
    return true;
  }
  const Track_Key& a = b[-1];
  float t = (x - a.frame) / std::max(b->frame - a.frame, 0.0001f);
  float e = a.hasCurve ? Curve_Eval(a.curve[0], a.curve[1], a.curve[2], a.curve[3], t) : Ease_Apply(a.ease, t);
  Track_Lerp4(a.value, b->value, e, out);
  return true;
}

const Track_Key* first_at_or_after(const Track_Key* keys, const Track_Key* end, float x) {
  return std::lower_bound(keys, end, x, [](const Track_Key& key, float frame) { return key.frame < frame; });
}

}  // namespace

bool Track_Sample(const Property_Track* track, float x, float out[4]) {
  if (!track || track->keys.empty()) {
    std::fill(out, out + 4, 0.0f);
    return false;
  }
  const Track_Key* keys = track->keys.data();
  const Track_Key* end = keys + track->keys.size();
  // The segment is found by halving, which relies on the ascending order the
  // track keeps: the first key at or after x ends the first segment that
  // holds x. Before the first key that is the first key, after the last key
  // there is none; a key exactly at x gives its own value. Keys out of order
  // (left by hand) still give a value one of their segments blends.
  return sample_at(keys, end, first_at_or_after(keys, end, x), x, out);
}

bool Track_SampleNear(const Property_Track* track, float x, float out[4], uint32_t* hint) {
  if (!track || track->keys.empty()) {
    std::fill(out, out + 4, 0.0f);
    return false;
  }
  const Track_Key* keys = track->keys.data();
  const size_t n = track->keys.size();
  const Track_Key* end = keys + n;
  // Key h is the first at or after x when the key before it is before x and
  // it is not: what the halving finds for ordered keys.
  auto first = [&](size_t h) { return (h == 0 || keys[h - 1].frame < x) && (h == n || !(keys[h].frame < x)); };
  size_t h = *hint;
  if (h > n || !first(h)) {
    if (h < n && first(h + 1)) h += 1;
    else h = size_t(first_at_or_after(keys, end, x) - keys);
  }
  *hint = uint32_t(h);
  return sample_at(keys, end, keys + h, x, out);
}

void AnimationPlayerNode_ApplyTracks(AnimationPlayerNode* player, GameContext* ctx, float frame) {
  Animation* animation = AnimationPlayerNode_GetAnimation(player);
  if (!animation || animation->tracks.empty()) return;
  if (!ctx) ctx = player->gameContext;
  float weight = 1;
  if (player->blendFrom && player->blendTime > 0) {
    weight = std::clamp(player->blendElapsed / player->blendTime, 0.0f, 1.0f);
  }
  bool fading = player->blendFrom && weight < 1;
  for (Property_Track& track : animation->tracks) {
    if (track.kind != Track_Kind::Property || track.keys.empty()) continue;
    Node* target = track_target(player, ctx, &track);
    if (!target) continue;
    if (track.resolvedNode != target || track.resolvedType != target->typeId) {
      track.resolvedNode = nullptr;
      if (!Node_TrackProperty(target, track.property, &track.resolved)) continue;
      track.resolvedNode = target;
      track.resolvedType = target->typeId;
    }
    float value[4];
    if (!Track_SampleNear(&track, frame, value, &track.sampleHint)) continue;
    if (fading) {
      const Property_Track* before = shared_track(player->blendFrom, track);
      float from[4];
      if (before && Track_Sample(before, player->blendFromFrame, from)) {
        Track_Lerp4(from, value, weight, value);
      }
    }
    Track_WriteValue(track.resolved, value);
  }
}

void AnimationPlayerNode_FireEvents(AnimationPlayerNode* player, int64_t frame) {
  Animation* animation = AnimationPlayerNode_GetAnimation(player);
  if (!animation || animation->tracks.empty()) return;
  // Scripts called here may add tracks or keys: walk by index and re-read.
  for (size_t t = 0; t < animation->tracks.size(); ++t) {
    if (animation->tracks[t].kind == Track_Kind::Property) continue;
    for (size_t k = 0; k < animation->tracks[t].keys.size(); ++k) {
      const Property_Track& track = animation->tracks[t];
      const Track_Key key = track.keys[k];
      if (Float_ToInt32Saturated(key.frame) != frame || key.text.empty()) continue;
      if (track.kind == Track_Kind::Audio) {
        play_audio_key(player, key.text);
        continue;
      }
      std::string_view target = track.target;
      Notify(&player->onEvent, player, EventValue{key.text}, player->gameContext);
      if (!Node_IsAlive(player)) return;
      GameContext* ctx = player->gameContext;
      Scene* scene = Script_SceneOf(ctx);
      if (!scene) continue;
      Node* node = target.empty() || target == "." ? player : Node_ResolvePath(scene->manager, player, target);
      if (ctx->scriptManager && node && Node_IsAlive(node)) {
        script_call_method(ctx->scriptManager, node, key.text, method_argument(key.arg, frame), player, false);
        if (!Node_IsAlive(player)) return;
      }
    }
  }
}
