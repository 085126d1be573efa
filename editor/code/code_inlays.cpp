/*
 * Produces the inline extras drawn in Lua code: colour swatches beside tables such as {r, g, b},
 * parameter-name hints before call arguments, and variable values after lines while the debugger
 * is stopped. code_inlays computes a line's swatches and hints on demand and caches them in
 * doc->inlays, by line, with the tokenizer state the line starts in. catch_up keeps that cache,
 * the document's function declarations and their parameter lists in step with edits. Hints take
 * parameter names from those declarations or from API tables built once from codeApiStubText.
 * Clicking a swatch fills swatch_edit, which code_draw_swatch_picker opens as a picker whose
 * changes code_swatch_rewrite writes back.
 */
#include "editor/code/code_inlays.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <unordered_map>

#include "editor/code/code_debug.h"
#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_draw.h"
#include "editor/code/code_sticky.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/settings.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "text_editor/syntax/token_cache.h"

namespace {

// One pending colour edit: open asks for the popup at the next picker draw, count is the table's
// part count, and integers says whether it is written as whole numbers from 0 to 255.
struct Swatch_Edit {
  bool open = false;
  Code_Doc* doc = nullptr;
  int64_t line = 0, col = 0;
  float colour[4] = {0, 0, 0, 1};
  int count = 3;
  bool integers = false;
} swatch_edit;

ImU32 inlay_line_col(float alpha) {
  // The light theme multiplies the alpha by 1.6, capped at 1.
  const float a = std::min(1.0f, UI_THEME_LIGHT ? alpha * 1.6f : alpha);
  return ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], a));
}

}  // namespace

// Returns the column after the item: a label takes its length plus one, so "x:" at column 10
// returns 13; a swatch takes two.
int64_t code_draw_inlay(ImDrawList* dl, int64_t column, const Code_Inlay& in, Code_Doc* doc, int64_t line, float x0,
                        float y) {
  const float cw = GlobalCode.char_w, fs = code_font_size();
  const float x = x0 + static_cast<float>(column) * cw;
  if (!in.swatch) {
    dl->AddRectFilled(ImVec2(x, y), ImVec2(x + static_cast<float>(in.label.size()) * cw + 2, y + fs), inlay_line_col(0.06f), 3);
    dl->AddText(code_font(), fs, ImVec2(x + 1, y), ImGui::GetColorU32(UI_TEXT_FAINT), in.label.c_str());
    return column + static_cast<int64_t>(in.label.size()) + 1;
  }
  const ImVec2 a(x + 1, y + 2), b(x + 1 + fs - 3, y + 2 + fs - 3);
  dl->AddRectFilled(a, b, ImGui::GetColorU32(ImVec4(in.colour[0], in.colour[1], in.colour[2], 1)), 2);
  dl->AddRect(a, b, inlay_line_col(0.35f), 2, 0, 1);
  // The test-drive name uses the 1-based line.
  Drive_ItemRect("code.swatch:" + std::to_string(line + 1) + ":" + std::to_string(in.col), true, a, b);
  const ImVec2 m = ImGui::GetMousePos();
  if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && m.x >= a.x && m.x <= b.x &&
      m.y >= a.y && m.y <= b.y) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip("Click to pick the colour");
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      const std::string& text = doc->buffer.lines[static_cast<size_t>(line)];
      // Takes the text between the braces, since in.col is the '{' and in.end lies one past the
      // '}', clamped to the line. Example: "{255, 128, 0}" gives count 3 and integers true; "{0.5,
      // 0.5, 0.5, 1}" gives count 4 and integers false.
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

// Lists each identifier or builtin once, in order, when a variable of that name is given; names
// right after '.' or ':' are fields and are skipped. Values over 40 bytes are cut to 38 plus a
// marker. Example: with x=1 and y=2, "x + y + x" gives "x = 1, y = 2".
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
    // Stops once the text passes 120 bytes, after the name that crossed that length.
    if (out.size() > 120) break;
  }
  return out;
}

namespace {

// The inline value text of one line: its tokens from the token cache, with
// the line's start state as the last line-state update left it.
std::string inlay_line_values(Code_Doc* doc, int64_t at, const std::vector<std::pair<std::string, std::string>>& variables) {
  const std::string& line = doc->buffer.lines[static_cast<size_t>(at)];
  const size_t index = static_cast<size_t>(at);
  // Lines beyond the start-state table begin in state 0.
  const int64_t state = index < doc->line_states.start.size() ? doc->line_states.start[index] : 0;
  const Token_Lookup tokens = Token_CacheGet(&doc->token_cache, doc->language.tokenize, line, state, doc->buffer.version);
  return code_inline_values_text(line, std::vector<Token>(tokens.tokens.begin(), tokens.tokens.end()), variables);
}

}  // namespace

