#pragma once
// The inspector's "Animation Player" section: the animation shown now and
// the one the game starts with, the player's frame rate, a viewport preview,
// the number of animations and the sprite-sheet slicer that makes more.
// Main thread only.

struct EditorState;
struct Node;

// The rate an animation plays at: its own when above 0, else the player's
// when above 0, else 12.
float AnimPlayer_Rate(float animationFps, float playerFps);
void Inspector_AnimationPlayer(EditorState* state, Node* node);
