#pragma once
// Slash-separated paths as text: cleaning and joining (no file is touched).

#include <string>
#include <string_view>

// The path cleaned lexically: "." parts dropped, "x/.." folded, repeated and
// trailing slashes merged, ".." above the root dropped; "" becomes ".".
std::string Path_Clean(std::string_view path);
// Two path parts joined with "/" and cleaned; "" when both are empty.
std::string Path_Join(std::string_view dir, std::string_view path);
