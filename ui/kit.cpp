#include "ui/kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/font.h"

namespace ui {

Theme activeTheme;
bool themeInitialized = false;
ScrollSlot immediateScrolls[SCROLL_SLOT_COUNT];

namespace {

UI_PointerSource pointer;
Font iconFontsBySize[73];

bool inside(Vector2 p, Rectangle r) {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

float wheel_move() { return pointer.wheel ? pointer.wheel() : GetMouseWheelMove(); }
bool left_pressed() { return pointer.leftPressed ? pointer.leftPressed() : IsMouseButtonPressed(MOUSE_BUTTON_LEFT); }
bool left_down() { return pointer.leftDown ? pointer.leftDown() : IsMouseButtonDown(MOUSE_BUTTON_LEFT); }

ScrollSlot& scroll_slot(const void* key) {
  for (ScrollSlot& s : immediateScrolls) {
    if (s.used && s.key == key) return s;
  }
  ScrollSlot* slot = &immediateScrolls[0];
  for (ScrollSlot& s : immediateScrolls) {
    if (!s.used) {
      slot = &s;
      break;
    }
  }
  *slot = ScrollSlot{key, true, false, 0};
  return *slot;
}

}  // namespace

void GetTheme() {
  if (themeInitialized) return;
  activeTheme = Theme{};
  themeInitialized = true;
}

void UI_SetPointerSource(const UI_PointerSource& source) { pointer = source; }

Vector2 UI_MousePosition() { return pointer.position ? pointer.position() : GetMousePosition(); }

void DrawThemeRect(Color fill, Color border, Rectangle rect, float radius, float borderWidth) {
  if (!IsWindowReady() || !(rect.width > 0) || !(rect.height > 0)) return;
  GetTheme();
  if (radius < 0) radius = activeTheme.cornerRadius;
  if (borderWidth < 0) borderWidth = activeTheme.borderWidth;
  const float m = std::min(rect.width, rect.height);
  const bool outline = border.a != 0 && borderWidth > 0;
  if (radius > 0.5f && m > 2) {
    const float roundness = std::clamp(radius * 2 / m, 0.0f, 1.0f);
    if (fill.a != 0) DrawRectangleRounded(rect, roundness, 6, fill);
    if (outline) DrawRectangleRoundedLinesEx(rect, roundness, 6, borderWidth, border);
  } else {
    if (fill.a != 0) DrawRectangleRec(rect, fill);
    if (outline) DrawRectangleLinesEx(rect, borderWidth, border);
  }
}

void DrawFocusRing(Rectangle rect, float margin) {
  if (!IsWindowReady()) return;
  GetTheme();
  const Rectangle ring{rect.x - margin, rect.y - margin, rect.width + 2 * margin, rect.height + 2 * margin};
  const Color color{110, 168, 254, 255};
  const float r = activeTheme.cornerRadius;
  if (r > 0.5f) {
    const float roundness = std::clamp((r + margin) * 2 / std::min(ring.width, ring.height), 0.0f, 1.0f);
    DrawRectangleRoundedLinesEx(ring, roundness, 20, 2, color);
  } else {
    DrawRectangleLinesEx(ring, 2, color);
  }
}

void EndClipRect() {
  if (IsWindowReady()) EndScissorMode();
}

void GuiScrollPanel(Rectangle bounds, Rectangle content, Vector2* scroll, Rectangle* view) {
  const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height, c = content.height;
  if (view) *view = h < c ? Rectangle{x, y, w - 12, h} : bounds;
  if (!scroll || !IsWindowReady()) return;
  ScrollSlot& slot = scroll_slot(scroll);
  const Vector2 p = UI_MousePosition();
  const float wheel = wheel_move();
  if (inside(p, bounds) && std::fabs(wheel) > 0.001f) scroll->y += wheel * 28;
  DrawRectangleRec(bounds, Color{24, 25, 28, 255});

  const float m = std::max(c - h, 0.0f);
  if (m > 0) {
    const Rectangle track{x + w - 12, y + 2, 10, h - 4};
    const float th = std::max(std::clamp(h / c, 0.08f, 1.0f) * (h - 4), 24.0f);
    const float g = std::max((h - 4) - th, 1.0f);
    const auto thumb_at = [&](float offset) {
      return Rectangle{x + w - 11, y + 2 + std::clamp(-offset / m, 0.0f, 1.0f) * g, 8, th};
    };
    const Rectangle thumb = thumb_at(scroll->y);
    if (left_pressed()) {
      if (inside(p, thumb)) {
        slot.dragging = true;
        slot.grabOffset = p.y - thumb.y;
      } else if (inside(p, track)) {
        scroll->y = -std::clamp((p.y - (y + 2) - th / 2) / g, 0.0f, 1.0f) * m;
        slot.dragging = true;
        slot.grabOffset = th / 2;
      }
    }
    if (slot.dragging) {
      if (!IsWindowReady() || !left_down()) {
        slot.dragging = false;
      } else {
        scroll->y = -std::clamp((p.y - (y + 2) - slot.grabOffset) / g, 0.0f, 1.0f) * m;
      }
    }
    scroll->y = std::isnan(scroll->y) ? -m : std::clamp(scroll->y, -m, 0.0f);
    DrawRectangleRec(track, Color{18, 19, 22, 255});
    const Rectangle drawn = thumb_at(scroll->y);
    const Color color = slot.dragging      ? Color{110, 168, 254, 230}
                        : inside(p, drawn) ? Color{105, 112, 128, 220}
                                           : Color{68, 72, 84, 200};
    DrawRectangleRec(drawn, color);
  } else {
    scroll->y = 0;
    slot.dragging = false;
  }
  scroll->x = 0;
}

Font GetIconFont(float size) {
  if (!IsWindowReady()) return Font{};
  const int n = static_cast<int>(NormalizeFontSize(size, true));
  if (iconFontsBySize[n].baseSize > 0) return iconFontsBySize[n];
  // Many icons are a pixel taller than the size; raylib's warning for each
  // one is dropped (programs run raylib at LOG_WARNING).
  SetTraceLogLevel(LOG_ERROR);
  Font font = LoadFontFromMemory(".ttf", ICON_FONT_DATA, static_cast<int>(ICON_FONT_SIZE), n,
                                 const_cast<int*>(ICON_CODEPOINTS), static_cast<int>(std::size(ICON_CODEPOINTS)));
  SetTraceLogLevel(LOG_WARNING);
  if (font.texture.id == 0 || font.baseSize <= 0) {
    if (font.texture.id != 0 || font.glyphs != nullptr) UnloadFont(font);
    return Font{};
  }
  SetTextureFilter(font.texture, TEXTURE_FILTER_BILINEAR);
  iconFontsBySize[n] = font;
  return font;
}

void UnloadIconFonts() {
  for (Font& font : iconFontsBySize) {
    if (font.baseSize > 0 && IsWindowReady()) UnloadFont(font);
    font = Font{};
  }
}

void EncodeUtf8(uint32_t cp, char out[5]) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  int n = 0;
  if (cp < 0x80) {
    out[n++] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    out[n++] = static_cast<char>(0xC0 | (cp >> 6));
    out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out[n++] = static_cast<char>(0xE0 | (cp >> 12));
    out[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out[n++] = static_cast<char>(0xF0 | (cp >> 18));
    out[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  out[n] = '\0';
}

Vector2 MeasureIcon(Icon icon, float size) {
  const Font font = GetIconFont(size);
  if (font.baseSize <= 0) return Vector2{size, size};
  char text[5];
  EncodeUtf8(static_cast<uint32_t>(icon), text);
  return MeasureTextEx(font, text, size, 0);
}

void DrawIcon(Icon icon, Color color, float x, float y, float size) {
  if (!IsWindowReady()) return;
  const Font font = GetIconFont(size);
  if (font.baseSize <= 0) return;
  char text[5];
  EncodeUtf8(static_cast<uint32_t>(icon), text);
  DrawTextEx(font, text, Vector2{std::round(x), std::round(y)}, size, 0, color);
}

std::string FormatRomanNumeral(int64_t n, bool upper) {
  static const char* const kOnes[] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
  const int64_t d = std::clamp<int64_t>(n, 1, 39);
  std::string tens = n > 9 ? std::string(static_cast<size_t>(d / 10), 'x') : std::string();
  std::string ones = kOnes[d % 10];
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%s%s.", tens.c_str(), ones.c_str());
  std::string result = buffer;
  if (upper) {
    for (char& ch : result) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  return result;
}

}  // namespace ui
