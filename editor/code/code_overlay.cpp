/*
 * Draws floating boxes of text blocks over the code area and remembers, per key, where each box
 * was last drawn, in which frame, and how far it is scrolled. markdown_blocks turns markdown text
 * into blocks: fenced sections become code-font blocks, and prose is split at "---" rules.
 * Code_Overlay_Draw sizes a box from its widest line, places it below or above an anchor, clamps
 * it inside GlobalCode's area, applies wheel scrolling and stores the rect and frame.
 * Code_OverlayHovered and Code_OverlaysInside only count boxes drawn in this frame or the previous
 * one, so a box must be drawn every frame to stay alive.
 */
#include "editor/code/code_overlay.h"

#include <algorithm>
#include <cfloat>
#include <map>

#include "editor/code/code_docs.h"
#include "editor/code/code_draw.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/ui_style.h"

namespace {

// The transparent comparator lets lookups by string_view skip building a std::string. Entries are
// only removed by code_overlays_reset.
std::map<std::string, Code_Overlay, std::less<>> overlays;

// A box counts as shown when drawn this frame or the last one. For example, a box drawn at frame
// 100 is still visible at 101 and hidden at 102; the default frame of -10 keeps a new entry
// hidden.
bool visible(const Code_Overlay& o) { return ImGui::GetFrameCount() - o.frame <= 1; }

std::string_view overlay_trim(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  // All-blank input gives an empty view.
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Code blocks use the code font one size smaller than its usual size. Prose uses the first global
// font, or ImGui's current font when that one is not loaded. The chosen size is written through
// `size`.
ImFont* block_font(const Code_Overlay_Block& b, float* size) {
  if (b.code) {
    *size = code_font_size() - 1;
    return code_font();
  }
  *size = ImGui::GetFontSize();
  return GlobalFonts[0] != nullptr ? GlobalFonts[0] : ImGui::GetFont();
}

}  // namespace

// Blocks are appended to `out`, never replaced. A fence that is never closed leaves the rest of
// the text as code.
void markdown_blocks(std::string_view text, std::vector<Code_Overlay_Block>* out, ImVec4 colour) {
  std::string buffer;
  bool in_code = false;
  const auto flush = [&] {
    const size_t a = buffer.find_first_not_of("\n ");
    // Only the outer newlines and spaces are trimmed, so indentation inside a block survives; a
    // buffer that is only "---" yields no block.
    std::string t = a == std::string::npos ? std::string() : buffer.substr(a, buffer.find_last_not_of("\n ") - a + 1);
    buffer.clear();
    if (t.empty() || t == "---") return;
    out->push_back({t, in_code, in_code ? UI_ACCENT : colour});
  };
  size_t at = 0;
  // `<=` still visits the empty piece after a final newline; it only adds a "\n" that flush trims
  // away. Empty text therefore yields no block.
  while (at <= text.size()) {
    const size_t nl = text.find('\n', at);
    std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view t = overlay_trim(line);
    // Fences are matched on the trimmed line, so indented fences count. The fence line itself,
    // with any language tag, is dropped.
    if (t.starts_with("```")) {
      flush();
      in_code = !in_code;
    } else if (!in_code && t == "---") {
      flush();
    } else {
      // Trailing blanks are cut; leading blanks are kept for code indentation.
      const size_t end = line.find_last_not_of(" \t");
      buffer += std::string(end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1)) + "\n";
    }
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  flush();
}

ImVec2 Code_Overlay_Draw(const std::string& key, const std::vector<Code_Overlay_Block>& blocks, ImVec2 anchor,
                         bool above, bool at_point, float line_h, ImVec2 max_size) {
  if (blocks.empty()) return ImVec2(0, 0);
  const ImVec2 amin(GlobalCode.area_min.x, GlobalCode.area_min.y), amax(GlobalCode.area_max.x, GlobalCode.area_max.y);
  // Width from the widest unwrapped line.
  float widest = 0;
  for (const Code_Overlay_Block& b : blocks) {
    float size = 0;
    ImFont* font = block_font(b, &size);
    size_t at = 0;
    for (;;) {
      const size_t nl = b.text.find('\n', at);
      const std::string_view line = std::string_view(b.text).substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      widest = std::max(widest, font->CalcTextSizeA(size, FLT_MAX, 0, line.data(), line.data() + line.size()).x);
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
  }
  // The width is the widest line plus 24 px, but at least 200, capped by max_size.x and by the
  // area width less 8. For example, a widest line of 150 gives 200; a widest line of 400 with max
  // 560 and area 800 gives 424.
  const float w = std::min({amax.x - amin.x - 8, max_size.x, std::max(200.0f, widest + 24)});
  const float wrap = w - 24;
  std::vector<float> heights;
  // The 18 px is the vertical padding (9 above, 9 below); blocks after the first add a 5 px gap.
  float content = 18;
  for (size_t i = 0; i < blocks.size(); ++i) {
    float size = 0;
    ImFont* font = block_font(blocks[i], &size);
    heights.push_back(font->CalcTextSizeA(size, FLT_MAX, wrap, blocks[i].text.c_str()).y);
    content += heights.back() + (i > 0 ? 5 : 0);
  }
  // The height is capped at max_size.y and at 60% of the area height less 8, so the box always
  // fits between the 4 px margins.
  const float h = std::min(content, std::min(max_size.y, 0.6f * (amax.y - amin.y - 8)));
  ImVec2 p = anchor;
  if (!at_point) {
    const float below = anchor.y + line_h + 2, over = anchor.y - 2 - h;
    // The box goes below the anchor line unless it is asked to go above or would cross the bottom,
    // and goes over only if that spot stays inside the top margin. Otherwise it stays below and is
    // clamped next.
    p.y = ((above || below + h > amax.y - 4) && over >= amin.y + 4) ? over : below;
  }
  p.x = std::max(amin.x + 4, std::min(p.x, amax.x - w - 4));
  p.y = std::max(amin.y + 4, std::min(p.y, amax.y - h - 4));
  Code_Overlay& o = overlays[key];
  const ImVec2 q(p.x + w, p.y + h);
  const ImVec2 m = ImGui::GetMousePos();
  // Wheel input is taken only while the mouse is over the box. Each notch moves three lines, and a
  // positive wheel value scrolls toward the top.
  if (m.x >= p.x && m.x <= q.x && m.y >= p.y && m.y <= q.y && ImGui::GetIO().MouseWheel != 0)
    o.scroll += line_h * ImGui::GetIO().MouseWheel * -3;
  // The scroll is clamped every frame, so content that shrank never leaves the offset past the
  // end.
  o.scroll = std::clamp(o.scroll, 0.0f, std::max(0.0f, content - h));
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  dl->AddRectFilled(ImVec2(p.x + 2, p.y + 3), ImVec2(q.x + 2, q.y + 3), IM_COL32(0, 0, 0, 89), 7);
  dl->AddRectFilled(p, q, ImGui::GetColorU32(UI_BG_RAISED), 7);
  const float la = UI_THEME_LIGHT ? 0.08f * 1.6f : 0.08f;
  dl->AddRect(p, q, ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], la)), 7);
  // Text is clipped 1 px inside the rounded border.
  dl->PushClipRect(ImVec2(p.x + 1, p.y + 1), ImVec2(q.x - 1, q.y - 1), true);
  float y = p.y + 9 - o.scroll;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) y += 5;
    // Blocks wholly above or below the visible window are skipped but still advance y.
    if (y + heights[i] >= p.y && y <= q.y) {
      float size = 0;
      ImFont* font = block_font(blocks[i], &size);
      dl->AddText(font, size, ImVec2(p.x + 9, y), ImGui::GetColorU32(blocks[i].colour), blocks[i].text.c_str(), nullptr, wrap);
    }
    y += heights[i];
  }
  dl->PopClipRect();
  if (content > h) {
    // The thumb length is h*h/content, at least 16. For example, h 200 and content 400 give a
    // thumb of 100; a scroll of 100 out of a maximum of 200 puts its top 50 px down.
    const float thumb = std::max(16.0f, h * h / content);
    const float top = p.y + o.scroll / (content - h) * (h - thumb);
    const float a = UI_THEME_LIGHT ? 0.22f * 1.6f : 0.22f;
    dl->AddRectFilled(ImVec2(q.x - 5, top + 3), ImVec2(q.x - 2, top + thumb - 3),
                      ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], a)), 2);
  }
  // The rect and frame stored here feed the hover and layout checks.
  o.rect = ImVec4(p.x, p.y, q.x, q.y);
  o.frame = ImGui::GetFrameCount();
  Drive_ItemRect("code.overlay:" + key, false, p, q);
  return p;
}

// An empty key matches any overlay.
bool Code_OverlayHovered(std::string_view key) {
  const ImVec2 m = ImGui::GetMousePos();
  for (const auto& [k, o] : overlays) {
    if (!key.empty() && k != key) continue;
    if (visible(o) && m.x >= o.rect.x && m.x <= o.rect.z && m.y >= o.rect.y && m.y <= o.rect.w) return true;
  }
  return false;
}

// The test check allows 1 px outside the area and sizes up to 561 by 261. It reports the first
// failure in key order.
std::string Code_OverlaysInside() {
  int count = 0;
  for (const auto& [k, o] : overlays) {
    if (!visible(o)) continue;
    if (o.rect.x < GlobalCode.area_min.x - 1 || o.rect.y < GlobalCode.area_min.y - 1 ||
        o.rect.z > GlobalCode.area_max.x + 1 || o.rect.w > GlobalCode.area_max.y + 1)
      return k + " outside";
    if (o.rect.z - o.rect.x > 561 || o.rect.w - o.rect.y > 261) return k + " too big";
    ++count;
  }
  return "ok " + std::to_string(count);
}

void code_overlays_reset() { overlays.clear(); }
