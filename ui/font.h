// The UI text procedures: raylib fonts of every pixel size from 8 to 72 for
// DrawText and MeasureText, and the font engine for DrawTextStr and
// MeasureTextStr (which fall back to the raylib fonts while it is not loaded).
// They live in namespace ui: raylib's own DrawText and MeasureText take int
// arguments and would silently catch unqualified calls.
#pragma once

#include <raylib.h>

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

namespace ui {

extern Font fontsBySize[73];
// Returned when a sized font cannot be had; a copy of the 18-pixel font once
// that size is loaded (GetFont loads it on the first failure before then).
extern Font guiFont;
// The UI font file, set by the font engine set-up and cleared at shutdown.
extern std::string fontPath;

// The 210 code points every raylib UI font is loaded with.
extern const int UI_CODEPOINTS[210];

// Size normalisation: not above 0 (or NaN) is 18, rounded half away from zero.
float NormalizeFontSize(float size, bool clamp);

Font GetFont(float size);
void DrawText(const char* text, float x, float y, float size, Color color);
Vector2 MeasureText(const char* text, float size);
void DrawTextStr(std::string_view text, float x, float y, float size, Color color);
Vector2 MeasureTextStr(std::string_view text, float size);

// How much start-up prepares before the first frame: All_Sizes warms every
// common size; with On_First_Use (a game, and the editor, which warms them
// after its first frame) each size is loaded and each glyph rasterised when
// first drawn.
enum class Font_Warmup : uint8_t { All_Sizes, On_First_Use };

// Start-up, once the window is open: the font engine from the font file; with
// All_Sizes also the raylib UI fonts of 8 to 36 pixels (guiFont = the 18-pixel
// one) and the engine's warm-up (Zarn_Warmup). frame is the per-frame
// temporary allocator the engine's scratch memory comes from.
void Fonts_Startup(const std::string& font_path, std::pmr::memory_resource* frame = nullptr,
                   Font_Warmup warmup = Font_Warmup::All_Sizes);
// Shutdown, while the window is still open: the font engine, then every
// loaded raylib UI font.
void Fonts_Shutdown();

}  // namespace ui
