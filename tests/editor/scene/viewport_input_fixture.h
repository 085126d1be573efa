#pragma once
// A scene edited in a viewport of 800 by 600 pixels whose centre (400, 300)
// shows world (0, 0) at zoom 1, driven one input frame at a time.

#include <vector>

#include "editor/scene/viewport_tools.h"
#include "engine/core/node_registry.h"
#include "tests/editor/scene/scene_state_fixture.h"

class ViewportInputTest : public SceneStateTest {
 protected:
  void SetUp() override {
    SceneStateTest::SetUp();
    state.viewportOrigin = {0, 0};
    state.viewportSize = {800, 600};
    state.viewTarget = {0, 0};
    state.viewZoom = 1;
    state.viewHovered = true;
  }
  // The node made the only selection, with the transforms settled.
  void Select(Node* node) {
    Flush();
    Editor_UpdateTransforms(&state);
    state.selection = {node};
    state.selected = node;
  }
  Vector2 Screen(Vector2 world) const { return Viewport_WorldToScreen(&state, world); }
  // One frame with the mouse at a world point; `edit` sets buttons and keys.
  template <typename Edit>
  void At(Vector2 world, Edit edit) {
    Viewport_Mouse mouse;
    mouse.pos = Screen(world);
    mouse.delta = {mouse.pos.x - last.x, mouse.pos.y - last.y};
    last = mouse.pos;
    edit(mouse);
    Viewport_HandleInput(&state, mouse, nullptr);
  }
  void Hover(Vector2 world) {
    At(world, [](Viewport_Mouse&) {});
  }
  void Press(Vector2 world, bool shift = false) {
    At(world, [&](Viewport_Mouse& m) { m.leftClicked = m.leftDown = true, m.shift = shift; });
  }
  void Hold(Vector2 world, bool shift = false) {
    At(world, [&](Viewport_Mouse& m) { m.leftDown = true, m.shift = shift; });
  }
  // A left drag between world points over a few frames, released at the end.
  void DragWorld(Vector2 from, Vector2 to, bool shift = false) {
    Press(from, shift);
    for (int i = 1; i <= 3; ++i) Hold({from.x + (to.x - from.x) * i / 3, from.y + (to.y - from.y) * i / 3}, shift);
    Hover(to);
  }
  size_t UndoSteps() const { return state.history.undoStack.size(); }

  Vector2 last{};
};
