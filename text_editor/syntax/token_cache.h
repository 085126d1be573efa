#pragma once
// Per-document cache of line tokens: maps a (line text, incoming state)
// pair to the tokens and outgoing state the document's tokenizer produced,
// so unchanged lines are never tokenized again whatever their line number.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text_editor/syntax/tokenizer.h"

struct Buffer;

struct Token_Cache_Entry {
  std::vector<Token> tokens;
  int64_t state_out = 0;
  int64_t stamp = 0;  // buffer version of the last lookup
  // The pair the entry was made for: a lookup whose key collides with it
  // but whose line or state differs re-tokenizes instead of returning
  // another line's tokens.
  std::string text;
  int64_t state_in = 0;
  // A long line is not copied: the entry holds where its text lay, its
  // length and the buffer version its tokens are known to hold at instead,
  // and the document line the line-state pass last found it on (-1: none).
  const char* long_data = nullptr;
  size_t long_size = 0;
  int64_t made_at = 0;
  int64_t line = -1;
};

// Lines longer than this are kept apart, known by where their text lies and
// the buffer version, not by their bytes: hashing and comparing a line of
// megabytes on every lookup would cost each frame in proportion to it. The
// line-state pass carries such a line's tokens over edits of other lines,
// and over an edit inside it remakes only the tokens around the edit.
inline constexpr size_t TOKEN_CACHE_LONG_LINE = 4096;

// The resumed tokenizing of a line tokenizer, or null when it has none.
const Line_Resume* line_resume_for(Line_Tokenizer tokenize);

using Token_Cache_Key_Fn = uint64_t (*)(std::string_view line, int64_t state);

// The last long line the line-state pass remade around an edit: between
// the versions, bytes [0, start) and the tokens before them were kept, and
// from old_end on (new_end in the new line) the tokens are the old ones
// moved by new_end - old_end.
struct Token_Splice {
  int64_t line = -1;
  int64_t from_version = -1, to_version = -1;
  int64_t start = 0, old_end = 0, new_end = 0;
};

struct Token_Cache {
  std::unordered_map<uint64_t, Token_Cache_Entry> entries;
  // Long lines' entries (few; each holds as many tokens as its line).
  std::vector<std::unique_ptr<Token_Cache_Entry>> long_entries;
  double pass_ms = 0;  // duration of the last line-state pass
  int64_t misses = 0;  // lookups that tokenized during the current pass
  int64_t spliced = 0;  // long lines whose tokens the current pass remade around an edit
  Token_Splice last_splice;
  std::vector<Token> scratch;
  Token_Cache_Key_Fn key_fn = nullptr;  // null: token_cache_key
};

struct Token_Lookup {
  std::span<const Token> tokens;  // borrowed from the cache until the next prune
  int64_t state_out = 0;
};

// FNV-1a of the line's bytes, XOR state times 0x9e3779b97f4a7c15.
uint64_t token_cache_key(std::string_view line, int64_t state);

// The tokens of `line` entering in `state_in`; `stamp` is the buffer
// version, and the text of a long line (TOKEN_CACHE_LONG_LINE) must not
// change in place while the version stays the same.
Token_Lookup Token_CacheGet(Token_Cache* cache, Line_Tokenizer tokenize, std::string_view line, int64_t state_in,
                            int64_t stamp);
// Drops entries not looked up at `version` once there are more than
// 2 * line_count + 256 of them.
void Token_CachePrune(Token_Cache* cache, int64_t line_count, int64_t version);
void Token_CacheDestroy(Token_Cache* cache);

// The state at the start of every line of a document, and the buffer
// version and line count they were computed for.
struct Line_States {
  std::vector<int64_t> start;
  int64_t version = -1;
  int64_t line_count = -1;
  std::vector<int64_t> spare;  // reused between passes
};

// Brings the start states up to date with the buffer. Only lines whose
// text or incoming state may have changed are looked up again: the walk
// starts at the first edited line and stops once, past the last edited
// line, the incoming state matches the one stored for that line before the
// edit. A whole-document walk runs the first time and before a prune. A
// long line edited alone has its tokens remade from a restart point before
// the edit until they meet the old ones again, when the tokenizer can
// resume (line_resume_for).
void Token_CachePass(Token_Cache* cache, Line_Tokenizer tokenize, Buffer* buffer, Line_States* states);
