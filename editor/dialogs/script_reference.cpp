/*
 * Shows the scripting manual in a floating ImGui window: the manual text is cut into sections at
 * its headings and listed in a searchable contents pane, and the chosen section is parsed to
 * Markdown on first display and drawn beside it. All window state lives in one file-level
 * Reference_Window. ScriptReference_Open fills it: it parses the sections once, builds an API card
 * from the engine stub text and picks the best section for a symbol. ScriptReference_Render draws
 * it each frame and clears the one-frame jump flag. The parsing and scoring helpers take plain
 * strings and touch no window state.
 */
#include "editor/dialogs/script_reference.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>

#include "editor/code/lua_project_stub.h"
#include "editor/shell/icons.h"
#include "editor/dialogs/markdown_view.h"
#include "editor/dialogs/script_manual.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"

namespace {

// Whole state of the one reference window; docs runs parallel to sections, with one lazily built
// Markdown document per section index.
struct Reference_Window {
  bool open = false;
  std::vector<Ref_Section> sections;
  std::vector<std::unique_ptr<Md_Doc>> docs;  // made on first display
  // Index into sections; contents and section_body check it against the size before use.
  int selected = 0;
  // Filter text from the contents search box, matched case-insensitively against section titles
  // and bodies.
  char search[128] = {};
  std::string query;  // the symbol's name, the body's find text
  // API card Markdown for the last opened symbol; it is empty when the stub had no match, and then
  // the card is not drawn.
  std::string apiDoc;
  std::unique_ptr<Md_Doc> apiMd;
  // Set when a section is chosen or a symbol is opened; Render clears it after one drawn frame, so
  // the scroll reset happens once.
  bool jump = false;
  // The GUI window that had the keyboard when the reference opened (F1 in
  // the code editor): Escape gives it back.
  ImGuiID returnFocus = 0;
};

Reference_Window ref;

// The manual is cut only on the first call, because sections stay filled afterwards; docs gets one
// empty slot per section.
void ref_parse() {
  if (!ref.sections.empty()) return;
  ref.sections = reference_sections(ScriptManual_Text(), "Introduction");
  ref.docs.resize(ref.sections.size());
}

// The engine API stub text (built once, on first use).
std::string_view stub_text() { return LuaStub_EngineApi(); }

std::string strip_backticks(std::string_view title) {
  std::string out;
  for (const char c : title)
    if (c != '`') out += c;
  return out;
}

// Splits on '\n' and drops one trailing '\r' per line. Because the loop runs while at <= size,
// text ending in a newline yields a final empty line, and empty text yields one empty line. The
// views point into text, which must outlive them.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(at, nl - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = nl + 1;
  }
  return lines;
}

// The first word of the text and the rest after it, spaces trimmed; a word
// runs on through spaces inside brackets, so a table type such as
// "{a: number, b: string?}" is one word.
std::pair<std::string, std::string> first_word(std::string_view text) {
  // Blank or empty text gives two empty strings.
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  // Closing brackets only lower a positive depth, so a stray '}' cannot make it negative. Example:
  // "{a: number, b: string?} the args" gives the word "{a: number, b: string?}" and the rest "the
  // args".
  int depth = 0;
  size_t end = start;
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (c == '{' || c == '(' || c == '[' || c == '<') ++depth;
    else if ((c == '}' || c == ')' || c == ']' || c == '>') && depth > 0) --depth;
    else if ((c == ' ' || c == '\t') && depth == 0) break;
  }
  return {std::string(text.substr(start, end - start)), std::string(Text_Trim(text.substr(end)))};
}

// Splits "Owner.name" / "Owner:name" at its last separator.
void split_symbol(std::string_view symbol, std::string_view* owner, std::string_view* name) {
  // With no separator the owner is empty and the whole symbol is the name; "a.b:c" splits into
  // owner "a.b" and name "c".
  const size_t sep = symbol.find_last_of(".:");
  *owner = sep == std::string_view::npos ? std::string_view() : symbol.substr(0, sep);
  *name = sep == std::string_view::npos ? symbol : symbol.substr(sep + 1);
}

// Draws four translucent rounded outlines behind the current window, each 3 px further out (3 to
// 12) and shifted 4 px down, on the background draw list so they sit under every window.
void shadow() {
  ImDrawList* draw = ImGui::GetBackgroundDrawList();
  const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  for (int k = 1; k <= 4; ++k) {
    const float grow = 3.0f * float(k);
    draw->AddRect(ImVec2(pos.x - grow, pos.y - grow + 4), ImVec2(pos.x + size.x + grow, pos.y + size.y + grow + 4),
                  IM_COL32(0, 0, 0, 26), 8 + grow, 0, 3);
  }
}

