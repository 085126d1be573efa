// Focus for the game UI: the gamepad's navigation pulses, the per-frame
// navigation step (click, Tab, arrows and pad) and the open drop-down list,
// which is handled ahead of it and drawn above every layer.

#include <algorithm>
#include <cmath>

#include <raylib.h>
#include <rlgl.h>

#include "engine/base/arena.h"
#include "engine/core/game.h"
#include "engine/input/input.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/input/input_device.h"
#include "engine/widgets/ui_dropdown_node.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_radio_group_node.h"
#include "engine/widgets/ui_tab_container_node.h"
#include "engine/core/services.h"
#include "ui/font.h"

// Gives the scene's UI widgets keyboard, pointer and gamepad focus, and runs the one open
// drop-down list the game keeps in activeDropdown. Each frame the widgets service polls the pad
// into uiPad, then lets the open list take its keys and pointer, then runs the navigation step.
// The navigation step clears justFocused, focuses by click, then handles Tab or else the arrows
// and pad. Focus is held in each element's focused flag, and UI_SetFocus rewrites that flag on
// every listed widget. The list's rectangle and LIST_ROW are shared by hit testing and drawing, so
// the hovered row is the drawn row.
UI_PadState uiPad;

// --- Gamepad ----------------------------------------------------------------------

namespace {

// Whether a held direction fires in this poll: at once, again after the
// repeat delay, then at every repeat interval.
bool direction_pulse(float* timer, bool held, float dt) {
  // Releasing the direction resets the timer, so the next press fires again at once.
  if (!held) {
    *timer = 0;
    return false;
  }
  const float prev = *timer;
  *timer = prev + dt;
  // A timer of zero marks the first poll of a hold.
  if (prev == 0) return true;
  // Between the first pulse and the repeat delay nothing fires.
  if (*timer < UI_PAD_REPEAT_DELAY) return false;
  const auto index = [](float t) {
    return t < UI_PAD_REPEAT_DELAY ? -1 : (int64_t)((t - UI_PAD_REPEAT_DELAY) / UI_PAD_REPEAT_INTERVAL);
  };
  // A pulse fires when the poll crosses into a new repeat slot. With dt 0.25 the timers read 0.25,
  // 0.5 and 0.75, and the slots are -1, 0 and 2, so each of these polls fires once. Two intervals
  // passed in one poll still give only one pulse.
  return index(*timer) != index(prev);
}

}  // namespace

// Marking the pad polled lets UI_UpdateFocusNavigation skip a second poll in the same frame. The
// pulses are cleared first, so every early return leaves no pad input for this frame.
void UI_PollGamepad(GameContext* ctx, float dt) {
  uiPad.polled = true;
  uiPad.confirm = uiPad.up = uiPad.down = uiPad.left = uiPad.right = false;
  Game* game = ctx ? ctx->game : nullptr;
  InputDevice* device = Input_Device();
  // Without a game or a ready window the hold timers are left as they were.
  if (!game || !device->WindowReady()) return;
  const InputSystem* input = &game->input;
  const int pad = input->gamepadIndex;
  // A pad index outside 0 to 3, or a disconnected pad, resets the timers and the confirm edge, so
  // a reconnected pad starts from a fresh press.
  if (pad < 0 || pad > 3 || !Input_PadConnected(input, pad)) {
    std::fill(std::begin(uiPad.holdTime), std::end(uiPad.holdTime), 0.0f);
    uiPad.confirmHeld = false;
    return;
  }
  const Sim_Pad& sim = input->pads.sim[pad];
  // An active simulated pad replaces the device for both buttons and axes.
  const auto button = [&](int b) { return sim.active ? sim.buttons[b] : device->GamepadButtonDown(pad, b); };
  const auto axis = [&](int a) { return sim.active ? sim.axes[a] : device->GamepadAxis(pad, a); };
  // A stick past half deflection counts like the matching d-pad button; negative y is up.
  const float x = axis(GAMEPAD_AXIS_LEFT_X), y = axis(GAMEPAD_AXIS_LEFT_Y);
  const bool held[4] = {
      button(GAMEPAD_BUTTON_LEFT_FACE_UP) || y < -0.5f,
      button(GAMEPAD_BUTTON_LEFT_FACE_DOWN) || y > 0.5f,
      button(GAMEPAD_BUTTON_LEFT_FACE_LEFT) || x < -0.5f,
      button(GAMEPAD_BUTTON_LEFT_FACE_RIGHT) || x > 0.5f,
  };
  bool* pulses[4] = {&uiPad.up, &uiPad.down, &uiPad.left, &uiPad.right};
  for (int i = 0; i < 4; ++i) *pulses[i] = direction_pulse(&uiPad.holdTime[i], held[i], dt);
  const bool confirm = button(GAMEPAD_BUTTON_RIGHT_FACE_DOWN);
  // Confirm fires only on the press edge: down at this poll but not at the previous one.
  uiPad.confirm = confirm && !uiPad.confirmHeld;
  uiPad.confirmHeld = confirm;
}

