#pragma once
// The engine API annotation text (engine_api.lua) for the Lua language server:
// node kind classes, events, properties and functions generated from the
// engine's own tables, around hand-written prose.

#include <string>
#include <string_view>
#include <vector>

// The engine API stub, built on first use and kept for the process.
std::string_view LuaStub_EngineApi();

// Builds the text afresh (LuaStub_EngineApi keeps the first result).
std::string LuaStub_BuildEngineApi();

// The plugin API stub (editor_api.lua): the globals of a plugin's Lua state.
std::string_view LuaStub_EditorApi();

// A signature row of the engine API (script_api.h gives the grammar) read
// back: its forms of parameters and its results.
struct Stub_Param {
  std::string name, type;
  bool optional = false;
};
struct Stub_Result {
  std::string name, type;  // name may be empty
};
struct Stub_Signature {
  std::vector<std::vector<Stub_Param>> forms;  // at least one
  std::vector<Stub_Result> results;
};
Stub_Signature LuaStub_ParseSignature(std::string_view text);
