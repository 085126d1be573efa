/*
 * Turns theme data into the live look: presets are kept as colour text and parsed into an
 * EditorTheme, and Theme_Apply copies a theme's colours into the ui_style globals through
 * COLOR_GLOBALS, derives the light flag and line colour, then restyles the GUI. Theme_ChoosePreset
 * and Theme_SetColor each change the theme and re-apply it at once, so the globals follow every
 * edit made in Theme_Editor. THEME_COLOR_INFO, COLOR_GLOBALS, PRESET_COLORS and Theme_Color share
 * one slot order, and indexing by slot number depends on it.
 */
#include "editor/shell/theme.h"

#include <algorithm>
#include <charconv>

#include "editor/drive/test_drive.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"

const char* const THEME_PRESET_NAMES[THEME_PRESET_COUNT] = {"Default", "Dark", "Mid-day", "Light"};

const Theme_ColorInfo THEME_COLOR_INFO[THEME_COLOR_COUNT] = {
    {"bg_app", "App Background"}, {"bg_panel", "Panels"},   {"bg_raised", "Inputs & Cards"},
    {"bg_hover", "Hover"},        {"bg_active", "Pressed"}, {"text", "Text"},
    {"text_dim", "Labels"},       {"text_faint", "Hints"},  {"accent", "Accent"},
    {"success", "Success"},       {"warning", "Warning"},   {"danger", "Danger"},
    {"code_bg", "Code Background"},
};

namespace {

// The colour global of each slot, in Theme_Color order.
ImVec4* const COLOR_GLOBALS[THEME_COLOR_COUNT] = {
    &UI_BG_APP, &UI_BG_PANEL, &UI_BG_RAISED, &UI_BG_HOVER, &UI_BG_ACTIVE, &UI_TEXT,  &UI_TEXT_DIM,
    &UI_TEXT_FAINT, &UI_ACCENT, &UI_SUCCESS, &UI_WARNING, &UI_DANGER, &CODE_BG,
};

// Preset colours by preset, then slot.
const char* const PRESET_COLORS[THEME_PRESET_COUNT][THEME_COLOR_COUNT] = {
    {"#111317", "#171a1f", "#1e2229", "#262b34", "#2e343f", "#dee2e8", "#8d95a2", "#616874", "#5c8dff", "#4cce8d",
     "#f5b84c", "#ef5f5f", "#121418"},
    {"#08090b", "#0e0f12", "#16181c", "#1e2126", "#272b31", "#e6e8eb", "#8b9099", "#5a5f68", "#7c6cff", "#43c584",
     "#f0b04a", "#f05d63", "#0a0b0d"},
    {"#2b3038", "#343a44", "#404754", "#4a5262", "#555e70", "#eef1f5", "#b1b8c4", "#868e9b", "#6fb3ff", "#5fd39b",
     "#f7c15a", "#ff7474", "#2e333b"},
    {"#d9dde3", "#eef0f3", "#ffffff", "#e2e6ec", "#d3d9e2", "#1d2129", "#59606c", "#8c939e", "#2f6bf2", "#1e9e5f",
     "#c7860f", "#d23c3c", "#fbfbfc"},
};

// Weighted brightness of a colour's RGB, with green counting most and blue least; alpha is
// ignored.
float luma(const ImVec4& c) { return 0.299f * c.x + 0.587f * c.y + 0.114f * c.z; }

}  // namespace

// The colour is zeroed before any check, so a rejected text also leaves a defined colour.
bool theme_parse_color(std::string_view text, ImVec4* color) {
  *color = ImVec4(0, 0, 0, 0);
  text = Text_Trim(text);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // Only six or eight hex digits are accepted, so "#fff" or "#fffff" fail.
  if (text.size() != 6 && text.size() != 8) return false;
  uint32_t value = 0;
  // The end check rejects text that from_chars stopped short of, e.g. "12345g" parses up to the
  // "g" without an error but fails here.
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (err != std::errc() || end != text.data() + text.size()) return false;
  // Six digits get an opaque alpha byte: "#336699" becomes 0x336699ff, giving red 0x33/255 = 0.2,
  // green 0.4, blue 0.6 and alpha 1.
  if (text.size() == 6) value = (value << 8) | 0xffu;
  *color = ImVec4((float)((value >> 24) & 0xff) / 255.0f, (float)((value >> 16) & 0xff) / 255.0f,
                  (float)((value >> 8) & 0xff) / 255.0f, (float)(value & 0xff) / 255.0f);
  return true;
}

