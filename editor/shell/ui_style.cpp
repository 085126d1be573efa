/*
 * Holds the editor's colour globals and turns them into the GUI library's style in UI_ApplyTheme;
 * the values set here are the start-up colours until a theme is applied. The helpers read the
 * globals while drawing, so a re-applied theme shows on the next frame. Each helper that pushes
 * style colours, variables or a font pops the same count before returning, except the reader
 * window pair, whose pushes the caller undoes with UI_PopReaderWindowStyle. Buttons and boxes
 * register their automation id through Drive_Item right after drawing, and headerRow carries one
 * panel title row from UI_PanelTitle to the UI_HeaderButton calls that follow it.
 */
#include "editor/shell/ui_style.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/shell/gui_fonts.h"

ImVec4 UI_BG_APP{0.067f, 0.075f, 0.090f, 1};
ImVec4 UI_BG_PANEL{0.090f, 0.102f, 0.122f, 1};
ImVec4 UI_BG_RAISED{0.118f, 0.133f, 0.161f, 1};
ImVec4 UI_BG_HOVER{0.149f, 0.169f, 0.204f, 1};
ImVec4 UI_BG_ACTIVE{0.180f, 0.204f, 0.247f, 1};
ImVec4 UI_TEXT{0.871f, 0.886f, 0.910f, 1};
ImVec4 UI_TEXT_DIM{0.553f, 0.584f, 0.635f, 1};
ImVec4 UI_TEXT_FAINT{0.380f, 0.408f, 0.455f, 1};
ImVec4 UI_ACCENT{0.361f, 0.553f, 1.000f, 1};
ImVec4 UI_ACCENT_SOFT{0.361f, 0.553f, 1.000f, 0.18f};
ImVec4 UI_SUCCESS{0.298f, 0.808f, 0.553f, 1};
ImVec4 UI_WARNING{0.961f, 0.722f, 0.298f, 1};
ImVec4 UI_DANGER{0.937f, 0.373f, 0.373f, 1};
ImVec4 CODE_BG{0.071f, 0.078f, 0.094f, 1};
// White or black, used at various alphas for every line, grab and hover tint; Theme_Apply sets it
// together with UI_THEME_LIGHT.
float UI_LINE_RGB[3] = {1, 1, 1};
bool UI_THEME_LIGHT = false;
// Written by UI_PanelTitle, then read and advanced by each UI_HeaderButton.
UI_HeaderRow headerRow;

