/*
 * Checks the annotation text that LuaStub_EngineApi builds against the engine's node type table,
 * its script API rows and its signature rows. The helpers split the text into lines, find exact
 * lines, and collect the block of "---" annotation lines above a declaration. expect_declared
 * derives the declaration line a signature row should produce and checks its doc and @param lines.
 * The tests cover the header, node classes, event aliases, a one-to-one match between registered
 * functions and signature rows, parameter and return annotations, property docs and event
 * callbacks.
 */
#include "editor/code/lua_project_stub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/node_registry.h"
#include "engine/lua54/script_api.h"

namespace {

// The views point into `text`, so it must outlive them. A final newline adds no empty last line,
// while "a\n\nb" gives "a", "" and "b"; empty text gives no lines.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool has_line(std::string_view text, std::string_view line) {
  for (std::string_view l : lines_of(text))
    if (l == line) return true;
  return false;
}

// The first line starting with `prefix`, "" when none does.
std::string_view line_starting(std::string_view text, std::string_view prefix) {
  for (std::string_view l : lines_of(text))
    if (l.starts_with(prefix)) return l;
  return {};
}

// The parameter names of a signature row's first form: "x: number, y?: T"
// gives "x, y".
std::string first_form_names(std::string_view signature) {
  // The parameters are cut before "-> " (the returns) and before ";;" (further forms). Depth keeps
  // commas inside braces, parentheses, brackets or angle brackets from splitting names, and a name
  // ends at ':' or '?' at depth 0. Blanks are dropped, so "..." stays "..." and an empty list
  // gives "".
  std::string_view params = signature.substr(0, signature.find("-> "));
  params = params.substr(0, params.find(";;"));
  std::string out;
  int depth = 0;
  bool inName = true;
  for (char c : params) {
    if (c == '{' || c == '(' || c == '[' || c == '<') ++depth;
    if (c == '}' || c == ')' || c == ']' || c == '>') --depth;
    if (depth == 0 && c == ',') {
      out += ", ";
      inName = true;
      continue;
    }
    if (depth == 0 && (c == ':' || c == '?')) inName = false;
    if (inName && c != ' ') out += c;
  }
  return out;
}

// The annotation lines right above the declaration line `decl`.
std::vector<std::string_view> annotations_above(std::string_view text, std::string_view decl) {
  // Only the first line equal to `decl` is used. The loop tests j > 0 before decrementing, so it
  // starts at the line above and stops at the first line not starting with "---". Inserting at the
  // front keeps the text's order, and a missing `decl` gives an empty list.
  std::vector<std::string_view> lines = lines_of(text), out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != decl) continue;
    for (size_t j = i; j-- > 0 && lines[j].starts_with("---");) out.insert(out.begin(), lines[j]);
    break;
  }
  return out;
}

// Every function a script can call is declared with the parameters its
// signature row names, never as a bare "(...)" taking anything.
void expect_declared(std::string_view text, std::string_view owner, std::string_view declared,
                     std::string_view name) {
  // An ASSERT in this void helper returns only from the helper. For a row with "x: number, y:
  // number", the line looked for is "function Node:set_position(x, y) end". Above it there must be
  // the "--- " doc line, a "---@param ... " exactly when the names are "...", and one @param line
  // per name, counted as commas plus one (here 2, or 0 for no parameters).
  const Lua_ApiSignature* sig = ScriptApi_Signature(owner, name);
  ASSERT_NE(sig, nullptr) << owner << "." << name << " has no signature row";
  const std::string params = first_form_names(sig->signature);
  const std::string decl = "function " + std::string(declared) + "(" + params + ") end";
  ASSERT_TRUE(has_line(text, decl)) << decl;
  const std::vector<std::string_view> notes = annotations_above(text, decl);
  bool doc = false, anyParam = false;
  size_t paramLines = 0;
  for (std::string_view l : notes) {
    doc = doc || l == "--- " + std::string(sig->doc);
    anyParam = anyParam || l.starts_with("---@param ... ");
    paramLines += l.starts_with("---@param ") ? 1 : 0;
  }
  EXPECT_TRUE(doc) << decl;
  EXPECT_EQ(anyParam, params == "...") << decl;
  EXPECT_EQ(paramLines, params.empty() ? 0u : size_t(std::count(params.begin(), params.end(), ',') + 1)) << decl;
}

}  // namespace

// The same data pointer on a second call shows the text is built once and kept.
TEST(LuaProjectStub, StartsWithTheMetaHeader) {
  const std::string_view text = LuaStub_EngineApi();
  EXPECT_TRUE(text.starts_with("---@meta\n"
                               "--- Lua API Definitions for Tovek\n"
                               "--- Language Server Protocol (LSP) stubs for autocomplete and type checking.\n"));
  // Built once: the same text every call.
  EXPECT_EQ(LuaStub_EngineApi().data(), text.data());
}

