#pragma once
// The editor's one look: theme colour globals, the ImGui style derived from
// them, and small drawing helpers every panel uses.

#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

extern ImVec4 UI_BG_APP, UI_BG_PANEL, UI_BG_RAISED, UI_BG_HOVER, UI_BG_ACTIVE;
extern ImVec4 UI_TEXT, UI_TEXT_DIM, UI_TEXT_FAINT;
extern ImVec4 UI_ACCENT, UI_ACCENT_SOFT, UI_SUCCESS, UI_WARNING, UI_DANGER, CODE_BG;
extern float UI_LINE_RGB[3];
extern bool UI_THEME_LIGHT;

// Writes ImGui's style (sizes and colours) from the colour globals.
void UI_ApplyTheme();
void UI_Tooltip(std::string_view text);
// The width a UI_Combo over `items` needs to show the widest one whole.
float UI_ComboWidth(std::span<const std::string> items);
// Moves the current window (a popup whose content grew after it was placed)
// back inside the display; a window larger than the display keeps its top
// left corner on screen.
void UI_KeepWindowInDisplay();
void UI_DimText(std::string_view text);
// Dim text broken into lines at the window's right edge.
void UI_DimTextWrapped(std::string_view text);
// The floating reader windows' look (panel background, thin border, raised
// title, rounded corners): push before Begin, pop right after it.
void UI_PushReaderWindowStyle();
void UI_PopReaderWindowStyle();
// Buttons labelled "label##id" (size 0: fitted), registered with Drive_Item
// under `id`; the primary one in the accent colours whatever the theme.
bool UI_Button(std::string_view label, std::string_view id, ImVec2 size = ImVec2(0, 0));
bool UI_PrimaryButton(std::string_view label, std::string_view id, ImVec2 size = ImVec2(0, 0));
// A square icon button "glyph##id" (size 0: fitted to the glyph): while
// active on the soft accent with the glyph in the accent colour, else on a
// clear background with the glyph in `color` (UI_TEXT_DIM when its alpha is
// 0). Registered under `id`; shows `tooltip` when it is not empty.
bool UI_IconButton(std::string_view icon, std::string_view id, std::string_view tooltip, float size, ImVec4 color,
                   bool active);
bool UI_IconButton(std::string_view icon, std::string_view id, std::string_view tooltip, float size = 0,
                   bool active = false, ImVec4 color = ImVec4(0, 0, 0, 0));
// The same button on a row of a tree, not registered: the row registers its
// automation id itself (Drive_TreeItem), so no path is built for it.
bool UI_RowIconButton(std::string_view icon, std::string_view id, std::string_view tooltip, float size, bool active);
// A collapsing section header: the label upper-cased in the bold font and
// dim colour; registered as "section:<label>". True while open.
bool UI_SectionHeader(std::string_view label, bool default_open);
bool UI_BeginProps(std::string_view id);
void UI_PropLabel(std::string_view label);
// The title text cut by code points with "…" to fit max_width (0: no limit);
// the whole text when even one character and "…" do not fit.
std::string UI_FitTitle(std::string_view text, float max_width);
// A panel's 26-pixel title row (icon and title in the bold font, the
// subtitle dimmed); records the row for the header buttons that follow.
void UI_PanelTitle(std::string_view icon, std::string_view title, std::string_view subtitle, float max_width);

// The last title row: its top (window coordinates) and whether no header
// button has been placed on it yet.
struct UI_HeaderRow {
  float y = 0;
  bool first = true;
};
extern UI_HeaderRow headerRow;
// A 26 by 26 button "glyph##id" on the last title row, 2 pixels after the
// previous header button; registered under `id`.
bool UI_HeaderButton(std::string_view icon, std::string_view id);

// A combo box "##id" over `items`: shows "—" when `mixed`, nothing for an
// index out of range. Each item registers as "pick:<item>" while the list is
// open, the box under `id`. Gives the chosen index (the current one when
// nothing was chosen) and sets `changed` when another item, or any item of a
// mixed selection, was chosen.
int UI_Combo(std::string_view id, int current, std::span<const std::string> items, bool mixed, bool* changed);
