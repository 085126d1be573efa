/*
 * Computes skeleton poses. It resets bones and slots to the setup pose, samples animation
 * timelines and blends them in by weight, builds each bone's world matrix from the parents down,
 * and runs one- and two-bone IK. Each bone and slot loop is clamped to what both the pose and the
 * data hold, and targets outside that range are skipped. Callers run SetupPose, then Apply for
 * each animation, then skel_world. IK reads world values and writes local rotations, so skel_world
 * must run again after it.
 */
#include "engine/skeleton/skeleton_pose.h"

#include <algorithm>
#include <cmath>

#include "engine/skeleton/timing_curve.h"

namespace {

constexpr float POSE_DEG = 0.017453292f;
constexpr float RAD = 57.29578f;

// The bones both the pose and the model have (a failed pose allocation leaves
// the pose shorter than the model).
size_t bone_count(const Skeleton_Pose* pose, const Skeleton_Data* data) {
  return std::min(pose->bones.size(), data->bones.size());
}

size_t slot_count(const Skeleton_Pose* pose, const Skeleton_Data* data) {
  // The slot count is the shortest of the three per-slot pose arrays and the model's slot list.
  return std::min({pose->attachments.size(), pose->colors.size(), pose->drawOrder.size(), data->slots.size()});
}

bool valid_bone(const Skeleton_Pose* pose, const Skeleton_Data* data, int64_t bone) {
  return bone >= 0 && static_cast<size_t>(bone) < bone_count(pose, data);
}

float world_rotation(const Skel_BonePose& bone) { return std::atan2(bone.c, bone.a) * RAD; }

float parent_world_rotation(const Skeleton_Pose* pose, const Skeleton_Data* data, int64_t bone) {
  int64_t parent = data->bones[bone].parent;
  // Only a parent earlier in the list counts, matching skel_world, which treats a later parent as
  // none; a root bone gives 0.
  return valid_bone(pose, data, parent) && parent < bone ? world_rotation(pose->bones[parent]) : 0.0f;
}

void setup_draw_order(Skeleton_Pose* pose, size_t slots) {
  for (size_t i = 0; i < slots; ++i) pose->drawOrder[i] = static_cast<int64_t>(i);
}

}  // namespace

// Wraps an angle into -180…180 so that blends take the short way round: 350 becomes -10 and -190
// becomes 170. fmod keeps the sign of d.
float skel_wrap(float d) {
  float r = std::fmod(d, 360.0f);
  if (r > 180) return r - 360;
  if (r < -180) return r + 360;
  return r;
}

void Skeleton_SetupPose(Skeleton_Pose* pose, const Skeleton_Data* data) {
  size_t bones = bone_count(pose, data);
  for (size_t i = 0; i < bones; ++i) {
    const Skel_Bone& setup = data->bones[i];
    Skel_BonePose& bone = pose->bones[i];
    // The six world fields are zeroed here and filled in by skel_world.
    bone = Skel_BonePose{setup.x, setup.y, setup.rotation, setup.scaleX, setup.scaleY, setup.shearX, setup.shearY,
                         0, 0, 0, 0, 0, 0};
  }
  size_t slots = slot_count(pose, data);
  for (size_t i = 0; i < slots; ++i) {
    pose->attachments[i] = data->slots[i].attachment;
    pose->colors[i] = data->slots[i].color;
  }
  setup_draw_order(pose, slots);
}

