/*
 * Finds text across the project's script files and replaces it. Code_SearchStart snapshots the
 * query and options into search_job and lists the files; Code_SearchStep then spends a work budget
 * per call, taking each file from its open buffer or from disk, skipping disk files a quick byte
 * scan rules out, and stepping a Code_FindSearch through the lines until the file is done,
 * collecting matches into srch up to SEARCH_MATCH_CAP. The panel calls start or refresh, then one
 * step each frame, so a search finishes over frames. Code_SearchRefresh restarts a finished search
 * when open scripts change. Replace All edits open buffers in place, rewrites other files
 * atomically, then searches again at once.
 */
#include "editor/panels/search_panel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include <imgui.h>

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_find.h"
#include "editor/code/code_find_bar.h"
#include "editor/drive/test_drive.h"
#include "editor/panels/bottom_panel.h"
#include "editor/panels/console_panel.h"
#include "editor/services/frame_upkeep.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"
#include "engine/base/text_format.h"
#include "text_editor/buffer/buffer.h"

Code_Search_State srch;

namespace {

// Builds find options from the panel's case and word toggles; regex is passed in because replacing
// always searches literally.
Code_FindOptions options(bool regex) { return Code_FindOptions{srch.matchCase, srch.wholeWord, regex}; }

// The lines of a file's text as a buffer holds them: split at line feeds, a
// carriage return before one dropped.
std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> lines;
  // A text without line feeds gives one line, an empty text one empty line, and a trailing line
  // feed a final empty line, so join_lines restores the text less its carriage returns.
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// Puts a line feed between lines and none at the end, the inverse of text_lines apart from
// carriage returns.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

// Matches by exact path string, so the same file spelled another way is read from disk instead.
Code_Doc* open_doc(const std::string& path) {
  for (const auto& doc : GlobalCode.docs)
    if (doc->path == path) return doc.get();
  return nullptr;
}

// Whether a literal query can be in the text at all: a quick test that lets
// most files of a large project go without being split into lines. Exact for
// a case-sensitive query; without match case only for an ASCII query whose
// letters have no non-ASCII fold partners (k and s do: the Kelvin sign and the
// long s). A zero byte in the text never compares equal to the query's bytes.
bool may_contain(std::string_view text, std::string_view query, Code_FindOptions options) {
  // Regex and empty queries are never filtered out.
  if (options.regex || query.empty()) return true;
  if (options.match_case) return memmem(text.data(), text.size(), query.data(), query.size()) != nullptr;
  for (const char ch : query) {
    const auto u = static_cast<unsigned char>(ch);
    // A non-ASCII byte, k or s anywhere in the query leaves no exact filter without match case, so
    // the file is searched.
    if (u >= 0x80 || std::tolower(u) == 'k' || std::tolower(u) == 's') return true;
  }
  // Candidates are the places of one byte of the query, searched in both
  // cases: a byte that is no letter when there is one, else the rarest
  // letter; each candidate is compared folded.
  size_t pick = 0;
  int best = -1;
  // Letters are ranked rarest first; a letter scores 100 minus its rank, any other byte scores
  // 1000, and on a tie the earliest byte is kept. For Foo, f ranks 10 (score 90) and o ranks 22
  // (78), so the F at index 0 is picked; for a_b, the underscore at index 1.
  static constexpr std::string_view BY_RARITY = "zqxjkvbpygfwmucldrhsnioate";
  for (size_t i = 0; i < query.size(); ++i) {
    const auto u = static_cast<unsigned char>(query[i]);
    const size_t rank = std::isalpha(u) ? BY_RARITY.find(static_cast<char>(std::tolower(u))) : 0;
    const int score = std::isalpha(u) ? 100 - static_cast<int>(rank) : 1000;
    if (score > best) best = score, pick = i;
  }
  const auto byte = static_cast<unsigned char>(query[pick]);
  // For a byte with no case, lower equals upper and only one memchr stream runs.
  const char lower = static_cast<char>(std::tolower(byte)), upper = static_cast<char>(std::toupper(byte));
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  auto next = [end](const char* from, char ch) {
    return from >= end ? nullptr : static_cast<const char*>(std::memchr(from, ch, size_t(end - from)));
  };
  // Scanning from begin + pick keeps every candidate start, hit - pick, inside the text.
  const char* nextLower = next(begin + pick, lower);
  const char* nextUpper = lower == upper ? nullptr : next(begin + pick, upper);
  while (nextLower || nextUpper) {
    // The two streams are merged in address order; each candidate is checked once and only its own
    // stream then moves past the hit.
    const bool takeLower = nextLower && (!nextUpper || nextLower < nextUpper);
    const char* hit = takeLower ? nextLower : nextUpper;
    const char* at = hit - pick;
    // A candidate too near the end to hold the whole query is skipped.
    if (at + query.size() <= end && strncasecmp(at, query.data(), query.size()) == 0) return true;
    if (takeLower) nextLower = next(hit + 1, lower);
    else nextUpper = next(hit + 1, upper);
  }
  return false;
}

// Takes a file's matches into the results; false when the cap was reached.
bool take_matches(const std::string& path, std::string_view display, const std::vector<std::string>& lines,
                  const std::vector<Code_Match>& matches) {
  // The file is listed even when the cap stops it partway, with the matches taken before the cap.
  Code_Search_File file{path, std::string(display), {}};
  bool more = true;
  for (const Code_Match& m : matches) {
    if (srch.total >= SEARCH_MATCH_CAP) {
      srch.truncated = true;
      more = false;
      break;
    }
    // Keeps the whole start line so the result row can show it; the match is treated as lying on
    // that one line.
    file.matches.push_back({m.start_line, m.start_col, m.end_col, lines[size_t(m.start_line)]});
    srch.total += 1;
  }
  srch.files.push_back(std::move(file));
  return more;
}

// Replaces the matches of one set of lines from the last to the first.
int64_t replace_in_lines(std::vector<std::string>* lines, const std::vector<Code_Match>& matches) {
  int64_t count = 0;
  // Working backwards keeps the columns of earlier matches on the same line valid after a
  // replacement changes its length.
  for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
    std::string& line = (*lines)[size_t(it->start_line)];
    line.replace(size_t(it->start_col), size_t(it->end_col - it->start_col), srch.replacement);
    count += 1;
  }
  return count;
}

