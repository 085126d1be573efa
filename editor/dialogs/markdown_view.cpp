/*
 * Turns Markdown text into a flat list of drawable blocks and draws them with ImGui. Md_Parse
 * parses the text with cmark and keeps the source lines. md_blocks walks the tree, emitting
 * paragraphs, headings, code blocks, rules and tables, each with an indent depth, bullet and quote
 * flag; inline runs become Md_Span pieces carrying style bits. Tables are recognised from
 * paragraphs whose text starts with "|" and are re-read from the raw lines, because cmark's
 * default parse has no table node. Md_Draw lays out each block, wrapping words, colouring code
 * with the Lua or engine tokenizers and marking blocks that contain a search string.
 */
#include "editor/dialogs/markdown_view.h"

#include <cmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "editor/code/code_draw.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "text_editor/syntax/engine_lang.h"
#include "text_editor/syntax/lua_lang.h"

namespace {

// The numbering of one list; `next` is the number the next ordered item gets, starting from the
// list's start number.
struct List_Counter {
  bool ordered = false;
  int next = 1;
};

struct Parse {
  Md_Doc* doc;
  std::vector<std::string_view> lines;  // the source lines, for tables
};

// A node without a literal gives an empty view instead of null.
std::string_view literal(cmark_node* node) {
  const char* text = cmark_node_get_literal(node);
  return text != nullptr ? std::string_view(text) : std::string_view();
}

// The text below `node` without markup, walked without recursion: one space
// for a line break inside a paragraph, one line feed between blocks.
std::string flat_text(cmark_node* node) {
  std::string out;
  cmark_iter* it = cmark_iter_new(node);
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node* n = cmark_iter_get_node(it);
    const cmark_node_type type = cmark_node_get_type(n);
    if (ev == CMARK_EVENT_ENTER && (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE || type == CMARK_NODE_CODE_BLOCK))
      out += literal(n);
    else if (ev == CMARK_EVENT_ENTER && (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK))
      out += ' ';
    else if (ev == CMARK_EVENT_EXIT && (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING) &&
             !out.empty() && out.back() != '\n')
      out += '\n';
  }
  cmark_iter_free(it);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void md_inlines(cmark_node* parent, uint8_t style, std::vector<Md_Span>* out, int level = 0) {
  // Emphasis nested deeper than anyone writes is kept as plain text with the
  // style reached so far, so a hostile file cannot exhaust the stack.
  if (level > MD_MAX_DEPTH) {
    std::string text = flat_text(parent);
    if (!text.empty()) out->push_back({std::move(text), style});
    return;
  }
  for (cmark_node* n = cmark_node_first_child(parent); n != nullptr; n = cmark_node_next(n)) {
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT: out->push_back({std::string(literal(n)), style}); break;
      case CMARK_NODE_SOFTBREAK: out->push_back({" ", style}); break;
      case CMARK_NODE_LINEBREAK: out->push_back({"\n", style}); break;
      case CMARK_NODE_CODE: out->push_back({std::string(literal(n)), uint8_t(style | MD_CODE)}); break;
      case CMARK_NODE_EMPH: md_inlines(n, uint8_t(style | MD_EMPH), out, level + 1); break;
      case CMARK_NODE_STRONG: md_inlines(n, uint8_t(style | MD_STRONG), out, level + 1); break;
      case CMARK_NODE_LINK:
      // For links and images, only the text is kept and the URL is dropped; the style gets the
      // link bit.
      case CMARK_NODE_IMAGE: md_inlines(n, uint8_t(style | MD_LINK), out, level + 1); break;
      // Other inline kinds, such as raw HTML, produce nothing.
      default: break;
    }
  }
}

std::string md_plain(const std::vector<Md_Span>& spans) {
  std::string out;
  for (const Md_Span& s : spans) out += s.text;
  return out;
}

