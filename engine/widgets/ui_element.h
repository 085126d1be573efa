#pragma once
// The base of every game UI widget kind (and of the dialogue box): the widget
// type, its size and the pointer and focus state. Also the enumerations the
// widget kinds share.

#include <cstdint>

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