namespace {

// The line colour at alpha a; on a dark theme line(0.06f) is white at 6 percent.
ImVec4 line(float a) { return ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], a); }
ImVec4 with_alpha(const ImVec4& c, float a) { return ImVec4(c.x, c.y, c.z, a); }

}  // namespace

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
  // (No docking separators in this ImGui; the dock layer draws its own.)

  const float k = UI_THEME_LIGHT ? 1.6f : 1.0f;
  const ImVec4 clear(0, 0, 0, 0);
  ImVec4* c = s.Colors;
  c[ImGuiCol_Text] = UI_TEXT;
  c[ImGuiCol_TextDisabled] = UI_TEXT_FAINT;
  c[ImGuiCol_WindowBg] = UI_BG_PANEL;
  // These parts draw nothing of their own: a clear colour lets the panel behind them show.
  for (ImGuiCol i : {ImGuiCol_ChildBg, ImGuiCol_BorderShadow, ImGuiCol_ScrollbarBg, ImGuiCol_ResizeGrip,
                     ImGuiCol_TabDimmedSelectedOverline, ImGuiCol_TableBorderStrong, ImGuiCol_TableBorderLight,
                     ImGuiCol_TableRowBg}) {
    c[i] = clear;
  }
  if (UI_THEME_LIGHT) {
    c[ImGuiCol_PopupBg] = with_alpha(UI_BG_PANEL, 0.99f);
  } else {
    // On dark themes popups sit halfway between the panel and raised colours, so they stand apart
    // from the panel under them.
    c[ImGuiCol_PopupBg] = ImVec4((UI_BG_PANEL.x + UI_BG_RAISED.x) * 0.5f, (UI_BG_PANEL.y + UI_BG_RAISED.y) * 0.5f,
                                 (UI_BG_PANEL.z + UI_BG_RAISED.z) * 0.5f, 0.99f);
  }
  // Line alphas are multiplied by k, 1.6 on light themes: the border's 0.06 becomes 0.096 there.
  c[ImGuiCol_Border] = c[ImGuiCol_Separator] = line(0.06f * k);
  c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = UI_BG_RAISED;
  c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_ButtonHovered] = c[ImGuiCol_TabHovered] = UI_BG_HOVER;
  c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ButtonActive] = UI_BG_ACTIVE;
  // Title bars, the menu bar and unselected tabs take the app background, while a selected tab
  // takes the panel colour below, joining the panel it shows.
  for (ImGuiCol i : {ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_TitleBgCollapsed, ImGuiCol_MenuBarBg,
                     ImGuiCol_Tab, ImGuiCol_TabDimmed}) {
    c[i] = UI_BG_APP;
  }
  c[ImGuiCol_ScrollbarGrab] = line(0.10f * k);
  c[ImGuiCol_ScrollbarGrabHovered] = line(0.18f * k);
  c[ImGuiCol_ScrollbarGrabActive] = line(0.26f * k);
  for (ImGuiCol i : {ImGuiCol_CheckMark, ImGuiCol_SliderGrab, ImGuiCol_SeparatorActive, ImGuiCol_ResizeGripActive,
                     ImGuiCol_TabSelectedOverline, ImGuiCol_NavCursor}) {
    c[i] = UI_ACCENT;
  }
  // Full alpha regardless of the accent's own alpha.
  c[ImGuiCol_SliderGrabActive] = with_alpha(UI_ACCENT, 1);
  c[ImGuiCol_Header] = c[ImGuiCol_SeparatorHovered] = c[ImGuiCol_ResizeGripHovered] = UI_ACCENT_SOFT;
  c[ImGuiCol_HeaderHovered] = line(0.05f * k);
  c[ImGuiCol_HeaderActive] = with_alpha(UI_ACCENT, 0.26f);
  c[ImGuiCol_TabSelected] = c[ImGuiCol_TabDimmedSelected] = c[ImGuiCol_TableHeaderBg] = UI_BG_PANEL;
  c[ImGuiCol_TableRowBgAlt] = line(UI_THEME_LIGHT ? 0.032f : 0.02f);
  c[ImGuiCol_TextSelectedBg] = with_alpha(UI_ACCENT, 0.35f);
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.55f);
}

void UI_Tooltip(std::string_view text) {
  // Shows only once the mouse rests on the item for the normal delay, not while it passes over.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_Stationary | ImGuiHoveredFlags_DelayNormal)) {
    // The "%s" format keeps a '%' in the text from being read as a directive; the string copy
    // supplies the terminating null the call needs.
    ImGui::SetTooltip("%s", std::string(text).c_str());
  }
}

