#pragma once
// The code editor's Lua snippets: a trigger word typed alone at the start
// of a line expands with Tab into its body, adapted to the script's class
// name and the line's indentation, with tab stops to step through.

#include <cstdint>
#include <string>
#include <string_view>

struct Code_Doc;

struct Code_Snippet {
  const char* trigger;
  const char* description;
  const char* body;
};

inline constexpr Code_Snippet CODE_SNIPPETS[] = {
    {"ready", "ready(): runs once, when the node enters the game", "function $CLASS:ready()\n\t$0\nend"},
    {"update", "update(dt): runs every frame", "---@param dt number\nfunction $CLASS:update(dt)\n\t$0\nend"},
    {"connect", "Connect a node's event to a function",
     "${1:self.node}:connect(\"${2:timeout}\", function(value, source)\n\t$0\nend)"},
    {"properties", "Inspector properties table",
     "$CLASS.properties = {\n\t${1:speed} = { type = \"${2:float}\", default = ${3:100} },$0\n}"},
    {"tween", "Animate a property over time",
     "Tween.to(${1:self.node}, \"${2:position}\", ${3:{0, 0}}, ${4:0.5}, \"${5:out_quad}\")$0"},
    {"on", "on_<event>: an event of this script's node", "function $CLASS:on_${1:body_entered}(${2:other})\n\t$0\nend"},
    {"method", "A method of this script", "function $CLASS:${1:name}(${2})\n\t$0\nend"},
};

struct Code_SnippetWord {
  int64_t start = 0;
  const Code_Snippet* snippet = nullptr;  // none when the caret follows no trigger
};

// The snippet whose trigger the single caret has just typed at a line start.
Code_SnippetWord code_snippet_word(const Code_Doc* doc);

// The class a script returns: the identifier after its last "return " line.
std::string script_class_of(const Code_Doc* doc);

// Expands the trigger before the caret; false when there is none.
bool Code_ExpandSnippet(Code_Doc* doc);
