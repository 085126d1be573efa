#pragma once
// Following a Lua symbol through the language server: Find All References
// lists the places in the command palette, Peek Definition / Peek
// References show them in a popup over the text area.

#include <cstdint>
#include <string>
#include <vector>

struct Code_Doc;
struct EditorState;

struct Code_PeekLocation {
  std::string path;
  int64_t line = 0, character = 0;
  std::string label;  // "name:line  text"
};

struct Code_Peek {
  bool pending = false;
  bool references = false;
  int64_t generation = 0;
  bool open_request = false;
  std::vector<Code_PeekLocation> locations;
  int selected = 0;
  float x = 0, y = 0, width = 0;
  bool scroll_request = false;
  std::string loaded_path;
  std::vector<std::string> loaded_lines;
};

extern Code_Peek peek;

void Code_CmdReferences(Code_Doc* doc);
void Code_CmdPeek(Code_Doc* doc, bool references);

// Frame steps: the References list into the palette, and the peek's result.
void Palette_ShowLocations(EditorState* state);
void Code_PeekUpdate(EditorState* state);

// The popup; inside the text area after its menus.
void Code_PeekRender(EditorState* state);
