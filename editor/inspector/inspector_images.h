#pragma once
// The inspector's image and font sections: "Sprite" (a texture node's image
// with its size and a preview), "Texture" (nine-slice and parallax images),
// "Animation" (a frame animation's frames taken from a folder, its rate and
// loop switch) and "Font" (text and dialogue fonts). Main thread only.

#include <raylib.h>

#include <string_view>

struct EditorState;
struct Node;
struct TextureNode;

// Loads the image of a project path into a texture node (filePath, texture
// and size); an empty path clears the node's image.
void Editor_SetTexture(EditorState* state, TextureNode* node, std::string_view path);
// The size of a texture's preview: at most 160 pixels and the available
// width wide, keeping the texture's proportions.
Vector2 Sprite_PreviewSize(Vector2 textureSize, float available);
// Replaces a frame animation's frames by the ".png" files of a project
// folder, in the project file list's order; the old textures are released.
void FrameAnimation_FramesFrom(EditorState* state, Node* node, std::string_view folder);

void Inspector_Sprite(EditorState* state, Node* node);
void Inspector_TexturePath(EditorState* state, Node* node);
void Inspector_FrameAnimation(EditorState* state, Node* node);
void Inspector_Font(EditorState* state, Node* node);
