/*
 * Holds the editor's colour theme as globals read by all drawing code. Presets are hex text parsed
 * into an EditorTheme; Theme_Apply copies a theme's slots into the globals, derives the soft
 * accent, the light flag and the line colour, then restyles the GUI when a context exists.
 * Theme_Editor draws preset buttons and one colour picker per slot, and routes each edit through
 * Theme_SetColor, which renames the theme "Custom" and applies it again.
 */
#include "editor/theme.h"

#include <algorithm>
#include <charconv>

#include "editor/console_log.h"

// Indexed by Theme_Preset and by the first index of PRESET_COLORS.
const char* const THEME_PRESET_NAMES[THEME_PRESET_COUNT] = {"Default", "Dark", "Mid-day", "Light"};

// A storage key and a display label per slot; the key builds the picker's widget ID. The order
// must match COLOR_GLOBALS and each row of PRESET_COLORS.
const Theme_ColorInfo THEME_COLOR_INFO[THEME_COLOR_COUNT] = {
    {"bg_app", "App Background"}, {"bg_panel", "Panels"},   {"bg_raised", "Inputs & Cards"},
    {"bg_hover", "Hover"},        {"bg_active", "Pressed"}, {"text", "Text"},
    {"text_dim", "Labels"},       {"text_faint", "Hints"},  {"accent", "Accent"},
    {"success", "Success"},       {"warning", "Warning"},   {"danger", "Danger"},
    {"code_bg", "Code Background"},
};

// The values in use until the first Theme_Apply overwrites them.
ImVec4 UI_BG_APP{0.067f, 0.075f, 0.090f, 1};
ImVec4 UI_BG_PANEL{0.090f, 0.102f, 0.122f, 1};
ImVec4 UI_BG_RAISED{0.118f, 0.133f, 0.161f, 1};
ImVec4 UI_BG_HOVER{0.149f, 0.169f, 0.204f, 1};
ImVec4 UI_BG_ACTIVE{0.180f, 0.204f, 0.247f, 1};
ImVec4 UI_TEXT{0.871f, 0.886f, 0.910f, 1};
ImVec4 UI_TEXT_DIM{0.553f, 0.584f, 0.635f, 1};
ImVec4 UI_TEXT_FAINT{0.380f, 0.408f, 0.455f, 1};
ImVec4 UI_ACCENT{0.361f, 0.553f, 1.000f, 1};
// Not a slot: Theme_Apply recomputes it from UI_ACCENT every time.
ImVec4 UI_ACCENT_SOFT{0.361f, 0.553f, 1.000f, 0.18f};
ImVec4 UI_SUCCESS{0.298f, 0.808f, 0.553f, 1};
ImVec4 UI_WARNING{0.961f, 0.722f, 0.298f, 1};
ImVec4 UI_DANGER{0.937f, 0.373f, 0.373f, 1};
ImVec4 CODE_BG{0.071f, 0.078f, 0.094f, 1};
// The colour of translucent lines: 1 on dark themes and 0 on light ones, set by Theme_Apply.
float UI_LINE_RGB[3] = {1, 1, 1};
bool UI_THEME_LIGHT = false;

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

// Rec. 601 weights; used only to compare the brightness of the panel and text colours.
float luma(const ImVec4& c) { return 0.299f * c.x + 0.587f * c.y + 0.114f * c.z; }

ImVec4 with_alpha(const ImVec4& c, float a) { return {c.x, c.y, c.z, a}; }

// Matches isspace's default set without depending on locale or on the sign of char.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// The colour is zeroed first, so a failed parse leaves transparent black. Whitespace and one
// leading '#' are stripped; then exactly 6 (RRGGBB) or 8 (RRGGBBAA) hex digits must remain, so
// "ff0000" and "#ff0000ff" both give (1, 0, 0, 1).
bool theme_parse_color(std::string_view text, ImVec4* color) {
  *color = ImVec4(0, 0, 0, 0);
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return false;
  uint32_t value = 0;
  // Base-16 from_chars takes no "0x" prefix or sign, and the end check rejects any trailing
  // character that is not a hex digit; 8 digits fit in uint32_t.
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (err != std::errc() || end != text.data() + text.size()) return false;
  // Shifting left by 8 and adding ff gives six-digit text the same RRGGBBAA layout as eight-digit
  // text.
  if (text.size() == 6) value = (value << 8) | 0xffu;
  *color = ImVec4((float)((value >> 24) & 0xff) / 255.0f, (float)((value >> 16) & 0xff) / 255.0f,
                  (float)((value >> 8) & 0xff) / 255.0f, (float)(value & 0xff) / 255.0f);
  return true;
}

