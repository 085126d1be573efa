#include "engine/text/dialogue_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_ENUM(Dialogue_Mode, TOVEK_MEMBER(Dialogue_Mode, Box), TOVEK_MEMBER(Dialogue_Mode, Subtitles))

TOVEK_RECORD(DialogueNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(font, R"(gui:"true")"),
             TOVEK_FIELD(fontSize, R"(gui:"true" min:"8" max:"96")"),
             TOVEK_FIELD(textColor, R"(gui:"true")"),
             TOVEK_FIELD(speakerColor, R"(gui:"true")"),
             TOVEK_FIELD(panelColor, R"(gui:"true")"),
             TOVEK_FIELD(borderColor, R"(gui:"true")"),
             TOVEK_FIELD(padding, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(revealSpeed, R"(gui:"true" min:"0" max:"500")"),
             TOVEK_FIELD(advanceAction, R"(gui:"true")"),
             TOVEK_FIELD(localized, R"(gui:"true")"),
             TOVEK_FIELD(mode, R"(gui:"true")"),
             TOVEK_FIELD(lines, ""),
             TOVEK_FIELD(current, ""),
             TOVEK_FIELD(revealed, ""),
             TOVEK_FIELD(lineDone, ""),
             TOVEK_FIELD(time, ""),
             TOVEK_FIELD(started, ""),
             TOVEK_FIELD(lineTime, ""),
             TOVEK_FIELD(subId, ""),
             TOVEK_FIELD(voice, ""),
             TOVEK_FIELD(voiceSound, ""),
             TOVEK_FIELD(onLineShown, ""),
             TOVEK_FIELD(onFinished, ""));

// Revealing and advancing lines come with the dialogue subsystem.
void DialogueNode_Update(Node*, GameContext*, float) {}

// Drawing the box comes with the dialogue subsystem.
void DialogueNode_Render(Node*, GameContext*) {}

// Stopping the voice and removing the subtitle come with the dialogue subsystem.
void DialogueNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_dialogue(Scene* scene, Node* parent) {
  auto* node = UIElement_New<DialogueNode>(scene, "Dialogue", WidgetType::Label, Vector2{900, 170});
  if (!node) return nullptr;
  node->position = Vector2{190, 520};
  node->fontSize = 24;
  node->textColor = KIND_UI_TEXT;
  node->speakerColor = Color{250, 204, 21, 255};
  node->panelColor = Color{15, 18, 28, 230};
  node->borderColor = Color{92, 141, 255, 255};
  node->padding = 20;
  node->revealSpeed = 40;
  node->advanceAction = Node_CopyString(node, "confirm");
  node->mode = Dialogue_Mode::Box;
  node->current = -1;
  node->update = DialogueNode_Update;
  node->render = DialogueNode_Render;
  node->onDestroy = DialogueNode_Destroy;
  EventSubject_Init(&node->onLineShown, node, "line_shown");
  EventSubject_Init(&node->onFinished, node, "finished");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"dialogue", "dialoguebox"};

}  // namespace

constexpr Node_KindHooks DIALOGUE_NODE_KIND{
    .factory = factory_dialogue,
    .keywords = KIND_KEYWORDS,
    .scriptTypeName = "DialogueNode",
};
