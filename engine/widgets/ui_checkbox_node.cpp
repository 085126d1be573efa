/*
 * The check box node: each update flips `checked` on a keyboard confirm or a left click inside its
 * rect, and a right click puts back `defaultChecked`. Render draws the box from the active theme,
 * filled with a tick when checked and outlined when not, followed by the label. Every state change
 * goes through set_checked, which stores the value, then notifies the "value_changed" subject,
 * then calls the optional function pointer. The factory sets the defaults, wires the update,
 * render and destroy hooks and initialises the subject, which the destroy hook releases.
 */
#include "engine/widgets/ui_checkbox_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "ui/font.h"
#include "ui/kit.h"

#include <algorithm>

// The string tags carry per-field metadata, such as the 12 to 40 range on boxSize; onChanged and
// onChangedCallback carry none.
TOVEK_RECORD(UICheckboxNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(checked, R"(gui:"true")"),
             TOVEK_FIELD(defaultChecked, R"(gui:"true")"),
             TOVEK_FIELD(accentColor, R"(gui:"true")"),
             TOVEK_FIELD(boxSize, R"(gui:"true" min:"12" max:"40")"),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""));

namespace {

// The field is written before either listener runs, so both see the new state; the callback is
// passed c->checked, not the argument, so a subscriber that changes the state during notify
// decides what the callback gets.
void set_checked(UICheckboxNode* c, bool checked, GameContext* ctx) {
  c->checked = checked;
  if (c->onChanged.notify) c->onChanged.notify(&c->onChanged, c, EventValue{checked}, ctx);
  if (c->onChangedCallback) c->onChangedCallback(c, c->checked, ctx);
}

}  // namespace

void UICheckboxNode_Update(Node* node, GameContext* ctx, float) {
  auto* c = static_cast<UICheckboxNode*>(node);
  // A disabled box takes no input and keeps its last hovered value.
  if (!c->enabled) return;
  ctx = UI_Context(node, ctx);
  // The keyboard path runs before the pointer checks, so a confirm toggles even when the pointer
  // is blocked or outside; a confirm and a click in the same frame toggle twice and leave the
  // state unchanged.
  if (UI_KeyboardConfirm(c, ctx)) set_checked(c, !c->checked, ctx);
  const Vector2 p = UI_MousePosition(ctx);
  // An open list over the pointer takes it; hovered is cleared so the outline drops its hover
  // colour.
  if (UI_BlockedByOpenList(ctx, c, p)) {
    c->hovered = false;
    return;
  }
  c->hovered = UI_PointerInView(ctx) && UI_PointInRect(p, UI_ElementRect(c));
  if (!c->hovered) return;
  // Marks the mouse as used by the UI for this frame, whether or not a button is pressed.
  UI_ConsumeMouse(ctx);
  // The right-click reset only fires when the state differs from the default, so it raises no
  // event for a box that is already at its default.
  if (UI_IsMousePressed(ctx)) set_checked(c, !c->checked, ctx);
  else if (UI_IsRightMousePressed(ctx) && c->checked != c->defaultChecked) set_checked(c, c->defaultChecked, ctx);
}

void UICheckboxNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* c = static_cast<UICheckboxNode*>(node);
  ui::GetTheme();
  const ui::Theme& theme = ui::activeTheme;
  const Rectangle r = UI_ElementRect(c);
  // An accent colour with alpha 0 means the theme's primary colour.
  const Color accent = c->accentColor.a == 0 ? theme.primaryColor : c->accentColor;
  // A boxSize of zero or below falls back to 14.
  const float b = c->boxSize > 0 ? c->boxSize : 14;
  // The box sits 2 px in from the left edge and is centred vertically: with a row height of 26 and
  // b = 14, its top is 6 px down.
  const Rectangle box{r.x + 2, r.y + (r.height - b) / 2, b, b};
  const float radius = std::min(theme.smallRadius, 3.0f);
  if (c->checked) {
    ui::DrawThemeRect(accent, c->focused ? theme.focusColor : accent, box, radius, c->focused ? 1.5f : 1);
    // The tick's three points are laid out on a 14-unit grid and scaled by k. With b = 28, k = 2,
    // so the tick starts at (6, 14) inside the box and its lines are 3.6 px wide.
    const float k = b / 14;
    const Vector2 a{box.x + 3 * k, box.y + 7 * k}, m{box.x + 5.8f * k, box.y + 10.2f * k},
        e{box.x + 11.2f * k, box.y + 3.8f * k};
    DrawLineEx(a, m, 1.8f * k, WHITE);
    DrawLineEx(m, e, 1.8f * k, WHITE);
  } else {
    // Outline precedence: focus, then hover, then the plain outline.
    const Color outline = c->focused ? theme.focusColor : c->hovered ? theme.outlineHoverColor : theme.outlineColor;
    ui::DrawThemeRect(theme.fieldColor, outline, box, radius, c->focused ? 1.5f : 1);
  }
  // The label starts 8 px right of the box and is 18 px text centred in the row.
  if (!c->label.empty()) ui::DrawTextStr(c->label, r.x + 2 + b + 8, r.y + (r.height - 18) / 2, 18, theme.bodyTextColor);
}

void UICheckboxNode_Destroy(Node* node, GameContext*) {
  DestroySubject(&static_cast<UICheckboxNode*>(node)->onChanged);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_ui_checkbox(Scene* scene, Node* parent) {
  // Default size is 260 by 26. A failed allocation returns null before any field is touched.
  auto* node = UIElement_New<UICheckboxNode>(scene, "Checkbox", WidgetType::Checkbox, Vector2{260, 26});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Checkbox");
  node->checked = false;
  node->defaultChecked = false;
  node->accentColor = Color{59, 130, 246, 255};
  node->boxSize = 14;
  node->update = UICheckboxNode_Update;
  node->render = UICheckboxNode_Render;
  node->onDestroy = UICheckboxNode_Destroy;
  // The subject must be initialised before update can notify it; UICheckboxNode_Destroy releases
  // it.
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_CHECKBOX_KEYWORDS[] = {"uicheckbox"};

}  // namespace

constexpr Node_KindHooks UI_CHECKBOX_NODE_KIND{
    .factory = factory_ui_checkbox,
    .keywords = UI_CHECKBOX_KEYWORDS,
};