std::string theme_color_text(const ImVec4& color) {
  // Each channel is clamped to 0..1 and rounded to the nearest byte, e.g. 0.5 gives 127.5 + 0.5 =
  // 128 (80 in hex); the output always has 8 digits, which theme_parse_color accepts.
  auto byte = [](float channel) { return (unsigned)(uint8_t)(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return Editor_Format("#%02x%02x%02x%02x", byte(color.x), byte(color.y), byte(color.z), byte(color.w));
}

EditorTheme Theme_PresetColors(Theme_Preset preset) {
  // A preset outside the table is clamped to the first or last one.
  int index = std::clamp((int)preset, 0, THEME_PRESET_COUNT - 1);
  EditorTheme theme;
  theme.name = THEME_PRESET_NAMES[index];
  for (int i = 0; i < THEME_COLOR_COUNT; ++i) theme_parse_color(PRESET_COLORS[index][i], &theme.colors[i]);
  return theme;
}

void Theme_Apply(const EditorTheme& theme) {
  for (int i = 0; i < THEME_COLOR_COUNT; ++i) *COLOR_GLOBALS[i] = theme.colors[i];
  // Kept at 0.18 alpha of the accent, so it follows every accent change.
  UI_ACCENT_SOFT = with_alpha(UI_ACCENT, 0.18f);
  // Light when the panel is brighter than the text, e.g. panel luma 0.9 against text 0.1; lines
  // then turn black.
  UI_THEME_LIGHT = luma(UI_BG_PANEL) > luma(UI_TEXT);
  float line = UI_THEME_LIGHT ? 0.0f : 1.0f;
  UI_LINE_RGB[0] = UI_LINE_RGB[1] = UI_LINE_RGB[2] = line;
  // Without a GUI context only the globals change.
  if (ImGui::GetCurrentContext()) UI_ApplyTheme();
}

// Sets fixed sizes and roundings, then fills the GUI colours from the globals; it reads
// UI_THEME_LIGHT and UI_LINE_RGB, which is why Theme_Apply sets those before calling it.
void UI_ApplyTheme() {
  ImGuiStyle& s = ImGui::GetStyle();
  s.WindowPadding = ImVec2(12, 10);
  s.WindowRounding = 0;
  s.WindowBorderSize = 0;
  s.WindowTitleAlign = ImVec2(0, 0.5f);
  s.WindowMenuButtonPosition = ImGuiDir_None;
  s.ChildRounding = 6;
  s.ChildBorderSize = 0;
  s.PopupRounding = 8;
  s.PopupBorderSize = 1;
  s.FramePadding = ImVec2(8, 5);
  s.FrameRounding = 5;
  s.FrameBorderSize = 0;
  s.ItemSpacing = ImVec2(8, 6);
  s.ItemInnerSpacing = ImVec2(6, 4);
  s.CellPadding = ImVec2(6, 4);
  s.IndentSpacing = 14;
  s.ScrollbarSize = 10;
  s.ScrollbarRounding = 8;
  s.GrabMinSize = 10;
  s.GrabRounding = 5;
  s.TabRounding = 5;
  s.TabBorderSize = 0;
  s.TabBarBorderSize = 0;
  s.SelectableTextAlign = ImVec2(0, 0.5f);
  s.SeparatorTextBorderSize = 1;
  // The dock splitters are drawn by the editor's own dock layer (3 px); the
  // GUI library has no docking fields.

  const float k = UI_THEME_LIGHT ? 1.6f : 1.0f;
  auto line = [&](float a) { return ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], a); };
  const ImVec4 clear(0, 0, 0, 0);
  ImVec4* c = s.Colors;
  c[ImGuiCol_Text] = UI_TEXT;
  c[ImGuiCol_TextDisabled] = UI_TEXT_FAINT;
  c[ImGuiCol_WindowBg] = UI_BG_PANEL;
  // These parts are made fully transparent.
  for (ImGuiCol id : {ImGuiCol_ChildBg, ImGuiCol_BorderShadow, ImGuiCol_ScrollbarBg, ImGuiCol_ResizeGrip,
                      ImGuiCol_TabDimmedSelectedOverline, ImGuiCol_TableBorderStrong, ImGuiCol_TableBorderLight,
                      ImGuiCol_TableRowBg}) {
    c[id] = clear;
  }
  // Light themes use the panel colour for popups; dark ones use the midpoint of panel and raised,
  // both at 0.99 alpha.
  if (UI_THEME_LIGHT) {
    c[ImGuiCol_PopupBg] = with_alpha(UI_BG_PANEL, 0.99f);
  } else {
    c[ImGuiCol_PopupBg] = ImVec4((UI_BG_PANEL.x + UI_BG_RAISED.x) * 0.5f, (UI_BG_PANEL.y + UI_BG_RAISED.y) * 0.5f,
                                 (UI_BG_PANEL.z + UI_BG_RAISED.z) * 0.5f, 0.99f);
  }
  c[ImGuiCol_Border] = c[ImGuiCol_Separator] = line(0.06f * k);
  c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = UI_BG_RAISED;
  c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_ButtonHovered] = c[ImGuiCol_TabHovered] = UI_BG_HOVER;
  c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ButtonActive] = UI_BG_ACTIVE;
  for (ImGuiCol id : {ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_TitleBgCollapsed, ImGuiCol_MenuBarBg,
                      ImGuiCol_Tab, ImGuiCol_TabDimmed}) {
    c[id] = UI_BG_APP;
  }
  c[ImGuiCol_ScrollbarGrab] = line(0.10f * k);
  c[ImGuiCol_ScrollbarGrabHovered] = line(0.18f * k);
  c[ImGuiCol_ScrollbarGrabActive] = line(0.26f * k);
  for (ImGuiCol id : {ImGuiCol_CheckMark, ImGuiCol_SliderGrab, ImGuiCol_SeparatorActive, ImGuiCol_ResizeGripActive,
                      ImGuiCol_TabSelectedOverline, ImGuiCol_NavCursor}) {
    c[id] = UI_ACCENT;
  }
  // Forced opaque even when the accent slot was edited with an alpha below 1.
  c[ImGuiCol_SliderGrabActive] = with_alpha(UI_ACCENT, 1);
  c[ImGuiCol_Header] = c[ImGuiCol_SeparatorHovered] = c[ImGuiCol_ResizeGripHovered] = UI_ACCENT_SOFT;
  c[ImGuiCol_HeaderHovered] = line(0.05f * k);
  c[ImGuiCol_HeaderActive] = with_alpha(UI_ACCENT, 0.26f);
  c[ImGuiCol_TabSelected] = c[ImGuiCol_TabDimmedSelected] = c[ImGuiCol_TableHeaderBg] = UI_BG_PANEL;
  // The alternate table row is a faint line tint, slightly stronger on light themes.
  c[ImGuiCol_TableRowBgAlt] = line(UI_THEME_LIGHT ? 0.032f : 0.02f);
  c[ImGuiCol_TextSelectedBg] = with_alpha(UI_ACCENT, 0.35f);
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.55f);
}

