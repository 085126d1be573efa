#include "editor/code/lua_project_stub.h"

#include <map>
#include <memory_resource>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene_manager.h"
#include "engine/core/signals.h"
#include "engine/lua54/script_api.h"
#include "engine/scene_files/node_property.h"
#include "engine/scene_files/property_docs.h"

namespace {

constexpr std::string_view HEADER =
    "---@meta\n"
    "--- Lua API Definitions for Tovek\n"
    "--- Language Server Protocol (LSP) stubs for autocomplete and type checking.\n\n";

constexpr std::string_view NODE_PRELUDE =
    "---@class RaycastHit\n"
    "---@field hit boolean True when the ray met a shape\n"
    "---@field x number Hit point x, in world pixels\n"
    "---@field y number Hit point y, in world pixels\n"
    "---@field normal_x number Surface normal x at the hit point\n"
    "---@field normal_y number Surface normal y at the hit point\n"
    "---@field fraction number How far along the ray the hit lies (0..1)\n"
    "---@field node Node|nil The node whose shape was hit\n\n"
    "--- A node of the running scene. Handles go stale when the node is destroyed.\n"
    "---@class Node\n"
    "---@field name string The node's name (unique among its siblings)\n"
    "local Node = {}\n\n"
    "--- Nodes that show a text (set_text, get_text).\n"
    "---@class TextHolder\n\n"
    "--- Nodes with a walkable grid (nav_find_path, nav_is_walkable).\n"
    "---@class NavGrid\n\n";

// The base properties every kind shares, in inspector order.
constexpr std::string_view STUB_COMMON_PROPERTIES[] = {"position", "rotation",    "scale",     "origin", "layer",  "zIndex",
                                                  "ySort",    "ySortOffset", "pauseMode", "paused", "enabled"};

constexpr std::string_view TEXT_HOLDERS[] = {"TextNode", "DialogueNode", "UILabelNode", "UIButtonNode"};
constexpr std::string_view NAV_GRIDS[] = {"NavigationRegionNode", "TileMapNode", "LdtkLevelNode"};

template <typename List>
bool in_list(const List& list, std::string_view name) {
  for (std::string_view item : list)
    if (item == name) return true;
  return false;
}

// What one node kind contributes: its own events and its properties.
struct Stub_Event {
  std::string name, argument, description;
};
struct Stub_Property {
  std::string name, type, setType, doc;
  bool vec2 = false;
};
struct Kind_Facts {
  std::string name;
  std::vector<Stub_Event> events;  // own events only
  std::vector<Stub_Property> props;
};

// The documentation cut to about 90 bytes, ending in "..." when cut (never
// inside a UTF-8 sequence).
std::string short_doc(std::string_view doc) {
  if (doc.size() <= 90) return std::string(doc);
  size_t cut = 87;
  while (cut > 0 && (static_cast<unsigned char>(doc[cut]) & 0xC0) == 0x80) --cut;
  return std::string(doc.substr(0, cut)) + "...";
}

std::string stub_one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

std::string enum_union(const Node_Property& prop) {
  std::string out;
  for (const EnumMember& member : Property_EnumNames(prop)) {
    if (!out.empty()) out += "|";
    out += "\"";
    out += member.name;
    out += "\"";
  }
  return out.empty() ? "string" : out;
}

std::string lua_type(const Node_Property& prop) {
  switch (prop.kind) {
    case Property_Kind::Float: return "number";
    case Property_Kind::Int: return "integer";
    case Property_Kind::Bool: return "boolean";
    case Property_Kind::Vec2: return "Vec2";
    case Property_Kind::Color: return "number[]";
    case Property_Kind::Enum: return enum_union(prop);
    case Property_Kind::BitSet: return "string";
    case Property_Kind::String: return "string";
  }
  return "any";
}

// A property value as set_property accepts it.
std::string set_type(const Node_Property& prop) {
  if (prop.kind == Property_Kind::Vec2) return "Vec2|number[]";
  return lua_type(prop);
}

bool is_field_name(std::string_view name) {
  return !name.empty() && name.find('.') == std::string_view::npos;
}

Stub_Event stub_event(const Event_Description& e) {
  return {std::string(e.name), std::string(e.argument), std::string(e.description)};
}

Stub_Property stub_property(const Node_Property& p) {
  return {std::string(p.name), lua_type(p), set_type(p), stub_one_line(Property_Doc(p)), p.kind == Property_Kind::Vec2};
}

void append_properties(std::string& out, const std::string& cls, const std::vector<Stub_Property>& props) {
  if (props.empty()) return;
  out += "---@class " + cls + "\n";
  for (const Stub_Property& p : props) {
    if (!is_field_name(p.name)) continue;
    out += "---@field " + p.name + " " + p.type + " " + short_doc(p.doc) + "\n";
  }
  out += "\n---@alias " + cls + "Property\n";
  for (const Stub_Property& p : props) out += "---| \"" + p.name + "\" # " + p.type + " - " + p.doc + "\n";
  out += "\n--- Reads a property by name. Example: `local v = node:get_property(\"" + props[0].name + "\")`\n";
  for (const Stub_Property& p : props)
    out += "---@overload fun(self: " + cls + ", name: \"" + p.name + "\"): " + p.type + "\n";
  out += "---@param name " + cls + "Property|string\n---@return any\n";
  out += "function " + cls + ":get_property(name) end\n\n";
  out += "--- Sets a property by name. Example: `node:set_property(\"" + props[0].name + "\", value)`\n";
  for (const Stub_Property& p : props) {
    out += "---@overload fun(self: " + cls + ", name: \"" + p.name + "\", value: " + p.setType + ")\n";
    if (p.vec2) out += "---@overload fun(self: " + cls + ", name: \"" + p.name + "\", x: number, y: number)\n";
  }
  out += "---@param name " + cls + "Property|string\n---@param value any\n";
  out += "function " + cls + ":set_property(name, value) end\n\n";
}

// One function line per API row; metamethods become a note (they are not
// called by name).
void append_functions(std::string& out, std::string_view owner, std::string_view sep,
                      std::span<const Lua_ApiRow> rows) {
  for (const Lua_ApiRow& row : rows) {
    std::string_view name = row.name;
    if (name.starts_with("__")) {
      out += "--- Metamethod " + std::string(name) + " of " + std::string(owner) + " handles.\n\n";
      continue;
    }
    out += "--- " + std::string(owner) + std::string(sep) + std::string(name) + ". Example: `" +
           std::string(owner == "Node" ? "node" : owner) + std::string(sep) + std::string(name) + "()`\n";
    out += "---@param ... any\n---@return any\n";
    out += "function " + std::string(owner) + std::string(sep) + std::string(name) + "(...) end\n\n";
  }
}

constexpr std::string_view EVENT_METHODS =
    "--- Calls a function each time the node raises the event. Example: `node:connect(\"timeout\", function(n) end)`\n"
    "---@param event NodeEvent|ProjectEvent|string\n"
    "---@param fn fun(node: Node, value: any)\n"
    "---@return integer id\n"
    "function Node:connect(event, fn) end\n\n"
    "--- Removes a connection made by connect. Example: `node:disconnect(\"timeout\", id)`\n"
    "---@param event NodeEvent|ProjectEvent|string\n"
    "---@param id integer\n"
    "function Node:disconnect(event, id) end\n\n"
    "--- Raises an event on the node: its connections and its script's on_<event> run. Example: `node:emit(\"hit\", 3)`\n"
    "---@param event ProjectEvent|string\n"
    "---@param ... any\n"
    "function Node:emit(event, ...) end\n\n";

constexpr std::string_view GLOBALS_TAIL =
    "---@class Vec2\n"
    "---@field x number\n"
    "---@field y number\n"
    "---@operator add(Vec2): Vec2\n"
    "---@operator sub(Vec2): Vec2\n"
    "---@operator mul(number): Vec2\n"
    "---@operator unm: Vec2\n"
    "local Vec2Value = {}\n"
    "--- Dot product. Example: `a:dot(b)`\n"
    "---@param other Vec2\n---@return number\n"
    "function Vec2Value:dot(other) end\n"
    "--- Distance to another point. Example: `a:distance(b)`\n"
    "---@param other Vec2\n---@return number\n"
    "function Vec2Value:distance(other) end\n"
    "--- The vector scaled to length 1. Example: `v:normalized()`\n"
    "---@return Vec2\n"
    "function Vec2Value:normalized() end\n"
    "---@class Vec3\n---@field x number\n---@field y number\n---@field z number\n"
    "---@class Vec4\n---@field x number\n---@field y number\n---@field z number\n---@field w number\n\n"
    "--- Makes a two-component vector. Example: `Vec2(1, 2)`\n"
    "---@type fun(x: number, y: number): Vec2\n"
    "Vec2 = nil\n"
    "---@type fun(x: number, y: number, z: number): Vec3\n"
    "Vec3 = nil\n"
    "---@type fun(x: number, y: number, z: number, w: number): Vec4\n"
    "Vec4 = nil\n\n"
    "---@class CurveModule\n"
    "---@field sample fun(curve: table, t: number): number\n"
    "---@type CurveModule\n"
    "Curve = {}\n"
    "---@class GradientModule\n"
    "---@field sample fun(gradient: table, t: number): number[]\n"
    "---@type GradientModule\n"
    "Gradient = {}\n\n"
    "--- The text of a translation key in the current language. Example: `tr(\"menu.start\")`\n"
    "---@param key LocaleKey|string\n"
    "---@return string\n"
    "function tr(key) end\n\n"
    "--- Writes its arguments to the game's log. Example: `print(\"hello\")`\n"
    "---@param ... any\n"
    "function print(...) end\n\n";

std::vector<Kind_Facts> collect_kinds(std::vector<Stub_Property>* common) {
  std::vector<Kind_Facts> kinds;
  // A hosted game without a window, with one scene to make sample nodes in.
  Game* game = new Game();
  InitializeGame(game);
  GameCreateSceneProc create = game->createScene ? game->createScene : GameCreateScene;
  Scene* scene = create(game, "stubs", true, nullptr);
  ProcessSceneChange(&game->sceneManager, &game->gameContext);
  std::pmr::monotonic_buffer_resource memory;
  if (Node* sprite = Node_CreateByTypeName(scene, "TextureNode", nullptr)) {
    for (std::string_view name : STUB_COMMON_PROPERTIES) {
      Node_Property prop;
      if (Node_BaseProperty(sprite, name, &prop)) common->push_back(stub_property(prop));
    }
  }
  for (const Node_TypeInfo& row : NODE_TYPES) {
    if (row.name == "Node") continue;
    Kind_Facts facts;
    facts.name = std::string(row.name);
    if (Node* node = Node_CreateByTypeName(scene, row.name, nullptr)) {
      auto events = Node_EventNames(node, &memory);
      for (size_t i = NODE_EVENT_COUNT; i < events.size(); ++i) facts.events.push_back(stub_event(events[i]));
      for (const Node_Property& p : Node_CollectProperties(node, &memory)) facts.props.push_back(stub_property(p));
    }
    kinds.push_back(std::move(facts));
  }
  (game->terminate ? game->terminate : GameTerminate)(game);
  return kinds;
}

}  // namespace

