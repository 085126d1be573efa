// The Lua methods on entities: the level node's lists of entities, entity
// definitions and links, and the methods a node spawned for an entity offers
// about itself. They only read what the level node's build recorded.

#include <lua.hpp>

#include "engine/base/arena.h"
#include "engine/core/scene.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_lua.h"
#include "engine/ldtk/ldtk_lua_values.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/lua54/lua_args.h"
#include "engine/script/script_manager.h"

namespace {

// The node spawned for an iid while it lives; nil otherwise.
Node* spawned_node(const LdtkLevelNode* node, std::string_view iid) {
  auto found = node->spawnedByIid.find(iid);
  return found != node->spawnedByIid.end() && Node_IsAlive(found->second) ? found->second : nullptr;
}

// Sets a key to a node's handle when the node lives; leaves it absent else.
void set_node(lua_State* L, const char* key, Node* node) {
  // The table being filled must be at the top of the stack: the handle is pushed above it and
  // stored at -2, which leaves the table on top again, so callers can chain set_node with other
  // setters.
  if (!Node_IsAlive(node)) return;
  push_node_userdata(L, node);
  lua_setfield(L, -2, key);
}

// Position in an array field counted from 1; 0 for a field of one value.
int64_t lua_index(int64_t index) { return index < 0 ? 0 : index + 1; }

// Pushes one list, each entry a table for one EntityRef of the entity, read from the project's
// data whether or not any node was spawned for the target.
void push_refs(lua_State* L, LdtkProject* project, const LdtkEntityInstance* entity) {
  LdtkLua_PushList(L, Ldtk_EntityRefs(entity, Temp_Allocator()), [&](const LdtkFieldRef& ref) {
    lua_createtable(L, 0, 4);
    LdtkLua_SetText(L, "field", ref.field);
    LdtkLua_SetText(L, "iid", ref.ref.entityIid);
    // A ref at position 2 of an array field gives 3, a single-value field gives 0.
    LdtkLua_SetInteger(L, "index", lua_index(ref.index));
    std::string_view level;
    // The "level" key appears only when the ref's level iid resolves to a level identifier in the
    // project.
    if (LdtkLua_LevelIdentifierOfIid(project, ref.ref.levelIid, &level)) LdtkLua_SetText(L, "level", level);
  });
}

// An entity as its level node `node` shows it.
void push_entity(lua_State* L, const LdtkLevelNode* node, const LdtkEntityInstance* entity) {
  // The level is found through the project by the entity's iid rather than taken from the node, so
  // an entity of any level, such as one get_entity found, gets its own level; without a project it
  // stays null and the "level" key is left out.
  LdtkLevel* level = node->project ? Ldtk_FindEntity(node->project, entity->iid).level : nullptr;
  lua_createtable(L, 0, 20);
  LdtkLua_SetText(L, "identifier", entity->identifier);
  LdtkLua_SetText(L, "iid", entity->iid);
  LdtkLua_SetNumber(L, "x", entity->px.x);
  LdtkLua_SetNumber(L, "y", entity->px.y);
  double worldX = 0;
  double worldY = 0;
  // x and y stay in the level's own pixels; world_x and world_y are the same point passed through
  // the node and the entity's level into a scene position.
  LdtkLua_ScenePosition(node, level, entity->px.x, entity->px.y, &worldX, &worldY);
  LdtkLua_SetNumber(L, "world_x", worldX);
  LdtkLua_SetNumber(L, "world_y", worldY);
  LdtkLua_SetInteger(L, "cx", entity->grid.x);
  LdtkLua_SetInteger(L, "cy", entity->grid.y);
  LdtkLua_SetNumber(L, "width", entity->size.x);
  LdtkLua_SetNumber(L, "height", entity->size.y);
  LdtkLua_SetNumber(L, "pivot_x", entity->pivot.x);
  LdtkLua_SetNumber(L, "pivot_y", entity->pivot.y);
  LdtkLua_PushColor(L, entity->smartColor);
  lua_setfield(L, -2, "color");
  if (level) LdtkLua_SetText(L, "level", level->identifier);
  // The "tile" key is set only when the entity has a tile.
  if (entity->tile.has) {
    LdtkLua_PushTileRect(L, entity->tile);
    lua_setfield(L, -2, "tile");
  }
  LdtkLua_PushTextList(L, entity->tags);
  lua_setfield(L, -2, "tags");
  LdtkLua_PushFields(L, entity->fields);
  lua_setfield(L, -2, "fields");
  // Maps each enum-typed field's identifier to its enum name; a field "Kind" of enum "ItemType"
  // gives enums.Kind = "ItemType". Fields without an enum name are skipped.
  lua_createtable(L, 0, 0);
  for (const LdtkFieldInstance& field : entity->fields) {
    if (field.enumName.empty()) continue;
    LdtkLua_PushText(L, field.identifier);
    LdtkLua_PushText(L, field.enumName);
    // Key and value sit above the table, so the table is at -3.
    lua_rawset(L, -3);
  }
  lua_setfield(L, -2, "enums");
  push_refs(L, node->project, entity);
  lua_setfield(L, -2, "refs");
  // The "node" key is present only while a node this level node spawned for the entity still
  // lives.
  set_node(L, "node", spawned_node(node, entity->iid));
}

// A definition as a table of its size, colour, tags and field definitions; each field carries an
// "enum" key only when the definition names an enum.
void push_entity_def(lua_State* L, const LdtkEntityDef& def) {
  lua_createtable(L, 0, 6);
  LdtkLua_SetText(L, "identifier", def.identifier);
  LdtkLua_SetNumber(L, "width", def.size.x);
  LdtkLua_SetNumber(L, "height", def.size.y);
  LdtkLua_PushColor(L, def.color);
  lua_setfield(L, -2, "color");
  LdtkLua_PushTextList(L, def.tags);
  lua_setfield(L, -2, "tags");
  LdtkLua_PushList(L, def.fields, [L](const LdtkFieldDef& field) {
    lua_createtable(L, 0, 3);
    LdtkLua_SetText(L, "identifier", field.identifier);
    LdtkLua_SetText(L, "type", field.typeName);
    if (!field.enumName.empty()) LdtkLua_SetText(L, "enum", field.enumName);
  });
  lua_setfield(L, -2, "fields");
}

// The "source" and "target" handles are omitted for dead nodes, while both iids are always set, so
// a link whose nodes are gone still names its entities.
void push_link(lua_State* L, const Ldtk_Link& link) {
  lua_createtable(L, 0, 6);
  set_node(L, "source", link.source);
  set_node(L, "target", link.target);
  LdtkLua_SetText(L, "field", link.field);
  LdtkLua_SetText(L, "source_iid", link.sourceIid);
  LdtkLua_SetText(L, "target_iid", link.targetIid);
  LdtkLua_SetInteger(L, "index", lua_index(link.index));
}

// The entities of the node's active levels that `keep` accepts, as a list:
// levels in the node's order, layers top-most first, entities as stored.
template <typename Keep>
int push_shown_entities(lua_State* L, const LdtkLevelNode* node, Keep keep) {
  // Matches are gathered into a temporary vector first so LdtkLua_PushList receives one container
  // to turn into the list.
  std::pmr::vector<const LdtkEntityInstance*> kept(Temp_Allocator());
  for (const LdtkLevel* level : node->activeLevels) {
    for (const LdtkLayerInstance& layer : level->layers) {
      for (const LdtkEntityInstance& entity : layer.entities) {
        if (keep(entity)) kept.push_back(&entity);
      }
    }
  }
  LdtkLua_PushList(L, kept, [&](const LdtkEntityInstance* entity) { push_entity(L, node, entity); });
  return 1;
}

// What `push` makes of each link of the spawned node's level node that `keep`
// accepts, as a list in link order.
template <typename Keep, typename Push>
int push_links(lua_State* L, const LdtkLevelNode* levelNode, Keep keep, Push push) {
  // Links are tested in the level node's stored order, so the list keeps that order.
  std::pmr::vector<const Ldtk_Link*> kept(Temp_Allocator());
  for (const Ldtk_Link& link : levelNode->links) {
    if (keep(link)) kept.push_back(&link);
  }
  LdtkLua_PushList(L, kept, push);
  return 1;
}

// What the entity argument rule finds for a spawned node.
struct SpawnedEntity {
  Node* node = nullptr;
  LdtkLevelNode* levelNode = nullptr;
  const LdtkEntityInstance* entity = nullptr;
};

// Matches a node by pointer against the level node's record of the nodes it spawned; the record
// stays true of a node even after the node is reparented.
bool holds(LdtkLevelNode* levelNode, Node* node, SpawnedEntity* out) {
  auto found = levelNode->entityOfNode.find(node);
  if (found == levelNode->entityOfNode.end()) return false;
  *out = SpawnedEntity{node, levelNode, found->second};
  return true;
}

// The entity of the node whose handle is the first argument: held by the
// nearest level node above it, else by the first level node of the scene
// that spawned it (it may have been moved anywhere in the tree).
bool entity_arg(lua_State* L, SpawnedEntity* out) {
  Scene* scene = nullptr;
  // When no node comes back, scene is not read.
  Node* node = Lua_SceneNodeArg(L, 1, &scene);
  if (!node) return false;
  // Walking up from the direct parent means the nearest enclosing level node that spawned the node
  // wins over any outer one.
  for (Node* above = node->parent; above; above = above->parent) {
    LdtkLevelNode* levelNode = Node_As<LdtkLevelNode>(above);
    if (levelNode && holds(levelNode, node, out)) return true;
  }
  // Fallback for a node moved out from under its level node: scans every node the scene's manager
  // holds and takes the first level node that records it, so the cost grows with the scene's node
  // count.
  for (Node* any : scene->manager->nodes) {
    LdtkLevelNode* levelNode = Node_As<LdtkLevelNode>(any);
    if (levelNode && holds(levelNode, node, out)) return true;
  }
  return false;
}

}  // namespace

