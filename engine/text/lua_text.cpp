/*
 * Binds the text, dialogue and line methods of script nodes. Each function reads its node from
 * argument 1 and checks its kind with Node_As; for other kinds it does nothing or gives a neutral
 * result. Text goes to TextNode_SetText, or into a label's or button's text field through a copy
 * in node memory. Dialogue lines are gathered from Lua into owned strings before DialogueNode_Show
 * copies them. Line points are built in an ordinary vector and only then stored, so a failed
 * allocation leaves the old points.
 */
#include "engine/text/lua_text.h"

#include <lua.hpp>

#include <new>
#include <string>
#include <vector>

#include "engine/base/numbers.h"
#include "engine/lua54/lua_args.h"
#include "engine/render/line_node.h"
#include "engine/render/trail_node.h"
#include "engine/script/script_manager.h"
#include "engine/text/dialogue_node.h"
#include "engine/text/text_node.h"
#include "engine/widgets/ui_button_node.h"
#include "engine/widgets/ui_label_node.h"

namespace {

// The `text` field of a label or button; nil for other kinds.
std::string_view* widget_text(Node* node) {
  // Labels are tried before buttons; a node matching neither gives nil, which callers read as
  // having no text field.
  if (auto* label = Node_As<UILabelNode>(node)) return &label->text;
  if (auto* button = Node_As<UIButtonNode>(node)) return &button->text;
  return nullptr;
}

// Null when argument 1 is not a dialogue node; every dialogue binding checks this or passes it on.
DialogueNode* dialogue_arg(lua_State* L) { return Node_As<DialogueNode>(Lua_NodeArg(L, 1)); }

// The context dialogue events are raised with: the script manager's.
GameContext* script_context(lua_State* L) {
  // Null when the state has no script manager, so the dialogue calls then get a null context.
  ScriptManager* manager = ScriptManager_FromState(L);
  return manager ? &manager->context : nullptr;
}

// A field of a line table as text: a string or a number; empty otherwise.
std::string line_field(lua_State* L, int table, const char* key) {
  // lua_getfield pushes the field, nil when absent, and the pop restores the stack. The text is
  // copied into a std::string before the pop, so it outlives the Lua value.
  lua_getfield(L, table, key);
  std::string text(Lua_TextOr(L, -1));
  lua_pop(L, 1);
  return text;
}

// Raw read of the 1-based element. lua_tonumberx gives 0 for a value that is neither a number nor
// a numeric string, so a missing coordinate reads as 0.
float number_at(lua_State* L, int table, int element) {
  lua_rawgeti(L, table, element);
  float v = Float_Narrow(lua_tonumberx(L, -1, nullptr));
  lua_pop(L, 1);
  return v;
}

// Owned copies of one line's strings; Dialogue_Line holds only views, so these must live until
// DialogueNode_Show has copied them.
struct Line_Texts {
  std::string speaker, text, voice;
};

}  // namespace

int lua_text_set_text(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  std::string_view text;
  // With no node, or a non-text argument 2, nothing changes.
  if (!node || !Lua_TextArg(L, 2, &text)) return 0;
  if (auto* t = Node_As<TextNode>(node)) {
    TextNode_SetText(t, text);
  } else if (std::string_view* field = widget_text(node)) {
    // The widget field is only a view, so the text is first copied into node memory. A copy with
    // null data leaves the field's old text in place.
    std::string_view copy = Node_CopyString(node, text);
    if (copy.data()) *field = copy;
  }
  return 0;
}

int lua_text_get_text(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  // Always returns one value: the text of a text node, label or button, else an empty string.
  if (auto* t = Node_As<TextNode>(node)) Lua_PushText(L, t->text);
  else if (std::string_view* field = widget_text(node)) Lua_PushText(L, *field);
  else Lua_PushText(L, {});
  return 1;
}

int lua_text_restart(lua_State* L) {
  if (auto* t = Node_As<TextNode>(Lua_NodeArg(L, 1))) {
    // Only the typewriter state is reset; the text itself stays.
    t->revealed = 0;
    t->revealDone = false;
  }
  return 0;
}

