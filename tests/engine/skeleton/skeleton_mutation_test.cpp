// Damaged skeleton files, made by seeded mutations of the test samples, go
// through loading and posing without reading outside the model or the pose.

#include <gtest/gtest.h>

#include <random>
#include <variant>
#include <vector>
#include <string>

#include "engine/base/arena.h"
#include "engine/skeleton/dragonbones_reader.h"
#include "engine/skeleton/skeleton_draw.h"
#include "engine/skeleton/skeleton_pose.h"
#include "engine/skeleton/spine_reader.h"
#include "tests/engine/skeleton/dragonbones_samples.h"
#include "tests/engine/skeleton/spine_samples.h"

namespace {

// Applies one to four random edits: deleting up to 8 characters, inserting a piece, replacing a
// run of digits and dots with a piece, or copying up to 40 characters from elsewhere; a given
// generator state always yields the same text.
std::string MutateRig(std::string text, std::mt19937& random) {
  static const char* const PIECES[] = {"-1", "40000", "1e30", "-7", "null", "[", "]", "{", "}", ",", "\"", "0",
                                       "\"x\"", "2.5", "\n", ":", "99999999999", "NaN", "true", "[]", "{}"};
  int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits && !text.empty(); ++e) {
    // The loop stops once the text is empty, so the modulo never divides by zero.
    size_t at = random() % text.size();
    switch (random() % 4) {
      case 0: text.erase(at, 1 + random() % 8); break;
      case 1: text.insert(at, PIECES[random() % std::size(PIECES)]); break;
      case 2: {  // a number replaced by another
        // When the character at the position is no digit or dot the run is empty and the replace
        // acts as a plain insert.
        size_t end = at;
        while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
        text.replace(at, end - at, PIECES[random() % std::size(PIECES)]);
        break;
      }
      default: {  // a stretch copied elsewhere
        size_t from = random() % text.size();
        // substr stops at the end of the text, so a copy near the end is shorter than asked.
        text.insert(at, text.substr(from, 1 + random() % 40));
        break;
      }
    }
  }
  return text;
}

// The negative check comes first so the cast to size_t never wraps a negative index into range.
bool Index(int64_t i, size_t count) { return i >= 0 && static_cast<size_t>(i) < count; }

// The model's invariants that posing and drawing rely on.
void ExpectInvariants(const Skeleton_Data* data) {
  size_t bones = data->bones.size(), slots = data->slots.size();
  // Each bone's parent comes before it, or is negative for a root, so parents can be posed before
  // their children in one pass.
  for (size_t i = 0; i < bones; ++i) ASSERT_LT(data->bones[i].parent, static_cast<int64_t>(i));
  // Slot bone 0 is accepted only when the model has no bones at all.
  for (const Skel_Slot& slot : data->slots) ASSERT_TRUE(Index(slot.bone, bones) || (bones == 0 && slot.bone == 0));
  for (const Skel_IK& ik : data->ik) {
    // -1 marks an IK bone or target that is absent; anything else must be a bone index.
    for (int64_t b : ik.bones) ASSERT_TRUE(b == -1 || Index(b, bones));
    ASSERT_TRUE(ik.target == -1 || Index(ik.target, bones));
  }
  for (const Skel_Skin& skin : data->skins) {
    ASSERT_NE(skin.attachments, nullptr);
    for (const auto& [key, attachment] : *skin.attachments) {
      const auto* mesh = std::get_if<Skel_Mesh>(&attachment);
      if (!mesh) continue;
      size_t n = mesh->uvs.size();
      ASSERT_EQ(mesh->triangles.size() % 3, 0u);
      for (uint32_t index : mesh->triangles) ASSERT_LT(index, n);
      // An unweighted mesh has one position per uv; a weighted one has per vertex equal-length
      // lists of bones, offsets and weights.
      if (mesh->bonesOf.empty()) {
        ASSERT_EQ(mesh->vertices.size(), n);
        continue;
      }
      ASSERT_EQ(mesh->bonesOf.size(), n);
      ASSERT_EQ(mesh->offsets.size(), n);
      ASSERT_EQ(mesh->weights.size(), n);
      for (size_t v = 0; v < n; ++v) {
        ASSERT_EQ(mesh->offsets[v].size(), mesh->bonesOf[v].size());
        ASSERT_EQ(mesh->weights[v].size(), mesh->bonesOf[v].size());
        for (int64_t b : mesh->bonesOf[v]) ASSERT_TRUE(Index(b, bones) || (bones == 0 && b == 0));
      }
    }
  }
  for (const Skel_Animation& anim : data->animations) {
    for (const Skel_Timeline& timeline : anim.timelines) {
      // Attachment and colour timelines point at slots, every other kind at bones.
      bool onSlot = timeline.kind == Skel_Timeline_Kind::Attachment || timeline.kind == Skel_Timeline_Kind::Color;
      ASSERT_TRUE(Index(timeline.target, onSlot ? slots : bones));
    }
    for (const Skel_Key& key : anim.drawOrder) {
      // A draw order key is either empty or names one slot index per slot.
      ASSERT_TRUE(key.order.empty() || key.order.size() == slots);
      for (int64_t s : key.order) ASSERT_TRUE(Index(s, slots));
    }
  }
}