// Parses one table cell as its own document and keeps the inlines of its first block only.
std::vector<Md_Span> inline_text(std::string_view text) {
  std::vector<Md_Span> spans;
  cmark_node* root = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
  if (root == nullptr) return spans;
  if (cmark_node* first = cmark_node_first_child(root)) md_inlines(first, 0, &spans);
  cmark_node_free(root);
  return spans;
}

void md_table(Parse* p, cmark_node* node, int depth) {
  Md_Block block;
  block.kind = Md_Block_Kind::Table;
  block.indent = depth;
  const int count = int(p->lines.size());
  // cmark lines are 1-based; the range is clipped to the stored lines so that lines[l - 1] stays
  // in bounds.
  const int start = std::max(1, cmark_node_get_start_line(node));
  const int end = std::min(count, cmark_node_get_end_line(node));
  for (int l = start; l <= end; ++l) {
    std::string_view line = Text_Trim(p->lines[size_t(l - 1)]);
    // With the outer pipes removed, "| a | b |" splits into " a " and " b " instead of gaining
    // empty first and last cells.
    if (!line.empty() && line.front() == '|') line.remove_prefix(1);
    if (!line.empty() && line.back() == '|') line.remove_suffix(1);
    const std::vector<std::string> cells = md_split_cells(line);
    // A row of only spaces, dashes and colons, such as "---|:--:", is the alignment row and is
    // skipped. An empty line gives one empty cell and is skipped as well.
    const bool delimiter = std::all_of(cells.begin(), cells.end(), [](const std::string& c) {
      return c.find_first_not_of(" -:") == std::string::npos;
    });
    if (delimiter) continue;
    std::vector<std::vector<Md_Span>> row;
    for (const std::string& cell : cells) {
      row.push_back(inline_text(Text_Trim(cell)));
      // Each cell's plain text is followed by a space, so search sees the cells separated.
      block.plain += md_plain(row.back()) + " ";
    }
    block.rows.push_back(std::move(row));
  }
  p->doc->blocks.push_back(std::move(block));
}

void md_code(Parse* p, cmark_node* node, int depth) {
  Md_Block block;
  block.kind = Md_Block_Kind::Code;
  block.indent = depth;
  std::string code(literal(node));
  while (!code.empty() && code.back() == '\n') code.pop_back();
  block.code = code;
  block.plain = code;
  const char* infoText = cmark_node_get_fence_info(node);
  const std::string info = Text_Lower(Text_Trim(infoText != nullptr ? infoText : ""));
  Line_Tokenizer tokenize = nullptr;
  // An empty or "lua" info string uses the Lua tokenizer, and "engine" uses the engine one. Any
  // other language stays untokenized and is drawn in the fallback colour.
  if (info.empty() || info == "lua") tokenize = tokenize_lua_line;
  else if (info == "engine") tokenize = tokenize_engine_line;
  // The state returned for one line is passed into the next line's call.
  int64_t state = 0;
  size_t at = 0;
  // The bound `<=` makes empty code still give one empty line.
  while (at <= code.size()) {
    size_t nl = code.find('\n', at);
    if (nl == std::string::npos) nl = code.size();
    Md_Code_Line line;
    line.text = code.substr(at, nl - at);
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    if (tokenize != nullptr) state = tokenize(line.text, state, line.tokens);
    block.lines.push_back(std::move(line));
    at = nl + 1;
  }
  p->doc->blocks.push_back(std::move(block));
}

// A list or quote past MD_MAX_DEPTH: its whole text as one paragraph at the
// deepest indent.
void md_flat(Parse* p, cmark_node* node, int depth, bool quote) {
  Md_Block block;
  block.kind = Md_Block_Kind::Paragraph;
  block.indent = depth;
  block.quote = quote;
  block.plain = flat_text(node);
  // A list or quote with no text adds no block.
  if (block.plain.empty()) return;
  block.spans.push_back({block.plain, 0});
  p->doc->blocks.push_back(std::move(block));
}