std::string code_inline_values_for_line(Code_Doc* doc, int64_t line) {
  if (line < 0 || line >= static_cast<int64_t>(doc->buffer.lines.size())) return {};
  // Refreshed first, so the line's tokens start in the current state.
  code_update_line_states(doc);
  std::vector<std::pair<std::string, std::string>> variables;
  for (const Debug_Local& local : dbg.locals) variables.emplace_back(local.name, local.value);
  return inlay_line_values(doc, line, variables);
}

void code_draw_inline_values(Code_Doc* doc, int64_t first, int64_t last) {
  std::string file;
  int64_t stop_line = 0;
  // Runs only while the selected frame stops in this document; stop_line is 1-based.
  if (!Debug_SelectedFrame(&file, &stop_line) || file != doc->name || stop_line < 1) return;
  std::vector<std::pair<std::string, std::string>> variables;
  for (const Debug_Local& local : dbg.locals) variables.emplace_back(local.name, local.value);
  const int64_t at = stop_line - 1;
  int64_t from = -1;
  // The last Function block that code_blocks_around returns gives the first line shown.
  for (const Code_Block& b : code_blocks_around(doc, at, true))
    if (b.kind == Code_BlockKind::Function) from = b.start_line;
  if (from < 0) return;
  const Code_Display& d = code_display(doc);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float lh = GlobalCode.line_h, fs = code_font_size();
  for (int64_t r = first; r <= last; ++r) {
    const Code_Row& row = d.rows[static_cast<size_t>(r)];
    const bool last_row = r + 1 >= static_cast<int64_t>(d.rows.size()) || d.rows[static_cast<size_t>(r + 1)].line != row.line;
    // Values go on the lines from that start through the stop line, and only on a line's last
    // display row when the line wraps.
    if (!last_row || row.line < from || row.line > at) continue;
    const std::string& line = doc->buffer.lines[static_cast<size_t>(row.line)];
    const std::string text = inlay_line_values(doc, row.line, variables);
    if (text.empty()) continue;
    const std::vector<Code_Inlay>& found = code_inlays(doc, row.line);
    // The end column counts the line's inlays, so the text lands after them.
    const float end_col = code_row_x(line, row, static_cast<int64_t>(line.size()), found.empty() ? nullptr : &found);
    // Placed two character widths past the line's end.
    const float x = GlobalCode.text_origin.x + end_col * GlobalCode.char_w + 2 * GlobalCode.char_w;
    const float y = GlobalCode.text_origin.y + static_cast<float>(r) * lh + (lh - fs) / 2;
    const float w = ImGui::CalcTextSize(text.c_str()).x;
    dl->AddRectFilled(ImVec2(x - 4, y - 1), ImVec2(x + w + 4, y + fs + 1), ImGui::GetColorU32(ImVec4(0.96f, 0.72f, 0.30f, 0.10f)), 3);
    dl->AddText(ImVec2(x, y), ImGui::GetColorU32(ImVec4(0.96f, 0.78f, 0.45f, 0.85f)), text.c_str());
  }
}

