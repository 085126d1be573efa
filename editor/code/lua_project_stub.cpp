/*
 * Builds the engine's Lua language-server annotation text by starting a windowless game, making
 * one sample node of each kind in NODE_TYPES, and reading their events and properties.
 * collect_kinds gathers these facts into Kind_Facts records plus the shared base properties.
 * LuaStub_BuildEngineApi then writes them in a fixed order: kind classes, node methods, events,
 * property accessors, aliases and modules, globals, and script-instance callbacks. Signature
 * strings from the script API go through LuaStub_ParseSignature, and append_functions turns them
 * into ---@param, ---@return and ---@overload lines. LuaStub_EngineApi keeps the first build in a
 * function-local static.
 */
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
#include "engine/input/input_bindings.h"
#include "engine/lua54/script_api.h"
#include "engine/scene_files/node_property.h"
#include "engine/scene_files/property_docs.h"

namespace {

// Always written first; the ---@meta tag tells the language server that the file only declares
// definitions and is never run.
constexpr std::string_view HEADER =
    "---@meta\n"
    "--- Lua API Definitions for Tovek\n"
    "--- Language Server Protocol (LSP) stubs for autocomplete and type checking.\n\n";

// Declares the Node base class and the TextHolder and NavGrid parents that the per-kind class
// lines written later name after the colon.
constexpr std::string_view NODE_PRELUDE =
    "---@class RaycastHit\n"
    "---@field hit boolean True when the ray met a shape\n"
    "---@field point_x number Hit point x, in world pixels\n"
    "---@field point_y number Hit point y, in world pixels\n"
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

// Kinds whose class line gets ", TextHolder" appended; in_list compares exactly, so each name must
// match a NODE_TYPES name letter for letter or the parent is silently left off.
constexpr std::string_view TEXT_HOLDERS[] = {"TextNode", "DialogueNode", "UILabelNode", "UIButtonNode"};
// Kinds whose class line gets ", NavGrid" appended; the same exact-match rule applies.
constexpr std::string_view NAV_GRIDS[] = {"NavigationRegionNode", "TileMapNode", "LdtkLevelNode"};

// Linear scan with exact, case-sensitive comparison; returns false for an empty list.
template <typename List>
bool in_list(const List& list, std::string_view name) {
  for (std::string_view item : list)
    if (item == name) return true;
  return false;
}

// What one node kind contributes: its own events and its properties.
struct Stub_Event {
  // argument, when not empty, is shown in the NodeEvent alias and becomes the parameter name of
  // the matching on_ callback field; otherwise "value" is used.
  std::string name, argument, description;
};
// type is what get_property returns, setType what set_property accepts, and doc is already folded
// onto one line.
struct Stub_Property {
  std::string name, type, setType, doc;
  // Set for Vec2 properties so set_property gets an extra overload taking x and y separately.
  bool vec2 = false;
};
struct Kind_Facts {
  std::string name;
  // The first NODE_EVENT_COUNT events, which every node shares, are left out by collect_kinds.
  std::vector<Stub_Event> events;  // own events only
  // In the order Node_CollectProperties reports them; the first entry supplies the property name
  // in the get/set_property examples.
  std::vector<Stub_Property> props;
};

// The documentation cut to about 90 bytes, ending in "..." when cut (never
// inside a UTF-8 sequence).
std::string short_doc(std::string_view doc) {
  // Docs of 90 bytes or fewer come back whole.
  if (doc.size() <= 90) return std::string(doc);
  // 87 bytes plus "..." keeps the result at 90 bytes. A 100-byte ASCII doc gives its first 87
  // bytes plus "...". If byte 87 is a UTF-8 continuation byte (10xxxxxx), the loop below steps
  // back to the lead byte, so a two-byte character at 86-87 leaves 86 bytes kept.
  size_t cut = 87;
  while (cut > 0 && (static_cast<unsigned char>(doc[cut]) & 0xC0) == 0x80) --cut;
  return std::string(doc.substr(0, cut)) + "...";
}

// Replaces each CR and LF with a space, so the length is unchanged and "\r\n" becomes two spaces;
// the result fits one annotation line.
std::string stub_one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

// For members A and B this yields "A"|"B", each quoted, so the language server offers the
// literals. An enum with no members falls back to plain string.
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

// Colours map to number[] and bit sets to string. The "any" after the switch covers a kind value
// outside the listed enumerators.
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
  // Only set_property widens Vec2 to also accept a plain number array; get_property stays Vec2.
  if (prop.kind == Property_Kind::Vec2) return "Vec2|number[]";
  return lua_type(prop);
}

