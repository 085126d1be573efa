#pragma once
// The text, dialogue and line methods of `Engine.Node`: the text of text
// nodes, labels and buttons, the lines of a dialogue box, and the points of
// a line or trail. A node of a kind a method does not serve gets the neutral
// result.

struct lua_State;

// node:set_text(text): TextNode, UILabelNode, UIButtonNode; a text node
// types its new text out from the start.
int lua_text_set_text(lua_State* L);
int lua_text_get_text(lua_State* L);
// text:text_restart(): the typewriter starts again.
int lua_text_restart(lua_State* L);
// dialogue:dialogue_show(lines | text, [speaker]): lines are texts or
// {speaker = , text = , voice = } tables.
int lua_dialogue_show(lua_State* L);
int lua_dialogue_next(lua_State* L);
int lua_dialogue_close(lua_State* L);
int lua_dialogue_is_open(lua_State* L);
// line:line_set_points({{x, y}, ...})
int lua_line_set_points(lua_State* L);
int lua_line_add_point(lua_State* L);
// line_clear and trail_clear: the points of a LineNode or the recorded
// ribbon of a TrailNode emptied.
int lua_line_clear(lua_State* L);