void UI_DimText(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

void UI_DimTextWrapped(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

bool UI_Button(std::string_view label, std::string_view id, ImVec2 size) {
  // The part after "##" is the GUI id, so two buttons with the same label and different ids stay
  // apart, and changing a label keeps the id.
  const std::string gui_label = std::string(label) + "##" + std::string(id);
  const bool clicked = ImGui::Button(gui_label.c_str(), size);
  // Registered after the button so the registration refers to that item.
  Drive_Item(id);
  return clicked;
}

bool UI_PrimaryButton(std::string_view label, std::string_view id, ImVec2 size) {
  ImGui::PushStyleColor(ImGuiCol_Button, UI_ACCENT);
  // The hover and press colours are fixed values rather than taken from the theme.
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.45f, 0.62f, 1.0f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.30f, 0.48f, 0.92f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  const std::string gui_label = std::string(label) + "##" + std::string(id);
  const bool clicked = ImGui::Button(gui_label.c_str(), size);
  // Four colours were pushed, so four are popped.
  ImGui::PopStyleColor(4);
  Drive_Item(id);
  return clicked;
}

namespace {

bool icon_button(std::string_view icon, std::string_view id, std::string_view tooltip, float size, ImVec4 color,
                 bool active, bool registered) {
  if (active) {
    ImGui::PushStyleColor(ImGuiCol_Button, UI_ACCENT_SOFT);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, with_alpha(UI_ACCENT, 0.28f));
    ImGui::PushStyleColor(ImGuiCol_Text, UI_ACCENT);
  } else {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
    // A colour with zero alpha asks for the default dim glyph colour.
    ImGui::PushStyleColor(ImGuiCol_Text, color.w > 0 ? color : UI_TEXT_DIM);
  }
  const std::string gui_label = std::string(icon) + "##" + std::string(id);
  const bool clicked = ImGui::Button(gui_label.c_str(), ImVec2(size, size));
  ImGui::PopStyleColor(3);
  // Tree rows pass false here because they register their own automation id.
  if (registered) Drive_Item(id);
  if (!tooltip.empty()) UI_Tooltip(tooltip);
  return clicked;
}

}  // namespace

bool UI_IconButton(std::string_view icon, std::string_view id, std::string_view tooltip, float size, ImVec4 color,
                   bool active) {
  return icon_button(icon, id, tooltip, size, color, active, true);
}

bool UI_RowIconButton(std::string_view icon, std::string_view id, std::string_view tooltip, float size, bool active) {
  return icon_button(icon, id, tooltip, size, ImVec4(0, 0, 0, 0), active, false);
}

bool UI_IconButton(std::string_view icon, std::string_view id, std::string_view tooltip, float size, bool active,
                   ImVec4 color) {
  // The same button for callers that pass `active` before the colour.
  return UI_IconButton(icon, id, tooltip, size, color, active);
}

bool UI_SectionHeader(std::string_view label, bool default_open) {
  ImGui::Dummy(ImVec2(0, 2));
  std::string upper(label);
  // Upper-cased byte by byte, so only ASCII letters change.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
  // Without a loaded bold font the header is drawn in the current font.
  if (GlobalFonts[GUI_FONT_BOLD] != nullptr) ImGui::PushFont(GlobalFonts[GUI_FONT_BOLD], GlobalFonts[GUI_FONT_BOLD]->LegacySize);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  const ImVec4 clear(0, 0, 0, 0);
  ImGui::PushStyleColor(ImGuiCol_Header, clear);
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, clear);
  ImGui::PushStyleColor(ImGuiCol_HeaderActive, clear);
  ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_SpanAvailWidth | ImGuiTreeNodeFlags_NoTreePushOnOpen;
  if (default_open) flags |= ImGuiTreeNodeFlags_DefaultOpen;
  // A title wider than the row ends in "…" and shows whole in a tooltip; its
  // id stays the whole title, so the open state survives a resize.
  std::string shown = upper;
  // A label containing '#' is shown as given, since it may carry its own GUI id markers; it is
  // neither fitted nor given a "###" id.
  if (upper.find('#') == std::string::npos) {
    // The room left after the arrow's spacing and the frame padding; at least one pixel is passed
    // on, so a zero or negative width never reads as no limit.
    const float room = ImGui::GetContentRegionAvail().x - ImGui::GetTreeNodeToLabelSpacing() -
                       ImGui::GetStyle().FramePadding.x;
    shown = UI_FitTitle(upper, std::max(room, 1.0f)) + "###" + upper;
  }
  const bool open = ImGui::CollapsingHeader(shown.c_str(), flags);
  // Cut when the shown text does not begin with the whole title and "###": a fitting "TRANSFORM"
  // shows as "TRANSFORM###TRANSFORM" and is not cut, while "TRANS…###TRANSFORM" is.
  const bool cut = shown.compare(0, upper.size() + 3, upper + "###") != 0 && shown != upper;
  ImGui::PopStyleColor(4);
  if (GlobalFonts[GUI_FONT_BOLD] != nullptr) ImGui::PopFont();
  // The tooltip gives the label as passed, not upper-cased.
  if (cut) UI_Tooltip(label);
  Drive_Item("section:" + std::string(label));
  return open;
}

