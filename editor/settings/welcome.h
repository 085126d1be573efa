#pragma once
// The Welcome window: recent projects, the Open Project dialog, first-steps
// tips and a new project from a template under a chosen name and folder.

#include <map>
#include <string>

#include <raylib.h>

struct EditorState;

struct Welcome_State {
  Texture2D logo{};
  bool open = false;
  bool started = false;
  std::string selected;  // the chosen template's name; empty: the first
  std::map<std::string, Texture2D> previews;
  char name[128] = {};
  char location[512] = {};
};
extern Welcome_State welcome;

// Shows the window; fills an empty name ("My Game") and location (the
// remembered projects folder, else the parent of the project folder).
void Welcome_Open(EditorState* state);
// Draws the window; the first call opens it when show_welcome is on and no
// test script runs.
void Welcome_Render(EditorState* state);
// Unloads the logo and the preview textures.
void Welcome_Shutdown();
// The project folder Create makes: the trimmed location joined with the
// trimmed name whose spaces became "_".
std::string welcome_target(const char* location, const char* name);
// Create: makes the project from the current template, then switches to it;
// a failure is logged and keeps the window open.
bool welcome_create(EditorState* state);