// Replaces the text from the '{' at col through the first '}' after it; false when col is not a
// '{' or no '}' follows. count is clamped to 1-4. Integers are rounded to 0-255, so 0.5 becomes
// 128; decimals keep two places, so 0.5 becomes "0.50". Each call is its own undo group.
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
  // Closes when drawn for a document other than the swatch's.
  if (doc != swatch_edit.doc) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  // Shows an alpha bar only for four-part tables.
  const ImGuiColorEditFlags flags = swatch_edit.count == 4 ? ImGuiColorEditFlags_AlphaBar : ImGuiColorEditFlags_NoAlpha;
  // Every change in the picker is written into the text at once.
  if (ImGui::ColorPicker4("##swatch", swatch_edit.colour, flags))
    code_swatch_rewrite(doc, swatch_edit.line, swatch_edit.col, swatch_edit.colour, swatch_edit.count, swatch_edit.integers);
  Drive_Item("code.swatch-picker");
  if (ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Parameter hints and colour swatches.

std::string (*codeApiStubText)() = nullptr;

namespace {

// One way to call an API function: its parameters' names and types.
using Api_Form = std::vector<std::pair<std::string, std::string>>;

struct Api_Signature {
  std::vector<std::string> params;  // the declared parameters' names
  std::vector<Api_Form> forms;      // the declared form first, then its overloads
};

// Built once, on first use. signatures is keyed by full name and by short key, both pointing to
// one shared Api_Signature; aliases maps a name to the module it stands for.
struct Api_Tables {
  bool built = false;
  std::unordered_map<std::string, std::shared_ptr<const Api_Signature>> signatures;
  std::unordered_map<std::string, std::string> aliases;
};
Api_Tables api;

// The key of a name: ":" and the part after the last "." or ":", or the name
// itself when it has neither.
std::string short_key(std::string_view name) {
  // Example: "Node.set" gives ":set", "obj:move" gives ":move", and "print" stays "print".
  const size_t sep = name.find_last_of(".:");
  return sep == std::string_view::npos ? std::string(name) : ":" + std::string(name.substr(sep + 1));
}

// The pieces of `text` between commas outside brackets, trimmed.
std::vector<std::string_view> split_top_level(std::string_view text) {
  std::vector<std::string_view> parts;
  int depth = 0;
  size_t from = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    // A comma past the end flushes the last piece, so an empty text gives one empty piece. '<' and
    // '>' count as brackets, so "table<string, number>, x" splits in two.
    const char c = i < text.size() ? text[i] : ',';
    if (c == '{' || c == '(' || c == '[' || c == '<') ++depth;
    else if ((c == '}' || c == ')' || c == ']' || c == '>') && depth > 0) --depth;
    else if (c == ',' && depth == 0) {
      parts.push_back(Text_Trim(text.substr(from, i - from)));
      from = i + 1;
    }
  }
  return parts;
}

// The parameters of an "---@overload fun(self: Node, x: number): T" line
// (self left out); false when the line is no overload.
bool overload_form(std::string_view line, Api_Form* out) {
  if (!line.starts_with("---@overload fun(")) return false;
  // 17 is the length of "---@overload fun(".
  const std::string_view r = line.substr(17);
  int depth = 1;
  size_t end = 0;
  for (; end < r.size() && depth > 0; ++end) {
    if (r[end] == '(') ++depth;
    else if (r[end] == ')') --depth;
  }
  // An unclosed parameter list is no overload; end stops one past the matching ')'.
  if (depth != 0) return false;
  out->clear();
  for (const std::string_view part : split_top_level(r.substr(0, end - 1))) {
    const size_t colon = part.find(':');
    std::string name(Text_Trim(part.substr(0, colon)));
    if (!name.empty() && name.back() == '?') name.pop_back();
    // Example: "---@overload fun(self: Node, x: number, y?: number): T" gives (x, number) and (y,
    // number); a part without ':' gets type "any".
    if (name.empty() || name == "self") continue;
    out->emplace_back(name, colon == std::string_view::npos ? "any" : std::string(Text_Trim(part.substr(colon + 1))));
  }
  return true;
}

void build_api() {
  // Set first, so a missing stub text still counts as built and is never asked for again.
  api.built = true;
  const std::string text = codeApiStubText != nullptr ? codeApiStubText() : std::string();
  std::string_view rest(text);
  // The "---@param" types and "---@overload" forms above the next function.
  std::unordered_map<std::string, std::string> types;
  std::vector<Api_Form> overloads;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("---@param ")) {
      const std::string_view r = Text_Trim(line.substr(10));
      const size_t space = r.find(' ');
      std::string name(r.substr(0, space));
      if (!name.empty() && name.back() == '?') name.pop_back();
      // The type is everything after the name, trimmed; a name ending in '?' is stored without the
      // '?'.
      types[name] = space == std::string_view::npos ? "any" : std::string(Text_Trim(r.substr(space)));
      continue;
    }
    if (Api_Form form; overload_form(line, &form)) {
      overloads.push_back(std::move(form));
      continue;
    }
    if (line.starts_with("---")) continue;
    std::unordered_map<std::string, std::string> declared;
    // Any line that is not a "---" comment takes the gathered types and overloads. They therefore
    // apply only to a function line right after their comments and are dropped otherwise.
    declared.swap(types);
    std::vector<Api_Form> alternatives;
    alternatives.swap(overloads);
    if (line.size() > 8 && line.starts_with("function ")) {
      const std::string_view r = line.substr(9);
      const size_t p = r.find('('), q = r.find(')');
      if (p == std::string_view::npos || q == std::string_view::npos || q < p) continue;
      const std::string name(r.substr(0, p));
      // The first declaration of a name wins; names without '.' or ':' get no entry.
      if (api.signatures.count(name) != 0 || name.find_first_of(".:") == std::string::npos) continue;
      auto sig = std::make_shared<Api_Signature>();
      sig->params = parse_params(r.substr(p + 1, q - p - 1));
      Api_Form& main = sig->forms.emplace_back();
      for (const std::string& param : sig->params) {
        const auto type = declared.find(param);
        main.emplace_back(param, type == declared.end() ? "any" : type->second);
      }
      for (Api_Form& form : alternatives) sig->forms.push_back(std::move(form));
      api.signatures.emplace(name, sig);
      // The short key keeps its first entry as well, so same-named methods of two modules both
      // find the first one's signature.
      api.signatures.emplace(short_key(name), sig);  // kept when present
      continue;
    }
    const size_t eq = line.find(" = ");
    // Alias lines look like "ui = UiModule": one word on each side of " = ", the line ending in
    // "Module" and not starting with "local".
    if (eq == std::string_view::npos || eq < 1 || line.size() < 6 || !line.ends_with("Module") ||
        line.starts_with("local"))
      continue;
    const std::string_view from = Text_Trim(line.substr(0, eq)), to = Text_Trim(line.substr(eq + 3));
    if (from.find(' ') != std::string_view::npos || to.find(' ') != std::string_view::npos) continue;
    api.aliases.emplace(std::string(from), std::string(to));
  }
}