bool UI_BeginProps(std::string_view id) {
  const std::string name(id);
  // Callers end the table with ImGui::EndTable only when this gives true.
  if (!ImGui::BeginTable(name.c_str(), 2, ImGuiTableFlags_SizingStretchProp)) return false;
  // The label column takes 36 percent of the width and the value column the other 64.
  ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthStretch, 0.36f);
  ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch, 0.64f);
  return true;
}

void UI_PropLabel(std::string_view label) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  // A label longer than its column wraps onto more lines instead of being cut.
  const ImVec2 size = ImGui::CalcTextSize(label.data(), label.data() + label.size());
  if (size.x > ImGui::GetContentRegionAvail().x) UI_DimTextWrapped(label);
  else UI_DimText(label);
  // The row registers once its label cell is drawn.
  Drive_TableRow();
  ImGui::TableSetColumnIndex(1);
  // Leaves the cursor in the value column with the next item filling its whole width.
  ImGui::SetNextItemWidth(-1);
}

float UI_ComboWidth(std::span<const std::string> items) {
  float widest = 0;
  for (const std::string& item : items) widest = std::max(widest, ImGui::CalcTextSize(item.c_str()).x);
  // The widest text plus the arrow's square (one frame height) and padding on both sides, the same
  // room UI_Combo measures its preview against.
  return widest + ImGui::GetFrameHeight() + ImGui::GetStyle().FramePadding.x * 2;
}

void UI_KeepWindowInDisplay() {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  // A window larger than the display gets 0 as the upper bound, so its corner goes to 0; e.g. on a
  // 1280-wide display a 300-wide window at x 1100 moves to 980.
  const ImVec2 kept(std::clamp(pos.x, 0.0f, std::max(0.0f, display.x - size.x)),
                    std::clamp(pos.y, 0.0f, std::max(0.0f, display.y - size.y)));
  // Set only when the position changed, so a window already inside is left alone.
  if (kept.x != pos.x || kept.y != pos.y) ImGui::SetWindowPos(kept);
}