void md_blocks(Parse* p, cmark_node* parent, int depth, bool quote, List_Counter* counter, std::string bullet) {
  for (cmark_node* n = cmark_node_first_child(parent); n != nullptr; n = cmark_node_next(n)) {
    const cmark_node_type type = cmark_node_get_type(n);
    // This cap bounds the recursion of md_blocks: nesting past MD_MAX_DEPTH becomes one flat
    // paragraph.
    if ((type == CMARK_NODE_BLOCK_QUOTE || type == CMARK_NODE_LIST) && depth >= MD_MAX_DEPTH) {
      md_flat(p, n, depth, quote || type == CMARK_NODE_BLOCK_QUOTE);
      continue;
    }
    switch (type) {
      // A quote adds one indent level, turns the quote flag on and drops any counter or bullet.
      case CMARK_NODE_BLOCK_QUOTE: md_blocks(p, n, depth + 1, true, nullptr, {}); break;
      case CMARK_NODE_LIST: {
        // Each list gets its own counter on the stack, so nested lists number separately.
        List_Counter list{cmark_node_get_list_type(n) == CMARK_ORDERED_LIST, cmark_node_get_list_start(n)};
        md_blocks(p, n, depth + 1, quote, &list, {});
        break;
      }
      case CMARK_NODE_ITEM: {
        std::string marker = "\xE2\x80\xA2";  // a bullet
        if (counter != nullptr && counter->ordered) marker = std::to_string(counter->next++) + ".";
        // An item's contents stay at the list's depth, which already added one level; the marker
        // goes to the item's first paragraph.
        md_blocks(p, n, depth, quote, nullptr, marker);
        break;
      }
      case CMARK_NODE_CODE_BLOCK: md_code(p, n, depth); break;
      case CMARK_NODE_PARAGRAPH: {
        cmark_node* first = cmark_node_first_child(n);
        // A paragraph counts as a table when its first inline is text starting with "|".
        const bool table = first != nullptr && cmark_node_get_type(first) == CMARK_NODE_TEXT &&
                           Text_Trim(literal(first)).starts_with("|");
        if (table) {
          md_table(p, n, depth);
          break;
        }
        Md_Block block;
        block.kind = Md_Block_Kind::Paragraph;
        block.indent = depth;
        block.quote = quote;
        block.bullet = std::move(bullet);
        // The bullet is moved into the first paragraph and cleared, so later paragraphs of the
        // same item carry no marker.
        bullet.clear();
        md_inlines(n, 0, &block.spans);
        block.plain = md_plain(block.spans);
        p->doc->blocks.push_back(std::move(block));
        break;
      }
      case CMARK_NODE_HEADING: {
        Md_Block block;
        block.kind = Md_Block_Kind::Heading;
        block.level = cmark_node_get_heading_level(n);
        block.indent = depth;
        md_inlines(n, 0, &block.spans);
        block.plain = md_plain(block.spans);
        p->doc->blocks.push_back(std::move(block));
        break;
      }
      case CMARK_NODE_THEMATIC_BREAK: {
        Md_Block block;
        // A rule has no text and stays at indent 0.
        block.kind = Md_Block_Kind::Rule;
        p->doc->blocks.push_back(std::move(block));
        break;
      }
      // Other block kinds, such as HTML blocks, are dropped.
      default: break;
    }
  }
}

// --- Drawing --------------------------------------------------------------------

bool light() { return UI_THEME_LIGHT; }

ImU32 md_line_colour(float darkAlpha, float lightAlpha) {
  // The theme picks one of the two alphas, so lines keep their contrast on light and dark
  // backgrounds.
  return ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], light() ? lightAlpha : darkAlpha));
}

ImFont* mono() { return GlobalFonts[GUI_FONT_MONO]; }
ImFont* titles() { return GlobalFonts[GUI_FONT_BOLD]; }

void push_font(ImFont* font) { ImGui::PushFont(font, font != nullptr ? font->LegacySize : 0.0f); }

