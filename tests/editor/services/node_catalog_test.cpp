// The node catalogue: its rows against the engine's registry of kinds, the
// search test of the Add Node dialog and the lookups by kind name.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "editor/services/node_catalog.h"
#include "engine/core/node_registry.h"
#include "tests/engine/test_support.h"

namespace {

// The code point of a UTF-8 text holding exactly one; 0 otherwise.
uint32_t single_code_point(std::string_view text) {
  // Only a three-byte UTF-8 sequence, whose lead byte is 1110xxxx, yields a value; such sequences
  // cover U+0800 to U+FFFF, which holds the range the icons are checked against.
  if (text.size() != 3 || ((unsigned char)text[0] & 0xF0) != 0xE0) return 0;
  // The low four bits of the lead byte and six of each following byte make the value: EF 86 92
  // gives 0xF000 | 0x180 | 0x12 = 0xF192.
  return ((unsigned char)text[0] & 0x0Fu) << 12 | ((unsigned char)text[1] & 0x3Fu) << 6 | ((unsigned char)text[2] & 0x3Fu);
}

// Labels come back in table order, so tests can compare them with an ordered list.
std::vector<std::string> matching_labels(std::string_view text) {
  std::vector<std::string> labels;
  for (const Node_Catalog_Entry& entry : NODE_CATALOG) {
    if (catalog_matches(entry, text)) labels.emplace_back(entry.label);
  }
  return labels;
}

// Each row's category must be one of these six, and every one of them must be used by some row.
const std::set<std::string_view> CATEGORIES = {"Core & 2D",     "Graphics & Rendering", "Animation & Effects",
                                               "Audio & Sound", "Physics & Collision",  "UI & Interface"};

}  // namespace

// Counting in both directions makes the catalogue and the registry map one to one: a row naming no
// kind, a kind with no row, or a kind with two rows each fail here.
TEST(NodeCatalog, EveryRowNamesARegisteredKindAndEveryKindHasOneRow) {
  ASSERT_EQ(std::size(NODE_CATALOG), NODE_TYPE_COUNT);
  for (const Node_Catalog_Entry& entry : NODE_CATALOG) {
    // The exact name of a registry row, not one of its keywords.
    const auto named = std::count_if(std::begin(NODE_TYPES), std::end(NODE_TYPES),
                                     [&](const Node_TypeInfo& row) { return row.name == entry.typeName; });
    EXPECT_EQ(named, 1) << entry.label << " names " << entry.typeName;
  }
  for (const Node_TypeInfo& row : NODE_TYPES) {
    const auto rows = std::count_if(std::begin(NODE_CATALOG), std::end(NODE_CATALOG),
                                    [&](const Node_Catalog_Entry& entry) { return entry.typeName == row.name; });
    EXPECT_EQ(rows, 1) << row.name;
  }
}

TEST(NodeCatalog, RowsAreWellFormed) {
  std::set<std::string_view> labels, categories;
  std::set<uint32_t> icons;
  for (const Node_Catalog_Entry& entry : NODE_CATALOG) {
    EXPECT_TRUE(labels.insert(entry.label).second) << "label twice: " << entry.label;
    EXPECT_TRUE(CATEGORIES.count(entry.category)) << entry.label << ": " << entry.category;
    categories.insert(entry.category);
    // One glyph of the icon font's private-use range, each kind its own.
    const uint32_t icon = single_code_point(entry.icon);
    // 0xE000 to 0xF8FF is the Basic Multilingual Plane's private-use area; since single_code_point
    // gives 0 for anything but one three-byte character, a malformed icon fails this check too.
    EXPECT_TRUE(icon >= 0xE000 && icon <= 0xF8FF) << entry.label;
    EXPECT_TRUE(icons.insert(icon).second) << "icon twice: " << entry.label;
    // One sentence.
    ASSERT_FALSE(entry.description.empty()) << entry.label;
    EXPECT_EQ(entry.description.back(), '.') << entry.label;
    // Ending in a full stop with no ". " inside rejects two sentences such as "A. B.".
    EXPECT_EQ(entry.description.find(". "), std::string_view::npos) << entry.label;
  }
  EXPECT_EQ(categories, CATEGORIES);
}

