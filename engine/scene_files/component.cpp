/*
 * Builds component instances from scene records and works out their overrides when they are
 * written back. A record naming a component file is built from that file's base tree, which is
 * parsed and completed with defaults, then patched by the record's "overrides": child paths under
 * "$removed", per-node patches keyed by a path from the root, then children under "$added".
 * Writing goes the other way: the instance is written whole and diffed against its base, node by
 * node, with children matched by name. ComponentEntry keeps a shared stack of files being read,
 * refusing recursion and nesting deeper than MAX_NESTING. serializeFullInstance tells the node
 * writer which instance to write whole, and type defaults are cached per kind until the game shuts
 * down.
 */
#include "engine/scene_files/component.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/project/asset_manager.h"
#include "engine/core/game.h"
#include "engine/base/log.h"
#include "engine/core/node.h"
#include "engine/core/node_pool.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/scene_files/scene_file.h"
#include "engine/core/tags.h"
#include "engine/osx/files.h"
#include "engine/core/services.h"

namespace {

// Instances nest at most this deep, one inside another.
constexpr size_t MAX_NESTING = 9;

// The instance the node writer is writing in full right now; each full write saves it and restores
// it afterwards, so a nested write puts back the outer one.
const Node* serializeFullInstance = nullptr;
// The written record of a freshly made node of each kind, keyed by type name; filled on demand by
// type_defaults and emptied by Component_ClearCaches.
std::map<std::string, std::string, std::less<>> typeDefaults;

// The component files being read, outermost first: the path as written and
// the key that identifies the file.
struct OpenComponent {
  std::string path;
  std::string key;
};
// Pushed when a ComponentEntry opens a file and popped by its destructor, so entries must end in
// the reverse order of their creation, as scoped objects do.
std::vector<OpenComponent> openComponents;

// Through the game's asset manager (package, then project folder), else from
// disk at the path as given.
bool read_component_file(GameContext* ctx, std::string_view path, std::string* text) {
  Game* game = ctx ? ctx->game : nullptr;
  if (game && AssetManager_ReadFileBytes(&game->assetManager, path, text)) return true;
  // Used when there is no game, or when the asset manager cannot supply the file.
  return File_ReadAll(std::string(path), text);
}

// One spelling per file: the path as the project resolves it, made lexically
// normal ("a/./b", "a//b" and "a/x/../b" are all "a/b").
std::string component_key(GameContext* ctx, std::string_view path) {
  Game* game = ctx ? ctx->game : nullptr;
  // Without a game the path is only normalized lexically, as written.
  std::string resolved = game ? AssetManager_ResolveDiskPath(&game->assetManager, path) : std::string(path);
  return std::filesystem::path(resolved).lexically_normal().string();
}

// Marks a component file as being read for as long as it lives. It refuses a
// file when instances already nest as deep as allowed, or when the file is
// being read further out: an instance of it inside itself would be expanded
// until the nesting limit, multiplying the nodes at every level.
class ComponentEntry {
 public:
  ComponentEntry(GameContext* ctx, std::string_view path) {
    // Tested before the cycle check, so at the limit even a new file is refused and only tooDeep_
    // is set.
    if (openComponents.size() >= MAX_NESTING) {
      tooDeep_ = true;
      return;
    }
    std::string key = component_key(ctx, path);
    for (size_t i = 0; i < openComponents.size(); ++i) {
      // Compares keys rather than the paths as written, so "a/./b.json" and "a/b.json" count as
      // the same file.
      if (openComponents[i].key == key) {
        cycleFrom_ = i;
        return;
      }
    }
    // The written path is kept only for the Cycle message.
    openComponents.push_back(OpenComponent{std::string(path), std::move(key)});
    open_ = true;
  }
  ~ComponentEntry() {
    // A refused entry pushed nothing and so pops nothing.
    if (open_) openComponents.pop_back();
  }
  ComponentEntry(const ComponentEntry&) = delete;
  ComponentEntry& operator=(const ComponentEntry&) = delete;

  bool Open() const { return open_; }
  bool TooDeep() const { return tooDeep_; }
  // "a -> b -> a": the files from the first reading of the refused one on.
  std::string Cycle(std::string_view path) const {
    std::string text;
    // With the stack [x, a, b] and a refused again, cycleFrom_ is 1 and the text is "a -> b -> a".
    for (size_t i = cycleFrom_; i < openComponents.size(); ++i) text += openComponents[i].path + " -> ";
    return text + std::string(path);
  }

