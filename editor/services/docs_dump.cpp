/*
 * Produces the node documentation JSON for every registered node type. DocsDump_Run starts a game
 * without a window and one scene, then creates a TextureNode to read the shared base properties.
 * It walks NODE_TYPES, creating a fresh node of each type and writing its catalogue texts,
 * keywords and collected properties through write_node and write_property. All text goes into one
 * Json_Writer whose depth sets the indentation, so nested objects raise depth and lower it again.
 * The finished text is written to the path in one call, and the game is terminated before the
 * status is returned.
 */
#include "editor/services/docs_dump.h"

#include <cstdio>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "engine/base/json_writer.h"
#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene_manager.h"
#include "engine/osx/files.h"
#include "engine/scene_files/property_docs.h"

namespace {

// The base properties every kind shares, in the order the file lists them.
constexpr std::string_view DOCS_COMMON_PROPERTIES[] = {"position", "rotation",    "scale",     "origin", "layer",  "zIndex",
                                                  "ySort",    "ySortOffset", "pauseMode", "paused", "enabled"};

// A kind outside the listed cases falls back to "number".
const char* kind_name(Property_Kind kind) {
  switch (kind) {
    case Property_Kind::Float: return "number";
    case Property_Kind::Int: return "integer";
    case Property_Kind::Bool: return "boolean";
    case Property_Kind::Vec2: return "vec2";
    case Property_Kind::Color: return "color";
    case Property_Kind::Enum: return "enum";
    case Property_Kind::BitSet: return "flags";
    case Property_Kind::String: return "string";
  }
  return "number";
}

// A JSON array of texts on one line, `text` giving each item's.
template <typename Items, typename Text>
void inline_strings(Json_Writer* w, const Items& items, Text text) {
  // The array stays on one line with ", " between items; keywords "img" and "picture" give ["img",
  // "picture"].
  w->builder.push_back('[');
  bool first = true;
  for (const auto& item : items) {
    if (!first) w->builder.append(", ");
    first = false;
    Json_String(w, text(item));
  }
  w->builder.push_back(']');
}

void write_property(Json_Writer* w, const Node_Property& prop) {
  // The fields stay on one line in a fixed order: name, kind, owner, default, then the optional
  // min/max, values and runtime, and doc last; Json_InlineKey uses `first` to decide on a
  // separator.
  bool first = true;
  w->builder.push_back('{');
  Json_InlineKey(w, "name", &first);
  Json_String(w, prop.name);
  Json_InlineKey(w, "kind", &first);
  Json_String(w, kind_name(prop.kind));
  Json_InlineKey(w, "owner", &first);
  Json_String(w, prop.ownerType);
  Json_InlineKey(w, "default", &first);
  Property_WriteJSON(w, prop);
  if (prop.hasRange) {
    Json_InlineKey(w, "min", &first);
    Json_Float(w, prop.min);
    Json_InlineKey(w, "max", &first);
    Json_Float(w, prop.max);
  }
  // Flag sets list their member names the same way enums do.
  if (prop.kind == Property_Kind::Enum || prop.kind == Property_Kind::BitSet) {
    Json_InlineKey(w, "values", &first);
    inline_strings(w, Property_EnumNames(prop), [](const EnumMember& member) { return member.name; });
  }
  // Properties that are not saved get "runtime": true; all others leave the key out instead of
  // writing false.
  if (prop.noSave) {
    Json_InlineKey(w, "runtime", &first);
    w->builder.append("true");
  }
  Json_InlineKey(w, "doc", &first);
  Json_String(w, Property_Doc(prop));
  w->builder.push_back('}');
}

// One kind's object; `node` is a fresh node of the kind, nil when none could
// be made.
void write_node(Json_Writer* w, const Node_TypeInfo& row, const Node_Catalog_Entry* entry, Node* node) {
  w->builder.push_back('{');
  // depth is raised so each key is indented inside the object, then lowered before the closing
  // brace is put on its own line.
  ++w->depth;
  bool first = true;
  Json_Key(w, "type", &first);
  Json_String(w, row.name);
  Json_Key(w, "name", &first);
  // Without a catalogue entry, the name falls back to the type name, the category to "Other" and
  // the description to an empty string.
  Json_String(w, entry ? entry->label : row.name);
  Json_Key(w, "category", &first);
  Json_String(w, entry ? entry->category : "Other");
  Json_Key(w, "description", &first);
  Json_String(w, entry ? entry->description : "");
  Json_Key(w, "aliases", &first);
  inline_strings(w, row.keywords, [](std::string_view keyword) { return keyword; });
  // The kinds that draw around an origin are the ones with a pivot.
  Json_Key(w, "hasOrigin", &first);
  // hasOrigin is false when the node could not be created, even for a type with a pivot.
  w->builder.append(node && row.hasPivot ? "true" : "false");
  Json_Key(w, "properties", &first);
  // The buffer lives only while this node's properties are collected and written.
  std::pmr::monotonic_buffer_resource memory;
  docs_write_props(w, Node_CollectProperties(node, &memory));
  --w->depth;
  Json_NewLine(w);
  w->builder.push_back('}');
}

}  // namespace

