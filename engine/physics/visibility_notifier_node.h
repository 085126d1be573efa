#pragma once
// The visibility notifier node: reports when its rectangle enters and leaves
// the camera's view, and can pause, disable or remove its parent meanwhile.

#include <cstdint>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/core/node.h"

enum class Visibility_Action : uint8_t { None, Pause_Parent, Disable_Parent, Remove_Parent };
TOVEK_DECLARE_TYPE(Visibility_Action);

struct VisibilityNotifierNode : Node {
  Vector2 size{};     // centred on the node, scaled with it
  float margin = 0;   // the view grows by this much on every side
  Visibility_Action action = Visibility_Action::None;
  bool onScreen = false;
  bool seen = false;     // on screen at least once
  bool checked = false;  // tested at least once
  EventSubject onEntered;  // "screen_entered"
  EventSubject onExited;   // "screen_exited"
};
TOVEK_DECLARE_TYPE(VisibilityNotifierNode);

struct Scene;

// The camera's visible world rectangle: the virtual screen (1280 x 720 when
// unset) seen through the scene's enabled current camera, else (0, 0, w, h).
Rectangle Visibility_ViewRect(Scene* scene, GameContext* ctx);
// Tests every notifier against the view, then raises "screen_entered" and
// "screen_exited" and applies the actions for those that changed.
void Visibility_Update(Scene* scene, GameContext* ctx);

void VisibilityNotifierNode_DrawBounds(Node* node, GameContext* ctx);
void VisibilityNotifierNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks VISIBILITY_NOTIFIER_NODE_KIND;
