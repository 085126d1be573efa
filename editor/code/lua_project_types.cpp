/*
 * Builds, from the project's files and settings, the text of an annotation file for
 * lua-language-server: aliases naming input actions, files, node names, tags, LDtk identifiers,
 * state machine names, save and locale keys and emitted events, typed overloads for node lookups,
 * and a class per script. Scenes, components and scripts go through a cache keyed by absolute path
 * that re-reads a file only when its size or modification time changes. Each call bumps a run
 * counter, merges the cached files' names and node trees into one scan, and then drops entries no
 * listing touched. Exported script properties come from loading each module into the hosted game's
 * Lua state under a time limit.
 */
#include "editor/code/lua_project_types.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <memory_resource>
#include <utility>

#include "editor/code/lua_project.h"
#include "editor/code/lua_project_stub.h"
#include "editor/inspector/inspector_script.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "engine/base/json.h"
#include "engine/base/text_case.h"
#include "engine/base/ticker.h"
#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "engine/input/input.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/osx/files.h"
#include "engine/project/locale.h"
#include "engine/script/script_manager.h"

namespace {

using Type_Map = std::map<std::string, std::string, std::less<>>;
// Names and kinds point into the run's parsed documents.
using View_Map = std::map<std::string_view, std::string_view>;
using View_Set = std::unordered_set<std::string_view>;

// How long one script may take to load as a module.
constexpr int64_t MODULE_DEADLINE_NS = 1'000'000'000;
// Relative paths typed per script, at most.
constexpr size_t PATH_TYPES_CAP = 200;

// ASCII letters, digits and underscore only; bytes 0x80 and up never count, so a non-ASCII name is
// never an identifier here.
bool ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// True on an empty text as well; is_identifier adds the non-empty and no-leading-digit rules, so
// "2d" passes here but not there.
bool all_ident(std::string_view text) { return std::all_of(text.begin(), text.end(), ident_char); }
bool is_identifier(std::string_view text) {
  return !text.empty() && !(text[0] >= '0' && text[0] <= '9') && all_ident(text);
}
// The six whitespace bytes Lua's lexer skips; used to step over the spaces between an opening
// parenthesis and its quoted argument.
bool is_lua_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Writes before, then text as a Lua string literal, then after; ("---| ", a"b, "\n") gives ---|
// "a\"b" and a line break.
void append_format_q(std::string* out, std::string_view before, std::string_view text, std::string_view after) {
  out->append(before);
  lua_quote(out, text);
  out->append(after);
}

// Sorted, unique, non-empty copies of the views.
std::vector<std::string> unique_views(const View_Set& set) {
  // The set already holds each view once, so sorting only orders them; the check below mainly
  // drops an empty entry, such as the name of a scene without one. The copies make the result
  // independent of the cached documents.
  std::vector<std::string_view> views(set.begin(), set.end());
  std::sort(views.begin(), views.end());
  std::vector<std::string> out;
  for (std::string_view v : views)
    if (!v.empty() && (out.empty() || out.back() != v)) out.emplace_back(v);
  return out;
}

// Sorts and deduplicates first, so {"b", "a", "a", ""} yields two lines, "a" then "b"; when
// nothing remains the alias falls back to plain string, so annotations using it still accept any
// text.
void alias(std::string* out, std::string_view name, std::string_view description, std::vector<std::string> values) {
  values = sorted_unique(std::move(values));
  out->append("\n-- ").append(description).append("\n---@alias ").append(name);
  if (values.empty()) {
    out->append(" string\n");
    return;
  }
  out->push_back('\n');
  for (const std::string& v : values) append_format_q(out, "---| ", v, "\n");
}

// Records a type under a key; a second, different type makes it ambiguous
// (empty) for good.
void note_type(View_Map* map, std::string_view key, std::string_view value) {
  // Example: Player noted as Sprite, then Sprite again, stays Sprite; a later Body makes it empty,
  // and since any value differs from empty it stays empty from then on.
  const auto it = map->find(key);
  if (it == map->end()) map->emplace(key, value);
  else if (it->second != value) it->second = {};
}

// A node type as it goes into the annotations: a type that isn't one name
// (a line break in it would end the comment it stands in) counts as Node.
std::string_view canonical_kind(std::string_view type) {
  // Registered node types keep the registry's spelling; an unknown single-identifier type passes
  // through unchanged, and anything else, including an empty type, becomes Node.
  if (const Node_TypeInfo* row = Node_TypeInfoByName(type)) return row->name;
  return is_identifier(type) ? type : std::string_view("Node");
}
// A text for the inside of a "--" comment: control bytes become spaces, so
// that nothing in it can end the comment's line.
std::string types_comment_text(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if ((unsigned char)c < 0x20 || c == 0x7f) c = ' ';
  return out;
}
// A missing or non-string type gives Node, so a kind is never empty and can't be confused with the
// empty value note_type uses for ambiguous.
std::string_view kind_of(const JsonValue* node) {
  const JsonValue* type = Json_Get(node, "type");
  return type && type->kind == JsonKind::String ? canonical_kind(type->String()) : std::string_view("Node");
}
std::string_view string_of(const JsonValue* object, std::string_view key) {
  const JsonValue* v = Json_Get(object, key);
  // An absent or non-string member gives an empty view, which callers treat as no name.
  return v && v->kind == JsonKind::String ? v->String() : std::string_view();
}
bool is_object(const JsonValue* v) { return v && v->kind == JsonKind::Object; }
// A wrapper {"node": {...}} without a type of its own stands for its node.
const JsonValue* wrapped_node(const JsonValue* v) {
  const JsonValue* node = Json_Get(v, "node");
  const JsonValue* type = Json_Get(v, "type");
  // A Null type counts as absent; an object carrying both a node and a string type is a node
  // itself, and null is returned for it.
  return is_object(node) && (!type || type->kind == JsonKind::Null) ? node : nullptr;
}

// One node flattened out of a tree: path holds the names from the top of the tree down to it (an
// unnamed node adds an empty segment), kind its canonical type, script the attached script's path
// or empty.
struct Tree_Entry {
  std::vector<std::string_view> path;
  std::string_view kind;
  std::string_view script;
};

// The names scenes and components give, each once; the maps hold one type
// per key, empty where two differ.
struct Types_Names {
  View_Set sceneNames, nodeNames, tags, animations, smParams, smStates;
  View_Map typesByName, typesByScript, scriptsByName;
};

// Everything one run gathers.
struct Types_Scan {
  std::vector<std::string> scenePaths, componentPaths;
  Types_Names names;
  // The node trees of the scenes and components in scan order, and where
  // each script is carried in them (tree, entry), in the same order.
  std::vector<const std::vector<Tree_Entry>*> trees;
  // Each pair is an index into trees and an index into that tree's entries.
  std::map<std::string_view, std::vector<std::pair<size_t, size_t>>> carriers;
  // Relative paths typed from the nodes carrying a script, made on demand.
  std::map<std::string_view, Type_Map> pathTypes;
};

// Recurses into children and into a wrapped node; a wrapper object is visited too, so its own name
// is noted with the kind kind_of gives it, Node when it has no type.
void node_names(Types_Names* scan, const JsonValue* v) {
  if (!is_object(v)) return;
  const std::string_view name = string_of(v, "name");
  if (!name.empty()) scan->nodeNames.insert(name);
  const std::string_view kind = kind_of(v);
  if (!name.empty()) note_type(&scan->typesByName, name, kind);
  if (const JsonValue* script = Json_Get(v, "script"); is_object(script)) {
    const JsonValue* path = Json_Get(script, "path");
    if (path && path->kind == JsonKind::String) {
      const std::string_view p = path->String();
      // Every node carrying the same script must share one kind for that script's node field to be
      // typed.
      note_type(&scan->typesByScript, p, kind);
      if (!name.empty()) note_type(&scan->scriptsByName, name, p);
    }
  }
  if (const JsonValue* tags = sj_arr(v, "tags"))
    for (const JsonValue& tag : *tags)
      if (tag.kind == JsonKind::String) scan->tags.insert(tag.String());
  if (const JsonValue* children = sj_arr(v, "children"))
    for (const JsonValue& child : *children) node_names(scan, &child);
  if (const JsonValue* node = Json_Get(v, "node"); is_object(node)) node_names(scan, node);
}

// Flattens a tree in pre-order, each node before its descendants; a wrapper is replaced by its
// inner node under the same parent path.
void tree_nodes(const JsonValue* v, const std::vector<std::string_view>& parent, std::vector<Tree_Entry>* entries) {
  if (!is_object(v)) return;
  if (const JsonValue* node = wrapped_node(v)) return tree_nodes(node, parent, entries);
  Tree_Entry entry;
  entry.path = parent;
  entry.path.push_back(string_of(v, "name"));
  entry.kind = kind_of(v);
  if (const JsonValue* script = Json_Get(v, "script"); is_object(script)) entry.script = string_of(script, "path");
  const JsonValue* children = sj_arr(v, "children");
  // A leaf's entry can be moved out; a parent's is copied because its path is still needed as the
  // children's parent path.
  if (!children || children->Length() == 0) {
    entries->push_back(std::move(entry));
    return;
  }
  entries->push_back(entry);
  for (const JsonValue& child : *children) tree_nodes(&child, entry.path, entries);
}

// Unlike note_type, a conflict falls back to Node rather than empty, so the path is still offered,
// just less precisely typed.
void record_path(Type_Map* map, const std::string& rel, std::string_view kind) {
  const auto it = map->find(rel);
  if (it == map->end()) map->emplace(rel, std::string(kind));
  else if (it->second != kind) it->second = "Node";
}

void add_tree(Types_Scan* scan, const std::vector<Tree_Entry>& entries) {
  // The index is taken before the push, so carrier pairs name the tree by its final position;
  // trees keeps a pointer into the cached file's tree.
  const size_t tree = scan->trees.size();
  for (size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].script.empty()) scan->carriers[entries[i].script].emplace_back(tree, i);
  scan->trees.push_back(&entries);
}

// The relative paths from every node that carries the script to the other
// nodes of its tree, in scan order, at most PATH_TYPES_CAP of them; the
// parent ("..") always.
const Type_Map& script_paths(Types_Scan* scan, std::string_view script) {
  // Memoized per script: try_emplace reports added only the first time, so later calls return the
  // map built then, and a script no tree carries keeps an empty map.
  auto [at, added] = scan->pathTypes.try_emplace(script);
  Type_Map& map = at->second;
  const auto carried = scan->carriers.find(script);
  if (!added || carried == scan->carriers.end()) return map;
  std::string rel;
  for (const auto& [tree, index] : carried->second) {
    const std::vector<Tree_Entry>& entries = *scan->trees[tree];
    const Tree_Entry& a = entries[index];
    for (const Tree_Entry& b : entries) {
      // Stops scanning this carrier's tree once the map holds PATH_TYPES_CAP paths; later carriers
      // then add nothing, but the parent step below still runs.
      if (map.size() >= PATH_TYPES_CAP) break;
      size_t k = 0;
      while (k < a.path.size() && k < b.path.size() && a.path[k] == b.path[k]) ++k;
      // b is a itself or one of its ancestors; ancestors are reached only through the parent step
      // below.
      if (k == b.path.size()) continue;
      rel.clear();
      // One ".." per level from a up to the common ancestor, then b's names down from it. Example:
      // a = Player/Gun and b = Player/Body share k = 1, giving ../Body; b = Player/Gun/Muzzle
      // gives Muzzle; b = Enemy gives ../../Enemy.
      for (size_t i = k; i < a.path.size(); ++i) rel.append(rel.empty() ? ".." : "/..");
      for (size_t i = k; i < b.path.size(); ++i) {
        if (!rel.empty()) rel.push_back('/');
        rel.append(b.path[i]);
      }
      if (rel.empty() || rel == ".") continue;
      record_path(&map, rel, b.kind);
    }
    // A one-name path has no parent entry, so only deeper carriers get a ".." path; every entry
    // whose path is a's minus its last name is recorded, and differing kinds among them merge to
    // Node.
    if (a.path.size() > 1) {
      for (const Tree_Entry& p : entries)
        if (p.path.size() + 1 == a.path.size() && std::equal(p.path.begin(), p.path.end(), a.path.begin()))
          record_path(&map, "..", p.kind);
    }
  }
  return map;
}

// Searches the whole document through every array item and object member, so animations and state
// machines are found at any depth; names_of keeps each list object's non-empty name.
void scene_names(Types_Names* scan, const JsonValue* v) {
  if (!v) return;
  if (v->kind == JsonKind::Array) {
    for (const JsonValue& item : *v) scene_names(scan, &item);
    return;
  }
  if (v->kind != JsonKind::Object) return;
  const auto names_of = [](const JsonValue* list, View_Set* out) {
    if (!list || list->kind != JsonKind::Array) return;
    for (const JsonValue& item : *list)
      if (is_object(&item))
        if (const std::string_view name = string_of(&item, "name"); !name.empty()) out->insert(name);
  };
  names_of(Json_Get(v, "animations"), &scan->animations);
  if (const JsonValue* sm = Json_Get(v, "state_machine"); is_object(sm)) {
    names_of(Json_Get(sm, "params"), &scan->smParams);
    names_of(Json_Get(sm, "states"), &scan->smStates);
  }
  for (uint32_t i = 0; i < v->Length(); ++i) scene_names(scan, &v->Members()[i].value);
}

// Every quoted first argument after `opening`.
void quoted_arguments(std::string_view text, std::string_view opening, bool identifiers,
                      std::vector<std::string>* out) {
  // Each match resumes the search right after its opening, which is matched anywhere, so
  // node:emit( and self:emit( both count as emit(. Example: in emit( 'hit', 3) the spaces are
  // skipped and hit is taken; escapes are not read, so the argument ends at the next matching
  // quote byte.
  for (size_t at = text.find(opening); at != std::string_view::npos; at = text.find(opening, at)) {
    at += opening.size();
    size_t i = at;
    while (i < text.size() && is_lua_space(text[i])) ++i;
    // Fewer than two remaining bytes cannot hold an opening and a closing quote; the check also
    // keeps text[i] in range.
    if (text.size() - i < 2 || (text[i] != '"' && text[i] != '\'')) continue;
    const size_t end = text.find(text[i], i + 1);
    if (end == std::string_view::npos) continue;
    const std::string_view arg = text.substr(i + 1, end - i - 1);
    // With identifiers set, an argument with any non-identifier byte is dropped; an empty argument
    // never counts.
    if (arg.empty() || (identifiers && !all_ident(arg))) continue;
    out->emplace_back(arg);
  }
}

std::vector<std::string> list(EditorState* state, std::initializer_list<std::string_view> extensions) {
  std::vector<std::string> out;
  for (std::string_view path : Editor_ListProjectFiles(state, "", extensions)) out.emplace_back(path);
  return sorted_unique(std::move(out));
}

// The time limit of one module load: a count hook raises an error past it.
int64_t moduleDeadlineNs = 0;
// Runs every 10000 VM instructions under the count mask; once the monotonic clock passes the
// deadline it raises a Lua error inside the running chunk.
void deadline_hook(lua_State* L, lua_Debug*) {
  if (Time_MonotonicNs() > moduleDeadlineNs) luaL_error(L, "stopped after 1 s");
}

// The script's module in the hosted game's state, loaded under the time
// limit; nil when it does not load. Plugin files are never run here.
ScriptModule* load_module(EditorState* state, const std::string& path) {
  // Without a hosted game there is no Lua state to load into; paths under plugins/ are excluded.
  if (!state->game || path.starts_with("plugins/")) return nullptr;
  ScriptManager* manager = &state->game->scriptManager;
  // A module the manager already holds is returned as it is, without running the script again.
  if (auto it = manager->modules.find(Script_NormalizePath(path)); it != manager->modules.end()) return it->second;
  if (!manager->isReady && !ScriptManager_Init(manager, nullptr)) return nullptr;
  lua_State* L = manager->L;
  // The state's existing hook is saved and restored right after the load, so the deadline hook
  // applies only while this module loads.
  const lua_Hook oldHook = lua_gethook(L);
  const int oldMask = lua_gethookmask(L), oldCount = lua_gethookcount(L);
  moduleDeadlineNs = Time_MonotonicNs() + MODULE_DEADLINE_NS;
  lua_sethook(L, deadline_hook, LUA_MASKCOUNT, 10000);
  ScriptModule* module = ScriptManager_LoadModule(path, manager);
  lua_sethook(L, oldHook, oldMask, oldCount);
  // A module that exists but didn't finish loading counts as none.
  return module && module->isLoaded ? module : nullptr;
}

// Element types of array properties; color and 2D vectors become number arrays, and anything
// unrecognized is a string.
const char* element_type(std::string_view elem) {
  if (elem == "int" || elem == "integer") return "integer";
  if (elem == "float" || elem == "number") return "number";
  if (elem == "bool" || elem == "boolean") return "boolean";
  if (elem == "color" || elem == "vector2" || elem == "vec2") return "number[]";
  if (elem == "node") return "Node";
  return "string";
}

// Text after " # " is a fallback description: Lua_ProjectTypesText cuts it off the type and uses
// it only when nothing better is known. Asset kinds win over the value type; an enum with values
// gives a union of quoted strings such as "idle"|"run".
std::string annotation_type(const ScriptProperty& p) {
  const std::string_view kind = p.assetKind;
  if (kind == "node") return "Node? # a node (set in the Inspector)";
  if (kind == "audio") return "AudioPath";
  if (kind == "scene") return "ScenePath";
  if (kind == "level") return "LevelPath";
  if (kind == "curve") return "number[][] # a curve: {{t, v}, ...} (Curve.sample)";
  if (kind == "gradient") return "number[][] # a gradient: {{t, r, g, b, a}, ...} (Gradient.sample)";
  if (kind == "script") return "ScriptPath";
  if (kind == "texture") return "TexturePath";
  if (kind == "component") return "ComponentPath";
  if (kind == "enum") {
    if (p.values.empty()) return "string";
    std::string out;
    for (const std::string& v : p.values) {
      if (!out.empty()) out.push_back('|');
      lua_quote(&out, v);
    }
    return out;
  }
  if (kind == "array") return std::string(element_type(p.elem)) + "[]";
  // A type outside these cases falls through to any.
  switch (p.type) {
    case ScriptPropertyType::Float: return "number";
    case ScriptPropertyType::Int: return "integer";
    case ScriptPropertyType::String: return "string";
    case ScriptPropertyType::Boolean: return "boolean";
    case ScriptPropertyType::Color: return "number[] # r, g, b, a (0..1)";
    case ScriptPropertyType::Vector2: return "number[] # x, y";
  }
  return "any";
}

// The events a kind raises of its own, as the engine stub's alias line of
// that kind lists them.
std::vector<std::string> kind_events(std::string_view kind) {
  // Example: a stub line ---@alias SpriteEvent "a"|"b" gives a and b. The trailing space in the
  // key keeps it from matching a longer alias name; a piece must start with a quote and be longer
  // than two bytes, and its last byte is dropped as the closing quote.
  std::vector<std::string> out;
  const std::string_view stub = LuaStub_EngineApi();
  const std::string key = "---@alias " + std::string(kind) + "Event ";
  const size_t at = stub.find(key);
  if (at == std::string_view::npos) return out;
  size_t end = stub.find('\n', at);
  if (end == std::string_view::npos) end = stub.size();
  std::string_view rest = stub.substr(at + key.size(), end - at - key.size());
  while (!rest.empty()) {
    const size_t bar = rest.find('|');
    const std::string_view piece = Text_Trim(rest.substr(0, bar));
    if (piece.size() > 2 && piece.front() == '"') out.emplace_back(piece.substr(1, piece.size() - 2));
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  return out;
}

void merge_names(Types_Names* into, const Types_Names& from) {
  for (const auto& [set, own] : {std::pair{&into->sceneNames, &from.sceneNames}, {&into->nodeNames, &from.nodeNames},
                                 {&into->tags, &from.tags}, {&into->animations, &from.animations},
                                 {&into->smParams, &from.smParams}, {&into->smStates, &from.smStates}})
    set->insert(own->begin(), own->end());
  // A type noted per file and then across files ends as one noted in turn:
  // equal types stay, any two that differ give the empty (ambiguous) one.
  for (const auto& [map, own] : {std::pair{&into->typesByName, &from.typesByName},
                                 {&into->typesByScript, &from.typesByScript},
                                 {&into->scriptsByName, &from.scriptsByName}})
    for (const auto& [key, value] : *own) note_type(map, key, value);
}

// A file as the last run read it, kept while its path, modification time
// and size stay the same. A scene's or component's names and node tree point
// into its own text and parsed document, kept with it.
struct Types_File {
  // The stamp from the last successful read; a failed or new entry never matches a real stat.
  int64_t modTime = 0, size = -1;  // size -1: read again next run
  uint64_t run = 0;                // the last run that listed it
  // The whole file; for scripts it is also what the save-key, event and property-comment scans
  // read.
  std::string text;
  // Scenes and components.
  std::unique_ptr<std::pmr::monotonic_buffer_resource> memory;
  const JsonValue* doc = nullptr;
  Types_Names names;
  std::vector<Tree_Entry> tree;
  // False for a scene whose root has no children array; such a scene adds no tree to the scan.
  bool hasTree = false;
  // The component root's kind, returned by its instantiate overload.
  std::string rootKind = "Node";
  // Scripts.
  std::string scriptClass;
};

// Keyed by absolute path. Main thread only.
std::unordered_map<std::string, Types_File> typesFiles;
// Incremented once per Lua_ProjectTypesText call; each entry carries the run that last fetched it.
uint64_t typesRun = 0;

// The cached file at `path`, read again (and `fresh` run on it) when its
// modification time or size changed or the last read failed; `text` is
// empty and `doc` null when it cannot be read.
Types_File& types_file(const std::string& path, void (*fresh)(Types_File*)) {
  // operator[] creates an entry for a new path; the run is stamped first, so even an unreadable
  // file's entry survives types_forget_unlisted this run.
  Types_File& file = typesFiles[path];
  file.run = typesRun;
  int64_t modTime = 0, size = -1;
  if (!File_IsRegular(path, &modTime, &size)) size = -1;
  // Only a readable file whose stat matches is reused; a size -1 entry left by a failed read
  // always misses, so it is retried next run.
  if (size >= 0 && file.size == size && file.modTime == modTime) return file;
  // Resetting frees the old document and text, and with them every view into them; each path is
  // fetched once per run, before its views are gathered.
  file = Types_File{};
  file.run = typesRun;
  // On failure the entry keeps size -1 and empty text, so it adds no names and a script reads as
  // empty.
  if (size < 0 || !File_ReadAll(path, &file.text)) return file;
  file.modTime = modTime;
  file.size = size;
  fresh(&file);
  return file;
}

// A fresh arena per parse; the document's nodes live in it for as long as the entry keeps it.
void types_parse(Types_File* file) {
  file->memory = std::make_unique<std::pmr::monotonic_buffer_resource>();
  file->doc = Json_Parse(file->text, file->memory.get());
}

// Only the root's children are walked, so the root node itself is neither a named node nor in the
// tree, and paths start at its children; an empty scene name inserted here is dropped later by
// unique_views.
void types_fresh_scene(Types_File* file) {
  types_parse(file);
  const JsonValue* doc = file->doc;
  if (!is_object(doc)) return;
  file->names.sceneNames.insert(string_of(doc, "name"));
  if (const JsonValue* root = Json_Get(doc, "root"); is_object(root)) {
    if (const JsonValue* children = sj_arr(root, "children")) {
      for (const JsonValue& child : *children) node_names(&file->names, &child);
      for (const JsonValue& child : *children) tree_nodes(&child, {}, &file->tree);
      file->hasTree = true;
    }
  }
  scene_names(&file->names, doc);
}

// The root is the document itself or the node it wraps; its kind stays Node when neither is an
// object.
void types_fresh_component(Types_File* file) {
  types_parse(file);
  const JsonValue* doc = file->doc;
  if (!doc) return;
  const JsonValue* root = wrapped_node(doc);
  if (is_object(root ? root : doc)) file->rootKind = kind_of(root ? root : doc);
  // node_names gets the whole document, wrapper included, while tree_nodes unwraps it, so the
  // tree's top entry is the root node itself; a component always counts as having a tree, possibly
  // empty.
  node_names(&file->names, doc);
  tree_nodes(doc, {}, &file->tree);
  file->hasTree = true;
  scene_names(&file->names, doc);
}

void types_fresh_script(Types_File* file) { file->scriptClass = script_class(file->text); }

// Files no run listed since the last call are dropped.
void types_forget_unlisted() {
  // Must run after every listing of the run: entries fetched this run carry the current stamp and
  // stay, while a deleted or renamed file's entry goes. Erasing other unordered_map elements
  // leaves references to the kept ones valid.
  std::erase_if(typesFiles, [](const auto& item) { return item.second.run != typesRun; });
}

// nodeClass is the generated class name, kind its base type, and paths a map held in the scan's
// pathTypes, which outlives this list.
struct Path_Class {
  std::string nodeClass, kind;
  const Type_Map* paths = nullptr;
};

}  // namespace

// Escapes only the quote, backslash, \n, \r and \t; other control bytes become three-digit decimal
// escapes, so 0x01 gives \001 and DEL gives \127. Lua decimal escapes take up to three digits, so
// the padding keeps a following digit out of the escape; bytes 0x80 and up are copied unchanged.
void lua_quote(std::string* out, std::string_view text) {
  out->push_back('"');
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\%03u", unsigned(c));
          out->append(buf);
        } else {
          out->push_back(ch);
        }
    }
  }
  out->push_back('"');
}

