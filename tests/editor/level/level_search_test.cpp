// The Level tab's search palette: the results collected for a query, the
// popup opened with an empty query, its keys, and going to a result.

#include "editor/level/level_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory_resource>
#include <string>

#include "editor/level/level_state.h"
#include "editor/level/level_topics.h"
#include "tests/editor/gui_headless.h"
#include "engine/ldtk_doc/ldtk_doc.h"

namespace {

// A document loaded from text, freed with the holder.
struct LdtkTestDoc {
  Ldtk_Doc* doc = nullptr;
  explicit LdtkTestDoc(std::string_view text)
      : doc(Ldtk_Doc_LoadFromMemory(text, "game/world.ldtk", std::pmr::new_delete_resource())) {}
  LdtkTestDoc(const LdtkTestDoc&) = delete;
  LdtkTestDoc& operator=(const LdtkTestDoc&) = delete;
  ~LdtkTestDoc() { Ldtk_Doc_Destroy(doc); }
  Ldtk_Doc* operator->() const { return doc; }
};

// Definitions spliced into every test document. "Boss" appears in the entity definition Boss_Door,
// the Item enum value BossKey, the Cavern tileset path and the Walls rule group name, which gives
// the "boss" query its matches outside the levels. Mood is external, so its value Angry shows that
// external enums are searched too.
constexpr const char* DEFS = R"j("defs": {
    "layers": [{"uid": 1, "identifier": "Objects", "type": "Entities", "gridSize": 16},
               {"uid": 2, "identifier": "Walls", "type": "IntGrid", "gridSize": 16,
                "autoRuleGroups": [{"uid": 50, "name": "Boss walls", "rules": []}]}],
    "entities": [{"uid": 10, "identifier": "Hero"}, {"uid": 11, "identifier": "Boss_Door"}],
    "enums": [{"uid": 12, "identifier": "Item", "values": [{"id": "BossKey"}, {"id": "Coin"}]}],
    "externalEnums": [{"uid": 13, "identifier": "Mood", "values": [{"id": "Angry"}]}],
    "tilesets": [{"uid": 3, "identifier": "Cavern", "relPath": "art/boss_tiles.png", "tileGridSize": 16}]})j";

// Builds one level JSON with an Entities layer instance holding `entities` and an empty IntGrid
// instance. Their iids are the level iid prefixed with "e" and "w", so "lv-a" gives "elv-a" and
// "wlv-a".
std::string Level(const char* name, const char* iid, const char* entities) {
  return std::string(R"j({"identifier": ")j") + name + R"j(", "iid": ")j" + iid +
         R"j(", "worldX": 0, "worldY": 0, "pxWid": 64, "pxHei": 64, "layerInstances": [
      {"iid": "e)j" + iid + R"j(", "layerDefUid": 1, "entityInstances": [)j" + entities + R"j(]},
      {"iid": "w)j" + iid + R"j(", "layerDefUid": 2, "intGridCsv": []}]})j";
}

// Every entity gets defUid 10 whatever `def` says. Its "note" field takes `value` verbatim as
// JSON, so callers pass a quoted string or null. Its "hp" field is always the number 42.
std::string Entity(const char* def, const char* iid, const char* value) {
  return std::string(R"j({"__identifier": ")j") + def + R"j(", "iid": ")j" + iid +
         R"j(", "defUid": 10, "px": [0, 0], "fieldInstances": [{"__identifier": "note", "__value": )j" + value +
         R"j(}, {"__identifier": "hp", "__value": 42}]})j";
}

// Start holds two Heroes, one noting "Fights the BOSS" and one with a null note. Cellar holds a
// Chest noting "gold".
std::string SingleWorld() {
  return std::string("{") + DEFS + R"j(, "levels": [)j" + Level("Start", "lv-a", (Entity("Hero", "ent-1", "\"Fights the BOSS\"") + "," + Entity("Hero", "ent-2", "null")).c_str()) + "," +
         Level("Cellar", "lv-b", Entity("Chest", "ent-3", "\"gold\"").c_str()) + "]}";
}

// The top-level "levels" array is empty and the levels sit under "worlds". The second world has no
// identifier.
std::string TwoWorlds() {
  return std::string("{") + DEFS + R"j(, "worldLayout": null, "levels": [], "worlds": [
    {"identifier": "Surface", "iid": "w1", "levels": [)j" + Level("Town", "lv-t", "") + R"j(]},
    {"iid": "w2", "levels": [)j" + Level("Mine", "lv-m", "") + "]}]}";
}

