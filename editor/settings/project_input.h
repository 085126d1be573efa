#pragma once
// The Project tab's Input page: the project's input actions and, for the
// selected one, its bindings with their prompt images and a key capture.

#include <string>

#include <imgui.h>

struct EditorState;

void project_input(EditorState* state);
// What the key capture makes of a GUI key: the raylib key code to bind, 0
// for Escape (the capture ends), -1 for a key it passes over.
int input_capture_code(ImGuiKey key);
// Adds an action to the working copy unless the trimmed name is empty or
// another action has it in any letter case; true when added.
bool input_add_action(const std::string& name);