// Sample rows pinned by index fix the order and contents of the table at those places, each icon
// compared as a code point.
TEST(NodeCatalog, RowsStandInTheirPlaces) {
  struct Case {
    size_t index;
    const char* label;
    const char* typeName;
    const char* category;
    uint32_t icon;
  };
  const Case cases[] = {
      {0, "Empty Node", "Node", "Core & 2D", 0xF192},
      {2, "Skeleton", "SkeletonNode", "Animation & Effects", 0xF5D7},
      {7, "Texture Sprite", "TextureNode", "Graphics & Rendering", 0xF03E},
      {16, "Dialogue Box", "DialogueNode", "UI & Interface", 0xF075},
      {17, "LDtk Tilemap Level", "LdtkLevelNode", "Graphics & Rendering", 0xF279},
      {21, "Music Streamer", "MusicNode", "Audio & Sound", 0xF001},
      {25, "Particle Emitter", "ParticleEmitterNode", "Animation & Effects", 0xE2CA},
      {29, "Trigger Area", "AreaNode", "Physics & Collision", 0xF065},
      {36, "UI Label", "UILabelNode", "UI & Interface", 0xF02B},
      {53, "UI Bullet List", "UIUnorderedListNode", "UI & Interface", 0xF0CA},
      {59, "Aseprite Sprite", "AsepriteNode", "Animation & Effects", 0xF53F},
  };
  for (const Case& c : cases) {
    const Node_Catalog_Entry& entry = NODE_CATALOG[c.index];
    EXPECT_EQ(entry.label, c.label) << c.index;
    EXPECT_EQ(entry.typeName, c.typeName) << c.index;
    EXPECT_EQ(entry.category, c.category) << c.index;
    EXPECT_EQ(single_code_point(entry.icon), c.icon) << c.index;
  }
  const std::pair<const char*, const char*> descriptions[] = {
      {"Empty Node", "Basic 2D transform node with position, rotation, scale, and hierarchy grouping."},
      {"Texture Sprite", "2D textured sprite quad with texture mapping, tinting, origin offsets, and flipping."},
      {"Trigger Area", "Physics detection volume that triggers onEnter and onExit overlap events without rigid collisions."},
      {"UI Text Input", "Single-line text field with placeholder; raises submitted and value_changed."},
  };
  // Descriptions are found by label rather than index, so these checks don't depend on where the
  // rows stand.
  for (const auto& [label, description] : descriptions) {
    auto it = std::find_if(std::begin(NODE_CATALOG), std::end(NODE_CATALOG),
                           [&](const Node_Catalog_Entry& e) { return e.label == label; });
    ASSERT_NE(it, std::end(NODE_CATALOG)) << label;
    EXPECT_EQ(it->description, description);
  }
}

TEST(NodeCatalog, MatchesSearchEachTextFieldButNotTheIcon) {
  const Node_Catalog_Entry entry{"Alpha Label", "Beta Category", "\uF192", "Gamma description.", "DeltaKindNode"};
  // catalog_matches takes the search text already lower-cased and looks for it inside the
  // lower-cased text of one field at a time; "ha la" is found within "alpha label", while "alpha
  // label beta" spans two fields and is not.
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"alpha", true},            // label, lower-cased
      {"ha la", true},            // any part of it
      {"beta category", true},    // category
      {"gamma desc", true},       // description
      {"deltakind", true},        // kind name
      {"Alpha", false},           // the text comes lower-cased; upper case finds nothing
      {"\uF192", false},          // the icon is not searched
      {"epsilon", false},
      {"alpha label beta", false},  // within one field, not across two
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(catalog_matches(entry, text), expected) << text;
}