// Keeps the first of each run of equal strings after sorting and drops empty ones; taking the list
// by value lets its strings be moved out.
std::vector<std::string> sorted_unique(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  std::vector<std::string> out;
  out.reserve(list.size());
  for (std::string& s : list)
    if (!s.empty() && (out.empty() || out.back() != s)) out.push_back(std::move(s));
  return out;
}

// The first ---@class annotation wins, its name being the leading run of identifier bytes, so
// ---@class Player : Base gives Player. Without one, the last return line decides: return Player
// gives Player, return Player.new() gives empty, and earlier returns are not consulted.
std::string script_class(std::string_view text) {
  std::vector<std::string_view> lines;
  // start <= size keeps a final empty line after a trailing newline, and yields one empty line for
  // empty text.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (std::string_view line : lines) {
    const std::string_view t = Text_Trim(line);
    if (t.size() <= 9 || !t.starts_with("---@class ")) continue;
    const std::string_view rest = Text_Trim(t.substr(10));
    if (rest.empty() || !ident_char(rest[0])) continue;
    size_t n = 0;
    while (n < rest.size() && ident_char(rest[n])) ++n;
    return std::string(rest.substr(0, n));
  }
  for (size_t i = lines.size(); i-- > 0;) {
    const std::string_view t = Text_Trim(lines[i]);
    // A bare return trims to six bytes and is skipped, so the search keeps going upward past it.
    if (t.size() <= 6 || !t.starts_with("return ")) continue;
    const std::string_view rest = Text_Trim(t.substr(7));
    return !rest.empty() && all_ident(rest) ? std::string(rest) : std::string();
  }
  return {};
}

