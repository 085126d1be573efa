/*
 * Loads an LDtk project onto a scene node, chooses which level or world it shows, and carries the
 * node's settings to and from its "ldtk" scene-file block. Reading a block fills the collision,
 * entity, link and visibility settings, then LdtkLevelNode_SetProject drops any old project, loads
 * the file through the file system or the asset manager, and shows it. Switching level, world or
 * world mode clears what was built, refreshes the active level list and rebuilds at once if the
 * node is ready. Each update may reload a changed file and sends "level_loaded" once spawned nodes
 * are ready.
 */
#include "engine/ldtk/ldtk_level_node.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "engine/base/arena.h"
#include "engine/base/json.h"
#include "engine/base/log.h"
#include "engine/base/json_writer.h"
#include "engine/base/numbers.h"
#include "engine/base/ticker.h"
#include "engine/core/kind_support.h"
#include "engine/core/game.h"
#include "engine/core/game_context.h"
#include "engine/core/node_registry.h"
#include "engine/ldtk/ldtk_draw.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/osx/files.h"
#include "engine/physics/navigation.h"
#include "engine/project/asset_manager.h"
#include "engine/render/tile_cache.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/scene_files/scene_file.h"

TOVEK_ENUM(LdtkCollisionType, TOVEK_MEMBER(LdtkCollisionType, None), TOVEK_MEMBER(LdtkCollisionType, Solid),
           TOVEK_MEMBER(LdtkCollisionType, OneWay), TOVEK_MEMBER(LdtkCollisionType, Trigger))
TOVEK_ENUM(LdtkSpawnMode, TOVEK_MEMBER(LdtkSpawnMode, Auto), TOVEK_MEMBER(LdtkSpawnMode, Component),
           TOVEK_MEMBER(LdtkSpawnMode, Node), TOVEK_MEMBER(LdtkSpawnMode, None))
TOVEK_ENUM(LdtkLinkAction, TOVEK_MEMBER(LdtkLinkAction, Signal), TOVEK_MEMBER(LdtkLinkAction, ParentTargetToSource),
           TOVEK_MEMBER(LdtkLinkAction, ParentSourceToTarget))

TOVEK_RECORD(LdtkLevelNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(scene, ""),
             TOVEK_FIELD(project, ""),
             TOVEK_FIELD(level, ""),
             TOVEK_FIELD(levelIdentifier, ""),
             TOVEK_FIELD(worldIdentifier, ""),
             TOVEK_FIELD(worldMode, ""),
             TOVEK_FIELD(projectPath, ""),
             TOVEK_FIELD(ownsProject, ""),
             TOVEK_FIELD(enablePhysics, R"(gui:"true")"),
             TOVEK_FIELD(spawnEntities, R"(gui:"true")"),
             TOVEK_FIELD(parallax, R"(gui:"true")"),
             TOVEK_FIELD(drawBackground, R"(gui:"true")"),
             TOVEK_FIELD(drawEntityTiles, R"(gui:"true")"),
             TOVEK_FIELD(tintColor, R"(gui:"true")"),
             TOVEK_FIELD(drawDebugColliders, R"(gui:"true")"),
             TOVEK_FIELD(drawDebugEntities, R"(gui:"true")"),
             TOVEK_FIELD(collisionLayer, ""),
             TOVEK_FIELD(solidValues, ""),
             TOVEK_FIELD(collisionRules, ""),
             TOVEK_FIELD(entityMappings, ""),
             TOVEK_FIELD(linkRules, ""),
             TOVEK_FIELD(activeLevels, ""),
             TOVEK_FIELD(staticBody, ""),
             TOVEK_FIELD(oneWayBody, ""),
             TOVEK_FIELD(triggers, ""),
             TOVEK_FIELD(solidLayerName, ""),
             TOVEK_FIELD(entitySpawner, ""),
             TOVEK_FIELD(spawnOffset, ""),
             TOVEK_FIELD(spawnedEntities, ""),
             TOVEK_FIELD(spawnedByIid, ""),
             TOVEK_FIELD(entityOfNode, ""),
             TOVEK_FIELD(links, ""),
             TOVEK_FIELD(onLevelLoaded, ""),
             TOVEK_FIELD(onEntitySpawned, ""),
             TOVEK_FIELD(pendingLoaded, ""),
             TOVEK_FIELD(fileModTime, ""),
             TOVEK_FIELD(lastFileCheck, ""),
             TOVEK_FIELD(built, ""),
             TOVEK_FIELD(layerVisibility, ""),
             TOVEK_FIELD(editorPreview, ""),
             TOVEK_FIELD(editorParallax, ""),
             TOVEK_FIELD(editorCamera, ""),
             TOVEK_FIELD(editorSoloLayer, ""),
             TOVEK_FIELD(editorHighlight, ""),
             TOVEK_FIELD(editorShowIntGrid, ""));