// The contents list: the sections the search keeps, indented by level.
void contents(Reference_Window* w) {
  ImGui::SetNextItemWidth(-FLT_MIN);
  const std::string hint = std::string(ICON_MAGNIFIER) + "  Search";
  ImGui::InputTextWithHint("##ref_search", hint.c_str(), w->search, sizeof w->search);
  Drive_Item("ref.search");
  const std::string query = Text_Lower(w->search);
  for (size_t i = 0; i < w->sections.size(); ++i) {
    const Ref_Section& s = w->sections[i];
    if (!query.empty() && Text_Lower(s.title).find(query) == std::string::npos &&
        Text_Lower(s.text).find(query) == std::string::npos) {
      continue;
    }
    // Level 1 sits flush and each deeper level adds 12 px, so a level-3 heading is indented 24 px.
    const float indent = float(std::max(s.level - 1, 0)) * 12;
    if (indent > 0) ImGui::Indent(indent);
    const std::string shown = strip_backticks(s.title);
    // The index after ## keeps ImGui IDs apart when two sections share a title.
    const std::string label = Text_Format("%s##sec%d", shown.c_str(), int(i));
    if (ImGui::Selectable(label.c_str(), w->selected == int(i))) {
      w->selected = int(i);
      w->jump = true;
    }
    Drive_Item("ref.section:" + s.title);
    if (indent > 0) ImGui::Unindent(indent);
  }
}

void section_body(Reference_Window* w) {
  if (w->selected < 0 || size_t(w->selected) >= w->sections.size()) return;
  const Ref_Section& s = w->sections[size_t(w->selected)];
  std::unique_ptr<Md_Doc>& doc = w->docs[size_t(w->selected)];
  // The heading is put back in front of the body, since the section text holds only the lines
  // after it; each section is parsed once and the result is kept.
  if (!doc) {
    doc = Md_Parse(std::string(size_t(s.level), '#') + " " + s.title + "\n\n" + s.text);
  }
  // The body gets the jump only when no API card is shown; with a card, Render has already
  // scrolled to the top.
  Md_Draw(doc->blocks, w->query, w->jump && w->apiDoc.empty());
}

}  // namespace

// Lines before the first heading fill the intro section held in pending. Each heading line closes
// the pending section and starts a new one, whose level is the count of leading '#'. Topic
// comments go into the section's topics instead of its text.
std::vector<Ref_Section> reference_sections(std::string_view manual, std::string_view introTitle) {
  std::vector<Ref_Section> out;
  const std::vector<std::string_view> lines = split_lines(manual);
  Ref_Section pending{std::string(introTitle), 1, {}, {}};
  std::vector<std::string_view> body;
  bool fence = false, first = true;
  const auto finish = [&] {
    for (size_t i = 0; i < body.size(); ++i) {
      if (i > 0) pending.text += '\n';
      pending.text += body[i];
    }
    // Only the first, intro section can be dropped, and only when there is no intro title, no
    // heading text, a blank body and no topics.
    const bool dropped = first && introTitle.empty() && pending.title.empty() && Text_Trim(pending.text).empty() &&
                         pending.topics.empty();
    if (!dropped) out.push_back(std::move(pending));
    first = false;
    body.clear();
  };
  for (const std::string_view line : lines) {
    // A ``` line toggles the fence before the heading test, so '#' lines inside fenced code stay
    // body text; the fence line itself is kept in the body.
    if (Text_Trim(line).starts_with("```")) fence = !fence;
    if (!fence && !line.empty() && line[0] == '#') {
      finish();
      // Example: "## Nodes" gives run 2, so level 2 with the title "Nodes". A line made only of
      // '#' characters takes that count as its level and gets an empty title.
      const size_t run = line.find_first_not_of('#');
      pending = Ref_Section{std::string(Text_Trim(line.substr(run == std::string_view::npos ? line.size() : run))),
                            int(run == std::string_view::npos ? line.size() : run), {}, {}};
      continue;
    }
    if (!fence && line.starts_with("<!-- topic:")) {
      // 11 is the length of "<!-- topic:"; the list ends at "-->" when present, else at the line
      // end.
      std::string_view list = line.substr(11);
      if (const size_t close = list.find("-->"); close != std::string_view::npos) list = list.substr(0, close);
      size_t at = 0;
      // Items are split at commas and trimmed; empty items, as in "a,,b", are skipped.
      while (at <= list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string_view::npos) comma = list.size();
        const std::string_view topic = Text_Trim(list.substr(at, comma - at));
        if (!topic.empty()) pending.topics.emplace_back(topic);
        at = comma + 1;
      }
      continue;
    }
    body.push_back(line);
  }
  finish();
  return out;
}

