/*
 * Converts scenes and single node subtrees to and from JSON documents. Writing starts at the scene
 * root and goes through write_node, which emits each node's common keys and then either a
 * component link with its overrides, or the kind block, properties, script, connections, material
 * and children. Reading parses the text on the temporary allocator and passes it to
 * scene_file_read_document and read_node, which index a record's keys in one pass, build the node
 * by type name, lay the record over defaults and then recurse into children. Several file-scope
 * values tie the calls together: the write and read level counters and their reported flags cap
 * nesting at SCENE_MAX_NODE_DEPTH and log once per top-level call, a resolved-path cache lives
 * only while one document is read, and a parsed document offered by Scene_OfferParsedSource is
 * used once by Scene_JsonSetup.
 */
#include "engine/scene_files/scene_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "engine/render/camera_node.h"
#include "engine/scene_files/component.h"
#include "engine/base/json_tree.h"
#include "engine/base/numbers.h"
#include "engine/core/game.h"
#include "engine/base/log.h"
#include "engine/render/material.h"
#include "engine/core/node.h"
#include "engine/scene_files/node_property.h"
#include "engine/core/node_registry.h"
#include "engine/project/project_apply.h"
#include "engine/core/scene.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/script/script_manager.h"
#include "engine/core/script_node.h"
#include "engine/core/signals.h"
#include "engine/core/tags.h"
#include "engine/sprites/texture_node.h"
#include "engine/sprites/frame_animation_node.h"

// --- Reading helpers -------------------------------------------------------------

std::string_view sj_texture_path(const JsonValue* object) {
  // Three spellings are accepted, in this order: a "texture_path" string, a "texture" string, or a
  // "texture" object with a "path" string. The result is empty when none of them gives a non-empty
  // path.
  std::string_view path = sj_string(object, "texture_path", "");
  if (!path.empty()) return path;
  const JsonValue* texture = Json_Get(object, "texture");
  if (texture && texture->kind == JsonKind::String) return texture->String();
  if (texture && texture->kind == JsonKind::Object) return sj_string(texture, "path", "");
  return "";
}

