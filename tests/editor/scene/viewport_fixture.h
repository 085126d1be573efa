#pragma once
// The viewport input fixture with snapping to a 32 grid, 64x64 sprites and
// drags fed as screen points one frame per step.

#include "editor/scene/viewport_tools.h"
#include "engine/core/node_registry.h"
#include "engine/sprites/texture_node.h"
#include "tests/editor/scene/viewport_input_fixture.h"

class ViewportTest : public ViewportInputTest {
 protected:
  void SetUp() override {
    ViewportInputTest::SetUp();
    state.gridSize = 32;
    state.snapToGrid = true;
  }
  // A 64x64 sprite centred on `at`.
  TextureNode* Sprite(const char* name, Vector2 at, RenderLayer layer = RenderLayer::Layer1, Node* parent = nullptr) {
    auto* node = static_cast<TextureNode*>(Node_CreateByTypeName(&scene, "TextureNode", parent));
    Node_SetName(node, name);
    node->size = {64, 64};
    node->pivot = {0.5f, 0.5f};
    node->position = at;
    node->layer = layer;
    return node;
  }
  void Settle() {
    Flush();
    Editor_UpdateTransforms(&state);
  }
  // One frame of the input pass with the mouse at a screen point.
  void Frame(Vector2 screen, bool clicked, bool down, bool shift = false) {
    Viewport_Mouse mouse;
    mouse.delta = {screen.x - last.x, screen.y - last.y};
    mouse.pos = screen;
    mouse.leftClicked = clicked;
    mouse.leftDown = down;
    mouse.shift = shift;
    mouse.alt = holdAlt;
    last = screen;
    Viewport_HandleInput(&state, mouse, nullptr);
  }
  // A left-button drag in screen points, one frame per step.
  void Drag(Vector2 from, Vector2 to, bool shift = false) {
    last = from;
    Frame(from, false, false, shift);
    Frame(from, true, true, shift);
    for (int i = 1; i <= 4; ++i) {
      Frame({from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4}, false, true, shift);
    }
    Frame(to, false, false, shift);
  }

  bool holdAlt = false;  // Alt is held in every frame
};
