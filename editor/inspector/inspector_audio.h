#pragma once
// The inspector's "Audio" section of sound and music nodes: the file under
// the project's "audio" folder, loaded through the hosted game's resource
// manager. Main thread only.

#include <string_view>

struct EditorState;
struct Node;

// Gives back the node's sound or music and, for a non-empty project path,
// loads that file in its place (the node keeps the resolved path either way).
void Audio_SetFile(EditorState* state, Node* node, std::string_view path);
void Inspector_Audio(EditorState* state, Node* node);