 private:
  bool open_ = false;
  bool tooDeep_ = false;
  size_t cycleFrom_ = 0;
};

// The base tree of a component file: its "node" object or its root, completed
// by normalize_base. False when the file cannot be read (`readable` tells) or
// holds no object. The caller has the file open (ComponentEntry).
bool load_component_base(GameContext* ctx, std::string_view path, JsonTree* base, bool* readable) {
  std::string text;
  *readable = read_component_file(ctx, path, &text);
  if (!*readable) return false;
  // A file that parses to something other than an object fails with readable still true, so
  // callers do not report it as missing.
  if (!JsonTree_Parse(text, base) || !base->IsObject()) return false;
  // A "node" member that is an object replaces the whole tree; otherwise the file's root is the
  // node record itself.
  if (JsonTree* inner = base->Get("node"); inner && inner->IsObject()) *base = JsonTree(std::move(*inner));
  // This can open nested component files through fill_instance_record, which is why the caller
  // keeps this file on the stack.
  normalize_base(base, ctx);
  return true;
}

std::string_view record_name(const JsonTree& record) {
  const JsonTree* name = record.Get("name");
  // Gives an empty view when the name is missing or not a string; all such children then share the
  // name "" when children are matched.
  return name && name->kind == JsonKind::String ? std::string_view(name->string) : std::string_view();
}

std::string_view parent_part(std::string_view path) {
  size_t slash = path.rfind('/');
  // "a/b/c" gives "a/b" and "c" gives "."; used to group removed child paths by parent.
  return slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash);
}

std::string child_path(std::string_view path, std::string_view name) {
  // The inverse of parent_part: "." with "x" gives "x", and "a" with "x" gives "a/x".
  return path == "." ? std::string(name) : std::string(path) + "/" + std::string(name);
}

// Makes a throwaway scene, creates one node of the kind, processes the queues so the node is fully
// set up, and writes it as a record. The text, newline included, is cached; std::map keeps the
// returned reference valid across later insertions until Component_ClearCaches.
const std::string& type_defaults(const std::string& kind) {
  auto it = typeDefaults.find(kind);
  if (it != typeDefaults.end()) return it->second;
  Scene scratch;
  InitializeScene(&scratch);
  Node* node = Node_CreateByTypeName(&scratch, kind, nullptr);
  ProcessNodeQueues(scratch.manager, nullptr);
  Json_Writer w;
  write_node(&w, node, nullptr);
  w.builder.push_back('\n');
  TerminateScene(nullptr, &scratch);
  return typeDefaults[kind] = std::move(w.builder);
}

// A one-level object diff: keys new or changed in current are copied whole, and keys only in base
// are set to null, which merge_keywise reads as removal. A side that is not an object counts as
// empty, so base {a:1,b:2} against current {a:1,c:3} gives {c:3,b:null}. Returns whether anything
// was written.
bool diff_keywise(const JsonTree* base, const JsonTree* current, JsonTree* out) {
  static const JsonTree empty = JsonTree::Object();
  if (!base || !base->IsObject()) base = &empty;
  if (!current || !current->IsObject()) current = &empty;
  JsonTree_Lookup baseKeys(base), currentKeys(current);
  bool any = false;
  for (const auto& [key, value] : current->members) {
    const JsonTree* b = baseKeys.Get(key);
    if (!b || !json_equal(b, &value)) {
      out->Set(key, value);
      any = true;
    }
  }
  for (const auto& [key, value] : base->members) {
    if (!currentKeys.Get(key)) {
      out->Set(key, JsonTree{});
      any = true;
    }
  }
  return any;
}

// Keys left out of a node's patch. Type and children are skipped for every node, since children
// are diffed by diff_tree. Inner nodes also skip name because they are matched by it. The root
// also skips the keys the instance record carries itself.
bool skipped_key(std::string_view key, bool root) {
  if (key == "type" || key == "children") return true;
  if (!root) return key == "name";
  static const char* const ROOT_KEYS[] = {"name", "position", "scale", "rotation", "enabled", "visible",
                                          "layer", "component", "overrides", "connections"};
  return std::any_of(std::begin(ROOT_KEYS), std::end(ROOT_KEYS), [&](const char* k) { return key == k; });
}

