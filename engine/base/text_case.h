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
// The text before its first NUL byte (all of it when it has none).
std::string_view Text_UpToNul(std::string_view text);
// An identifier made of a name in small words joined by "_": an ASCII
// capital becomes small, with "_" before it when it follows a small letter
// or a digit; small letters and digits stay; every other byte becomes "_"
// ("PlayerShip" gives player_ship, "My Node 2" gives my_node_2).
std::string Text_SnakeCase(std::string_view name);
