#pragma once
// The inspector's "Script" section: attaching, replacing, opening and
// detaching a node's Lua script, and one row per property the script
// exports, grouped, documented and resettable. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

struct EditorState;
struct Node;
struct ScriptInstance;
struct ScriptProperty;
struct ScriptValue;

// The module property `name` of the instance's script, or nil when the
// module is not loaded or does not declare it.
const ScriptProperty* Script_PropInfo(const EditorState* state, const ScriptInstance* instance, std::string_view name);
// The "---" comment lines directly above the property's line in the
// script's ".properties = {" table, joined by spaces; empty when none.
std::string Script_PropComment(std::string_view source, std::string_view name);
// Whether two values are equal in the field of their kind (a NaN never is).
bool script_value_equal(const ScriptValue& a, const ScriptValue& b);
// The value as script source text.
std::string script_value_lua(const ScriptValue& value);
// The text of a script file, read again only when its modification time
// changed; empty when it cannot be read.
const std::string& Script_CachedText(const std::string& path);
// The same with a version that differs for every text read (0: none), for
// callers that keep answers about the text.
struct Script_Text {
  std::string text;
  uint64_t version = 0;
};
const Script_Text& Script_CachedScript(const std::string& path);
void inspector_script(EditorState* state, Node* node);