// One node's patch: a changed key is copied whole, except that "properties", and "script" when its
// path is unchanged, are diffed key by key so only changed properties are stored. A base key
// missing from current becomes null. A script whose path changed is copied whole, path included,
// and Node_ComponentOverrides reports that as "script".
bool diff_node(const JsonTree& base, const JsonTree& current, bool root, JsonTree* out) {
  JsonTree_Lookup baseKeys(&base), currentKeys(&current);
  bool any = false;
  for (const auto& [key, value] : current.members) {
    if (skipped_key(key, root)) continue;
    const JsonTree* b = baseKeys.Get(key);
    if (b && json_equal(b, &value)) continue;
    if (key == "script" && b && b->IsObject() && value.IsObject() && json_equal(b->Get("path"), value.Get("path"))) {
      JsonTree changes = JsonTree::Object();
      if (diff_keywise(b->Get("properties"), value.Get("properties"), &changes)) {
        JsonTree script = JsonTree::Object();
        script.Set("properties", std::move(changes));
        out->Set(key, std::move(script));
        any = true;
      }
      // For a script with an unchanged path only its properties are compared; when none changed,
      // nothing is written for it.
      continue;
    }
    if (key == "properties" && b && b->IsObject() && value.IsObject()) {
      JsonTree changes = JsonTree::Object();
      if (diff_keywise(b, &value, &changes)) {
        out->Set(key, std::move(changes));
        any = true;
      }
      continue;
    }
    out->Set(key, value);
    any = true;
  }
  for (const auto& [key, value] : base.members) {
    if (skipped_key(key, root) || currentKeys.Get(key)) continue;
    out->Set(key, JsonTree{});
    any = true;
  }
  return any;
}

// The first child of each name among a record's children (child_by_name for
// all of them at once).
std::unordered_map<std::string_view, JsonTree*> children_by_name(JsonTree& record) {
  // try_emplace keeps the first child of a repeated name, matching child_by_name. The views point
  // into the record's own strings, so the record must not change while the map is in use.
  std::unordered_map<std::string_view, JsonTree*> byName;
  if (JsonTree* children = record.Get("children"); children && children->IsArray()) {
    for (JsonTree& child : children->items) {
      if (child.IsObject()) byName.try_emplace(record_name(child), &child);
    }
  }
  return byName;
}

// Walks the base and current trees together from ".". Each node's patch goes into result under its
// path. Children of current with a base namesake recurse under "a/b" paths; those without one are
// copied whole into added[path]. Base children missing from current are listed in removed by full
// path. With base children {A,B} and current {A,C} at the root, A recurses as "A", C joins
// added["."], and "B" goes to removed.
void diff_tree(JsonTree& base, JsonTree& current, const std::string& path, JsonTree* result, JsonTree* added,
               JsonTree* removed) {
  JsonTree changes = JsonTree::Object();
  // Only the root, at path ".", gets the root set of skipped keys.
  if (diff_node(base, current, path == ".", &changes)) result->Set(path, std::move(changes));
  const auto baseChildren = children_by_name(base);
  const auto currentChildren = children_by_name(current);
  if (JsonTree* children = current.Get("children"); children && children->IsArray()) {
    for (JsonTree& child : children->items) {
      if (!child.IsObject()) continue;
      std::string_view name = record_name(child);
      if (auto found = baseChildren.find(name); found != baseChildren.end()) {
        JsonTree* baseChild = found->second;
        diff_tree(*baseChild, child, child_path(path, name), result, added, removed);
      } else {
        // The array for a parent is made at its first unmatched child and fetched again after Set,
        // so the pointer refers to the stored copy.
        JsonTree* list = added->Get(path);
        if (!list) {
          added->Set(path, JsonTree::Array());
          list = added->Get(path);
        }
        list->items.push_back(child);
      }
    }
  }
  if (JsonTree* children = base.Get("children"); children && children->IsArray()) {
    for (JsonTree& child : children->items) {
      if (!child.IsObject()) continue;
      std::string_view name = record_name(child);
      if (!currentChildren.count(name)) removed->items.push_back(JsonTree::Text(child_path(path, name)));
    }
  }
}

// Prefers the base text the instance was read with, so overrides are computed against the file as
// it was when its nodes were built. Only without that text is the file read again, opened on the
// stack like any read. Text that is not an object gives an empty object.
bool component_base(Node* node, JsonTree* base) {
  if (!node->componentBase.empty()) {
    if (!JsonTree_Parse(node->componentBase, base)) return false;
    if (!base->IsObject()) *base = JsonTree::Object();
    return true;
  }
  ComponentEntry entry(node->gameContext, node->componentPath);
  bool readable = false;
  return entry.Open() && load_component_base(node->gameContext, node->componentPath, base, &readable);
}