std::string LuaStub_BuildEngineApi() {
  std::vector<Stub_Property> common;
  std::vector<Kind_Facts> kinds = collect_kinds(&common);

  std::string out;
  out.reserve(256 * 1024);
  out += HEADER;
  out += NODE_PRELUDE;

  // Node kinds.
  for (const Kind_Facts& k : kinds) {
    out += "---@class " + k.name + " : Node";
    if (in_list(TEXT_HOLDERS, k.name)) out += ", TextHolder";
    if (in_list(NAV_GRIDS, k.name)) out += ", NavGrid";
    out += "\n";
  }
  out += "\n";

  // Methods every node has.
  append_functions(out, "Node", ":", ScriptApi_NodeMethods());

  // Events.
  std::vector<std::string> all;
  std::map<std::string, std::vector<std::string>> raisedBy;
  std::map<std::string, Stub_Event> describe;
  for (const char* name : NODE_EVENT_NAMES) {
    all.emplace_back(name);
    describe[name] = stub_event(Event_Describe(name));
  }
  for (const Kind_Facts& k : kinds)
    for (const Stub_Event& e : k.events) {
      const std::string& name = e.name;
      if (!describe.count(name)) {
        all.push_back(name);
        describe[name] = e;
      }
      raisedBy[name].push_back(k.name);
    }
  out += "---@alias NodeEvent\n";
  for (const std::string& name : all) {
    const Stub_Event& d = describe[name];
    std::string who;
    for (const std::string& kind : raisedBy[name]) who += (who.empty() ? "" : ", ") + kind;
    if (who.empty()) who = "every node";
    out += "---| \"" + name + "\" # " + who;
    if (!d.argument.empty()) out += " (value: " + d.argument + ")";
    if (!d.description.empty()) out += ": " + stub_one_line(d.description);
    out += "\n";
  }
  out += "\n---@alias NodeTreeEvent";
  for (size_t i = 0; i < NODE_EVENT_COUNT; ++i) out += std::string(i ? "|" : " ") + "\"" + NODE_EVENT_NAMES[i] + "\"";
  out += "\n\n";
  out += EVENT_METHODS;
  for (const Kind_Facts& k : kinds) {
    if (k.events.empty()) continue;
    out += "---@alias " + k.name + "Event NodeTreeEvent";
    for (const Stub_Event& e : k.events) out += "|\"" + e.name + "\"";
    out += "|ProjectEvent\n";
    out += "---@param event " + k.name + "Event\n---@param fn fun(node: " + k.name +
           ", value: any)\n---@return integer id\nfunction " + k.name + ":connect(event, fn) end\n\n";
  }

  // Properties.
  append_properties(out, "Node", common);
  for (const Kind_Facts& k : kinds) append_properties(out, k.name, k.props);

  // Modules and their global instances.
  for (const Lua_ApiTable& table : ScriptApi_Tables()) {
    std::string cls = std::string(table.global) + "Module";
    out += "---@class " + cls + "\nlocal " + cls + " = {}\n\n";
    append_functions(out, cls, ".", table.members);
    out += "---@type " + cls + "\n" + table.global + " = {}\n\n";
  }
  out += GLOBALS_TAIL;

  // Script instances.
  out += "--- What every script instance has.\n---@class ScriptInstanceBase\n";
  out += "---@field node Node The node the script is attached to\n";
  out += "---@field properties table The script's exported property values\n";
  out += "---@field ready fun(self: ScriptInstanceBase)|nil Called once when the node enters the running scene\n";
  out += "---@field update fun(self: ScriptInstanceBase, dt: number)|nil Called every frame\n";
  out += "---@field on_destroy fun(self: ScriptInstanceBase)|nil Called before the node is removed\n";
  for (const std::string& name : all) {
    const Stub_Event& d = describe[name];
    out += "---@field on_" + name + " fun(self: ScriptInstanceBase, " +
           (d.argument.empty() ? std::string("value") : d.argument) + ": any)|nil\n";
  }
  out += "---@field on_gamepad_connected fun(self: ScriptInstanceBase, id: integer)|nil\n";
  out += "---@field on_gamepad_disconnected fun(self: ScriptInstanceBase, id: integer)|nil\n";
  return out;
}

std::string_view LuaStub_EngineApi() {
  static const std::string text = LuaStub_BuildEngineApi();
  return text;
}
