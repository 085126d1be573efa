#include "editor/code/code_inlays.h"

#include <algorithm>
#include <cstdio>

#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_draw.h"
#include "editor/code/code_sticky.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/ui_style.h"

namespace {

struct Swatch_Edit {
  bool open = false;
  Code_Doc* doc = nullptr;
  int64_t line = 0, col = 0;
  float colour[4] = {0, 0, 0, 1};
  int count = 3;
  bool integers = false;
} swatch_edit;

ImU32 line_col(float alpha) {
  const float a = std::min(1.0f, UI_THEME_LIGHT ? alpha * 1.6f : alpha);
  return ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], a));
}

}  // namespace

int64_t code_draw_inlay(ImDrawList* dl, int64_t column, const Code_Inlay& in, Code_Doc* doc, int64_t line, float x0,
                        float y) {
  const float cw = GlobalCode.char_w, fs = code_font_size();
  const float x = x0 + static_cast<float>(column) * cw;
  if (!in.swatch) {
    dl->AddRectFilled(ImVec2(x, y), ImVec2(x + static_cast<float>(in.label.size()) * cw + 2, y + fs), line_col(0.06f), 3);
    dl->AddText(code_font(), fs, ImVec2(x + 1, y), ImGui::GetColorU32(UI_TEXT_FAINT), in.label.c_str());
    return column + static_cast<int64_t>(in.label.size()) + 1;
  }
  const ImVec2 a(x + 1, y + 2), b(x + 1 + fs - 3, y + 2 + fs - 3);
  dl->AddRectFilled(a, b, ImGui::GetColorU32(ImVec4(in.colour[0], in.colour[1], in.colour[2], 1)), 2);
  dl->AddRect(a, b, line_col(0.35f), 2, 0, 1);
  Drive_ItemRect("code.swatch:" + std::to_string(line + 1) + ":" + std::to_string(in.col), true, a, b);
  const ImVec2 m = ImGui::GetMousePos();
  if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && m.x >= a.x && m.x <= b.x &&
      m.y >= a.y && m.y <= b.y) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip("Click to pick the colour");
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      const std::string& text = doc->buffer.lines[static_cast<size_t>(line)];
      const size_t from = static_cast<size_t>(std::min<int64_t>(in.col + 1, static_cast<int64_t>(text.size())));
      const size_t to = static_cast<size_t>(std::clamp<int64_t>(in.end - 1, static_cast<int64_t>(from), static_cast<int64_t>(text.size())));
      const std::string args = text.substr(from, to - from);
      swatch_edit = Swatch_Edit{true, doc, line, in.col, {in.colour[0], in.colour[1], in.colour[2], in.colour[3]},
                                static_cast<int>(std::count(args.begin(), args.end(), ',')) + 1,
                                args.find('.') == std::string::npos};
    }
  }
  return column + 2;
}

std::string code_inline_values_text(const std::string& line, const std::vector<Token>& tokens,
                                    const std::vector<std::pair<std::string, std::string>>& variables) {
  std::string out;
  std::vector<std::string> shown;
  for (const Token& t : tokens) {
    if (t.kind != TokenKind::Identifier && t.kind != TokenKind::Builtin) continue;
    if (t.start > 0 && (line[static_cast<size_t>(t.start - 1)] == '.' || line[static_cast<size_t>(t.start - 1)] == ':'))
      continue;
    const std::string name = line.substr(static_cast<size_t>(t.start), static_cast<size_t>(t.end - t.start));
    if (std::find(shown.begin(), shown.end(), name) != shown.end()) continue;
    const auto v = std::find_if(variables.begin(), variables.end(), [&](const auto& p) { return p.first == name; });
    if (v == variables.end()) continue;
    const std::string value = v->second.size() <= 40 ? v->second : v->second.substr(0, 38) + "\xE2\x80\xA6";
    out += (out.empty() ? "" : ", ") + name + " = " + value;
    shown.push_back(name);
    if (out.size() > 120) break;
  }
  return out;
}

