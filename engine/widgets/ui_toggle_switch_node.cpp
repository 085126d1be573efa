/*
 * A two-state switch widget. The factory builds it and sets its hooks. Update turns keyboard and
 * mouse input into state changes through set_active, and Render draws a track, knob and label from
 * active, hovered and focused. Every state change passes through set_active, which is the one
 * place onChange is fired.
 */
#include "engine/widgets/ui_toggle_switch_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "ui/font.h"
#include "ui/kit.h"

TOVEK_RECORD(UIToggleSwitchNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(active, R"(gui:"true")"),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onChange, ""));

namespace {

// Assigns first, then calls onChange with the new value. Every caller in Update really changes the
// value, so onChange fires once per change.
void set_active(UIToggleSwitchNode* t, bool active) {
  t->active = active;
  if (t->onChange) t->onChange(t, active);
}

}  // namespace

void UIToggleSwitchNode_Update(Node* node, GameContext* ctx, float) {
  auto* t = static_cast<UIToggleSwitchNode*>(node);
  if (!t->enabled) return;
  ctx = UI_Context(node, ctx);
  // Keys are read only while focused and not on the frame focus arrives. Left only turns the
  // switch off and Right only turns it on; each does nothing when already there.
  if (t->focused && !t->justFocused) {
    if (UI_IsKeyPressedEnter(ctx) || UI_IsKeyPressedSpace(ctx)) set_active(t, !t->active);
    else if (UI_IsKeyPressedLeft(ctx)) {
      if (t->active) set_active(t, false);
    } else if (UI_IsKeyPressedRight(ctx)) {
      if (!t->active) set_active(t, true);
    }
  }
  // The switch takes the pointer wherever it is: no open-list or view check.
  t->hovered = UI_PointInRect(UI_MousePosition(ctx), UI_ElementRect(t));
  // A press inside the rect flips the state even if a key already flipped it in the same frame.
  if (t->hovered && UI_IsMousePressed(ctx)) set_active(t, !t->active);
}

void UIToggleSwitchNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* t = static_cast<UIToggleSwitchNode*>(node);
  ui::GetTheme();
  const ui::Theme& theme = ui::activeTheme;
  const Rectangle r = UI_ElementRect(t);
  // The 28x16 track sits 2 pixels in and is centred vertically; for a 24-high element it spans r.y
  // + 4 to r.y + 20.
  const Rectangle track{r.x + 2, r.y + (r.height - 16) / 2, 28, 16};
  float knob;
  if (t->active) {
    DrawRectangleRounded(track, 1, 24, t->hovered ? theme.primaryHoverColor : theme.primaryColor);
    if (t->focused) DrawRectangleRoundedLinesEx(track, 1, 24, 1.5f, theme.focusColor);
    // The knob centre is 20 pixels into the track when on and 8 when off; with radius 6 that
    // leaves 2 pixels to each end of the 28-wide track.
    knob = track.x + 20;
  } else {
    DrawRectangleRounded(track, 1, 24, t->focused ? theme.focusColor : theme.outlineColor);
    // The off state is a 1-pixel ring: the outer fill shows around this inset 26x14 fill.
    DrawRectangleRounded(Rectangle{track.x + 1, track.y + 1, 26, 14}, 1, 24,
                         t->hovered ? theme.outlineHoverColor : theme.trackColor);
    knob = track.x + 8;
  }
  DrawCircleSector(Vector2{knob, track.y + 8}, 6, 0, 360, 24, WHITE);
  if (!t->label.empty()) ui::DrawTextStr(t->label, r.x + 38, r.y + (r.height - 18) / 2, 18, theme.bodyTextColor);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_toggleswitch(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIToggleSwitchNode>(scene, "ToggleSwitch", WidgetType::ToggleSwitch, Vector2{140, 24});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Toggle");
  node->active = false;
  node->update = UIToggleSwitchNode_Update;
  node->render = UIToggleSwitchNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_TOGGLE_SWITCH_KEYWORDS[] = {"uitoggleswitch"};

}  // namespace

constexpr Node_KindHooks UI_TOGGLE_SWITCH_NODE_KIND{
    .factory = factory_toggleswitch,
    .keywords = UI_TOGGLE_SWITCH_KEYWORDS,
};
