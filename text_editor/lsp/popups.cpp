/*
 * Draws the completion list and the signature box into ImGui each frame, from
 * lsp.completion.visible_rows and the items held in lsp.client. code_completion_popup sizes the
 * box from its rows and places it at the typed word. It keeps the selected row in view through
 * PopupState::top, then draws the rows, hint, scroll bar and the selected item's documentation. A
 * click selects a row and calls accept_completion. All editor access goes through PopupServices
 * callbacks, each checked before use.
 */
#include "text_editor/lsp/popups.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace tovek::lsp {

namespace {

ImU32 col(ImVec4 c) { return ImGui::ColorConvertFloat4ToU32(c); }
ImU32 col(ImVec4 rgb, float alpha) { return ImGui::ColorConvertFloat4ToU32(ImVec4(rgb.x, rgb.y, rgb.z, alpha)); }

bool inside(ImVec2 p, ImVec2 a, ImVec2 b) { return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y; }

// Width in pixels of text at the given size; no font or empty text gives 0.
float text_width(ImFont* font, float size, std::string_view text) {
  if (!font || text.empty()) return 0.0f;
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

}  // namespace

// Maps an item kind to a short badge text and colour; unlisted kinds get "txt" in the theme's dim
// text colour.
KindBadge kind_badge(int64_t kind, ImVec4 text_dim) {
  switch (kind) {
    case 2: case 3: case 4: return {"fn", {0.42f, 0.68f, 1.0f, 1.0f}};
    case 5: case 10: return {"fld", {0.9f, 0.78f, 0.55f, 1.0f}};
    case 6: return {"var", {0.75f, 0.8f, 0.88f, 1.0f}};
    case 7: case 8: case 22: return {"cls", {0.95f, 0.8f, 0.4f, 1.0f}};
    case 9: return {"mod", {0.35f, 0.82f, 0.86f, 1.0f}};
    case 12: case 13: case 20: case 21: return {"const", {0.96f, 0.55f, 0.45f, 1.0f}};
    case 14: return {"kw", {0.78f, 0.55f, 0.95f, 1.0f}};
    case 15: return {"snip", {0.6f, 0.82f, 0.52f, 1.0f}};
    case 23: return {"evt", {0.96f, 0.66f, 0.42f, 1.0f}};
    default: return {"txt", text_dim};
  }
}

std::string shorten_detail(std::string_view detail) {
  if (detail.size() <= 40) return std::string(detail);
  return std::string(utf8_prefix(detail, 38)) + "\xE2\x80\xA6";
}

void code_completion_popup(CodeLsp& lsp, PopupState& st, const PopupServices& sv, ImDrawList* draw) {
  LspDocument* doc = lsp.active_doc();
  const auto& items = lsp.client.completion_items;
  const auto& rows = lsp.completion.visible_rows;
  // Nothing is drawn for stale rows, which could index the wrong items; any out-of-range index
  // below also skips the frame.
  if (!doc || !draw || !lsp.completion.popup_open || rows.empty() ||
      lsp.completion.filtered_generation != lsp.client.completion_generation)
    return;
  for (int64_t r : rows)
    if (r < 0 || r >= std::ssize(items)) return;

  ImFont* code_font = sv.code_font ? sv.code_font : sv.ui_font;
  const float S = sv.code_font_size > 0 ? sv.code_font_size : 14.0f;
  // B is the badge column, five characters plus padding (43 px at the default 7 px width); H is
  // one row; at most R = 10 rows show.
  const float B = sv.char_width * 5 + 8;
  const float H = sv.line_height + 4;
  const int64_t count = std::ssize(rows);
  const int64_t R = std::min<int64_t>(count, 10);

  // 1-2. Size from the widest label and detail of the first 201 rows.
  float L = 0, D = 0;
  for (int64_t i = 0; i < std::min<int64_t>(count, 201); ++i) {
    const CompletionItem& it = items[static_cast<std::size_t>(rows[static_cast<std::size_t>(i)])];
    L = std::max(L, text_width(code_font, S, it.label));
    D = std::max(D, text_width(sv.ui_font, sv.ui_font_size, it.detail));
  }
  // Width is badge, widest label, a 24 px gap and the detail capped at 220, clamped to 260..640.
  // Example: B 43, label 100, detail 300 gives 43+100+24+220 = 387.
  float W = std::min(std::max(B + L + 24 + std::min(D, 220.0f), 260.0f), 640.0f);
  // Rows plus 8 px padding: 208 for 10 rows of 20.
  float Ht = static_cast<float>(R) * H + 8;

  // 3. Snippet hint.
  std::string hint;
  if (sv.snippet_word) {
    if (std::optional<SnippetHint> sn = sv.snippet_word(*doc)) {
      hint = "Tab: " + sn->trigger + " snippet - " + sn->description;
      W = std::max(W, text_width(sv.ui_font, sv.ui_font_size, hint) + 24);
      // A hint adds one row of height and may widen the box to fit its text.
      Ht += H;
    }
  }

  // 4. Documentation of the selected item.
  lsp.resolve_selected();

  // 5. Placement under (or above) the word being completed.
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 anchor = sv.screen_pos ? sv.screen_pos(*doc, lsp.completion.line, lsp.completion.word_start) : ImVec2(0, 0);
  // Shifted left by B so labels start just right of the word's left edge; clamped 4 px inside the
  // display, the left bound winning when the box is wider than the display.
  const float x = std::min(std::max(anchor.x - B, 4.0f), std::max(io.DisplaySize.x - W - 4, 4.0f));
  float y = anchor.y + sv.line_height + 2;
  // Flips above the line when the box would end within 8 px of the display bottom.
  if (y + Ht > io.DisplaySize.y - 8) y = anchor.y - Ht - 2;
  st.rect = ImVec4(x, y, x + W, y + Ht);
  const ImVec2 pmin(x, y), pmax(x + W, y + Ht);

  // 6. Keep the selected row in view, then the wheel.
  const int64_t max_top = std::max<int64_t>(count - R, 0);
  const int64_t sel = lsp.completion.selected;
  // Scrolls only as far as needed to bring the selection in. Example: R 10, top 0, selected 12
  // gives top 3, so rows 3 to 12 show.
  if (sel < st.top || sel > st.top + R - 1) {
    st.top = std::min(st.top, sel);
    if (sel >= st.top + R) st.top = sel - R + 1;
  }
  st.top = std::clamp<int64_t>(st.top, 0, max_top);
  // Each wheel notch moves three rows, a positive (upward) wheel lowering top; fractions truncate
  // toward zero.
  if (inside(io.MousePos, pmin, pmax) && io.MouseWheel != 0)
    st.top = std::clamp<int64_t>(st.top - static_cast<int64_t>(std::trunc(io.MouseWheel * 3)), 0, max_top);

  // 7. Frame.
  const PopupTheme& th = sv.theme;
  // Drop shadow offset by 2,3, drawn before the panel so the panel covers it.
  draw->AddRectFilled(ImVec2(x + 2, y + 3), ImVec2(x + W + 2, y + Ht + 3), col(ImVec4(0, 0, 0, 0.35f)), 8);
  draw->AddRectFilled(pmin, pmax, col(th.bg_raised), 8);
  // The border alpha is higher on light themes.
  draw->AddRect(pmin, pmax, col(th.line_rgb, th.light ? 0.128f : 0.08f), 8, 0, 1);

  // 8. Rows.
  int64_t clicked = -1;
  for (int64_t k = 0; k < R; ++k) {
    const int64_t i = st.top + k;
    if (i >= count) break;
    const CompletionItem& it = items[static_cast<std::size_t>(rows[static_cast<std::size_t>(i)])];
    const float top = y + 4 + static_cast<float>(k) * H;
    const ImVec2 rmin(x + 4, top), rmax(x + W - 4, top + H);
    const bool hovered = inside(io.MousePos, rmin, rmax);
    if (i == sel) draw->AddRectFilled(rmin, rmax, col(th.accent_soft), 5);
    else if (hovered) draw->AddRectFilled(rmin, rmax, col(th.bg_hover), 5);
    // A click is only recorded here; accepting waits until every row is drawn.
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) clicked = i;

    const KindBadge badge = kind_badge(it.kind, th.text_dim);
    draw->AddText(code_font, S - 2, ImVec2(x + 10, top + (H - S) / 2 + 1), col(badge.colour), badge.text);
    draw->AddText(code_font, S, ImVec2(x + 4 + B, top + (H - S) / 2), col(th.text), it.label.c_str());
    if (!it.detail.empty()) {
      const std::string detail = shorten_detail(it.detail);
      const float d = text_width(sv.ui_font, sv.ui_font_size, detail);
      // The detail is drawn right-aligned only if it clears the widest label's column; otherwise
      // that row shows no detail.
      if (x + 4 + B + L + 24 + d < x + W - 4)
        draw->AddText(sv.ui_font, sv.ui_font_size, ImVec2(x + W - 12 - d, top + (H - sv.ui_font_size) / 2),
                      col(th.text_dim), detail.c_str());
    }
    // Each row registers its rectangle under an id built from its match text.
    if (sv.drive_item_rect)
      sv.drive_item_rect("code.completion:" + (it.filterText.empty() ? it.label : it.filterText), rmin, rmax);
  }

