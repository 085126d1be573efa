#pragma once
// The text area's right-click menus: the text menu (items for the node,
// asset file or identifier under the click, then the code commands in
// submenus, each drawn from the action table) and the gutter menu of a Lua
// script's breakpoint margin.

#include <cstdint>
#include <string>

struct Code_Doc;
struct EditorState;

struct Code_Ctx {
  int64_t line = 0, col = 0;
  std::string word, qualified, literal, asset_path;
  bool has_selection = false;
  int64_t gutter_line = 0;  // 1-based
  bool gutter_open = false;
};

extern Code_Ctx codeCtx;

// Fills `codeCtx` for a right click at a text position (moving the caret there
// unless it lies inside a selection).
void code_ctx_at(EditorState* state, Code_Doc* doc, int64_t line, int64_t col);

// Once per frame in the text area: opens the text menu on a right-button
// release over the code (`over_text`), and draws both menus.
void code_context_menus(EditorState* state, Code_Doc* doc, bool over_text);