int64_t replace_in_doc(Code_Doc* doc) {
  Buffer* b = &doc->buffer;
  // Finds again in the buffer's current text, literally, instead of using the listed matches,
  // which may be out of date.
  const Code_FindResult found = code_find_matches(b->lines, srch.query, options(false));
  const int64_t group = buffer_begin_group(b);
  // All deletions and insertions share one buffer group and run from the last match back, so
  // earlier positions stay put.
  for (auto it = found.matches.rbegin(); it != found.matches.rend(); ++it) {
    buffer_delete_range(b, Text_Pos{it->start_line, it->start_col}, Text_Pos{it->end_line, it->end_col}, group);
    buffer_insert_text(b, it->start_line, it->start_col, srch.replacement, group);
  }
  // The edits can move cursors onto one another, so they are merged.
  code_merge_cursors(doc);
  doc->reveal_caret = true;
  return static_cast<int64_t>(found.matches.size());
}

// Writes a replaced file; a file without any write permission bit is taken
// as read-only and left alone.
bool write_file(const std::string& path, std::string_view text, std::string* error) {
  struct stat info{};
  // When stat fails, as for a missing file, the write goes ahead.
  if (::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    *error = "read-only";
    return false;
  }
  return File_WriteAtomic(path, text, error);
}

}  // namespace

// Empties the results; the job's data stays until search_stop or the next start, but
// Code_SearchStep does nothing while running is false.
void search_clear() {
  srch.files.clear();
  srch.total = 0;
  srch.truncated = false;
  srch.running = false;  // a search going on stops
}

