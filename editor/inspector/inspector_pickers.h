#pragma once
// Pickers of the inspector: project files for asset fields, the texture
// folders, and node references relative to the node that owns them. Main
// thread only.

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct EditorState;
struct Node;

// What a picker delivered this frame: `changed` with the new path (empty:
// none). Re-picking the current entry counts as a change.
struct Picked {
  std::string path;
  bool changed = false;
};

// A combo "##<id>" previewing the current file's name ("None" when empty),
// listing "None" (when allowed) and every candidate ("pick:<path>").
Picked asset_picker(std::string_view id, std::string_view current, std::span<const std::string_view> candidates,
                    bool allowNone);
// The path relative to the project folder when it lies inside it (a leading
// "./" dropped); otherwise the path as given.
std::string_view asset_rel_editor(const EditorState* state, std::string_view path);
// The folders below the project's "textures" folder, five levels deep at
// most, sorted.
std::vector<std::string> Editor_ListProjectDirs(const EditorState* state);
// A combo over the scene's nodes (not the root, nor transient ones) storing
// the path from `node`; also takes a node dropped from the scene tree.
Picked node_ref_field(EditorState* state, Node* node, std::string_view id, std::string_view current);
