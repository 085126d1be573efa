// Parameter hints and colour swatches computed from a line: the engine API
// stub's functions and aliases, the document's own functions, masked strings
// and comments, the swatch rules, and the cache following the text and the
// settings.

#include <gtest/gtest.h>

#include <filesystem>

#include "editor/code/code_docs.h"
#include "editor/code/code_history.h"
#include "editor/code/code_inlays.h"
#include "editor/code/lua_project_stub.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "tests/test_dirs.h"

namespace {

// The API stub text includes a module function, a method, a method with two ---@overload forms, a
// varargs function, the alias `Tween = TweenModule`, and a local alias of a name the stub never
// declares.
std::string Stub() {
  return "---@meta\n"
         "function TweenModule.to(node, property, value, duration, ease, options) end\n"
         "function Node:set_position(x, y) end\n"
         "---@param x number\n"
         "---@param y number\n"
         "---@overload fun(self: Node, scale: Vec2)\n"
         "---@overload fun(self: Node, uniform: number)\n"
         "function Node:set_scale(x, y) end\n"
         "function print_all(...) end\n"
         "Tween = TweenModule\n"
         "local Bad = NotModule\n";
}

class CodeInlayHints : public testing::Test {
 protected:
  CodeInlayHints() {
    dir = Test_TempDir("tovek_code_inlay_hints_");
    WriteText((dir / "a.lua").string(), "\n");
    state.projectDir = dir.string();
    // The stub source is swapped before Code_InlayShutdown, so inlay state is rebuilt from this
    // stub rather than an earlier one.
    codeApiStubText = Stub;
    Code_InlayShutdown();
    // The settings are global, so the fixture saves them here and restores them in the destructor.
    saved_hints = GlobalSettings.inlay_hints, saved_swatches = GlobalSettings.color_swatches;
    GlobalSettings.inlay_hints = GlobalSettings.color_swatches = true;
    doc = Editor_OpenScript(&state, "a.lua");
  }
  ~CodeInlayHints() override {
    Code_CloseAll();
    codeApiStubText = nullptr;
    Code_InlayShutdown();
    GlobalSettings.inlay_hints = saved_hints, GlobalSettings.color_swatches = saved_swatches;
    std::filesystem::remove_all(dir);
  }
  // "label@col" per inlay of a line ("#" for a swatch, with its colour).
  std::string Of(int64_t line) {
    std::string out;
    for (const Code_Inlay& in : code_inlays(doc, line)) {
      if (!out.empty()) out += ",";
      if (in.swatch) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "#%.2f/%.2f/%.2f/%.2f@%lld-%lld", in.colour[0], in.colour[1], in.colour[2],
                      in.colour[3], static_cast<long long>(in.col), static_cast<long long>(in.end));
        out += buf;
      } else {
        out += in.label + "@" + std::to_string(in.col);
      }
    }
    return out;
  }
  std::filesystem::path dir;
  EditorState state;
  Code_Doc* doc = nullptr;
  bool saved_hints = true, saved_swatches = true;
};

TEST_F(CodeInlayHints, EachLineGivesItsHintsAndSwatches) {
  ASSERT_NE(doc, nullptr);
  // Hints skip arguments that already spell the parameter name (node, self.x, y). `Tween` resolves
  // through its alias, and move and helper come from the document's own declarations. Colours
  // apply only to colour-like names with 3 or 4 components in range: 255,128,0 scales to
  // 1.00/0.50/0.00, and a missing alpha is 1. Strings and comments are masked, so a "(" in a
  // string hides nothing, and the second table on that line is still found at 26–35.
  struct Case {
    const char* line;
    const char* want;
  } const cases[] = {
      {"Tween.to(node, \"x\", 10, 0.5)", "property:@15,value:@20,duration:@24"},
      {"player:set_position(self.x, y)", ""},
      {"player:set_position(10, 20)", "x:@20,y:@24"},
      {"self:move(1, 2)", "dx:@10,dy:@13"},
      {"-- self:move(1, 2)", ""},
      {"print(\"self:move(1, 2)\")", ""},
      {"self:move(\"a,)\", b)", "dx:@10,dy:@17"},
      {"self:move(f(1, 2), 3)", "dx:@10,dy:@19"},
      {"local function helper(a, b) end", ""},
      {"helper(1,", "a:@7"},
      {"local color = {255, 128, 0}", "#1.00/0.50/0.00/1.00@14-27"},
      {"pos = {255, 128, 0}", ""},
      {"pos = {0.5, 0.5, 0.5}", "#0.50/0.50/0.50/1.00@6-21"},
      {"tint = {1, 1, 1, 0.5}", "#1.00/1.00/1.00/0.50@7-21"},
      {"color = {300, 0, 0}", ""},
      {"color = {1, 2}", ""},
      {"color = {1, 0, 0, 1, 1}", ""},
      {"color = {1, \"(\", 0} rgb = {0, 0, 1}", "#0.00/0.00/1.00/1.00@26-35"},
      // A call names the parameters of the form it uses.
      {"node:set_scale(2)", "uniform:@15"},
      {"node:set_scale(Vec2(1, 2))", "scale:@15"},
      {"node:set_scale(2, 3)", "x:@15,y:@18"},
      {"node:set_scale(s)", ""},  // either form: no hint rather than a wrong one
  };
  // Two declarations come first, so case i is on line i + 2.
  std::string text = "function Player:move(dx, dy) end\nlocal function helper(a, b) end\n";
  for (const Case& c : cases) text += std::string(c.line) + "\n";
  code_replace_text(doc, text);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Of(static_cast<int64_t>(i) + 2), cases[i].want) << cases[i].line;
}