// Empty or dotted names cannot be written as ---@field entries. They still appear in the alias and
// the get/set overloads.
bool is_field_name(std::string_view name) {
  return !name.empty() && name.find('.') == std::string_view::npos;
}

// Copies the views into owned strings so the facts outlive the sample game and the memory resource
// that collect_kinds discards on return.
Stub_Event stub_event(const Event_Description& e) {
  return {std::string(e.name), std::string(e.argument), std::string(e.description)};
}

// Folds the doc onto one line here; short_doc cuts it further only for ---@field lines.
Stub_Property stub_property(const Node_Property& p) {
  return {std::string(p.name), lua_type(p), set_type(p), stub_one_line(Property_Doc(p)), p.kind == Property_Kind::Vec2};
}

// For class cls, writes the field list, an alias cls.."Property" of all the names, and
// get_property/set_property declarations with one literal-name overload per property.
void append_properties(std::string& out, const std::string& cls, const std::vector<Stub_Property>& props) {
  // Returns early on an empty list, both because the examples below read props[0] and so that no
  // empty class is declared.
  if (props.empty()) return;
  out += "---@class " + cls + "\n";
  for (const Stub_Property& p : props) {
    if (!is_field_name(p.name)) continue;
    out += "---@field " + p.name + " " + p.type + " " + short_doc(p.doc) + "\n";
  }
  out += "\n---@alias " + cls + "Property\n";
  // Alias entries carry the full one-line doc, unlike the field lines, which are shortened.
  for (const Stub_Property& p : props) out += "---| \"" + p.name + "\" # " + p.type + " - " + p.doc + "\n";
  out += "\n--- Reads a property by name. Example: `local v = node:get_property(\"" + props[0].name + "\")`\n";
  for (const Stub_Property& p : props)
    out += "---@overload fun(self: " + cls + ", name: \"" + p.name + "\"): " + p.type + "\n";
  out += "---@param name " + cls + "Property|string\n---@return any\n";
  out += "function " + cls + ":get_property(name) end\n\n";
  out += "--- Sets a property by name. Example: `node:set_property(\"" + props[0].name + "\", value)`\n";
  for (const Stub_Property& p : props) {
    out += "---@overload fun(self: " + cls + ", name: \"" + p.name + "\", value: " + p.setType + ")\n";
    // Vec2 properties also get an x, y form next to the single-value form.
    if (p.vec2) out += "---@overload fun(self: " + cls + ", name: \"" + p.name + "\", x: number, y: number)\n";
  }
  out += "---@param name " + cls + "Property|string\n---@param value any\n";
  out += "function " + cls + ":set_property(name, value) end\n\n";
}

