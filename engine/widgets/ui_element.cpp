/*
 * Shared support for every widget: it registers the widget enums and the UIElement record,
 * initialises elements, and provides common geometry, input, text, clipping and UI-scale helpers.
 * Each input query goes through `query`: with the game's test input on, it returns the scripted
 * Game field; otherwise it returns the live raylib state while the input device reports a window.
 * Pointer positions are mapped from the window to game coordinates through the viewport canvas,
 * then unscaled through the UI scale of uiInputNode. The same pointer is installed into the
 * drawing kit at static initialisation. The UI scale takes its anchor from the outermost UI
 * ancestor's rect, so scaled drawing and unscaled pointer tests agree.
 */
#include "engine/widgets/ui_element.h"

#include <rlgl.h>

#include <raymath.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/game.h"
#include "engine/input/input.h"
#include "engine/core/scene.h"
#include "engine/core/scene_run.h"
#include "engine/input/accessibility.h"
#include "engine/input/input_device.h"
#include "ui/font.h"
#include "ui/kit.h"

// Reflection rows for the widget enums, so enum fields can be named and edited.
TOVEK_ENUM(WidgetType, TOVEK_MEMBER(WidgetType, None), TOVEK_MEMBER(WidgetType, Panel),
           TOVEK_MEMBER(WidgetType, VerticalContainer), TOVEK_MEMBER(WidgetType, HorizontalContainer),
           TOVEK_MEMBER(WidgetType, GridContainer), TOVEK_MEMBER(WidgetType, TabContainer),
           TOVEK_MEMBER(WidgetType, TabBar), TOVEK_MEMBER(WidgetType, Label), TOVEK_MEMBER(WidgetType, Button),
           TOVEK_MEMBER(WidgetType, Slider), TOVEK_MEMBER(WidgetType, Checkbox),
           TOVEK_MEMBER(WidgetType, ToggleSwitch), TOVEK_MEMBER(WidgetType, Knob),
           TOVEK_MEMBER(WidgetType, TextInput), TOVEK_MEMBER(WidgetType, Dropdown),
           TOVEK_MEMBER(WidgetType, RadioGroup), TOVEK_MEMBER(WidgetType, XYPlot),
           TOVEK_MEMBER(WidgetType, Separator), TOVEK_MEMBER(WidgetType, ProgressBar),
           TOVEK_MEMBER(WidgetType, ScrollPanel), TOVEK_MEMBER(WidgetType, ColorPicker),
           TOVEK_MEMBER(WidgetType, TreeView), TOVEK_MEMBER(WidgetType, ListView),
           TOVEK_MEMBER(WidgetType, VolumeFader), TOVEK_MEMBER(WidgetType, VolumeMeter),
           TOVEK_MEMBER(WidgetType, NotchedSlider), TOVEK_MEMBER(WidgetType, DockSpace),
           TOVEK_MEMBER(WidgetType, UnorderedList), TOVEK_MEMBER(WidgetType, OrderedList),
           TOVEK_MEMBER(WidgetType, Table), TOVEK_MEMBER(WidgetType, Icon), TOVEK_MEMBER(WidgetType, Toolbar))

TOVEK_ENUM(TextAlign, TOVEK_MEMBER(TextAlign, Left), TOVEK_MEMBER(TextAlign, Center), TOVEK_MEMBER(TextAlign, Right))
TOVEK_ENUM(LayoutDirection, TOVEK_MEMBER(LayoutDirection, Vertical), TOVEK_MEMBER(LayoutDirection, Horizontal),
           TOVEK_MEMBER(LayoutDirection, Grid))
TOVEK_ENUM(Alignment, TOVEK_MEMBER(Alignment, Start), TOVEK_MEMBER(Alignment, Center), TOVEK_MEMBER(Alignment, End),
           TOVEK_MEMBER(Alignment, Stretch))
TOVEK_ENUM(ProgressBarDirection, TOVEK_MEMBER(ProgressBarDirection, Horizontal),
           TOVEK_MEMBER(ProgressBarDirection, Vertical))
TOVEK_ENUM(SliderOrientation, TOVEK_MEMBER(SliderOrientation, Horizontal), TOVEK_MEMBER(SliderOrientation, Vertical))
TOVEK_ENUM(MeterOrientation, TOVEK_MEMBER(MeterOrientation, Vertical), TOVEK_MEMBER(MeterOrientation, Horizontal))
TOVEK_ENUM(TabDirection, TOVEK_MEMBER(TabDirection, Horizontal), TOVEK_MEMBER(TabDirection, Vertical))
TOVEK_ENUM(BulletStyle, TOVEK_MEMBER(BulletStyle, Disc), TOVEK_MEMBER(BulletStyle, Circle),
           TOVEK_MEMBER(BulletStyle, Square), TOVEK_MEMBER(BulletStyle, Dash), TOVEK_MEMBER(BulletStyle, Arrow))
