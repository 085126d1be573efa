#pragma once
// Components in the editor: saving a subtree as a component file under the
// project's "components" folder, adding linked instances of a file, opening a
// file as its own document in a scene tab, applying an instance's changes
// back to its file, reverting and unlinking, and instantiating the built-in
// templates. Main thread only.

#include <string>
#include <string_view>

#include <raylib.h>

struct EditorState;
struct Node;
struct Scene;
struct ComponentTemplate;

// Whether the scene is a component document (false for nil or unknown).
bool Editor_IsComponentDoc(const EditorState* state, const Scene* scene);

// Writes the node's subtree (an instance in full) and a line feed to
// "components/<name>.component.json" (the node's name when `name` is empty,
// "/" made "_"), then links the node to it under one undo step "Save as
// component". The project-relative path, or empty on failure (logged).
std::string Editor_SaveComponent(EditorState* state, Node* node, std::string_view name);
// Adds a linked instance of a component file at a world point, beside the
// instance the primary selection lies in (else under it, else under the
// root), uniquely named after the file and selected.
Node* Editor_InstantiateComponentFile(EditorState* state, std::string_view path, Vector2 worldPosition);
// Opens the component file as its own document (or switches to the open
// one), its root selected at the view's origin; nil when it cannot be read.
Scene* Editor_OpenComponent(EditorState* state, std::string_view path);
// Writes an instance's current subtree to its component file and rebuilds
// every instance of it in the loaded scenes; false when nothing was written.
bool Editor_ApplyInstanceToComponent(EditorState* state, Node* node);
// Throws away the overrides of an instance root, or of one node inside it.
Node* Editor_RevertComponent(EditorState* state, Node* node);
// Makes an instance root's nodes ordinary nodes of the scene.
bool Editor_UnlinkComponent(EditorState* state, Node* node);
// Instantiates a built-in template (not linked) under the primary selection.
Node* Component_Instantiate(EditorState* state, const ComponentTemplate* templ, Vector2 worldPosition);
// Saving a component document: its root's one child goes to the component
// file in full, and the other loaded scenes' instances are rebuilt.
bool Component_SaveDocument(EditorState* state, Scene* scene);
// The instance root a node belongs to: the nearest node with a component
// path among the node and its ancestors; nil outside any instance.
Node* Component_InstanceOf(Node* node);