// Plays every animation at four times, each applied at full weight and again at half weight at
// half the time, with world transforms computed before and after IK and events gathered over a
// backwards span, then checks draw order, skins every mesh and takes the bounds.
void Pose(const Skeleton_Data* data) {
  std::pmr::memory_resource* heap = std::pmr::new_delete_resource();
  Skeleton_Pose pose;
  Skeleton_PoseInit(&pose, data, heap);
  Skeleton_SetupPose(&pose, data);
  for (size_t a = 0; a < data->animations.size(); ++a) {
    for (float time : {0.0f, 0.3f, 1.0f, 2.6f}) {
      Skeleton_Apply(&pose, data, static_cast<int64_t>(a), time, 1);
      Skeleton_Apply(&pose, data, static_cast<int64_t>(a), time / 2, 0.5f);
      skel_world(&pose, data, {0, 0}, {1, 1});
      Skeleton_SolveIK(&pose, data);
      skel_world(&pose, data, {0, 0}, {1, 1});
      Skeleton_EventsBetween(&data->animations[a], time, time / 3, Temp_Allocator());
    }
  }
  for (int64_t slot : pose.drawOrder) ASSERT_TRUE(Index(slot, data->slots.size()));
  // What drawing computes without a window: every mesh skinned, and the bounds.
  std::vector<Vector2> positions;
  // A default-constructed bone pose is passed as the mesh's own bone.
  Skel_BonePose anyBone;
  for (const Skel_Skin& skin : data->skins) {
    if (!skin.attachments) continue;
    for (const auto& [key, attachment] : *skin.attachments) {
      const auto* mesh = std::get_if<Skel_Mesh>(&attachment);
      if (!mesh) continue;
      // The output is sized to the uv count before skinning, one position per vertex.
      positions.assign(mesh->uvs.size(), Vector2{});
      Skeleton_MeshPositions(*mesh, pose, anyBone, positions);
      for (uint32_t index : mesh->triangles) ASSERT_TRUE(Index(index, mesh->uvs.size()));
    }
  }
  Skeleton_PoseBounds(pose, *data);
  Skeleton_PoseDestroy(&pose, heap);
}

}  // namespace

TEST(SkeletonMutation, DamagedFilesLoadAndPoseSafely) {
  struct Sample {
    std::string_view json, atlas;
    bool dragonbones;
  } samples[] = {{SPINE_38, SPINE_ATLAS, false}, {SPINE_4, SPINE_ATLAS, false}, {DB_SKE, DB_TEX, true}};
  // A fixed seed makes the 2400 rounds repeat exactly, so a reported round number reproduces its
  // input.
  std::mt19937 random(19);
  int loaded = 0, refused = 0;
  for (int round = 0; round < 2400; ++round) {
    // Rounds cycle through the three samples; every fifth round damages the atlas instead of the
    // skeleton file.
    const Sample& sample = samples[round % std::size(samples)];
    std::string json(sample.json), atlas(sample.atlas);
    if (round % 5 == 4) atlas = MutateRig(atlas, random);
    else json = MutateRig(json, random);
    Skeleton_Data* data = nullptr;
    // Dragon Bones rounds alternate between the armature "Knight" and an empty armature name.
    bool ok = sample.dragonbones ? Skeleton_LoadDragonBones(json, atlas, round % 2 ? "Knight" : "", {}, &data)
                                 : Skeleton_LoadSpine(json, atlas, Skel_LoadContext{}, &data);
    if (ok) {
      ASSERT_NE(data, nullptr);
      ++loaded;
      ExpectInvariants(data);
      Pose(data);
      Skeleton_DataDestroy(data, nullptr);
      // An ASSERT inside a helper only leaves that helper, so the fatal flag is checked here to
      // print the damaged file and stop.
      if (HasFatalFailure()) {
        ADD_FAILURE() << "round " << round << ":\n" << json;
        return;
      }
    } else {
      // A refused load must leave the output pointer null.
      ASSERT_EQ(data, nullptr);
      ++refused;
    }
    // The temporary allocator used for events is emptied after every round.
    Temp_FreeAll();
  }
  // The mutations exercise both outcomes.
  EXPECT_GT(loaded, 100);
  EXPECT_GT(refused, 100);
}
