/*
 * Implements the visibility notifier. After the update walk, a service recomputes global positions
 * and runs Visibility_Update, which tests each notifier's scaled rectangle against the camera view
 * grown by its margin. Changes are collected first and applied after the walk over the notifiers
 * list has ended, so handlers and parent removals run only afterwards. apply_change updates
 * onScreen, seen and checked, then raises "screen_entered" or "screen_exited" or acts on the
 * parent according to its action.
 */
#include "engine/physics/visibility_notifier_node.h"

#include <algorithm>
#include <cmath>
#include <memory_resource>
#include <vector>

#include "engine/base/arena.h"
#include "engine/core/game_api.h"
#include "engine/core/node_manager.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/render/camera_node.h"
#include "engine/render/render_kinds.h"
#include "engine/core/services.h"

TOVEK_ENUM(Visibility_Action, TOVEK_MEMBER(Visibility_Action, None), TOVEK_MEMBER(Visibility_Action, Pause_Parent),
           TOVEK_MEMBER(Visibility_Action, Disable_Parent), TOVEK_MEMBER(Visibility_Action, Remove_Parent))

TOVEK_RECORD(VisibilityNotifierNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(size, R"(gui:"true" min:"1" max:"4096")"),
             TOVEK_FIELD(margin, R"(gui:"true" min:"0" max:"1024")"),
             TOVEK_FIELD(action, R"(gui:"true")"),
             TOVEK_FIELD(onScreen, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(seen, ""),
             TOVEK_FIELD(checked, ""),
             TOVEK_FIELD(onEntered, ""),
             TOVEK_FIELD(onExited, ""));

// The node managers keep these nodes in a list of their own.
static const bool visibility_notifier_node_listed =
    (NodeManager_RegisterListKind(TypeId_Of<VisibilityNotifierNode>(), NodeManager_List::Notifiers), true);

namespace {

// A visibility result waiting to be applied.
struct Visibility_Change {
  VisibilityNotifierNode* notifier;
  bool visible;
};

// The notifier's rectangle: `size` times its absolute scale, centred on it.
Rectangle notifier_rect(const VisibilityNotifierNode* n) {
  // For example, size (64, 64) with scale (-2, 1) at (100, 100) gives the rectangle (36, 68, 128,
  // 64).
  float w = n->size.x * std::fabs(n->globalScale.x), h = n->size.y * std::fabs(n->globalScale.y);
  return Rectangle{n->globalPosition.x - w / 2, n->globalPosition.y - h / 2, w, h};
}

// Touching edges count as overlap.
bool overlaps(Rectangle a, Rectangle b) {
  // For example, a rectangle ending at x = 100 and another starting at x = 100 overlap.
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

void raise(EventSubject* subject, Node* owner, GameContext* ctx) { Notify(subject, owner, EventValue{}, ctx); }

void apply_change(Scene* scene, VisibilityNotifierNode* n, bool visible, GameContext* ctx) {
  // Because `previous` is the old checked flag, a notifier first found off screen raises no
  // "screen_exited".
  bool previous = n->checked;
  n->checked = true;
  n->onScreen = visible;
  if (visible) n->seen = true;
  Node* parent = n->parent;
  // A notifier with no parent, or with the root as its parent, only raises events; the actions are
  // skipped.
  bool plain = !parent || parent == scene->rootNode;
  // Leaving the screen after being seen removes the parent instead of raising "screen_exited". A
  // parent that is already being removed is not removed again.
  if (!plain && n->action == Visibility_Action::Remove_Parent) {
    if (visible) {
      raise(&n->onEntered, n, ctx);
    } else if (n->seen) {
      if (!parent->removing) {
        if (scene->removeNode) scene->removeNode(scene, parent);
        else SceneRemoveNode(scene, parent);
      }
    } else if (previous) {
      raise(&n->onExited, n, ctx);
    }
    return;
  }
  // These follow every change, so coming back on screen undoes them.
  if (!plain && n->action == Visibility_Action::Disable_Parent) parent->enabled = visible;
  if (!plain && n->action == Visibility_Action::Pause_Parent) parent->paused = !visible;
  if (visible) raise(&n->onEntered, n, ctx);
  else if (previous) raise(&n->onExited, n, ctx);
}

}  // namespace

// The one place the pass learns what the camera shows: the view drawing
// builds, with the camera's shake scaled by the player's screen-shake setting.
Rectangle Visibility_ViewRect(Scene* scene, GameContext* ctx) {
  Game* game = ctx ? ctx->game : nullptr;
  Vector2 size = Game_VirtualSize(game);
  Render_Camera camera;
  // Without a scene or a camera, the view is the virtual size placed at the origin.
  if (!scene || !Render_SceneCamera(scene, size, &camera)) return Rectangle{0, 0, size.x, size.y};
  // The drawn view already scales the shake by the player's setting.
  return camera.visible;
}

void Visibility_Update(Scene* scene, GameContext* ctx) {
  if (!scene || !scene->manager || scene->manager->notifiers.empty()) return;
  Rectangle view = Visibility_ViewRect(scene, ctx);
  std::pmr::vector<Visibility_Change> changes(Temp_Allocator());
  for (Node* node : scene->manager->notifiers) {
    auto* n = static_cast<VisibilityNotifierNode*>(node);
    if (n->removing) continue;
    // For example, a view of (0, 0, 1280, 720) with margin 32 grows to (-32, -32, 1344, 784).
    Rectangle grown{view.x - n->margin, view.y - n->margin, view.width + 2 * n->margin, view.height + 2 * n->margin};
    bool visible = overlaps(notifier_rect(n), grown);
    // A notifier that was never checked is always recorded, so it gets its first result.
    if (n->checked && visible == n->onScreen) continue;
    changes.push_back(Visibility_Change{n, visible});
  }
  for (const Visibility_Change& change : changes) {
    // An earlier change in this pass may have removed this notifier, for example along with a
    // removed parent.
    if (!Node_IsAlive(change.notifier) || change.notifier->removing) continue;
    apply_change(scene, change.notifier, change.visible, ctx);
  }
}

void VisibilityNotifierNode_DrawBounds(Node* node, GameContext*) {
  auto* n = static_cast<VisibilityNotifierNode*>(node);
  // The outline is drawn with alpha 200 on screen and 90 off screen.
  DrawRectangleLinesEx(notifier_rect(n), 1, n->onScreen ? Color{250, 204, 21, 200} : Color{250, 204, 21, 90});
}

void VisibilityNotifierNode_Destroy(Node* node, GameContext*) {
  auto* n = static_cast<VisibilityNotifierNode*>(node);
  DestroySubject(&n->onEntered);
  DestroySubject(&n->onExited);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_visibility(Scene* scene, Node* parent) {
  auto* node = Kind_New<VisibilityNotifierNode>(scene, "VisibilityNotifier");
  if (!node) return nullptr;
  node->size = Vector2{64, 64};
  node->renderable = true;
  node->drawBounds = VisibilityNotifierNode_DrawBounds;
  node->onDestroy = VisibilityNotifierNode_Destroy;
  EventSubject_Init(&node->onEntered, node, "screen_entered");
  EventSubject_Init(&node->onExited, node, "screen_exited");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view VISIBILITY_NOTIFIER_KEYWORDS[] = {"visibility", "on screen", "notifier"};

}  // namespace

constexpr Node_KindHooks VISIBILITY_NOTIFIER_NODE_KIND{
    .factory = factory_visibility,
    .keywords = VISIBILITY_NOTIFIER_KEYWORDS,
    .scriptTypeName = "VisibilityNotifierNode",
};

// The notifiers see the positions the update walk left.
const Engine_Service VISIBILITY_SERVICE{
    .name = "visibility",
    .afterTree =
        [](Scene* scene, GameContext* ctx, float) {
          // Global positions are recomputed from the root with zero offset, unit scale and no
          // rotation. This way, moves made during the update walk are tested in the same frame.
          if (scene->manager->notifiers.empty()) return;
          Node_SetGlobalPositions(scene->rootNode, Vector2{0, 0}, Vector2{1, 1}, 0);
          Visibility_Update(scene, ctx);
        },
};
