#pragma once
// Small helpers the scene view's tools share: the view's zoom, turning a
// point, the locked and selected state of a node, and ImGui conversions.

#include <algorithm>

#include <imgui.h>
#include <raylib.h>
#include <raymath.h>

#include "editor/shell/editor_state.h"
#include "engine/core/node.h"

// The view's zoom, never zero.
inline float zoom_of(const EditorState* state) { return state->viewZoom > 0.0001f ? state->viewZoom : 1.0f; }
inline ImVec2 im(Vector2 v) { return ImVec2(v.x, v.y); }
inline ImU32 rgba(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }
// Turns a point about the origin by degrees (none for exactly 0).
inline Vector2 rotate_deg(Vector2 p, float degrees) { return degrees == 0 ? p : Vector2Rotate(p, degrees * DEG2RAD); }

// Whether the node or one of its ancestors is locked in the editor.
inline bool locked(const Node* node) {
  for (const Node* at = node; at; at = at->parent) {
    if (at->editorLocked) return true;
  }
  return false;
}

inline bool is_selected(const EditorState* state, const Node* node) {
  return node == state->selected ||
         std::find(state->selection.begin(), state->selection.end(), node) != state->selection.end();
}
