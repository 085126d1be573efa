/*
 * Checks how the definition caches are built from a project's defs JSON. It covers auto-rule
 * normalisation (flips, checker, pattern size, required values, tile choices and defaults),
 * tileset measurement, opacity and animations, entity and layer defaults, and lookups by uid. Each
 * test parses a small project through LdtkTestDoc and reads the built caches through doc->, with
 * OneRule wrapping the single-rule case. The refresh test edits the JSON tree in place and calls
 * Ldtk_Doc_RefreshDefs, which rebuilds the caches and re-links level layers to their definitions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_defs.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// Copies a span from the caches into a vector, so EXPECT_EQ can compare it with a literal list and
// print both sides on failure.
std::vector<int32_t> Ints(std::span<const int32_t> values) { return {values.begin(), values.end()}; }

// The one rule of a project whose only layer has one group with this rule.
struct OneRule {
  LdtkTestDoc doc;
  // The rule text is spliced into the rules array of group 2 of IntGrid layer 1, so it must be one
  // JSON object. "{}" gives a rule made only of defaults.
  explicit OneRule(const std::string& rule)
      : doc(R"({"defs": {"layers": [{"uid": 1, "type": "IntGrid", "autoRuleGroups": [{"uid": 2, "rules": [)" + rule +
            "]}]}]}}") {}
  // Reads through the built caches on each use, so it assumes the build kept the layer, the group
  // and the rule.
  const Ldtk_RuleCache& operator*() const { return doc->layerDefs[0].ruleGroups[0].rules[0]; }
  const Ldtk_RuleCache* operator->() const { return &**this; }
};

TEST(LdtkDocDefs, EffectiveFlipsNeedAnAsymmetricPattern) {
  const struct {
    const char* pattern;
    bool flipX, flipY;
  } cases[] = {
      {"[1,0,1, 0,1,0, 2,2,2]", false, true},   // left-right symmetric
      {"[1,0,0, 0,1,0, 1,0,0]", true, false},   // top-bottom symmetric
      {"[1,2,0, 0,0,0, 0,0,0]", true, true},
  };
  // A flip is kept only when mirroring along its axis changes the pattern. The first pattern
  // mirrors onto itself left to right, so flipX drops; the second does top to bottom, so flipY
  // drops; the third has neither symmetry and keeps both.
  for (const auto& c : cases) {
    OneRule rule(std::string(R"({"size": 3, "flipX": true, "flipY": true, "pattern": )") + c.pattern + "}");
    EXPECT_EQ(rule->flipX, c.flipX) << c.pattern;
    EXPECT_EQ(rule->flipY, c.flipY) << c.pattern;
  }
  // Without flipX or flipY in the JSON, the flags stay false even for an asymmetric pattern.
  OneRule off(R"({"size": 3, "pattern": [1,2,0, 0,0,0, 0,0,0]})");
  EXPECT_FALSE(off->flipX);
}

TEST(LdtkDocDefs, CheckerFollowsTheModuli) {
  const struct {
    const char* json;
    Ldtk_Checker checker;
  } cases[] = {
      {R"({"checker": "Horizontal", "xModulo": 1, "yModulo": 2})", Ldtk_Checker::Vertical},
      {R"({"checker": "Horizontal", "xModulo": 1, "yModulo": 1})", Ldtk_Checker::None},
      {R"({"checker": "Vertical", "xModulo": 3, "yModulo": 1})", Ldtk_Checker::Horizontal},
      {R"({"checker": "Vertical", "xModulo": 2, "yModulo": 2})", Ldtk_Checker::Vertical},
      {R"({"checker": "Other", "xModulo": 2})", Ldtk_Checker::None},
      {R"({"checker": "Horizontal", "xModulo": 0, "yModulo": 3})", Ldtk_Checker::Vertical},
  };
  // The written mode gives way to the moduli. Horizontal with xModulo 1 and yModulo 2 becomes
  // Vertical, both 1 gives None, and Vertical with only xModulo 3 becomes Horizontal. Both 2 keeps
  // the written Vertical, an unknown name gives None, and xModulo 0 with yModulo 3 gives Vertical,
  // as xModulo 1 does.
  for (const auto& c : cases) EXPECT_EQ(OneRule(c.json)->checker, c.checker) << c.json;
}

TEST(LdtkDocDefs, PatternsTileChoicesAndRequiredValues) {
  OneRule tiny(R"({"size": 0, "pattern": [4, 5, 6]})");
  // A size below 1 is raised to 1, and the pattern is cut to size * size entries, here only the
  // first value, 4.
  EXPECT_EQ(tiny->size, 1);
  EXPECT_EQ(Ints(tiny->pattern), (std::vector<int32_t>{4}));
  OneRule required(R"({"size": 3, "pattern": [1, -2, 1000001, 3, 1, 0, 3, -3, 7, 8]})");
  // The ten-entry pattern is cut to nine, so the 8 never counts. Of the rest, -2, 1000001, 0 and
  // -3 are left out, and the repeated 1 and 3 appear once.
  EXPECT_EQ(Ints(required->requiredValues), (std::vector<int32_t>{1, 3, 7}));
  EXPECT_EQ(required->pattern.size(), 9u);

  OneRule stamp(R"({"tileIds": [5, 6], "tileMode": "Stamp"})");
  // Stamp makes one rectangle of all tileIds, and Single makes one choice per id. tileRectsIds,
  // when present, replaces tileIds as the list of choices.
  ASSERT_EQ(stamp->tileRects.size(), 1u);
  EXPECT_EQ(Ints(stamp->tileRects[0]), (std::vector<int32_t>{5, 6}));
  OneRule single(R"({"tileIds": [5, 6], "tileMode": "Single"})");
  ASSERT_EQ(single->tileRects.size(), 2u);
  EXPECT_EQ(Ints(single->tileRects[1]), (std::vector<int32_t>{6}));
  OneRule rects(R"({"tileIds": [5, 6], "tileMode": "Stamp", "tileRectsIds": [[1, 2], [3]]})");
  ASSERT_EQ(rects->tileRects.size(), 2u);
  EXPECT_EQ(Ints(rects->tileRects[0]), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Ints(rects->tileRects[1]), (std::vector<int32_t>{3}));
  EXPECT_TRUE(OneRule("{}")->tileRects.empty());
  // Defaults.
  OneRule plain("{}");
  EXPECT_EQ(plain->chance, 1);
  EXPECT_EQ(plain->perlinScale, 0.2);
  EXPECT_EQ(plain->perlinOctaves, 2);
  EXPECT_FALSE(plain->hasOutOfBounds);
  // Presence alone sets hasOutOfBounds, so an outOfBoundsValue of 0 still counts.
  EXPECT_TRUE(OneRule(R"({"outOfBoundsValue": 0})")->hasOutOfBounds);
}

TEST(LdtkDocDefs, TilesetsMeasureTheirTilesAndReadOpacityAndAnimations) {
  LdtkTestDoc doc(R"({"defs": {"tilesets": [
      {"uid": 1, "relPath": "a.png", "pxWid": 256, "pxHei": 128, "tileGridSize": 16,
       "customData": [{"tileId": 3, "data": "anim=1,2\nfps=4"}, {"tileId": 4, "data": "solid"}]},
      {"uid": 2, "relPath": "b.png", "pxWid": 256, "pxHei": 128, "tileGridSize": 16, "padding": 1, "spacing": 1},
      {"uid": 3, "pxWid": 256, "pxHei": 128},
      {"uid": 4, "embedAtlas": "LdtkIcons", "pxWid": 32, "pxHei": 16, "tileGridSize": 16,
       "cachedPixelData": {"opaqueTiles": "10"}},
      {"uid": 5, "relPath": "c.png", "pxWid": 32, "pxHei": 16, "tileGridSize": 16,
       "cachedPixelData": {"opaqueTiles": "101"}}]}})");
  ASSERT_EQ(doc->tilesets.size(), 5u);
  // Columns and rows are image size over tileGridSize: 256 / 16 = 16 and 128 / 16 = 8.
  EXPECT_EQ(doc->tilesets[0].cWid, 16);
  EXPECT_EQ(doc->tilesets[0].cHei, 8);
  // Padding 1 and spacing 1 take room from the image, which leaves 15 columns.
  EXPECT_EQ(doc->tilesets[1].cWid, 15);
  EXPECT_EQ(doc->tilesets[2].cWid, 0);
  EXPECT_EQ(doc->tilesets[2].cHei, 0);
  EXPECT_EQ(doc->tilesets[3].cWid, 2);
  // The embedded atlas has 2 tiles and a two-character opaqueTiles string, read as one flag per
  // tile with '1' meaning opaque. Tileset 5 has an image path and three characters for two tiles,
  // and its list stays empty.
  ASSERT_EQ(doc->tilesets[3].opaque.size(), 2u);
  EXPECT_TRUE(doc->tilesets[3].opaque[0]);
  EXPECT_FALSE(doc->tilesets[3].opaque[1]);
  EXPECT_TRUE(doc->tilesets[4].opaque.empty());
  // The data "anim=1,2\nfps=4" on tile 3 gives frames 1 and 2 at 4 fps. Tile 4's data has no anim
  // entry, so the lookup returns null.
  const Ldtk_TileAnim* anim = Ldtk_Tileset_Anim(&doc->tilesets[0], 3);
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(Ints(anim->frames), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(anim->fps, 4);
  EXPECT_EQ(Ldtk_Tileset_Anim(&doc->tilesets[0], 4), nullptr);
  EXPECT_EQ(Ldtk_Doc_Tileset(doc.doc, 5), &doc->tilesets[4]);
}

TEST(LdtkDocDefs, ALaterAnimationOfTheSameTileReplacesTheEarlierOne) {
  LdtkTestDoc doc(R"({"defs": {"tilesets": [{"uid": 1, "relPath": "a.png", "pxWid": 64, "pxHei": 64, "customData": [
      {"tileId": 9, "data": "anim=1,2"}, {"tileId": 3, "data": "anim=4,5"}, {"tileId": 9, "data": "anim=6,7,8"},
      {"tileId": 3, "data": "not an animation"}]}]}})");
  // There is one entry per tile, ordered by tileId, and the last anim data of a tile wins. Data
  // without an animation does not erase an earlier one.
  const std::span<const Ldtk_TileAnimEntry> anims = doc->tilesets[0].anims;
  ASSERT_EQ(anims.size(), 2u);
  EXPECT_EQ(anims[0].tileId, 3);
  EXPECT_EQ(Ints(anims[0].anim.frames), (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(anims[1].tileId, 9);
  EXPECT_EQ(Ints(anims[1].anim.frames), (std::vector<int32_t>{6, 7, 8}));
}

TEST(LdtkDocDefs, EntityAndLayerDefinitionsTakeTheirOwnDefaults) {
  LdtkTestDoc doc(R"({"defs": {"entities": [{"uid": 1}, {"uid": 2, "tilesetId": 3, "tileRect": {"tilesetUid": 7, "x": 16}}],
      "layers": [{"uid": 9, "type": "AutoLayer", "__type": "IntGrid", "gridSize": 0, "intGridValues": [{"value": 1}]},
                 {"uid": 10, "__type": "Tiles"}]}})");
  const Ldtk_EntityDefCache& plain = doc->entityDefs[0];
  // A definition without a colour gets a fixed opaque default. Width defaults to 16 and the
  // tileset uid to -1.
  EXPECT_EQ(plain.color.r, 0x94);
  EXPECT_EQ(plain.color.g, 0xD9);
  EXPECT_EQ(plain.color.b, 0xB3);
  EXPECT_EQ(plain.color.a, 255);
  EXPECT_EQ(plain.width, 16);
  EXPECT_EQ(plain.tilesetUid, -1);
  // The tileRect's tilesetUid, 7, is used over tilesetId 3, and its x becomes tileX.
  EXPECT_EQ(doc->entityDefs[1].tilesetUid, 7);
  EXPECT_EQ(doc->entityDefs[1].tileX, 16);
  // The type key wins over __type, and a gridSize of 0 is raised to 1. An IntGrid value without a
  // colour becomes opaque black.
  EXPECT_EQ(doc->layerDefs[0].type, LdtkLayerType::AutoLayer);
  EXPECT_EQ(doc->layerDefs[0].gridSize, 1);
  ASSERT_EQ(doc->layerDefs[0].intGridValues.size(), 1u);
  const Color black = doc->layerDefs[0].intGridValues[0].color;
  EXPECT_EQ(black.r + black.g + black.b, 0);
  EXPECT_EQ(black.a, 255);
  EXPECT_EQ(doc->layerDefs[1].type, LdtkLayerType::Tiles);
  EXPECT_EQ(doc->layerDefs[1].tilesetDefUid, -1);
  EXPECT_EQ(Ldtk_Doc_LayerDef(doc.doc, 10), &doc->layerDefs[1]);
  // 3 is a tileset id here, not an entity uid, so no definition is found.
  EXPECT_EQ(Ldtk_Doc_EntityDef(doc.doc, 3), nullptr);
}

TEST(LdtkDocDefs, RefreshRebuildsFromTheJsonAndKeepsThePreviousGeneration) {
  LdtkTestDoc doc(R"({"defs": {"layers": [{"uid": 1, "identifier": "A", "autoRuleGroups": [{"rules": [{"uid": 5, "size": 1, "pattern": [3]}]}]},
                                          {"uid": 2, "identifier": "B"}]},
      "levels": [{"layerInstances": [{"layerDefUid": 2}]}]})");
  // Level layers link to a definition by layerDefUid, and defIndex is that definition's position
  // in layerDefs, so uid 2 maps to 1.
  EXPECT_EQ(doc->levels[0].layers[0].defIndex, 1);
  const Ldtk_RuleCache* rule = &doc->layerDefs[0].ruleGroups[0].rules[0];
  // The first definition goes: the layer's index follows and the old
  // generation stays readable across this one refresh.
  LdtkJson* layers = doc.At({"defs", "layers"});
  layers->items.erase(layers->items.begin());
  Ldtk_Doc_RefreshDefs(doc.doc);
  // The version counts builds: the load was the first and this refresh is the second.
  EXPECT_EQ(doc->defsVersion, 2);
  EXPECT_EQ(doc->layerDefs.size(), 1u);
  EXPECT_EQ(doc->levels[0].layers[0].defIndex, 0);
  // The rule pointer taken before the refresh still reads the first generation's uid and pattern.
  EXPECT_EQ(rule->uid, 5);
  EXPECT_EQ(rule->pattern[0], 3);
  layers->items.clear();
  Ldtk_Doc_RefreshDefs(doc.doc);
  // A layer whose definition is gone gets defIndex -1.
  EXPECT_EQ(doc->levels[0].layers[0].defIndex, -1);
}

TEST(LdtkDocDefs, DefsArraysAreMadeWhenMissing) {
  LdtkTestDoc doc(R"({"a": 1})");
  // Returns the array under that key of defs, creating defs and the array when they are missing. A
  // second call returns the same node.
  LdtkJson* layers = defs_arr(doc.doc, "layers");
  EXPECT_EQ(layers->kind, LdtkJson_Kind::Array);
  EXPECT_EQ(defs_arr(doc.doc, "layers"), layers);
  // A non-array value under the key is replaced by an empty array. The written root also holds an
  // empty levels array.
  LdtkJson_Set(doc.At({"defs"}), "enums", jstr("x", doc.allocator()), doc.allocator());
  defs_arr(doc.doc, "enums");
  EXPECT_EQ(Ldtk_Minified(doc->root), R"({"a":1,"levels":[],"defs":{"layers":[],"enums":[]}})");
  // When defs is not an object, an array is still returned, but nothing is attached and the root
  // keeps defs as 3.
  LdtkTestDoc odd(R"({"defs": 3})");
  EXPECT_EQ(defs_arr(odd.doc, "layers")->kind, LdtkJson_Kind::Array);
  EXPECT_EQ(Ldtk_Minified(odd->root), R"({"defs":3,"levels":[]})");
}

TEST(LdtkDocDefs, EnumDefinitionsByUidFromEnumsThenExternalEnums) {
  LdtkTestDoc doc(R"({"defs": {"enums": [{"uid": 1, "identifier": "A"}, {"uid": "2", "identifier": "S"}],
                               "externalEnums": [{"uid": 2, "identifier": "X"}, {"uid": 1, "identifier": "Y"}]}})");
  // enums are searched before externalEnums, so uid 1 gives A rather than Y. The string uid "2"
  // does not match 2, so the lookup falls through to the external X, and -1 finds nothing.
  EXPECT_EQ(ldtk_text(Ldtk_Doc_EnumDef(doc.doc, 1), "identifier"), "A");
  EXPECT_EQ(ldtk_text(Ldtk_Doc_EnumDef(doc.doc, 2), "identifier"), "X");
  EXPECT_EQ(Ldtk_Doc_EnumDef(doc.doc, -1), nullptr);
}

}  // namespace