std::array<float, 4> skel_sample(std::span<const Skel_Key> keys, float t) {
  if (keys.empty()) return {0, 0, 0, 0};
  auto values = [](const Skel_Key& key) { return std::array<float, 4>{key.v[0], key.v[1], key.v[2], key.v[3]}; };
  // Before the first key or after the last, the end key's values hold.
  if (t <= keys.front().time) return values(keys.front());
  if (t >= keys.back().time) return values(keys.back());
  // The first span with keys[i].time <= t < keys[i+1].time.
  size_t i = 0;
  while (i + 1 < keys.size() && !(keys[i].time <= t && t < keys[i + 1].time)) ++i;
  if (i + 1 >= keys.size()) return values(keys.back());
  const Skel_Key& a = keys[i];
  const Skel_Key& b = keys[i + 1];
  // The span length is floored at 1e-6, so two keys at the same time cannot divide by zero. For
  // example, keys at 1 and 3 with t = 2 give u = 0.5.
  float u = (t - a.time) / std::max(b.time - a.time, 1e-6f);
  switch (a.curve.kind) {
    case Skel_Curve_Kind::Bezier: u = Curve_Eval(a.curve.c[0], a.curve.c[1], a.curve.c[2], a.curve.c[3], u); break;
    // A stepped span holds a's values until the next key.
    case Skel_Curve_Kind::Stepped: u = 0; break;
    case Skel_Curve_Kind::Linear: break;
  }
  std::array<float, 4> out;
  for (int k = 0; k < 4; ++k) out[k] = a.v[k] + u * (b.v[k] - a.v[k]);
  return out;
}

void Skeleton_Apply(Skeleton_Pose* pose, const Skeleton_Data* data, int64_t animation, float t, float alpha) {
  if (animation < 0 || static_cast<size_t>(animation) >= data->animations.size()) return;
  const Skel_Animation& anim = data->animations[animation];
  size_t slots = slot_count(pose, data);
  for (const Skel_Timeline& timeline : anim.timelines) {
    bool onSlot = timeline.kind == Skel_Timeline_Kind::Attachment || timeline.kind == Skel_Timeline_Kind::Color;
    if (onSlot ? (timeline.target < 0 || static_cast<size_t>(timeline.target) >= slots)
               : !valid_bone(pose, data, timeline.target)) {
      continue;
    }
    std::array<float, 4> s = skel_sample(timeline.keys, t);
    switch (timeline.kind) {
      case Skel_Timeline_Kind::Rotate: {
        Skel_BonePose& bone = pose->bones[timeline.target];
        const Skel_Bone& setup = data->bones[timeline.target];
        // The rotation moves alpha of the wrapped gap to setup plus the sampled offset. For
        // example, at 170 with a target of -170 the gap is 20, and alpha 0.5 moves it to 180.
        bone.rotation += skel_wrap(setup.rotation + s[0] - bone.rotation) * alpha;
        break;
      }
      case Skel_Timeline_Kind::Translate: {
        Skel_BonePose& bone = pose->bones[timeline.target];
        const Skel_Bone& setup = data->bones[timeline.target];
        bone.x += (setup.x + s[0] - bone.x) * alpha;
        bone.y += (setup.y + s[1] - bone.y) * alpha;
        break;
      }
      case Skel_Timeline_Kind::Scale: {
        Skel_BonePose& bone = pose->bones[timeline.target];
        const Skel_Bone& setup = data->bones[timeline.target];
        // Scale keys multiply the setup scale, while translate and shear keys add to the setup
        // values.
        bone.scaleX += (setup.scaleX * s[0] - bone.scaleX) * alpha;
        bone.scaleY += (setup.scaleY * s[1] - bone.scaleY) * alpha;
        break;
      }
      case Skel_Timeline_Kind::Shear: {
        Skel_BonePose& bone = pose->bones[timeline.target];
        const Skel_Bone& setup = data->bones[timeline.target];
        bone.shearX += (setup.shearX + s[0] - bone.shearX) * alpha;
        bone.shearY += (setup.shearY + s[1] - bone.shearY) * alpha;
        break;
      }
      case Skel_Timeline_Kind::Attachment: {
        // Attachment changes are not blended. They take the last key at or before t, and only when
        // alpha is at least 0.5.
        if (alpha < 0.5f) break;
        const Skel_Key* last = nullptr;
        for (const Skel_Key& key : timeline.keys) {
          if (key.time <= t) last = &key;
        }
        if (last) pose->attachments[timeline.target] = last->name;
        break;
      }
      case Skel_Timeline_Kind::Color: {
        Skel_Color& color = pose->colors[timeline.target];
        // Colour keys are absolute values, not offsets from the setup colour.
        for (int k = 0; k < 4; ++k) color[k] += (s[k] - color[k]) * alpha;
        break;
      }
    }
  }
  if (alpha < 0.5f || anim.drawOrder.empty()) return;
  const Skel_Key* last = nullptr;
  for (const Skel_Key& key : anim.drawOrder) {
    if (key.time <= t) last = &key;
  }
  if (!last) return;
  // A keyed draw order is used only when it has one entry per draw-order position and names only
  // existing slots; otherwise the setup order is restored.
  bool valid = !last->order.empty() && last->order.size() == pose->drawOrder.size();
  for (size_t i = 0; valid && i < last->order.size(); ++i) {
    valid = last->order[i] >= 0 && static_cast<size_t>(last->order[i]) < slots;
  }
  if (valid) {
    std::copy(last->order.begin(), last->order.end(), pose->drawOrder.begin());
  } else {
    setup_draw_order(pose, slots);
  }
}

