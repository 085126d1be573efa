/*
 * Radio group widget that keeps one selected index among its options. Every change goes through
 * UIRadioGroupNode_Select, which ignores invalid or repeated indexes and then raises the event and
 * callback. Update, Render and the hit test all share the geometry from
 * UIRadioGroupNode_OptionRect. Update first steps the selection with arrow keys while focused,
 * then hit-tests the pointer against each option for hover and clicks. Render draws a ring per
 * option, a filled dot for the chosen one, and the option text. Destroy frees the options storage
 * and the change event.
 */
#include "engine/widgets/ui_radio_group_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "ui/font.h"
#include "ui/kit.h"

#include <algorithm>

// Each field carries a tag string; selectedIndex and defaultIndex are bounded 0..16 in theirs.
TOVEK_RECORD(UIRadioGroupNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(labelWidth, R"(gui:"true" min:"0" max:"300")"),
             TOVEK_FIELD(options, ""),
             TOVEK_FIELD(selectedIndex, R"(gui:"true" min:"0" max:"16")"),
             TOVEK_FIELD(defaultIndex, R"(gui:"true" min:"0" max:"16")"),
             TOVEK_FIELD(hoveredOption, ""),
             TOVEK_FIELD(horizontal, R"(gui:"true")"),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""));

void UIRadioGroupNode_Select(UIRadioGroupNode* group, int64_t index, GameContext* ctx) {
  if (index < 0 || index >= static_cast<int64_t>(group->options.size()) || index == group->selectedIndex) return;
  group->selectedIndex = index;
  // The event is raised before the callback; both see the new index.
  Notify(&group->onChanged, group, EventValue{index}, ctx);
  if (group->onChangedCallback) group->onChangedCallback(group, group->selectedIndex, ctx);
}

Rectangle UIRadioGroupNode_OptionRect(const UIRadioGroupNode* group, int64_t i) {
  const Rectangle r = UI_ElementRect(group);
  // The label column is reserved only when there is a label, so an unlabelled group starts its
  // options at the left edge.
  const float lw = group->label.empty() ? 0 : group->labelWidth;
  // The options area is never narrower than 60 pixels, even if the label takes most of the
  // element.
  const float a = std::max(r.width - lw, 60.0f);
  // Counts at least one option so the division below is safe when there are none.
  const auto n = static_cast<float>(std::max<size_t>(group->options.size(), 1));
  const auto fi = static_cast<float>(i);
  // Horizontal cells split the area evenly with a 4-pixel gap. With width 360, labelWidth 110 and
  // 3 options, a = 250, each cell starts 83.3 pixels apart and is 79.3 wide.
  if (group->horizontal) return Rectangle{r.x + lw + fi * a / n, r.y + 2, a / n - 4, r.height - 4};
  // Vertical options are 20-pixel rows placed 22 pixels apart from the element's top, beside the
  // label column.
  return Rectangle{r.x + lw, r.y + 22 * fi, a, 20};
}