// "Node" itself is the base and is skipped. After the prefix, only nothing or a comma may follow,
// so a line whose base name merely starts with "Node" does not pass.
TEST(LuaProjectStub, DeclaresEveryKindOfTheRegistryAsANodeClass) {
  const std::string_view text = LuaStub_EngineApi();
  for (const Node_TypeInfo& row : NODE_TYPES) {
    if (row.name == "Node") continue;
    const std::string prefix = "---@class " + std::string(row.name) + " : Node";
    const std::string_view line = line_starting(text, prefix);
    ASSERT_FALSE(line.empty()) << row.name;
    const std::string_view rest = line.substr(prefix.size());
    EXPECT_TRUE(rest.empty() || rest.starts_with(",")) << line;
  }
}

// A kind with events of its own has exactly one alias line: tree events first, its quoted events
// next, project events last. A kind without such events has no alias line.
TEST(LuaProjectStub, OneEventAliasLinePerKindWithEvents) {
  const std::string_view text = LuaStub_EngineApi();
  struct Case {
    const char* kind;
    const char* line;  // "" when the kind raises no events of its own
  };
  const Case cases[] = {
      {"TimerNode", "---@alias TimerNodeEvent NodeTreeEvent|\"tick\"|\"timeout\"|ProjectEvent"},
      {"UIButtonNode", "---@alias UIButtonNodeEvent NodeTreeEvent|\"clicked\"|ProjectEvent"},
      {"UITextInputNode", "---@alias UITextInputNodeEvent NodeTreeEvent|\"value_changed\"|\"submitted\"|ProjectEvent"},
      {"DialogueNode", "---@alias DialogueNodeEvent NodeTreeEvent|\"line_shown\"|\"finished\"|ProjectEvent"},
      {"CameraNode", ""},
      {"LineNode", ""},
  };
  for (const Case& c : cases) {
    const std::string prefix = std::string("---@alias ") + c.kind + "Event ";
    size_t count = 0;
    for (std::string_view l : lines_of(text)) count += l.starts_with(prefix) ? 1 : 0;
    if (*c.line) {
      EXPECT_EQ(count, 1u) << c.kind;
      EXPECT_TRUE(has_line(text, c.line)) << c.kind;
    } else {
      EXPECT_EQ(count, 0u) << c.kind;
    }
  }
  // The alias of all events has no blank after its name: a plain node finds
  // no kind alias.
  EXPECT_EQ(text.find("---@alias NodeEvent "), std::string_view::npos);
  EXPECT_TRUE(has_line(text, "---@alias NodeEvent"));
  EXPECT_TRUE(has_line(text,
                       "---@alias NodeTreeEvent \"entered_tree\"|\"exited_tree\"|\"child_added\"|\"child_removed\"|"
                       "\"parent_added\"|\"parent_removed\""));
  // Every kind alias line has the shape callers parse: unquoted bounds,
  // quoted events between them.
  for (std::string_view l : lines_of(text)) {
    // Only kind alias lines are picked, found by "Event NodeTreeEvent|", and each must end on the
    // unquoted project bound.
    if (!l.starts_with("---@alias ") || l.find("Event NodeTreeEvent|") == std::string_view::npos) continue;
    EXPECT_TRUE(l.ends_with("|ProjectEvent")) << l;
  }
}

// Keys are "owner.name": node methods under "Node", leaving out "__" metamethods, table members
// under their global, and global functions under "_G". Each signature row must be unique,
// registered and carry a doc, and each registered key must have a row, so the two sets match one
// to one.
TEST(LuaProjectStub, EveryRegisteredFunctionHasItsSignatureRowAndNoOther) {
  std::set<std::string> registered;
  for (const Lua_ApiRow& row : ScriptApi_NodeMethods())
    if (!std::string_view(row.name).starts_with("__")) registered.insert("Node." + std::string(row.name));
  for (const Lua_ApiTable& table : ScriptApi_Tables())
    for (const Lua_ApiRow& row : table.members) registered.insert(std::string(table.global) + "." + row.name);
  for (const Lua_ApiRow& row : ScriptApi_GlobalFunctions()) registered.insert("_G." + std::string(row.name));
  std::set<std::string> described;
  for (const Lua_ApiSignature& sig : ScriptApi_Signatures()) {
    const std::string key = std::string(sig.owner) + "." + sig.name;
    EXPECT_TRUE(described.insert(key).second) << key << " twice";
    EXPECT_TRUE(registered.count(key)) << key << " is not registered";
    EXPECT_NE(std::string_view(sig.doc), "") << key;
  }
  for (const std::string& key : registered) EXPECT_TRUE(described.count(key)) << key << " has no signature row";
}