// Draws text with its tokens' colours at `at`; gives the width drawn.
float md_draw_code(ImDrawList* draw, std::string_view text, const std::vector<Token>& tokens, ImU32 fallback, ImVec2 at) {
  float x = at.x;
  const auto put = [&](size_t from, size_t to, ImU32 colour) {
    if (to <= from) return;
    draw->AddText(ImVec2(x, at.y), colour, text.data() + from, text.data() + to);
    x += ImGui::CalcTextSize(text.data() + from, text.data() + to).x;
  };
  size_t done = 0;
  for (const Token& t : tokens) {
    // A token past the text or overlapping text already drawn is skipped, so unordered tokens
    // never draw a byte twice.
    if (t.end > int64_t(text.size()) || t.start < int64_t(done)) continue;
    put(done, size_t(t.start), fallback);
    const bool plain = t.kind == TokenKind::Default || t.kind == TokenKind::Identifier;
    put(size_t(t.start), size_t(t.end), plain ? fallback : code_token_colour(t.kind));
    done = size_t(t.end);
  }
  put(done, text.size(), fallback);
  return x - at.x;
}

// Lays spans out piece by piece on ImGui lines, wrapping before a piece that would pass the right
// edge.
void md_flow(const std::vector<Md_Span>& spans, ImVec4 colour) {
  const float left = ImGui::GetCursorScreenPos().x + 1;
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  if (spans.empty()) {
    // An empty span list still takes one line, so blank blocks keep their height.
    ImGui::NewLine();
    return;
  }
  bool lineStart = true, endedOnBreak = false;
  std::vector<Token> tokens;
  for (const Md_Span& span : spans) {
    const bool code = span.style & MD_CODE;
    // Code uses the mono font when it is loaded, strong text uses the bold font, and anything else
    // keeps the current font.
    ImFont* font = code && mono() != nullptr ? mono() : (span.style & MD_STRONG) ? titles() : nullptr;
    const ImVec4 c = code ? ImVec4(0.85f, 0.74f, 0.55f, 1) : (span.style & MD_LINK) ? UI_ACCENT
                     : (span.style & MD_EMPH) ? UI_TEXT_DIM : colour;
    if (font != nullptr) push_font(font);
    std::string_view text = span.text;
    while (!text.empty()) {
      if (text.front() == '\n') {
        text.remove_prefix(1);
        // Consecutive breaks collapse: only the first one moves down, because the next already
        // finds lineStart set.
        if (!lineStart) ImGui::NewLine();
        lineStart = true;
        endedOnBreak = true;
        continue;
      }
      endedOnBreak = false;
      size_t len = text.size();
      if (!code) {
        const size_t space = text.find_first_of(" \n");
        // Plain text is cut after each space, so the space stays with the word before it: "go to"
        // gives "go " and "to". Code is kept whole up to a line feed and wraps only as a unit.
        len = space == std::string_view::npos ? text.size() : (text[space] == ' ' ? space + 1 : space);
      } else {
        const size_t nl = text.find('\n');
        if (nl != std::string_view::npos) len = nl;
      }
      const std::string_view piece = text.substr(0, len);
      text.remove_prefix(len);
      const ImVec2 size = ImGui::CalcTextSize(piece.data(), piece.data() + piece.size());
      if (!lineStart) {
        ImGui::SameLine(0, 0);
        // A wrap happens only when the cursor is past the left edge, so a piece wider than the
        // line is drawn anyway instead of wrapping forever.
        if (ImGui::GetCursorScreenPos().x + size.x > right && ImGui::GetCursorScreenPos().x > left) {
          ImGui::NewLine();
          // A piece of only spaces is dropped after a wrap, so the new line does not start with a
          // space.
          if (piece.find_first_not_of(' ') == std::string_view::npos) continue;
        }
      }
      lineStart = false;
      const ImVec2 at = ImGui::GetCursorScreenPos();
      if (code) {
        ImDrawList* draw = ImGui::GetWindowDrawList();
        draw->AddRectFilled(ImVec2(at.x - 1, at.y), ImVec2(at.x + size.x + 1, at.y + ImGui::GetTextLineHeight()),
                            md_line_colour(0.07f, 0.112f), 3);
        // Each code piece is tokenized as Lua from state 0.
        tokenize_lua_line(piece, 0, tokens);
        md_draw_code(draw, piece, tokens, ImGui::GetColorU32(c), at);
        // Text on the draw list is not an ImGui item, so the Dummy reserves its size and moves the
        // cursor on.
        ImGui::Dummy(size);
      } else {
        ImGui::TextColored(c, "%.*s", int(piece.size()), piece.data());
        if (span.style & MD_LINK) {
          const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
          ImGui::GetWindowDrawList()->AddLine(ImVec2(lo.x, hi.y), hi, ImGui::GetColorU32(UI_ACCENT_SOFT), 1);
        }
      }
    }
    if (font != nullptr) ImGui::PopFont();
  }
  if (endedOnBreak) ImGui::NewLine();
}