TOVEK_ENUM(NumberingStyle, TOVEK_MEMBER(NumberingStyle, Decimal), TOVEK_MEMBER(NumberingStyle, AlphaLower),
           TOVEK_MEMBER(NumberingStyle, AlphaUpper), TOVEK_MEMBER(NumberingStyle, RomanLower),
           TOVEK_MEMBER(NumberingStyle, RomanUpper))
TOVEK_ENUM(Icon, TOVEK_MEMBER(Icon, None))

TOVEK_RECORD(UIElement,
             TOVEK_BASE(Node),
             TOVEK_FIELD(widgetType, ""),
             TOVEK_FIELD(size, R"(gui:"true" min:"4" max:"1280")"),
             TOVEK_FIELD(hovered, ""),
             TOVEK_FIELD(focused, ""),
             TOVEK_FIELD(justFocused, ""));

namespace {
// Declared ahead because UIElement_Init uses it before its definition.
bool begins_with_element(TypeId type);
}  // namespace

void UIElement_Init(UIElement* element, WidgetType type, Vector2 size) {
  // The scene keeps the nodes of element kinds in a list of their own, which
  // the per-frame UI passes walk instead of every node.
  if (begins_with_element(element->typeId)) NodeManager_RegisterListKind(element->typeId, NodeManager_List::Widgets);
  // Every element is drawn on Layer7 and starts unhovered and unfocused, with the given type and
  // size.
  element->isUI = true;
  element->layer = RenderLayer::Layer7;
  element->widgetType = type;
  element->size = size;
  element->hovered = false;
  element->focused = false;
  element->justFocused = false;
}

// --- Elements -------------------------------------------------------------------

namespace {

// Whether a record kind begins with UIElement (its first embedded bases).
bool begins_with_element(TypeId type) {
  // Looked up once and cached for later calls.
  static const TypeId element = TypeId_Of<UIElement>();
  // Follows the chain of first fields that embed a base, at most 8 levels deep; a deeper chain
  // counts as not an element.
  for (int depth = 0; type && depth < 8; ++depth) {
    if (type == element) return true;
    // A record with no fields, or one whose first field is not an embedded base, ends the chain as
    // false.
    if (type->fields.empty() || !type->fields[0].embedded) return false;
    type = &type->fields[0].type();
  }
  return false;
}

// The input system's device decides whether a window is there to read (tests
// install a scripted one).
Game* test_game(const GameContext* ctx) {
  Game* game = GameContext_Game(ctx);
  // Null unless there is a game and its test input is on.
  return game && game->uiTestInputEnabled ? game : nullptr;
}

bool canvas_sized(const Game* game) {
  return game && game->viewportCanvasRect.width > 0 && game->viewportCanvasRect.height > 0;
}

// A press counts for the UI only over the game view.
bool press_in_canvas(const GameContext* ctx) {
  const Game* game = GameContext_Game(ctx);
  // With no sized canvas every press counts. The test uses the raw window mouse position, not game
  // coordinates.
  return !canvas_sized(game) || CheckCollisionPointRec(GetMousePosition(), game->viewportCanvasRect);
}

// One query: the test field with test input, else the device while a window
// is ready.
template <typename Device>
bool query(const GameContext* ctx, bool Game::*field, Device device) {
  // Test input wins even when a real window exists.
  if (const Game* game = test_game(ctx)) return game->*field;
  // The device lambda runs only when a window is ready, because of the short-circuit.
  return Input_Device()->WindowReady() && device();
}

// Counts key-repeat events, so a held arrow key keeps stepping.
bool key_or_repeat(int key) { return IsKeyPressed(key) || IsKeyPressedRepeat(key); }

}  // namespace

UIElement* UI_ElementOf(Node* node) {
  // Both the isUI flag and a record beginning with UIElement are required.
  if (!node || !node->isUI || !begins_with_element(node->typeId)) return nullptr;
  return static_cast<UIElement*>(node);
}

Rectangle UI_ElementRect(const UIElement* e) {
  // A globalPosition of exactly (0, 0) counts as unset and falls back to position: with position
  // (10, 5) and globalPosition (0, 0), the rect starts at (10, 5).
  const Vector2 origin = e->globalPosition.x == 0 && e->globalPosition.y == 0 ? e->position : e->globalPosition;
  return Rectangle{origin.x, origin.y, e->size.x, e->size.y};
}