// Replaces the whole theme, name included, before applying it.
void Theme_ChoosePreset(EditorTheme* theme, Theme_Preset preset) {
  *theme = Theme_PresetColors(preset);
  Theme_Apply(*theme);
}

void Theme_SetColor(EditorTheme* theme, Theme_Color slot, const ImVec4& color) {
  int index = (int)slot;
  // A slot outside the table is ignored and nothing is applied.
  if (index < 0 || index >= THEME_COLOR_COUNT) return;
  theme->colors[index] = color;
  // Any name already starting with "Custom", such as "Custom 2", is kept; every other name becomes
  // "Custom".
  if (!theme->name.starts_with("Custom")) theme->name = "Custom";
  Theme_Apply(*theme);
}

void Theme_Editor(EditorTheme* theme) {
  ImGui::TextColored(UI_TEXT_DIM, "Presets");
  for (int i = 0; i < THEME_PRESET_COUNT; ++i) {
    if (i > 0) ImGui::SameLine();
    // The text after "##" gives each preset button its own ID.
    std::string label = Editor_Format("%s##theme.preset:%s", THEME_PRESET_NAMES[i], THEME_PRESET_NAMES[i]);
    if (ImGui::Button(label.c_str())) Theme_ChoosePreset(theme, (Theme_Preset)i);
  }
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::TextColored(UI_TEXT_DIM, "Current: %s", theme->name.c_str());
  ImGui::Dummy(ImVec2(0, 4));
  // EndTable is only called when BeginTable returned true, so a table that is not shown returns
  // here.
  if (!ImGui::BeginTable("##theme_colors", 2, ImGuiTableFlags_SizingStretchProp)) return;
  ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthStretch, 0.36f);
  ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch, 0.64f);
  for (int i = 0; i < THEME_COLOR_COUNT; ++i) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(UI_TEXT_DIM, "%s", THEME_COLOR_INFO[i].label);
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-1);
    // The picker edits a copy; only a change calls Theme_SetColor, which applies the whole theme
    // again on each edit.
    ImVec4 color = theme->colors[i];
    std::string id = Editor_Format("##theme_%s", THEME_COLOR_INFO[i].key);
    if (ImGui::ColorEdit4(id.c_str(), &color.x, ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_DisplayHex)) {
      Theme_SetColor(theme, (Theme_Color)i, color);
    }
  }
  ImGui::EndTable();
}
