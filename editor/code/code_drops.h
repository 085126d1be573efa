#pragma once
// Drops onto a script's text: an asset becomes a quoted path, a call using
// it or a new exported property; an inspector property becomes a
// get_property or set_property call; a scene node becomes a typed reference,
// a node property of the script, or (dropped on a method header) an event
// connection chosen from a menu. A bar marks the drop position while a
// payload hovers. Every insertion is an undoable edit of the document.
// Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Code_Doc;
struct Code_Point;
struct EditorState;
struct Node;

// The drop target of the text area: call right after the area's main item.
void code_drop_target(EditorState* state, Code_Doc* doc, Code_Point mouse);
// The event menu of a node dropped on a method header; each frame after
// code_drop_target.
void Code_NodeDropMenu(EditorState* state, Code_Doc* doc);

// A scene node dropped at `at` outside a properties table and off a method
// header: its reference written as a typed local on a blank line (a name
// that no code of its function and no key of the properties table uses), in
// an assignment with a ---@type line above, or else with an @as cast. A
// reference that reads self.node only goes where self is the script's own
// (a method of its class, or a closure in one); a result that would not
// parse is not written. Whether it was written (else the console says why).
struct Text_Pos;
bool Code_DropNode(EditorState* state, Code_Doc* doc, Text_Pos at, Node* node);
// A scene node dropped in the properties table: a new node property under a
// key the table does not have yet, set on the script's node once the script
// is saved. Whether it was added.
bool code_add_node_property(EditorState* state, Code_Doc* doc, int64_t drop_line, Node* node);

// Inserts text as a new edit group and leaves one caret after it.
void code_insert(Code_Doc* doc, int64_t line, int64_t col, std::string_view text);
// Inserts a snippet of several lines at a position, indented like the line
// (a blank line takes the indentation of the code above it); an empty line
// of the snippet gets the caret, one indent unit deeper.
void code_insert_block(Code_Doc* doc, int64_t line, int64_t col, std::string_view snippet);
// The Lua expression by which the document's script reaches a node: "self.node"
// for its own node (with `allowSelf`), a get_node path from it, or
// Scene.find_node by name when no node of the scene runs the script.
std::string code_node_ref(const EditorState* state, const Code_Doc* doc, const Node* node, bool allowSelf);
// A name in snake case ("PlayerSprite" -> "player_sprite"); empty when it
// has no ASCII letter or digit.
std::string snake_ident(std::string_view name);
// Lua's reserved words, and "self".
bool code_lua_keyword(std::string_view word);
// The indentation for new code on a blank line: that of the code above it,
// one unit deeper when that line opens a block.
std::string code_blank_line_indent(const std::vector<std::string>& lines, int64_t line);
// The table and method a "function T:m(" header line names; empty strings
// for any other line.
std::pair<std::string, std::string> code_method_at(const std::vector<std::string>& lines, int64_t line);