// Projection of a palette item to the fields compared as literals; iid, level and layer are left
// out.
struct Row {
  Level_Palette_Kind kind;
  std::string name, detail;
  bool operator==(const Row&) const = default;
};

// Copies `name` into a std::string so rows compare by text.
std::vector<Row> rows(const std::vector<Level_Palette_Item>& items) {
  std::vector<Row> out;
  for (const Level_Palette_Item& i : items) out.push_back({i.kind, std::string(i.name), i.detail});
  return out;
}

using K = Level_Palette_Kind;

// Clears the Level tab state and the search and reference state so a query, selection or document
// pointer never carries into the next test. The document itself is freed by its LdtkTestDoc
// holder, not here.
class LevelSearch : public ::testing::Test {
 protected:
  void TearDown() override {
    GlobalLevel.doc = nullptr;
    GlobalLevel = Level_State{};
    lsearch = Level_Search_State{};
    lref = Level_Ref_State{};
  }
};

}  // namespace

// An empty search lists every candidate in kind order; a text finds names,
// iids, enum values, tileset paths, rule groups and entities' text field
// values, but not number fields.
TEST_F(LevelSearch, CollectsInKindOrder) {
  LdtkTestDoc doc(SingleWorld());
  ASSERT_NE(doc.doc, nullptr);
  // Level 0 is passed, so only Start's layers are listed. Entities come from every level. With the
  // empty query all 15 candidates are under the cap.
  EXPECT_EQ(rows(level_palette_collect(*doc.doc, 0, "")),
            (std::vector<Row>{{K::Level, "Start", "level"},
                              {K::Level, "Cellar", "level"},
                              {K::Layer, "Objects", "Entities layer of this level"},
                              {K::Layer, "Walls", "IntGrid layer of this level"},
                              {K::Entity, "Hero", "entity in Start"},
                              {K::Entity, "Hero", "entity in Start"},
                              {K::Entity, "Chest", "entity in Cellar"},
                              {K::Entity_Def, "Hero", "entity definition"},
                              {K::Entity_Def, "Boss_Door", "entity definition"},
                              {K::Enum, "Item", "enum"},
                              {K::Enum, "Mood", "enum"},
                              {K::Tileset, "Cavern", "tileset"},
                              {K::Layer_Def, "Objects", "layer definition"},
                              {K::Layer_Def, "Walls", "layer definition"},
                              {K::Rule_Group, "Boss walls", "rule group of Walls"}}));
  // Matching ignores case. Hero ent-1 matches on its note "Fights the BOSS", while ent-2 with its
  // null note does not appear. Item matches through BossKey and Cavern through its relPath.
  EXPECT_EQ(rows(level_palette_collect(*doc.doc, 0, "boss")),
            (std::vector<Row>{{K::Entity, "Hero", "entity in Start"},
                              {K::Entity_Def, "Boss_Door", "entity definition"},
                              {K::Enum, "Item", "enum"},
                              {K::Tileset, "Cavern", "tileset"},
                              {K::Rule_Group, "Boss walls", "rule group of Walls"}}));
  // "42" appears only in the number field hp, so it finds nothing. "angry" finds the external enum
  // through its value. "roent" could only match if "Hero" and "ent-1" were run together, so zero
  // shows each text is matched on its own.
  const struct {
    const char* search;
    size_t count;
  } cases[] = {{"lv-b", 1}, {"ent-2", 1}, {"gold", 1}, {"42", 0}, {"angry", 1}, {"nothing at all", 0}, {"roent", 0}};
  for (const auto& c : cases) EXPECT_EQ(level_palette_collect(*doc.doc, 0, c.search).size(), c.count) << c.search;
  // The one result is the second Hero: iid ent-2 in level 0, layer 0 (Objects).
  const std::vector<Level_Palette_Item> hero = level_palette_collect(*doc.doc, 0, "ent-2");
  EXPECT_EQ(hero[0].iid, "ent-2");
  EXPECT_EQ(hero[0].level, 0);
  EXPECT_EQ(hero[0].layer, 0);
}

// With several worlds a level's detail names its world ("World" without a name).
TEST_F(LevelSearch, LevelDetailNamesTheWorld) {
  LdtkTestDoc doc(TwoWorlds());
  ASSERT_NE(doc.doc, nullptr);
  ASSERT_EQ(doc->worlds.size(), 2u);
  const std::vector<Level_Palette_Item> items = level_palette_collect(*doc.doc, 0, "");
  ASSERT_GE(items.size(), 2u);
  // Town's world is named Surface. Mine's world has no identifier, so it shows as "World".
  EXPECT_EQ(items[0].detail, "level in Surface");
  EXPECT_EQ(items[1].detail, "level in World");
}

