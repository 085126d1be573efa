#include "engine/physics/visibility_notifier_node.h"

#include "engine/core/node_manager.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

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

// The outline comes with the visibility subsystem.
void VisibilityNotifierNode_DrawBounds(Node*, GameContext*) {}

// Giving the parent back its state comes with the visibility subsystem.
void VisibilityNotifierNode_Destroy(Node*, GameContext*) {}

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

constexpr std::string_view KIND_KEYWORDS[] = {"visibility", "on screen", "notifier"};

}  // namespace

constexpr Node_KindHooks VISIBILITY_NOTIFIER_NODE_KIND{
    .factory = factory_visibility,
    .keywords = KIND_KEYWORDS,
    .scriptTypeName = "VisibilityNotifierNode",
};
