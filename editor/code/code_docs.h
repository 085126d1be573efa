#pragma once
// Code documents: the scripts open in the Code window's tabs, each a Buffer
// with its language and line-state caches, and the code editor's one state
// record. Opening, saving, closing and the line-state update live here.
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "editor/code/code_display.h"
#include "editor/code/code_find.h"
#include "editor/code/code_git.h"
#include "editor/code/code_inlays.h"
#include "editor/code/code_structure.h"
#include "text_editor/buffer/buffer.h"
#include "text_editor/lsp/code_lsp.h"
#include "text_editor/syntax/token_cache.h"
#include "text_editor/syntax/tokenizer.h"

struct EditorState;

// The language of a document: its tokenizer and line-comment prefix.
struct Code_Language {
  std::string name;  // "lua", or "engine" for every other file
  Line_Tokenizer tokenize = nullptr;
  const char* comment = "--";
};

// Lua for a path ending in ".lua" (any case, longer than the suffix); the
// engine's language otherwise.
Code_Language code_language_for(std::string_view path);

// A number no other document of the run had.
inline int64_t code_doc_serial_next() {
  static int64_t last = 0;
  return ++last;
}

struct Code_Doc {
  int64_t serial = code_doc_serial_next();
  std::string path;  // absolute, cleaned
  std::string name;  // relative to the project folder, or the file name
  Buffer buffer;
  Code_Language language;
  bool is_lua = false;
  bool use_tabs = false;
  int64_t saved_version = 0;
  Line_States line_states;
  Token_Cache token_cache;
  double line_states_ms = 0;
  int64_t misses = 0;
  bool reveal_caret = false;
  // Scroll so that the caret's row is the first below its sticky lines.
  bool reveal_top = false;
  bool transient = false;
  bool pinned = false;
  // The file's modification time when last read, saved or checked (0: it
  // could not be read), and whether it changed on disk while the document
  // had unsaved edits (the text area shows a banner until Reload or Keep
  // Mine).
  int64_t disk_time = 0;
  bool disk_changed = false;
  Code_Structure structure;
  // The language server's view of the document; its buffer is `buffer`.
  tovek::lsp::LspDocument lsp;
  // Text-area scroll in pixels, kept per tab.
  float scroll_x = 0, scroll_y = 0;
  Code_Display display;
  // Column checkpoints of the long lines drawn or measured at this version
  // (a cache: filled from const lookups too).
  mutable Code_ColumnIndexes column_indexes;
  // Folded blocks by header line, the hash of each header's trimmed text,
  // a generation bumped on every change of the set, and the buffer version
  // the folds were last re-anchored at.
  std::vector<int64_t> folds;
  std::map<int64_t, uint64_t> fold_hashes;
  int64_t fold_gen = 0;
  int64_t folds_version = -1;
  // Inline extras by line (hints and swatches), filled by code
  // intelligence, each with the line's start state it was computed at.
  std::map<int64_t, Code_LineInlays> inlays;
  // What the inlays were computed for (the buffer version, -1: not yet; the
  // settings: 1 hints, 2 swatches) and the document's own functions'
  // parameters by name (":name" for methods and fields), the first
  // declaration of a name winning.
  int64_t inlay_version = -1;
  int64_t inlay_lines = 0;  // the line count at inlay_version
  int inlay_mode = 0;
  std::unordered_map<std::string, std::vector<std::string>> inlay_signatures;
  // The function declarations the signatures are made from, by line, and
  // the lines edited since the inlays were last brought up to date.
  std::vector<Code_InlayDecl> inlay_decls;
  Code_DisplayEdits inlay_edits;
  // Lines changed against the committed version.
  Code_Git git;
  // The overview ruler's marks of the word at the caret: the buffer
  // version and word (in `search`) they are found for, a few thousand lines
  // a frame, and the lines of the finished search. While the same word is
  // searched again after an edit its older lines stay shown (`stale`).
  struct Word_Marks {
    int64_t version = -1;
    Code_SymbolLines search;
    bool done = true;
    bool stale = false;
    std::vector<int64_t> lines;
  } word_marks;
  // Saved caret lists for Undo Cursor, newest last (at most 64).
  std::vector<std::vector<Cursor>> cursor_history;
  // Ranges produced by Expand Selection, oldest first, the selection from
  // before the first expansion at the front; Shrink Selection walks back.
  std::vector<std::pair<Text_Pos, Text_Pos>> expand_history;
};

// The find bar's state: one set for the whole code editor.
struct Code_Find {
  bool open = false;
  bool replace_shown = false;
  std::string query;
  std::string replace_text;
  bool match_case = false;
  bool whole_word = false;
  bool use_regex = false;
  bool focus = false;
  bool active = false;
  bool regex_invalid = false;
  bool regex_cut = false;  // the last search stopped at its work limit
  // The last search's matches and what they were found for: the bar, the
  // highlights and the queries share them until the document's text, the
  // query or an option changes. `runs` counts the searches made.
  struct Found {
    const void* doc = nullptr;
    std::string path, query;
    int64_t version = -1;
    size_t line_count = 0;
    Code_FindOptions options;
    std::vector<Code_Match> matches;
    bool invalid = false;
    bool cut = false;
    int64_t cut_lines = 0;
    int64_t runs = 0;
    // The search goes on over frames until `done`; `frame` is the GUI
    // frame of its last slice.
    std::shared_ptr<Code_FindSearch> search;
    bool done = true;
    int frame = -1;
  } found;
  // The work of one frame's slice of the search (tests make it small).
  uint64_t frame_work = CODE_FIND_FRAME_WORK;
  // A step (Enter, Next, Previous), Replace or Replace All asked for while
  // the search was still running: the frame whose slice ends that search
  // (`runs` names it) carries it out. Another search (the text, the query
  // or an option changed) or the bar closing drops it.
  enum class Pending : int { None, Step, Replace, ReplaceAll };
  struct Waiting {
    Pending kind = Pending::None;
    int direction = 1;
    const void* doc = nullptr;
    int64_t runs = -1;
  } pending;
};

