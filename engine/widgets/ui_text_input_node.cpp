/*
 * Runs a single-line text field. Update takes focus from mouse presses, appends printable typed
 * characters and handles Backspace, Escape and Enter. Render draws the label, the box and either
 * the text with a blinking caret or the placeholder. Text is viewed straight from a fixed 256-byte
 * buffer through textLen, and every edit raises "value_changed" with the new text.
 */
#include "engine/widgets/ui_text_input_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_widget_support.h"
#include "ui/font.h"
#include "ui/kit.h"

#include <algorithm>
#include <cstdio>

TOVEK_RECORD(UITextInputNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(placeholder, ""),
             TOVEK_FIELD(labelWidth, R"(gui:"true" min:"0" max:"300")"),
             TOVEK_FIELD(maxLength, R"(gui:"true" min:"1" max:"255")"),
             TOVEK_FIELD(buffer, ""),
             TOVEK_FIELD(textLen, ""),
             TOVEK_FIELD(blinkTimer, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onSubmit, ""));

Rectangle UITextInputNode_BoxRect(const UITextInputNode* field) {
  const Rectangle r = UI_ElementRect(field);
  // An empty label takes no room, so the box starts at the element's left edge.
  const float lw = field->label.empty() ? 0 : field->labelWidth;
  return Rectangle{r.x + lw, r.y + 2, std::max(r.width - lw, 60.0f), r.height - 4};
}

std::string_view UITextInputNode_Text(const UITextInputNode* field) {
  // textLen is clamped to 0..256 so that a bad stored length cannot make the view run past the
  // buffer.
  const auto len = std::clamp<int64_t>(field->textLen, 0, sizeof field->buffer);
  return std::string_view(field->buffer, static_cast<size_t>(len));
}

void UITextInputNode_Backspace(UITextInputNode* field, GameContext* ctx) {
  if (field->textLen < 1) return;
  // The clamp makes a length above 256 drop to 255 rather than stay out of range.
  field->textLen = std::min<int64_t>(field->textLen, sizeof field->buffer) - 1;
  Notify(&field->onChanged, field, EventValue{UITextInputNode_Text(field)}, ctx);
}

void UITextInputNode_Update(Node* node, GameContext* ctx, float dt) {
  auto* field = static_cast<UITextInputNode*>(node);
  if (!field->enabled) return;
  field->blinkTimer += dt;
  const Vector2 p = UI_MousePosition(ctx);
  if (UI_BlockedByOpenList(ctx, field, p)) {
    field->hovered = false;
    return;
  }
  field->hovered = UI_PointerInView(ctx) && UI_PointInRect(p, UITextInputNode_BoxRect(field));
  if (field->hovered) UI_ConsumeMouse(ctx);
  // Any press moves focus to whether the pointer is over the box, so clicking elsewhere drops
  // focus.
  if (UI_IsMousePressed(ctx)) field->focused = field->hovered;
  if (!field->focused) return;
  if (UI_IsKeyPressedEscape(ctx)) {
    field->focused = false;
    return;
  }
  // Enter raises "submitted" with the text before dropping focus; Escape drops focus without
  // raising anything.
  if (UI_IsKeyPressedEnter(ctx)) {
    Notify(&field->onSubmit, field, EventValue{UITextInputNode_Text(field)}, ctx);
    field->focused = false;
    return;
  }
  // Backspace is applied before the typed characters of the same frame.
  if (UI_IsKeyPressedBackspace(ctx)) UITextInputNode_Backspace(field, ctx);
  // The limit is never above 255, so the text always stays within the 256-byte buffer.
  const int64_t limit = std::clamp<int64_t>(field->maxLength, 0, 255);
  for (int c = UI_NextTypedChar(ctx); c != 0; c = UI_NextTypedChar(ctx)) {
    // The whole queue is drained each frame. Non-printable characters, and any characters past the
    // limit, are consumed and discarded.
    if (c < 32 || c > 126 || field->textLen >= limit) continue;
    field->buffer[field->textLen++] = static_cast<char>(c);
    Notify(&field->onChanged, field, EventValue{UITextInputNode_Text(field)}, ctx);
  }
}

void UITextInputNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* field = static_cast<UITextInputNode*>(node);
  ui::GetTheme();
  const ui::Theme& theme = ui::activeTheme;
  const Rectangle r = UI_ElementRect(field);
  if (!field->label.empty()) {
    ui::DrawText(UI_TempCString(field->label), r.x + 2, r.y + (r.height - 18) / 2, 18, Color{215, 220, 230, 255});
  }
  const Rectangle f = UITextInputNode_BoxRect(field);
  ui::DrawThemeRect(field->focused ? theme.fieldFocusedColor : theme.fieldColor,
                    field->hovered || field->focused ? theme.focusColor : theme.outlineColor, f, theme.smallRadius,
                    -1);
  if (field->focused) ui::DrawFocusRing(f);
  // The caret shows for the first half of each second: blinkTimer * 2 is even for 0.0–0.5 and odd
  // for 0.5–1.0.
  const bool caret = field->focused && static_cast<int64_t>(field->blinkTimer * 2) % 2 == 0;
  const float x = f.x + 8, y = f.y + (f.height - 18) / 2;
  const std::string_view text = UITextInputNode_Text(field);
  // An empty field shows only the blinking caret while focused, and otherwise the placeholder.
  if (text.empty()) {
    if (field->focused) {
      if (caret) ui::DrawText("|", x, y, 18, Color{110, 168, 254, 255});
    } else {
      ui::DrawText(UI_TempCString(field->placeholder), x, y, 18, Color{115, 120, 134, 255});
    }
    return;
  }
  char shown[260];
  // 260 bytes hold the longest text, 255 bytes, plus the caret and the terminator.
  std::snprintf(shown, sizeof shown, "%.*s%s", static_cast<int>(text.size()), text.data(), caret ? "|" : "");
  ui::DrawText(shown, x, y, 18, Color{235, 238, 245, 255});
}

void UITextInputNode_Destroy(Node* node, GameContext*) {
  auto* field = static_cast<UITextInputNode*>(node);
  DestroySubject(&field->onChanged);
  DestroySubject(&field->onSubmit);
}

// --- Registry row -------------------------------------------------------------

namespace {

// New fields get a 64-character limit, a 130-pixel label column and copies of their default label
// and placeholder.
Node* factory_textinput(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UITextInputNode>(scene, "TextInput", WidgetType::TextInput, Vector2{360, 28});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Input");
  node->placeholder = Node_CopyString(node, "Enter text...");
  node->labelWidth = 130;
  node->maxLength = 64;
  node->textLen = 0;
  node->update = UITextInputNode_Update;
  node->render = UITextInputNode_Render;
  node->onDestroy = UITextInputNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  EventSubject_Init(&node->onSubmit, node, "submitted");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_TEXT_INPUT_KEYWORDS[] = {"uitextinput"};

}  // namespace

constexpr Node_KindHooks UI_TEXT_INPUT_NODE_KIND{
    .factory = factory_textinput,
    .keywords = UI_TEXT_INPUT_KEYWORDS,
};
