/*
 * The button widget's input and drawing. UIButtonNode_Update runs each frame and turns keyboard
 * confirmation or a press-then-release over the button into a click. It sets wasClicked for that
 * frame, raises "clicked" and calls the optional callback, in that order. isPressed carries a held
 * press across frames, and an open list under the pointer cancels both hover and press. Render
 * picks the fill from the press and hover state and draws either a flat captioned block or a
 * rounded box with an icon and text laid out by alignment.
 */
#include "engine/widgets/ui_button_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "ui/font.h"
#include "ui/kit.h"

#include <algorithm>

TOVEK_RECORD(UIButtonNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(text, R"(gui:"true")"),
             TOVEK_FIELD(fontSize, R"(gui:"true" min:"8" max:"48")"),
             TOVEK_FIELD(icon, R"(gui:"true")"),
             TOVEK_FIELD(iconSize, R"(gui:"true" min:"0" max:"64")"),
             TOVEK_FIELD(normalColor, R"(gui:"true")"),
             TOVEK_FIELD(hoverColor, R"(gui:"true")"),
             TOVEK_FIELD(pressedColor, R"(gui:"true")"),
             TOVEK_FIELD(borderColor, R"(gui:"true")"),
             TOVEK_FIELD(textColor, R"(gui:"true")"),
             TOVEK_FIELD(align, R"(gui:"true")"),
             TOVEK_FIELD(isPressed, ""),
             TOVEK_FIELD(wasClicked, ""),
             TOVEK_FIELD(onClick, ""),
             TOVEK_FIELD(onClickCallback, ""));

namespace {

void click(UIButtonNode* b, GameContext* ctx) {
  // Set before the event and callback so their handlers already see the click.
  b->wasClicked = true;
  if (b->onClick.notify) b->onClick.notify(&b->onClick, b, EventValue{true}, ctx);
  if (b->onClickCallback) b->onClickCallback(b, ctx);
}

}  // namespace

void UIButtonNode_Update(Node* node, GameContext* ctx, float) {
  auto* b = static_cast<UIButtonNode*>(node);
  // Cleared each frame, including when disabled, so the flag lasts only for the frame of the
  // click.
  b->wasClicked = false;
  if (!b->enabled) return;
  ctx = UI_Context(node, ctx);
  // Keyboard confirmation is checked before the pointer, so it clicks even when the mouse is
  // blocked.
  if (UI_KeyboardConfirm(b, ctx)) click(b, ctx);
  const Vector2 p = UI_MousePosition(ctx);
  if (UI_BlockedByOpenList(ctx, b, p)) {
    b->hovered = b->isPressed = false;
    return;
  }
  b->hovered = UI_PointerInView(ctx) && UI_PointInRect(p, UI_ElementRect(b));
  if (b->hovered) {
    UI_ConsumeMouse(ctx);
    // A press only begins over the button, but isPressed then holds while the pointer leaves.
    if (UI_IsMousePressed(ctx)) b->isPressed = true;
  }
  if (!b->isPressed) return;
  // Release over the button clicks and release elsewhere cancels; if the mouse is no longer down
  // without a release seen, the press is dropped.
  if (UI_IsMouseReleased(ctx)) {
    b->isPressed = false;
    if (b->hovered) click(b, ctx);
  } else if (!UI_IsMouseDown(ctx)) {
    b->isPressed = false;
  }
}

float UIButtonNode_IconSize(const UIButtonNode* b) {
  // Example: height 36 clamps to 22, height 30 gives 16, and height 20 clamps to 14.
  return b->iconSize > 0 ? b->iconSize : std::clamp(b->size.y - 14, 14.0f, 22.0f);
}

void UIButtonNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* b = static_cast<UIButtonNode*>(node);
  ui::GetTheme();
  const ui::Theme& theme = ui::activeTheme;
  const Rectangle r = UI_ElementRect(b);
  const bool lit = b->isPressed || b->hovered || b->focused;
  const Color fill = b->isPressed ? b->pressedColor : b->hovered ? b->hoverColor : b->normalColor;
  // Lit buttons use a fixed blue outline in place of borderColor.
  const Color outline = lit ? Color{110, 168, 254, 255} : b->borderColor;
  const Rectangle accent{r.x, r.y, r.width, 3};
  // Without an icon the box has square corners, a 3-pixel accent bar along the top when lit, and
  // the text at fontSize with padding.
  if (b->icon == Icon::None) {
    ui::DrawThemeRect(fill, outline, r, -1, -1);
    if (lit) ui::DrawThemeRect(outline, Color{0, 0, 0, 0}, accent, theme.smallRadius, -1);
    if (b->focused) ui::DrawFocusRing(r);
    UI_DrawTextBlock(b->text, r, b->fontSize, 4, 8, b->align, b->textColor);
    return;
  }
  ui::DrawThemeRect(fill, outline, r, theme.cornerRadius, -1);
  if (b->hovered || b->focused) ui::DrawThemeRect(theme.focusColor, Color{0, 0, 0, 0}, accent, theme.smallRadius, -1);
  if (b->focused) ui::DrawFocusRing(r);
  const auto icon = static_cast<ui::Icon>(b->icon);
  const float s = UIButtonNode_IconSize(b);
  const float iw = ui::MeasureIcon(icon, s).x;
  const float tw = b->text.empty() ? 0 : ui::MeasureTextStr(b->text, 18).x;
  // The icon path measures and draws text at 18 px, with an 8-pixel gap after the icon only when
  // there is text. Example: width 200, icon 22, text 60 gives total 90, so centred content starts
  // at r.x + 55.
  const float total = iw + (b->text.empty() ? 0 : 8) + tw;
  const float lx = b->align == TextAlign::Left    ? r.x + 8
                   : b->align == TextAlign::Right ? r.x + r.width - total - 8
                                                  : r.x + (r.width - total) / 2;
  // The icon turns white on hover; the text keeps textColor.
  ui::DrawIcon(icon, b->hovered ? Color{255, 255, 255, 255} : b->textColor, lx, r.y + (r.height - s) / 2, s);
  if (!b->text.empty()) ui::DrawTextStr(b->text, lx + iw + 8, r.y + (r.height - 18) / 2, 18, b->textColor);
}

void UIButtonNode_Destroy(Node* node, GameContext*) { DestroySubject(&static_cast<UIButtonNode*>(node)->onClick); }

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_ui_button(Scene* scene, Node* parent) {
  // New buttons are 200×36, center-aligned, captioned "Button" at 18 px.
  auto* node = UIElement_New<UIButtonNode>(scene, "Button", WidgetType::Button, Vector2{200, 36});
  if (!node) return nullptr;
  node->text = Node_CopyString(node, "Button");
  node->fontSize = 18;
  node->icon = Icon::None;
  node->iconSize = 0;
  node->normalColor = Color{35, 39, 49, 255};
  node->hoverColor = Color{50, 56, 72, 255};
  node->pressedColor = Color{37, 99, 235, 255};
  node->borderColor = Color{75, 83, 102, 255};
  node->textColor = KIND_UI_TEXT;
  node->align = TextAlign::Center;
  node->isPressed = false;
  node->wasClicked = false;
  node->update = UIButtonNode_Update;
  node->render = UIButtonNode_Render;
  node->onDestroy = UIButtonNode_Destroy;
  EventSubject_Init(&node->onClick, node, "clicked");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_BUTTON_KEYWORDS[] = {"uibutton"};

}  // namespace

constexpr Node_KindHooks UI_BUTTON_NODE_KIND{
    .factory = factory_ui_button,
    .keywords = UI_BUTTON_KEYWORDS,
};
