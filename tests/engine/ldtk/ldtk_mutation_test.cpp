// Damaged project and level files, made from the fixtures by a seeded
// generator: truncations, flipped bytes and values of the wrong JSON kind.
// Each must load or be refused cleanly, and every lookup on what loaded must
// stay inside the model (the sanitizer build checks the memory).

#include <gtest/gtest.h>

#include <memory_resource>
#include <random>
#include <string>

#include "engine/base/arena.h"
#include "engine/ldtk/ldtk_project.h"
#include "tests/engine/ldtk/ldtk_fixtures.h"

namespace {

// The end of the JSON value that starts at `at` (strings, nesting); the text
// end when it is unbalanced.
size_t ValueEnd(const std::string& text, size_t at) {
  int depth = 0;
  for (size_t i = at; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      if (depth == 0) return i + 1;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (depth == 0) return i;
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || c == '\n')) {
      return i;
    }
  }
  return text.size();
}

std::string Mutate(const std::string& text, std::mt19937* rng) {
  static const char* const kinds[] = {"null", "\"#zz\"", "-7.5", "[]", "{}", "true", "-1e300", "1e9",
                                      "[1, \"x\", null, {}]", "{\"cx\": \"a\"}", "\"\"", "[[[[]]]]"};
  std::string out = text;
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(*rng); };
  switch (pick(3)) {
    case 0:  // truncated
      out.resize(pick(out.size()));
      break;
    case 1:  // a few flipped bytes
      for (size_t n = 1 + pick(4); n > 0; --n) out[pick(out.size())] ^= (char)(1u << pick(8));
      break;
    default:  // values of the wrong kind
      for (size_t n = 1 + pick(3); n > 0; --n) {
        size_t key = out.find("\": ", pick(out.size()));
        if (key == std::string::npos) continue;
        size_t start = key + 3;
        out.replace(start, ValueEnd(out, start) - start, kinds[pick(std::size(kinds))]);
      }
      break;
  }
  return out;
}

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
  const LdtkFiles original = LdtkFixtureFiles();
  int loaded = 0;
  int refused = 0;
  for (int round = 0; round < 600; ++round) {
    LdtkFiles files = original;
    std::string& target = files.files[round % 2 ? "game/world.ldtk" : "game/proj/Start.ldtkl"];
    target = Mutate(target, &rng);
    SCOPED_TRACE(testing::Message() << "round " << round);
    testing::internal::CaptureStderr();
    LdtkProject* p =
        Ldtk_LoadProjectFromFile("game/world.ldtk", std::pmr::new_delete_resource(), &LdtkFiles::Read, &files);
    testing::internal::GetCapturedStderr();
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

}  // namespace