const Api_Signature* api_signature(const std::string& key) {
  const auto it = api.signatures.find(key);
  return it == api.signatures.end() ? nullptr : it->second.get();
}

const std::vector<std::string>* doc_signature(const Code_Doc* doc, const std::string& key) {
  const auto it = doc->inlay_signatures.find(key);
  return it == doc->inlay_signatures.end() ? nullptr : &it->second;
}

// The function a line declares, if any ("function name(...)" at its start or
// after "local ").
bool line_decl(const std::string& raw, int64_t line, Code_InlayDecl* out) {
  const std::string_view t = Text_Trim(raw);
  const size_t f = t.find("function ");
  // Also matches "local function"; "local x = function(a)" fails because nothing precedes the '('.
  if (f == std::string_view::npos || (f != 0 && !t.starts_with("local "))) return false;
  const std::string_view r = t.substr(f + 9);
  const size_t p = r.find('('), q = r.find(')');
  if (p == std::string_view::npos || p < 1 || q == std::string_view::npos || q < p) return false;
  const std::string_view name = r.substr(0, p);
  out->line = line;
  // A plain name stays as it is; "function M.go(a)" is keyed ":go", the key lookup_params uses for
  // dotted and method calls.
  out->key = name.find_first_of(".:") == std::string_view::npos ? std::string(name) : short_key(name);
  out->params = parse_params(r.substr(p + 1, q - p - 1));
  return true;
}

void decls_of(const Code_Doc* doc, int64_t from, int64_t to, std::vector<Code_InlayDecl>* out) {
  // line_decl sets every field of decl before each push, so reusing it after the move carries
  // nothing over.
  Code_InlayDecl decl;
  for (int64_t l = from; l < to; ++l)
    if (line_decl(doc->buffer.lines[static_cast<size_t>(l)], l, &decl)) out->push_back(std::move(decl));
}

void signatures_from_decls(Code_Doc* doc) {
  doc->inlay_signatures.clear();
  // try_emplace keeps the first declaration of a key.
  for (const Code_InlayDecl& d : doc->inlay_decls) doc->inlay_signatures.try_emplace(d.key, d.params);
}