// The pieces of `text` between `sep`s that stand outside brackets.
std::vector<std::string> stub_split_outside(std::string_view text, std::string_view sep) {
  // depth counts open brackets, and separators only split at depth 0. For example, "a: fun(x, y),
  // b" split on "," gives "a: fun(x, y)" and "b". A closing bracket at depth 0 is ignored rather
  // than driving depth negative.
  std::vector<std::string> parts;
  int depth = 0;
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{' || c == '(' || c == '[' || c == '<') ++depth;
    else if (c == '}' || c == ')' || c == ']' || c == '>') depth -= depth > 0 ? 1 : 0;
    else if (depth == 0 && text.substr(i).starts_with(sep)) {
      parts.emplace_back(text.substr(from, i - from));
      from = i + sep.size();
      // Jumps past the separator; the loop's ++i then resumes exactly at from.
      i = from - 1;
    }
  }
  // The last piece is always added, so empty text gives one empty part and a trailing separator
  // gives a trailing empty part.
  parts.emplace_back(text.substr(from));
  // Only spaces are trimmed, not tabs or newlines.
  for (std::string& part : parts) {
    while (!part.empty() && part.front() == ' ') part.erase(part.begin());
    while (!part.empty() && part.back() == ' ') part.pop_back();
  }
  return parts;
}

// Accepts ASCII letters, digits and underscore only; a leading digit is not rejected.
bool stub_is_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

// Tracing "x: number, y?: number;; v: Vec2 -> Vec2": the params are "x: number, y?: number;; v:
// Vec2 " and the results are "Vec2". The ";;" split gives two forms: first x (number) and optional
// y (number), then v (Vec2). The single result has no "name: " prefix, so it is unnamed with type
// Vec2.
Stub_Signature LuaStub_ParseSignature(std::string_view text) {
  Stub_Signature sig;
  std::string_view params = text, results;
  // Only the first "-> " divides parameters from results.
  if (const size_t arrow = text.find("-> "); arrow != std::string_view::npos) {
    params = text.substr(0, arrow);
    results = text.substr(arrow + 3);
  }
  for (const std::string& form : stub_split_outside(params, ";;")) {
    // The form is added before the empty check, so an empty form counts as a zero-parameter form.
    // Since splitting always yields at least one part, forms is never empty, which
    // append_functions relies on.
    std::vector<Stub_Param>& list = sig.forms.emplace_back();
    if (form.empty()) continue;
    for (const std::string& item : stub_split_outside(form, ",")) {
      const size_t colon = item.find(':');
      Stub_Param param;
      // Without a colon, substr takes the whole item as the name and the type becomes "any".
      param.name = item.substr(0, colon);
      param.type = colon == std::string::npos ? "any" : item.substr(colon + 1);
      while (!param.type.empty() && param.type.front() == ' ') param.type.erase(param.type.begin());
      // A trailing "?" on the name marks the parameter optional and is stripped from the name.
      if (param.name.ends_with('?')) {
        param.optional = true;
        param.name.pop_back();
      }
      list.push_back(std::move(param));
    }
  }
  if (!results.empty()) {
    for (const std::string& item : stub_split_outside(results, ",")) {
      // A result is named only when the text before ": " is an identifier. "ok: boolean" gets the
      // name ok, while "fun(a: number): boolean" stays unnamed because "fun(a" is not an
      // identifier.
      const size_t colon = item.find(": ");
      if (colon != std::string::npos && stub_is_identifier(std::string_view(item).substr(0, colon)))
        sig.results.push_back({item.substr(0, colon), item.substr(colon + 2)});
      else
        sig.results.push_back({"", item});
    }
  }
  return sig;
}

namespace {

// Comma-joined names for the "function X(a, b) end" line; optional names appear without "?".
std::string stub_param_list(const std::vector<Stub_Param>& params) {
  std::string out;
  for (const Stub_Param& p : params) out += (out.empty() ? "" : ", ") + p.name;
  return out;
}

// "fun(self: Node, x: number): Vec2" for an ---@overload line.
std::string stub_overload_type(std::string_view self, const std::vector<Stub_Param>& params,
                          const std::vector<Stub_Result>& results) {
  std::string out = "fun(";
  if (!self.empty()) out += "self: " + std::string(self);
  for (const Stub_Param& p : params) {
    // More than the four bytes of "fun(" means something is already written, so a comma is needed.
    if (out.size() > 4) out += ", ";
    out += p.name + (p.optional ? "?" : "") + ": " + p.type;
  }
  out += ")";
  // The first result gets ": " and later ones ", ", giving for example "fun(a: number, b?:
  // string): boolean, string".
  for (size_t i = 0; i < results.size(); ++i) out += (i ? ", " : ": ") + results[i].type;
  return out;
}

// What a call looks like: the required parameters' names.
std::string stub_example_call(std::string_view callee, const std::vector<Stub_Param>& params) {
  // Stops at the first optional parameter, so with x, y? and z the example shows only x; a
  // required parameter after an optional one is left out.
  std::string args;
  for (const Stub_Param& p : params) {
    if (p.optional) break;
    args += (args.empty() ? "" : ", ") + p.name;
  }
  return std::string(callee) + "(" + args + ")";
}

// One annotated function per API row, from its signature row; metamethods
// become a note (they are not called by name). `owner` is the row's owner in
// the signature table, `cls` the class the function is declared on ("" for a
// global function) and `caller` what a script writes before the name.
void append_functions(std::string& out, std::string_view owner, std::string_view cls, std::string_view caller,
                      std::span<const Lua_ApiRow> rows) {
  // Node methods are called with ":" and receive self; every other owner uses ".". This is keyed
  // on owner, not cls.
  const std::string sep = owner == "Node" ? ":" : ".";
  for (const Lua_ApiRow& row : rows) {
    std::string_view name = row.name;
    // Names beginning with "__" get only a note line, because scripts never call them by name.
    if (name.starts_with("__")) {
      out += "--- Metamethod " + std::string(name) + " of " + std::string(cls) + " handles.\n\n";
      continue;
    }
    // For the Tween table, cls is "TweenModule" and caller is "Tween", so declared is
    // "TweenModule.to" and called is "Tween.to". For globals both are empty and both become the
    // bare name.
    const std::string declared = cls.empty() ? std::string(name) : std::string(cls) + sep + std::string(name);
    const std::string called = caller.empty() ? std::string(name) : std::string(caller) + sep + std::string(name);
    const Lua_ApiSignature* row_sig = ScriptApi_Signature(owner, name);
    // With no signature row, a vararg declaration returning any keeps the name known to the
    // language server without typing it.
    if (!row_sig) {
      out += "--- " + declared + ". Example: `" + called + "()`\n";
      out += "---@param ... any\n---@return any\n";
      out += "function " + declared + "(...) end\n\n";
      continue;
    }
    const Stub_Signature sig = LuaStub_ParseSignature(row_sig->signature);
    // Safe because LuaStub_ParseSignature always yields at least one form. The first form becomes
    // the @param lines and the function line.
    const std::vector<Stub_Param>& main = sig.forms.front();
    out += "--- " + std::string(row_sig->doc) + "\n";
    out += "--- Example: `" + stub_example_call(called, main) + "`\n";
    for (const Stub_Param& p : main) out += "---@param " + p.name + (p.optional ? "? " : " ") + p.type + "\n";
    for (const Stub_Result& r : sig.results) out += "---@return " + r.type + (r.name.empty() ? "" : " " + r.name) + "\n";
    for (size_t i = 1; i < sig.forms.size(); ++i)
      out += "---@overload " + stub_overload_type(owner == "Node" ? cls : "", sig.forms[i], sig.results) + "\n";
    out += "function " + declared + "(" + stub_param_list(main) + ") end\n\n";
  }
}

// Names the function signatures use, declared before the modules.
constexpr std::string_view API_ALIASES =
    "--- A built-in shader, or a shader file of the project.\n"
    "---@alias BuiltinShader\n"
    "---| \"builtin:outline\" # An outline around the image\n"
    "---| \"builtin:flash\" # The image flashed towards a colour\n"
    "---| \"builtin:dissolve\" # The image eaten away by noise\n"
    "---| \"builtin:grayscale\" # The image without colour\n"
    "---| \"builtin:pixelate\" # Bigger pixels\n"
    "---| \"builtin:wave\" # A waving distortion\n"
    "---| \"builtin:chromatic\" # Colour channels pulled apart\n"
    "---| \"builtin:crt\" # An old screen\n"
    "---| \"builtin:vignette\" # Darkened edges\n"
    "---| \"builtin:passthrough\" # The image unchanged\n"
    "---| \"\" # No shader\n\n"
    "--- How a node blends with what is drawn under it.\n"
    "---@alias BlendMode \"alpha\"|\"additive\"|\"multiply\"|\"add_colors\"|\"subtract_colors\"|\"premultiplied\"\n\n"
    "--- An easing curve (Tween.to, Tween.ease).\n"
    "---@alias EaseName \"linear\"|\"in_sine\"|\"out_sine\"|\"in_out_sine\"|\"in_quad\"|\"out_quad\"|\"in_out_quad\"|"
    "\"in_cubic\"|\"out_cubic\"|\"in_out_cubic\"|\"in_quart\"|\"out_quart\"|\"in_out_quart\"|\"in_expo\"|\"out_expo\"|"
    "\"in_out_expo\"|\"in_back\"|\"out_back\"|\"in_out_back\"|\"in_elastic\"|\"out_elastic\"|\"in_out_elastic\"|"
    "\"in_bounce\"|\"out_bounce\"|\"in_out_bounce\"|\"constant\"\n\n"
    "--- How Scene.change_scene goes from one scene to the next.\n"
    "---@alias TransitionKind \"fade\"|\"wipe\"|\"wipe_left\"|\"wipe_right\"|\"wipe_up\"|\"wipe_down\"|\"circle\"|\"iris\"\n\n"
    "--- What Save can store: texts, numbers, booleans and tables of them.\n"
    "---@alias SaveValue string|number|boolean|table|nil\n\n"
    "--- A mouse button: its name or its number (0-6).\n"
    "---@alias MouseButton \"LEFT\"|\"RIGHT\"|\"MIDDLE\"|\"SIDE\"|\"EXTRA\"|\"FORWARD\"|\"BACK\"|\"0\"|\"1\"|\"2\"\n\n"
    "--- A mixer bus: the built-in ones or a bus of the project's mixer.\n"
    "---@alias AudioBus \"Master\"|\"Music\"|\"SFX\"|\"master\"|\"music\"|\"sfx\"\n\n"
    "--- An accessibility setting.\n"
    "---@alias AccessibilityKey\n"
    "---| \"ui_scale\" # number: interface scale\n"
    "---| \"colorblind\" # string: \"none\", \"protanopia\", \"deuteranopia\" or \"tritanopia\"\n"
    "---| \"colorblind_strength\" # number: 0..1\n"
    "---| \"colorblind_simulate\" # boolean: show the deficiency instead of correcting it\n"
    "---| \"subtitles\" # boolean: show subtitles\n"
    "---| \"captions\" # boolean: show captions of sounds\n"
    "---| \"subtitle_scale\" # number: subtitle text size\n"
    "---| \"subtitle_background\" # number: subtitle backdrop opacity 0..1\n"
    "---| \"screen_shake\" # number: camera shake strength 0..1\n\n"
    "--- Options of a path search over a walkable grid.\n"
    "---@class NavOptions\n"
    "---@field diagonal boolean? Allow diagonal steps\n"
    "---@field smooth boolean? Cut corners where the way is free\n"
    "---@field walkable_painted boolean? Only painted cells are walkable\n"
    "---@field radius number? Keep this far from walls, in pixels\n\n";

// The event methods, declared in the events section rather than with the
// other node methods.
bool stub_is_event_method(std::string_view name) { return name == "connect" || name == "disconnect" || name == "emit"; }

// Declares the Vec2 class with its operators and methods, Vec3 and Vec4, their constructors as
// typed nil globals, and the Curve and Gradient modules. The name Vec2 serves both as the class
// and as the constructor global.
constexpr std::string_view GLOBALS_TAIL =
    "---@class Vec2\n"
    "---@field x number\n"
    "---@field y number\n"
    "---@operator add(Vec2): Vec2\n"
    "---@operator sub(Vec2): Vec2\n"
    "---@operator mul(number): Vec2\n"
    "---@operator div(number): Vec2\n"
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
    "--- The length. Example: `v:length()`\n"
    "---@return number\n"
    "function Vec2Value:length() end\n"
    "--- The length squared (cheaper than length). Example: `v:length_squared()`\n"
    "---@return number\n"
    "function Vec2Value:length_squared() end\n"
    "--- The point a fraction t of the way to another. Example: `a:lerp(b, 0.5)`\n"
    "---@param other Vec2\n---@param t number\n---@return Vec2\n"
    "function Vec2Value:lerp(other, t) end\n"
    "--- The components as separate values. Example: `local x, y = v:unpack()`\n"
    "---@return number x\n---@return number y\n"
    "function Vec2Value:unpack() end\n"
    "--- A new vector with the same components. Example: `v:copy()`\n"
    "---@return Vec2\n"
    "function Vec2Value:copy() end\n"
    "--- The direction in degrees (0 right, 90 down). Example: `v:angle()`\n"
    "---@return number\n"
    "function Vec2Value:angle() end\n"
    "--- The vector turned by an angle in degrees. Example: `v:rotated(90)`\n"
    "---@param degrees number\n---@return Vec2\n"
    "function Vec2Value:rotated(degrees) end\n"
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
    "Gradient = {}\n\n";

// Returns one Kind_Facts per kind in NODE_TYPES order except "Node", and fills *common with the
// base properties read from a TextureNode sample.
std::vector<Kind_Facts> collect_kinds(std::vector<Stub_Property>* common) {
  std::vector<Kind_Facts> kinds;
  // A hosted game without a window, with one scene to make sample nodes in.
  Game* game = new Game();
  InitializeGame(game);
  // The game's own hook is used when set, otherwise the default; terminate below follows the same
  // pattern.
  GameCreateSceneProc create = game->createScene ? game->createScene : GameCreateScene;
  Scene* scene = create(game, "stubs", true, nullptr);
  ProcessSceneChange(&game->sceneManager, &game->gameContext);
  // Event and property lists are allocated here and released all at once on return, which is why
  // stub_event and stub_property copy into std::string.
  std::pmr::monotonic_buffer_resource memory;
  // If the TextureNode cannot be made, common stays empty and append_properties writes nothing for
  // Node.
  if (Node* sprite = Node_CreateByTypeName(scene, "TextureNode", nullptr)) {
    for (std::string_view name : STUB_COMMON_PROPERTIES) {
      Node_Property prop;
      // Only names Node_BaseProperty recognises are kept, in STUB_COMMON_PROPERTIES order.
      if (Node_BaseProperty(sprite, name, &prop)) common->push_back(stub_property(prop));
    }
  }
  for (const Node_TypeInfo& row : NODE_TYPES) {
    // Node is skipped because its class is declared in NODE_PRELUDE and its properties come from
    // common.
    if (row.name == "Node") continue;
    Kind_Facts facts;
    facts.name = std::string(row.name);
    // A kind whose sample cannot be made is still recorded, with no events or properties, so its
    // class line is still written.
    if (Node* node = Node_CreateByTypeName(scene, row.name, nullptr)) {
      auto events = Node_EventNames(node, &memory);
      // Starting at NODE_EVENT_COUNT skips the events every node shares and keeps only the kind's
      // own.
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
  // Reserving 256 KiB up front limits reallocations while appending; the text may still grow past
  // it.
  out.reserve(256 * 1024);
  out += HEADER;
  out += NODE_PRELUDE;

  // Node kinds.
  for (const Kind_Facts& k : kinds) {
    // For example "---@class TextNode : Node, TextHolder".
    out += "---@class " + k.name + " : Node";
    if (in_list(TEXT_HOLDERS, k.name)) out += ", TextHolder";
    if (in_list(NAV_GRIDS, k.name)) out += ", NavGrid";
    out += "\n";
  }
  out += "\n";

  // Methods every node has.
  std::vector<Lua_ApiRow> nodeMethods, eventMethods;
  // The connect, disconnect and emit rows are held back so they are written after the NodeEvent
  // alias they refer to.
  for (const Lua_ApiRow& row : ScriptApi_NodeMethods())
    (stub_is_event_method(row.name) ? eventMethods : nodeMethods).push_back(row);
  append_functions(out, "Node", "Node", "node", nodeMethods);

  // Events.
  std::vector<std::string> all;
  // raisedBy maps each event to the kinds raising it, in kinds order, and describe holds one
  // description per event. The vector all keeps first-seen order, since the maps iterate sorted.
  std::map<std::string, std::vector<std::string>> raisedBy;
  std::map<std::string, Stub_Event> describe;
  for (const char* name : NODE_EVENT_NAMES) {
    all.emplace_back(name);
    describe[name] = stub_event(Event_Describe(name));
  }
  for (const Kind_Facts& k : kinds)
    for (const Stub_Event& e : k.events) {
      const std::string& name = e.name;
      // When several kinds raise the same event, the first kind's description wins; later kinds
      // only add themselves to raisedBy.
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
    // Events that no kind lists as its own, such as the shared tree events, are marked as raised
    // by every node.
    if (who.empty()) who = "every node";
    // Produces lines like ---| "name" # KindA, KindB (value: arg): description.
    out += "---| \"" + name + "\" # " + who;
    if (!d.argument.empty()) out += " (value: " + d.argument + ")";
    if (!d.description.empty()) out += ": " + stub_one_line(d.description);
    out += "\n";
  }
  out += "\n---@alias NodeTreeEvent";
  // Joins the shared event names into a union, with a space before the first and "|" between the
  // rest.
  for (size_t i = 0; i < NODE_EVENT_COUNT; ++i) out += std::string(i ? "|" : " ") + "\"" + NODE_EVENT_NAMES[i] + "\"";
  out += "\n\n";
  append_functions(out, "Node", "Node", "node", eventMethods);
  // Kinds with their own events get a typed connect that narrows the event names and the source
  // type; the others fall back to Node:connect.
  for (const Kind_Facts& k : kinds) {
    if (k.events.empty()) continue;
    out += "---@alias " + k.name + "Event NodeTreeEvent";
    for (const Stub_Event& e : k.events) out += "|\"" + e.name + "\"";
    out += "|ProjectEvent\n";
    out += "---@param event " + k.name + "Event\n---@param fn fun(value: any, source: " + k.name +
           ")\n---@return integer id\nfunction " + k.name + ":connect(event, fn) end\n\n";
  }

  // Properties.
  append_properties(out, "Node", common);
  // Kinds with no properties produce nothing, thanks to the early return in append_properties.
  for (const Kind_Facts& k : kinds) append_properties(out, k.name, k.props);

  // Modules and their global instances.
  out += API_ALIASES;
  out += "--- A keyboard key by name (case does not matter); digits \"0\"-\"9\" name the number keys.\n";
  out += "---@alias KeyName";
  // Scans key codes 1 to 511; codes with no name are left out of the alias.
  for (int code = 1; code < 512; ++code) {
    const std::string_view key = Input_KeyName(code);
    if (!key.empty()) out += "\n---| \"" + std::string(key) + "\"";
  }
  out += "\n\n";
  // Each table becomes a "<global>Module" class, its functions declared on that class, and the
  // global assigned with that type so calls like Tween.to resolve.
  for (const Lua_ApiTable& table : ScriptApi_Tables()) {
    std::string cls = std::string(table.global) + "Module";
    out += "---@class " + cls + "\nlocal " + cls + " = {}\n\n";
    append_functions(out, table.global, cls, table.global, table.members);
    out += "---@type " + cls + "\n" + table.global + " = " + cls + "\n\n";
  }
  out += GLOBALS_TAIL;
  // "_G" with empty cls and caller declares the global functions under their bare names.
  append_functions(out, "_G", "", "", ScriptApi_GlobalFunctions());

  // Script instances.
  out += "--- What every script instance has.\n---@class ScriptInstanceBase\n";
  out += "---@field node Node The node the script is attached to\n";
  out += "---@field properties table The script's exported property values\n";
  out += "---@field ready fun(self: ScriptInstanceBase)|nil Called once when the node enters the running scene\n";
  out += "---@field update fun(self: ScriptInstanceBase, dt: number)|nil Called every frame\n";
  out += "---@field on_destroy fun(self: ScriptInstanceBase)|nil Called before the node is removed\n";
  // Each event gets an on_<event> callback field, with the parameter named after the event's
  // argument or "value".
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
  // Built on the first call only, with initialisation made thread-safe by the language. Building
  // starts a whole game, so the first call is the costly one. The returned view stays valid for
  // the rest of the process.
  static const std::string text = LuaStub_BuildEngineApi();
  return text;
}