void UIRadioGroupNode_Update(Node* node, GameContext* ctx, float) {
  auto* group = static_cast<UIRadioGroupNode*>(node);
  if (!group->enabled) return;
  const auto n = static_cast<int64_t>(group->options.size());
  // Keys are read only while focused and not on the focusing frame. n > 0 keeps the modulo below
  // from dividing by zero.
  if (group->focused && !group->justFocused && n > 0) {
    const bool back = group->horizontal ? UI_IsKeyPressedLeft(ctx) : UI_IsKeyPressedUp(ctx);
    // Forward is ignored when back is pressed, so at most one step happens per frame.
    const bool forward = !back && (group->horizontal ? UI_IsKeyPressedRight(ctx) : UI_IsKeyPressedDown(ctx));
    // Wraps around: with 3 options and index 0, (3 + 0 - 1) % 3 = 2 selects the last option.
    if (back) UIRadioGroupNode_Select(group, (n + group->selectedIndex - 1) % n, ctx);
    else if (forward) UIRadioGroupNode_Select(group, (group->selectedIndex + 1) % n, ctx);
  }
  const Vector2 p = UI_MousePosition(ctx);
  // When an open list covers the pointer, hover is cleared and clicks are skipped; keyboard steps
  // above have already run.
  if (UI_BlockedByOpenList(ctx, group, p)) {
    group->hovered = false;
    group->hoveredOption = -1;
    return;
  }
  const bool in_view = UI_PointerInView(ctx);
  group->hovered = in_view && UI_PointInRect(p, UI_ElementRect(group));
  group->hoveredOption = -1;
  // Every option is tested, so hoveredOption ends as the last option under the pointer. Each hit
  // consumes the mouse, and a press on it selects it.
  for (int64_t i = 0; i < static_cast<int64_t>(group->options.size()); ++i) {
    if (!in_view || !UI_PointInRect(p, UIRadioGroupNode_OptionRect(group, i))) continue;
    group->hoveredOption = i;
    UI_ConsumeMouse(ctx);
    if (UI_IsMousePressed(ctx)) UIRadioGroupNode_Select(group, i, ctx);
  }
}

void UIRadioGroupNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* group = static_cast<UIRadioGroupNode*>(node);
  ui::GetTheme();
  const ui::Theme& theme = ui::activeTheme;
  const Rectangle r = UI_ElementRect(group);
  if (!group->label.empty()) ui::DrawTextStr(group->label, r.x + 2, r.y + 4, 18, theme.labelColor);
  for (int64_t i = 0; i < static_cast<int64_t>(group->options.size()); ++i) {
    const Rectangle o = UIRadioGroupNode_OptionRect(group, i);
    const Vector2 c{o.x + 9, o.y + o.height / 2};
    const bool selected = i == group->selectedIndex;
    // Colour priority: focused selection, then selection, then hover, then the plain outline.
    const Color outline = selected && group->focused ? theme.focusColor
                          : selected                 ? theme.primaryColor
                          : i == group->hoveredOption ? theme.outlineHoverColor
                                                      : theme.outlineColor;
    // A 7-pixel ring for every option and a 3.5-pixel dot inside the selected one; the text starts
    // 12 pixels right of the centre.
    DrawCircleSector(c, 7, 0, 360, 24, theme.fieldColor);
    DrawCircleSectorLines(c, 7, 0, 360, 24, outline);
    if (selected) DrawCircleSector(c, 3.5f, 0, 360, 24, theme.primaryColor);
    ui::DrawTextStr(group->options[static_cast<size_t>(i)], c.x + 12, o.y + (o.height - 18) / 2, 18,
                    theme.bodyTextColor);
  }
}

void UIRadioGroupNode_Destroy(Node* node, GameContext*) {
  auto* group = static_cast<UIRadioGroupNode*>(node);
  // Swapping with an empty vector on the same allocator hands the old storage to a temporary that
  // frees it on return, which clear() would not do.
  std::pmr::vector<std::string_view> empty(group->options.get_allocator());
  group->options.swap(empty);
  DestroySubject(&group->onChanged);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_radiogroup(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIRadioGroupNode>(scene, "RadioGroup", WidgetType::RadioGroup, Vector2{360, 82});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Option");
  node->labelWidth = 110;
  // Starts with three options, the first selected and nothing hovered.
  Kind_PushTexts(node, node->options, {"Option A", "Option B", "Option C"});
  node->selectedIndex = 0;
  node->defaultIndex = 0;
  node->hoveredOption = -1;
  node->horizontal = false;
  node->update = UIRadioGroupNode_Update;
  node->render = UIRadioGroupNode_Render;
  node->onDestroy = UIRadioGroupNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_RADIO_GROUP_KEYWORDS[] = {"uiradiogroup"};

}  // namespace

constexpr Node_KindHooks UI_RADIO_GROUP_NODE_KIND{
    .factory = factory_radiogroup,
    .keywords = UI_RADIO_GROUP_KEYWORDS,
};