bool UI_PointInRect(Vector2 p, Rectangle r) {
  // The edges are inclusive, so a point on the right or bottom edge is inside.
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

// An explicit context wins over the node's own; with neither, the result is null.
GameContext* UI_Context(Node* node, GameContext* ctx) { return ctx ? ctx : node ? node->gameContext : nullptr; }

// --- Input queries ----------------------------------------------------------------

bool UI_TestInput(const GameContext* ctx) { return test_game(ctx) != nullptr; }

// Only the press queries check the canvas; down and released accept the pointer anywhere.
bool UI_IsMousePressed(GameContext* ctx) {
  return query(ctx, &Game::uiTestMousePressed,
               [&] { return IsMouseButtonPressed(MOUSE_BUTTON_LEFT) && press_in_canvas(ctx); });
}
bool UI_IsRightMousePressed(GameContext* ctx) {
  return query(ctx, &Game::uiTestRightPressed,
               [&] { return IsMouseButtonPressed(MOUSE_BUTTON_RIGHT) && press_in_canvas(ctx); });
}
bool UI_IsMouseDown(GameContext* ctx) {
  return query(ctx, &Game::uiTestMouseDown, [] { return IsMouseButtonDown(MOUSE_BUTTON_LEFT); });
}
bool UI_IsMouseReleased(GameContext* ctx) {
  return query(ctx, &Game::uiTestMouseReleased, [] { return IsMouseButtonReleased(MOUSE_BUTTON_LEFT); });
}
// Enter also accepts keypad Enter and the pad's confirm.
bool UI_IsKeyPressedEnter(GameContext* ctx) {
  return query(ctx, &Game::uiTestKeyEnter,
               [] { return IsKeyPressed(KEY_ENTER) || IsKeyPressed(KEY_KP_ENTER) || uiPad.confirm; });
}
bool UI_IsKeyPressedSpace(GameContext* ctx) {
  return query(ctx, &Game::uiTestKeySpace, [] { return IsKeyPressed(KEY_SPACE); });
}
bool UI_IsKeyPressedBackspace(GameContext* ctx) {
  return query(ctx, &Game::uiTestKeyBackspace, [] { return IsKeyPressed(KEY_BACKSPACE); });
}
bool UI_IsKeyPressedUp(GameContext* ctx) {
  // The arrow queries also accept the pad's directions.
  return query(ctx, &Game::uiTestKeyUp, [] { return key_or_repeat(KEY_UP) || uiPad.up; });
}
bool UI_IsKeyPressedDown(GameContext* ctx) {
  return query(ctx, &Game::uiTestKeyDown, [] { return key_or_repeat(KEY_DOWN) || uiPad.down; });
}
bool UI_IsKeyPressedLeft(GameContext* ctx) {
  return query(ctx, &Game::uiTestKeyLeft, [] { return key_or_repeat(KEY_LEFT) || uiPad.left; });
}
bool UI_IsKeyPressedRight(GameContext* ctx) {
  return query(ctx, &Game::uiTestKeyRight, [] { return key_or_repeat(KEY_RIGHT) || uiPad.right; });
}
bool UI_IsKeyPressedTab(GameContext* ctx) {
  return query(ctx, &Game::uiTestKeyTab, [] { return IsKeyPressed(KEY_TAB); });
}
bool UI_IsKeyPressedEscape(GameContext* ctx) {
  return query(ctx, &Game::uiTestKeyEscape, [] { return IsKeyPressed(KEY_ESCAPE); });
}
bool UI_IsShiftDown(GameContext* ctx) {
  return query(ctx, &Game::uiTestShiftDown, [] { return IsKeyDown(KEY_LEFT_SHIFT) || IsKeyDown(KEY_RIGHT_SHIFT); });
}

Vector2 UI_PointerInGame(const GameContext* ctx) {
  // The scripted position is already in game coordinates and is returned unmapped.
  if (const Game* game = test_game(ctx)) return game->uiTestMousePos;
  // Without a window, a point far off-screen is returned, which no on-screen rect contains.
  if (!Input_Device()->WindowReady()) return Vector2{-1000, -1000};
  Vector2 p = GetMousePosition();
  const Game* game = GameContext_Game(ctx);
  if (canvas_sized(game) && game->virtualSize.x > 0 && game->virtualSize.y > 0) {
    const Rectangle& c = game->viewportCanvasRect;
    // Window-to-game mapping example: a canvas at x = 100 with width 640 and a virtual width of
    // 1280 map mouse x = 420 to (420 - 100) * 2 = 640.
    p = Vector2{(p.x - c.x) * game->virtualSize.x / c.width, (p.y - c.y) * game->virtualSize.y / c.height};
  }
  return p;
}

// uiInputNode picks whose UI scale is undone, so it must be set to the node being updated before
// widgets read the pointer.
Vector2 UI_MousePosition(GameContext* ctx) { return UI_UnscalePoint(uiInputNode, UI_PointerInGame(ctx)); }

namespace {

// The drawing kit's scroll panels read the same pointer as the widgets: in
// game coordinates, through the UI scale of the node being updated or drawn,
// from the game's test input when that is on.
GameContext* kit_context() { return uiInputNode ? uiInputNode->gameContext : nullptr; }
// Runs once during static initialisation; the bool only exists to trigger the installation.
const bool kitPointerInstalled = [] {
  ui::UI_SetPointerSource(ui::UI_PointerSource{
      .position = [] { return UI_MousePosition(kit_context()); },
      .wheel =
          [] { return UI_TestInput(kit_context()) || !Input_Device()->WindowReady() ? 0.0f : GetMouseWheelMove(); },
      .leftPressed = [] { return UI_IsMousePressed(kit_context()); },
      .leftDown = [] { return UI_IsMouseDown(kit_context()); },
  });
  return true;
}();

}  // namespace

bool UI_PointerInView(GameContext* ctx) {
  const Game* game = GameContext_Game(ctx);
  // With no game, the pointer counts as in view whenever a window is ready.
  if (!game) return Input_Device()->WindowReady();
  // Test input, or a canvas with no area, counts as always in view.
  if (game->uiTestInputEnabled || !canvas_sized(game)) return true;
  return Input_Device()->WindowReady() && CheckCollisionPointRec(GetMousePosition(), game->viewportCanvasRect);
}

void UI_ConsumeMouse(GameContext* ctx) {
  // Without a game this does nothing.
  if (Game* game = GameContext_Game(ctx)) game->uiMouseConsumed = true;
}

bool UI_KeyboardConfirm(const UIElement* e, GameContext* ctx) {
  // justFocused excludes the frame in which focus arrived.
  return e->focused && !e->justFocused && (UI_IsKeyPressedEnter(ctx) || UI_IsKeyPressedSpace(ctx));
}

// --- Drawing ----------------------------------------------------------------------

void UI_DrawTextBlock(std::string_view text, Rectangle r, float size, float gap, float margin, TextAlign align,
                      Color color) {
  // Single-line text is centred vertically on its measured height; multi-line text uses a pitch of
  // size + gap instead.
  if (!IsWindowReady() || text.empty()) return;
  const auto place_x = [&](float width) {
    switch (align) {
      case TextAlign::Center: return r.x + (r.width - width) / 2;
      // The margin applies only to left and right alignment; centred text ignores it.
      case TextAlign::Right: return r.x + r.width - width - margin;
      default: return r.x + margin;
    }
  };
  std::string line;
  if (text.find('\n') == std::string_view::npos) {
    line.assign(text);
    const Vector2 m = ui::MeasureText(line.c_str(), size);
    ui::DrawText(line.c_str(), place_x(m.x), r.y + (r.height - m.y) / 2, size, color);
    return;
  }
  // The line count is the number of newlines plus one, so a trailing newline adds an empty last
  // line.
  const size_t n = (size_t)std::count(text.begin(), text.end(), '\n') + 1;
  const float pitch = size + gap;
  // Block centring example: 3 lines at size 18 with gap 4 make 3 * 22 - 4 = 62 px, centred in
  // r.height.
  float y = r.y + (r.height - ((float)n * pitch - gap)) / 2;
  // The loop runs while start <= size, so the empty line after a trailing newline is still
  // visited; it ends once start passes size.
  for (size_t start = 0; start <= text.size(); y += pitch) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    line.assign(text.substr(start, end - start));
    ui::DrawText(line.c_str(), place_x(ui::MeasureText(line.c_str(), size).x), y, size, color);
    start = end + 1;
  }
}

