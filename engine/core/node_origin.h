#pragma once
// The size in pixels of what a node draws, from which pivots and bounds are
// computed: the editor's pivot moves and a scene file's older "origin" key
// both turn pixels into fractions of it.

#include <raylib.h>

#include "engine/core/game_context.h"

struct Node;

// The kind's `originSize` hook (engine/core/node_registry.h): TextureNode and
// NineSliceNode give their `size`, FrameAnimationNode the texture of frame
// `currentFrame` (modulo the frame count), AnimationPlayerNode the current
// frame of a frame-list animation or a sheet's cell, AsepriteNode its
// document's size, TextNode the extent of its laid-out text. (0, 0) for kinds
// without the hook and for a missing texture or document.
Vector2 Node_OriginSize(Node* node, GameContext* ctx);