TEST_F(CodeInlayHints, TheEngineStubsOverloadsNameTheirParameters) {
  ASSERT_NE(doc, nullptr);
  // The real engine stub replaces Stub. Shutting down discards what was built from the old stub,
  // so set_position's one-argument form comes from the engine's overloads.
  codeApiStubText = [] { return std::string(LuaStub_EngineApi()); };
  Code_InlayShutdown();
  code_replace_text(doc, "node:set_scale(2)\nnode:set_position(pos)\nnode:set_position(1, 2)\n");
  EXPECT_EQ(Of(0), "uniform:@15");
  EXPECT_EQ(Of(1), "position:@18");
  EXPECT_EQ(Of(2), "x:@18,y:@21");
}

TEST_F(CodeInlayHints, TheCacheFollowsTheTextAndTheSettings) {
  ASSERT_NE(doc, nullptr);
  code_replace_text(doc, "function f(a) end\nf(1)\nlocal color = {1, 0, 0}\n");
  EXPECT_EQ(Of(1), "a:@2");
  code_replace_text(doc, "function f(b) end\nf(1)\nlocal color = {1, 0, 0}\n");
  EXPECT_EQ(Of(1), "b:@2");  // new text: signatures rebuilt
  GlobalSettings.inlay_hints = false;
  EXPECT_EQ(Of(1), "");
  // The swatch still shows with hints off: each setting controls only its own kind of inlay.
  EXPECT_EQ(Of(2), "#1.00/0.00/0.00/1.00@14-23");
  GlobalSettings.color_swatches = false;
  EXPECT_EQ(Of(2), "");
  GlobalSettings.inlay_hints = true;
  EXPECT_EQ(Of(1), "b:@2");
  EXPECT_EQ(Of(99), "");  // outside the document
}

// Edits keep the kept lines and signatures: after each edit every line
// shows what a document computed afresh shows.
TEST_F(CodeInlayHints, EditsGiveWhatAFreshComputationGives) {
  ASSERT_NE(doc, nullptr);
  code_replace_text(doc,
                    "function f(a, b) end\nf(1, 2)\nlocal color = {1, 0, 0}\nf(3, 4)\n"
                    "function g(x) end\ng(5)\nf(6, 7)\n");
  struct Edit {
    const char* what;
    Text_Pos at;
    const char* insert;  // nullptr: delete from `at` to `to`
    Text_Pos to;
  } const edits[] = {
      {"a parameter renamed", {0, 11}, "p", {}},
      {"a line typed into", {1, 0}, " ", {}},
      {"a declaration added above", {0, 0}, "function f(z) end\n", {}},
      {"the first declaration removed", {0, 0}, nullptr, {1, 0}},
      {"a block comment opened", {3, 0}, "--[[\n", {}},
      {"the block comment closed", {6, 0}, "]]\n", {}},
      {"a line joined", {4, 0}, nullptr, {5, 0}},
      {"a method declared", {0, 0}, "function T:g(m, n) end\nself:g(1, 2)\n", {}},
      {"a line broken", {2, 4}, "\n", {}},
  };
  for (const Edit& e : edits) {
    // The last argument, 0, is passed unchanged to every insert and delete.
    if (e.insert) buffer_insert_text(&doc->buffer, e.at.line, e.at.col, e.insert, 0);
    else buffer_delete_range(&doc->buffer, e.at, e.to, 0);
    const int64_t n = buffer_line_count(&doc->buffer);
    std::vector<std::string> kept;
    for (int64_t l = 0; l < n; ++l) kept.push_back(Of(l));
    // Dropping the cache makes the second pass compute each line from scratch. It must match what
    // the incrementally kept cache gave.
    code_inlay_cache_destroy(doc);
    for (int64_t l = 0; l < n; ++l) EXPECT_EQ(kept[static_cast<size_t>(l)], Of(l)) << e.what << ", line " << l;
  }
}

TEST(CodeInlayParams, SplitTrimAndDropEmptyAndVarargs) {
  // Splits on commas, trims spaces, and drops empty entries and "...".
  EXPECT_EQ(parse_params(" a , b,,..., c "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(parse_params("").empty());
}

}  // namespace