// Brings the declarations, the signatures and the cached lines up to the
// buffer's text. Only the edited lines are read again; the signatures are
// remade only when a declaration changed, and the cached lines outside the
// edit are kept (moved with the lines) unless the signatures changed.
void catch_up(Code_Doc* doc) {
  // The edit range is taken and reset, so the next catch-up sees only the edits made after this
  // one.
  const Code_DisplayEdits e = doc->inlay_edits;
  doc->inlay_edits = Code_DisplayEdits{INT64_MAX, INT64_MAX, false};
  const int64_t n = static_cast<int64_t>(doc->buffer.lines.size());
  const int64_t old_n = doc->inlay_version < 0 ? -1 : doc->inlay_lines;
  doc->inlay_version = doc->buffer.version;
  doc->inlay_lines = n;
  // Rebuilds in full when there was no earlier pass, the edit was marked full, no range was
  // recorded, or the range starts past the old end.
  if (old_n < 0 || e.full || e.head == INT64_MAX || e.head > old_n) {
    doc->inlays.clear();
    doc->inlay_decls.clear();
    decls_of(doc, 0, n, &doc->inlay_decls);
    signatures_from_decls(doc);
    return;
  }
  // Lines [head, n - tail) replace the old lines [head, old_n - tail).
  const int64_t head = std::min({e.head, n, old_n});
  const int64_t tail = std::min({e.tail, n - head, old_n - head});
  const int64_t old_end = old_n - tail, new_end = n - tail, delta = n - old_n;
  std::vector<Code_InlayDecl>& decls = doc->inlay_decls;
  auto at_line = [&](int64_t line) {
    return std::lower_bound(decls.begin(), decls.end(), line,
                            [](const Code_InlayDecl& d, int64_t l) { return d.line < l; });
  };
  const auto lo = at_line(head), hi = at_line(old_end);
  std::vector<Code_InlayDecl> fresh;
  decls_of(doc, head, new_end, &fresh);
  // Compares keys and parameters only, so a declaration that merely moved to another line keeps
  // the signatures.
  const bool same = std::equal(lo, hi, fresh.begin(), fresh.end(), [](const Code_InlayDecl& a, const Code_InlayDecl& b) {
    return a.key == b.key && a.params == b.params;
  });
  const size_t from = static_cast<size_t>(lo - decls.begin());
  decls.erase(lo, hi);
  decls.insert(decls.begin() + static_cast<std::ptrdiff_t>(from), std::make_move_iterator(fresh.begin()),
               std::make_move_iterator(fresh.end()));
  // Declarations after the edit shift with their lines.
  if (delta != 0)
    for (size_t i = from + fresh.size(); i < decls.size(); ++i) decls[i].line += delta;
  // Any line's hints may use a changed signature, so the whole line cache goes.
  if (!same) {
    signatures_from_decls(doc);
    doc->inlays.clear();
    return;
  }
  // A long-kept cache is cheaper to drop than to move line by line.
  constexpr size_t KEPT_LINES = 1024;
  if (doc->inlays.size() > KEPT_LINES) {
    doc->inlays.clear();
    return;
  }
  // The edited lines' entries go first; later ones are collected and put back at their shifted
  // keys, so none collides with an entry still in the map.
  doc->inlays.erase(doc->inlays.lower_bound(head), doc->inlays.lower_bound(old_end));
  if (delta != 0) {
    std::vector<std::pair<int64_t, Code_LineInlays>> moved;
    for (auto it = doc->inlays.lower_bound(old_end); it != doc->inlays.end();) {
      moved.emplace_back(it->first + delta, std::move(it->second));
      it = doc->inlays.erase(it);
    }
    for (auto& m : moved) doc->inlays.emplace_hint(doc->inlays.end(), m.first, std::move(m.second));
  }
}

bool names_colour(std::string context) {
  // Lowercases ASCII, then searches substrings, so "tint", "Color" or "rgb" anywhere before the
  // brace on the line counts.
  for (char& c : context) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return context.find("color") != std::string::npos || context.find("colour") != std::string::npos ||
         context.find("tint") != std::string::npos || context.find("rgb") != std::string::npos;
}

// A decimal number of digits with at most one "."; false otherwise.
bool decimal(std::string_view s, double* value) {
  // Accepts "1", "0.5", ".5" and "5."; rejects signs, exponents and a lone ".".
  if (s.empty()) return false;
  int dots = 0;
  bool digit = false;
  for (char c : s) {
    if (c == '.') ++dots;
    else if (c >= '0' && c <= '9') digit = true;
    else return false;
  }
  if (dots > 1 || !digit) return false;
  *value = std::strtod(std::string(s).c_str(), nullptr);
  return true;
}

// Whether a byte of the line lies in a string or comment token: looked up
// in the line's tokens, so that a line is not walked byte by byte to mark
// them.
struct Masked {
  std::span<const Token> tokens;
  bool operator[](size_t at) const {
    const auto i = static_cast<int64_t>(at);
    // Tokens are taken as sorted and non-overlapping, so the first token ending past the byte is
    // the only one that can hold it; bytes between tokens, and any byte with an empty span, are
    // never masked.
    const auto t = std::partition_point(tokens.begin(), tokens.end(), [&](const Token& k) { return k.end <= i; });
    return t != tokens.end() && t->start <= i && (t->kind == TokenKind::String || t->kind == TokenKind::Comment);
  }
};

// The next `c` in `line` from `from`, or the line's length.
int64_t next_byte(const std::string& line, int64_t from, char c) {
  const size_t at = line.find(c, static_cast<size_t>(from));
  return at == std::string::npos ? static_cast<int64_t>(line.size()) : static_cast<int64_t>(at);
}

