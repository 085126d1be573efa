#include "engine/widgets/ui_element.h"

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

void UIElement_Init(UIElement* element, WidgetType type, Vector2 size) {
  element->isUI = true;
  element->layer = RenderLayer::Layer7;
  element->widgetType = type;
  element->size = size;
  element->hovered = false;
  element->focused = false;
  element->justFocused = false;
}
