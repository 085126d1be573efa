#pragma once
// Whether a path names the same file as a shorter path written relative to
// some folder (a project-relative script path, a file named in an error).

#include <string_view>

// True when `suffix` names the file `path` names: the two are equal, or the
// path ends with the suffix right after a "/" ("a.lua" matches "s/a.lua" but
// never "data.lua"). An empty suffix matches nothing.
bool Path_EndsWithPath(std::string_view path, std::string_view suffix);