// Whether the table opening at `open` has a "}" before its fourth comma:
// one with more parts than four is no colour.
bool few_parts(const std::string& line, size_t open) {
  // Example: "{1,2,3,4,5}" reaches its fourth comma and is rejected; a '{' with no '}' after it is
  // rejected too.
  int commas = 0;
  for (size_t j = open + 1; j < line.size(); ++j) {
    if (line[j] == '}') return true;
    if (line[j] == ',' && ++commas == 4) return false;
  }
  return false;
}

// Each unmasked '{' whose text up to the first '}' splits into 3 or 4 decimals becomes a swatch,
// with alpha defaulting to 1. Values above 1 need a colour word before the brace and none above
// 255, and are divided by 255. Values all within 0-1 need a colour word or a '.' in some part.
// Example: "tint = {255, 128, 0}" shows (1, 0.502, 0, 1); "pos = {1, 0, 0}" shows nothing.
void collect_swatches(const std::string& line, const Masked& masked, std::vector<Code_Inlay>* out) {
  const int64_t n = static_cast<int64_t>(line.size());
  for (int64_t i = next_byte(line, 0, '{'); i < n; i = next_byte(line, i + 1, '{')) {
    if (masked[static_cast<size_t>(i)] || !few_parts(line, static_cast<size_t>(i))) continue;
    const size_t close = line.find('}', static_cast<size_t>(i) + 1);
    if (close == std::string::npos) continue;
    const std::string_view inside(line.data() + i + 1, close - static_cast<size_t>(i) - 1);
    std::vector<std::string_view> parts;
    size_t from = 0;
    while (true) {
      const size_t comma = inside.find(',', from);
      parts.push_back(Text_Trim(inside.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from)));
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    if (parts.size() != 3 && parts.size() != 4) continue;
    double v[4] = {0, 0, 0, 1};
    bool ok = true, above_one = false, has_dot = false;
    for (size_t k = 0; k < parts.size() && ok; ++k) {
      ok = decimal(parts[k], &v[k]);
      above_one = above_one || v[k] > 1;
      has_dot = has_dot || parts[k].find('.') != std::string_view::npos;
    }
    if (!ok) continue;
    const bool colour_context = names_colour(std::string(Text_Trim(std::string_view(line).substr(0, static_cast<size_t>(i)))));
    if (above_one) {
      if (!colour_context) continue;
      bool over = false;
      for (size_t k = 0; k < parts.size(); ++k) over = over || v[k] > 255;
      if (over) continue;
      for (size_t k = 0; k < parts.size(); ++k) v[k] /= 255.0;
    } else if (!colour_context && !has_dot) {
      continue;
    }
    Code_Inlay s;
    s.col = i;
    s.swatch = true;
    for (int k = 0; k < 4; ++k) s.colour[k] = static_cast<float>(v[k]);
    s.end = static_cast<int64_t>(close) + 1;
    out->push_back(std::move(s));
    // Scanning resumes past the '}', so braces inside the table are not visited again.
    i = static_cast<int64_t>(close);
  }
}

bool callee_char(char c) {
  // '.' and ':' count, so "a.b:c" is one callee.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == ':';
}

// What a call's hints read: the parameter names, and for an API function
// all its forms (nil for the document's own functions, which have one).
struct Hint_Signature {
  // With params set and forms null, the signature is one of the document's own functions.
  const std::vector<std::string>* params = nullptr;
  const std::vector<Api_Form>* forms = nullptr;
};

Hint_Signature from_api(const Api_Signature* sig) {
  return sig ? Hint_Signature{&sig->params, &sig->forms} : Hint_Signature{};
}

// With no separator, only the document's own function is used. After '.', the API is asked first:
// through an alias ("ui.open", with ui aliased to UiModule, asks for "UiModule.open"), then by the
// full name, and only then the document's ":name". After ':', the document's ":name" comes before
// the API's short key.
Hint_Signature lookup_params(const Code_Doc* doc, const std::string& callee) {
  const size_t sep = callee.find_last_of(".:");
  if (sep == std::string::npos) return {doc_signature(doc, callee)};
  const std::string after = callee.substr(sep + 1);
  if (callee[sep] == '.') {
    const auto alias = api.aliases.find(callee.substr(0, sep));
    if (alias != api.aliases.end())
      if (const auto* p = api_signature(alias->second + "." + after)) return from_api(p);
    if (const auto* p = api_signature(callee)) return from_api(p);
    return {doc_signature(doc, ":" + after)};
  }
  if (const auto* p = doc_signature(doc, ":" + after)) return {p};
  return from_api(api_signature(":" + after));
}