void draw_code_block(const Md_Block& block) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 topLeft = ImGui::GetCursorScreenPos();
  // The text goes on channel 1 first. The background is drawn on channel 0 once its height is
  // known, and merging puts it behind the text.
  draw->ChannelsSplit(2);
  draw->ChannelsSetCurrent(1);
  ImGui::Dummy(ImVec2(0, 2));
  ImGui::Indent(10);
  if (mono() != nullptr) push_font(mono());
  const ImU32 fallback = ImGui::GetColorU32(light() ? ImVec4(0.464f, 0.4988f, 0.551f, 1) : ImVec4(0.80f, 0.86f, 0.95f, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 1));
  float widest = 0;
  for (const Md_Code_Line& line : block.lines) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = md_draw_code(draw, line.text, line.tokens, fallback, at);
    ImGui::Dummy(ImVec2(std::max(w, 1.0f), ImGui::GetTextLineHeight()));
    widest = std::max(widest, ImGui::GetItemRectMax().x);
  }
  ImGui::PopStyleVar();
  if (mono() != nullptr) ImGui::PopFont();
  ImGui::Unindent(10);
  ImGui::Dummy(ImVec2(0, 2));
  draw->ChannelsSetCurrent(0);
  // The box reaches the wider of the longest line and the available width, so long lines stay
  // inside it.
  const float rightEdge = std::max(widest, topLeft.x + ImGui::GetContentRegionAvail().x);
  const ImVec2 bottomRight(rightEdge, ImGui::GetCursorScreenPos().y - 2);
  draw->AddRectFilled(topLeft, bottomRight, ImGui::GetColorU32(UI_BG_APP), 5);
  draw->AddRect(topLeft, bottomRight, md_line_colour(0.08f, 0.128f), 5);
  draw->ChannelsMerge();
  ImGui::Dummy(ImVec2(0, 4));
}

void draw_table(const Md_Block& block) {
  size_t columns = 0;
  for (const auto& row : block.rows) columns = std::max(columns, row.size());
  if (columns == 0) return;
  char id[40];
  // The ID comes from the block's address, which is unique among the blocks drawn.
  std::snprintf(id, sizeof id, "##mdtable%p", static_cast<const void*>(&block));
  // At most 64 columns are made; cells past the 64th are not drawn.
  if (ImGui::BeginTable(id, int(std::min<size_t>(columns, 64)),
                        ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchProp)) {
    for (size_t r = 0; r < block.rows.size(); ++r) {
      ImGui::TableNextRow();
      for (size_t c = 0; c < block.rows[r].size() && c < 64; ++c) {
        ImGui::TableSetColumnIndex(int(c));
        // The first row is taken as the header and drawn in the bold font.
        if (r == 0) push_font(titles());
        md_flow(block.rows[r][c], UI_TEXT);
        if (r == 0) ImGui::PopFont();
      }
    }
    ImGui::EndTable();
  }
  ImGui::Dummy(ImVec2(0, 4));
}

}  // namespace