namespace {

// The search going on: its query and options (as they were when it
// started), the project's files, the next one to take, and the file being
// searched with its own copy of the lines.
struct Search_Job {
  std::string query;
  Code_FindOptions options;
  std::vector<std::string> files;  // relative to the project folder
  size_t next = 0;
  // The absolute path opens the file; the relative one labels results and cut files.
  std::string path, relative;
  std::vector<std::string> lines;
  // Null between files; set while a file's lines are being stepped through.
  std::unique_ptr<Code_FindSearch> search;
  Code_FindResult found;
};
Search_Job search_job;

// Frees the job's buffers; query and options stay so Code_SearchRefresh can search again with
// them.
void search_stop() {
  srch.running = false;
  search_job.search.reset();
  search_job.lines.clear();
  search_job.files.clear();
}

// The open scripts' text versions, summed: results of a finished search
// are found again when it changes.
int64_t open_docs_generation() {
  // The doc count is added so that opening or closing a script changes the sum even when its
  // version is zero.
  int64_t sum = static_cast<int64_t>(GlobalCode.docs.size());
  for (const auto& doc : GlobalCode.docs) sum += doc->buffer.version;
  return sum;
}

}  // namespace

void Code_SearchStart(EditorState* state) {
  search_clear();
  search_stop();
  srch.ran = true;
  srch.regexError = false;
  srch.cut = false;
  srch.cutFiles.clear();
  srch.filesSearched = srch.filesTotal = 0;
  // Taken at the start, so edits made while the search runs trigger a refresh once it ends.
  srch.docsGeneration = open_docs_generation();
  search_job = Search_Job{};
  // Query and options are copied, so typing during a search does not change it.
  search_job.query = srch.query;
  search_job.options = options(srch.regex);
  // An empty query leaves ran set with no results and nothing running.
  if (search_job.query.empty()) return;
  for (const std::string_view relative :
       Editor_ListProjectFiles(state, "", {SEARCH_SUFFIXES[0], SEARCH_SUFFIXES[1], SEARCH_SUFFIXES[2], SEARCH_SUFFIXES[3]}))
    if (!relative.empty() && relative[0] != '.') search_job.files.emplace_back(relative);
  srch.filesTotal = search_job.files.size();
  srch.running = true;
}

void Code_SearchStep(EditorState* state, uint64_t budget) {
  uint64_t spent = 0;
  // Reused for each disk file so its allocation carries over.
  std::string text;
  while (srch.running && spent < budget) {
    if (search_job.search == nullptr) {
      // Past the last file the search ends.
      if (search_job.next >= search_job.files.size()) {
        search_stop();
        break;
      }
      search_job.relative = search_job.files[search_job.next++];
      // Counts files taken, including ones skipped below, for the progress line.
      srch.filesSearched = search_job.next;
      search_job.path = Path_Join(state->projectDir, search_job.relative);
      if (const Code_Doc* doc = open_doc(search_job.path)) {
        // An open script is searched in its buffer, so unsaved edits are found.
        search_job.lines = doc->buffer.lines;
      } else {
        // An unreadable file is skipped at no cost.
        if (!File_ReadAll(search_job.path, &text)) continue;
        // Reading costs one unit per 16 bytes plus one: a 3200-byte file costs 201 units, even
        // when the filter then skips it.
        spent += text.size() / 16 + 1;
        if (!may_contain(text, search_job.query, search_job.options)) continue;
        search_job.lines = text_lines(text);
      }
      search_job.search = std::make_unique<Code_FindSearch>(search_job.query, search_job.options);
      search_job.found = {};
      continue;
    }
    uint64_t work = 0;
    // The search gets what is left of the budget and reports its work; a long file can span
    // several frames, its progress kept in search.
    const bool done = search_job.search->step(search_job.lines, budget - spent, &search_job.found, &work);
    spent += work;
    // An invalid regex stops the whole search at once.
    if (search_job.found.invalid) {
      srch.regexError = true;
      search_stop();
      return;
    }
    if (!done) continue;
    search_job.search.reset();
    // A file with lines the regex gave up on is named; the search goes on.
    if (search_job.found.cut) {
      srch.cut = true;
      srch.cutFiles.push_back(search_job.relative);
    }
    // A false from take_matches means the match cap was reached, which ends the search.
    if (!search_job.found.matches.empty() && !take_matches(search_job.path, search_job.relative, search_job.lines, search_job.found.matches)) {
      search_stop();
      return;
    }
  }
}