bool UI_TextBlockFits(std::string_view text, Rectangle r, float size, float gap, float margin) {
  if (text.empty()) return true;
  std::string line;
  float widest = 0, height = 0;
  int lines = 0;
  for (size_t start = 0; start <= text.size(); ++lines) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    line.assign(text.substr(start, end - start));
    const Vector2 m = ui::MeasureText(line.c_str(), size);
    widest = std::max(widest, m.x);
    // Only the last line's height is kept; it is used only when there is a single line.
    height = m.y;
    start = end + 1;
  }
  // One line uses its measured height; more lines use the pitch: 2 lines at size 18 with gap 4
  // give 40.
  const float block = lines == 1 ? height : float(lines) * (size + gap) - gap;
  return widest + margin <= r.width && block <= r.height;
}

bool UI_BeginClip(Rectangle r) {
  // Returns true with no window, so the caller still pairs it with UI_EndClip, which is then a
  // no-op.
  if (!IsWindowReady()) return true;
  // Where the corners land: the pushed transform first, then the camera.
  const Matrix transform = rlGetMatrixTransform(), view = rlGetMatrixModelview();
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const Vector2 corner : {Vector2{r.x, r.y}, Vector2{r.x + r.width, r.y}, Vector2{r.x, r.y + r.height},
                               Vector2{r.x + r.width, r.y + r.height}}) {
    // The rect is mapped to screen pixels by the pushed transform and then the modelview, and the
    // bounding box of the four corners is kept.
    const Vector2 p = Vector2Transform(Vector2Transform(corner, transform), view);
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  // A false result means no scissor was begun. The negated comparisons also catch NaN coordinates.
  if (!(x1 - x0 >= 0.5f) || !(y1 - y0 >= 0.5f)) return false;  // no area, or not a number
  const int left = int(std::lround(x0)), top = int(std::lround(y0));
  // Width and height are clamped to at least 1 pixel after rounding.
  BeginScissorMode(left, top, std::max(int(std::lround(x1)) - left, 1), std::max(int(std::lround(y1)) - top, 1));
  return true;
}