// --- Focus ------------------------------------------------------------------------

bool UI_IsFocusable(WidgetType type) {
  // Only these eleven kinds take focus; labels, panels, lists, meters and the other kinds never
  // do.
  switch (type) {
    case WidgetType::TabContainer:
    case WidgetType::Button:
    case WidgetType::Slider:
    case WidgetType::Checkbox:
    case WidgetType::ToggleSwitch:
    case WidgetType::Knob:
    case WidgetType::TextInput:
    case WidgetType::Dropdown:
    case WidgetType::RadioGroup:
    case WidgetType::TreeView:
    case WidgetType::ListView:
      return true;
    default:
      return false;
  }
}

namespace {

// The walk is pre-order, so an element is added before its descendants. A disabled node prunes its
// whole subtree, even its focusable children.
void collect_focusables(Scene* scene, Node* node, std::pmr::vector<Node*>* list) {
  if (!node || !node->enabled) return;
  if (UIElement* e = UI_ElementOf(node); e && UI_IsFocusable(e->widgetType)) list->push_back(node);
  for (Node* child : node->children) collect_focusables(scene, child, list);
}

}  // namespace

void UI_CollectFocusableElementsRec(Scene* scene, Node* node, std::pmr::vector<Node*>* list) {
  if (!node || !node->enabled) return;
  // A scene without widgets has nothing to walk for.
  if (scene && scene->manager && scene->manager->widgets.empty() && scene->manager->addition.empty()) return;
  collect_focusables(scene, node, list);
}