void Code_SearchRun(EditorState* state) {
  Code_SearchStart(state);
  // With no budget limit the whole search finishes in this call.
  Code_SearchStep(state, UINT64_MAX);
}

void Code_SearchRefresh(EditorState* state) {
  // Refreshes only a finished, error-free search whose open scripts changed since it started.
  if (!srch.ran || srch.running || srch.regexError || srch.docsGeneration == open_docs_generation()) return;
  // Find again with the query and options of the results shown, whatever
  // the fields hold now.
  const std::string query = search_job.query;
  const Code_FindOptions was = search_job.options;
  if (query.empty()) return;
  // Code_SearchStart reads the query and options from srch, so the typed fields are saved,
  // replaced by the shown results' values, and restored afterwards.
  char typed[sizeof srch.query];
  std::memcpy(typed, srch.query, sizeof typed);
  const bool match_case = srch.matchCase, whole_word = srch.wholeWord, regex = srch.regex;
  std::snprintf(srch.query, sizeof srch.query, "%s", query.c_str());
  srch.matchCase = was.match_case, srch.wholeWord = was.whole_word, srch.regex = was.regex;
  // Only starts; the panel's step call finds the matches over the following frames.
  Code_SearchStart(state);
  std::memcpy(srch.query, typed, sizeof typed);
  srch.matchCase = match_case, srch.wholeWord = whole_word, srch.regex = regex;
}

void Code_SearchReplaceAll(EditorState* state) {
  // Replacing needs a literal query; with regex on it does nothing.
  if (srch.query[0] == 0 || srch.regex) return;
  int64_t count = 0;
  bool wroteFiles = false;
  for (const Code_Search_File& file : srch.files) {
    // Open scripts are changed in their buffers and stay unsaved; other files are rewritten on
    // disk.
    if (Code_Doc* doc = open_doc(file.path)) {
      count += replace_in_doc(doc);
      continue;
    }
    std::string text;
    if (!File_ReadAll(file.path, &text)) continue;
    std::vector<std::string> lines = text_lines(text);
    // Each file is searched again with the current query field and toggles, literally.
    const Code_FindResult found = code_find_matches(lines, srch.query, options(false));
    const int64_t replaced = replace_in_lines(&lines, found.matches);
    std::string error;
    // A failed write is logged and its matches are not counted.
    if (!write_file(file.path, join_lines(lines), &error)) {
      Editor_Log(state, Editor_LogLevel::Error, "Could not write %s", file.display.c_str());
      continue;
    }
    wroteFiles = true;
    count += replaced;
  }
  // Thumbnails and the project file list are marked stale only when a disk file was written.
  if (wroteFiles) {
    assetThumbsStale = true;
    Editor_InvalidateProjectFiles();
  }
  Lua_MarkProjectTypesDirty();
  Editor_Log(state, Editor_LogLevel::Info, "Replaced %lld match(es) in %zu file(s)", static_cast<long long>(count),
             srch.files.size());
  // The results are rebuilt at once so the list matches the new text.
  Code_SearchRun(state);
}

void Code_CmdFindInFiles(EditorState*) {
  if (const Code_Doc* doc = Code_ActiveDoc()) {
    const std::string selected = code_selection_text(doc);
    // Only a non-empty selection on one line becomes the query; otherwise the old query stays.
    if (!selected.empty() && selected.find('\n') == std::string::npos) {
      // Zeroing first leaves a terminator after a selection cut to fit the buffer.
      std::memset(srch.query, 0, sizeof srch.query);
      std::memcpy(srch.query, selected.data(), std::min(selected.size(), sizeof srch.query - 1));
    }
  }
  srch.focusQuery = true;
  BottomPanel_Request(BottomTab::Search);
}

