/*
 * Tests reading Spine JSON exports and atlas text into Skeleton_Data. The cases cover atlas paths
 * and parsing, hex colours, rejection of bad input, and bones, slots and IK. They also cover
 * skins, region and mesh attachments, animation keys and curve conversion across export versions.
 * LoadedSpine runs Skeleton_LoadSpine with the sample atlas unless another is given and releases
 * the data at scope end. Its Find looks up attachments by keys of the form slot index, slash,
 * attachment name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/arena.h"
#include "engine/skeleton/spine_atlas.h"
#include "engine/skeleton/spine_reader.h"
#include "tests/engine/skeleton/skeleton_names_check.h"
#include "tests/engine/skeleton/spine_samples.h"

namespace {

// A model loaded from text, released at the end.
struct LoadedSpine {
  // Stays nullptr when the load fails, as the rejection test checks; the destructor passes it on
  // either way.
  Skeleton_Data* data = nullptr;
  bool ok = false;
  // An empty atlas string means no atlas; the default Skel_LoadContext gives no game, so page
  // textures stay null.
  LoadedSpine(std::string_view json, std::string_view atlas = SPINE_ATLAS) {
    ok = Skeleton_LoadSpine(json, atlas, Skel_LoadContext{}, &data);
  }
  ~LoadedSpine() { Skeleton_DataDestroy(data, nullptr); }
  // The skin index must be one of data->skins; a missing key gives nullptr.
  const Skel_Attachment* Find(size_t skin, std::string_view key) const {
    auto* table = data->skins[skin].attachments;
    auto found = table->find(key);
    return found == table->end() ? nullptr : &found->second;
  }
  // Returns the first animation with the name, or nullptr; tests dereference it, so the name must
  // exist.
  const Skel_Animation* Animation(std::string_view name) const {
    for (const Skel_Animation& anim : data->animations) {
      if (anim.name == name) return &anim;
    }
    return nullptr;
  }
};

}  // namespace

// Only the last path component's extension is replaced: dots in a directory are left alone, and a
// name that is only an extension becomes just ".atlas". The two results are tried as ".atlas" then
// ".atlas.txt".
TEST(SpineAtlas, PathsNextToTheSkeleton) {
  std::pmr::memory_resource* memory = std::pmr::new_delete_resource();
  struct Case {
    std::string_view path, first, second;
  } cases[] = {{"hero.json", "hero.atlas", "hero.atlas.txt"},
               {"rigs.old/hero", "rigs.old/hero.atlas", "rigs.old/hero.atlas.txt"},
               {"a.b/c", "a.b/c.atlas", "a.b/c.atlas.txt"},
               {".json", ".atlas", ".atlas.txt"}};
  for (const Case& c : cases) {
    auto paths = Skeleton_AtlasPathFor(c.path, memory);
    EXPECT_EQ(paths[0], c.first);
    EXPECT_EQ(paths[1], c.second);
  }
}

// "early" precedes any page, so it gets page -1. Pages start after a blank line, and CRLF lines
// parse like LF. A page's own fields such as "size" do not become regions. "notapage.png" follows
// a region without a blank line, so it is read as a region of page 0.
TEST(SpineAtlas, ReadsRegionsAndPages) {
  std::string text =
      "format: RGBA8888\nearly\nxy: 1, 1\n\n"
      "one.png\r\nsize: 64,64\r\nfilter: Linear,Linear\r\n"
      "turned\r\n  rotate: true\r\n  xy: 2, 2\r\n  size: 40, 100\r\n"
      "bounded\n  bounds: 2,2,40,100\n  rotate: 90\n"
      "flat\n  rotate: false\n  xy: 5\n"
      "odd\n  rotate: 270\n  bounds: 1,2,3,4,5\n"
      "twin\n  xy: 1, 1\n"
      "notapage.png\n  xy: 9, 9\n"
      "\ntwo.png\n"
      "twin\n  xy: 7, 7\n";
  Skel_Atlas atlas(std::pmr::new_delete_resource());
  Skel_ReadAtlas(text, &atlas);
  EXPECT_EQ(List(std::span(atlas.pages)), (std::vector<std::string_view>{"one.png", "two.png"}));
  struct Case {
    std::string_view name;
    int64_t page;
    float x, y, w, h;
    bool rotated;
  } cases[] = {
      {"early", -1, 1, 1, 0, 0, false},   {"turned", 0, 2, 2, 100, 40, true}, {"bounded", 0, 2, 2, 100, 40, true},
      {"flat", 0, 5, 0, 0, 0, false},     {"odd", 0, 1, 2, 3, 4, false},      {"twin", 1, 7, 7, 0, 0, false},
      {"notapage.png", 0, 9, 9, 0, 0, false},
  };
  for (const Case& c : cases) {
    auto found = atlas.regions.find(c.name);
    ASSERT_NE(found, atlas.regions.end()) << c.name;
    const Skel_AtlasRegion& r = found->second;
    EXPECT_EQ(r.page, c.page) << c.name;
    EXPECT_EQ(r.x, c.x) << c.name;
    EXPECT_EQ(r.y, c.y) << c.name;
    EXPECT_EQ(r.width, c.w) << c.name;
    EXPECT_EQ(r.height, c.h) << c.name;
    EXPECT_EQ(r.rotated, c.rotated) << c.name;
  }
  // A region without a page is not usable.
  EXPECT_EQ(atlas.Usable("early"), nullptr);
  EXPECT_NE(atlas.Usable("twin"), nullptr);
  EXPECT_FALSE(atlas.regions.contains("size"));
}

// Components are read two hex digits at a time, and a missing or incomplete pair leaves 1: "80f"
// gives red 0x80 and the rest 1, and "f" alone gives white. Within a pair, digits stop at a
// non-hex character: "fz" reads 15 and "z0" reads 0.
TEST(SpineReader, HexColours) {
  struct Case {
    std::string_view text;
    Skel_Color want;
  } cases[] = {{"ff8000", {1, 128 / 255.f, 0, 1}}, {"FF800040", {1, 128 / 255.f, 0, 64 / 255.f}},
               {"80f", {128 / 255.f, 1, 1, 1}},     {"f", {1, 1, 1, 1}},
               {"fzz0", {15 / 255.f, 0, 1, 1}},     {"", {1, 1, 1, 1}}};
  for (const Case& c : cases) {
    Skel_Color got = hex_color(c.text);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.want[k], 1e-6) << c.text << " " << k;
  }
}

// Empty text, arrays, numbers, truncated JSON and garbage all fail and leave data null; only an
// object loads.
TEST(SpineReader, RejectsWhatIsNotAnObject) {
  for (std::string_view text : {"", "[]", "5", "{\"bones\": [", "nonsense"}) {
    LoadedSpine loaded(text);
    EXPECT_FALSE(loaded.ok) << text;
    EXPECT_EQ(loaded.data, nullptr) << text;
  }
  LoadedSpine empty("{}");
  ASSERT_TRUE(empty.ok);
  EXPECT_TRUE(empty.data->bones.empty());
  EXPECT_TRUE(empty.data->slots.empty());
  EXPECT_TRUE(empty.data->skins.empty());
  EXPECT_TRUE(empty.data->ik.empty());
  EXPECT_TRUE(empty.data->animations.empty());
  // "{}" loads an empty model with fps 0.
  EXPECT_EQ(empty.data->fps, 0);
}

// Names resolve to indices, and a parent only among earlier bones: bone 3's parent is named later,
// so it gets -1.
TEST(SpineReader, BonesSlotsAndIK) {
  LoadedSpine loaded(SPINE_38);
  ASSERT_TRUE(loaded.ok);
  const Skeleton_Data* data = loaded.data;
  ASSERT_EQ(data->bones.size(), 6u);
  const Skel_Bone& arm = data->bones[1];
  EXPECT_EQ(arm.name, "arm");
  EXPECT_EQ(arm.parent, 0);
  EXPECT_EQ(arm.x, 5);
  EXPECT_EQ(arm.y, -10);
  EXPECT_EQ(arm.rotation, -30);
  EXPECT_EQ(arm.shearX, -5);
  EXPECT_EQ(arm.scaleX, 1);
  EXPECT_EQ(arm.length, 20);
  EXPECT_TRUE(arm.inheritRotation && arm.inheritScale);
  EXPECT_EQ(data->bones[2].parent, 1);
  EXPECT_FALSE(data->bones[2].inheritRotation);  // "inherit" replaces "transform"
  EXPECT_FALSE(data->bones[2].inheritScale);
  EXPECT_EQ(data->bones[3].parent, -1);  // its parent comes later
  EXPECT_FALSE(data->bones[4].inheritRotation);
  EXPECT_TRUE(data->bones[4].inheritScale);

  ASSERT_EQ(data->slots.size(), 5u);
  EXPECT_EQ(data->slots[1].bone, 1);
  EXPECT_EQ(data->slots[1].color, (Skel_Color{1, 0, 0, 1}));
  EXPECT_FALSE(data->slots[1].additive);
  EXPECT_EQ(data->slots[1].attachment, "head");
  // An unknown bone name in a slot falls back to bone 0, while unknown names in IK stay -1 in
  // place; slot 4 without a colour is white.
  EXPECT_EQ(data->slots[2].bone, 0);  // an unknown bone
  EXPECT_TRUE(data->slots[2].additive);
  EXPECT_EQ(data->slots[4].color, (Skel_Color{1, 1, 1, 1}));

  ASSERT_EQ(data->ik.size(), 2u);
  EXPECT_EQ(List(data->ik[0].bones), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(data->ik[0].target, 5);
  EXPECT_EQ(data->ik[0].mix, 0.75f);
  EXPECT_FALSE(data->ik[0].bendPositive);
  // Unknown IK names are kept as -1 entries, not dropped, and a missing target is -1; bendPositive
  // defaults to true.
  EXPECT_EQ(List(data->ik[1].bones), (std::vector<int64_t>{2, -1, -1}));
  EXPECT_EQ(data->ik[1].target, -1);
  EXPECT_TRUE(data->ik[1].bendPositive);
}

// The object form keeps file order but moves "default" first, as "zeta" before "alpha" shows.
TEST(SpineReader, SkinsKeepFileOrderWithDefaultFirst) {
  LoadedSpine loaded(SPINE_38);
  ASSERT_TRUE(loaded.ok);
  std::vector<std::string_view> names;
  for (const Skel_Skin& skin : loaded.data->skins) names.push_back(skin.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"default", "zeta", "alpha"}));

  LoadedSpine array(SPINE_4);
  ASSERT_TRUE(array.ok);
  names.clear();
  for (const Skel_Skin& skin : array.data->skins) names.push_back(skin.name);
  // The array form keeps duplicate names; the second "default" carries no attachments.
  EXPECT_EQ(names, (std::vector<std::string_view>{"default", "default", "armor"}));
  EXPECT_TRUE(array.data->skins[1].attachments->empty());

  // A "default" whose value is not an object is left out, and no default is added.
  LoadedSpine noDefault(R"({"slots": [{"name": "s"}], "skins": {"b": {}, "default": 3, "a": {}}})");
  names.clear();
  for (const Skel_Skin& skin : noDefault.data->skins) names.push_back(skin.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"b", "a"}));
}

// Offsets, rotation and width come from the attachment, height from the atlas region, and uv[0] is
// the region's x.
TEST(SpineReader, RegionAttachments) {
  LoadedSpine loaded(SPINE_38);
  ASSERT_TRUE(loaded.ok);
  const auto* head = std::get_if<Skel_Region>(loaded.Find(0, "1/head"));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->x, 3);
  EXPECT_EQ(head->y, -12);
  EXPECT_EQ(head->rotation, -90);
  EXPECT_EQ(head->width, 22);
  EXPECT_EQ(head->height, 20);  // the region's
  EXPECT_EQ(head->uv[0], 2);
  EXPECT_EQ(head->texture, nullptr);  // no game: pages do not load
  const auto* hat = std::get_if<Skel_Region>(loaded.Find(0, "3/hat"));
  ASSERT_NE(hat, nullptr);
  EXPECT_EQ(hat->uv[1], 30);
  EXPECT_EQ(hat->width, 16);
  // Attachments with no atlas region or of an unread type are skipped; four remain in the default
  // skin.
  EXPECT_EQ(loaded.Find(0, "1/helmet"), nullptr);  // not in the atlas
  EXPECT_EQ(loaded.Find(0, "1/bent"), nullptr);    // a type not read
  EXPECT_EQ(loaded.data->skins[0].attachments->size(), 4u);

  // Without an atlas every skin loads, but with no attachments.
  LoadedSpine noAtlas(SPINE_38, "");
  ASSERT_TRUE(noAtlas.ok);
  for (const Skel_Skin& skin : noAtlas.data->skins) EXPECT_TRUE(skin.attachments->empty()) << skin.name;
}

// Four uvs give four vertices; triangle indices reaching past them are dropped.
TEST(SpineReader, MeshesDropTrianglesOutsideTheirVertices) {
  LoadedSpine loaded(SPINE_38);
  ASSERT_TRUE(loaded.ok);
  const auto* body = std::get_if<Skel_Mesh>(loaded.Find(0, "0/body"));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->uvs.size(), 4u);
  EXPECT_EQ(List(body->triangles), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  ASSERT_EQ(body->vertices.size(), 4u);
  EXPECT_EQ(body->vertices[2], (Skel_Vec2{10, -10}));
  // Plain coordinates fill vertices and leave bonesOf empty. The rotated region puts its turned
  // width 30 in uv[2].
  EXPECT_TRUE(body->bonesOf.empty());
  EXPECT_TRUE(body->rotated);
  EXPECT_EQ(body->uv[2], 30);  // the turned width
}

// Bone indices past the last of six bones clamp to 5.
TEST(SpineReader, WeightedMeshesClampBonesAndCounts) {
  LoadedSpine loaded(SPINE_38);
  ASSERT_TRUE(loaded.ok);
  const auto* mesh = std::get_if<Skel_Mesh>(loaded.Find(2, "0/skinned"));
  ASSERT_NE(mesh, nullptr);
  EXPECT_TRUE(mesh->vertices.empty());
  ASSERT_EQ(mesh->bonesOf.size(), 3u);
  EXPECT_EQ(List(mesh->bonesOf[0]), (std::vector<int64_t>{3, 5}));  // 7 is past the last bone
  EXPECT_EQ(List(mesh->offsets[0]), (std::vector<Skel_Vec2>{{10, -20}, {1, -2}}));
  EXPECT_EQ(List(mesh->weights[0]), (std::vector<float>{0.5f, 0.5f}));
  EXPECT_EQ(List(mesh->bonesOf[1]), (std::vector<int64_t>{5}));
  // A count of 1000 with one group left reads that group only.
  EXPECT_EQ(List(mesh->bonesOf[2]), (std::vector<int64_t>{0}));
  EXPECT_EQ(List(mesh->offsets[2]), (std::vector<Skel_Vec2>{{1, -1}}));
  EXPECT_EQ(List(mesh->weights[2]), (std::vector<float>{1}));

  // A group cut short by the end of the array is not read; the load goes on.
  LoadedSpine cut(R"({"bones": [{"name": "b"}], "slots": [{"name": "s", "bone": "b"}],
    "skins": {"default": {"s": {"m": {"type": "mesh", "path": "head", "uvs": [0,0,1,0,1,1],
      "triangles": [0,1,2], "vertices": [1, 0,1,2,1, 3, 0,5,5]}}}}})");
  ASSERT_TRUE(cut.ok);
  const auto* short_mesh = std::get_if<Skel_Mesh>(cut.Find(0, "0/m"));
  ASSERT_NE(short_mesh, nullptr);
  ASSERT_EQ(short_mesh->bonesOf.size(), 3u);
  EXPECT_EQ(short_mesh->bonesOf[0].size(), 1u);
  EXPECT_EQ(short_mesh->bonesOf[1].size(), 0u);
  EXPECT_EQ(short_mesh->bonesOf[2].size(), 0u);
  // Offsets and weights stay the same length as bonesOf for every vertex.
  for (size_t v = 0; v < 3; ++v) {
    EXPECT_EQ(short_mesh->offsets[v].size(), short_mesh->bonesOf[v].size());
    EXPECT_EQ(short_mesh->weights[v].size(), short_mesh->bonesOf[v].size());
  }
}

// A linked mesh shares the parent's triangle array but takes its own region's uvs and rotation.
// "orphan" and "fromRegion" are not loaded.
TEST(SpineReader, LinkedMeshesCopyTheirParents) {
  LoadedSpine loaded(SPINE_38);
  ASSERT_TRUE(loaded.ok);
  const auto* parent = std::get_if<Skel_Mesh>(loaded.Find(0, "0/body"));
  const auto* copy = std::get_if<Skel_Mesh>(loaded.Find(2, "0/copy"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->triangles.data(), parent->triangles.data());  // shared
  EXPECT_EQ(copy->uv[0], 2);                                    // the head region
  EXPECT_FALSE(copy->rotated);
  EXPECT_EQ(loaded.Find(2, "0/orphan"), nullptr);
  EXPECT_EQ(loaded.Find(2, "0/fromRegion"), nullptr);

  LoadedSpine later(SPINE_4);
  ASSERT_TRUE(later.ok);
  const auto* sameSkin = std::get_if<Skel_Mesh>(later.Find(2, "0/copy"));
  ASSERT_NE(sameSkin, nullptr);
  // In the version-4 sample the copy has no region of its own and uses the parent's rotated image.
  EXPECT_TRUE(sameSkin->rotated);  // no region of its own: the parent's image
}

TEST(SpineReader, AnimationKeys) {
  LoadedSpine loaded(SPINE_38);
  ASSERT_TRUE(loaded.ok);
  std::vector<std::string_view> names;
  for (const Skel_Animation& anim : loaded.data->animations) names.push_back(anim.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"empty", "idle", "idle2", "walk"}));
  // Durations are read per animation; one with no timelines has duration 0.
  EXPECT_EQ(loaded.Animation("idle")->duration, 2.5f);
  EXPECT_EQ(loaded.Animation("empty")->duration, 0);
  EXPECT_TRUE(loaded.Animation("empty")->timelines.empty());

  const Skel_Animation* walk = loaded.Animation("walk");
  EXPECT_EQ(walk->duration, 1);
  ASSERT_EQ(walk->timelines.size(), 6u);
  std::vector<Skel_Timeline_Kind> kinds;
  for (const Skel_Timeline& timeline : walk->timelines) kinds.push_back(timeline.kind);
  using K = Skel_Timeline_Kind;
  // Timelines per bone come in the order rotate, translate, scale, shear, then slot timelines for
  // attachment and colour.
  EXPECT_EQ(kinds, (std::vector<K>{K::Rotate, K::Translate, K::Scale, K::Shear, K::Attachment, K::Color}));
  const auto& rotate = walk->timelines[0].keys;
  EXPECT_EQ(walk->timelines[0].target, 1);
  EXPECT_EQ(rotate[0].v[0], -30);
  EXPECT_EQ(rotate[1].v[0], -45);
  EXPECT_EQ(rotate[0].curve.kind, Skel_Curve_Kind::Bezier);  // 3.8: as written
  EXPECT_EQ(rotate[0].curve.c[3], 1);
  const auto& translate = walk->timelines[1].keys;
  EXPECT_EQ(translate[0].v[1], -10);
  EXPECT_EQ(translate[0].curve.kind, Skel_Curve_Kind::Stepped);
  EXPECT_EQ(walk->timelines[2].keys[0].v[0], 1);
  EXPECT_EQ(walk->timelines[2].keys[0].v[1], 1);
  EXPECT_EQ(walk->timelines[3].keys[0].v[0], -5);
  const auto& attachment = walk->timelines[4].keys;
  EXPECT_EQ(walk->timelines[4].target, 1);
  // The first attachment key carries an empty name.
  EXPECT_EQ(attachment[0].name, "");
  EXPECT_EQ(attachment[1].name, "helmet");
  const auto& color = walk->timelines[5].keys;
  EXPECT_NEAR(color[0].v[3], 128 / 255.f, 1e-6);
  EXPECT_EQ(color[0].curve.kind, Skel_Curve_Kind::Bezier);  // 3.8's "curve" number, "c2".."c4" at their defaults
  EXPECT_EQ(color[0].curve.c[0], 3);                        // kept as written; evaluation holds x within 0..1
  EXPECT_EQ(color[0].curve.c[2], 1);
  EXPECT_EQ(color[1].v[1], 1);
  EXPECT_EQ(color[1].v[0], 0);
  EXPECT_EQ(color[2].v[0], 1);

  ASSERT_EQ(walk->drawOrder.size(), 2u);
  EXPECT_EQ(List(walk->drawOrder[0].order), (std::vector<int64_t>{0, 3, 1, 2, 4}));
  // An empty draw-order key means the setup order.
  EXPECT_TRUE(walk->drawOrder[1].order.empty());

  ASSERT_EQ(walk->events.size(), 3u);
  EXPECT_EQ(walk->events[0].name, "hit");
  // Event keys hold int, float and string values; missing ones read 0, as events[1].fvalue shows.
  EXPECT_EQ(walk->events[0].ivalue, 2);
  EXPECT_EQ(walk->events[0].svalue, "x");
  EXPECT_EQ(walk->events[1].ivalue, 7);
  EXPECT_EQ(walk->events[1].fvalue, 0);
  EXPECT_EQ(walk->events[2].fvalue, 1.5f);
  EXPECT_EQ(walk->events[2].svalue, "s");
}

// Absolute curve points from version 4 are divided by the key span. With times 0 to 2 and values 0
// to 100, [0.5,10,1.5,90] becomes (0.25,0.1,0.75,0.9). With a constant value, the value
// coordinates come out 0 and 1.
TEST(SpineReader, Version4CurvesAreBroughtToTheSpan) {
  LoadedSpine loaded(SPINE_4);
  ASSERT_TRUE(loaded.ok);
  const Skel_Animation& move = loaded.data->animations[0];
  ASSERT_EQ(move.timelines.size(), 4u);
  for (int t : {0, 1}) {  // translate from 0 to 100, shear at a constant 4
    const Skel_Curve& curve = move.timelines[t].keys[0].curve;
    EXPECT_EQ(curve.kind, Skel_Curve_Kind::Bezier) << t;
    EXPECT_NEAR(curve.c[0], 0.25f, 1e-6);
    EXPECT_NEAR(curve.c[1], 0, 1e-6);
    EXPECT_NEAR(curve.c[2], 0.75f, 1e-6);
    EXPECT_NEAR(curve.c[3], 1, 1e-6);
  }
  // Keys at the same time leave no span, so the curve becomes linear.
  EXPECT_EQ(move.timelines[2].keys[0].curve.kind, Skel_Curve_Kind::Linear);  // no time between the keys
  EXPECT_EQ(move.timelines[3].keys[0].curve.kind, Skel_Curve_Kind::Stepped);
  EXPECT_EQ(move.duration, 2);
  // An offset that leaves a slot without a place gives the setup order.
  ASSERT_EQ(move.drawOrder.size(), 1u);
  EXPECT_TRUE(move.drawOrder[0].order.empty());

  // Only "3.8.99" keeps the array as relative (0.5); "4.1.20", "4.2" and a bare "3" are divided by
  // the span of 2 (0.25).
  for (std::string_view version : {"3.8.99", "4.1.20", "4.2", "3"}) {
    std::string text = std::string(R"({"skeleton": {"spine": ")") + std::string(version) +
                       R"("}, "bones": [{"name": "b"}], "animations": {"a": {"bones": {"b": {"translate": [
                       {"time": 0, "x": 0, "curve": [0.5, 0, 0.5, 50]}, {"time": 2, "x": 100}]}}}}})";
    LoadedSpine one(text);
    ASSERT_TRUE(one.ok);
    float c1 = one.data->animations[0].timelines[0].keys[0].curve.c[0];
    EXPECT_EQ(c1, version == "3.8.99" ? 0.5f : 0.25f) << version;
  }
}

// One eased key written by each exporter: 3.8 splits the curve into "curve"
// and "c2".."c4" relative to the span, earlier 3.x writes one relative array,
// 4.x writes absolute times and values. All read as the same easing.
TEST(SpineReader, OneRigsEasingReadsTheSameFromEachExportForm) {
  // The 4.0 case divides times by 2 and values by 100 to match the relative forms.
  struct Case {
    const char* version;
    const char* curve;
    float c[4];
  } cases[] = {
      {"3.8.99", R"("curve": 0.25, "c2": 0.1, "c3": 0.75, "c4": 0.9)", {0.25f, 0.1f, 0.75f, 0.9f}},
      {"3.8.99", R"("curve": 0.25)", {0.25f, 0, 1, 1}},  // the other three at their defaults
      {"3.7.94", R"("curve": [0.25, 0.1, 0.75, 0.9])", {0.25f, 0.1f, 0.75f, 0.9f}},
      {"4.0.64", R"("curve": [0.5, 10, 1.5, 90])", {0.25f, 0.1f, 0.75f, 0.9f}},
  };
  for (const Case& c : cases) {
    std::string text = std::string(R"({"skeleton": {"spine": ")") + c.version +
                       R"("}, "bones": [{"name": "b"}], "animations": {"a": {"bones": {"b": {"translate": [
                       {"time": 0, "x": 0, )" + c.curve + R"(}, {"time": 2, "x": 100}]}}}}})";
    LoadedSpine one(text);
    ASSERT_TRUE(one.ok) << c.curve;
    const Skel_Curve& curve = one.data->animations[0].timelines[0].keys[0].curve;
    EXPECT_EQ(curve.kind, Skel_Curve_Kind::Bezier) << c.curve;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(curve.c[k], c.c[k], 1e-6f) << c.curve << " " << k;
  }
}

// Names are looked up through an index built while reading; it must answer as
// a scan from the start would: the first of equal names, and a parent only
// among the bones before.
TEST(SpineReader, NamesFindTheFirstOfEqualNamesAndParentsOnlyBefore) {
  // Bones: a(0), b(1), a(2), c(3) and d(4). Parents resolve to the first earlier match: d's "a"
  // gives 0, and c's later "d" gives -1. Unknown names such as "nobody" and the animated "zz" must
  // not break the load.
  LoadedSpine one(R"({"skeleton": {"spine": "3.8.99"},
      "bones": [{"name": "a"}, {"name": "b", "parent": "a"}, {"name": "a", "parent": "b"},
                {"name": "c", "parent": "d"}, {"name": "d", "parent": "a"}],
      "slots": [{"name": "s", "bone": "a"}, {"name": "s", "bone": "d"}, {"name": "t", "bone": "nobody"}],
      "ik": [{"name": "k", "bones": ["d", "zz"], "target": "b"}],
      "animations": {"w": {"bones": {"a": {"rotate": [{"time": 1, "angle": 5}]}, "zz": {"rotate": [{}]}},
                           "slots": {"s": {"color": [{"time": 2}]}}}}})");
  ASSERT_TRUE(one.ok);
  ExpectFirstOfEqualNamesAndParentsOnlyBefore(one.data);
  // "d" resolves to 4 and the unknown "zz" to -1.
  EXPECT_EQ(List(one.data->ik[0].bones), (std::vector<int64_t>{4, -1}));
}