  // 9. Snippet hint row.
  if (!hint.empty()) {
    // The hint occupies the bottom row's height, with a separator line above it.
    const float yh = y + Ht - H - 2;
    draw->AddLine(ImVec2(x + 6, yh), ImVec2(x + W - 6, yh), col(th.line_rgb, th.light ? 0.16f : 0.10f), 1);
    draw->AddText(sv.ui_font, sv.ui_font_size, ImVec2(x + 10, yh + (H - sv.ui_font_size) / 2), col(th.accent),
                  hint.c_str());
    if (sv.drive_item_rect) sv.drive_item_rect("code.snippet-hint", ImVec2(x, yh), ImVec2(x + W, yh + H));
  }

  // 10. Scroll bar.
  if (count > R) {
    // Thumb length is the visible share of the box, and its offset is proportional to top over the
    // largest top. Example: 40 rows, Ht 208: thumb 52, and top 15 puts it 15*156/30 = 78 px down.
    const float T = Ht * static_cast<float>(R) / static_cast<float>(count);
    const float ys = y + static_cast<float>(st.top) * (Ht - T) / static_cast<float>(std::max<int64_t>(count - R, 1));
    draw->AddRectFilled(ImVec2(x + W - 4, ys + 2), ImVec2(x + W - 1, ys + T - 2), col(th.line_rgb, th.light ? 0.288f : 0.18f),
                        2);
  }