namespace {

// Unknown or empty words give None.
LdtkCollisionType collision_of(std::string_view word) {
  return Enum_ParseOr(word, LdtkCollisionType::None, Enum_Case::Snake);
}

// These words are the ones spawn_of reads back when a config is loaded.
const char* spawn_word(LdtkSpawnMode mode) {
  switch (mode) {
    case LdtkSpawnMode::Component: return "component";
    case LdtkSpawnMode::Node: return "node";
    case LdtkSpawnMode::None: return "none";
    default: return "auto";
  }
}

// Unknown or empty words give Auto.
LdtkSpawnMode spawn_of(std::string_view word) { return Enum_ParseOr(word, LdtkSpawnMode::Auto, Enum_Case::Snake); }

const char* link_word(LdtkLinkAction action) {
  switch (action) {
    case LdtkLinkAction::ParentTargetToSource: return "parent_target";
    case LdtkLinkAction::ParentSourceToTarget: return "parent_source";
    default: return "signal";
  }
}

// The words are shortened forms rather than the enum member names, so they are matched by hand;
// anything else means Signal.
LdtkLinkAction link_of(std::string_view word) {
  if (word == "parent_target") return LdtkLinkAction::ParentTargetToSource;
  if (word == "parent_source") return LdtkLinkAction::ParentSourceToTarget;
  return LdtkLinkAction::Signal;
}

// A missing key and a non-string value both give an empty view, which callers treat as unset.
std::string_view text_of(const JsonValue* object, std::string_view key) {
  const JsonValue* value = Json_Get(object, key);
  return value && value->kind == JsonKind::String ? value->String() : std::string_view("");
}

// %g gives the short form, so 0.5 is written as "0.5".
std::string format_g(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Writes a leading comma, so it only works after the object already has a member; write_ldtk
// writes "project" and "level" first.
void key(Json_Writer* w, std::string_view name) {
  w->builder.append(", ");
  Json_String(w, name);
  w->builder.append(": ");
}

}  // namespace

// Adds members to an open JSON object, writing only settings that hold something.
void Ldtk_WriteNodeConfig(Json_Writer* w, LdtkLevelNode* node) {
  if (!w || !node) return;
  std::string& out = w->builder;
  if (!node->worldIdentifier.empty()) {
    key(w, "world");
    Json_String(w, node->worldIdentifier);
  }
  if (node->worldMode) out.append(", \"world_mode\": true");
  if (!node->collisionRules.empty()) {
    key(w, "collision");
    out.push_back('[');
    for (size_t i = 0; i < node->collisionRules.size(); ++i) {
      const LdtkCollisionRule& rule = node->collisionRules[i];
      if (i > 0) out.append(", ");
      out.append("{\"layer\": ");
      Json_String(w, rule.layer);
      out.append(", \"value\": " + std::to_string(rule.value) + ", \"type\": \"" + Ldtk_CollisionWord(rule.type) +
                 "\", \"friction\": " + format_g(rule.friction) + ", \"restitution\": " + format_g(rule.restitution) +
                 "}");
    }
    out.push_back(']');
  }
  if (!node->entityMappings.empty()) {
    key(w, "entities");
    out.push_back('{');
    // Auto mappings are skipped, so the index cannot decide where separators go; this flag does.
    bool first = true;
    for (const LdtkEntityMapping& mapping : node->entityMappings) {
      if (mapping.mode == LdtkSpawnMode::Auto) continue;
      if (!first) out.append(", ");
      first = false;
      Json_String(w, mapping.entity);
      out.append(": {\"mode\": \"");
      out.append(spawn_word(mapping.mode));
      out.push_back('"');
      if (!mapping.component.empty()) {
        out.append(", \"component\": ");
        Json_String(w, mapping.component);
      }
      out.push_back('}');
    }
    out.push_back('}');
  }
  if (!node->linkRules.empty()) {
    key(w, "links");
    out.push_back('[');
    for (size_t i = 0; i < node->linkRules.size(); ++i) {
      const LdtkLinkRule& rule = node->linkRules[i];
      if (i > 0) out.append(", ");
      out.append("{\"entity\": ");
      Json_String(w, rule.entity);
      out.append(", \"field\": ");
      Json_String(w, rule.field);
      out.append(", \"action\": \"");
      out.append(link_word(rule.action));
      out.push_back('"');
      // Signal and method are written only for the Signal action.
      if (rule.action == LdtkLinkAction::Signal) {
        out.append(", \"signal\": ");
        Json_String(w, rule.signal);
        out.append(", \"method\": ");
        Json_String(w, rule.method);
      }
      out.push_back('}');
    }
    out.push_back(']');
  }
  if (!node->layerVisibility.empty()) {
    // A sorted copy, so the written order does not depend on the order in which the visibility
    // container is iterated.
    std::vector<std::pair<std::string_view, bool>> layers(node->layerVisibility.begin(), node->layerVisibility.end());
    std::sort(layers.begin(), layers.end());
    key(w, "layer_visibility");
    out.push_back('{');
    for (size_t i = 0; i < layers.size(); ++i) {
      if (i > 0) out.append(", ");
      Json_String(w, layers[i].first);
      out.append(layers[i].second ? ": true" : ": false");
    }
    out.push_back('}');
  }
  // Collision layer and solid values matter only without explicit rules, and are left out when
  // they equal the defaults factory_ldtk sets.
  if (node->collisionRules.empty() && !(node->collisionLayer == "Collisions" && node->solidValues == "1")) {
    key(w, "collision_layer");
    Json_String(w, node->collisionLayer);
    key(w, "solid_values");
    Json_String(w, node->solidValues);
  }
}

void Ldtk_ReadNodeConfig(LdtkLevelNode* node, const JsonValue* ldtk, const JsonValue* record,
                         std::string_view projectPath) {
  if (!node) return;
  // The record's properties are read first, and a non-empty collision_layer or solid_values in the
  // block then replaces them.
  const JsonValue* properties = Json_Get(record, "properties");
  if (properties && properties->kind == JsonKind::Object) {
    const JsonValue* layer = Json_Get(properties, "collisionLayer");
    if (layer && layer->kind == JsonKind::String) node->collisionLayer = Node_CopyString(node, layer->String());
    const JsonValue* values = Json_Get(properties, "solidValues");
    if (values && values->kind == JsonKind::String) node->solidValues = Node_CopyString(node, values->String());
  }
  if (std::string_view layer = text_of(ldtk, "collision_layer"); !layer.empty()) {
    node->collisionLayer = Node_CopyString(node, layer);
  }
  if (std::string_view values = text_of(ldtk, "solid_values"); !values.empty()) {
    node->solidValues = Node_CopyString(node, values);
  }
  // The world is always overwritten, and becomes empty when the block names none. World mode is on
  // only for a JSON true.
  node->worldIdentifier = Node_CopyString(node, text_of(ldtk, "world"));
  const JsonValue* worldMode = Json_Get(ldtk, "world_mode");
  node->worldMode = worldMode && worldMode->kind == JsonKind::Bool && worldMode->boolean;

  auto number = [](const JsonValue* object, std::string_view name, float fallback) {
    const JsonValue* value = Json_Get(object, name);
    // Numbers are narrowed to float through Float_Narrow; any other value gives the fallback.
    return value && value->IsNumber() ? Float_Narrow(value->number) : fallback;
  };
  try {
    // Each list is cleared before reading, so reading again replaces rather than appends.
    node->collisionRules.clear();
    const JsonValue* rules = Json_Get(ldtk, "collision");
    if (rules && rules->kind == JsonKind::Array) {
      for (const JsonValue& item : *rules) {
        // A non-object item is still added, as a rule with value 0, which
        // LdtkLevelNode_CollisionRule treats as no collision.
        LdtkCollisionRule rule{{}, 0, LdtkCollisionType::None, 0.5f, 0.2f};
        if (item.kind == JsonKind::Object) {
          rule.layer = Node_CopyString(node, text_of(&item, "layer"));
          rule.value = sj_int_of(Json_Get(&item, "value"), 0);
          rule.type = collision_of(text_of(&item, "type"));
          rule.friction = number(&item, "friction", 0.5f);
          rule.restitution = number(&item, "restitution", 0.2f);
        }
        node->collisionRules.push_back(rule);
      }
    }
    node->entityMappings.clear();
    const JsonValue* entities = Json_Get(ldtk, "entities");
    if (entities && entities->kind == JsonKind::Object) {
      for (uint32_t i = 0; i < entities->count; ++i) {
        const JsonMember& member = entities->Members()[i];
        LdtkEntityMapping mapping;
        mapping.entity = Node_CopyString(node, member.key);
        // A member whose value is not an object keeps the mapping's default-constructed mode and
        // component.
        if (member.value.kind == JsonKind::Object) {
          mapping.mode = spawn_of(text_of(&member.value, "mode"));
          mapping.component = Node_CopyString(node, text_of(&member.value, "component"));
        }
        node->entityMappings.push_back(mapping);
      }
    }
    node->linkRules.clear();
    const JsonValue* links = Json_Get(ldtk, "links");
    if (links && links->kind == JsonKind::Array) {
      for (const JsonValue& item : *links) {
        LdtkLinkRule rule;
        rule.entity = Node_CopyString(node, text_of(&item, "entity"));
        rule.field = Node_CopyString(node, text_of(&item, "field"));
        rule.signal = Node_CopyString(node, text_of(&item, "signal"));
        rule.method = Node_CopyString(node, text_of(&item, "method"));
        rule.action = link_of(text_of(&item, "action"));
        node->linkRules.push_back(rule);
      }
    }
    node->layerVisibility.clear();
    const JsonValue* visibility = Json_Get(ldtk, "layer_visibility");
    if (visibility && visibility->kind == JsonKind::Object) {
      for (uint32_t i = 0; i < visibility->count; ++i) {
        const JsonMember& member = visibility->Members()[i];
        // Non-bool values are ignored, so the layer keeps its own visible flag.
        if (member.value.kind != JsonKind::Bool) continue;
        node->layerVisibility[Node_CopyString(node, member.key)] = member.value.boolean;
      }
    }
  } catch (const std::bad_alloc&) {
    // Out of node memory: what was read so far stays.
  }
  // The path is stored before the load so that the world read above survives
  // it; the project then picks the level and world.
  node->projectPath = Node_CopyString(node, projectPath);
  // An empty or missing "level" leaves pick_level to fall back to the world's first level or the
  // project's first level.
  LdtkLevelNode_SetProject(node, node->projectPath, text_of(ldtk, "level"));
}

// --- What the node shows -------------------------------------------------------

namespace {

// Bytes copied into the frame's temporary memory, where readers leave them.
std::string_view temp_copy(const std::string& bytes) {
  // The bytes live in the frame's temporary memory, so the returned view must not be kept past it.
  auto* data = static_cast<char*>(Temp_Allocator()->allocate(bytes.size() + 1, 1));
  std::copy(bytes.begin(), bytes.end(), data);
  return std::string_view(data, bytes.size());
}

bool world_index_valid(const LdtkLevelNode* node, const LdtkLevel* level) {
  return node->project && level->world >= 0 && (size_t)level->world < node->project->worlds.size();
}

// Needs a window. Textures already loaded, or with no path, are skipped; an id of 0 leaves the
// loaded flag false, so a later call tries again.
void load_textures(LdtkProject* project) {
  if (!IsWindowReady()) return;
  for (LdtkTilesetDef& tileset : project->tilesets) {
    if (tileset.textureLoaded || tileset.relPath.empty()) continue;
    tileset.texture = Ldtk_LoadTexture(project, tileset.relPath);
    tileset.textureLoaded = tileset.texture.id != 0;
  }
  for (LdtkLevel& level : project->levels) {
    if (level.bgLoaded || level.bgRelPath.empty()) continue;
    level.bgTexture = Ldtk_LoadTexture(project, level.bgRelPath);
    level.bgLoaded = level.bgTexture.id != 0;
  }
}

// Tries the named level within the wanted world, then that world's first level, then the project's
// first level; a project with no levels gives null.
LdtkLevel* pick_level(LdtkLevelNode* node) {
  LdtkProject* project = node->project;
  LdtkWorld* world = node->worldIdentifier.empty() ? nullptr : Ldtk_GetWorld(project, node->worldIdentifier);
  LdtkLevel* level = nullptr;
  if (!node->levelIdentifier.empty()) level = Ldtk_GetLevelInWorld(project, world, node->levelIdentifier);
  if (!level && world && !world->levels.empty()) level = &project->levels[(size_t)world->levels.front()];
  if (!level && !project->levels.empty()) level = &project->levels.front();
  return level;
}

// The shown level's names into the node's own buffers, which every switch
// reuses: the node's memory does not grow with the switches.
void remember_level(LdtkLevelNode* node, LdtkLevel* level) {
  // Storing only on a change keeps each switch from writing the buffer when the name is the same.
  if (node->levelIdentifier != level->identifier) {
    node->levelIdentifier = Node_StoreString(node, level->identifier, &node->levelBuffer, &node->levelCapacity);
  }
  if (world_index_valid(node, level)) {
    std::string_view world = node->project->worlds[(size_t)level->world].identifier;
    if (node->worldIdentifier != world) {
      node->worldIdentifier = Node_StoreString(node, world, &node->worldBuffer, &node->worldCapacity);
    }
  }
}

// A ready node builds the shown levels at once; an unready one when it gets
// ready.
void rebuild_if_ready(LdtkLevelNode* node) {
  if (node->isReady) LdtkLevelNode_Build(node, node->gameContext);
}

// The project is destroyed only if the node owns it; the pointers are cleared either way.
void free_project(LdtkLevelNode* node) {
  if (node->ownsProject && node->project) Ldtk_DestroyProject(node->project);
  node->ownsProject = false;
  node->activeLevels.clear();
  node->project = nullptr;
  node->level = nullptr;
}

// Reads the project file at `path`; a failure is logged and gives none.
LdtkProject* load_project(LdtkLevelNode* node, std::string_view path) {
  GameContext* ctx = node->gameContext;
  AssetManager* assets = ctx ? ctx->assetManager : nullptr;
  // The project lives in new/delete memory, and its files are read through Ldtk_AssetReader with
  // the asset manager as reader data.
  LdtkProject* project = Ldtk_LoadProjectFromFile(path, std::pmr::new_delete_resource(), Ldtk_AssetReader, assets);
  if (!project) Log_Error("[LDtk] Failed to load project: %.*s", (int)path.size(), path.data());
  return project;
}

// Forgets the shown project and everything built from it.
void drop_project(LdtkLevelNode* node) {
  // Cache entries keyed by this node and its layers go first, then the built content, then the
  // project those entries and bodies came from.
  TileCache_Evict(node);
  LdtkLevelNode_ClearBuilt(node);
  free_project(node);
}

// Shows a freshly loaded project at the wanted level.
void show_project(LdtkLevelNode* node, LdtkProject* project) {
  node->project = project;
  node->ownsProject = true;
  load_textures(project);
  // If no level is picked, node->level stays null from drop_project and nothing is shown.
  if (LdtkLevel* picked = pick_level(node)) {
    node->level = picked;
    remember_level(node, picked);
  }
  LdtkLevelNode_RefreshActiveLevels(node);
  // A zero modification time is not stored, so it never replaces the last known one.
  if (int64_t modTime = File_ModTime(std::string(node->projectPath))) node->fileModTime = modTime;
  rebuild_if_ready(node);
}

}  // namespace

// A file on disk wins. Otherwise the asset manager reads the path made relative to its project
// directory: with the directory "game/", the path "game/levels/a.ldtk" becomes "levels/a.ldtk".
bool Ldtk_AssetReader(std::string_view path, void* readerData, std::string_view* bytes) {
  std::string data;
  if (File_ReadAll(std::string(path), &data)) {
    *bytes = temp_copy(data);
    return true;
  }
  auto* assets = static_cast<const AssetManager*>(readerData);
  if (!assets) return false;
  std::string_view dir = assets->projectDir;
  if (dir.ends_with('/')) dir.remove_suffix(1);
  if (!dir.empty() && path.size() > dir.size() && path.starts_with(dir)) path.remove_prefix(dir.size() + 1);
  if (!AssetManager_ReadFileBytes(assets, path, &data)) return false;
  *bytes = temp_copy(data);
  return true;
}

void LdtkLevelNode_RefreshActiveLevels(LdtkLevelNode* node) {
  if (!node) return;
  node->activeLevels.clear();
  LdtkLevel* level = node->level;
  if (!node->project || !level) return;
  // In world mode, every level of the shown level's world at the same world depth is active; with
  // an invalid world index, only the level itself is.
  if (node->worldMode && world_index_valid(node, level)) {
    for (int64_t index : node->project->worlds[(size_t)level->world].levels) {
      LdtkLevel* other = &node->project->levels[(size_t)index];
      if (other->worldDepth == level->worldDepth) node->activeLevels.push_back(other);
    }
    return;
  }
  node->activeLevels.push_back(level);
}

void LdtkLevelNode_SetProject(LdtkLevelNode* node, std::string_view path, std::string_view level) {
  if (!node) return;
  // The old project goes first, so a failed load shows nothing.
  drop_project(node);
  // The world is cleared only for a new path, so Ldtk_ReadNodeConfig, which stores the same path
  // first, keeps the world it read.
  if (path != node->projectPath) node->worldIdentifier = {};
  node->projectPath = Node_CopyString(node, path);
  node->levelIdentifier = Node_CopyString(node, level);
  // An empty path leaves the node with no project.
  if (path.empty()) return;
  if (LdtkProject* project = load_project(node, node->projectPath)) show_project(node, project);
}

// The level must come from node->project, because its world index is looked up in that project's
// worlds.
bool LdtkLevelNode_SetLevel(LdtkLevelNode* node, LdtkLevel* level) {
  if (!node || !level) return false;
  LdtkLevelNode_ClearBuilt(node);
  node->level = level;
  remember_level(node, level);
  LdtkLevelNode_RefreshActiveLevels(node);
  rebuild_if_ready(node);
  return true;
}

// Fails without a project, for an unknown world, or for a world with no levels; an empty or
// unknown level name falls back to the world's first level.
bool LdtkLevelNode_SetWorld(LdtkLevelNode* node, std::string_view world, std::string_view level) {
  if (!node || !node->project) return false;
  LdtkWorld* found = Ldtk_GetWorld(node->project, world);
  if (!found || found->levels.empty()) return false;
  LdtkLevel* wanted = level.empty() ? nullptr : Ldtk_GetLevelInWorld(node->project, found, level);
  return LdtkLevelNode_SetLevel(node, wanted ? wanted : &node->project->levels[(size_t)found->levels.front()]);
}

void LdtkLevelNode_SetWorldMode(LdtkLevelNode* node, bool on) {
  // Asking for the mode the node already has does nothing, so nothing is rebuilt.
  if (!node || node->worldMode == on) return;
  LdtkLevelNode_ClearBuilt(node);
  node->worldMode = on;
  LdtkLevelNode_RefreshActiveLevels(node);
  rebuild_if_ready(node);
}

// Outside editor preview only the layer's own flag counts. In preview a solo layer wins, then a
// per-layer override, then the flag.
bool LdtkLevelNode_LayerVisible(LdtkLevelNode* node, const LdtkLayerInstance* layer) {
  if (!node || !layer) return false;
  if (!node->editorPreview) return layer->visible;
  if (!node->editorSoloLayer.empty()) return layer->identifier == node->editorSoloLayer;
  auto found = node->layerVisibility.find(layer->identifier);
  return found != node->layerVisibility.end() ? found->second : layer->visible;
}

namespace {

// Half a second between checks of the file's modification time.
constexpr int64_t FILE_CHECK_INTERVAL_NS = 500'000'000;

bool hot_reload_on(const GameContext* ctx) { return ctx && ctx->game && ctx->game->scriptManager.hotReload; }

// Spawned nodes that live but are not ready yet hold "level_loaded" back.
bool spawned_ready(const LdtkLevelNode* node) {
  for (Node* spawned : node->spawnedEntities) {
    // Spawned nodes that are no longer alive do not hold the event back.
    if (Node_IsAlive(spawned) && !spawned->isReady) return false;
  }
  return true;
}

// Swapping with an empty container gives back its storage, which clear() may keep.
template <typename Container>
void release(Container& container) {
  Container empty(container.get_allocator());
  container.swap(empty);
}

}  // namespace

bool LdtkLevelNode_CheckForChanges(LdtkLevelNode* node) {
  if (!node || node->projectPath.empty()) return false;
  int64_t now = Time_MonotonicNs();
  // The check time is updated before the file is read, so a failed read waits for the next
  // interval.
  if (now - node->lastFileCheck < FILE_CHECK_INTERVAL_NS) return false;
  node->lastFileCheck = now;
  int64_t modTime = File_ModTime(std::string(node->projectPath));
  if (!File_ModTimeChanged(node->fileModTime, modTime)) return false;
  // The new file is read before the shown project goes: a half-saved file
  // keeps the level, and the unchanged modification time retries next check.
  LdtkProject* project = load_project(node, node->projectPath);
  if (!project) return false;
  // The level name is kept across the drop so that show_project picks the level of the same name
  // in the new project.
  std::string_view level = node->levelIdentifier;
  drop_project(node);
  node->levelIdentifier = level;
  show_project(node, project);
  Log_Info("[LDtk] Reloaded %.*s", (int)node->projectPath.size(), node->projectPath.data());
  return true;
}

void LdtkLevelNode_Update(Node* base, GameContext* ctx, float) {
  auto* node = static_cast<LdtkLevelNode*>(base);
  if (!node->enabled) return;
  if (hot_reload_on(ctx)) LdtkLevelNode_CheckForChanges(node);
  // "level_loaded" fires once for each time pendingLoaded is set, and only after every live
  // spawned node is ready; it carries the level's identifier.
  if (!node->pendingLoaded || !node->level || !spawned_ready(node)) return;
  node->pendingLoaded = false;
  Notify(&node->onLevelLoaded, node, EventValue(node->level->identifier), ctx);
}

// A node built before it got ready is not built again.
void LdtkLevelNode_Ready(Node* base, GameContext* ctx) { LdtkLevelNode_Build(static_cast<LdtkLevelNode*>(base), ctx); }

// The built bodies, areas and spawned nodes are children and go with the
// subtree; the node's texts go with its memory.
void LdtkLevelNode_Destroy(Node* base, GameContext*) {
  auto* node = static_cast<LdtkLevelNode*>(base);
  // The cache and navigation entries for this node go before its subjects and containers; the
  // project is freed last.
  TileCache_Evict(node);
  Nav_Forget(node);
  DestroySubject(&node->onLevelLoaded);
  DestroySubject(&node->onEntitySpawned);
  release(node->spawnedEntities);
  release(node->spawnedByIid);
  release(node->entityOfNode);
  release(node->links);
  release(node->triggers);
  release(node->activeLevels);
  release(node->collisionRules);
  release(node->entityMappings);
  release(node->linkRules);
  release(node->layerVisibility);
  free_project(node);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_ldtk(Scene* scene, Node* parent) {
  auto* node = Kind_New<LdtkLevelNode>(scene, "LdtkLevel");
  if (!node) return nullptr;
  // "Collisions" and "1" are the same defaults Ldtk_WriteNodeConfig leaves out of the file.
  node->scene = scene;
  node->tintColor = KIND_WHITE;
  node->collisionLayer = Node_CopyString(node, "Collisions");
  node->solidValues = Node_CopyString(node, "1");
  node->enablePhysics = true;
  node->spawnEntities = true;
  node->parallax = true;
  node->drawBackground = true;
  node->editorParallax = true;
  Ldtk_RegisterChunkOwner();
  node->update = LdtkLevelNode_Update;
  node->render = LdtkLevelNode_Render;
  node->ready = LdtkLevelNode_Ready;
  node->onDestroy = LdtkLevelNode_Destroy;
  EventSubject_Init(&node->onLevelLoaded, node, "level_loaded");
  EventSubject_Init(&node->onEntitySpawned, node, "entity_spawned");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view LDTK_LEVEL_KEYWORDS[] = {"ldtk", "ldtklevel"};

}  // namespace

// --- Scene-file block -----------------------------------------------------------
// "ldtk": the project file, the level and the node's settings.

namespace {

void write_ldtk(Json_Writer* w, Node* node, bool* first) {
  auto* level = static_cast<LdtkLevelNode*>(node);
  // A node without a project path writes no block at all.
  if (level->projectPath.empty()) return;
  Json_Key(w, "ldtk", first);
  w->builder.append("{\"project\": ");
  // The project path is written through asset_rel; the config members follow "level", which is
  // what lets key() open each one with a comma.
  Json_String(w, asset_rel(level, level->projectPath));
  w->builder.append(", \"level\": ");
  Json_String(w, level->levelIdentifier);
  Ldtk_WriteNodeConfig(w, level);
  w->builder.push_back('}');
}

void read_ldtk(Node* node, const JsonValue* record, GameContext* ctx) {
  auto* level = static_cast<LdtkLevelNode*>(node);
  const JsonValue* block = Json_Get(record, "ldtk");
  // A missing block, or one that is not an object, leaves the node as it is. The whole record is
  // passed on for its "properties" fallback.
  if (!block || block->kind != JsonKind::Object) return;
  Ldtk_ReadNodeConfig(level, block, record, SceneBlock_ResolvePath(ctx, sj_string(block, "project", "")));
}

}  // namespace

// Ties the "ldtk" kind together: node creation, the keywords that select it, and reading and
// writing its block.
constexpr Node_KindHooks LDTK_LEVEL_NODE_KIND{
    .factory = factory_ldtk,
    .keywords = LDTK_LEVEL_KEYWORDS,
    .writeBlock = write_ldtk,
    .readBlock = read_ldtk,
    .scriptTypeName = "LdtkLevelNode",
};
