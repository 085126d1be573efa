/*
 * Cuts the built-in manual into heading sections once, caches them in a file-local window record,
 * and draws a window with a filtered table of contents on the left and the chosen section drawn as
 * Markdown on the right. lref_parse fills the cache lazily from LevelRef_Text, and the entry
 * points that read sections call it first, so callers need no set-up order. LevelRef_Open and
 * clicks in the contents set the selected index and a one-shot scroll request that body() uses on
 * the next frame it draws. Each section's Markdown is parsed only on its first display and kept on
 * the section. The open flag lives in the shared lref record, which also holds the hover and area
 * topics read for F1.
 */
#include "editor/level/level_reference.h"

#include <imgui.h>

#include <algorithm>
#include <array>

#include "editor/shell/icons.h"
#include "editor/dialogs/markdown_view.h"
#include "editor/drive/test_drive.h"
#include "editor/level/level_topics.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"

namespace {

// The marker's 11 characters are what is_marker's size test and add_topics' substr both skip past.
constexpr std::string_view MARKER = "<!-- topic:";
// Fixed width of the contents pane, in pixels.
constexpr float TOC_WIDTH = 240;
// Each heading level past the first indents its entry by this much, so "##" gets 12 and "###" gets
// 24.
constexpr float INDENT_STEP = 12;

// The window's state besides `lref.open` (shared with the topic record).
struct Level_Ref_Window {
  // Cache of the cut manual; while it is empty, lref_parse cuts the manual again.
  std::vector<Level_Ref_Section> sections;
  // Index into sections; it starts on the first section and is checked with valid() before each
  // use.
  int64_t selected = 0;
  // Zero-filled buffer that ImGui writes the search text into; with its terminator it holds up to
  // 127 characters.
  std::array<char, 128> search{};
  // One-shot request, set by a contents click or LevelRef_Open and cleared at the end of the next
  // body() draw.
  bool scrollToTop = false;
};

Level_Ref_Window refWin;

// Tested on the trimmed line, so indented markers count too; the size test requires at least the
// whole prefix.
bool is_marker(std::string_view t) { return t.size() > 10 && t.starts_with(MARKER); }

// E.g. "<!-- topic: tab.rules, rules -->" leaves " tab.rules, rules -->" after the prefix, loses
// its "-->", is trimmed and is split at commas into "tab.rules" and "rules".
void add_topics(std::string_view t, std::vector<std::string>* topics) {
  std::string_view list = t.substr(MARKER.size());
  // Without a closing "-->" the rest of the line is kept as the list.
  if (list.size() > 2 && list.ends_with("-->")) list.remove_suffix(3);
  list = Text_Trim(list);
  size_t at = 0;
  // The <= bound runs one more time after the last comma, so an empty list still adds one empty
  // topic and a trailing comma adds an empty one too.
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    if (comma == std::string_view::npos) comma = list.size();
    topics->emplace_back(Text_Trim(list.substr(at, comma - at)));
    at = comma + 1;
  }
}

bool valid(int64_t index) { return index >= 0 && index < int64_t(refWin.sections.size()); }

// The table of contents: the search box, then one entry per kept section.
void contents() {
  // -FLT_MIN stretches the search box to the pane's full width.
  ImGui::SetNextItemWidth(-FLT_MIN);
  const std::string hint = std::string(ICON_MAGNIFIER) + "  Search";
  ImGui::InputTextWithHint("##lref_search", hint.c_str(), refWin.search.data(), refWin.search.size());
  Drive_Item("lref.search");
  if (ImGui::IsItemHovered()) UI_Tooltip("Show only the sections mentioning this");
  // Filtered again every frame from the live buffer; the indices point into refWin.sections.
  for (const int64_t i : LevelRef_Filter(refWin.search.data())) {
    const Level_Ref_Section& s = refWin.sections[size_t(i)];
    // Level 0 and 1 entries both stay unindented.
    const float indent = INDENT_STEP * float(std::max<int64_t>(s.level - 1, 0));
    if (indent > 0) ImGui::Indent(indent);
    // The "##lsec<i>" suffix keeps the ImGui ids apart when two sections share a title; only the
    // text before "##" is shown.
    if (ImGui::Selectable(Text_Format("%s##lsec%d", s.title.c_str(), int(i)).c_str(), i == refWin.selected)) {
      refWin.selected = i;
      refWin.scrollToTop = true;
    }
    // The name passed to Drive_Item comes from the title, so sections with the same title share
    // it.
    Drive_Item("lref.section:" + s.title);
    if (ImGui::IsItemHovered()) UI_Tooltip(Text_Format("Go to \"%s\"", s.title.c_str()));
    if (indent > 0) ImGui::Unindent(indent);
  }
}

