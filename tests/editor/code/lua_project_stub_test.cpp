#include "editor/code/lua_project_stub.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/node_registry.h"
#include "engine/lua54/script_api.h"

namespace {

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

}  // namespace

TEST(LuaProjectStub, StartsWithTheMetaHeader) {
  const std::string_view text = LuaStub_EngineApi();
  EXPECT_TRUE(text.starts_with("---@meta\n"
                               "--- Lua API Definitions for Tovek\n"
                               "--- Language Server Protocol (LSP) stubs for autocomplete and type checking.\n"));
  // Built once: the same text every call.
  EXPECT_EQ(LuaStub_EngineApi().data(), text.data());
}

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
    if (!l.starts_with("---@alias ") || l.find("Event NodeTreeEvent|") == std::string_view::npos) continue;
    EXPECT_TRUE(l.ends_with("|ProjectEvent")) << l;
  }
}

TEST(LuaProjectStub, NamesEveryTableMemberAndNodeMethod) {
  const std::string_view text = LuaStub_EngineApi();
  for (const Lua_ApiRow& row : ScriptApi_NodeMethods()) {
    EXPECT_NE(text.find(row.name), std::string_view::npos) << row.name;
    if (std::string_view(row.name).starts_with("__")) continue;
    EXPECT_TRUE(has_line(text, "function Node:" + std::string(row.name) + "(...) end")) << row.name;
  }
  for (const Lua_ApiTable& table : ScriptApi_Tables()) {
    const std::string cls = std::string(table.global) + "Module";
    EXPECT_TRUE(has_line(text, "---@class " + cls)) << cls;
    EXPECT_TRUE(has_line(text, std::string(table.global) + " = {}")) << table.global;
    for (const Lua_ApiRow& row : table.members)
      EXPECT_TRUE(has_line(text, "function " + cls + "." + row.name + "(...) end")) << cls << "." << row.name;
  }
}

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
  EXPECT_TRUE(has_line(text, "---@field origin Vec2 " + origin.substr(0, 87) + "...")) << origin.substr(0, 87);
  EXPECT_TRUE(has_line(text, "---| \"origin\" # Vec2 - " + origin));
}

TEST(LuaProjectStub, ScriptInstancesGetOneCallbackPerEvent) {
  const std::string_view text = LuaStub_EngineApi();
  EXPECT_TRUE(has_line(text, "---@class ScriptInstanceBase"));
  EXPECT_TRUE(has_line(text, "---@field on_timeout fun(self: ScriptInstanceBase, value: any)|nil") ||
              !line_starting(text, "---@field on_timeout fun(self: ScriptInstanceBase, ").empty());
  EXPECT_FALSE(line_starting(text, "---@field on_clicked ").empty());
  EXPECT_TRUE(has_line(text, "function tr(key) end"));
}
