#pragma once
// The GUI fonts in the ImGui atlas: regular, bold, small, monospace (nil when
// no monospace font file exists) and small bold, in that order.

#include <future>
#include <string>

struct ImFont;
struct ImFontAtlas;
struct ImGuiContext;

inline constexpr int GUI_FONT_COUNT = 5;
enum Gui_Font { GUI_FONT_REGULAR = 0, GUI_FONT_BOLD = 1, GUI_FONT_SMALL = 2, GUI_FONT_MONO = 3, GUI_FONT_SMALL_BOLD = 4 };

extern ImFont* GlobalFonts[GUI_FONT_COUNT];

// The first existing file among the resource folder's "fonts" and the
// executable's "fonts" folder; empty when neither has it.
std::string GuiFonts_Find(const std::string& exeDir, const char* file);
// Fills GlobalFonts in the current ImGui context's atlas. A text face that
// cannot be read falls back to ImGui's built-in font.
void GuiFonts_Load(const std::string& exeDir);
// The same in the given atlas, which needs no ImGui context.
void GuiFonts_LoadInto(ImFontAtlas* atlas, const std::string& exeDir);

// Editor start-up: the GUI fonts read and their atlas built (RGBA texture
// data, as the GUI back end uploads it) on a worker thread while the window
// opens. The thread touches no ImGui context, so its result must be taken
// (get) before the first context is made; then GuiFonts_CreateContext makes
// the context that owns it. Whoever gets the atlas and makes no context
// deletes it with IM_DELETE.
std::future<ImFontAtlas*> GuiFonts_BuildAhead(const std::string& exeDir);
ImGuiContext* GuiFonts_CreateContext(ImFontAtlas* atlas);