// Takes an instance root out of the scene the way removal does for pooled
// and plain nodes alike.
void remove_instance(Scene* scene, Node* root) {
  // A root already on its way out needs nothing more.
  if (root->removing) return;
  // An enabled pooled root goes back to its pool and lowers the pool's active count, which never
  // drops below zero; other roots are removed with their subtree.
  if (root->pool && root->enabled) {
    if (root->pool->active > 0) --root->pool->active;
    pool_park(root->pool, root, root->gameContext, true);
  } else {
    remove_tree(scene->manager, root);
  }
}

// Takes the child out of the parent's array by shifting the later ones left, then reinserts it at
// the index clamped to the new length. A rebuilt instance thus returns to its old slot, and index
// 5 with 3 children left appends at 3.
void move_to_index(Scene* scene, Node* parent, Node* child, int32_t index) {
  Node_Children& c = parent->children;
  for (int32_t i = 0; i < c.len; ++i) {
    if (c.data[i] == child) {
      std::copy(c.data + i + 1, c.data + c.len, c.data + i);
      --c.len;
      break;
    }
  }
  children_insert(scene->manager, parent, std::clamp(index, 0, c.len), child);
}

// Gives 0 for a node with no parent or one missing from its parent's list.
int32_t index_in_parent(Node* node) {
  Node* parent = node->parent;
  for (int32_t i = 0; parent && i < parent->children.len; ++i) {
    if (parent->children.data[i] == node) return i;
  }
  return 0;
}

}  // namespace

// True only for the node Component_FullText or Component_OverridesJSON is writing right now, not
// for its descendants.
bool Component_IsWrittenInFull(const Node* node) { return node && node == serializeFullInstance; }

// Gives the first object child with that name; null without a record or a children array.
JsonTree* child_by_name(JsonTree* record, std::string_view name) {
  JsonTree* children = record ? record->Get("children") : nullptr;
  if (!children || !children->IsArray()) return nullptr;
  for (JsonTree& child : children->items) {
    if (child.IsObject() && record_name(child) == name) return &child;
  }
  return nullptr;
}