// The texts searched are kept between searches: an edit (the change counter
// moving on) and another document are searched afresh.
TEST_F(LevelSearch, FollowsEditsAndDocuments) {
  // Keeps only entity results, by iid.
  auto names = [](const std::vector<Level_Palette_Item>& items) {
    std::vector<std::string> out;
    for (const Level_Palette_Item& i : items)
      if (i.kind == K::Entity) out.push_back(std::string(i.iid));
    return out;
  };
  {
    LdtkTestDoc doc(SingleWorld());
    ASSERT_NE(doc.doc, nullptr);
    EXPECT_EQ(names(level_palette_collect(*doc.doc, 0, "gold")), std::vector<std::string>{"ent-3"});
    LdtkJson* chest = LdtkJson_Arr(doc->levels[1].layers[0].instance, "entityInstances")[0];
    LdtkJson* note = LdtkJson_Arr(chest, "fieldInstances")[0];
    // Rewrites the Chest's note from "gold" to "Silver". Ldtk_Doc_Mark moves the change counter
    // on, so the next search rebuilds its texts instead of reusing the old ones.
    LdtkJson_Set(note, "__value", LdtkJson_NewString("Silver", &doc->allocator), &doc->allocator);
    Ldtk_Doc_Mark(doc.doc);
    EXPECT_EQ(names(level_palette_collect(*doc.doc, 0, "gold")), std::vector<std::string>{});
    EXPECT_EQ(names(level_palette_collect(*doc.doc, 0, "silver")), std::vector<std::string>{"ent-3"});
  }
  // Freed and loaded again (perhaps at the same address) with other texts.
  LdtkTestDoc other(std::string("{") + DEFS + R"j(, "levels": [)j" +
                    Level("Start", "lv-a", Entity("Hero", "ent-9", "\"gold\"").c_str()) + "]}");
  ASSERT_NE(other.doc, nullptr);
  // The new document is searched afresh. The results hold only its own ent-9 and never the freed
  // document's ent-3.
  EXPECT_EQ(names(level_palette_collect(*other.doc, 0, "gold")), std::vector<std::string>{"ent-9"});
  EXPECT_EQ(names(level_palette_collect(*other.doc, 0, "")), std::vector<std::string>{"ent-9"});
}

// At most 60 results, the first candidates in order.
TEST_F(LevelSearch, CapsAtSixty) {
  std::string entities;
  // 80 entities, Bat b0 through b79, all in Start.
  for (int i = 0; i < 80; ++i) entities += (i ? "," : "") + Entity("Bat", ("b" + std::to_string(i)).c_str(), "null");
  LdtkTestDoc doc(std::string("{") + DEFS + R"j(, "levels": [)j" + Level("Start", "lv-a", entities.c_str()) + "]}");
  ASSERT_NE(doc.doc, nullptr);
  const std::vector<Level_Palette_Item> items = level_palette_collect(*doc.doc, 0, "");
  ASSERT_EQ(items.size(), LEVEL_PALETTE_MAX);
  EXPECT_EQ(items[0].kind, K::Level);
  // 60 results are 1 level, 2 layers and then 57 entities, b0 through b56. The entities run out of
  // room before any definitions are reached.
  EXPECT_EQ(items[59].iid, "b56");
}