// --- On a level node ------------------------------------------------------------

int lua_ldtk_get_entities(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  // Without a current level the result is an empty table.
  if (!node || !node->level) return LdtkLua_PushEmptyTable(L);
  std::string_view identifier;
  // The result of TextArg is ignored: with no text second argument identifier stays empty and
  // every shown entity is kept.
  LdtkLua_TextArg(L, 2, &identifier);
  return push_shown_entities(L, node, [&](const LdtkEntityInstance& entity) {
    return identifier.empty() || entity.identifier == identifier;
  });
}

int lua_ldtk_get_entities_by_tag(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  std::string_view tag;
  // The tag is required; an entity is kept when any of its tags equals it exactly.
  if (!node || !LdtkLua_TextArg(L, 2, &tag)) return LdtkLua_PushEmptyTable(L);
  return push_shown_entities(L, node, [&](const LdtkEntityInstance& entity) {
    for (std::string_view t : entity.tags) {
      if (t == tag) return true;
    }
    return false;
  });
}

int lua_ldtk_get_entity(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  std::string_view iid;
  // The iid is looked up across the whole project, so an entity of a level the node does not show
  // is returned too.
  if (!node || !node->project || !LdtkLua_TextArg(L, 2, &iid) || iid.empty()) return LdtkLua_PushNil(L);
  const LdtkEntityInstance* entity = Ldtk_FindEntity(node->project, iid).entity;
  if (!entity) return LdtkLua_PushNil(L);
  push_entity(L, node, entity);
  return 1;
}

