#include "engine/widgets/ui_volume_fader_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UIVolumeFaderNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(valueDb, R"(gui:"true" min:"-60" max:"6")"),
             TOVEK_FIELD(minDb, R"(gui:"true" min:"-100" max:"0")"),
             TOVEK_FIELD(maxDb, R"(gui:"true" min:"0" max:"24")"),
             TOVEK_FIELD(defaultDb, R"(gui:"true" min:"-60" max:"6")"),
             TOVEK_FIELD(isDragging, ""),
             TOVEK_FIELD(fineMode, ""),
             TOVEK_FIELD(dragStartMouseY, ""),
             TOVEK_FIELD(dragStartValDb, ""),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""),
             TOVEK_FIELD(onChange, ""));

// Input handling comes with the game UI subsystem.
void UIVolumeFaderNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIVolumeFaderNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIVolumeFaderNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_volumefader(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIVolumeFaderNode>(scene, "VolumeFader", WidgetType::VolumeFader, Vector2{96, 320});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Master");
  node->valueDb = 0;
  node->minDb = -60;
  node->maxDb = 6;
  node->defaultDb = 0;
  node->update = UIVolumeFaderNode_Update;
  node->render = UIVolumeFaderNode_Render;
  node->onDestroy = UIVolumeFaderNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uivolumefader"};

}  // namespace

constexpr Node_KindHooks UI_VOLUME_FADER_NODE_KIND{
    .factory = factory_volumefader,
    .keywords = KIND_KEYWORDS,
};
