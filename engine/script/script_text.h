#pragma once
// Reading the shape of a game script's text: the class table it returns and
// where one of the class's methods is written. Game scripts end with a line
// "return <Class>" and write methods as "function Class:name(...)" or
// "function Class.name(...)" closed by "end"; a method whose name is not a Lua
// name is written Class["name"] = function(...).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The class a script returns: the rest of the last line whose trimmed text
// begins with "return " and is longer than 6 bytes, trimmed. Empty when there
// is no such line or the name is not made of ASCII letters, digits and "_"
// only ("return {").
std::string Script_ClassName(std::string_view text);

// Whether the text can stand as a Lua name: ASCII letters, digits and "_",
// not beginning with a digit, and not a Lua keyword.
bool Script_IsLuaName(std::string_view text);

struct Script_Method {
  bool found = false;
  int64_t first = 0;  // line of the "function" header (0-based)
  int64_t last = 0;   // line of its closing "end", or the text's last line
  bool emptyBody = false;  // only blank and comment lines between the two
};

// The line that opens a method's definition: "function Class:name(params)",
// or Class["name"] = function(self, params) when the name is not a Lua name.
std::string Script_MethodHeader(std::string_view klass, std::string_view method, std::string_view params);

// The method names a script file defines: from each trimmed line
// "function X:name(" or "function X.name(", the name. The file is read again
// only when its modification time changed since the last call for the path;
// a file that cannot be read gives none.
const std::vector<std::string>& Script_ListMethodsInFile(const std::string& path);

// Finds the first definition of `method` on `klass` (on any class when `klass`
// is empty) in the lines of a script
// (without line breaks). Its end is found by counting the Lua block keywords
// from the header on, so nested blocks, comments and strings do not end it.
Script_Method Script_FindMethod(std::span<const std::string> lines, std::string_view klass, std::string_view method);

// Whether `text` compiles as a Lua chunk (it is parsed, not run). On failure
// `error` (when given) gets the compiler's message.
bool Script_Parses(std::string_view text, std::string* error = nullptr);

// Whether two texts compile to the same code: both parse and their stripped
// bytecode (no line numbers, not even where a function begins and ends, and
// no names of locals) is byte for byte the same.
bool Script_SameCode(std::string_view a, std::string_view b);

// Whether `b` is `a` with the name `from` renamed `to` and nothing else that
// runs changed: a local renamed (the same code, where locals have no names,
// so one renamed into another variable's name, or a global's, shows as other
// code), or a global or field renamed everywhere (the same code once each
// string constant of `a` that is `from` is read as `to`).
bool Script_SameCodeRenamed(std::string_view a, std::string_view b, std::string_view from, std::string_view to);
