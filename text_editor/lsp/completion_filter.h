#pragma once
// Completion filtering, acceptance and snippets: which of the stored
// completion items the popup shows as the user types, in which order, what
// accepting one does to the text, and Tab navigation through snippet stops.
// Pure logic over the buffer; the editor shell supplies its services.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text_editor/buffer/buffer.h"

// The fields of a stored completion item that filtering and acceptance use.
struct Completion_Entry {
  std::string label;
  std::string filter_text;
  std::string insert_text;
  std::string documentation;
  bool has_edit_range = false;
  int64_t edit_start_line = 0;
  int64_t edit_start_character = 0;  // UTF-16 code units
  bool snippet = false;
};

struct Completion_State {
  std::vector<Completion_Entry> items;  // in server order
  int64_t generation = 0;               // raised with every stored reply
  bool popup_open = false;
  bool reply_awaited = false;
  bool retry_pending = false;
  int64_t line = 0;        // completion line
  int64_t word_start = 0;  // byte column where the typed word starts
  int64_t selected = 0;    // selected row
  std::vector<int> visible_rows;  // item indices in display order
  int64_t filtered_generation = -1;
};

// One stop of an expanded snippet: its number, byte offset in the plain
// text and length.
struct Tab_Stop {
  int64_t number = 0;
  int64_t offset = 0;
  int64_t length = 0;
};

struct Snippet_Expansion {
  std::string text;
  std::vector<Tab_Stop> stops;  // positive numbers ascending, then the zeros
};

// The largest tab-stop number; longer numbers are read as this one.
inline constexpr int64_t SNIPPET_MAX_STOP = 999999999;

// A remaining stop counted from its line's end, so it stays valid while the
// user types inside an earlier stop on the same line; a placeholder that
// spans lines ends on `end_line`, `end_from_end` bytes before its end.
struct Snippet_Stop {
  int64_t line = 0;
  int64_t from_end = 0;
  int64_t length = 0;
  int64_t end_line = 0;
  int64_t end_from_end = 0;
};

struct Snippet_State {
  std::vector<Snippet_Stop> stops;
  int64_t line = -1;  // line of the stop selected last; -1 when none
};

// Editor services the completion logic calls; unset ones do nothing.
struct Completion_Services {
  std::function<void()> request_signature_help;
  std::function<void()> reveal_caret;  // bring the primary caret into view
};

void code_refilter(Completion_State* st, const Buffer* b);
bool completion_indices_valid(const Completion_State* st);
void code_accept_completion(Completion_State* st, Snippet_State* snip, Buffer* b, const Completion_Services& svc);
Snippet_Expansion code_expand_snippet(std::string_view snippet);
void code_snippet_start(Snippet_State* snip, Buffer* b, Text_Pos start, std::string_view text,
                        const std::vector<Tab_Stop>& stops);
bool Code_SnippetNext(Snippet_State* snip, Buffer* b, const Completion_Services& svc);