// The next call reads and parses every file again.
void Lua_ProjectTypesForget() { typesFiles.clear(); }
size_t Lua_ProjectTypesKept() { return typesFiles.size(); }

std::string Lua_ProjectTypesText(EditorState* state) {
  const std::string project = Lua_ProjectFolder(state);
  const auto full = [&](std::string_view rel) { return Path_Join(project, rel); };
  std::string out =
      "---@meta\n-- Generated by the editor from this project: types for lua-language-server.\n"
      "-- Don't edit: it is rewritten when the project changes.\n";

  std::vector<std::string> actions;
  for (const Input_Action_Config& a : state->project.actions) actions.push_back(a.name);
  // With no actions configured, the engine's default actions are offered instead.
  if (actions.empty())
    for (const Input_ActionDef& a : Input_DefaultActionConfigs()) actions.push_back(a.name);
  alias(&out, "InputAction", "Input actions (Project Settings > Input)", std::move(actions));

  // Scenes and components, each read and parsed again only when it changed.
  ++typesRun;
  Types_Scan scan;
  std::string text;
  std::vector<std::pair<std::string, std::string>> componentKinds;  // path, root kind
  // The scan keeps views and tree pointers into the cache entry, which stays in place for the rest
  // of the call.
  const auto add_file = [&](const Types_File& file) {
    merge_names(&scan.names, file.names);
    if (file.hasTree) add_tree(&scan, file.tree);
  };
  for (const std::string& rel : list(state, {".scene.json"})) {
    scan.scenePaths.push_back(rel);
    // With no project folder the paths are still listed, but no file is read.
    if (!project.empty()) add_file(types_file(full(rel), types_fresh_scene));
  }
  for (const std::string& rel : list(state, {".component.json"})) {
    scan.componentPaths.push_back(rel);
    std::string rootKind = "Node";
    if (!project.empty()) {
      const Types_File& file = types_file(full(rel), types_fresh_component);
      add_file(file);
      rootKind = file.rootKind;
    }
    componentKinds.emplace_back(rel, rootKind);
  }
  alias(&out, "SceneName", "Scene names (Scene.change_scene)", unique_views(scan.names.sceneNames));
  alias(&out, "ScenePath", "Scene files", scan.scenePaths);
  alias(&out, "NodeName", "Node names in the project's scenes and components", unique_views(scan.names.nodeNames));
  alias(&out, "NodeTag", "Tags used in the project's scenes and components", unique_views(scan.names.tags));
  alias(&out, "ComponentPath", "Component files", scan.componentPaths);

  // Each component path gets an overload returning its root's kind, so a component whose root is a
  // Sprite makes instantiate return Sprite; the plain declaration after them keeps any other
  // string accepted.
  if (!componentKinds.empty()) {
    out.append(
        "\n-- Components by path: Scene.instantiate returns the root's type.\n---@class SceneModule\n"
        "local SceneModule = {}\n");
    for (const auto& [path, kind] : componentKinds)
      append_format_q(&out, "---@overload fun(component: ", path,
                      ", parent?: Node, x?: number|Vec2, y?: number): " + kind + "\n");
    out.append(
        "---@param component ComponentPath|string\n---@param parent? Node\n---@param x? number|Vec2\n"
        "---@param y? number\n---@return Node?\nfunction SceneModule.instantiate(component, parent, x, y) end\n");
  }

  // Scripts and their classes.
  const std::vector<std::string> scripts = list(state, {".lua"});
  // Scripts not read keep a pointer to this shared empty text, so the later scans always have a
  // string to read.
  static const std::string noText;
  std::vector<const std::string*> scriptTexts(scripts.size(), &noText);
  Type_Map classesByScript;
  for (size_t i = 0; i < scripts.size(); ++i) {
    if (project.empty()) continue;
    const Types_File& file = types_file(full(scripts[i]), types_fresh_script);
    scriptTexts[i] = &file.text;
    if (!file.scriptClass.empty()) classesByScript[scripts[i]] = file.scriptClass;
  }
  // Runs after scenes, components and scripts were all fetched, so every entry this call uses has
  // the current stamp.
  types_forget_unlisted();

  // Nodes by name.
  std::vector<std::pair<std::string, std::string>> lookups;  // name, type
  // Only names whose kind is the same everywhere are offered; ambiguous ones are empty and
  // skipped.
  for (const auto& [name, kind] : scan.names.typesByName) {
    if (kind.empty()) continue;
    std::string type(kind);
    const auto script = scan.names.scriptsByName.find(name);
    const auto cls = script != scan.names.scriptsByName.end() && !script->second.empty()
                         ? classesByScript.find(script->second)
                         : classesByScript.end();
    if (cls != classesByScript.end()) {
      // A name whose one script has a class gets its own class: NodeOf_ plus the name with
      // non-identifier bytes as underscores, so Player 1 gives NodeOf_Player_1, with get_script
      // returning the script's class.
      std::string own = "NodeOf_";
      for (const char c : name) own.push_back(ident_char(c) ? c : '_');
      out.append("\n-- ");
      lua_quote(&out, name);
      out.append(" runs ").append(types_comment_text(script->second)).append("\n---@class ").append(own).append(" : ").append(kind);
      out.append("\nlocal ").append(own).append(" = {}\n---The node's script instance (").append(cls->second);
      out.append("): its fields and methods.\n---@return ").append(cls->second).append("\nfunction ");
      out.append(own).append(":get_script() end\n");
      type = own;
    }
    // Plain Node adds nothing over the generic signature, so only more specific types get
    // overloads.
    if (type != "Node") lookups.emplace_back(name, type);
  }
  if (!lookups.empty()) {
    out.append(
        "\n-- Nodes by name: these return the node's own type, so its methods complete.\n---@class SceneModule\n"
        "local SceneModule = {}\n");
    for (const auto& [name, type] : lookups) append_format_q(&out, "---@overload fun(name: ", name, "): " + type + "\n");
    out.append("---@param name NodeName|string\n---@return Node?\nfunction SceneModule.find_node(name) end\n");
    out.append("\n---@class Node\nlocal Node = {}\n");
    for (const auto& [name, type] : lookups)
      append_format_q(&out, "---@overload fun(self: Node, name: ", name, "): " + type + "\n");
    out.append("---@param name NodeName|string\n---@return Node?\nfunction Node:get_child(name) end\n");
  }

  alias(&out, "TexturePath", "Image files", list(state, {".png", ".jpg", ".jpeg", ".bmp", ".tga"}));
  alias(&out, "AudioPath", "Audio files", list(state, {".wav", ".ogg", ".mp3"}));
  const std::vector<std::string> levels = list(state, {".ldtk"});
  alias(&out, "LevelPath", "LDtk projects", levels);
  alias(&out, "ScriptPath", "Lua scripts", scripts);

  bool anyGlobal = false;
  // Only names that are Lua identifiers become globals, with the header written once before the
  // first; the module name drops .lua, so systems/score.lua gives require("systems/score").
  for (const Global_Script& g : state->project.globals) {
    if (!is_identifier(g.name)) continue;
    if (!anyGlobal) out.append("\n-- Global scripts (Project Settings > Globals): the same table in every script.\n");
    anyGlobal = true;
    std::string_view module = g.script;
    if (module.ends_with(".lua")) module.remove_suffix(4);
    out.append("---Global script ").append(types_comment_text(g.script)).append("\n").append(g.name).append(" = require(");
    lua_quote(&out, module);
    out.append(")\n");
  }

  // LDtk projects.
  std::vector<std::string> ldtkEntities, ldtkLevels, ldtkLayers, ldtkEnums;
  // Values are gathered per enum identifier, so enums of the same name in two LDtk files share one
  // alias holding both sets of values.
  std::map<std::string, std::vector<std::string>> enumValues;
  for (const std::string& rel : levels) {
    if (project.empty()) break;
    // Each project is loaded and destroyed in turn; a file that fails to load is skipped.
    LdtkProject* ldtk = Ldtk_LoadProjectFromFile(full(rel), std::pmr::new_delete_resource());
    if (!ldtk) continue;
    for (const LdtkEntityDef& e : ldtk->entityDefs) ldtkEntities.emplace_back(e.identifier);
    for (const LdtkLevel& l : ldtk->levels) ldtkLevels.emplace_back(l.identifier);
    for (const LdtkLayerDef& l : ldtk->layerDefs) ldtkLayers.emplace_back(l.identifier);
    for (const LdtkEnumDef& e : ldtk->enums) {
      ldtkEnums.emplace_back(e.identifier);
      std::vector<std::string>& values = enumValues[std::string(e.identifier)];
      for (const LdtkEnumValue& v : e.values) values.emplace_back(v.id);
    }
    Ldtk_DestroyProject(ldtk);
  }
  alias(&out, "LdtkEntity", "LDtk entity identifiers", std::move(ldtkEntities));
  alias(&out, "LdtkLevel", "LDtk level identifiers", std::move(ldtkLevels));
  alias(&out, "LdtkLayer", "LDtk layer identifiers", std::move(ldtkLayers));
  alias(&out, "LdtkEnumName", "LDtk enums", std::move(ldtkEnums));
  for (auto& [name, values] : enumValues) {
    // An enum without an identifier would give a bare LdtkEnum_ alias and is skipped.
    if (name.empty()) continue;
    alias(&out, "LdtkEnum_" + name, "Values of the LDtk enum " + name, std::move(values));
  }

  alias(&out, "AnimationName", "Animations of the project's AnimationPlayers (animation_play)", unique_views(scan.names.animations));
  alias(&out, "StateMachineParam", "State machine parameters (sm_set / sm_get / sm_trigger)", unique_views(scan.names.smParams));
  // Kept to give every script class its state machine callbacks below.
  const std::vector<std::string> states = unique_views(scan.names.smStates);
  alias(&out, "StateMachineState", "State machine states (sm_travel)", states);

  std::vector<std::string> saveKeys, events;
  // Every script text is scanned, the shared empty one included; save keys take any quoted string,
  // events only identifiers.
  for (const std::string* source : scriptTexts) {
    for (std::string_view opening : {"Save.set(", "Save.get(", "Save.has(", "Save.delete("})
      quoted_arguments(*source, opening, false, &saveKeys);
    quoted_arguments(*source, "emit(", true, &events);
  }
  alias(&out, "SaveKey", "Save keys the project's scripts use (Save.set / get)", std::move(saveKeys));

  std::vector<std::string> localeKeys, languages;
  for (std::string_view rel : Editor_ListProjectFiles(state, "locale", {".csv"})) {
    // text is reused as the read buffer for each CSV file.
    if (project.empty() || !File_ReadAll(full(rel), &text)) continue;
    const Locale_Rows rows = Locale_ParseCSV(text);
    for (size_t r = 0; r < rows.size(); ++r) {
      // The first row is a header whose cells after the first name languages; each later non-empty
      // row names a key in its first cell.
      if (r == 0) {
        for (size_t c = 1; c < rows[0].size(); ++c) languages.emplace_back(Text_Trim(rows[0][c]));
      } else if (!rows[r].empty()) {
        localeKeys.emplace_back(Text_Trim(rows[r][0]));
      }
    }
  }
  alias(&out, "LocaleKey", "Keys of the project's locale/ tables (tr)", std::move(localeKeys));
  alias(&out, "Language", "Languages of the project's locale/ tables (Locale.set)", std::move(languages));

  std::vector<std::string> layers(state->project.layers.begin(), state->project.layers.end());
  alias(&out, "CollisionLayer", "Collision layer names (Project Settings > Physics)", std::move(layers));
  // Feeds both the alias and each script class's custom event handlers below.
  const std::vector<std::string> projectEvents = sorted_unique(std::move(events));
  alias(&out, "ProjectEvent", "Custom events the project's scripts emit (node:emit)", projectEvents);

  // Script classes.
  out.append("\n-- Script classes: exported properties (set in the Inspector) are fields of self.\n");
  std::vector<Path_Class> pathClasses;
  // Only scripts with a class name are typed; loading a module may run its top level in the hosted
  // game, bounded by load_module's deadline.
  for (size_t i = 0; i < scripts.size(); ++i) {
    const std::string& path = scripts[i];
    const auto cls = classesByScript.find(path);
    if (cls == classesByScript.end()) continue;
    const std::string& name = cls->second;
    const ScriptModule* module = load_module(state, path);
    const auto kindAt = scan.names.typesByScript.find(path);
    // Empty when no node carries the script or the nodes carrying it differ in type.
    const std::string kind(kindAt != scan.names.typesByScript.end() ? kindAt->second : std::string_view());
    // A script no node carries and that exports no properties adds nothing.
    if (kind.empty() && !(module && !module->properties.empty())) continue;
    out.append("\n-- ").append(types_comment_text(path)).append("\n---@class ").append(name).append("\n");
    const Type_Map& paths = script_paths(&scan, path);
    // When the script's nodes have relative paths, node gets the per-script class <name>Node_,
    // whose get_node overloads are written after all classes; otherwise node is typed with the
    // kind alone, or left out.
    if (!paths.empty()) {
      Path_Class pc{name + "Node_", kind.empty() ? "Node" : kind, &paths};
      out.append("---@field node ").append(pc.nodeClass).append(" The node this script is attached to.\n");
      pathClasses.push_back(std::move(pc));
    } else if (!kind.empty()) {
      out.append("---@field node ").append(kind).append(" The node this script is attached to.\n");
    }
    // Handlers on_<event> for the events the node's own kind raises, as the engine stub lists
    // them.
    if (!kind.empty())
      for (const std::string& e : kind_events(kind))
        out.append("---@field on_").append(e).append("? fun(self: ").append(name).append(", value: any) ")
            .append(e).append(" event of its node\n");
    // Every custom event the project emits becomes a possible handler on each class, not only on
    // scripts that emit it.
    for (const std::string& e : projectEvents)
      if (types_comment_text(e) == e) out.append("---@field on_").append(e).append("? fun(self: ").append(name)
          .append(", value: any) custom event (emit)\n");
    // Five callbacks per state machine state: a state run gives on_enter_run, on_update_run,
    // on_exit_run, can_exit_run and can_enter_run.
    for (const std::string& s : states) {
      if (types_comment_text(s) != s) continue;  // not a name a field can carry
      const auto field = [&](const char* prefix, const char* params, const char* what) {
        out.append("---@field ").append(prefix).append(s).append("? fun(self: ").append(name).append(params);
        out.append(what).append(s).append("\n");
      };
      field("on_enter_", ", previous: string) ", "state machine: entered ");
      field("on_update_", ", dt: number) ", "state machine: every frame in ");
      field("on_exit_", ", next: string) ", "state machine: left ");
      field("can_exit_", ", next: string): boolean ", "state machine guard: false keeps it in ");
      field("can_enter_", ", previous: string): boolean ", "state machine guard: false keeps it out of ");
    }
    // Without a loaded module there are no exported properties to list.
    if (!module) continue;
    for (const ScriptProperty& p : module->properties) {
      std::string type = annotation_type(p);
      // Description fallbacks in order: tooltip, what Script_PropComment finds for the property in
      // the script's text, the label, then the note annotation_type put after " # ". A Color
      // property with none of these gets type number[] and comment r, g, b, a (0..1).
      std::string comment = p.tooltip;
      if (comment.empty()) comment = Script_PropComment(*scriptTexts[i], p.name);
      if (comment.empty()) comment = p.label;
      if (const size_t hash = type.find(" # "); hash != std::string::npos) {
        if (comment.empty()) comment = type.substr(hash + 3);
        type.resize(hash);
      }
      out.append("---@field ").append(p.name).append(" ").append(type);
      if (!comment.empty()) out.append(" ").append(comment);
      out.append("\n");
    }
  }

  // Nodes by path from a script's node.
  for (const Path_Class& pc : pathClasses) {
    // Each class derives from the script node's kind, so the node's own methods still complete,
    // and adds one get_node overload per relative path, typed by the kind record_path kept.
    out.append("\n---@class ").append(pc.nodeClass).append(" : ").append(pc.kind).append("\nlocal ");
    out.append(pc.nodeClass).append(" = {}\n");
    out.append("---A node by path from this one (\"Gun\", \"../Player\"): the paths in its scenes complete, typed.\n");
    for (const auto& [rel, kind] : *pc.paths)
      append_format_q(&out, "---@overload fun(self: " + pc.nodeClass + ", path: ", rel, "): " + kind + "\n");
    out.append("---@param path string\n---@return Node?\nfunction ").append(pc.nodeClass).append(":get_node(path) end\n");
  }
  return out;
}