int lua_ldtk_get_entity_node(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  std::string_view iid;
  if (!node || !LdtkLua_TextArg(L, 2, &iid)) return LdtkLua_PushNil(L);
  // Only entities this level node spawned are found, through its own iid map, and a spawned node
  // that has died is treated as not found.
  push_node_userdata(L, spawned_node(node, iid));
  return 1;
}

int lua_ldtk_get_entity_defs(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  if (!node || !node->project) return LdtkLua_PushEmptyTable(L);
  // Lists every entity definition of the project, not only those used by shown levels.
  LdtkLua_PushList(L, node->project->entityDefs, [L](const LdtkEntityDef& def) { push_entity_def(L, def); });
  return 1;
}

int lua_ldtk_get_links(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  if (!node) return LdtkLua_PushEmptyTable(L);
  // Every recorded link is listed, including those whose nodes have died; push_link drops the dead
  // handles but keeps the iids.
  LdtkLua_PushList(L, node->links, [L](const Ldtk_Link& link) { push_link(L, link); });
  return 1;
}

// --- On a spawned entity node ------------------------------------------------------

int lua_ldtk_entity(lua_State* L) {
  SpawnedEntity found;
  if (!entity_arg(L, &found)) return LdtkLua_PushNil(L);
  push_entity(L, found.levelNode, found.entity);
  return 1;
}