// Metamethod names must still appear somewhere in the text but are not checked as declarations. A
// table's functions are declared on a "<global>Module" class, and no bare "(...)" form of
// set_position may be left.
TEST(LuaProjectStub, DeclaresEveryFunctionWithItsParameters) {
  const std::string_view text = LuaStub_EngineApi();
  for (const Lua_ApiRow& row : ScriptApi_NodeMethods()) {
    EXPECT_NE(text.find(row.name), std::string_view::npos) << row.name;
    if (std::string_view(row.name).starts_with("__")) continue;
    expect_declared(text, "Node", "Node:" + std::string(row.name), row.name);
  }
  for (const Lua_ApiTable& table : ScriptApi_Tables()) {
    const std::string cls = std::string(table.global) + "Module";
    EXPECT_TRUE(has_line(text, "---@class " + cls)) << cls;
    // The global is the class's table, so a call through it finds the declarations.
    EXPECT_TRUE(has_line(text, std::string(table.global) + " = " + cls)) << table.global;
    for (const Lua_ApiRow& row : table.members) expect_declared(text, table.global, cls + "." + row.name, row.name);
  }
  for (const Lua_ApiRow& row : ScriptApi_GlobalFunctions()) expect_declared(text, "_G", row.name, row.name);
  EXPECT_EQ(text.find("function Node:set_position(...)"), std::string_view::npos);
}

// Further forms become @overload lines, each return value its own @return line, and an optional
// parameter keeps its "?" in the @param name.
TEST(LuaProjectStub, SignaturesBecomeParamsReturnsAndOverloads) {
  const std::string_view text = LuaStub_EngineApi();
  const std::vector<std::string_view> position = annotations_above(text, "function Node:set_position(x, y) end");
  EXPECT_NE(std::find(position.begin(), position.end(), "---@param x number"), position.end());
  EXPECT_NE(std::find(position.begin(), position.end(), "---@overload fun(self: Node, position: Vec2)"), position.end());
  const std::vector<std::string_view> get = annotations_above(text, "function Node:get_position() end");
  EXPECT_NE(std::find(get.begin(), get.end(), "---@return number x"), get.end());
  EXPECT_NE(std::find(get.begin(), get.end(), "---@return number y"), get.end());
  const std::vector<std::string_view> to =
      annotations_above(text, "function TweenModule.to(node, property, target, seconds, ease, options) end");
  EXPECT_NE(std::find(to.begin(), to.end(), "---@param ease? EaseName"), to.end());
  EXPECT_NE(std::find(to.begin(), to.end(), "---@return integer"), to.end());
  EXPECT_TRUE(has_line(text, "--- Example: `Scene.change_scene(name)`"));
  // The names the signatures use are declared.
  for (const char* alias : {"---@alias EaseName ", "---@alias KeyName", "---@alias BlendMode ", "---@alias AudioBus ",
                            "---@alias TransitionKind ", "---@alias SaveValue ", "---@alias MouseButton ",
                            "---@alias AccessibilityKey", "---@alias BuiltinShader", "---@class NavOptions"})
    EXPECT_FALSE(line_starting(text, alias).empty()) << alias;
  EXPECT_TRUE(has_line(text, "---| \"SPACE\""));
}

// Each property becomes a field line, a quoted entry in the kind's property alias, and getter and
// setter overloads typed by name.
TEST(LuaProjectStub, WritesPropertiesWithTheirDocs) {
  const std::string_view text = LuaStub_EngineApi();
  EXPECT_TRUE(has_line(text, "---@field position Vec2 Position relative to the parent, in pixels (+y is down)."));
  EXPECT_TRUE(has_line(text, "---@alias CameraNodeProperty"));
  EXPECT_TRUE(has_line(text, "---| \"isCurrent\" # boolean - The camera the game renders through (one per scene)."));
  EXPECT_TRUE(has_line(text, "---@overload fun(self: CameraNode, name: \"isCurrent\"): boolean"));
  EXPECT_TRUE(has_line(text, "---@overload fun(self: Node, name: \"position\", x: number, y: number)"));
  // Long docs are cut to about 90 bytes with "..."; the alias keeps them whole.
  const std::string origin =
      "Pivot of the drawable as fractions of its size (0.5, 0.5 = centre): the point placed at the position and "
      "turned around.";
  // 87 characters plus "..." keeps the field line at 90, while the alias entry carries the doc
  // whole.
  EXPECT_TRUE(has_line(text, "---@field origin Vec2 " + origin.substr(0, 87) + "...")) << origin.substr(0, 87);
  EXPECT_TRUE(has_line(text, "---| \"origin\" # Vec2 - " + origin));
}

// Each event gets an optional on_<event> callback field on the instance base class; on_timeout may
// carry more specific parameter types than `any`.
TEST(LuaProjectStub, ScriptInstancesGetOneCallbackPerEvent) {
  const std::string_view text = LuaStub_EngineApi();
  EXPECT_TRUE(has_line(text, "---@class ScriptInstanceBase"));
  EXPECT_TRUE(has_line(text, "---@field on_timeout fun(self: ScriptInstanceBase, value: any)|nil") ||
              !line_starting(text, "---@field on_timeout fun(self: ScriptInstanceBase, ").empty());
  EXPECT_FALSE(line_starting(text, "---@field on_clicked ").empty());
  EXPECT_TRUE(has_line(text, "function tr(key, args) end"));
}