// Finds the stub's "function" line for the symbol and turns the "---" comment lines just above it
// into a Markdown card: a heading with the declaration, the plain comment text, then one bullet
// per @param and @return.
std::string ScriptReference_ApiDoc(std::string_view stubText, std::string_view symbol) {
  std::string_view owner, name;
  split_symbol(symbol, &owner, &name);
  const std::vector<std::string_view> lines = split_lines(stubText);
  int first = -1, chosen = -1;
  // The loop stops at the first line that matches with the right owner; first keeps the earliest
  // line that matches by name alone, as a fallback.
  for (size_t i = 0; i < lines.size() && chosen < 0; ++i) {
    const std::string_view line = lines[i];
    if (!line.starts_with("function ") || line.find('(') == std::string_view::npos) continue;
    // 9 skips "function "; full is the text up to the first '(', such as "Scene.change_scene".
    const std::string_view full = line.substr(9, line.find('(') - 9);
    std::string_view fnOwner, fnName;
    split_symbol(full, &fnOwner, &fnName);
    if (fnName != name && full != symbol) continue;
    if (first < 0) first = int(i);
    if (owner.empty()) chosen = int(i);
    else if (fnOwner == owner || fnOwner == std::string(owner) + "Module") chosen = int(i);
  }
  if (chosen < 0) chosen = first;
  if (chosen < 0) return {};
  std::string_view decl = lines[size_t(chosen)].substr(9);
  // A one-line stub such as "function X.f(a) end" is shown without its " end".
  if (decl.ends_with(" end")) decl.remove_suffix(4);
  std::string out = "#### `" + std::string(decl) + "`\n\n";
  size_t top = size_t(chosen);
  while (top > 0 && lines[top - 1].size() >= 3 && lines[top - 1].starts_with("---")) --top;
  std::vector<std::string> params;
  for (size_t i = top; i < size_t(chosen); ++i) {
    const std::string_view t = lines[i].substr(3);
    if (t.starts_with("@param ")) {
      // "name type description": the type is one code span, spaces and all.
      const auto [param, after] = first_word(t.substr(7));
      const auto [type, rest] = first_word(after);
      // Example: "---@param name string The child" becomes "- **name** `string` The child".
      params.push_back(Text_Format("- **%s** `%s` %s", param.c_str(), type.c_str(), rest.c_str()));
    } else if (t.starts_with("@return ")) {
      const auto [type, after] = first_word(t.substr(8));
      std::string line = Text_Format("- returns `%s`", type.c_str());
      if (!after.empty()) {
        // Example: "---@return Node? child The found child" becomes "- returns `Node?` **child**
        // The found child".
        const auto [result, rest] = first_word(after);
        line += Text_Format(" **%s** %s", result.c_str(), rest.c_str());
      }
      params.push_back(line);
    } else if (!t.starts_with("@")) {
      out.append(t).append("\n");
    }
  }
  if (!params.empty()) {
    out += "\n";
    for (const std::string& p : params) out.append(p).append("\n");
  }
  return out;
}

// Each section gets weights added up: 20 for a function-topic title with the same name (25 when
// the owners also match), 15 for the bare name as code in the title, 6 for the name anywhere in
// the title, 5 and 4 for owner hits, 3 for a call of the name in the text and 2 for the name as
// code in the text. Example: "node:get_child" against the title "`node:get_child(name)`" scores at
// least 20+6 = 26. Only a positive score counts, and ties keep the earlier section.
int reference_best_section(const std::vector<Ref_Section>& sections, std::string_view symbol) {
  std::string_view owner, name;
  split_symbol(symbol, &owner, &name);
  const std::string lower = Text_Lower(name);
  int best = -1, bestScore = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    const Ref_Section& s = sections[i];
    int score = 0;
    // A function's own topic ("`node:get_child(name)`") wins over every
    // topic that merely mentions the name or a longer one holding it.
    if (const size_t open = s.title.find('('); open != std::string::npos && s.title.starts_with("`")) {
      std::string_view called(s.title.data() + 1, open - 1), fnOwner, fnName;
      split_symbol(called, &fnOwner, &fnName);
      if (fnName == name) score += 20 + (!owner.empty() && fnOwner == owner ? 5 : 0);
    }
    if (Text_Lower(s.title).find(lower) != std::string::npos) score += 6;
    // A global table's own topic names it as code in its title ("3. Scene
    // Module (`Scene`)"): the bare name goes there, not to a topic whose
    // title merely holds the word ("State across scenes").
    if (owner.empty() && s.title.find("`" + std::string(name) + "`") != std::string::npos) score += 15;
    if (!owner.empty()) {
      if (s.title.find("`" + std::string(owner) + "`") != std::string::npos) score += 5;
      if (s.text.find(std::string(owner) + "." + std::string(name)) != std::string::npos) score += 4;
    }
    if (s.text.find(":" + std::string(name) + "(") != std::string::npos ||
        s.text.find("." + std::string(name) + "(") != std::string::npos) {
      score += 3;
    }
    if (s.text.find("`" + std::string(name) + "`") != std::string::npos) score += 2;
    if (score > bestScore) {
      bestScore = score;
      best = int(i);
    }
  }
  return best;
}

