#pragma once
// Comparing text without regard to case. Only the ASCII letters fold (A-Z
// match a-z); every other byte compares as it is, whatever the C locale.

#include <string>
#include <string_view>

// The byte with an ASCII capital letter made small.
constexpr char Text_FoldChar(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// Whether two texts are the same once folded.
bool Text_EqualFold(std::string_view a, std::string_view b);
// Whether `text` ends with `suffix`, folded.
bool Text_EndsWithFold(std::string_view text, std::string_view suffix);
// Whether `needle` (already folded) occurs in `text` once folded; an empty
// needle always does.
bool Text_ContainsFold(std::string_view text, std::string_view needle);
// The text with its ASCII capitals made small.
std::string Text_Lower(std::string_view text);
// The text without the white space (space, tab, CR, LF, VT, FF) at its ends.
std::string_view Text_Trim(std::string_view text);
// A name in snake case: an ASCII capital becomes its small letter, with "_"
// before it when the last byte written was a small letter or a digit; small
// letters and digits stay; every other byte becomes "_" (MainCamera gives
// main_camera, "Door 2" gives door_2).
std::string Text_SnakeCase(std::string_view name);