struct Code_Global {
  std::vector<std::unique_ptr<Code_Doc>> docs;  // tab order
  // The text area's geometry, written by its layout every frame: one
  // column's advance, one row's height, the screen point of column 0 of row
  // 0 (scroll applied) and the area's bottom-right corner.
  float char_w = 0, line_h = 0;
  Code_Point text_origin, area_min, area_max;
  // The strip at the right (scroll bar and overview ruler) wrapped text
  // keeps clear of.
  float ruler_w = 0;
  // Height of the sticky lines drawn over the top of the area this frame.
  float sticky_height = 0;
  int active = -1;
  int select_tab = -1;
  bool focus_request = false;
  bool text_focused = false;
  bool window_focused = false;
  Code_Find find;
  // Close requests carried out at the end of the frame: a clean tab
  // closes, a modified one asks first (-1: none).
  int close_now = -1;
  int close_prompt = -1;
  // A bulk close: the anchor tab (-2: none) and the mode (0 others or all,
  // 1 to the right, 2 saved ones); -1: none.
  int bulk_anchor = -1;
  int bulk_mode = 0;
  // Monotonic time of the last check for files changed on disk (-1: none yet).
  int64_t disk_check_time = -1;
  // Closed tabs' paths, the last closed at the end.
  std::vector<std::string> closed;
  // Monotonic clock in nanoseconds; tests inject their own.
  std::function<int64_t()> now_ns;
  // Wall clock in milliseconds since 1970 (UTC), for snapshot names; tests
  // inject their own.
  std::function<int64_t()> wall_ms;
  int64_t caret_time = 0;
  // The language server with the open documents in tab order.
  tovek::lsp::CodeLsp lsp;
  // The tab stops of the last expanded snippet or accepted completion.
  Snippet_State snippet;
  // A save waiting for its formatting reply, and when it was asked for.
  Code_Doc* save_after_format = nullptr;
  int64_t format_requested_ns = 0;
  int64_t format_edits_generation = 0;
  // The project folder and trust the language server was last started
  // for; a change of either starts it again.
  std::string lsp_project;
  int lsp_trusted = -1;
};

extern Code_Global GlobalCode;

Code_Doc* Code_ActiveDoc();

// The code editor's monotonic clock: GlobalCode.now_ns when set.
int64_t code_now_ns();
bool code_doc_modified(const Code_Doc& doc);

// The display name of a path: relative to the project folder when inside it,
// else its last element; "." for an empty path.
std::string code_doc_name(std::string_view project_dir, std::string_view path);

// Opens a script in a new tab, or activates its tab when it is open, and
// asks for the Code tab and keyboard focus. Nil (with a logged error) when
// the file cannot be read.
Code_Doc* Editor_OpenScript(EditorState* state, const std::string& path);
// The same, then the primary caret alone at (line, column), both from 0 and
// held to the text, and scrolled into view.
Code_Doc* Editor_OpenScriptAt(EditorState* state, const std::string& path, int64_t line, int64_t column);

// A file's modification time in nanoseconds since 1970; 0 when its status
// cannot be read.
int64_t code_file_time(const std::string& path);
// Takes the file's text into the document as one undo step (nothing changes
// when the bytes are equal) and makes the document clean. False, with the
// document unchanged, when the file cannot be read.
bool code_reload_from_disk(Code_Doc* doc);
// At most once a second (the first call at once): each open document whose
// file's modification time changed is reloaded when it is clean, and gets
// its disk-change banner when it has unsaved edits.
void code_check_disk();

// Writes the document to its file in one atomic step; on success the
// document is clean and "Saved %s" is logged, else an error is logged and
// the document stays modified.
bool Code_SaveDoc(EditorState* state, Code_Doc* doc);

// Saves every modified document; gives how many were saved.
int Code_SaveModified(EditorState* state);

// Ends the document at `index` (unsaved edits are lost) and activates its
// neighbour.
void code_close_doc(int index);

// Closes every document (a project switch or a test's end).
void Code_CloseAll();

// The document's diagnostics by kind: errors (severity 0 or 1) and
// warnings (2).
struct Code_Problems {
  int64_t errors = 0, warnings = 0;
};
Code_Problems code_problem_counts(const Code_Doc& doc);

// Brings the line states up to date with the buffer, recording the time and
// the cache misses of the update.
void code_update_line_states(Code_Doc* doc);
// Whether a line begins inside a long string or comment opened above it,
// or a quoted string continued from the line above, by the line states
// (which must be up to date).
bool code_line_starts_in_long(const Code_Doc* doc, int64_t line);
// The tokens of a line read in the state it starts in (inside a long
// comment or string opened above, say), from the token cache after the
// line states are brought up to date; borrowed until the cache's next
// prune. `state_in` receives that state when given.
Token_Lookup code_line_tokens(Code_Doc* doc, int64_t line, int64_t* state_in = nullptr);

// A measure of the token cache: the milliseconds a tokenization of every
// line from scratch takes, then those of re-deriving the line states from
// the cache, and how many lines that re-derivation had to tokenize.
struct Code_Token_Bench {
  double full_ms = 0, cached_ms = 0;
  int64_t tokenized = 0;
};
Code_Token_Bench code_token_bench(Code_Doc* doc);