void ScriptReference_Open(EditorState*, std::string_view symbol) {
  ref_parse();
  if (!ref.open) {
    // The focused window is stored only while the reference is closed, so opening it again while
    // shown keeps the first return target; NavWindow comes from ImGui's internal context.
    const ImGuiWindow* focused = ImGui::GetCurrentContext() != nullptr ? GImGui->NavWindow : nullptr;
    ref.returnFocus = focused != nullptr ? focused->ID : 0;
  }
  ref.open = true;
  // Without a symbol, the previous card, query and selection stay as they were.
  if (symbol.empty()) return;
  std::string_view owner, name;
  split_symbol(symbol, &owner, &name);
  ref.query = std::string(name);
  ref.apiDoc = ScriptReference_ApiDoc(stub_text(), symbol);
  // The old card is freed before a new one is parsed; when no stub function matches, apiMd stays
  // empty.
  Md_Destroy(&ref.apiMd);
  if (!ref.apiDoc.empty()) ref.apiMd = Md_Parse(ref.apiDoc);
  // When no section mentions the symbol, the current selection is kept.
  if (const int best = reference_best_section(ref.sections, symbol); best >= 0) ref.selected = best;
  ref.jump = true;
}

std::string ScriptReference_Selected() {
  ref_parse();
  if (!ref.open || ref.selected < 0 || size_t(ref.selected) >= ref.sections.size()) return {};
  return ref.sections[size_t(ref.selected)].title;
}

const std::string& ScriptReference_Api() { return ref.apiDoc; }

void ScriptReference_Render(EditorState*) {
  if (!ref.open) return;
  ref_parse();
  ImGui::SetNextWindowSize(ImVec2(940, 640), ImGuiCond_FirstUseEver);
  // The reader style is pushed only around Begin, so it shapes the window frame and not its
  // contents.
  UI_PushReaderWindowStyle();
  const std::string title = Text_Format("%s  Scripting Reference###ScriptReference", ICON_BOOK);
  const bool visible = ImGui::Begin(title.c_str(), &ref.open, ImGuiWindowFlags_NoCollapse);
  UI_PopReaderWindowStyle();
  // Escape closes it while it has the keyboard (as it has once opened), and
  // the keyboard goes back to where it was.
  if (visible && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
      ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
    ref.open = false;
    ImGuiWindow* back = ref.returnFocus != 0 ? ImGui::FindWindowByID(ref.returnFocus) : nullptr;
    // Focus goes back only when that window still exists and was active last frame.
    if (back != nullptr && back->WasActive) ImGui::FocusWindow(back);
  }
  if (visible) {
    shadow();
    Drive_Window("ref");
    Drive_Item("ref.window");
    ImGui::PushStyleColor(ImGuiCol_ChildBg, UI_BG_APP);
    if (ImGui::BeginChild("##ref_toc", ImVec2(250, 0), ImGuiChildFlags_Borders)) contents(&ref);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::SameLine();
    if (ImGui::BeginChild("##ref_body", ImVec2(0, 0), 0, ImGuiWindowFlags_HorizontalScrollbar)) {
      // On a jump the body scrolls to the top, except when a query is set and no card is shown; in
      // that case section_body passes the jump on to Md_Draw.
      if (ref.jump && (ref.query.empty() || !ref.apiDoc.empty())) ImGui::SetScrollY(0);
      if (!ref.apiDoc.empty() && ref.apiMd) {
        ImGui::PushStyleColor(ImGuiCol_ChildBg, UI_BG_RAISED);
        ImGui::PushStyleColor(ImGuiCol_Border, UI_ACCENT_SOFT);
        ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 10));
        if (ImGui::BeginChild("##ref_api", ImVec2(0, 0),
                              ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding)) {
          Md_Draw(ref.apiMd->blocks, {}, false);
        }
        ImGui::EndChild();
        ImGui::PopStyleVar(2);
        ImGui::PopStyleColor(2);
        Drive_Item("ref.api");
        ImGui::Dummy(ImVec2(0, 6));
      }
      section_body(&ref);
    }
    ImGui::EndChild();
    // Cleared only when the window was drawn, so a jump set on a hidden frame waits for the next
    // visible one.
    ref.jump = false;
  }
  ImGui::End();
}