int lua_dialogue_show(lua_State* L) {
  DialogueNode* d = dialogue_arg(L);
  if (!d) return 0;
  // Copies: the Lua texts may be collected while the lines are gathered.
  std::vector<Line_Texts> texts;
  // A table in argument 2 holds one line per array index, either a {speaker, text, voice} table or
  // a plain value taken as the text.
  if (lua_type(L, 2) == LUA_TTABLE) {
    lua_Unsigned count = lua_rawlen(L, 2);
    texts.reserve((size_t)count);
    for (lua_Unsigned i = 1; i <= count; ++i) {
      Line_Texts& line = texts.emplace_back();
      // lua_rawgeti pushes the entry whatever its type, so the pop below balances both branches.
      if (lua_rawgeti(L, 2, (lua_Integer)i) == LUA_TTABLE) {
        int entry = lua_gettop(L);
        line.speaker = line_field(L, entry, "speaker");
        line.text = line_field(L, entry, "text");
        line.voice = line_field(L, entry, "voice");
      } else {
        line.text = Lua_TextOr(L, -1);
      }
      lua_pop(L, 1);
    }
  } else {
    // Otherwise there is a single line: argument 2 is its text, and argument 3, when given, its
    // speaker.
    Line_Texts& line = texts.emplace_back();
    line.text = Lua_TextOr(L, 2);
    if (lua_gettop(L) >= 3) line.speaker = Lua_TextOr(L, 3);
  }
  // Views into texts, which stays alive across the Show call. An empty table gives no lines, which
  // Show treats as closing the dialogue.
  std::vector<Dialogue_Line> lines;
  lines.reserve(texts.size());
  for (const Line_Texts& t : texts) lines.push_back(Dialogue_Line{t.speaker, t.text, t.voice});
  DialogueNode_Show(d, lines);
  return 0;
}

int lua_dialogue_next(lua_State* L) {
  // A null node skips the call; events are raised with the script manager's context.
  if (DialogueNode* d = dialogue_arg(L)) DialogueNode_Advance(d, script_context(L));
  return 0;
}

int lua_dialogue_close(lua_State* L) {
  if (DialogueNode* d = dialogue_arg(L)) DialogueNode_Close(d, script_context(L));
  return 0;
}

int lua_dialogue_is_open(lua_State* L) {
  lua_pushboolean(L, DialogueNode_IsOpen(dialogue_arg(L)));
  return 1;
}

int lua_line_set_points(lua_State* L) {
  auto* line = Node_As<LineNode>(Lua_NodeArg(L, 1));
  if (!line || lua_type(L, 2) != LUA_TTABLE) return 0;
  // Points are gathered in ordinary memory first, so only the final assign can run out of node
  // memory.
  std::vector<Vector2> points((size_t)lua_rawlen(L, 2));
  for (size_t i = 0; i < points.size(); ++i) {
    // An entry that is no table reads as (0, 0), keeping one point per entry.
    if (lua_rawgeti(L, 2, (lua_Integer)i + 1) == LUA_TTABLE) {
      int entry = lua_gettop(L);
      // Elements 1 and 2 are x and y.
      points[i] = Vector2{number_at(L, entry, 1), number_at(L, entry, 2)};
    }
    lua_pop(L, 1);
  }
  try {
    line->points.assign(points.begin(), points.end());
  } catch (const std::bad_alloc&) {
    // out of node memory: the line keeps its old points
  }
  return 0;
}

int lua_line_add_point(lua_State* L) {
  auto* line = Node_As<LineNode>(Lua_NodeArg(L, 1));
  if (!line) return 0;
  // Arguments 2 and 3 are x and y; a non-numeric one gives 0.
  Vector2 p{Float_Narrow(lua_tonumberx(L, 2, nullptr)), Float_Narrow(lua_tonumberx(L, 3, nullptr))};
  try {
    line->points.push_back(p);
  } catch (const std::bad_alloc&) {
    // out of node memory: the line keeps its points
  }
  return 0;
}

int lua_line_clear(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  // A node of either kind loses all its points; any other kind is left alone.
  if (auto* line = Node_As<LineNode>(node)) line->points.clear();
  else if (auto* trail = Node_As<TrailNode>(node)) trail->trail.clear();
  return 0;
}