std::string asset_rel(const Node* node, std::string_view path) {
  // A leading "./" is dropped first. A lone "." is kept, because it is only one character long.
  if (path.size() > 1 && path.substr(0, 2) == "./") path.remove_prefix(2);
  Game* game = node && node->gameContext ? node->gameContext->game : nullptr;
  if (game) {
    std::string_view dir = game->assetManager.projectDir;
    if (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
    // The project directory must be followed by a '/' in the path, so with projectDir "/proj/" the
    // path "/proj/img/a.png" becomes "img/a.png", while "/projx/a.png" and "/proj" alone come back
    // unchanged.
    if (!dir.empty() && path.size() > dir.size() && path.substr(0, dir.size()) == dir && path[dir.size()] == '/') {
      return std::string(path.substr(dir.size() + 1));
    }
  }
  return std::string(path);
}

namespace {

// The asset paths resolved while one scene document is read, by the path as
// written: a scene of many sprites of one image looks its file up once, not
// once per sprite. Set for the length of Scene_InstantiateFromJSON.
struct SceneFile_ResolvedPaths {
  // Transparent hashing lets find() take a string_view, so a cache hit builds no std::string.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  const GameContext* ctx = nullptr;
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> paths;
};
// This is null outside a document read. scene_file_read_document points it at a cache on its own
// stack and restores the previous value on exit, so nested reads each get their own cache.
SceneFile_ResolvedPaths* sceneFileResolvedPaths = nullptr;

std::string scene_file_resolve(const GameContext* ctx, std::string_view path) {
  SceneFile_ResolvedPaths* cache = sceneFileResolvedPaths;
  // With no cache, or a cache made for another context, every call resolves afresh, because the
  // same written path can resolve differently under another project.
  if (!cache || cache->ctx != ctx) return Project_ResolveAssetPath(ctx, path);
  if (auto it = cache->paths.find(path); it != cache->paths.end()) return it->second;
  std::string resolved = Project_ResolveAssetPath(ctx, path);
  // The key is the path as written, not as resolved, so later records that spell the path the same
  // way hit the cache.
  cache->paths.emplace(std::string(path), resolved);
  return resolved;
}

}  // namespace

void load_texture_into(Node* node, std::string_view path, GameContext* ctx) {
  TextureNode* t = Node_As<TextureNode>(node);
  if (!t) return;
  // The path is kept whatever the load gives, so a scene read without a
  // window (or with the file briefly missing) is written back unchanged.
  t->filePath = Node_CopyString(node, path);
  // Without a game context or an open window, only the path is stored and no texture is loaded.
  if (!ctx || !ctx->game || !IsWindowReady()) return;
  ResourceManager* resources = &ctx->game->resourceManager;
  // The stored copy is passed as the written path and the resolved path is looked up from it, both
  // owned by the node.
  TextureNode_Load(t, resources, t->filePath, scene_file_resolve(ctx, t->filePath));
}

// --- Writing a record ------------------------------------------------------------

namespace {

void write_pair(Json_Writer* w, std::string_view key, Vector2 v, bool* first) {
  Json_Key(w, key, first);
  Json_Vec2(w, v);
}

void open_object(Json_Writer* w) {
  w->builder.push_back('{');
  ++w->depth;
}

// The depth drops before the newline, so the closing brace lines up with the line that holds the
// key of the object.
void close_object(Json_Writer* w) {
  --w->depth;
  Json_NewLine(w);
  w->builder.push_back('}');
}

bool is_pivot_kind(const Node* node) { return SceneBlock_HasPivot(node); }

// How many arrays and objects nest in a value ([] is 1, [[1]] is 2).
int json_depth(const JsonValue* v) {
  // Scalars count 0, and each array or object adds one to its deepest member. For example, {"a":
  // [1]} is 2.
  int deepest = 0;
  if (v->kind == JsonKind::Array) {
    for (const JsonValue& item : *v) deepest = std::max(deepest, json_depth(&item));
  } else if (v->kind == JsonKind::Object) {
    for (uint32_t i = 0; i < v->count; ++i) deepest = std::max(deepest, json_depth(&v->Members()[i].value));
  } else {
    return 0;
  }
  return deepest + 1;
}

// A text that parses as JSON can be written unquoted, when it nests shallow
// enough to stay within the record's share of the reader's nesting limit
// (under "script", "properties" and an override path).
bool is_json_text(std::string_view text) {
  const JsonValue* v = text.empty() ? nullptr : Json_Parse(text, Temp_Allocator(), nullptr);
  // The threshold of 8 levels is left for the nesting that surrounds the value inside the record.
  // Empty text is never treated as JSON text.
  return v && json_depth(v) <= SCENE_RECORD_MAX_NESTING - 8;
}

// The level of the node write_node is writing children of, below the root
// of the text being written; -1 outside write_node.
int writeLevel = -1;
bool writeTooDeepReported = false;

// `kind` matters only for strings. Every other type is written from its own typed field.
void write_script_value(Json_Writer* w, const ScriptValue& v, const std::string& kind) {
  switch (v.type) {
    case ScriptPropertyType::Float: Json_Float(w, v.valFloat); break;
    case ScriptPropertyType::Int: w->builder.append(std::to_string(v.valInt)); break;
    case ScriptPropertyType::String:
      // Array-like values are JSON text of their own; text that does not
      // parse is written as a string so the file stays valid.
      if ((kind == "array" || kind == "curve" || kind == "gradient") && is_json_text(v.valString)) {
        w->builder.append(v.valString);
      } else {
        Json_String(w, v.valString);
      }
      break;
    case ScriptPropertyType::Boolean: w->builder.append(v.valBool ? "true" : "false"); break;
    case ScriptPropertyType::Color:
      w->builder.push_back('[');
      // Colours are written as four floats in the order they are stored, with no conversion.
      for (int i = 0; i < 4; ++i) {
        if (i) w->builder.append(", ");
        Json_Float(w, v.valColor[i]);
      }
      w->builder.push_back(']');
      break;
    case ScriptPropertyType::Vector2: Json_Vec2(w, Vector2{v.valVec2[0], v.valVec2[1]}); break;
  }
}

// The "script" key: the module path and the saved property values, each
// written as its property's kind (`kindOf`) asks.
template <typename KindOf>
void write_script_block(Json_Writer* w, std::string_view path, const std::map<std::string, ScriptValue>& values,
                        bool* first, KindOf kindOf) {
  // The module path is always written. The "properties" object appears only when there is at least
  // one saved value.
  Json_Key(w, "script", first);
  open_object(w);
  bool firstKey = true;
  Json_Key(w, "path", &firstKey);
  Json_String(w, path);
  if (!values.empty()) {
    Json_Key(w, "properties", &firstKey);
    open_object(w);
    bool firstProp = true;
    for (const auto& [name, value] : values) {  // the map keeps byte order
      Json_Key(w, name, &firstProp);
      write_script_value(w, value, kindOf(name));
    }
    close_object(w);
  }
  close_object(w);
}

void write_material(Json_Writer* w, Node* node, bool* first) {
  Node_Material* m = Node_GetMaterial(node);
  // A material that is entirely default (no shader, alpha blend, no params) leaves the record
  // without a "material" key.
  if (!m || (m->shader.empty() && m->blend == Material_Blend::Alpha && m->params.empty())) return;
  Json_Key(w, "material", first);
  w->builder.append("{\"shader\": ");
  Json_String(w, m->shader);
  w->builder.append(", \"blend\": ");
  Json_String(w, Material_BlendName(m->blend));
  if (!m->params.empty()) {
    w->builder.append(", \"params\": {");
    bool firstParam = true;
    for (const Material_Param& p : m->params) {
      if (!firstParam) w->builder.append(", ");
      firstParam = false;
      Json_String(w, p.name);
      w->builder.append(": ");
      if (!p.texture.empty()) {
        Json_String(w, p.texture);
      } else {
        char buffer[128];
        // %g keeps short values short (1 rather than 1.000000). The four values are written even
        // when they come from a single number read in.
        std::snprintf(buffer, sizeof buffer, "[%g, %g, %g, %g]", p.value[0], p.value[1], p.value[2], p.value[3]);
        w->builder.append(buffer);
      }
    }
    w->builder.push_back('}');
  }
  w->builder.push_back('}');
}

}  // namespace

void write_connections(Json_Writer* w, Node* node, bool* first) {
  size_t count = 0;
  // Only connections whose node pointer is null are counted and written. If none qualify, the key
  // is left out altogether.
  for (const Signal_Connection& c : node->signalConnections) count += c.node.ptr == nullptr;
  if (count == 0) return;
  Json_Key(w, "connections", first);
  w->builder.push_back('[');
  bool firstItem = true;
  for (const Signal_Connection& c : node->signalConnections) {
    if (c.node.ptr) continue;
    if (!firstItem) w->builder.append(", ");
    firstItem = false;
    w->builder.append("{\"signal\": ");
    Json_String(w, c.signal);
    w->builder.append(", \"target\": ");
    Json_String(w, c.target);
    w->builder.append(", \"method\": ");
    Json_String(w, c.method);
    w->builder.push_back('}');
  }
  w->builder.push_back(']');
}

// A null node is written as JSON null, so a caller can place it wherever a record is expected.
void write_node(Json_Writer* w, Node* node, NodeManager* manager) {
  if (!node) {
    w->builder.append("null");
    return;
  }
  // The root of the text being written is level 0, because writeLevel is -1 before any recursion.
  // Each child is written one level below its parent.
  const int level = writeLevel + 1;
  // The report flag is reset only at the top of a write. Scene_SerializeToJSON reads it afterwards
  // to tell whether any level was dropped.
  if (level == 0) writeTooDeepReported = false;
  open_object(w);
  bool first = true;
  Json_Key(w, "type", &first);
  Json_String(w, Node_KindName(node));
  Json_Key(w, "name", &first);
  Json_String(w, node->name);
  write_pair(w, "position", node->position, &first);
  write_pair(w, "scale", node->scale, &first);
  Json_Key(w, "rotation", &first);
  Json_Float(w, node->rotation);
  if (is_pivot_kind(node)) write_pair(w, "pivot", node->pivot, &first);
  Json_Key(w, "enabled", &first);
  w->builder.append(node->enabled ? "true" : "false");
  Json_Key(w, "visible", &first);
  w->builder.append(node->renderable ? "true" : "false");
  Json_Key(w, "layer", &first);
  w->builder.append(std::to_string((int)node->layer));
  if (node->zIndex != 0) {
    Json_Key(w, "z_index", &first);
    w->builder.append(std::to_string(node->zIndex));
  }
  if (node->ySort) {
    Json_Key(w, "y_sort", &first);
    w->builder.append("true");
  }
  if (node->ySortOffset != 0) {
    Json_Key(w, "y_sort_offset", &first);
    Json_Float(w, node->ySortOffset);
  }
  if (node->pauseMode != Pause_Mode::Inherit) {
    Json_Key(w, "pause_mode", &first);
    Json_String(w, node->pauseMode == Pause_Mode::Always ? "always" : "pausable");
  }
  if (node->paused) {
    Json_Key(w, "paused", &first);
    w->builder.append("true");
  }
  if (node->editorLocked) {
    Json_Key(w, "editor_locked", &first);
    w->builder.append("true");
  }
  if (node->editorHidden) {
    Json_Key(w, "editor_hidden", &first);
    w->builder.append("true");
  }
  if (!node->tags.empty()) {
    Json_Key(w, "tags", &first);
    w->builder.push_back('[');
    for (size_t i = 0; i < node->tags.size(); ++i) {
      if (i) w->builder.append(", ");
      Json_String(w, node->tags[i]);
    }
    w->builder.push_back(']');
  }

  // A component instance not written in full saves only its link, overrides and connections, and
  // then returns. Its kind block, properties, script, material and children come from the
  // component when it is read back.
  if (!node->componentPath.empty() && !Component_IsWrittenInFull(node)) {
    Json_Key(w, "component", &first);
    Json_String(w, node->componentPath);
    std::string overrides = Component_OverridesJSON(node, manager);
    if (!overrides.empty()) {
      Json_Key(w, "overrides", &first);
      w->builder.append(overrides);
    }
    write_connections(w, node, &first);
    close_object(w);
    return;
  }

  write_kind_block(w, node, &first);

  // The base Node type contributes no property list. A list made only of noSave entries writes no
  // "properties" key.
  std::span<const Node_Property> props =
      node->typeId != TypeId_Of<Node>() ? Type_Properties(node->typeId) : std::span<const Node_Property>();
  if (std::any_of(props.begin(), props.end(), [](const Node_Property& p) { return !p.noSave; })) {
    Json_Key(w, "properties", &first);
    open_object(w);
    bool firstProp = true;
    for (const Node_Property& p : props) {
      if (p.noSave) continue;
      Json_Key(w, p.name, &firstProp);
      Property_WriteJSON(w, Property_At(p, node));
    }
    close_object(w);
  }

  if (auto* instance = static_cast<ScriptInstance*>(node->scriptInstance)) {
    write_script_block(w, instance->modulePath, instance->properties, &first, [&](const std::string& name) {
      return script_prop_kind(instance, name, instance->scriptManager);
    });
  } else if (const Script_Unloaded* kept = Script_UnloadedOf(node, nullptr)) {
    // A script that could not be loaded is written back as its record gave
    // it. Nothing says which values were arrays: a value read from an array
    // kept the array's text, and that text goes back as it was.
    std::map<std::string, ScriptValue> values = kept->values;
    for (auto& [name, value] : values) {
      if (value.valString.starts_with('[')) value.type = ScriptPropertyType::String;
    }
    write_script_block(w, kept->path, values, &first, [&](const std::string& name) {
      // Any kept value whose text starts with '[' is reported as an array, so is_json_text decides
      // whether it goes back unquoted. Every other value is written by its own type.
      return values.at(name).valString.starts_with('[') ? std::string("array") : std::string();
    });
  }

  write_connections(w, node, &first);
  write_material(w, node, &first);

  if (manager) {
    // Transient children are left out. This is why an empty "children" key is never written for a
    // node that has only transient children.
    std::pmr::vector<Node*> children(Temp_Allocator());
    for (Node* child : node->children) {
      if (!child->transient) children.push_back(child);
    }
    // Children of a node at level SCENE_MAX_NODE_DEPTH or deeper are dropped. The error is logged
    // once per top-level write, but the flag is set on every drop.
    if (!children.empty() && level >= SCENE_MAX_NODE_DEPTH) {
      if (!writeTooDeepReported) {
        Log_Error("[SceneSaver] Nodes more than %d levels deep are not written (children of '%s')", SCENE_MAX_NODE_DEPTH,
                  std::string(node->name).c_str());
      }
      writeTooDeepReported = true;
      children.clear();
    }
    if (!children.empty()) {
      Json_Key(w, "children", &first);
      w->builder.push_back('[');
      ++w->depth;
      // The level is saved and restored around the loop, so siblings that follow a deep subtree
      // are still counted at their own level.
      const int outer = writeLevel;
      writeLevel = level;
      for (size_t i = 0; i < children.size(); ++i) {
        if (i) w->builder.push_back(',');
        Json_NewLine(w);
        write_node(w, children[i], manager);
      }
      writeLevel = outer;
      --w->depth;
      Json_NewLine(w);
      w->builder.push_back(']');
    }
  }
  close_object(w);
}

// --- Reading a record -----------------------------------------------------------

void read_tags(Node* node, const JsonValue* object) {
  // Tags are cleared first, so a record without a "tags" array leaves the node with no tags.
  node->tags.clear();
  const JsonValue* tags = sj_arr(object, "tags");
  if (!tags) return;
  for (const JsonValue& tag : *tags) {
    if (tag.kind == JsonKind::String) Node_AddTag(node, tag.String());
  }
}

void read_connections(Node* node, const JsonValue* record) {
  const JsonValue* list = sj_arr(record, "connections");
  if (!list) return;
  // The existing connections are replaced only when the record has a "connections" array, and an
  // empty array still clears them.
  node->signalConnections.clear();
  for (const JsonValue& item : *list) {
    if (item.kind != JsonKind::Object) continue;
    std::string_view signal = sj_string(&item, "signal", "");
    std::string_view method = sj_string(&item, "method", "");
    // Entries that lack a signal or a method are skipped. A missing target defaults to ".".
    if (signal.empty() || method.empty()) continue;
    Node_AddConnection(node, signal, sj_string(&item, "target", "."), method);
  }
}

namespace {

bool read_script_value(const JsonValue* v, ScriptValue* out) {
  switch (v->kind) {
    case JsonKind::Float:
      out->type = ScriptPropertyType::Float;
      out->valFloat = Float_Narrow(v->number);
      return true;
    case JsonKind::Integer:
      // Integers come back as floats; the script converts them for integer
      // properties.
      out->type = ScriptPropertyType::Float;
      out->valFloat = Float_Narrow(v->number);
      return true;
    case JsonKind::String:
      out->type = ScriptPropertyType::String;
      out->valString = std::string(v->String());
      return true;
    case JsonKind::Bool:
      out->type = ScriptPropertyType::Boolean;
      out->valBool = v->boolean;
      return true;
    case JsonKind::Array: {
      // Items that are missing or not numbers read as 0. For example, [1, "a"] gives (1, 0).
      auto num = [&](uint32_t i) { return i < v->count && v->Items()[i].IsNumber() ? Float_Narrow(v->Items()[i].number) : 0.0f; };
      // Array length picks the type. Zero or one item keeps only the compact text. Two or three
      // items give a Vector2 from the first two, so [1, 2, 3] becomes (1, 2). Four or more give a
      // Color from the first four. Every case keeps the compact text, so the array can be written
      // back as it was.
      if (v->count <= 1) {
        out->type = ScriptPropertyType::String;
        out->valString = Json_Compact(v);
      } else if (v->count <= 3) {
        out->type = ScriptPropertyType::Vector2;
        out->valVec2[0] = num(0);
        out->valVec2[1] = num(1);
        out->valString = Json_Compact(v);
      } else {
        out->type = ScriptPropertyType::Color;
        for (uint32_t i = 0; i < 4; ++i) out->valColor[i] = num(i);
        out->valString = Json_Compact(v);
      }
      return true;
    }
    default: return false;  // objects and null are ignored
  }
}

void read_material(Node* node, const JsonValue* record) {
  const JsonValue* m = Json_Get(record, "material");
  if (!m || m->kind != JsonKind::Object) return;
  // An existing material has its shader and blend overwritten and its params rebuilt. Blend
  // defaults to "alpha" when the key is missing.
  Node_Material* material = Material_Ensure(node);
  if (!material) return;
  material->shader = Node_CopyString(node, sj_string(m, "shader", ""));
  material->blend = Material_BlendParse(sj_string(m, "blend", "alpha"));
  material->params.clear();
  const JsonValue* params = Json_Get(m, "params");
  if (!params || params->kind != JsonKind::Object) return;
  for (uint32_t i = 0; i < params->count; ++i) {
    const JsonMember& p = params->Members()[i];
    // A bare number fills only the first value. An array fills up to four values, and missing
    // entries or non-numbers stay 0. Objects, booleans and null are skipped.
    float v[4] = {0, 0, 0, 0};
    std::string_view texture;
    if (p.value.IsNumber()) {
      v[0] = Float_Narrow(p.value.number);
    } else if (p.value.kind == JsonKind::String) {
      texture = p.value.String();
    } else if (p.value.kind == JsonKind::Array) {
      for (uint32_t k = 0; k < 4 && k < p.value.count; ++k) {
        if (p.value.Items()[k].IsNumber()) v[k] = Float_Narrow(p.value.Items()[k].number);
      }
    } else {
      continue;
    }
    Material_SetParam(node, p.key, texture, v[0], v[1], v[2], v[3]);
  }
}

// "pivot" of the drawable kinds; a record without it (an older file) takes
// its pivot from the keys its kind kept it in before.
void read_pivot(Node* node, const JsonValue* record, GameContext* ctx) {
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  if (!row || !row->hasPivot) return;
  // An explicit "pivot" key is applied first. The legacy reader is always told whether the key was
  // present, so it can leave that value in place.
  bool hasPivotKey = sj_obj_has(record, "pivot");
  if (hasPivotKey) node->pivot = sj_vec2(record, "pivot", Vector2{0.5f, 0.5f});
  if (row->readLegacyPivot) row->readLegacyPivot(node, record, hasPivotKey, ctx);
}

}  // namespace

namespace {

// The keys read_node itself reads, found in one pass over a record's members
// (a repeated key: the last one wins, as with Json_Get).
enum RecordKey {
  K_children, K_component, K_connections, K_editor_hidden, K_editor_locked, K_enabled, K_layer, K_material,
  K_name, K_overrides, K_pause_mode, K_paused, K_position, K_properties, K_rotation, K_scale, K_script, K_tags,
  K_type, K_visible, K_y_sort, K_y_sort_offset, K_z_index, K_COUNT
};
constexpr std::string_view RECORD_KEYS[K_COUNT] = {
    "children", "component", "connections", "editor_hidden", "editor_locked", "enabled", "layer", "material",
    "name", "overrides", "pause_mode", "paused", "position", "properties", "rotation", "scale", "script", "tags",
    "type", "visible", "y_sort", "y_sort_offset", "z_index"};

// The record keys grouped by length, so a member is compared with at most a
// few candidates.
struct ByLength {
  // Record keys of length 16 or more are never looked up. The longest record key has 13
  // characters.
  static constexpr size_t MAX = 16;
  int keys[MAX][8];
  ByLength() {
    // -1 marks an empty slot. Each key goes into the first free slot of the row for its length,
    // keeping enum order within the row.
    for (auto& row : keys) std::fill(std::begin(row), std::end(row), -1);
    for (int k = 0; k < K_COUNT; ++k) {
      int* row = keys[RECORD_KEYS[k].size()];
      while (*row >= 0) ++row;
      *row = k;
    }
  }
};

struct RecordKeys {
  const JsonValue* v[K_COUNT] = {};
  explicit RecordKeys(const JsonValue* object) {
    static const ByLength byLength;
    // A repeated key overwrites the earlier match, so the last occurrence is the one that counts.
    for (uint32_t i = 0; i < object->count; ++i) {
      const JsonMember& m = object->Members()[i];
      const size_t n = m.key.size();
      // Keys that are empty or too long cannot match any record key, and are skipped before the
      // table is indexed.
      if (n == 0 || n >= ByLength::MAX) continue;
      for (int k : byLength.keys[n]) {
        if (k < 0) break;
        if (Json_KeyEquals(RECORD_KEYS[k], m.key)) {
          v[k] = &m.value;
          break;
        }
      }
    }
  }
  const JsonValue* operator[](RecordKey k) const { return v[k]; }
  std::string_view text(RecordKey k, std::string_view fallback) const {
    return v[k] && v[k]->kind == JsonKind::String ? v[k]->String() : fallback;
  }
  float number(RecordKey k, float fallback) const { return v[k] && v[k]->IsNumber() ? Float_Narrow(v[k]->number) : fallback; }
  bool flag(RecordKey k, bool fallback) const { return v[k] && v[k]->kind == JsonKind::Bool ? v[k]->boolean : fallback; }
  Vector2 pair(RecordKey k, Vector2 fallback) const {
    Vector2 out;
    return sj_pair(v[k], &out) ? out : fallback;
  }
  int64_t integer(RecordKey k, int64_t fallback) const { return sj_int_of(v[k], fallback); }
};

// The keys a record holds for its node itself, over the node's values.
void read_own_keys(Node* node, const RecordKeys& keys) {
  if (keys[K_name] && keys[K_name]->kind == JsonKind::String) Node_SetName(node, keys[K_name]->String());
  node->position = keys.pair(K_position, node->position);
  node->scale = keys.pair(K_scale, node->scale);
  node->rotation = keys.number(K_rotation, node->rotation);
  node->enabled = keys.flag(K_enabled, node->enabled);
  node->renderable = keys.flag(K_visible, node->renderable);
  if (keys[K_layer] && keys[K_layer]->IsNumber()) {
    // The layer is clamped to 0..7, so 12 becomes 7 and -3 becomes 0. A non-number layer key
    // leaves the layer as it was.
    node->layer = (RenderLayer)std::clamp<int64_t>(keys.integer(K_layer, 0), 0, 7);
  }
  // A z_index beyond the int32 range is clamped to its nearest end rather than wrapped.
  node->zIndex = (int32_t)std::clamp<int64_t>(keys.integer(K_z_index, node->zIndex), INT32_MIN, INT32_MAX);
  node->ySort = keys.flag(K_y_sort, node->ySort);
  node->ySortOffset = keys.number(K_y_sort_offset, node->ySortOffset);
  if (keys[K_pause_mode] && keys[K_pause_mode]->kind == JsonKind::String) {
    std::string_view mode = keys[K_pause_mode]->String();
    node->pauseMode = Enum_ParseOr(mode, Pause_Mode::Inherit, Enum_Case::Snake);
  }
  node->paused = keys.flag(K_paused, node->paused);
  // The editor flags fall back to false, not to the node's current value, so a missing key clears
  // them.
  node->editorLocked = keys.flag(K_editor_locked, false);
  node->editorHidden = keys.flag(K_editor_hidden, false);
  // A "tags" key that is present replaces the tags even when it is not an array. In that case the
  // node ends up with no tags.
  if (const JsonValue* tags = keys[K_tags]) {
    node->tags.clear();
    if (tags->kind == JsonKind::Array) {
      for (const JsonValue& tag : *tags) {
        if (tag.kind == JsonKind::String) Node_AddTag(node, tag.String());
      }
    }
  }
}

}  // namespace

namespace {

// The level of the node read_node is reading children of (the scene root is
// level 0); -1 outside read_node.
int readLevel = -1;
bool readTooDeepReported = false;

// The level a node read under `parent` gets.
int level_under(Scene* scene, Node* parent) {
  // Inside a recursive read the depth is already known. At a top-level call it is counted from the
  // parent's ancestors: a node under the scene root is level 1, and under a child of the root it
  // is level 2.
  if (readLevel >= 0) return readLevel + 1;
  int level = 1;
  for (Node* p = parent ? parent : scene->rootNode; p && p->parent; p = p->parent) ++level;
  return level;
}

}  // namespace

void read_own_keys(Node* node, const JsonValue* record) {
  // Records that are not objects and null arguments are ignored.
  if (node && record && record->kind == JsonKind::Object) read_own_keys(node, RecordKeys(record));
}

Node* read_node(Scene* scene, const JsonValue* object, Node* parent, GameContext* ctx) {
  if (!scene || !object || object->kind != JsonKind::Object) return nullptr;
  const int level = level_under(scene, parent);
  // The report flag is reset only for a top-level call, so a deep document logs once.
  if (readLevel < 0) readTooDeepReported = false;
  RecordKeys keys(object);
  std::string_view componentPath = keys.text(K_component, "");
  if (!componentPath.empty()) {
    // A component that builds returns at once. Its instance handles the record's other keys
    // itself.
    if (Node* instance = read_component_instance(scene, componentPath, object, parent, ctx)) return instance;
  }
  std::string_view type = keys.text(K_type, "Node");
  // Unknown type names return null, and the record's subtree is skipped.
  Node* node = Node_CreateByTypeName(scene, type, parent);
  if (!node) return nullptr;
  node->gameContext = ctx;
  // The common keys start from the record defaults (the factory's visibility
  // and layer stay); the record's own values go over them.
  if (!keys[K_name] || keys[K_name]->kind != JsonKind::String) Node_SetName(node, type);
  node->position = Vector2{0, 0};
  node->scale = Vector2{1, 1};
  node->rotation = 0;
  node->enabled = true;
  node->zIndex = 0;
  node->ySort = false;
  node->ySortOffset = 0;
  node->pauseMode = Pause_Mode::Inherit;
  node->paused = false;
  node->tags.clear();
  read_own_keys(node, keys);
  // The component could not be built: this node stands in for the instance
  // and keeps its link and overrides, so that saving loses neither.
  if (!componentPath.empty()) read_instance_root(node, componentPath, object, "");
  read_legacy_blocks(node, object);

  const JsonValue* props = keys[K_properties];
  // The base Node type takes no properties, and a non-object "properties" value is ignored.
  if (props && props->kind == JsonKind::Object && node->typeId != TypeId_Of<Node>()) {
    size_t next = 0;  // files list properties in the order they are collected
    for (uint32_t i = 0; i < props->count; ++i) {
      const JsonMember& entry = props->Members()[i];
      // The first property of that name counts; one kept out of files is skipped.
      const Node_Property* p = Type_FindProperty(node->typeId, entry.key, &next);
      if (p && !p->noSave) Property_ReadJSON(node, Property_At(*p, node), &entry.value);
    }
  }

  read_kind_block(node, object, ctx);  // the body kinds' "shapes" too

  // Legacy texture keys on a non-texture node make a child TextureNode named "Sprite" on the
  // parent's layer, and the texture is loaded into that child.
  if (!Node_As<TextureNode>(node) && !Node_As<FrameAnimationNode>(node)) {
    std::string_view texturePath = sj_texture_path(object);
    if (!texturePath.empty()) {
      Node* sprite = Node_CreateByTypeName(scene, "TextureNode", node);
      if (sprite) {
        Node_SetName(sprite, "Sprite");
        sprite->layer = node->layer;
        sprite->gameContext = ctx;
        load_texture_into(sprite, texturePath, ctx);
      }
    }
  }

  const JsonValue* script = keys[K_script];
  std::string_view scriptPath = sj_string(script, "path", "");
  // A script is attached only when the record holds an object with a non-empty path. Property
  // values of an unsupported kind are dropped.
  if (script && script->kind == JsonKind::Object && !scriptPath.empty()) {
    std::map<std::string, ScriptValue> values;
    const JsonValue* sp = Json_Get(script, "properties");
    if (sp && sp->kind == JsonKind::Object) {
      for (uint32_t i = 0; i < sp->count; ++i) {
        ScriptValue v;
        if (read_script_value(&sp->Members()[i].value, &v)) values[std::string(sp->Members()[i].key)] = std::move(v);
      }
    }
    if (ScriptNode* s = Node_As<ScriptNode>(node)) s->scriptPath = Node_CopyString(node, scriptPath);
    Script_AttachToNode(node, scriptPath, values, ctx ? ctx->scriptManager : nullptr);
  }

  // The pivot is read after the kind block, so a legacy pivot can draw on keys the kind block has
  // just read.
  read_pivot(node, object, ctx);
  if (keys[K_connections]) read_connections(node, object);
  if (keys[K_material]) read_material(node, object);

  if (const JsonValue* children = keys[K_children]; children && children->kind == JsonKind::Array) {
    // A node at the depth limit keeps no children. The error is logged only when the dropped array
    // is not empty, and only once per top-level read.
    if (level >= SCENE_MAX_NODE_DEPTH) {
      if (children->count > 0 && !readTooDeepReported) {
        Log_Error("[SceneLoader] Nodes more than %d levels deep are left out (children of '%s')", SCENE_MAX_NODE_DEPTH,
                  std::string(node->name).c_str());
        readTooDeepReported = true;
      }
      return node;
    }
    // The level is saved and restored, as when writing, so siblings keep their own depth after a
    // deep subtree.
    const int outer = readLevel;
    readLevel = level;
    const JsonValue* items = children->Items();
    for (uint32_t i = 0; i < children->count; ++i) {
      // The next record's members are asked for while this one is read: a
      // large document's tree is no longer in cache by the time it is read.
      if (i + 1 < children->count && items[i + 1].kind == JsonKind::Object) {
        const char* members = static_cast<const char*>(items[i + 1].data);
        // At most 16 cache lines of 64 bytes (1024 bytes) of the next record's member array are
        // prefetched.
        size_t bytes = std::min<size_t>(items[i + 1].count * sizeof(JsonMember), 16 * 64);
        for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(members + at);
      }
      if (items[i].kind == JsonKind::Object) read_node(scene, &items[i], node, ctx);
    }
    readLevel = outer;
  }
  return node;
}

// --- Documents ----------------------------------------------------------------------

namespace {

void write_color(Json_Writer* w, Color c) {
  char buffer[64];
  // Channels are written as integers 0..255, unlike the float colours of script values.
  std::snprintf(buffer, sizeof buffer, "[%d, %d, %d, %d]", c.r, c.g, c.b, c.a);
  w->builder.append(buffer);
}

Color read_color(const JsonValue* v) {
  Color c{0, 0, 0, 0};
  // A missing value, or any value other than an array of four, reads as all-zero. An item that is
  // not a number reads as a zero channel.
  if (!v || v->kind != JsonKind::Array || v->count != 4) return c;
  unsigned char ch[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < 4; ++i) {
    const JsonValue& e = v->Items()[i];
    if (e.IsNumber()) ch[i] = Float_ToColorChannel(e.number);
  }
  return Color{ch[0], ch[1], ch[2], ch[3]};
}

}  // namespace

std::string Scene_SerializeToJSON(Scene* scene, bool* complete) {
  // *complete stays true for a null scene or a scene with no root.
  if (complete) *complete = true;
  if (!scene) return "{}";
  Json_Writer w;
  w.builder.push_back('{');
  w.depth = 1;
  bool first = true;
  Json_Key(&w, "name", &first);
  Json_String(&w, scene->name);
  Json_Key(&w, "draw_bounds", &first);
  w.builder.append(scene->drawBounds ? "true" : "false");
  // A background with zero alpha is left out, and reads back as all-zero.
  if (scene->backgroundColor.a != 0) {
    Json_Key(&w, "background", &first);
    write_color(&w, scene->backgroundColor);
  }
  Color a = scene->ambient;
  // An ambient colour that is all zero or all white is not written.
  bool zero = a.r == 0 && a.g == 0 && a.b == 0 && a.a == 0;
  bool white = a.r == 255 && a.g == 255 && a.b == 255 && a.a == 255;
  if (!zero && !white) {
    Json_Key(&w, "ambient", &first);
    write_color(&w, a);
  }
  if (scene->guideCount > 0) {
    Json_Key(&w, "guides", &first);
    w.builder.push_back('[');
    // Guides beyond SCENE_MAX_GUIDES are not written, even when guideCount is larger.
    for (int64_t i = 0; i < scene->guideCount && i < SCENE_MAX_GUIDES; ++i) {
      if (i) w.builder.append(", ");
      w.builder.append(scene->guides[i].vertical ? "{\"x\": " : "{\"y\": ");
      Json_Float(&w, scene->guides[i].pos);
      w.builder.push_back('}');
    }
    w.builder.push_back(']');
  }
  Json_Key(&w, "root", &first);
  if (scene->rootNode) write_node(&w, scene->rootNode, scene->manager);
  else w.builder.append("{}");
  // This is false only when a write of the root dropped nodes past the depth limit.
  if (complete) *complete = !scene->rootNode || !writeTooDeepReported;
  w.depth = 0;
  w.builder.append("\n}\n");
  return std::move(w.builder);
}

namespace {

// The document Scene_OfferParsedSource offered, if any.
Scene_ParsedSource sceneFileOffered;

// A parsed scene document read into the scene.
void scene_file_read_document(Scene* scene, const JsonValue* doc, GameContext* ctx) {
  // The cache is installed before the kind check, and Restore puts the outer pointer back on every
  // return path.
  SceneFile_ResolvedPaths resolved{ctx, {}};
  SceneFile_ResolvedPaths* const outer = sceneFileResolvedPaths;
  sceneFileResolvedPaths = &resolved;
  struct Restore {
    SceneFile_ResolvedPaths* outer;
    ~Restore() { sceneFileResolvedPaths = outer; }
  } restore{outer};
  if (doc->kind != JsonKind::Object) return;
  // A scene that already has a name keeps it.
  if (scene->name.empty()) scene->name = std::string(sj_string(doc, "name", "Scene"));
  scene->drawBounds = sj_bool(doc, "draw_bounds", false);
  scene->backgroundColor = read_color(Json_Get(doc, "background"));
  scene->ambient = read_color(Json_Get(doc, "ambient"));
  scene->guideCount = 0;
  if (const JsonValue* guides = sj_arr(doc, "guides")) {
    for (const JsonValue& g : *guides) {
      if (g.kind != JsonKind::Object || scene->guideCount >= SCENE_MAX_GUIDES) continue;
      Scene_Guide guide;
      // An "x" key makes a vertical guide and a "y" key a horizontal one, with "x" winning when
      // both are present. Entries with neither, and any past SCENE_MAX_GUIDES, are skipped.
      if (sj_obj_has(&g, "x")) {
        guide = Scene_Guide{true, sj_float(&g, "x", 0)};
      } else if (sj_obj_has(&g, "y")) {
        guide = Scene_Guide{false, sj_float(&g, "y", 0)};
      } else {
        continue;
      }
      scene->guides[scene->guideCount++] = guide;
    }
  }
  if (scene->rootNode && ctx) scene->rootNode->gameContext = ctx;
  const JsonValue* root = Json_Get(doc, "root");
  // Only the root record's children are read. The existing root node is kept, and the root
  // record's own keys are not applied to it.
  if (root && root->kind == JsonKind::Object && scene->rootNode) {
    if (const JsonValue* children = sj_arr(root, "children")) {
      for (const JsonValue& child : *children) {
        if (child.kind == JsonKind::Object) read_node(scene, &child, scene->rootNode, ctx);
      }
    }
  }
  // When no camera is set, the one flagged as current is chosen, or else the first camera found.
  // Nodes still pending addition are searched before those already added.
  if (!scene->camera && scene->manager) {
    CameraNode* found = nullptr;
    CameraNode* current = nullptr;
    auto consider = [&](Node* n) {
      CameraNode* c = Node_As<CameraNode>(n);
      if (!c) return;
      if (!found) found = c;
      if (!current && c->isCurrent) current = c;
    };
    for (Node* n : scene->manager->addition) consider(n);
    for (Node* n : scene->manager->nodes) consider(n);
    scene->camera = current ? current : found;
  }
  const JsonValue* legacy = Json_Get(doc, "camera");
  // A legacy "camera" object creates a "MainCamera" only when no camera node was found.
  if (!scene->camera && legacy && legacy->kind == JsonKind::Object) {
    CameraNode* c = CameraNode_Create(scene, "MainCamera", nullptr, ctx);
    if (c) {
      c->gameContext = ctx;
      c->targetPosition = sj_vec2(legacy, "target_position", Vector2{640, 360});
      c->currentPosition = c->targetPosition;
      if (c->followMode != CameraFollowMode::MultiTarget) c->followMode = CameraFollowMode::Manual;
      // The zoom is clamped to the camera's own limits. With smooth zoom only the target is set,
      // so the camera eases toward it.
      float zoom = std::clamp(sj_float(legacy, "zoom", 1), c->minZoom, c->maxZoom);
      c->targetZoom = zoom;
      if (!c->smoothZoom) {
        c->zoom = zoom;
        c->currentZoom = zoom;
        c->currentZoomVelocity = 0;
      }
      scene->camera = c;
    }
  }
}

}  // namespace

bool Scene_InstantiateFromJSON(Scene* scene, std::string_view text, GameContext* ctx) {
  // Null or empty input counts as success, because there is nothing to read.
  if (!scene || text.empty()) return true;
  JsonError error;
  const JsonValue* doc = Json_Parse(text, Temp_Allocator(), &error);
  if (!doc) {
    Log_Error("[SceneLoader] Failed to parse scene JSON: %s", error.message.c_str());
    return false;
  }
  scene_file_read_document(scene, doc, ctx);
  return true;
}

Node* Scene_InstantiateNodeFromJSON(Scene* scene, std::string_view text, Node* parent, GameContext* ctx) {
  if (!scene || text.empty()) return nullptr;
  JsonError error;
  const JsonValue* doc = Json_Parse(text, Temp_Allocator(), &error);
  if (!doc) {
    Log_Error("[SceneLoader] Failed to parse node JSON: %s", error.message.c_str());
    return nullptr;
  }
  if (doc->kind != JsonKind::Object) return nullptr;
  const JsonValue* record = doc;
  const JsonValue* node = Json_Get(doc, "node");
  const JsonValue* root = Json_Get(doc, "root");
  // A "node" object is used first. A "root" object is used only when the top level has no "type"
  // string, which keeps a node record that merely contains a "root" key read as that record.
  if (node && node->kind == JsonKind::Object) {
    record = node;
  } else if (root && root->kind == JsonKind::Object && sj_string(doc, "type", "").empty()) {
    record = root;
  }
  // With no parent given, the node goes under the scene root.
  return read_node(scene, record, parent ? parent : scene->rootNode, ctx);
}

void Scene_JsonSetup(Scene* scene, GameContext* ctx) {
  if (!scene) return;
  const Scene_ParsedSource offered = sceneFileOffered;
  // The offered parse is used only for the same scene, the same text buffer and the same size. Any
  // other call parses sourceJson again.
  if (offered.scene == scene && offered.root && offered.text == scene->sourceJson.data() &&
      offered.size == scene->sourceJson.size()) {
    // The offer is cleared before reading, so a later setup of the same scene cannot reuse a parse
    // whose text may have changed.
    sceneFileOffered = Scene_ParsedSource{};  // used once
    scene->loadFailed = false;
    scene_file_read_document(scene, offered.root, ctx);
    return;
  }
  // Empty source is not a failure. Only a parse error marks the load as failed.
  scene->loadFailed = !scene->sourceJson.empty() && !Scene_InstantiateFromJSON(scene, scene->sourceJson, ctx);
}

void Scene_OfferParsedSource(const Scene_ParsedSource* parsed) {
  // A null argument clears any pending offer.
  sceneFileOffered = parsed ? *parsed : Scene_ParsedSource{};
}

