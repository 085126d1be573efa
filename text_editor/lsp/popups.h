// The completion and signature popups, drawn over the code with Dear ImGui.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_editor/lsp/code_lsp.h"

namespace tovek::lsp {

// Theme colours of the current theme.
struct PopupTheme {
  ImVec4 bg_raised{0.16f, 0.17f, 0.2f, 1.0f};
  ImVec4 bg_hover{0.22f, 0.23f, 0.27f, 1.0f};
  ImVec4 text{0.9f, 0.9f, 0.92f, 1.0f};
  ImVec4 text_dim{0.6f, 0.62f, 0.66f, 1.0f};
  ImVec4 accent{0.35f, 0.6f, 1.0f, 1.0f};
  ImVec4 accent_soft{0.2f, 0.3f, 0.5f, 1.0f};
  ImVec4 line_rgb{1.0f, 1.0f, 1.0f, 1.0f};  // alpha unused
  bool light = false;
};

// One line of an overlay box.
struct OverlayLine {
  std::string text;
  bool code_font = false;
  ImVec4 colour;
};

struct SnippetHint {
  std::string trigger;
  std::string description;
};

// What the popups use of the code editor; the editor shell fills it in.
struct PopupServices {
  PopupTheme theme;
  ImFont* ui_font = nullptr;    // the interface font (GlobalFonts entry 0)
  float ui_font_size = 13.0f;
  ImFont* code_font = nullptr;  // entry 3; nullptr: the interface font
  float code_font_size = 14.0f;  // the setting; not positive means 14
  float char_width = 7.0f;
  float line_height = 16.0f;
  float text_area_right = 0.0f;  // screen x of the text area's right edge
  // Screen position of the top-left corner of a text position.
  std::function<ImVec2(const LspDocument&, int64_t line, int64_t byte_column)> screen_pos;
  // The built-in snippet whose trigger word was just typed, if any.
  std::function<std::optional<SnippetHint>(const LspDocument&)> snippet_word;
  std::function<std::vector<OverlayLine>(const std::string& markdown, ImVec4 base)> markdown_blocks;
  // Code_Overlay_Draw: a box of lines over the text area.
  std::function<void(const char* key, const std::vector<OverlayLine>& lines, bool prefer_above, bool at_position,
                     ImVec2 anchor, float line_height, ImVec2 max_size)>
      overlay_draw;
  // Inserts the selected item and closes the popup.
  std::function<void(LspDocument&)> accept_completion;
  // Records an automation target for the test driver.
  std::function<void(const std::string& id, ImVec2 min, ImVec2 max)> drive_item_rect;
};

// State the popups keep between frames.
struct PopupState {
  int64_t top = 0;          // first visible row on screen
  ImVec4 rect{0, 0, 0, 0};  // min x, min y, max x, max y of the completion popup
  bool focus_request = false;  // the code window takes focus next frame
};

struct KindBadge {
  const char* text;
  ImVec4 colour;
};
KindBadge kind_badge(int64_t kind, ImVec4 text_dim);

// A detail longer than 40 bytes: its first 38 bytes (never half a
// character) and "…".
std::string shorten_detail(std::string_view detail);

// Drawn once per frame after the text area while the code window is focused.
void code_completion_popup(CodeLsp& lsp, PopupState& state, const PopupServices& sv, ImDrawList* draw);
void code_signature_popup(CodeLsp& lsp, const PopupServices& sv);
// The code window lost focus: both popups close.
void code_popups_lost_focus(CodeLsp& lsp);

}  // namespace tovek::lsp