void skel_world(Skeleton_Pose* pose, const Skeleton_Data* data, Skel_Vec2 origin, Skel_Vec2 scale) {
  size_t bones = bone_count(pose, data);
  for (size_t i = 0; i < bones; ++i) {
    Skel_BonePose& bone = pose->bones[i];
    // The local basis columns (la, lc) and (lb, ld) are the x and y axes. Each is rotated by the
    // rotation plus its shear and scaled, and the y axis sits 90 degrees further round.
    float la = std::cos((bone.rotation + bone.shearX) * POSE_DEG) * bone.scaleX;
    float lc = std::sin((bone.rotation + bone.shearX) * POSE_DEG) * bone.scaleX;
    float lb = std::cos((bone.rotation + 90 + bone.shearY) * POSE_DEG) * bone.scaleY;
    float ld = std::sin((bone.rotation + 90 + bone.shearY) * POSE_DEG) * bone.scaleY;
    int64_t parent = data->bones[i].parent;
    float pa, pb, pc, pd;
    // A parent that breaks the parents-first order is treated as none.
    if (parent < 0 || static_cast<size_t>(parent) >= i) {
      pa = scale[0];
      // For a root bone, the parent matrix is just the given scale, with zero off-diagonal terms.
      pb = -0.0f * scale[1];
      pc = 0.0f * scale[0];
      pd = scale[1];
      bone.wx = origin[0] + pa * bone.x + pb * bone.y;
      bone.wy = origin[1] + pc * bone.x + pd * bone.y;
    } else {
      const Skel_BonePose& up = pose->bones[parent];
      pa = up.a, pb = up.b, pc = up.c, pd = up.d;
      // The origin goes through the parent's full matrix before the inherit flags alter it, so
      // those flags affect only the basis.
      bone.wx = pa * bone.x + pb * bone.y + up.wx;
      bone.wy = pc * bone.x + pd * bone.y + up.wy;
      // Without scale inheritance, each parent column is normalised to length 1, so only rotation
      // passes down; a column of near-zero length is left as it is.
      if (!data->bones[i].inheritScale) {
        float lx = std::sqrt(pa * pa + pc * pc);
        if (lx > 1e-5f) pa /= lx, pc /= lx;
        float ly = std::sqrt(pb * pb + pd * pd);
        if (ly > 1e-5f) pb /= ly, pd /= ly;
      }
      // Without rotation inheritance, the parent basis becomes the identity, which drops the
      // parent's rotation and scale alike.
      if (!data->bones[i].inheritRotation) pa = 1, pb = 0, pc = 0, pd = 1;
    }
    bone.a = pa * la + pb * lc;
    bone.b = pa * lb + pb * ld;
    bone.c = pc * la + pd * lc;
    bone.d = pc * lb + pd * ld;
  }
}

