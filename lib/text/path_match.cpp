/*
 * Compares a path's tail with a suffix and accepts it only when the suffix starts a whole
 * component.
 */
#include "lib/text/path_match.h"

bool Path_EndsWithPath(std::string_view path, std::string_view suffix) {
  if (suffix.empty() || !path.ends_with(suffix)) return false;
  if (path.size() == suffix.size() || suffix.front() == '/') return true;
  return path[path.size() - suffix.size() - 1] == '/';
}