namespace {

// Every UI node of the scene with a widget type, in the manager's order. The
// scene lists its element nodes apart, so a scene of many other nodes costs
// nothing here.
template <typename Visit>
void for_each_widget(Scene* scene, Visit visit) {
  if (!scene || !scene->manager || scene->manager->widgets.empty()) return;
  const std::vector<Node*>& listed = scene->manager->widgets;
  // The copy is sorted, not the manager's own list, so the widgets' listed order stays as it was.
  std::pmr::vector<Node*> widgets(listed.begin(), listed.end(), Temp_Allocator());
  std::sort(widgets.begin(), widgets.end(), [](const Node* a, const Node* b) { return a->managerIndex < b->managerIndex; });
  for (Node* node : widgets) {
    UIElement* e = UI_ElementOf(node);
    if (e && e->widgetType != WidgetType::None) visit(e);
  }
}

// With several focused widgets, the one with the lowest managerIndex is returned; null when none
// is focused.
UIElement* first_focused(Scene* scene) {
  UIElement* found = nullptr;
  for_each_widget(scene, [&](UIElement* e) {
    if (!found && e->focused) found = e;
  });
  return found;
}

enum Direction { Up, Down, Left, Right };

// Whether the focused widget handles the arrow itself.
bool keeps_direction(const UIElement* e, Direction d) {
  const bool vertical = d == Up || d == Down;
  // While the focused widget keeps a direction, that arrow works the widget and never moves focus.
  // A horizontal slider keeps Left and Right, so Up and Down still leave it. An open drop-down
  // keeps only Up and Down, and a tree view keeps all four.
  switch (e->widgetType) {
    case WidgetType::TabContainer:
      return static_cast<const UITabContainerNode*>(e)->tabDirection == TabDirection::Horizontal ? !vertical
                                                                                                 : vertical;
    case WidgetType::Slider:
    case WidgetType::ToggleSwitch:
    case WidgetType::Knob:
      return !vertical;
    case WidgetType::Dropdown:
      return vertical && static_cast<const UIDropdownNode*>(e)->isOpen;
    case WidgetType::RadioGroup:
      return static_cast<const UIRadioGroupNode*>(e)->horizontal ? !vertical : vertical;
    case WidgetType::TreeView:
      return true;
    case WidgetType::ListView:
      return vertical;
    default:
      return false;
  }
}

Vector2 centre(Rectangle r) { return Vector2{r.x + r.width / 2, r.y + r.height / 2}; }

// The element the arrow moves to from element `c`: the nearest in the
// direction, perpendicular distance weighing 2.5 times, overlap helping.
size_t spatial_target(const std::pmr::vector<Node*>& list, size_t c, Direction d) {
  // A candidate's centre must lie more than one unit past c's centre in the direction, and
  // zero-size elements are skipped. The score is perpendicular*2.5 + along - overlap/2. From
  // (0,0,100,20) going Down, (0,40,100,20) scores 40 - 100/2 = -10, while (200,30,100,20) scores
  // 200*2.5 + 30 = 530. If no candidate qualifies, c itself is returned.
  const Rectangle from = UI_ElementRect(static_cast<UIElement*>(list[c]));
  const Vector2 fc = centre(from);
  const bool vertical = d == Up || d == Down;
  float best = 1e9f;
  size_t target = c;
  for (size_t j = 0; j < list.size(); ++j) {
    if (j == c) continue;
    const Rectangle r = UI_ElementRect(static_cast<UIElement*>(list[j]));
    if (!(r.width > 0 && r.height > 0)) continue;
    const Vector2 rc = centre(r);
    const float dx = rc.x - fc.x, dy = rc.y - fc.y;
    const bool candidate = (d == Up && dy < -1) || (d == Down && dy > 1) || (d == Left && dx < -1) ||
                           (d == Right && dx > 1);
    if (!candidate) continue;
    const float p = vertical ? std::fabs(dy) : std::fabs(dx);
    const float q = vertical ? std::fabs(dx) : std::fabs(dy);
    float o = vertical ? std::min(from.x + from.width, r.x + r.width) - std::max(from.x, r.x)
                       : std::min(from.y + from.height, r.y + r.height) - std::max(from.y, r.y);
    if (o < 0) o = 0;
    const float score = q * 2.5f + p - o / 2;
    if (score < best) {
      best = score;
      target = j;
    }
  }
  return target;
}

// In pre-order a focusable ancestor is tested before its children, so where both hold the point
// the ancestor wins. Each node unscales the pointer through its own UI scale. A click on no
// element leaves focus as it is.
void focus_by_pointer(Scene* scene, GameContext* ctx, const std::pmr::vector<Node*>& list) {
  const Vector2 p = UI_PointerInGame(ctx);
  for (Node* node : list) {
    if (UI_PointInRect(UI_UnscalePoint(node, p), UI_ElementRect(static_cast<UIElement*>(node)))) {
      UI_SetFocus(scene, node);
      return;
    }
  }
}

// Tab moves past the first focused element and wraps around. With three elements, forward from
// index 2 goes to 0, and Shift+Tab from 0 goes to (3+0-1)%3 = 2. With nothing focused, Tab starts
// at the first element and Shift+Tab at the last.
void focus_by_tab(Scene* scene, GameContext* ctx, const std::pmr::vector<Node*>& list) {
  if (list.empty()) return;
  const size_t n = list.size();
  const bool backwards = UI_IsShiftDown(ctx);
  size_t target = backwards ? n - 1 : 0;
  for (size_t i = 0; i < n; ++i) {
    if (!static_cast<UIElement*>(list[i])->focused) continue;
    target = backwards ? (n + i - 1) % n : (i + 1) % n;
    break;
  }
  UI_SetFocus(scene, list[target]);
}

void focus_by_arrow(Scene* scene, GameContext* ctx, std::pmr::vector<Node*>& list) {
  Direction d;
  // Only one arrow is taken per frame, in the order Up, Down, Left, Right.
  if (UI_IsKeyPressedUp(ctx)) d = Up;
  else if (UI_IsKeyPressedDown(ctx)) d = Down;
  else if (UI_IsKeyPressedLeft(ctx)) d = Left;
  else if (UI_IsKeyPressedRight(ctx)) d = Right;
  else return;
  // This check comes before the collection, so a widget that keeps the arrow costs no tree walk.
  if (UIElement* focused = first_focused(scene); focused && keeps_direction(focused, d)) return;
  UI_CollectFocusableElementsRec(scene, scene->rootNode, &list);
  if (list.empty()) return;
  // When several elements are focused, the loop leaves c on the last one.
  size_t c = list.size();  // none focused
  for (size_t i = 0; i < list.size(); ++i) {
    if (static_cast<UIElement*>(list[i])->focused) c = i;
  }
  // With nothing focused, or a single element, the first element in pre-order gets focus.
  const size_t target = list.size() == 1 || c == list.size() ? 0 : spatial_target(list, c, d);
  UI_SetFocus(scene, list[target]);
}

}  // namespace

// A target that is not a listed widget, such as null, unfocuses every widget. Refocusing the
// widget that already has focus does not mark justFocused.
void UI_SetFocus(Scene* scene, Node* target) {
  for_each_widget(scene, [&](UIElement* e) {
    const bool focus = e == target;
    if (focus && !e->focused) e->justFocused = true;
    e->focused = focus;
  });
}