void docs_write_props(Json_Writer* w, std::span<const Node_Property> props) {
  Json_LineArray(w, props, write_property);
}

int DocsDump_Run(const std::string& path, std::span<const Node_Catalog_Entry> catalog) {
  // A hosted game without a window, with one current scene to make nodes in.
  Game* game = new Game();
  InitializeGame(game);
  // The game's own createScene hook is used when set, otherwise GameCreateScene.
  GameCreateSceneProc create = game->createScene ? game->createScene : GameCreateScene;
  Scene* scene = create(game, "docs", true, nullptr);
  ProcessSceneChange(&game->sceneManager, &game->gameContext);

  Json_Writer w;
  w.builder.push_back('{');
  // Top-level keys sit at depth 1.
  w.depth = 1;
  bool first = true;
  Json_Key(&w, "schema", &first);
  // The schema number is written as the literal 1.
  w.builder.push_back('1');

  Json_Key(&w, "common", &first);
  std::vector<Node_Property> common;
  // A TextureNode serves as the sample for the common properties; if it cannot be created,
  // "common" is an empty array. Names the node does not report are skipped.
  if (Node* sprite = Node_CreateByTypeName(scene, "TextureNode", nullptr)) {
    for (std::string_view name : DOCS_COMMON_PROPERTIES) {
      Node_Property prop;
      if (Node_BaseProperty(sprite, name, &prop)) common.push_back(prop);
    }
  }
  docs_write_props(&w, common);

  Json_Key(&w, "nodes", &first);
  int missing = 0;
  // A type without a catalogue entry is reported on standard error and counted, but its object is
  // still written.
  Json_LineArray(&w, NODE_TYPES, [&](Json_Writer* out, const Node_TypeInfo& row) {
    const Node_Catalog_Entry* entry = NodeCatalog_Find(row.name, catalog);
    if (!entry) {
      std::fprintf(stderr, "[docs] %.*s has no Add Node catalog entry\n", (int)row.name.size(), row.name.data());
      ++missing;
    }
    // Each type gets a new node, created in the same docs scene.
    write_node(out, row, entry, Node_CreateByTypeName(scene, row.name, nullptr));
  });
  w.depth = 0;
  Json_NewLine(&w);
  w.builder.append("}\n");

  // Any missing catalogue entry makes the status 1, even when the file is written.
  int status = missing > 0 ? 1 : 0;
  std::string error;
  if (!File_WriteAtomic(path, w.builder, &error)) {
    std::fprintf(stderr, "[docs] cannot write %s: %s\n", path.c_str(), error.c_str());
    status = 1;
  } else {
    std::printf("[docs] %zu node types -> %s\n", NODE_TYPE_COUNT, path.c_str());
    std::fflush(stdout);
  }
  (game->terminate ? game->terminate : GameTerminate)(game);
  return status;
}