// Answers state queries by key; unknown keys return false and leave the answer untouched.
bool Code_SearchQuery(std::string_view key, std::string* answer) {
  if (key == "search-total") *answer = std::to_string(srch.total);
  else if (key == "search-files") *answer = std::to_string(srch.files.size());
  else return false;
  return true;
}

Search_DisplayLine search_display_line(const Code_Search_Match& match) {
  std::string_view text = match.lineText;
  size_t indent = 0;
  while (indent < text.size() && (text[indent] == ' ' || text[indent] == '\t')) ++indent;
  text.remove_prefix(indent);
  const auto shift = static_cast<int64_t>(indent);
  int64_t start = std::max<int64_t>(match.startColumn - shift, 0);
  int64_t end = std::max<int64_t>(match.endColumn - shift, 0);
  // A match starting at column 61 or later is brought to column 40 of the shown text: for
  // startColumn 100 with an indent of 4, start is 96, 56 bytes are cut and start becomes 40.
  if (start >= 61) {
    const int64_t cut = start - 40;
    text.remove_prefix(size_t(std::min<int64_t>(cut, int64_t(text.size()))));
    start -= cut;
    end -= cut;
  }
  const auto size = static_cast<int64_t>(text.size());
  // Both ends are clamped to the text, the end never before the start, so the three draw ranges in
  // results stay valid.
  return {std::string(text), std::min(start, size), std::min(std::max(end, start), size)};
}

namespace {

// The label##id form makes the ImGui id depend on id alone; the button is tinted while the option
// is on, and a click flips it and returns true.
bool toggle(const char* label, const char* id, const char* tooltip, bool* option) {
  ImGui::PushStyleColor(ImGuiCol_Button, *option ? UI_ACCENT_SOFT : ImVec4(0, 0, 0, 0));
  const bool clicked = ImGui::Button((std::string(label) + "##" + id).c_str());
  ImGui::PopStyleColor();
  Drive_Item(id);
  if (ImGui::IsItemHovered()) UI_Tooltip(tooltip);
  if (clicked) *option = !*option;
  return clicked;
}

void results(EditorState* state) {
  if (ImGui::GetContentRegionAvail().y < 1) return;  // a low panel: the rows above stay in view
  // EndChild is called whichever way BeginChild goes, as ImGui requires.
  if (!ImGui::BeginChild("##search_results")) {
    ImGui::EndChild();
    return;
  }
  for (size_t f = 0; f < srch.files.size(); ++f) {
    const Code_Search_File& file = srch.files[f];
    // Index-based ids keep files, and below them hits, with identical labels apart.
    ImGui::PushID(static_cast<int>(f));
    const std::string label =
        std::string(ICON_FILE_SCRIPT) + "  " + file.display + "  (" + std::to_string(file.matches.size()) + ")";
    const bool open = ImGui::TreeNodeEx(label.c_str(), ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_SpanAvailWidth);
    Drive_Item("search.file:" + file.display);
    if (open) {
      for (size_t m = 0; m < file.matches.size(); ++m) {
        const Code_Search_Match& match = file.matches[m];
        ImGui::PushID(static_cast<int>(m));
        const Search_DisplayLine shown = search_display_line(match);
        // Clicking a row opens the script at the match's line and start column.
        if (ImGui::Selectable("##hit", false, ImGuiSelectableFlags_SpanAllColumns))
          Panel_OpenScriptAt(state, file.path, match.line, match.startColumn);
        // Line numbers are shown and named 1-based.
        Drive_Item("search.hit:" + file.display + ":" + std::to_string(match.line + 1));
        char number[32];
        std::snprintf(number, sizeof number, "%5lld  ", static_cast<long long>(match.line + 1));
        ImGui::SameLine(0, 0);
        ImGui::TextColored(UI_TEXT_FAINT, "%s", number);
        const std::string_view text = shown.text;
        ImGui::SameLine(0, 0);
        // The line is drawn as three pieces with no gaps, the match in the warning colour.
        ImGui::TextUnformatted(text.data(), text.data() + shown.start);
        ImGui::SameLine(0, 0);
        ImGui::PushStyleColor(ImGuiCol_Text, UI_WARNING);
        ImGui::TextUnformatted(text.data() + shown.start, text.data() + shown.end);
        ImGui::PopStyleColor();
        ImGui::SameLine(0, 0);
        ImGui::TextUnformatted(text.data() + shown.end, text.data() + text.size());
        ImGui::PopID();
      }
      ImGui::TreePop();
    }
    ImGui::PopID();
  }
  ImGui::EndChild();
}

}  // namespace

