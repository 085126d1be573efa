#pragma once
// The line tokenizer of the engine source language. Line states: 0 normal
// code, 1 inside a block comment.

#include "text_editor/syntax/tokenizer.h"

int64_t tokenize_engine_line(std::string_view line, int64_t state, std::vector<Token>& tokens);