void UI_UpdateFocusNavigation(Scene* scene, GameContext* ctx) {
  if (!scene || !scene->manager) return;
  // The widgets service has normally polled already; this poll, using raylib's frame time, serves
  // callers that run the step on their own.
  if (!uiPad.polled) UI_PollGamepad(ctx, GetFrameTime());
  // Resetting the flag makes the next frame poll again.
  uiPad.polled = false;
  // Order does not matter here: the listed widgets as they stand.
  for (Node* node : scene->manager->widgets) {
    if (UIElement* e = UI_ElementOf(node)) e->justFocused = false;
  }
  Game* game = ctx ? ctx->game : nullptr;
  std::pmr::vector<Node*> list(Temp_Allocator());
  // While a drop-down list is open, the click belongs to the list, so click focus is skipped.
  if (UI_IsMousePressed(ctx) && !(game && game->activeDropdown)) {
    UI_CollectFocusableElementsRec(scene, scene->rootNode, &list);
    focus_by_pointer(scene, ctx, list);
    // The list is cleared so the Tab or arrow path can refill it from the tree.
    list.clear();
  }
  if (UI_IsKeyPressedTab(ctx)) {
    UI_CollectFocusableElementsRec(scene, scene->rootNode, &list);
    focus_by_tab(scene, ctx, list);
    // A Tab frame ends here, so an arrow pressed in the same frame moves nothing.
    return;
  }
  focus_by_arrow(scene, ctx, list);
}

// --- The open drop-down list -----------------------------------------------------

namespace {

// LIST_ROW is the height of each list row, shared by the list rectangle, the row hit test and the
// drawing.
constexpr float LIST_ROW = 24;

// With an empty label the list lines up with the box's left edge.
float label_column(const UIDropdownNode* d) { return d->label.empty() ? 0 : d->labelWidth; }

// The game's open list; a list whose node has gone is forgotten.
UIDropdownNode* open_dropdown(Game* game) {
  if (!game || !game->activeDropdown) return nullptr;
  auto* d = static_cast<UIDropdownNode*>(game->activeDropdown);
  // A node that is no longer alive clears activeDropdown, so later frames do not keep a pointer to
  // it.
  if (Node_IsAlive(d)) return d;
  game->activeDropdown = nullptr;
  return nullptr;
}

void close_list(Game* game, UIDropdownNode* d) {
  d->isOpen = false;
  game->activeDropdown = nullptr;
}

// Selects the row (when it is another) and closes the list.
void choose(Game* game, UIDropdownNode* d, int64_t row, GameContext* ctx) {
  UIDropdownNode_Select(d, row, ctx);
  d->justOpenedFrame = true;
  close_list(game, d);
}

}  // namespace

void UIDropdownNode_Select(UIDropdownNode* d, int64_t index, GameContext* ctx) {
  // selectedIndex is stored before the event and the callback, so both already see the new index.
  if (!d || index < 0 || index >= (int64_t)d->items.size() || index == d->selectedIndex) return;
  d->selectedIndex = index;
  const EventValue value = index;
  if (d->onChanged.notify) d->onChanged.notify(&d->onChanged, d, value, ctx);
  if (d->onChangedCallback) d->onChangedCallback(d, d->selectedIndex, ctx);
}

Rectangle UI_DropdownListRect(const UIDropdownNode* d) {
  const Rectangle box = UI_ElementRect(d);
  const float lw = label_column(d);
  // For a box of (100,50,200,30) with a 60-wide label column and 3 items, the list is
  // (160,80,140,76): it sits directly under the box, with 24 per row plus 4 for padding. The width
  // never drops below 80.
  return Rectangle{box.x + lw, box.y + box.height, std::max(box.width - lw, 80.0f),
                   (float)d->items.size() * LIST_ROW + 4};
}

Rectangle UI_DropdownBoxRect(const UIDropdownNode* d) {
  const Rectangle box = UI_ElementRect(d);
  const float lw = label_column(d);
  // The same column as the list, inset 2 at the top and bottom: (160,52,140,26) in the example
  // above.
  return Rectangle{box.x + lw, box.y + 2, std::max(box.width - lw, 80.0f), box.height - 4};
}

bool UI_BlockedByOpenList(GameContext* ctx, const Node* self, Vector2 p) {
  const UIDropdownNode* d = open_dropdown(ctx ? ctx->game : nullptr);
  // The list a node opened itself never blocks that node's own pointer.
  return d && d != self && d->isOpen && UI_PointInRect(p, UI_DropdownListRect(d));
}

