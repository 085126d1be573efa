/*
 * Loads the sample DragonBones skeleton and atlas into Skeleton_Data and checks what the reader
 * builds from them: which armature is chosen, bones, slots, IK chains, region and mesh
 * attachments, animation timelines with their curves, events, and name look-ups. Each test
 * constructs LoadedDB, which runs one load in its constructor and frees it in its destructor, so
 * the data lives exactly as long as the test's scope. Expected numbers are traced from the JSON in
 * dragonbones_samples.h.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/arena.h"
#include "engine/skeleton/dragonbones_reader.h"
#include "tests/engine/skeleton/dragonbones_samples.h"
#include "tests/engine/skeleton/skeleton_names_check.h"

namespace {

// ok is the loader's return value; on failure the tests expect data to stay nullptr.
struct LoadedDB {
  Skeleton_Data* data = nullptr;
  bool ok = false;
  LoadedDB(std::string_view armature, std::string_view ske = DB_SKE, std::string_view tex = DB_TEX) {
    ok = Skeleton_LoadDragonBones(ske, tex, armature, Skel_LoadContext{}, &data);
  }
  // Runs at scope end, so each loop iteration in the armature test frees its broken load before
  // the next one starts.
  ~LoadedDB() {
    Skeleton_DataDestroy(data, nullptr);
    Temp_FreeAll();
  }
  // Keys are "slot index/display name", as in "1/head"; only the first skin is searched and a
  // missing key gives nullptr. It dereferences data, so call it only after ok was checked.
  const Skel_Attachment* Find(std::string_view key) const {
    auto found = data->skins[0].attachments->find(key);
    return found == data->skins[0].attachments->end() ? nullptr : &found->second;
  }
};

}  // namespace

TEST(DragonBonesReader, ChoosesTheArmatureByName) {
  LoadedDB knight("Knight");
  ASSERT_TRUE(knight.ok);
  EXPECT_EQ(knight.data->name, "Knight");
  // Knight has no frameRate of its own, so 24 is expected here, while Dragon keeps its own 30.
  EXPECT_EQ(knight.data->fps, 24);  // the file's frame rate of 0 is no divisor
  // An empty armature name selects the file's first armature.
  LoadedDB first("");
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.data->name, "Dragon");
  EXPECT_EQ(first.data->fps, 30);
  // Not an object, an array, a non-array "armature", an element that is not an object, and
  // truncated JSON: each must fail and leave data null.
  for (std::string_view bad : {"{}", "[]", "{\"armature\": 3}", "{\"armature\": [5]}", "{\"armature\": ["}) {
    LoadedDB broken("", bad);
    EXPECT_FALSE(broken.ok) << bad;
    EXPECT_EQ(broken.data, nullptr);
  }
  LoadedDB missing("Wizard");
  EXPECT_FALSE(missing.ok);
}

TEST(DragonBonesReader, BonesSlotsAndIK) {
  LoadedDB loaded("Knight");
  ASSERT_TRUE(loaded.ok);
  const Skeleton_Data* data = loaded.data;
  // arm's transform has skX 30, skY 10 and scX 2; rotation takes skY (10) and shearY is skX minus
  // skY (30 - 10 = 20).
  const Skel_Bone& arm = data->bones[1];
  EXPECT_EQ(arm.parent, 0);
  EXPECT_EQ(arm.x, 5);
  EXPECT_EQ(arm.y, 6);  // y-down already
  EXPECT_EQ(arm.rotation, 10);
  EXPECT_EQ(arm.shearY, 20);
  EXPECT_EQ(arm.scaleX, 2);
  EXPECT_FALSE(data->bones[2].inheritRotation);
  // A slot without color is opaque white; aM 50 becomes alpha 0.5, and blendMode "add" sets
  // additive.
  EXPECT_EQ(data->slots[0].color, (Skel_Color{1, 1, 1, 1}));
  EXPECT_EQ(data->slots[1].color, (Skel_Color{1, 1, 1, 0.5f}));
  EXPECT_TRUE(data->slots[1].additive);
  // weapon's parent "nobody" is unknown, so it falls back to bone 0.
  EXPECT_EQ(data->slots[2].bone, 0);
  EXPECT_EQ(data->slots[0].attachment, "skin");  // displayIndex 1
  EXPECT_EQ(data->slots[1].attachment, "head");
  EXPECT_EQ(data->slots[2].attachment, "");  // beyond its displays
  // reach names hand (2) with chain 1, so its parent arm (1) joins the chain; solo names root,
  // whose weight 0.5 becomes mix.
  ASSERT_EQ(data->ik.size(), 2u);
  EXPECT_EQ(List(data->ik[0].bones), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(data->ik[0].target, 3);
  EXPECT_TRUE(data->ik[0].bendPositive);
  EXPECT_EQ(List(data->ik[1].bones), (std::vector<int64_t>{0}));  // a root has no chain
  EXPECT_EQ(data->ik[1].mix, 0.5f);
  EXPECT_FALSE(data->ik[1].bendPositive);
}

TEST(DragonBonesReader, ImagesAndMeshes) {
  LoadedDB loaded("Knight");
  ASSERT_TRUE(loaded.ok);
  const auto* head = std::get_if<Skel_Region>(loaded.Find("1/head"));
  ASSERT_NE(head, nullptr);
  EXPECT_FLOAT_EQ(head->x, 1 - 3);  // trimmed: moved by (25 + 4 - 32, 30 + 2 - 32)
  EXPECT_FLOAT_EQ(head->y, 2 + 0);
  // The width is the atlas's trimmed 50, not the frame width 64.
  EXPECT_EQ(head->width, 50);
  // plain has no SubTexture, and sword's display has type "armature".
  EXPECT_EQ(loaded.Find("0/plain"), nullptr);   // no region
  EXPECT_EQ(loaded.Find("2/sword"), nullptr);   // a type not read
  const auto* mesh = std::get_if<Skel_Mesh>(loaded.Find("0/skin"));
  ASSERT_NE(mesh, nullptr);
  EXPECT_TRUE(mesh->rotated);
  EXPECT_EQ(mesh->uv[2], 20);  // rotated: 40 x 20 stored 20 x 40
  EXPECT_EQ(mesh->uv[3], 40);
  // Of the triangles [0,1,2], [2,1,-1] and [0,1,70000], only the first has every index within the
  // three vertices.
  EXPECT_EQ(List(mesh->triangles), (std::vector<uint32_t>{0, 1, 2}));
  ASSERT_EQ(mesh->bonesOf.size(), 3u);
  EXPECT_EQ(List(mesh->bonesOf[0]), (std::vector<int64_t>{1, 3}));  // 99 clamped to the last bone
  // Vertex 0 at (110, 0) in skeleton space; bone 1 sits at (100, 0); bone 99's
  // pose scales by 2.
  EXPECT_EQ(List(mesh->offsets[0]), (std::vector<Skel_Vec2>{{10, 0}, {55, 0}}));
  // Vertex 1 has count 1 with bone 99, weight 1, so it too lands on bone 3.
  EXPECT_EQ(List(mesh->bonesOf[1]), (std::vector<int64_t>{3}));
  EXPECT_EQ(List(mesh->weights[1]), (std::vector<float>{1}));
  // A count of 400 with one pair left reads that pair only.
  EXPECT_EQ(List(mesh->bonesOf[2]), (std::vector<int64_t>{1}));
  // One bone means one offset for that vertex.
  EXPECT_EQ(mesh->offsets[2].size(), 1u);
}

TEST(DragonBonesReader, FramesCurvesAndEvents) {
  LoadedDB loaded("Knight");
  ASSERT_TRUE(loaded.ok);
  ASSERT_EQ(loaded.data->animations.size(), 2u);
  const Skel_Animation& walk = loaded.data->animations[0];
  EXPECT_FLOAT_EQ(walk.duration, 0.5f);  // 12 frames at 24 per second
  // Three arm timelines, then body's display and color timelines.
  ASSERT_EQ(walk.timelines.size(), 5u);
  const auto& rotate = walk.timelines[1].keys;  // translate, rotate, scale in that order
  EXPECT_EQ(walk.timelines[0].kind, Skel_Timeline_Kind::Translate);
  EXPECT_EQ(walk.timelines[1].kind, Skel_Timeline_Kind::Rotate);
  ASSERT_EQ(rotate.size(), 6u);
  // Six rotateFrame entries give six keys; the first key's value is its rotate 10.
  EXPECT_EQ(rotate[0].v[0], 10);
  // The second key starts after the first frame's 6 frames: 6 / 24 = 0.25 s.
  EXPECT_FLOAT_EQ(rotate[1].time, 0.25f);
  using C = Skel_Curve_Kind;
  // tweenEasing null gives Stepped, 0 gives Linear, 2 and -1 give Bezier with the control values
  // checked; the six-value curve yields 0.5 and 0.6 in c[2] and c[3]; the final empty frame is
  // Stepped.
  EXPECT_EQ(rotate[0].curve.kind, C::Stepped);
  EXPECT_EQ(rotate[1].curve.kind, C::Linear);
  EXPECT_EQ(rotate[2].curve.kind, C::Bezier);
  EXPECT_EQ(rotate[2].curve.c[2], 0.58f);
  EXPECT_EQ(rotate[3].curve.c[0], 0.42f);
  EXPECT_EQ(rotate[4].curve.kind, C::Bezier);
  EXPECT_EQ(rotate[4].curve.c[2], 0.5f);
  EXPECT_EQ(rotate[4].curve.c[3], 0.6f);
  EXPECT_EQ(rotate[5].curve.kind, C::Stepped);
  // An empty scaleFrame reads as scale 1.
  EXPECT_EQ(walk.timelines[2].keys[0].v[0], 1);
  // displayFrame value -1 clears the attachment, 1 picks "skin", and 9 is beyond body's two
  // displays.
  const auto& display = walk.timelines[3].keys;
  EXPECT_EQ(display[0].name, "");
  EXPECT_EQ(display[1].name, "skin");
  EXPECT_EQ(display[2].name, "");
  // colorFrame rM 50 becomes 0.5.
  EXPECT_EQ(walk.timelines[4].keys[0].v[0], 0.5f);
  std::vector<std::string_view> events;
  for (const Skel_Key& key : walk.events) events.push_back(key.name);
  // "step" sits at frame 0, a and b at frame 3; the empty event name of the last frame adds
  // nothing.
  EXPECT_EQ(events, (std::vector<std::string_view>{"step", "a", "b"}));
  // Frame 3 at 24 per second is 0.125 s.
  EXPECT_FLOAT_EQ(walk.events[1].time, 0.125f);
  // idle's duration is 0, so the last key at frame 36 gives 36 / 24 = 1.5 s.
  EXPECT_FLOAT_EQ(loaded.data->animations[1].duration, 1.5f);  // from its last key
}

// The same look-up rules in the DragonBones reader (the rig of
// skeleton_names_check.h).
TEST(DragonBonesReader, NamesFindTheFirstOfEqualNamesAndParentsOnlyBefore) {
  // Two bones named "a", c whose parent d comes after it, two slots named "s", a slot parent that
  // does not exist, and an animation bone "zz" that is no bone.
  LoadedDB rig("", R"({"armature": [{"name": "r",
      "bone": [{"name": "a"}, {"name": "b", "parent": "a"}, {"name": "a", "parent": "b"},
               {"name": "c", "parent": "d"}, {"name": "d", "parent": "a"}],
      "slot": [{"name": "s", "parent": "a"}, {"name": "s", "parent": "d"}, {"name": "t", "parent": "nobody"}],
      "ik": [{"name": "k", "bone": "d", "target": "b"}],
      "animation": [{"name": "w", "bone": [{"name": "a", "rotateFrame": [{"rotate": 5}]}, {"name": "zz", "rotateFrame": [{}]}],
                     "slot": [{"name": "s", "colorFrame": [{}]}]}]}]})");
  ASSERT_TRUE(rig.ok);
  ExpectFirstOfEqualNamesAndParentsOnlyBefore(rig.data);
  // The IK bone "d" is bone 4, the last in its chain.
  EXPECT_EQ(rig.data->ik[0].bones.back(), 4);
}