void UI_EndClip() {
  if (IsWindowReady()) EndScissorMode();
}

// --- UI scale ---------------------------------------------------------------------

namespace {

// Left third: the low edge stays; right third: the high edge; else the centre.
float anchor_on_axis(float start, float extent, float screen) {
  // Anchor example: on a 1280 px screen, a rect at x = 100 with width 200 has its centre at 200,
  // which is below 426.7, so its left edge, 100, stays fixed.
  const float centre = start + extent / 2;
  if (centre < screen / 3) return start;
  if (centre > 2 * screen / 3) return start + extent;
  return centre;
}

}  // namespace

// Returns the scale, with the anchor at (0, 0) whenever the result is 1 or the node is not an
// element.
float UI_ScaleTransform(Node* node, Vector2* anchor) {
  if (anchor) *anchor = Vector2{0, 0};
  UIElement* element = UI_ElementOf(node);
  if (!element) return 1;
  const float s = Access_Of(element->gameContext).uiScale;
  // At scale 1 no anchor is computed.
  if (s == 1) return 1;
  const GameContext* ctx = element->gameContext;
  UIElement* reference = element;
  // Only with a scene manager does the walk climb to the outermost UI element ancestor, stopping
  // at the first non-UI node, so a whole panel scales about one anchor; otherwise the element
  // itself is the reference.
  if (ctx && ctx->scene && ctx->scene->manager) {
    for (Node* n = element->parent; n && n->isUI; n = n->parent) {
      if (UIElement* up = UI_ElementOf(n)) reference = up;
    }
  }
  const Rectangle r = UI_ElementRect(reference);
  const Game* game = GameContext_Game(ctx);
  // Without a game or a virtual size, a 1280 by 720 screen is assumed for the anchor thirds.
  const Vector2 screen = game && game->virtualSize.x > 0 ? game->virtualSize : Vector2{1280, 720};
  if (anchor) *anchor = Vector2{anchor_on_axis(r.x, r.width, screen.x), anchor_on_axis(r.y, r.height, screen.y)};
  return s;
}

Vector2 UI_UnscalePoint(Node* element, Vector2 p) {
  Vector2 anchor;
  const float s = UI_ScaleTransform(element, &anchor);
  if (s == 1) return p;
  // The inverse of UI_BeginScaled's transform: with anchor 100 and s = 2, a pointer at 300 maps to
  // (300 - 100) / 2 + 100 = 200.
  return Vector2{(p.x - anchor.x) / s + anchor.x, (p.y - anchor.y) / s + anchor.y};
}

// Returns true only when it pushed a matrix, so the caller owes an rlPopMatrix only then.
bool UI_BeginScaled(Node* element) {
  if (!IsWindowReady()) return false;
  Vector2 anchor;
  const float s = UI_ScaleTransform(element, &anchor);
  if (s == 1) return false;
  rlPushMatrix();
  // Translate, scale, translate back: a point q is drawn at anchor + s * (q - anchor).
  rlTranslatef(anchor.x, anchor.y, 0);
  rlScalef(s, s, 1);
  rlTranslatef(-anchor.x, -anchor.y, 0);
  return true;
}