void UI_UpdateOpenDropdown(GameContext* ctx) {
  Game* game = ctx ? ctx->game : nullptr;
  UIDropdownNode* d = open_dropdown(game);
  // A frozen game leaves the list exactly as it is, open or not.
  if (!d || game->frozen) return;
  // A list already closed, or its widget disabled, is simply forgotten.
  if (!d->isOpen || !d->enabled) {
    game->activeDropdown = nullptr;
    return;
  }
  const int64_t count = (int64_t)d->items.size();
  // Up and Down keep the hover within 0 to count-1. With no items, Down gives -1, which Enter and
  // Space ignore.
  if (UI_IsKeyPressedUp(ctx)) d->hoveredItemIndex = std::max<int64_t>(0, d->hoveredItemIndex - 1);
  else if (UI_IsKeyPressedDown(ctx)) d->hoveredItemIndex = std::min(d->hoveredItemIndex + 1, count - 1);
  if ((UI_IsKeyPressedEnter(ctx) || UI_IsKeyPressedSpace(ctx)) && d->hoveredItemIndex >= 0) {
    choose(game, d, d->hoveredItemIndex, ctx);
    return;
  }
  if (UI_IsKeyPressedEscape(ctx)) {
    close_list(game, d);
    return;
  }
  // The pointer is unscaled through the drop-down's own UI scale, like the list drawn under
  // UI_BeginScaled.
  const Vector2 p = UI_UnscalePoint(d, UI_PointerInGame(ctx));
  const Rectangle list = UI_DropdownListRect(d);
  if (UI_PointInRect(p, list)) {
    UI_ConsumeMouse(ctx);
    // Rows start below a 2-unit pad. A list at y 80 with the pointer at y 131 gives (131-82)/24 =
    // 2.04, which is row 2. trunc rounds the top pad toward zero into row 0, and the bottom pad
    // yields a row at count, which is ignored.
    const int64_t row = (int64_t)std::trunc((p.y - (list.y + 2)) / LIST_ROW);
    if (row >= 0 && row < count) {
      d->hoveredItemIndex = row;
      if (UI_IsMousePressed(ctx)) choose(game, d, row, ctx);
    }
    // Returning here keeps a click inside the list from reaching the close check below.
    return;
  }
  // A click on the drop-down's own box is left to the widget's own update.
  if (UI_IsMousePressed(ctx) && !UI_PointInRect(p, UI_DropdownBoxRect(d))) close_list(game, d);
}

void UI_DrawOpenDropdown(GameContext* ctx) {
  UIDropdownNode* d = open_dropdown(ctx ? ctx->game : nullptr);
  if (!d || !d->isOpen || !d->enabled || !IsWindowReady()) return;
  // The list is drawn under the drop-down's UI scale, so it lines up with the scaled box.
  const bool scaled = UI_BeginScaled(d);
  const Rectangle list = UI_DropdownListRect(d);
  DrawRectangleRec(list, Color{22, 24, 30, 252});
  DrawRectangleLinesEx(list, 1, Color{110, 168, 254, 255});
  for (size_t i = 0; i < d->items.size(); ++i) {
    const Rectangle row{list.x + 2, list.y + 2 + LIST_ROW * (float)i, list.width - 4, LIST_ROW};
    // The hover highlight wins over the selected one on the same row.
    if ((int64_t)i == d->hoveredItemIndex) DrawRectangleRec(row, Color{59, 130, 246, 200});
    else if ((int64_t)i == d->selectedIndex) DrawRectangleRec(row, Color{37, 99, 235, 90});
    ui::DrawText(std::string(d->items[i]).c_str(), list.x + 10, row.y + 4.5f, 15, Color{238, 240, 246, 255});
  }
  // The matrix is popped only when UI_BeginScaled pushed one.
  if (scaled) rlPopMatrix();
}

// The game UI reads the pad first, so that the open drop-down list and then
// focus navigation see the same pulses; widgets read input in the walk. The
// open list is drawn over the scene.
const Engine_Service WIDGETS_SERVICE{
    .name = "widgets",
    .shutdown = [](Game*) { uiPad = UI_PadState{}; },
    .beforeTree =
        [](Scene* scene, GameContext* ctx, float dt) {
          // Polling here marks the pad polled, so the navigation step below does not poll a second
          // time with raylib's frame time.
          UI_PollGamepad(ctx, dt);
          UI_UpdateOpenDropdown(ctx);
          UI_UpdateFocusNavigation(scene, ctx);
        },
    .drawOver = UI_DrawOpenDropdown,
};