// Follows a slash path one name at a time from the root: "a/b" gives child a, then its child b. ""
// and "." give the root, and a missing name anywhere gives null.
JsonTree* find_node_obj(JsonTree* root, std::string_view path) {
  if (!root) return nullptr;
  if (path.empty() || path == ".") return root;
  JsonTree* current = root;
  while (current) {
    size_t slash = path.find('/');
    current = child_by_name(current, path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return current;
}

// Applies a diff_keywise patch: non-null values replace or add keys, and nulls drop them. A null
// for a key the destination lacks is ignored, so {a:1,b:2} patched with {b:null,c:3,d:null}
// becomes {a:1,c:3}.
void merge_keywise(JsonTree* destination, const JsonTree& source) {
  // One pass over each side: keys the destination has are replaced or
  // dropped in place, the others are appended in the source's order. The
  // members stay where they are: a wide object is not copied whole.
  JsonTree_Lookup changes(&source);
  // The keys to append are gathered first, while the destination is still unchanged.
  std::vector<const std::pair<std::string, JsonTree>*> appended;
  {
    JsonTree_Lookup existing(destination);
    for (const auto& member : source.members) {
      if (member.second.kind != JsonKind::Null && !existing.Get(member.first)) appended.push_back(&member);
    }
  }
  auto& members = destination->members;
  std::vector<bool> dropped;
  for (size_t i = 0; i < members.size(); ++i) {
    const JsonTree* change = changes.Get(members[i].first);
    if (!change) continue;
    if (change->kind != JsonKind::Null) {
      members[i].second = *change;
      continue;
    }
    // The flags are allocated only at the first removal, so a patch that only replaces values
    // needs no extra vector.
    if (dropped.empty()) dropped.resize(members.size());
    dropped[i] = true;
  }
  if (!dropped.empty()) {
    // Compacts in place in order, so kept members keep their relative order.
    size_t kept = 0;
    for (size_t i = 0; i < members.size(); ++i) {
      if (dropped[i]) continue;
      if (kept != i) members[kept] = std::move(members[i]);
      ++kept;
    }
    members.erase(members.begin() + (ptrdiff_t)kept, members.end());
  }
  members.reserve(members.size() + appended.size());
  for (const auto* member : appended) members.push_back(*member);
}

// Adds a value only where the record lacks the key. When both sides are objects it recurses, so
// nested keys are filled one by one: a pivot {x:1} filled from {x:0,y:0} becomes {x:1,y:0}. An
// existing value that is not an object is never replaced.
void deep_fill(JsonTree* record, std::string_view key, const JsonTree& value) {
  JsonTree* existing = record->Get(key);
  if (!existing) {
    record->Set(key, value);
    return;
  }
  if (existing->IsObject() && value.IsObject()) {
    for (const auto& [k, v] : value.members) deep_fill(existing, k, v);
  }
}

namespace {

// The keys of an instance record that its root takes over (those the node
// writer writes for an instance root), less the editor flags: an instance
// root has them only when its own record sets them.
constexpr std::string_view INSTANCE_ROOT_KEYS[] = {
    "type", "position", "scale", "rotation", "pivot", "enabled", "visible", "layer", "z_index", "y_sort",
    "y_sort_offset", "pause_mode", "paused", "tags", "connections", "name"};

// An instance record inside a base tree is completed with the keys its root
// has once built: those of the component's root with the record's overrides
// laid over it. A record whose component cannot be built (missing, nested
// too deep, or inside itself) is read as a node of its own "type" and is
// completed with that kind's defaults. Either way an instance read and
// written again without edits compares equal to its base.
void fill_instance_record(JsonTree* record, const std::string& path, const std::string& kind, GameContext* ctx) {
  JsonTree root;
  bool built = false;
  {
    // Scoped so that this entry pops before the record is filled, and the root is built with the
    // stack as it would be during a read.
    ComponentEntry entry(ctx, path);
    bool readable = false;
    built = entry.Open() && load_component_base(ctx, path, &root, &readable);
  }
  if (built) {
    if (const JsonTree* overrides = record->Get("overrides"); overrides && overrides->IsObject()) {
      Component_ApplyOverrides(&root, *overrides);
    }
  } else {
    // Without parsable defaults the record is left as it is.
    if (!JsonTree_Parse(type_defaults(kind), &root) || !root.IsObject()) return;
    root.Erase("name");  // the stand-in is named after its kind, as below
  }
  for (std::string_view key : INSTANCE_ROOT_KEYS) {
    // The record's own keys win; only missing keys are filled, so an instance's own transform
    // stays.
    if (const JsonTree* value = root.Get(key)) deep_fill(record, key, *value);
  }
}

}  // namespace

// Completes a base record so that it compares equal to what the node writer produces. An instance
// record gets its component root's keys; a record with no "component" key gets its kind's defaults
// except name and children. A "component" that is not a non-empty string gets neither. Each child
// is then handled the same way.
void normalize_base(JsonTree* record, GameContext* ctx) {
  if (!record || !record->IsObject()) return;
  const JsonTree* type = record->Get("type");
  // A missing or non-string type names the node "Node"; an empty type string still names it "",
  // while its defaults come from "Node".
  std::string typeText = type && type->kind == JsonKind::String ? type->string : "Node";
  std::string kind = typeText.empty() ? "Node" : typeText;
  const JsonTree* component = record->Get("component");
  if (component && component->kind == JsonKind::String && !component->string.empty()) {
    fill_instance_record(record, std::string(component->string), kind, ctx);
  } else if (!component) {
    JsonTree defaults;
    if (JsonTree_Parse(type_defaults(kind), &defaults) && defaults.IsObject()) {
      for (const auto& [key, value] : defaults.members) {
        if (key != "name" && key != "children") deep_fill(record, key, value);
      }
    }
  }
  // A node without a name is named after its type when read; children are
  // matched by name, so the base says so too.
  if (const JsonTree* name = record->Get("name"); !name || name->kind != JsonKind::String) {
    record->Set("name", JsonTree::Text(typeText));
  }
  // Declared defaults of script properties join once script modules load.
  if (JsonTree* children = record->Get("children"); children && children->IsArray()) {
    for (JsonTree& child : children->items) normalize_base(&child, ctx);
  }
}

// Applies one node's patch from diff_node. A null removes the key, and a "properties" object
// merges key by key. A "script" object merges into the existing script, with its properties merged
// key by key and its other members replaced. Anything else is replaced whole.
void merge_node(JsonTree* target, const JsonTree& patch) {
  for (const auto& [key, value] : patch.members) {
    if (value.kind == JsonKind::Null) {
      target->Erase(key);
      continue;
    }
    JsonTree* existing = target->Get(key);
    if (key == "script" && value.IsObject() && existing && existing->IsObject()) {
      for (const auto& [sub, subValue] : value.members) {
        JsonTree* props = existing->Get("properties");
        if (sub == "properties" && subValue.IsObject() && props && props->IsObject()) merge_keywise(props, subValue);
        else existing->Set(sub, subValue);
      }
      continue;
    }
    if (key == "properties" && value.IsObject() && existing && existing->IsObject()) {
      merge_keywise(existing, value);
      continue;
    }
    target->Set(key, value);
  }
}

// Applies removals, then per-node patches, then additions. A patch under a removed child therefore
// finds no node and is skipped, and added children arrive whole without being patched.
void Component_ApplyOverrides(JsonTree* base, const JsonTree& overrides) {
  if (const JsonTree* removed = overrides.Get("$removed"); removed && removed->IsArray()) {
    for (const JsonTree& item : removed->items) {
      if (item.kind != JsonKind::String) continue;
      std::string_view path = item.string;
      size_t slash = path.rfind('/');
      std::string_view parentPath = slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash);
      std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
      JsonTree* parent = find_node_obj(base, parentPath);
      JsonTree* children = parent ? parent->Get("children") : nullptr;
      if (!children || !children->IsArray()) continue;
      auto it = std::find_if(children->items.begin(), children->items.end(),
                             [&](const JsonTree& c) { return c.IsObject() && record_name(c) == name; });
      // Only the first child of that name is removed, matching how children are matched by their
      // first namesake.
      if (it != children->items.end()) children->items.erase(it);
    }
  }
  for (const auto& [key, value] : overrides.members) {
    // The other keys are node paths from the root; a path missing from the base is skipped.
    if (key == "$removed" || key == "$added" || !value.IsObject()) continue;
    if (JsonTree* target = find_node_obj(base, key)) merge_node(target, value);
  }
  if (const JsonTree* added = overrides.Get("$added"); added && added->IsObject()) {
    for (const auto& [parentPath, list] : added->members) {
      if (!list.IsArray()) continue;
      JsonTree* parent = find_node_obj(base, parentPath);
      if (!parent) continue;
      JsonTree children = JsonTree::Array();
      // The existing children are moved out, extended and set back, so added children come after
      // the base's in their listed order.
      if (JsonTree* existing = parent->Get("children"); existing && existing->IsArray()) children = std::move(*existing);
      for (const JsonTree& item : list.items) children.items.push_back(item);
      parent->Set("children", std::move(children));
    }
  }
}

// Stores on the built root the component path, the base text it was read against and the overrides
// text, then reads the record's own keys over what the component gave. An empty base text marks
// the component missing, and Component_OverridesJSON then keeps the stored overrides.
void read_instance_root(Node* root, std::string_view path, const JsonValue* record, std::string_view baseText) {
  root->componentPath = Node_CopyString(root, path);
  root->componentBase = Node_CopyString(root, baseText);
  root->componentMissing = baseText.empty();
  const JsonValue* overrides = Json_Get(record, "overrides");
  root->componentOverrides = overrides && overrides->kind == JsonKind::Object
                                 ? Node_CopyString(root, Json_WriteValue(JsonTree_From(overrides)))
                                 : std::string_view();
  read_own_keys(root, record);
  // Only kinds that write a pivot read it, with the component's pivot as the default.
  if (SceneBlock_HasPivot(root)) root->pivot = sj_vec2(record, "pivot", root->pivot);
  if (sj_obj_has(record, "connections")) read_connections(root, record);
}

// Builds one instance. The file stays on the stack for the whole build so nested instances can see
// it; its base is loaded, the overrides are applied, and the tree is built. baseText is taken
// before the overrides, so it holds the plain base. Returns null with a log on a cycle, too deep a
// nesting or an unreadable file, and without a log when the file holds no object.
Node* read_component_instance(Scene* scene, std::string_view path, const JsonValue* record, Node* parent,
                              GameContext* ctx) {
  std::string pathText(path);
  ComponentEntry entry(ctx, path);  // open while the instance's nodes are built
  if (entry.TooDeep()) {
    Log_Error("[SceneLoader] Component '%s' nests too deep (recursive?)", pathText.c_str());
    return nullptr;
  }
  if (!entry.Open()) {
    Log_Error("[SceneLoader] Component '%s' contains itself: %s", pathText.c_str(), entry.Cycle(path).c_str());
    return nullptr;
  }
  JsonTree base;
  bool readable = false;
  if (!load_component_base(ctx, path, &base, &readable)) {
    if (!readable) Log_Error("[SceneLoader] Component file not found: %s", pathText.c_str());
    return nullptr;
  }
  std::string baseText = Json_WriteValue(base);
  if (const JsonValue* overrides = Json_Get(record, "overrides"); overrides && overrides->kind == JsonKind::Object) {
    Component_ApplyOverrides(&base, JsonTree_From(overrides));
  }
  // The patched tree is written and parsed again because read_node takes a JsonValue, not a
  // JsonTree.
  const JsonValue* tree = Json_Parse(Json_WriteValue(base), Temp_Allocator(), nullptr);
  Node* root = tree ? read_node(scene, tree, parent, ctx) : nullptr;
  if (!root) return nullptr;
  read_instance_root(root, path, record, baseText);
  return root;
}

// Writes the instance whole, children included, by marking it as serializeFullInstance; the
// previous mark is put back, so a call inside another full write keeps the outer one.
std::string Component_FullText(Node* node, NodeManager* manager) {
  const Node* outer = serializeFullInstance;
  serializeFullInstance = node;
  Json_Writer w;
  write_node(&w, node, manager);
  serializeFullInstance = outer;
  return std::move(w.builder);
}

// Writes the instance whole and diffs it against its base to get the overrides; "$added" and
// "$removed" appear only when non-empty. Gives "" for a node that is not an instance root.
std::string Component_OverridesJSON(Node* node, NodeManager* manager) {
  if (!node || node->componentPath.empty()) return "";
  // When the overrides cannot be computed (the component file is missing or
  // broken), the ones the instance was read with are kept.
  std::string previous(node->componentOverrides);
  if (node->componentMissing) return previous;
  JsonTree base;
  if (!component_base(node, &base)) return previous;
  const Node* outer = serializeFullInstance;
  serializeFullInstance = node;
  Json_Writer w;
  write_node(&w, node, manager);
  w.builder.push_back('\n');
  serializeFullInstance = outer;
  JsonTree current;
  if (!JsonTree_Parse(w.builder, &current) || !current.IsObject()) return previous;
  JsonTree result = JsonTree::Object(), added = JsonTree::Object(), removed = JsonTree::Array();
  diff_tree(base, current, ".", &result, &added, &removed);
  if (!added.members.empty()) result.Set("$added", std::move(added));
  if (!removed.items.empty()) result.Set("$removed", std::move(removed));
  // An instance equal to its base gives the empty string.
  if (result.members.empty()) return "";
  return Json_WriteValue(result);
}

// Walks up to the nearest instance root, the node itself included, and gives the node's path from
// it as names joined by "/". Root R, child A, grandchild B gives "A/B"; the root itself gives ".".
// With no instance above, rootOut stays null and the path is "".
std::string Node_ComponentOverridePath(Node* node, Node** rootOut) {
  *rootOut = nullptr;
  Node* root = node;
  while (root && root->componentPath.empty()) root = root->parent;
  if (!root) return "";
  *rootOut = root;
  if (root == node) return ".";
  std::vector<std::string_view> names;
  for (Node* n = node; n != root; n = n->parent) names.push_back(n->name);
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!path.empty()) path.push_back('/');
    path.append(*it);
  }
  return path;
}