// Whether an argument, as written, may stand for a parameter of the type: a
// number literal only for a number, another literal (a string, a table, a
// boolean, a vector made with Vec2(...)) not for a plain number; a name or
// any other expression fits any type.
bool argument_fits(std::string_view arg, std::string_view type) {
  // Examples: "3" fits "number" but not "string"; a quoted string fails "number" yet fits
  // "number|string"; a name such as x fits every type.
  if (arg.empty() || type == "any") return true;
  const bool number_type = type.find("number") != std::string_view::npos || type.find("integer") != std::string_view::npos;
  double value = 0;
  const std::string_view digits = arg.front() == '-' ? arg.substr(1) : arg;
  if (decimal(digits, &value)) return number_type;
  const bool literal = arg.front() == '"' || arg.front() == '\'' || arg.front() == '{' || arg == "true" ||
                       arg == "false" || arg.starts_with("Vec2(") || arg.starts_with("Vec3(") || arg.starts_with("Vec4(");
  return !literal || !(type == "number" || type == "integer");
}

// The parameter names of the form a call with these arguments uses: the one
// form taking that many arguments whose types they fit; the declared form
// when no form takes that many; nil when several fit (no hint beats a wrong one).
const std::vector<std::string>* chosen_params(const Hint_Signature& sig, const std::vector<std::string_view>& args,
                                              std::vector<std::string>* names) {
  // With fewer than two forms, the declared names are used unchecked.
  if (!sig.forms || sig.forms->size() < 2) return sig.params;
  const Api_Form* found = nullptr;
  bool counted = false;
  for (const Api_Form& form : *sig.forms) {
    if (form.size() != args.size()) continue;
    counted = true;
    bool fits = true;
    for (size_t i = 0; i < args.size() && fits; ++i) fits = argument_fits(args[i], form[i].second);
    if (!fits) continue;
    // A second fitting form means no hint.
    if (found) return nullptr;
    found = &form;
  }
  // counted records whether some form takes this many arguments; when none does, the declared
  // names stand. Example: with forms (x: number) and (s: string), f("a") picks s, while f(y) fits
  // both and gets no hint.
  if (!counted) return sig.params;
  if (!found) return nullptr;
  names->clear();
  for (const auto& [name, type] : *found) names->push_back(name);
  // names holds the chosen names, so the returned pointer outlives this call.
  return names;
}

void collect_hints(const Code_Doc* doc, const std::string& line, const Masked& masked, std::vector<Code_Inlay>* out) {
  const int64_t n = static_cast<int64_t>(line.size());
  // Every unmasked '(' is visited, nested calls included.
  for (int64_t i = next_byte(line, 0, '('); i < n; i = next_byte(line, i + 1, '(')) {
    if (masked[static_cast<size_t>(i)]) continue;
    int64_t c0 = i;
    while (c0 > 0 && callee_char(line[static_cast<size_t>(c0 - 1)])) --c0;
    if (c0 == i) continue;
    const std::string_view before = Text_Trim(std::string_view(line).substr(0, static_cast<size_t>(c0)));
    // "function name(" and "local function name(" declare a function, so they get no hints.
    if (before.size() >= 8 && before.ends_with("function")) continue;
    const Hint_Signature sig = lookup_params(doc, line.substr(static_cast<size_t>(c0), static_cast<size_t>(i - c0)));
    if (sig.params == nullptr) continue;
    // The arguments' spans first: the form is chosen by their number and kinds.
    std::vector<std::pair<int64_t, int64_t>> spans;
    int depth = 0;
    int64_t start = i + 1;
    int64_t j = i + 1;
    // Splits at top-level commas up to the matching ')', skipping bytes in strings and comments;
    // an unclosed call runs to the line's end.
    for (; j < n; ++j) {
      if (masked[static_cast<size_t>(j)]) continue;
      const char c = line[static_cast<size_t>(j)];
      if (c == '(' || c == '[' || c == '{') {
        ++depth;
      } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
        --depth;
      } else if (depth == 0 && c == ',') {
        spans.emplace_back(start, j);
        start = j + 1;
      } else if (depth == 0 && c == ')') {
        break;
      }
    }
    spans.emplace_back(start, std::min(j, n));
    std::vector<std::string_view> args;
    for (const auto& [from, to] : spans)
      args.push_back(Text_Trim(std::string_view(line.data() + from, static_cast<size_t>(to - from))));
    if (args.size() == 1 && args[0].empty()) args.clear();  // f()
    std::vector<std::string> names;
    const std::vector<std::string>* params = chosen_params(sig, args, &names);
    if (params == nullptr) continue;
    for (size_t index = 0; index < spans.size() && index < params->size(); ++index) {
      const auto [from, to] = spans[index];
      const std::string_view t = Text_Trim(std::string_view(line.data() + from, static_cast<size_t>(to - from)));
      const std::string& p = (*params)[index];
      const bool dotted = t.size() > p.size() && t.ends_with(p) && t[t.size() - p.size() - 1] == '.';
      // No hint for an empty argument, one equal to the parameter name, or one ending in "." plus
      // that name, as "pos.x" for x.
      if (t.empty() || t == p || dotted) continue;
      // The hint sits at the argument's first non-blank byte.
      int64_t col = from;
      while (col < to && (line[static_cast<size_t>(col)] == ' ' || line[static_cast<size_t>(col)] == '\t')) ++col;
      Code_Inlay h;
      h.col = col;
      h.label = p + ":";
      out->push_back(std::move(h));
    }
  }
}

}  // namespace

