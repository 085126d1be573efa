#pragma once
// Text that is not in the file, drawn in the text area: parameter hints,
// colour swatches (a click opens a colour picker that rewrites the table)
// and, while the debugger is paused in the script, the values of the
// variables used on the lines of the paused function.

#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text_editor/syntax/tokenizer.h"

struct Code_Doc;
struct Code_Inlay;

// Parameter hints and colour swatches of one line of a Lua document, sorted
// by column: computed on first use and kept until the text or the settings
// change (the document's `inlays` map is the cache). Parameter lists come
// from the engine's API stub and the document's own functions.
const std::vector<Code_Inlay>& code_inlays(Code_Doc* doc, int64_t line);
// A parameter list split at ",", parts trimmed, empty ones and "..." left out.
std::vector<std::string> parse_params(std::string_view text);
// A closing document drops its cache.
void code_inlay_cache_destroy(Code_Doc* doc);
// Frees the API tables built from the stub (they are rebuilt on next use).
void Code_InlayShutdown();
// The engine API stub text the hints read; tests set it. Empty: no API hints.
extern std::string (*codeApiStubText)();

// Draws one inlay at `column` of a row (x0: the screen x of column 0, y: the
// row's text top) and gives the column after it.
int64_t code_draw_inlay(ImDrawList* dl, int64_t column, const Code_Inlay& inlay, Code_Doc* doc, int64_t line, float x0,
                        float y);

// "name = value, …" for the variables a line uses (each once, fields and
// methods skipped; values cut to 38 bytes and "…" past 40; ends once past
// 120 bytes).
std::string code_inline_values_text(const std::string& line, const std::vector<Token>& tokens,
                                    const std::vector<std::pair<std::string, std::string>>& variables);

// The inline value text of one line (from 0) for the stopped frame's
// locals; empty for a line outside the text.
std::string code_inline_values_for_line(Code_Doc* doc, int64_t line);

// Draws the inline values of the stopped debugger's selected frame: its
// function's lines up to the frame's line; `first` and `last` are the
// visible display rows.
void code_draw_inline_values(Code_Doc* doc, int64_t first, int64_t last);

// The swatch colour picker, while requested or open.
void code_draw_swatch_picker(Code_Doc* doc);

// Rewrites the table constructor at (line, col) with a colour: `count`
// components, whole numbers 0..255 or "%.2f" fractions. False (nothing
// changes) when no "{...}" stands there.
bool code_swatch_rewrite(Code_Doc* doc, int64_t line, int64_t col, const float colour[4], int count, bool integers);
