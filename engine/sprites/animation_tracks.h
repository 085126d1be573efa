#pragma once
// Keyed tracks of an animation: keying values and event texts, sampling a
// property track at a frame, applying the current animation's property
// tracks to their nodes (with the cross-fade from the animation before) and
// firing method and audio keys when a frame is reached.

#include <string_view>

#include "engine/sprites/animation_player_node.h"

// Key spacing: keys closer than this to a frame are that frame's key.
inline constexpr float TRACK_KEY_EPSILON = 0.001f;

// The property an animation track or a tween writes: "position", "scale"
// and "rotation" are the node's local transform, any other name a reflected
// property of the node.
bool Node_TrackProperty(Node* node, std::string_view name, Node_Property* out);

// a + (b - a) * t for four components at once, written with one store (the
// written value is read back as a whole: separate stores would stall that).
inline void Track_Lerp4(const float a[4], const float b[4], float t, float out[4]) {
  typedef float Four __attribute__((vector_size(16)));
  Four va, vb;
  __builtin_memcpy(&va, a, sizeof va);
  __builtin_memcpy(&vb, b, sizeof vb);
  Four r = va + (vb - va) * t;
  __builtin_memcpy(out, &r, sizeof r);
}

// Property_SetTrackValue with the two kinds most animated written in place,
// so that the value can stay in registers on the per-frame paths.
inline void Track_WriteValue(const Node_Property& property, const float value[4]) {
  if (property.ptr && property.kind == Property_Kind::Vec2) {
    *static_cast<Vector2*>(property.ptr) = Vector2{value[0], value[1]};
  } else if (property.ptr && property.kind == Property_Kind::Float && property.typeInfo &&
             property.typeInfo->size == sizeof(float)) {
    *static_cast<float*>(property.ptr) = value[0];
  } else {
    Property_SetTrackValue(property, value);
  }
}

// Replaces the value of the key within TRACK_KEY_EPSILON of `frame` (its
// ease, curve and texts stay), else appends a Linear key and keeps the keys
// ordered. Nil when the key cannot be stored.
Track_Key* Track_SetKey(Property_Track* track, float frame, const float value[4]);
// Keys an event text: the text of the last earlier key that has one, else
// `defaultText`, copied into the node's memory.
Track_Key* Track_SetEventKey(Node* owner, Property_Track* track, float frame, std::string_view defaultText);
// The track's value at a frame: before the first key the first value, after
// the last the last; between two keys the segment's ease (or its bezier
// curve) blends them. False, with zeros, for a track without keys.
bool Track_Sample(const Property_Track* track, float frame, float out[4]);
// Track_Sample that first tries the segment sampled last and the one after
// it (`*hint`, kept per track): playback moves a frame at a time, so the
// search is mostly skipped. The same value as Track_Sample for ordered keys.
bool Track_SampleNear(const Property_Track* track, float frame, float out[4], uint32_t* hint);

// Writes every property track of the current animation at `frame` (an
// offset from its start) to its node and property; during a cross-fade a
// track the animation before shares moves from that animation's value
// towards this one by the fade's progress.
void AnimationPlayerNode_ApplyTracks(AnimationPlayerNode* player, GameContext* ctx, float frame);
