#pragma once
// The editor's one look: theme colour globals, the ImGui style derived from
// them, and small drawing helpers every panel uses.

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
void UI_DimText(std::string_view text);
bool UI_Button(std::string_view label, std::string_view id, ImVec2 size = ImVec2(0, 0));
bool UI_PrimaryButton(std::string_view label, std::string_view id, ImVec2 size = ImVec2(0, 0));
bool UI_SectionHeader(std::string_view label, bool default_open);
bool UI_BeginProps(std::string_view id);
void UI_PropLabel(std::string_view label);
// The title text cut by code points with "…" to fit max_width (0: no limit);
// the whole text when even one character and "…" do not fit.
std::string UI_FitTitle(std::string_view text, float max_width);
void UI_PanelTitle(std::string_view icon, std::string_view title, std::string_view subtitle, float max_width);