std::string theme_color_text(const ImVec4& color) {
  // Each channel is clamped, scaled and rounded to the nearest byte: 0.5 gives 128 (0x80), and 1.2
  // clamps to 1 and gives 255, so parsing the text back restores the colour to within half a byte
  // step.
  auto byte = [](float channel) { return (unsigned)(uint8_t)(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return Text_Format("#%02x%02x%02x%02x", byte(color.x), byte(color.y), byte(color.z), byte(color.w));
}

EditorTheme Theme_PresetColors(Theme_Preset preset) {
  // An out-of-range preset value falls back to the nearest end of the table, e.g. 7 gives the last
  // preset.
  int index = std::clamp((int)preset, 0, THEME_PRESET_COUNT - 1);
  EditorTheme theme;
  theme.name = THEME_PRESET_NAMES[index];
  // Preset texts go through the same parser as settings-file colours; its result is not checked
  // here.
  for (int i = 0; i < THEME_COLOR_COUNT; ++i) theme_parse_color(PRESET_COLORS[index][i], &theme.colors[i]);
  return theme;
}

void Theme_Apply(const EditorTheme& theme) {
  // The globals are written first because the derived values below and UI_ApplyTheme read them.
  for (int i = 0; i < THEME_COLOR_COUNT; ++i) *COLOR_GLOBALS[i] = theme.colors[i];
  // The soft accent keeps the accent's RGB at a fixed 0.18 alpha, whatever alpha the accent has.
  UI_ACCENT_SOFT = ImVec4(UI_ACCENT.x, UI_ACCENT.y, UI_ACCENT.z, 0.18f);
  // A theme counts as light when its panels are brighter than its text; lines are then drawn
  // black, else white, through UI_LINE_RGB.
  UI_THEME_LIGHT = luma(UI_BG_PANEL) > luma(UI_TEXT);
  float line = UI_THEME_LIGHT ? 0.0f : 1.0f;
  UI_LINE_RGB[0] = UI_LINE_RGB[1] = UI_LINE_RGB[2] = line;
  // Without a GUI context only the globals change, and the style is written whenever UI_ApplyTheme
  // runs later.
  if (ImGui::GetCurrentContext()) UI_ApplyTheme();
}

void Theme_ChoosePreset(EditorTheme* theme, Theme_Preset preset) {
  *theme = Theme_PresetColors(preset);
  Theme_Apply(*theme);
}

void Theme_SetColor(EditorTheme* theme, Theme_Color slot, const ImVec4& color) {
  int index = (int)slot;
  // Slot values outside the colour table are ignored.
  if (index < 0 || index >= THEME_COLOR_COUNT) return;
  theme->colors[index] = color;
  // A name that already begins with "Custom" is kept, so "Custom 2" does not turn into "Custom".
  if (!theme->name.starts_with("Custom")) theme->name = "Custom";
  Theme_Apply(*theme);
}

void Theme_Editor(EditorTheme* theme) {
  UI_DimText("Presets");
  for (int i = 0; i < THEME_PRESET_COUNT; ++i) {
    if (i > 0) ImGui::SameLine();
    std::string id = Text_Format("theme.preset:%s", THEME_PRESET_NAMES[i]);
    // Each preset button registers its automation id as "theme.preset:<name>".
    if (UI_Button(THEME_PRESET_NAMES[i], id)) Theme_ChoosePreset(theme, (Theme_Preset)i);
  }
  ImGui::Dummy(ImVec2(0, 4));
  UI_DimText(Text_Format("Current: %s", theme->name.c_str()));
  Drive_Item("theme.current");
  ImGui::Dummy(ImVec2(0, 4));
  // When the table did not begin, nothing is drawn and EndTable must not be called, since it pairs
  // only with a true UI_BeginProps.
  if (!UI_BeginProps("##theme_colors")) return;
  for (int i = 0; i < THEME_COLOR_COUNT; ++i) {
    UI_PropLabel(THEME_COLOR_INFO[i].label);
    // The picker edits a copy, so the theme changes only through Theme_SetColor, which also
    // renames it and re-applies it.
    ImVec4 color = theme->colors[i];
    std::string id = Text_Format("##theme_%s", THEME_COLOR_INFO[i].key);
    if (ImGui::ColorEdit4(id.c_str(), &color.x, ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_DisplayHex)) {
      Theme_SetColor(theme, (Theme_Color)i, color);
    }
    Drive_Item(Text_Format("theme.color:%s", THEME_COLOR_INFO[i].key));
  }
  ImGui::EndTable();
}