// Lists, sorted, what the node overrides within its instance: counts of children added and removed
// under its path, then each overridden key. Script properties appear as "script.<name>" and node
// properties by bare name. The whole instance's overrides are recomputed on each call.
std::vector<std::string> Node_ComponentOverrides(NodeManager* manager, Node* node) {
  std::vector<std::string> list;
  Node* root = nullptr;
  std::string path = Node_ComponentOverridePath(node, &root);
  if (!root) return list;
  std::string text = Component_OverridesJSON(root, manager);
  JsonTree overrides;
  if (text.empty() || !JsonTree_Parse(text, &overrides) || !overrides.IsObject()) return list;
  if (const JsonTree* added = overrides.Get("$added"); added && added->IsObject()) {
    const JsonTree* items = added->Get(path);
    if (items && items->IsArray() && !items->items.empty()) {
      list.push_back("+" + std::to_string(items->items.size()) + " child(ren)");
    }
  }
  if (const JsonTree* removed = overrides.Get("$removed"); removed && removed->IsArray()) {
    size_t m = 0;
    // The comparison adds 0 or 1, counting removed paths whose parent is this node.
    for (const JsonTree& item : removed->items) m += item.kind == JsonKind::String && parent_part(item.string) == path;
    if (m > 0) list.push_back("-" + std::to_string(m) + " child(ren)");
  }
  if (const JsonTree* entry = overrides.Get(path); entry && entry->IsObject()) {
    for (const auto& [key, value] : entry->members) {
      const JsonTree* props = value.IsObject() ? value.Get("properties") : nullptr;
      if (key == "script" && value.IsObject() && value.Get("path")) {
        list.push_back("script");  // the script itself is this instance's: attached or replaced here
      } else if (key == "script" && props && props->IsObject()) {
        for (const auto& p : props->members) list.push_back("script." + p.first);
      } else if (key == "script" && value.IsObject()) {
        for (const auto& p : value.members) list.push_back("script." + p.first);
      } else if (key == "properties" && value.IsObject()) {
        for (const auto& p : value.members) list.push_back(p.first);
      } else {
        list.push_back(key);
      }
    }
  }
  std::sort(list.begin(), list.end());
  return list;
}