// Splits on "|" outside backticks and not after a backslash; the backslash stays in the cell.
// "a|`b|c`|d" gives "a", "`b|c`" and "d", and an empty row gives one empty cell.
std::vector<std::string> md_split_cells(std::string_view row) {
  std::vector<std::string> cells(1);
  bool code = false;
  for (size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    if (c == '`') code = !code;
    if (c == '|' && !code && (i == 0 || row[i - 1] != '\\')) {
      cells.emplace_back();
      continue;
    }
    cells.back() += c;
  }
  return cells;
}

std::unique_ptr<Md_Doc> Md_Parse(std::string_view text) {
  auto doc = std::make_unique<Md_Doc>();
  cmark_node* root = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
  // A failed parse gives an empty document, not null.
  if (root == nullptr) return doc;
  Parse p{doc.get(), {}};
  size_t at = 0;
  // The bound `<=` keeps a last line without a line feed, and text ending in a line feed adds an
  // empty last entry. Entry l - 1 then matches cmark's line l.
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(at, nl - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    p.lines.push_back(line);
    at = nl + 1;
  }
  md_blocks(&p, root, 0, false, nullptr, {});
  cmark_node_free(root);
  return doc;
}

void Md_Destroy(std::unique_ptr<Md_Doc>* doc) { doc->reset(); }

void Md_Draw(std::span<const Md_Block> blocks, std::string_view find, bool scroll) {
  bool scrolled = false;
  for (const Md_Block& block : blocks) {
    // Matching is case-sensitive, on each block's plain text.
    const bool match = !find.empty() && block.plain.find(find) != std::string::npos;
    if (match && scroll && !scrolled) {
      // Only the first match scrolls, and its top lands a quarter of the way down the view.
      ImGui::SetScrollHereY(0.25f);
      scrolled = true;
    }
    // Each depth level indents by 18 pixels.
    const float indent = float(block.indent) * 18;
    if (indent > 0) ImGui::Indent(indent);
    const ImVec2 topLeft = ImGui::GetCursorScreenPos();
    switch (block.kind) {
      case Md_Block_Kind::Heading: {
        ImGui::Dummy(ImVec2(0, block.level <= 2 ? 6.0f : 2.0f));
        push_font(titles());
        md_flow(block.spans, block.level <= 2 ? UI_TEXT : UI_ACCENT);
        ImGui::PopFont();
        // Only headings of level 1 and 2 get the rule underneath and the larger top gap.
        if (block.level <= 2) {
          const ImVec2 at = ImGui::GetCursorScreenPos();
          ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + 1),
                                              ImVec2(at.x + ImGui::GetContentRegionAvail().x, at.y + 1),
                                              md_line_colour(0.10f, 0.16f), 1);
          ImGui::Dummy(ImVec2(0, 4));
        }
        break;
      }
      case Md_Block_Kind::Paragraph:
        if (!block.bullet.empty()) {
          ImGui::TextColored(UI_TEXT_DIM, "%s", block.bullet.c_str());
          // The first line of the item continues beside its bullet.
          ImGui::SameLine(0, 6);
        }
        md_flow(block.spans, block.quote ? UI_TEXT_DIM : UI_TEXT);
        // Bulleted paragraphs get no extra gap, so consecutive items stay close together.
        if (block.bullet.empty()) ImGui::Dummy(ImVec2(0, 3));
        break;
      case Md_Block_Kind::Code: draw_code_block(block); break;
      case Md_Block_Kind::Rule: ImGui::Separator(); break;
      case Md_Block_Kind::Table: draw_table(block); break;
    }
    if (match) {
      // A thin accent bar left of the block spans from the block's top to just above the cursor
      // after it.
      ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(topLeft.x - 8, topLeft.y),
                                                ImVec2(topLeft.x - 5, ImGui::GetCursorScreenPos().y - 4),
                                                ImGui::GetColorU32(UI_ACCENT), 1);
    }
    if (indent > 0) ImGui::Unindent(indent);
  }
}