  // 11. Documentation of the selected row beside or below the popup.
  if (sel >= 0 && sel < count) {
    const CompletionItem& it = items[static_cast<std::size_t>(rows[static_cast<std::size_t>(sel)])];
    if (!it.documentation.empty() && sv.overlay_draw) {
      const std::vector<OverlayLine> lines = sv.markdown_blocks ? sv.markdown_blocks(it.documentation, th.text_dim)
                                                                : std::vector<OverlayLine>{{it.documentation, false, th.text_dim}};
      const float space = sv.text_area_right - (x + W);
      // Goes beside the popup when at least 260 px remain before the text area's right edge, width
      // capped at 460; otherwise below it, up to 560 wide.
      if (space >= 260)
        sv.overlay_draw("completion-doc", lines, false, true, ImVec2(x + W + 6, y), sv.line_height,
                        ImVec2(std::min(space - 12, 460.0f), 260));
      else
        sv.overlay_draw("completion-doc", lines, false, true, ImVec2(x, y + Ht + 4), sv.line_height, ImVec2(560, 260));
    }
  }

  // 12. A clicked row is accepted.
  if (clicked >= 0) {
    // The clicked row becomes the selection before accept_completion runs.
    lsp.completion.selected = clicked;
    if (sv.accept_completion) sv.accept_completion(*doc);
    st.focus_request = true;
  }
}

void code_signature_popup(CodeLsp& lsp, const PopupServices& sv) {
  LspDocument* doc = lsp.active_doc();
  const SignatureInfo* active = lsp.active_signature();
  if (!doc || !doc->buffer || doc->buffer->cursors.empty() || !lsp.signature_popup_open || !active || !sv.overlay_draw)
    return;
  const SignatureInfo& s = *active;
  // A negative activeParameter on the signature falls back to the client-wide value.
  const int64_t p = s.activeParameter >= 0 ? s.activeParameter : lsp.client.activeParameter;
  std::vector<OverlayLine> lines{{s.label, true, sv.theme.text_dim}};
  if (p >= 0 && p < std::ssize(s.parameters) && !s.parameters[static_cast<std::size_t>(p)].empty()) {
    const std::string& param = s.parameters[static_cast<std::size_t>(p)];
    std::size_t from = s.label.find('(');
    if (from == std::string::npos) from = 0;
    // The parameter line is added only when its text occurs in the label at or after the first
    // '(', or anywhere if there is none.
    if (s.label.find(param, from) != std::string::npos)
      lines.push_back({"\xEF\x83\x9A  " + param, true, sv.theme.accent});  // CaretRight icon
  }
  const Cursor& caret = doc->buffer->cursors.front();
  ImVec2 anchor = sv.screen_pos ? sv.screen_pos(*doc, caret.line, caret.col) : ImVec2(0, 0);
  // Anchored 12 px left of the caret, preferring the space above it.
  anchor.x -= 12;
  sv.overlay_draw("signature", lines, true, false, anchor, sv.line_height, ImVec2(560, 120));
}

void code_popups_lost_focus(CodeLsp& lsp) {
  lsp.completion.popup_open = false;
  lsp.signature_popup_open = false;
}

}  // namespace tovek::lsp
