#include "engine/widgets/ui_volume_meter_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UIVolumeMeterNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(levelL, R"(gui:"true" min:"-60" max:"3")"),
             TOVEK_FIELD(levelR, R"(gui:"true" min:"-120" max:"3")"),
             TOVEK_FIELD(minDb, R"(gui:"true" min:"-100" max:"0")"),
             TOVEK_FIELD(maxDb, R"(gui:"true" min:"0" max:"12")"),
             TOVEK_FIELD(orientation, R"(gui:"true")"),
             TOVEK_FIELD(state, ""),
             TOVEK_FIELD(userData, ""));

// Input handling comes with the game UI subsystem.
void UIVolumeMeterNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIVolumeMeterNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIVolumeMeterNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_volumemeter(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIVolumeMeterNode>(scene, "VolumeMeter", WidgetType::VolumeMeter, Vector2{120, 320});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "VU");
  node->levelL = -60;
  node->levelR = -120;
  node->minDb = -60;
  node->maxDb = 3;
  node->orientation = MeterOrientation::Vertical;
  node->update = UIVolumeMeterNode_Update;
  node->render = UIVolumeMeterNode_Render;
  node->onDestroy = UIVolumeMeterNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uivolumemeter"};

}  // namespace

constexpr Node_KindHooks UI_VOLUME_METER_NODE_KIND{
    .factory = factory_volumemeter,
    .keywords = KIND_KEYWORDS,
};