TEST(NodeCatalog, SearchesOfTheTable) {
  const std::vector<std::string> physics = {"Dynamic Physics Box", "Static Platform",   "Character Mover",
                                            "Trigger Area",        "Raycast Sensor",    "Visibility Notifier",
                                            "Navigation Region",   "Navigation Agent",  "Joint"};
  const std::vector<std::string> core = {"Empty Node", "Camera 2D", "Advanced Camera", "Timer", "Lua Script Node"};
  EXPECT_EQ(matching_labels("").size(), NODE_CATALOG_COUNT);
  // "physics" finds nine rows, listed in the table's order.
  EXPECT_EQ(matching_labels("physics"), physics);
  EXPECT_EQ(matching_labels("core & 2d"), core);
  // "uilabel" matches only through the kind name UILabelNode, since the label holds a space.
  EXPECT_EQ(matching_labels("uilabel"), std::vector<std::string>{"UI Label"});
  // An icon's own character finds nothing, as icons are never searched.
  EXPECT_EQ(matching_labels("\uF03E"), std::vector<std::string>{});
}

// NodeCatalog_Find compares the kind name exactly, case included, and NodeCatalog_Label falls back
// to the name itself when no row has it.
TEST(NodeCatalog, LookupByKindName) {
  struct Case {
    std::string_view typeName;
    const char* label;  // of the entry found; nil when none is
  };
  const Case cases[] = {
      {"TextureNode", "Texture Sprite"},
      {"Node", "Empty Node"},
      {"UITabContainerNode", "UI Tab Container"},
      {"texturenode", nullptr},  // exact comparison
      {"sprite", nullptr},       // registry keywords are not kind names
      {"Texture Sprite", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const Node_Catalog_Entry* entry = NodeCatalog_Find(c.typeName);
    if (c.label == nullptr) {
      EXPECT_EQ(entry, nullptr) << c.typeName;
      EXPECT_EQ(NodeCatalog_Label(c.typeName), c.typeName);  // the name stands in
    } else {
      ASSERT_NE(entry, nullptr) << c.typeName;
      EXPECT_EQ(entry->label, c.label);
      EXPECT_EQ(NodeCatalog_Label(c.typeName), c.label);
    }
  }
  // Against a caller's own table, the first row of a kind wins.
  const Node_Catalog_Entry own[] = {{"First", "Core & 2D", "\uF192", "One.", "TimerNode"},
                                    {"Second", "Core & 2D", "\uF192", "Two.", "TimerNode"}};
  // With the caller's table, the search runs over that table only: of two TimerNode rows the first
  // is returned, and TextureNode, present in the default catalogue, is not found.
  EXPECT_EQ(NodeCatalog_Find("TimerNode", own), &own[0]);
  EXPECT_EQ(NodeCatalog_Label("TimerNode", own), "First");
  EXPECT_EQ(NodeCatalog_Label("TextureNode", own), "TextureNode");
}

namespace {
// SceneTest provides the `scene` the nodes are created in.
class NodeIcons : public SceneTest {};
}  // namespace

// Every kind shows its catalogue row's glyph; a plain node shows what its
// script makes of it.
TEST_F(NodeIcons, KindsShowTheirCatalogueGlyph) {
  // For each of these kinds the icon shown is the very string in its catalogue row.
  for (std::string_view kind : {"TextureNode", "StaticBodyNode", "PathNode", "TileMapNode", "CameraNode"}) {
    Node* node = Node_CreateByTypeName(&scene, kind, nullptr);
    const Node_Catalog_Entry* entry = NodeCatalog_Find(kind);
    ASSERT_TRUE(entry) << kind;
    EXPECT_EQ(Editor_NodeIcon(node), entry->icon) << kind;
  }
  Node* plain = Node_CreateByTypeName(&scene, "Node", nullptr);
  // A plain node without a script shows the same glyph as the Empty Node row at index 0.
  EXPECT_EQ(Editor_NodeIcon(plain), "\uF192");
  int script = 0;
  plain->scriptInstance = &script;  // only its presence is read
  EXPECT_EQ(Editor_NodeIcon(plain), "\uF121");
  plain->isUI = true;
  // With isUI set the UI glyph wins, even though the script pointer is still set.
  EXPECT_EQ(Editor_NodeIcon(plain), "\uF2D0");
  // Cleared before the local `script` goes out of scope, so the scene's teardown never meets a
  // pointer to it.
  plain->scriptInstance = nullptr;
}
