/*
 * Connects the editor to the language-server popup code. services() fills PopupServices with theme
 * colours, fonts and metrics, plus callbacks that find a Code_Doc from its LspDocument, turn
 * markdown into overlay lines, draw them with Code_Overlay_Draw, look up snippet hints and accept
 * completions. code_completion_keys moves through or accepts the open completion list.
 * code_draw_popups runs once per frame: it draws the completion and signature popups, or closes
 * them when the text lacks focus. popup_state persists between frames and carries a focus request
 * back to the editor.
 */
#include "editor/code/code_popups.h"

#include <imgui.h>

#include <algorithm>

#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_draw.h"
#include "editor/code/code_overlay.h"
#include "editor/code/code_snippets.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/ui_style.h"
#include "text_editor/lsp/popups.h"

using tovek::lsp::CodeLsp;
using tovek::lsp::LspDocument;
using tovek::lsp::OverlayLine;
using tovek::lsp::PopupServices;
using tovek::lsp::PopupState;
using tovek::lsp::SnippetHint;
using tovek::lsp::code_completion_popup;
using tovek::lsp::code_popups_lost_focus;
using tovek::lsp::code_signature_popup;

namespace {

// Kept between frames; its focus_request is read after each draw.
PopupState popup_state;

// The document is found by the address of its lsp member. nullptr means no open document owns it.
Code_Doc* doc_of(const LspDocument& d) {
  for (const auto& doc : GlobalCode.docs)
    if (&doc->lsp == &d) return doc.get();
  return nullptr;
}

// The callbacks capture the document pointer, so these services must not outlive the document.
Completion_Services completion_services(Code_Doc* doc) {
  Completion_Services s;
  s.request_signature_help = [doc] { GlobalCode.lsp.request_signature(doc->lsp); };
  s.reveal_caret = [doc] { doc->reveal_caret = true; };
  return s;
}

// After accepting, the list is closed and the caret brought into view.
void accept(Code_Doc* doc) {
  code_accept_completion(&GlobalCode.lsp.completion, &GlobalCode.snippet, &doc->buffer, completion_services(doc));
  GlobalCode.lsp.completion.popup_open = false;
  doc->reveal_caret = true;
}

PopupServices services() {
  PopupServices sv;
  sv.theme.bg_raised = UI_BG_RAISED;
  sv.theme.bg_hover = UI_BG_HOVER;
  sv.theme.text = UI_TEXT;
  sv.theme.text_dim = UI_TEXT_DIM;
  sv.theme.accent = UI_ACCENT;
  sv.theme.accent_soft = UI_ACCENT_SOFT;
  sv.theme.line_rgb = ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], 1);
  sv.theme.light = UI_THEME_LIGHT;
  sv.ui_font = GlobalFonts[0] != nullptr ? GlobalFonts[0] : ImGui::GetFont();
  sv.ui_font_size = ImGui::GetFontSize();
  sv.code_font = code_font();
  sv.code_font_size = code_font_size();
  sv.char_width = GlobalCode.char_w;
  sv.line_height = GlobalCode.line_h;
  sv.text_area_right = GlobalCode.area_max.x;
  // An unknown document places the popup anchor at (0, 0).
  sv.screen_pos = [](const LspDocument& d, int64_t line, int64_t col) {
    Code_Doc* doc = doc_of(d);
    if (doc == nullptr) return ImVec2(0, 0);
    const Code_Point p = code_screen_pos(doc, line, col);
    return ImVec2(p.x, p.y);
  };
  // Blocks are copied field by field into the popup library's line type, and back again in
  // overlay_draw.
  sv.markdown_blocks = [](const std::string& markdown, ImVec4 base) {
    std::vector<Code_Overlay_Block> blocks;
    markdown_blocks(markdown, &blocks, base);
    std::vector<OverlayLine> out;
    for (const auto& b : blocks) out.push_back({b.text, b.code, b.colour});
    return out;
  };
  sv.overlay_draw = [](const char* key, const std::vector<OverlayLine>& lines, bool above, bool at_point, ImVec2 anchor,
                       float line_h, ImVec2 max_size) {
    std::vector<Code_Overlay_Block> blocks;
    for (const auto& l : lines) blocks.push_back({l.text, l.code_font, l.colour});
    Code_Overlay_Draw(key, blocks, anchor, above, at_point, line_h, max_size);
  };
  // Gives no hint when the document is unknown or no snippet trigger word is at the caret.
  sv.snippet_word = [](const LspDocument& d) -> std::optional<SnippetHint> {
    const Code_Doc* doc = doc_of(d);
    const Code_SnippetWord w = doc != nullptr ? code_snippet_word(doc) : Code_SnippetWord{};
    if (w.snippet == nullptr) return std::nullopt;
    return SnippetHint{w.snippet->trigger, w.snippet->description};
  };
  sv.accept_completion = [](LspDocument& d) {
    if (Code_Doc* doc = doc_of(d)) accept(doc);
  };
  sv.drive_item_rect = [](const std::string& id, ImVec2 a, ImVec2 b) { Drive_ItemRect(id, false, a, b); };
  return sv;
}

// The list counts as visible only when open, with rows, and with indices that are still valid.
bool list_visible() {
  const Completion_State& c = GlobalCode.lsp.completion;
  return c.popup_open && !c.visible_rows.empty() && completion_indices_valid(&c);
}

}  // namespace

bool code_completion_keys(Code_Doc* doc) {
  Completion_State& c = GlobalCode.lsp.completion;
  // Escape closes both popups even when the list shows no rows, and does not repeat while held.
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) && (c.popup_open || GlobalCode.lsp.signature_popup_open)) {
    c.popup_open = false;
    GlobalCode.lsp.signature_popup_open = false;
    return true;
  }
  if (!list_visible()) return false;
  const int64_t n = static_cast<int64_t>(c.visible_rows.size());
  const auto step = [&](int64_t by, bool wrap) {
    // Arrows wrap, and the double modulo handles negatives: n 5, selected 0, by -1 gives ((-1 % 5)
    // + 5) % 5 = 4. Page keys clamp instead: selected 3 plus 8 with n 5 gives 4.
    c.selected = wrap ? ((c.selected + by) % n + n) % n : std::clamp<int64_t>(c.selected + by, 0, n - 1);
  };
  if (ImGui::IsKeyPressed(ImGuiKey_DownArrow)) step(+1, true);
  else if (ImGui::IsKeyPressed(ImGuiKey_UpArrow)) step(-1, true);
  else if (ImGui::IsKeyPressed(ImGuiKey_PageDown)) step(+8, false);
  else if (ImGui::IsKeyPressed(ImGuiKey_PageUp)) step(-8, false);
  else if (ImGui::IsKeyPressed(ImGuiKey_Enter) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter) ||
           ImGui::IsKeyPressed(ImGuiKey_Tab))
    accept(doc);
  else return false;
  // Keys not listed return false, so the editor still handles them.
  return true;
}

void code_draw_popups(Code_Doc* doc) {
  CodeLsp& lsp = GlobalCode.lsp;
  // Without a document or text focus, both popups are closed instead of drawn.
  if (doc == nullptr || !GlobalCode.text_focused) {
    code_popups_lost_focus(lsp);
    return;
  }
  // Services are rebuilt every frame, so theme, font and metric changes take effect at once.
  const PopupServices sv = services();
  code_completion_popup(lsp, popup_state, sv, ImGui::GetForegroundDrawList());
  code_signature_popup(lsp, sv);
  // A focus request from the popups is passed on once to the code editor.
  if (popup_state.focus_request) {
    popup_state.focus_request = false;
    GlobalCode.focus_request = true;
  }
}
