#pragma once
// The base of every game UI widget kind (and of the dialogue box): the widget
// type, its size and the pointer and focus state. Also the enumerations the
// widget kinds share.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/kind_support.h"
#include "engine/core/node.h"

enum class WidgetType : int64_t {
  None,
  Panel,
  VerticalContainer,
  HorizontalContainer,
  GridContainer,
  TabContainer,
  TabBar,
  Label,
  Button,
  Slider,
  Checkbox,
  ToggleSwitch,
  Knob,
  TextInput,
  Dropdown,
  RadioGroup,
  XYPlot,
  Separator,
  ProgressBar,
  ScrollPanel,
  ColorPicker,
  TreeView,
  ListView,
  VolumeFader,
  VolumeMeter,
  NotchedSlider,
  DockSpace,
  UnorderedList,
  OrderedList,
  Table,
  Icon,
  Toolbar,
};
TOVEK_DECLARE_TYPE(WidgetType);

enum class TextAlign : int64_t { Left, Center, Right };
enum class LayoutDirection : int64_t { Vertical, Horizontal, Grid };
enum class Alignment : int64_t { Start, Center, End, Stretch };
enum class ProgressBarDirection : int64_t { Horizontal, Vertical };
enum class SliderOrientation : int64_t { Horizontal, Vertical };
enum class MeterOrientation : int64_t { Vertical, Horizontal };
enum class TabDirection : int64_t { Horizontal, Vertical };
enum class BulletStyle : int64_t { Disc, Circle, Square, Dash, Arrow };
enum class NumberingStyle : int64_t { Decimal, AlphaLower, AlphaUpper, RomanLower, RomanUpper };
TOVEK_DECLARE_TYPE(TextAlign);
TOVEK_DECLARE_TYPE(LayoutDirection);
TOVEK_DECLARE_TYPE(Alignment);
TOVEK_DECLARE_TYPE(ProgressBarDirection);
TOVEK_DECLARE_TYPE(SliderOrientation);
TOVEK_DECLARE_TYPE(MeterOrientation);
TOVEK_DECLARE_TYPE(TabDirection);
TOVEK_DECLARE_TYPE(BulletStyle);
TOVEK_DECLARE_TYPE(NumberingStyle);

// Glyphs of the UI icon font, valued by their code points. The named glyph
// members arrive with the icon font; until then only the empty icon exists.
enum class Icon : int32_t { None = 0 };
TOVEK_DECLARE_TYPE(Icon);

struct UIElement : Node {
  WidgetType widgetType = WidgetType::None;
  Vector2 size{};
  bool hovered = false;
  bool focused = false;
  bool justFocused = false;  // focus arrived in this frame's navigation step
};
TOVEK_DECLARE_TYPE(UIElement);

// The base values every UI factory sets: a UI node on Layer7 with its widget
// type and size, neither hovered nor focused.
void UIElement_Init(UIElement* element, WidgetType type, Vector2 size);

// A UI kind named `name` with the element's base values; nil without a scene
// or node manager.
template <typename T>
T* UIElement_New(Scene* scene, std::string_view name, WidgetType type, Vector2 size) {
  T* node = Kind_New<T>(scene, name);
  if (node) UIElement_Init(node, type, size);
  return node;
}

// --- Elements -------------------------------------------------------------------

struct Scene;
struct UIDropdownNode;

// The node as a UI element: nil unless it is a UI node whose record begins
// with UIElement.
UIElement* UI_ElementOf(Node* node);
// The element's rectangle: its global position (the local one while the
// global one is exactly (0, 0)) with its size.
Rectangle UI_ElementRect(const UIElement* element);
// Edges count as inside.
bool UI_PointInRect(Vector2 p, Rectangle r);
// The context a widget procedure works with: the one it was given, else the
// node's own.
GameContext* UI_Context(Node* node, GameContext* ctx);

// --- Input queries ----------------------------------------------------------------
// With the game's UI test input enabled each query answers from the game's
// test fields; otherwise from the devices, and false while no window is ready.

bool UI_TestInput(const GameContext* ctx);
bool UI_IsMousePressed(GameContext* ctx);       // not outside the game view
bool UI_IsRightMousePressed(GameContext* ctx);  // not outside the game view
bool UI_IsMouseDown(GameContext* ctx);
bool UI_IsMouseReleased(GameContext* ctx);
bool UI_IsKeyPressedEnter(GameContext* ctx);  // also the pad's confirm button
bool UI_IsKeyPressedSpace(GameContext* ctx);
bool UI_IsKeyPressedBackspace(GameContext* ctx);
// The arrows count their key repeat and the pad's direction pulses.
bool UI_IsKeyPressedUp(GameContext* ctx);
bool UI_IsKeyPressedDown(GameContext* ctx);
bool UI_IsKeyPressedLeft(GameContext* ctx);
bool UI_IsKeyPressedRight(GameContext* ctx);
bool UI_IsKeyPressedTab(GameContext* ctx);  // no repeat
bool UI_IsKeyPressedEscape(GameContext* ctx);
bool UI_IsShiftDown(GameContext* ctx);