// Rebuilds every instance of a component file in the scene. Each one is written out, removed and
// read back from its own record, which reads the file again, then moved to its old index.
// Instances are collected first because rebuilding changes the node list. Returns how many were
// rebuilt.
int Scene_RefreshComponentInstances(Scene* scene, std::string_view path, GameContext* ctx) {
  if (!scene || !scene->manager) return 0;
  std::vector<Node*> instances;
  for (Node* n : scene->manager->nodes) {
    if (n && n->componentPath == path) instances.push_back(n);
  }
  int count = 0;
  for (Node* node : instances) {
    // A root with no parent is not rebuilt.
    if (!Node_IsAlive(node) || !node->parent) continue;  // an outer rebuild took it along
    Node* parent = node->parent;
    int32_t index = index_in_parent(node);
    Json_Writer w;
    write_node(&w, node, scene->manager);
    w.builder.push_back('\n');
    remove_instance(scene, node);
    // Carries out the removal before the fresh instance is read.
    ProcessNodeQueues(scene->manager, ctx);
    Node* fresh = Scene_InstantiateNodeFromJSON(scene, w.builder, parent, ctx);
    if (!fresh) continue;
    move_to_index(scene, parent, fresh, index);
    ++count;
  }
  // Processes the queues left by the last rebuild.
  ProcessNodeQueues(scene->manager, ctx);
  return count;
}