// Trims each comma-separated part and drops empty parts and "...": "a, b, ..." gives [a, b].
std::vector<std::string> parse_params(std::string_view text) {
  std::vector<std::string> out;
  size_t from = 0;
  while (true) {
    const size_t comma = text.find(',', from);
    const std::string_view part =
        Text_Trim(text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (!part.empty() && part != "...") out.emplace_back(part);
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return out;
}

const std::vector<Code_Inlay>& code_inlays(Code_Doc* doc, int64_t line) {
  static const std::vector<Code_Inlay> none;
  // With both settings off, or for a non-Lua document, the shared empty list is returned.
  if ((!GlobalSettings.inlay_hints && !GlobalSettings.color_swatches) || !doc->is_lua) return none;
  // 1 for hints plus 2 for swatches; a change drops the cache and, through inlay_version -1, makes
  // catch_up rebuild in full.
  const int mode = (GlobalSettings.inlay_hints ? 1 : 0) + (GlobalSettings.color_swatches ? 2 : 0);
  if (doc->inlay_mode != mode) {
    doc->inlays.clear();
    doc->inlay_mode = mode;
    doc->inlay_version = -1;
  }
  code_update_line_states(doc);  // notes the edited lines
  if (doc->inlay_version != doc->buffer.version) catch_up(doc);
  const bool inside = line >= 0 && line < static_cast<int64_t>(doc->buffer.lines.size());
  const int64_t state = inside && static_cast<size_t>(line) < doc->line_states.start.size()
                            ? doc->line_states.start[static_cast<size_t>(line)]
                            : 0;
  // A cached line is reused only with the same start state, since a line's string and comment
  // tokens depend on it.
  if (const auto it = doc->inlays.find(line); it != doc->inlays.end() && it->second.state == state)
    return it->second.items;
  if (!api.built) build_api();
  static const std::string outside;
  // A line outside the buffer is read as empty and cached like any other.
  const std::string& text = inside ? doc->buffer.lines[static_cast<size_t>(line)] : outside;
  Masked masked;
  if (inside)
    masked.tokens = Token_CacheGet(&doc->token_cache, doc->language.tokenize, text, state, doc->buffer.version).tokens;
  std::vector<Code_Inlay> found;
  if (GlobalSettings.color_swatches) collect_swatches(text, masked, &found);
  if (GlobalSettings.inlay_hints) collect_hints(doc, text, masked, &found);
  // The sort is stable and swatches are collected first, so at one column a swatch precedes a
  // hint.
  std::stable_sort(found.begin(), found.end(), [](const Code_Inlay& a, const Code_Inlay& b) { return a.col < b.col; });
  Code_LineInlays& kept = doc->inlays[line];
  kept.state = state;
  kept.items = std::move(found);
  // The returned list lives in doc->inlays until that line is recomputed or the cache is dropped.
  return kept.items;
}

void code_inlay_cache_destroy(Code_Doc* doc) {
  doc->inlays.clear();
  doc->inlay_signatures.clear();
  doc->inlay_decls.clear();
  // -1 and mode 0 make the next code_inlays call start over.
  doc->inlay_version = -1;
  doc->inlay_mode = 0;
}

// Clears the API tables, so the next use rebuilds them from codeApiStubText.
void Code_InlayShutdown() { api = Api_Tables{}; }