void Skeleton_SolveIK(Skeleton_Pose* pose, const Skeleton_Data* data) {
  for (const Skel_IK& ik : data->ik) {
    // A constraint is skipped when its mix is not positive (NaN included) or when it has no target
    // or no bones.
    if (!(ik.mix > 0) || ik.target < 0 || ik.bones.empty()) continue;
    if (!valid_bone(pose, data, ik.target)) continue;
    float tx = pose->bones[ik.target].wx, ty = pose->bones[ik.target].wy;
    if (ik.bones.size() == 1) {
      int64_t b = ik.bones[0];
      if (!valid_bone(pose, data, b)) continue;
      Skel_BonePose& bone = pose->bones[b];
      float aim = std::atan2(ty - bone.wy, tx - bone.wx) * RAD;
      // With one bone, the bone turns so its world x axis points at the target. The parent's world
      // rotation and the shear are subtracted to get a local rotation, and mix scales the turn.
      bone.rotation += ik.mix * skel_wrap(aim - parent_world_rotation(pose, data, b) - bone.shearX - bone.rotation);
      continue;
    }
    int64_t p = ik.bones[0], k = ik.bones[1];
    if (!valid_bone(pose, data, p) || !valid_bone(pose, data, k)) continue;
    Skel_BonePose& parent = pose->bones[p];
    Skel_BonePose& child = pose->bones[k];
    // l1 is the parent-to-child distance in world units, and l2 is the child's length scaled by
    // its world x scale. If either is near zero, the constraint is skipped.
    float l1 = std::hypot(child.x, child.y) * std::hypot(parent.a, parent.c);
    if (!(l1 >= 1e-4f)) continue;
    float l2 = std::hypot(child.a, child.c) * data->bones[k].length;
    if (!(l2 >= 1e-4f)) continue;
    float dx = tx - parent.wx, dy = ty - parent.wy;
    float dist = std::max(std::hypot(dx, dy), 1e-4f);
    // A target out of reach is pulled in to just short of full extension, which keeps the cosine
    // ratios in range.
    float d = std::min(dist, l1 + l2 - 1e-4f);
    float bend = ik.bendPositive ? 1.0f : -1.0f;
    // By the law of cosines, A is the angle at the parent between the target line and the upper
    // bone, and B is the angle at the joint. bend picks the side the joint folds to.
    float A = std::acos(std::clamp((l1 * l1 + d * d - l2 * l2) / (2 * l1 * d), -1.0f, 1.0f));
    float B = std::acos(std::clamp((l1 * l1 + l2 * l2 - d * d) / (2 * l1 * l2), -1.0f, 1.0f));
    float off = std::atan2(child.y, child.x) * RAD;
    float parentTurn =
        std::atan2(dy, dx) * RAD - A * RAD * bend - parent_world_rotation(pose, data, p) - off - parent.rotation;
    parent.rotation += ik.mix * skel_wrap(parentTurn);
    // off accounts for the child not lying on the parent's x axis.
    child.rotation += ik.mix * skel_wrap(off + bend * (180 - B * RAD) - child.rotation);
  }
}

std::pmr::vector<Skel_Key> Skeleton_EventsBetween(const Skel_Animation* animation, float prev, float cur,
                                                  std::pmr::memory_resource* memory) {
  std::pmr::vector<Skel_Key> out(memory);
  if (!animation) return out;
  for (const Skel_Key& key : animation->events) {
    // Forward, this takes keys in (prev, cur]. Backward, after a wrap, it takes keys after prev or
    // at or before cur; for example, prev 1.8 and cur 0.2 take 1.9 and 0.1. prev == cur takes
    // none.
    bool crossed = cur >= prev ? (prev < key.time && key.time <= cur) : (key.time > prev || key.time <= cur);
    if (crossed) out.push_back(key);
  }
  return out;
}