void body() {
  // Applied inside the body child, so it resets that pane's scroll and not the whole window's.
  if (refWin.scrollToTop) ImGui::SetScrollY(0);
  if (valid(refWin.selected)) {
    Level_Ref_Section& s = refWin.sections[size_t(refWin.selected)];
    // On first display the heading is rebuilt from level, with at least one '#' so an untitled
    // leading section gets "# ", ahead of the body; parsed keeps later frames from parsing again.
    if (!s.parsed) {
      const std::string heading(size_t(std::max<int64_t>(s.level, 1)), '#');
      s.doc = std::shared_ptr<Md_Doc>(Md_Parse(heading + " " + s.title + "\n\n" + s.body).release());
      s.parsed = true;
    }
    Md_Draw(s.doc->blocks, {}, false);
  }
  // Cleared even when nothing valid is selected, so the request can't carry over to a later frame.
  refWin.scrollToTop = false;
}

}  // namespace

// A section is emitted when the next heading or the end of the text arrives; only a part with no
// title, no topics and a blank body is dropped.
std::vector<Level_Ref_Section> lref_parse_text(std::string_view text) {
  std::vector<Level_Ref_Section> out;
  std::string buffer;
  bool inCode = false;
  Level_Ref_Section current;
  const auto flush = [&] {
    if (current.title.empty() && current.topics.empty() && Text_Trim(buffer).empty()) {
      buffer.clear();
      return;
    }
    current.body = std::move(buffer);
    buffer.clear();
    out.push_back(std::move(current));
    current = Level_Ref_Section{};
  };
  size_t at = 0;
  // Because of the <= bound, text ending in a newline yields one more, empty, line.
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(at, nl - at);
    at = nl + 1;
    // Strips the carriage return of CRLF line ends.
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view t = Text_Trim(line);
    // The fence toggles before the inCode test, so the opening fence is stored as code and the
    // closing one falls through to the plain-text branch; both stay in the body.
    if (t.size() > 2 && t.starts_with("```")) inCode = !inCode;
    if (inCode) {
      buffer.append(line).push_back('\n');
    } else if (is_marker(t)) {
      add_topics(t, &current.topics);
    } else if (!line.empty() && line[0] == '#') {
      // "## Canvas" gives n = 2 and title "Canvas"; for a line of only '#' there is no other
      // character, so the npos result is clamped to the line's length and the title is empty.
      const size_t n = std::min(line.find_first_not_of('#'), line.size());
      flush();
      current.title = std::string(Text_Trim(line.substr(n)));
      current.level = int64_t(n);
    } else {
      buffer.append(line).push_back('\n');
    }
  }
  // Emits the last section, which no later heading closes.
  flush();
  return out;
}

void lref_parse() {
  // No-op while sections exist; a cut that yields nothing is tried again on each call.
  if (refWin.sections.empty()) refWin.sections = lref_parse_text(LevelRef_Text());
}

// The reference points into the cache and stays tied to it until LevelRef_Shutdown resets it.
const std::vector<Level_Ref_Section>& LevelRef_Sections() {
  lref_parse();
  return refWin.sections;
}