void code_draw_inline_values(Code_Doc* doc, int64_t first, int64_t last) {
  const Code_Paused& p = GlobalCode.paused;
  if (!p.paused || p.file != doc->name || p.line < 1) return;
  const int64_t at = p.line - 1;
  int64_t from = -1;
  for (const Code_Block& b : code_blocks_around(doc, at, true))
    if (b.kind == Code_BlockKind::Function) from = b.start_line;
  if (from < 0) return;
  const Code_Display& d = code_display(doc);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float lh = GlobalCode.line_h, fs = code_font_size();
  for (int64_t r = first; r <= last; ++r) {
    const Code_Row& row = d.rows[static_cast<size_t>(r)];
    const bool last_row = r + 1 >= static_cast<int64_t>(d.rows.size()) || d.rows[static_cast<size_t>(r + 1)].line != row.line;
    if (!last_row || row.line < from || row.line > at) continue;
    const std::string& line = doc->buffer.lines[static_cast<size_t>(row.line)];
    const int64_t state = doc->line_states.start.empty() ? 0 : doc->line_states.start[static_cast<size_t>(row.line)];
    const Token_Lookup tokens = Token_CacheGet(&doc->token_cache, doc->language.tokenize, line, state, doc->buffer.version);
    const std::string text =
        code_inline_values_text(line, std::vector<Token>(tokens.tokens.begin(), tokens.tokens.end()), p.variables);
    if (text.empty()) continue;
    const auto it = doc->inlays.find(row.line);
    const float end_col = code_row_x(line, row, static_cast<int64_t>(line.size()), it == doc->inlays.end() ? nullptr : &it->second);
    const float x = GlobalCode.text_origin.x + end_col * GlobalCode.char_w + 2 * GlobalCode.char_w;
    const float y = GlobalCode.text_origin.y + static_cast<float>(r) * lh + (lh - fs) / 2;
    const float w = ImGui::CalcTextSize(text.c_str()).x;
    dl->AddRectFilled(ImVec2(x - 4, y - 1), ImVec2(x + w + 4, y + fs + 1), ImGui::GetColorU32(ImVec4(0.96f, 0.72f, 0.30f, 0.10f)), 3);
    dl->AddText(ImVec2(x, y), ImGui::GetColorU32(ImVec4(0.96f, 0.78f, 0.45f, 0.85f)), text.c_str());
  }
}

bool code_swatch_rewrite(Code_Doc* doc, int64_t line, int64_t col, const float colour[4], int count, bool integers) {
  Buffer* b = &doc->buffer;
  if (line < 0 || line >= static_cast<int64_t>(b->lines.size())) return false;
  const std::string& text = b->lines[static_cast<size_t>(line)];
  if (col < 0 || col >= static_cast<int64_t>(text.size()) || text[static_cast<size_t>(col)] != '{') return false;
  const size_t close = text.find('}', static_cast<size_t>(col));
  if (close == std::string::npos) return false;
  std::string table = "{";
  for (int i = 0; i < std::clamp(count, 1, 4); ++i) {
    char part[32];
    if (integers) std::snprintf(part, sizeof part, "%d", static_cast<int>(colour[i] * 255 + 0.5f));
    else std::snprintf(part, sizeof part, "%.2f", static_cast<double>(colour[i]));
    table += (i > 0 ? ", " : "") + std::string(part);
  }
  table += "}";
  const int64_t group = buffer_begin_group(b);
  buffer_delete_range(b, {line, col}, {line, static_cast<int64_t>(close) + 1}, group);
  buffer_insert_text(b, line, col, table, group);
  return true;
}

void code_draw_swatch_picker(Code_Doc* doc) {
  if (swatch_edit.open) {
    swatch_edit.open = false;
    ImGui::OpenPopup("##swatch_picker");
  }
  if (!ImGui::BeginPopup("##swatch_picker")) return;
  if (doc != swatch_edit.doc) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const ImGuiColorEditFlags flags = swatch_edit.count == 4 ? ImGuiColorEditFlags_AlphaBar : ImGuiColorEditFlags_NoAlpha;
  if (ImGui::ColorPicker4("##swatch", swatch_edit.colour, flags))
    code_swatch_rewrite(doc, swatch_edit.line, swatch_edit.col, swatch_edit.colour, swatch_edit.count, swatch_edit.integers);
  Drive_Item("code.swatch-picker");
  if (ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
