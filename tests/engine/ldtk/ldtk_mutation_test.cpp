// Damaged project and level files, made from the fixtures by a seeded
// generator: truncations, flipped bytes and values of the wrong JSON kind.
// Each must load or be refused cleanly, and every lookup on what loaded must
// stay inside the model (the sanitizer build checks the memory).

#include <gtest/gtest.h>

#include <memory_resource>
#include <random>
#include <string>

#include "engine/base/arena.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/ldtk/ldtk_draw.h"
#include "engine/ldtk/ldtk_project.h"
#include "tests/engine/ldtk/ldtk_fixtures.h"
#include "tests/engine/ldtk/ldtk_mutation.h"
#include "tests/engine/test_support.h"

namespace {

// Every lookup over everything that loaded.
void QueryEverything(LdtkProject* p) {
  std::pmr::memory_resource* temp = Temp_Allocator();
  LdtkLevelNode node;
  node.project = p;
  for (LdtkWorld& world : p->worlds) {
    EXPECT_NE(Ldtk_GetWorld(p, world.identifier), nullptr);
    for (int64_t index : world.levels) {
      ASSERT_GE(index, 0);
      ASSERT_LT((size_t)index, p->levels.size());
      EXPECT_NE(Ldtk_GetLevelInWorld(p, &world, p->levels[(size_t)index].identifier), nullptr);
    }
  }
  for (LdtkLevel& level : p->levels) {
    for (const LdtkFieldInstance& f : level.fields) Ldtk_FieldValueText(&f, temp);
    for (LdtkLayerInstance& layer : level.layers) {
      EXPECT_NE(Ldtk_GetLayer(&level, layer.identifier), nullptr);
      Ldtk_CellCount(&layer);
      for (size_t k = 0; k < layer.intGrid.size(); ++k) {
        Ldtk_GetIntGridValueDef(p, &layer, layer.intGrid[k]);
        Ldtk_TriggerName(&node, layer.identifier, layer.intGrid[k], temp);
        size_t index = 0;
        if (layer.cWid > 0 && Ldtk_CellIndex(&layer, (int64_t)k % layer.cWid, (int64_t)k / layer.cWid, &index)) {
          EXPECT_LT(index, layer.intGrid.size());
        }
      }
      for (int64_t c : {INT64_MIN, (int64_t)-1, (int64_t)0, (int64_t)3, INT64_MAX}) {
        size_t index = 0;
        if (Ldtk_CellIndex(&layer, c, c, &index)) {
          EXPECT_LT(index, layer.intGrid.size());
        }
      }
      for (const auto* tiles : {&layer.gridTiles, &layer.autoLayerTiles}) {
        for (const LdtkTileInstance& t : *tiles) {
          LdtkTileInstance found;
          Ldtk_GetTileAt(&layer, t.px.x + layer.offset.x, t.px.y + layer.offset.y, &found);
          Ldtk_GetTileEnumTags(p, layer.tilesetDefUid, t.tileId);
        }
      }
      for (LdtkEntityInstance& e : layer.entities) {
        Ldtk_FindEntity(p, e.iid);
        for (const LdtkFieldRef& ref : Ldtk_EntityRefs(&e, temp)) Ldtk_FindEntity(p, ref.ref.entityIid);
        for (const LdtkFieldInstance& f : e.fields) Ldtk_FieldValueText(&f, temp);
      }
    }
  }
}

TEST(LdtkMutation, DamagedFilesLoadOrFailCleanly) {
  std::mt19937 rng(20261214);
  int loaded = 0;
  int refused = 0;
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    LdtkFiles files;
    LdtkProject* p = LoadDamagedFixture(round, &rng, &files);
    if (p) {
      ++loaded;
      QueryEverything(p);
      Ldtk_DestroyProject(p);
    } else {
      ++refused;
    }
    Temp_FreeAll();
  }
  // Both outcomes happen, so the generator reaches past the parser.
  EXPECT_GT(loaded, 100);
  EXPECT_GT(refused, 50);
}


// Builds every level of what loaded, in both modes and with every collision
// type, and asks for its chunk ranges; then the node goes with its project.
class LdtkMutationBuild : public SceneTest {};

TEST_F(LdtkMutationBuild, DamagedFilesBuildCleanly) {
  std::mt19937 rng(20261215);
  int built = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    LdtkFiles files;
    LdtkProject* p = LoadDamagedFixture(round, &rng, &files);
    if (!p) continue;
    auto* node = static_cast<LdtkLevelNode*>(Node_CreateByTypeName(&scene, "LdtkLevelNode", nullptr));
    ASSERT_NE(node, nullptr);
    node->project = p;
    node->ownsProject = true;
    node->isReady = true;
    node->linkRules.push_back(LdtkLinkRule{"Player", "target", LdtkLinkAction::ParentTargetToSource, {}, {}});
    node->linkRules.push_back(LdtkLinkRule{"Player", "targets", LdtkLinkAction::Signal, "hit", "on_hit"});
    LdtkLevelNode_SetCollisionRule(node, LdtkCollisionRule{"Collisions", 2, LdtkCollisionType::OneWay, 0, 0});
    LdtkLevelNode_SetCollisionRule(node, LdtkCollisionRule{"Collisions", 3, LdtkCollisionType::Trigger, 0, 0});
    LdtkLevelNode_SetCollisionRule(node, LdtkCollisionRule{"Shadows", 4, LdtkCollisionType::Solid, 0, 0});
    for (bool world : {false, true}) {
      LdtkLevelNode_SetWorldMode(node, world);
      for (LdtkLevel& level : p->levels) {
        LdtkLevelNode_SetLevel(node, &level);  // clears and builds: the node is ready
        EXPECT_TRUE(node->built);
        built += (int)node->spawnedEntities.size();
        for (const Ldtk_Link& link : node->links) EXPECT_NE(link.source, nullptr);
        for (LdtkLayerInstance& layer : level.layers) {
          LdtkChunkRange range;
          for (bool cull : {false, true}) {
            ldtk_visible_chunks(&layer, cull, Vector2{3, -7}, Vector2{0.5f, 2}, Rectangle{-100, -100, 1280, 720},
                                &range);
            EXPECT_LE(range.x0, range.x1);
            EXPECT_LE(range.y0, range.y1);
          }
        }
        LdtkLevelNode_Render(node, &ctx);  // no window: draws nothing
        Flush();
      }
    }
    SceneRemoveNode(&scene, node);
    Flush();
    Temp_FreeAll();
  }
  EXPECT_GT(built, 50);  // damaged files still reach the spawner
}

}  // namespace