std::string UI_FitTitle(std::string_view text, float max_width) {
  const std::string whole(text);
  // Returned whole when it already fits or when max_width gives no limit.
  if (max_width <= 0 || ImGui::CalcTextSize(whole.c_str()).x <= max_width) return whole;
  // Byte offsets where each code point starts.
  std::vector<size_t> starts;
  for (size_t i = 0; i < whole.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so every other byte starts a code point and
    // a cut never splits a character.
    if ((static_cast<unsigned char>(whole[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  // Drops code points from the end one at a time, keeping at least the first: for "ABCDE" it tries
  // "ABCD…", "ABC…", "AB…", then "A…".
  for (size_t n = starts.size() - 1; n >= 1; --n) {
    // These three bytes are the UTF-8 form of "…".
    const std::string candidate = whole.substr(0, starts[n]) + "\xE2\x80\xA6";
    if (ImGui::CalcTextSize(candidate.c_str()).x <= max_width) return candidate;
  }
  return whole;
}

void UI_PanelTitle(std::string_view icon, std::string_view title, std::string_view subtitle, float max_width) {
  const float y = ImGui::GetCursorPosY();
  // Records the row's top and that no header button is on it yet.
  headerRow = {y, true};
  // Centres the text in the 26-pixel row: a 16-pixel line starts 5 pixels down.
  ImGui::SetCursorPosY(y + std::max(0.0f, (26.0f - ImGui::GetTextLineHeight()) * 0.5f));
  ImFont* bold = GlobalFonts[GUI_FONT_BOLD];
  if (bold != nullptr) ImGui::PushFont(bold, bold->LegacySize);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT);
  std::string text = icon.empty() ? std::string(title) : std::string(icon) + "  " + std::string(title);
  // A max_width of 0 leaves the text whole.
  text = UI_FitTitle(text, max_width);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
  if (bold != nullptr) ImGui::PopFont();
  if (!subtitle.empty()) {
    ImGui::SameLine(0, 8);
    UI_DimText(subtitle);
  }
}

bool UI_HeaderButton(std::string_view icon, std::string_view id) {
  // Buttons after the first go on the same line, 2 pixels apart; the first keeps the horizontal
  // place the caller left the cursor at.
  if (!headerRow.first) ImGui::SameLine(0, 2);
  headerRow.first = false;
  // Every button is moved back to the row's top, so whatever was drawn since does not push it
  // down.
  ImGui::SetCursorPosY(headerRow.y);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  const std::string gui_label = std::string(icon) + "##" + std::string(id);
  const bool clicked = ImGui::Button(gui_label.c_str(), ImVec2(26, 26));
  ImGui::PopStyleColor(3);
  Drive_Item(id);
  return clicked;
}

int UI_Combo(std::string_view id, int current, std::span<const std::string> items, bool mixed, bool* changed) {
  *changed = false;
  // An em dash for a mixed selection; an index outside the items gives an empty preview.
  const char* preview = mixed ? "\xE2\x80\x94"  // an em dash
                        : current >= 0 && current < int(items.size()) ? items[size_t(current)].c_str()
                                                                       : "";
  const std::string gui_label = "##" + std::string(id);
  // A preview wider than the box ends in "…" (and shows whole in a tooltip)
  // instead of being cut in the middle of a letter.
  const float room = ImGui::CalcItemWidth() - ImGui::GetFrameHeight() - ImGui::GetStyle().FramePadding.x * 2;
  // Measured against the box width less the arrow and padding, the same parts UI_ComboWidth adds.
  const std::string fitted = UI_FitTitle(preview, std::max(room, 1.0f));
  // Any shortening of the preview counts as cut.
  const bool cut = fitted != preview;
  int result = current;
  if (ImGui::BeginCombo(gui_label.c_str(), fitted.c_str())) {
    for (int i = 0; i < int(items.size()); ++i) {
      if (ImGui::Selectable(items[size_t(i)].c_str(), i == current)) {
        // A click on the current item also sets the result; `changed` is set only for another item
        // or a mixed selection.
        result = i;
        *changed = i != current || mixed;
      }
      // Items register only while the list is open and drawn.
      Drive_Item("pick:" + items[size_t(i)]);
    }
    ImGui::EndCombo();
  }
  Drive_Item(id);
  if (cut) UI_Tooltip(preview);
  return result;
}

void UI_PushReaderWindowStyle() {
  ImGui::PushStyleColor(ImGuiCol_WindowBg, UI_BG_PANEL);
  // Light themes draw the border at 0.352 and dark ones at 0.22, the same 1.6 ratio UI_ApplyTheme
  // uses for lines.
  ImGui::PushStyleColor(ImGuiCol_Border,
                        ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], UI_THEME_LIGHT ? 0.352f : 0.22f));
  ImGui::PushStyleColor(ImGuiCol_TitleBg, UI_BG_RAISED);
  ImGui::PushStyleColor(ImGuiCol_TitleBgActive, UI_BG_ACTIVE);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8);
}

void UI_PopReaderWindowStyle() {
  // Pops the two style variables and four colours pushed by UI_PushReaderWindowStyle.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(4);
}
