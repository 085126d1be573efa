// The game UI drawing kit: the theme, the themed rectangle, the focus ring,
// the scroll panel, the icon font and roman numerals. It knows no nodes and
// no game: widgets decide where things go, the kit decides how they look.
#pragma once

#include <raylib.h>

#include <cstdint>
#include <string>

#include "ui/icon_enum.h"

namespace ui {

struct Theme {
  float cornerRadius = 5;
  float smallRadius = 3;
  float borderWidth = 1;
  Color fieldFocusedColor{16, 18, 23, 255};
  Color trackColor{34, 38, 48, 255};
  Color trackHoverColor{48, 54, 68, 255};
  Color fieldColor{20, 23, 30, 255};
  Color outlineColor{55, 62, 80, 255};
  Color outlineHoverColor{90, 102, 130, 255};
  Color focusColor{110, 168, 254, 255};
  Color bodyTextColor{240, 243, 250, 255};
  Color labelColor{140, 148, 168, 255};
  Color dimTextColor{85, 92, 110, 255};
  Color primaryColor{59, 130, 246, 255};
  Color primaryHoverColor{96, 165, 250, 255};
  Color warningColor{251, 191, 36, 255};
};

extern Theme activeTheme;
extern bool themeInitialized;

// Fills activeTheme with the defaults on the first call; later calls do nothing.
void GetTheme();

// The pointer the kit reads. Each field left null reads raylib directly; the
// engine installs its own so letterboxed views, UI scale and tests apply.
struct UI_PointerSource {
  Vector2 (*position)() = nullptr;
  float (*wheel)() = nullptr;
  bool (*leftPressed)() = nullptr;
  bool (*leftDown)() = nullptr;
};
void UI_SetPointerSource(const UI_PointerSource& source);
Vector2 UI_MousePosition();

// Fill then outline; a negative radius or width takes the theme's, a colour
// of alpha 0 is not drawn.
void DrawThemeRect(Color fill, Color border, Rectangle rect, float radius, float borderWidth);
// The ring of a focused box: `margin` pixels outside it, 2 pixels thick,
// rounded by the theme's corner radius plus the margin.
void DrawFocusRing(Rectangle rect, float margin = 2);
void EndClipRect();

struct ScrollSlot {
  const void* key = nullptr;
  bool used = false;
  bool dragging = false;
  float grabOffset = 0;
};
inline constexpr int SCROLL_SLOT_COUNT = 16;
extern ScrollSlot immediateScrolls[SCROLL_SLOT_COUNT];

// Draws the panel and, when the content is taller, a vertical bar; updates
// *scroll from the wheel and the bar and writes the view to clip to.
void GuiScrollPanel(Rectangle bounds, Rectangle content, Vector2* scroll, Rectangle* view);

Font GetIconFont(float size);
// Unloads every cached icon font; for a window about to close (the fonts'
// textures die with it). A later GetIconFont loads afresh.
void UnloadIconFonts();
Vector2 MeasureIcon(Icon icon, float size);
void DrawIcon(Icon icon, Color color, float x, float y, float size);

// 1 .. 39 in lower or upper case with a closing period ("xiv.").
std::string FormatRomanNumeral(int64_t n, bool upper);

// The code point as zero-terminated UTF-8; out of range or surrogate gives U+FFFD.
void EncodeUtf8(uint32_t codepoint, char out[5]);

}  // namespace ui