// Strips the overrides at the node's path from its instance record. For the root that is all of
// them; otherwise its patch, its added children and the removals of its children. The instance is
// then rebuilt in the same slot. Returns the new root, or null when no instance with a parent
// encloses the node or the written record does not parse.
Node* Scene_RevertComponentOverrides(Scene* scene, Node* node, GameContext* ctx) {
  if (!scene || !scene->manager || !node) return nullptr;
  Node* root = nullptr;
  std::string path = Node_ComponentOverridePath(node, &root);
  if (!root || !root->parent) return nullptr;
  Node* parent = root->parent;
  int32_t index = index_in_parent(root);
  Json_Writer w;
  write_node(&w, root, scene->manager);
  w.builder.push_back('\n');
  JsonTree record;
  if (!JsonTree_Parse(w.builder, &record)) return nullptr;
  // A written record that is not an object is replaced by an empty one.
  if (!record.IsObject()) record = JsonTree::Object();
  if (JsonTree* overrides = record.Get("overrides"); overrides && overrides->IsObject()) {
    if (path == ".") {
      record.Erase("overrides");
    } else {
      overrides->Erase(path);
      if (JsonTree* added = overrides->Get("$added"); added && added->IsObject()) added->Erase(path);
      if (JsonTree* removed = overrides->Get("$removed"); removed && removed->IsArray()) {
        std::erase_if(removed->items,
                      [&](const JsonTree& item) { return item.kind == JsonKind::String && parent_part(item.string) == path; });
      }
    }
  }
  // The instance's own overrides text goes with the old nodes: the rebuild
  // reads the edited record.
  std::string text = Json_WriteValue(record);
  remove_instance(scene, root);
  ProcessNodeQueues(scene->manager, ctx);
  Node* fresh = Scene_InstantiateNodeFromJSON(scene, text, parent, ctx);
  if (!fresh) return nullptr;
  move_to_index(scene, parent, fresh, index);
  ProcessNodeQueues(scene->manager, ctx);
  return fresh;
}

// The next type_defaults call builds each kind's defaults again.
void Component_ClearCaches() { typeDefaults.clear(); }

// The scene-file type defaults go with the game.
const Engine_Service COMPONENTS_SERVICE{
    .name = "components",
    .shutdown = [](Game*) { Component_ClearCaches(); },
};