// The pointer in game coordinates: mapped from the game's place in the window
// to its virtual size; (-1000, -1000) while no window is ready.
Vector2 UI_PointerInGame(const GameContext* ctx);
// The pointer for the UI node being updated (uiInputNode): the game pointer
// taken back through that node's UI scale.
Vector2 UI_MousePosition(GameContext* ctx);
// Whether the pointer is over the game view: always with test input or
// without a canvas rectangle; without a game, whether a window is ready.
bool UI_PointerInView(GameContext* ctx);
// Tells the game that the pointer belongs to the UI in this frame.
void UI_ConsumeMouse(GameContext* ctx);
// Enter or Space on a focused element, except in the frame focus arrived.
bool UI_KeyboardConfirm(const UIElement* element, GameContext* ctx);

// --- Drawing ----------------------------------------------------------------------

// Draws text with the UI font's raylib path inside r: each line measured on
// its own and placed `margin` from the left or right edge or centred; one
// line centred vertically on its measured height, several lines `size + gap`
// apart as a block centred on r's height.
void UI_DrawTextBlock(std::string_view text, Rectangle r, float size, float gap, float margin, TextAlign align,
                      Color color);

// Whether UI_DrawTextBlock of the text stays inside r: every line with its
// margin within r's width, the block within r's height.
bool UI_TextBlockFits(std::string_view text, Rectangle r, float size, float gap, float margin);
// Clips what is drawn next to `r` (in the units nodes draw in, taken through
// the current camera and transform to the target's pixels) until
// UI_EndClip; false, with nothing clipped and nothing to end, when r covers
// no pixel. Without a window, true and nothing clipped.
bool UI_BeginClip(Rectangle r);
void UI_EndClip();

// --- UI scale ---------------------------------------------------------------------

// The accessibility UI scale of the element's tree and the anchor it grows
// about (chosen from where the top-most UI ancestor sits on the screen).
// Scale 1 and anchor (0, 0) for a node that is not a UI element, or at scale 1.
float UI_ScaleTransform(Node* element, Vector2* anchor);
// A game point taken back through the element's UI scale.
Vector2 UI_UnscalePoint(Node* element, Vector2 p);
// Pushes the element's scale about its anchor; false (nothing pushed) without
// a window or at scale 1. The caller pops with rlPopMatrix.
bool UI_BeginScaled(Node* element);

// --- Focus ------------------------------------------------------------------------

// Whether focus navigation and focus by click ever reach the widget kind.
bool UI_IsFocusable(WidgetType type);
// Appends the focusable elements of the subtree in pre-order; a missing or
// disabled node hides its subtree.
void UI_CollectFocusableElementsRec(Scene* scene, Node* node, std::pmr::vector<Node*>* list);
// Focuses `target` and unfocuses every other UI node of the scene; an element
// that gains focus is marked justFocused.
void UI_SetFocus(Scene* scene, Node* target);

// The gamepad's navigation pulses, polled once a frame.
struct UI_PadState {
  bool up = false, down = false, left = false, right = false;  // fire in this frame
  float holdTime[4] = {};  // up, down, left, right (seconds)
  bool confirm = false;
  bool confirmHeld = false;  // the confirm button at the previous poll
  bool polled = false;  // polled since the last navigation step
};
extern UI_PadState uiPad;
// Seconds a held direction waits before repeating, and between repeats.
inline constexpr float UI_PAD_REPEAT_DELAY = 0.4f;
inline constexpr float UI_PAD_REPEAT_INTERVAL = 0.12f;

// Reads player 1's pad (or its simulated stand-in) into uiPad; dt advances
// the hold timers.
void UI_PollGamepad(GameContext* ctx, float dt);
// The frame's navigation step: the pad poll (unless the frame already polled),
// then focus by click, Tab and Shift+Tab, then the arrow keys and the pad.
void UI_UpdateFocusNavigation(Scene* scene, GameContext* ctx);

// --- The open drop-down list -----------------------------------------------------

// Selects item `index` and reports it ("value_changed", then the callback);
// an index out of range or already selected does nothing. Leaves the list as
// it is.
void UIDropdownNode_Select(UIDropdownNode* dropdown, int64_t index, GameContext* ctx);
// The rectangle of a drop-down's open list, and of its own box.
Rectangle UI_DropdownListRect(const UIDropdownNode* dropdown);
Rectangle UI_DropdownBoxRect(const UIDropdownNode* dropdown);
// Whether the game's open list belongs to another node than `self` and holds p:
// then the pointer is not `self`'s.
bool UI_BlockedByOpenList(GameContext* ctx, const Node* self, Vector2 p);
// The open list's keys and pointer, ahead of focus navigation, and its drawing
// above every layer.
void UI_UpdateOpenDropdown(GameContext* ctx);
void UI_DrawOpenDropdown(GameContext* ctx);
