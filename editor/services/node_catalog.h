#pragma once
// The node catalogue: the node kinds a user can add, each with the label the
// Add Node dialog shows, its category, its icon and one sentence of help. The
// dialog lists and searches it, the documentation dump reads it, and the
// hierarchy filter names kinds by their labels.

#include <cstddef>
#include <span>
#include <string_view>

struct Node_Catalog_Entry {
  std::string_view label;        // the shown name ("Texture Sprite")
  std::string_view category;     // "Core & 2D", "Graphics & Rendering", ...
  std::string_view icon;         // one glyph of the merged solid icon font, UTF-8
  std::string_view description;  // one sentence of help
  std::string_view typeName;     // the kind's name in NODE_TYPES ("TextureNode")
};

inline constexpr size_t NODE_CATALOG_COUNT = 60;
extern const Node_Catalog_Entry NODE_CATALOG[NODE_CATALOG_COUNT];

// The search test of the Add Node dialog. `text` is the search text, already
// lower-cased: empty matches every entry; otherwise it must occur in the
// lower-cased label, category, description or kind name (never the icon).
bool catalog_matches(const Node_Catalog_Entry& entry, std::string_view text);

// The first entry whose kind name is `typeName` (exact comparison); nil when
// none is. `catalog` is NODE_CATALOG unless a caller brings its own.
const Node_Catalog_Entry* NodeCatalog_Find(std::string_view typeName,
                                           std::span<const Node_Catalog_Entry> catalog = NODE_CATALOG);

// The label of a kind's entry; the kind name itself when it has none.
std::string_view NodeCatalog_Label(std::string_view typeName,
                                   std::span<const Node_Catalog_Entry> catalog = NODE_CATALOG);

struct Node;
// The node's icon glyph: its kind's catalogue glyph; a plain node with a
// script shows a window (UI) or code glyph instead.
std::string_view Editor_NodeIcon(const Node* node);
