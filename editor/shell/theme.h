#pragma once
// The editor's theme: thirteen named colours, four built-in presets, the
// colour text of the settings file ("#rrggbbaa"), and applying a theme to the
// colour globals every panel reads and to the GUI library's style.

#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "editor/shell/ui_style.h"

enum class Theme_Color : uint8_t {
  BgApp,
  BgPanel,
  BgRaised,
  BgHover,
  BgActive,
  Text,
  TextDim,
  TextFaint,
  Accent,
  Success,
  Warning,
  Danger,
  CodeBg,
};
inline constexpr int THEME_COLOR_COUNT = 13;

enum class Theme_Preset : uint8_t { Default, Dark, MidDay, Light };
inline constexpr int THEME_PRESET_COUNT = 4;
extern const char* const THEME_PRESET_NAMES[THEME_PRESET_COUNT];

struct Theme_ColorInfo {
  const char* key;    // settings-file key, "bg_app"
  const char* label;  // theme editor label, "App Background"
};
extern const Theme_ColorInfo THEME_COLOR_INFO[THEME_COLOR_COUNT];

struct EditorTheme {
  std::string name;  // a preset's name, "Custom" after an edit, or what the settings file held
  ImVec4 colors[THEME_COLOR_COUNT];
};

EditorTheme Theme_PresetColors(Theme_Preset preset);
// Makes the theme current: the colour globals of ui_style.h, the derived
// UI_ACCENT_SOFT, UI_THEME_LIGHT and UI_LINE_RGB, then the GUI style through
// UI_ApplyTheme (while a GUI context exists).
void Theme_Apply(const EditorTheme& theme);

// "#rrggbb" or "#rrggbbaa" (the "#" optional, blanks around ignored); false
// and a zero colour when the text is not one.
bool theme_parse_color(std::string_view text, ImVec4* color);
// "#rrggbbaa", lower case, channels clamped to 0..1.
std::string theme_color_text(const ImVec4& color);

// The theme editor's edits, then Theme_Apply: a preset chosen (its name and
// all its colours), and one colour changed (the name becomes "Custom" unless
// it already begins with it).
void Theme_ChoosePreset(EditorTheme* theme, Theme_Preset preset);
void Theme_SetColor(EditorTheme* theme, Theme_Color slot, const ImVec4& color);
// Draws the theme editor into the current window, editing `theme` in place.
void Theme_Editor(EditorTheme* theme);