float Code_SearchPanelMinHeight(const EditorState&) {
  // Room for the 2-pixel top spacer, the row of inputs, and the summary line.
  return 2 + ImGui::GetFrameHeightWithSpacing() + ImGui::GetTextLineHeightWithSpacing();
}

void Code_SearchPanel(EditorState* state) {
  ImGui::Dummy(ImVec2(0, 2));
  // A focus request is honoured once, then cleared.
  if (srch.focusQuery) {
    ImGui::SetKeyboardFocusHere();
    srch.focusQuery = false;
  }
  ImGui::SetNextItemWidth(320);
  const std::string hint = std::string(ICON_MAGNIFIER) + "  Find in project scripts";
  bool run = ImGui::InputTextWithHint("##search_query", hint.c_str(), srch.query, sizeof srch.query,
                                      ImGuiInputTextFlags_EnterReturnsTrue);
  Drive_Item("search.query");
  ImGui::SameLine();
  run |= toggle("Aa", "search.case", "Match case", &srch.matchCase);
  ImGui::SameLine();
  run |= toggle("ab", "search.word", "Whole word", &srch.wholeWord);
  ImGui::SameLine();
  run |= toggle(".*", "search.regex", "Regular expression", &srch.regex);
  ImGui::SameLine();
  run |= UI_Button(std::string(ICON_MAGNIFIER) + "  Search", "search.run");
  ImGui::SameLine(0, 16);
  ImGui::SetNextItemWidth(220);
  ImGui::InputTextWithHint("##search_replace", "Replace with", srch.replacement, sizeof srch.replacement);
  Drive_Item("search.replace");
  ImGui::SameLine();
  // Replace All is disabled with regex on or no matches shown.
  ImGui::BeginDisabled(srch.regex || srch.total == 0);
  if (UI_Button("Replace All", "search.replace-all")) Code_SearchReplaceAll(state);
  ImGui::EndDisabled();
  // Enter, a toggle change or the Search button starts a new search; otherwise edits to open
  // scripts may refresh finished results.
  if (run) Code_SearchStart(state);
  else Code_SearchRefresh(state);
  // One budget for the whole search per frame; it finishes over frames.
  Code_SearchStep(state, CODE_FIND_FRAME_WORK);
  // The summary shows an error, progress or the final counts, in that priority.
  if (srch.regexError) {
    ImGui::TextColored(UI_DANGER, "Invalid regular expression");
  } else if (srch.running) {
    UI_DimText(Text_Format("Searching... %zu of %zu file(s), %lld match(es) so far", srch.filesSearched, srch.filesTotal,
                           static_cast<long long>(srch.total)));
  } else if (srch.ran) {
    std::string summary = Text_Format("%lld match(es) in %zu file(s)", static_cast<long long>(srch.total), srch.files.size());
    if (srch.truncated) summary += " (stopped at 2000)";
    // At most three files are named, the rest only counted.
    if (!srch.cutFiles.empty()) {
      summary += " (the regex is too costly for some lines of ";
      for (size_t i = 0; i < srch.cutFiles.size() && i < 3; ++i) summary += (i > 0 ? ", " : "") + srch.cutFiles[i];
      if (srch.cutFiles.size() > 3) summary += Text_Format(" and %zu more", srch.cutFiles.size() - 3);
      summary += ")";
    }
    UI_DimText(summary);
  } else {
    ImGui::Dummy(ImVec2(0, 0));
  }
  Drive_Item("search.summary");
  results(state);
}
