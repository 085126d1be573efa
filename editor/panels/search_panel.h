#pragma once
// Project search and replace: every script and shader of the project searched
// for a text or a regular expression, the hits listed by file in the bottom
// panel's Search tab, and Replace All through open script tabs (undoable
// there) and files on disk. Main thread only; a search runs in slices of
// work over the frames that draw the tab.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct EditorState;

struct Code_Search_Match {
  int64_t line = 0;         // 0-based
  int64_t startColumn = 0;  // bytes; the end is exclusive
  int64_t endColumn = 0;
  std::string lineText;     // the whole line as it was searched
};

struct Code_Search_File {
  std::string path;     // absolute
  std::string display;  // relative to the project folder
  std::vector<Code_Search_Match> matches;
};

inline constexpr int64_t SEARCH_MATCH_CAP = 2000;

struct Code_Search_State {
  char query[256] = {};
  char replacement[256] = {};
  bool matchCase = false;
  bool wholeWord = false;
  bool regex = false;
  std::vector<Code_Search_File> files;
  int64_t total = 0;
  bool ran = false;         // the summary shows once a search ran
  bool regexError = false;  // the last query did not compile
  bool focusQuery = false;  // the query field takes the keyboard at its next draw
  bool truncated = false;   // the last run stopped at SEARCH_MATCH_CAP
  bool cut = false;         // the last run cut some lines at the regex work limit
  std::vector<std::string> cutFiles;  // those lines' files, relative to the project folder
  bool running = false;     // a search is going on over frames
  size_t filesSearched = 0, filesTotal = 0;
  int64_t docsGeneration = 0;  // the open scripts' text versions the results were found in
};
extern Code_Search_State srch;

// The suffixes searched.
inline constexpr std::string_view SEARCH_SUFFIXES[] = {".lua", ".fs", ".vs", ".glsl"};

// Drops the results (the options and texts stay).
void search_clear();
// Starts a search for the query and options over the project's files,
// replacing the results; Code_SearchStep carries it on.
void Code_SearchStart(EditorState* state);
// Carries the search on until `budget` work is spent (regex work, or bytes
// of plain text, see CODE_FIND_FRAME_WORK): whole files' matches join the
// results as their files are finished. A file with lines the regex gave up
// on is named in cutFiles and the search goes on with the next file.
void Code_SearchStep(EditorState* state, uint64_t budget);
// Runs a whole search at once.
void Code_SearchRun(EditorState* state);
// After an open script's text changed, finds the shown results' query
// again, so the listed lines follow the edits.
void Code_SearchRefresh(EditorState* state);
// Replaces every match of the listed files (open tabs in their buffers, other
// files on disk); logs the count of replacements made and runs the search
// again. Nothing while the query is empty or the regular-expression option
// is on.
void Code_SearchReplaceAll(EditorState* state);
// "Find in Files": the active script's one-line selection becomes the query,
// the query field asks for the keyboard and the Search tab is requested.
void Code_CmdFindInFiles(EditorState* state);
// "search-total" and "search-files"; false for any other key.
bool Code_SearchQuery(std::string_view key, std::string* answer);

// How a listed match is shown: the line without its indentation, starting 40
// bytes before the match when it would start at column 61 or later.
struct Search_DisplayLine {
  std::string text;
  int64_t start = 0, end = 0;  // the match within `text`
};
Search_DisplayLine search_display_line(const Code_Search_Match& match);

// The Search tab's content.
void Code_SearchPanel(EditorState* state);
// The height the query row and the summary line need; the results list
// under them shrinks to nothing in a lower panel.
float Code_SearchPanelMinHeight(const EditorState& state);
