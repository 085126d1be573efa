#pragma once
// The GUI fonts in the ImGui atlas: regular, bold, small, monospace (nil when
// no monospace font file exists) and small bold, in that order.

#include <string>

struct ImFont;

inline constexpr int GUI_FONT_COUNT = 5;
enum Gui_Font { GUI_FONT_REGULAR = 0, GUI_FONT_BOLD = 1, GUI_FONT_SMALL = 2, GUI_FONT_MONO = 3, GUI_FONT_SMALL_BOLD = 4 };

extern ImFont* GlobalFonts[GUI_FONT_COUNT];

// The first existing file among the resource folder's "fonts" and the
// executable's "fonts" folder; empty when neither has it.
std::string GuiFonts_Find(const std::string& exeDir, const char* file);
// Fills GlobalFonts in the current ImGui context's atlas. A text face that
// cannot be read falls back to ImGui's built-in font.
void GuiFonts_Load(const std::string& exeDir);