int lua_ldtk_level_node(lua_State* L) {
  SpawnedEntity found;
  if (!entity_arg(L, &found)) return LdtkLua_PushNil(L);
  // The level node returned is the one entity_arg found, which may no longer be an ancestor of the
  // node.
  push_node_userdata(L, found.levelNode);
  return 1;
}

int lua_ldtk_field(lua_State* L) {
  SpawnedEntity found;
  std::string_view name;
  if (!entity_arg(L, &found) || !LdtkLua_TextArg(L, 2, &name)) return LdtkLua_PushNil(L);
  // The first field whose identifier equals the name exactly is pushed; a missing name gives nil.
  for (const LdtkFieldInstance& field : found.entity->fields) {
    if (field.identifier != name) continue;
    LdtkLua_PushField(L, field);
    return 1;
  }
  return LdtkLua_PushNil(L);
}

int lua_ldtk_ref(lua_State* L) {
  SpawnedEntity found;
  std::string_view field;
  if (!entity_arg(L, &found) || !LdtkLua_TextArg(L, 2, &field)) return LdtkLua_PushNil(L);
  // Returns the first live target in link order for the field; dead targets are skipped, so a
  // later live target of the same field can be returned instead.
  for (const Ldtk_Link& link : found.levelNode->links) {
    if (link.source != found.node || link.field != field || !Node_IsAlive(link.target)) continue;
    push_node_userdata(L, link.target);
    return 1;
  }
  return LdtkLua_PushNil(L);
}

int lua_ldtk_refs(lua_State* L) {
  SpawnedEntity found;
  if (!entity_arg(L, &found)) return LdtkLua_PushEmptyTable(L);
  std::string_view field;
  // With a field name the result is a plain list of live target handles for that field.
  if (LdtkLua_TextArg(L, 2, &field)) {
    return push_links(
        L, found.levelNode,
        [&](const Ldtk_Link& link) {
          return link.source == found.node && link.field == field && Node_IsAlive(link.target);
        },
        [L](const Ldtk_Link* link) { push_node_userdata(L, link->target); });
  }
  // Without a field name every link of the node is listed as a table, dead targets included; those
  // entries lack the "node" key but keep the target iid.
  return push_links(
      L, found.levelNode, [&](const Ldtk_Link& link) { return link.source == found.node; },
      [L](const Ldtk_Link* link) {
        lua_createtable(L, 0, 3);
        LdtkLua_SetText(L, "field", link->field);
        LdtkLua_SetText(L, "iid", link->targetIid);
        set_node(L, "node", link->target);
      });
}

int lua_ldtk_referenced_by(lua_State* L) {
  SpawnedEntity found;
  if (!entity_arg(L, &found)) return LdtkLua_PushEmptyTable(L);
  std::string_view field;
  // The field filter applies only when a text second argument is given.
  bool byField = LdtkLua_TextArg(L, 2, &field);
  return push_links(
      L, found.levelNode,
      [&](const Ldtk_Link& link) {
        // Only links whose source node still lives are kept, so each entry's "node" key is
        // present.
        return link.target == found.node && (!byField || link.field == field) && Node_IsAlive(link.source);
      },
      [L](const Ldtk_Link* link) {
        lua_createtable(L, 0, 2);
        set_node(L, "node", link->source);
        LdtkLua_SetText(L, "field", link->field);
      });
}