// Opening the palette clears the query and highlights the first result; the
// arrows stop at the ends, Enter with no result keeps it open, Enter on a
// result goes there, and Escape closes it. The query stays after closing.
TEST_F(LevelSearch, PopupKeysAndGoing) {
  LdtkTestDoc doc(SingleWorld());
  ASSERT_NE(doc.doc, nullptr);
  // LevelSearch_Render and palette_go read the document through GlobalLevel; TearDown clears the
  // pointer.
  GlobalLevel.doc = doc.doc;
  Gui_Headless gui(1600, 1000);
  const auto draw = [] { LevelSearch_Render(nullptr); };
  // Press and release go in separate frames so ImGui sees exactly one key press.
  const auto key = [&](ImGuiKey k) {
    ImGui::GetIO().AddKeyEvent(k, true);
    gui.frame(draw);
    ImGui::GetIO().AddKeyEvent(k, false);
    gui.frame(draw);
  };
  const auto shown = [] { return ImGui::IsPopupOpen("##LevelPalette"); };
  // A stale query and selection, so the test can show that opening resets both.
  std::copy_n("old", 3, lsearch.query.begin());
  lsearch.paletteSel = 4;
  LevelSearch_Open();
  // The popup opens in the frame after LevelSearch_Open; the second frame checks it.
  gui.frame(draw);
  gui.frame([&] {
    draw();
    EXPECT_TRUE(shown());
  });
  EXPECT_EQ(std::string(lsearch.query.data()), "");
  EXPECT_EQ(lsearch.paletteSel, 0);
  ASSERT_NE(Drive_Find("palette.query"), nullptr);
  // Row 14 is the last of the 15 candidates, so the whole list is drawn.
  ASSERT_NE(Drive_Find("palette:14"), nullptr);
  // Up at the first row stays at 0.
  key(ImGuiKey_UpArrow);
  EXPECT_EQ(lsearch.paletteSel, 0);
  key(ImGuiKey_DownArrow);
  key(ImGuiKey_DownArrow);
  EXPECT_EQ(lsearch.paletteSel, 2);
  // Typed down to one result, the highlight is kept on it.
  ImGui::GetIO().AddInputCharactersUTF8("  CELLAR ");
  gui.frame(draw);
  gui.frame(draw);
  key(ImGuiKey_DownArrow);
  EXPECT_EQ(lsearch.paletteSel, 0);
  EXPECT_NE(Drive_Find("palette:0"), nullptr);
  EXPECT_EQ(Drive_Find("palette:1"), nullptr);
  key(ImGuiKey_Enter);
  // Cellar is level index 1. fitPending asks for the view to be fitted to it.
  EXPECT_EQ(GlobalLevel.level, 1);
  EXPECT_TRUE(GlobalLevel.fitPending);
  gui.frame([&] {
    draw();
    EXPECT_FALSE(shown());
  });
  EXPECT_EQ(std::string(lsearch.query.data()), "  CELLAR ");
  // Nothing matches: Enter keeps it open, Escape closes it.
  LevelSearch_Open();
  gui.frame(draw);
  gui.frame(draw);
  ImGui::GetIO().AddInputCharactersUTF8("zzz");
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_EQ(std::string(lsearch.query.data()), "zzz");
  EXPECT_NE(Drive_Find("palette.query"), nullptr);
  // No row is drawn for "zzz".
  EXPECT_EQ(Drive_Find("palette:0"), nullptr);
  key(ImGuiKey_Enter);
  gui.frame([&] {
    draw();
    EXPECT_TRUE(shown());
  });
  key(ImGuiKey_Escape);
  gui.frame([&] {
    draw();
    EXPECT_FALSE(shown());
  });
}

// Going to each kind of result.
TEST_F(LevelSearch, GoingToResults) {
  LdtkTestDoc doc(SingleWorld());
  ASSERT_NE(doc.doc, nullptr);
  GlobalLevel.doc = doc.doc;
  // Indices follow the 15-row order in CollectsInKindOrder: 8 Boss_Door, 10 Mood, 11 Cavern, 13
  // the Walls layer definition, 14 the rule group.
  const std::vector<Level_Palette_Item> items = level_palette_collect(*doc.doc, 0, "");
  palette_go(items[3], nullptr);  // the Walls layer
  EXPECT_EQ(GlobalLevel.layer, 1);
  // Going to an entity switches to its level and makes it the inspected entity.
  palette_go(items[6], nullptr);  // the Chest in Cellar
  EXPECT_EQ(GlobalLevel.level, 1);
  ASSERT_NE(GlobalLevel.inspectedEntity, nullptr);
  EXPECT_EQ(ldtk_text(GlobalLevel.inspectedEntity, "iid"), "ent-3");
  const struct {
    size_t item;
    Level_Panel_Tab tab;
  } tabs[] = {{8, Level_Panel_Tab::Entities}, {10, Level_Panel_Tab::Enums},  {11, Level_Panel_Tab::Tilesets},
              {13, Level_Panel_Tab::Layers},  {14, Level_Panel_Tab::Rules}};
  for (const auto& t : tabs) {
    // Cleared before each go, so every result has to request its panel tab itself.
    GlobalLevel.panelTabPending = false;
    palette_go(items[t.item], nullptr);
    EXPECT_TRUE(GlobalLevel.panelTabPending);
    EXPECT_EQ(GlobalLevel.panelTabRequest, t.tab) << t.item;
  }
}