void LevelRef_Open(EditorState*, std::string_view topic) {
  lref_parse();
  // The window opens even for an empty or unknown topic; only a match changes the shown section.
  lref.open = true;
  if (topic.empty()) return;
  for (size_t i = 0; i < refWin.sections.size(); ++i) {
    const std::vector<std::string>& topics = refWin.sections[i].topics;
    // Exact comparison against each section's topic list, in manual order, so "rules" selects
    // "Rules tab", whose marker lists "tab.rules, rules".
    if (std::find(topics.begin(), topics.end(), topic) == topics.end()) continue;
    refWin.selected = int64_t(i);
    refWin.scrollToTop = true;
    return;
  }
}

bool LevelRef_IsOpen() { return lref.open; }

std::string LevelRef_Selected() {
  // An empty cache fails valid(), so this answers empty before the manual is cut.
  return valid(refWin.selected) ? refWin.sections[size_t(refWin.selected)].title : std::string();
}

std::string_view LevelRef_F1Topic() {
  // The view points into lref's strings and holds only while they are unchanged; "overview" is the
  // topic of the manual's first section.
  if (!lref.lastHoverTopic.empty()) return lref.lastHoverTopic;
  if (!lref.lastAreaTopic.empty()) return lref.lastAreaTopic;
  return "overview";
}

std::vector<int64_t> LevelRef_Filter(std::string_view search) {
  lref_parse();
  // Case is folded on both sides, so "PERLIN" keeps "Perlin noise" and also "Rules tab", whose
  // body mentions perlin noise; bodies are searched as raw Markdown, code fences included, and an
  // empty filter keeps every index.
  const std::string filter = Text_Lower(search);
  std::vector<int64_t> kept;
  for (size_t i = 0; i < refWin.sections.size(); ++i) {
    const Level_Ref_Section& s = refWin.sections[i];
    if (!filter.empty() && Text_Lower(s.title).find(filter) == std::string::npos &&
        Text_Lower(s.body).find(filter) == std::string::npos) {
      continue;
    }
    kept.push_back(int64_t(i));
  }
  return kept;
}

void LevelRef_Render(EditorState*) {
  // Nothing is parsed or drawn while the window is closed.
  if (!lref.open) return;
  lref_parse();
  // The size applies only when the window is first shown; later sizes come from the user and the
  // saved layout.
  ImGui::SetNextWindowSize(ImVec2(900, 620), ImGuiCond_FirstUseEver);
  UI_PushReaderWindowStyle();
  // "###LevelReference" fixes the window's id whatever the icon and visible title text are.
  const std::string title = Text_Format("%s  Level Editor Reference###LevelReference", ICON_BOOK);
  // Passing &lref.open lets the window's close button clear the shared flag.
  const bool visible = ImGui::Begin(title.c_str(), &lref.open, ImGuiWindowFlags_NoCollapse);
  // Popped right after Begin, so the reader style shapes the window itself and not the panes
  // inside it.
  UI_PopReaderWindowStyle();
  if (visible) {
    Drive_Window("lref");
    Drive_Item("lref.window");
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The colour is pushed before the contents child so that only this pane gets the app
    // background, and it is popped after EndChild.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, UI_BG_APP);
    if (ImGui::BeginChild("##lref_toc", ImVec2(TOC_WIDTH, avail.y), ImGuiChildFlags_Borders)) contents();
    // EndChild and End are called whatever the Begin calls returned, as ImGui requires.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::SameLine();
    // A width of 0 gives the body everything to the right of the contents pane.
    if (ImGui::BeginChild("##lref_body", ImVec2(0, avail.y), 0, ImGuiWindowFlags_HorizontalScrollbar)) body();
    ImGui::EndChild();
  }
  ImGui::End();
}

void LevelRef_Shutdown() {
  // Drops the sections with their parsed documents, the search text and the selection, so the next
  // access cuts the manual again.
  refWin = Level_Ref_Window{};
  lref.open = false;
}
