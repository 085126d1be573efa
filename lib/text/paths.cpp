/*
 * Cleans slash-separated paths purely as text: the path is split on '/' into a stack of parts, '.'
 * and empty parts are dropped, '..' pops, and the parts are joined again. Path_Join glues two
 * paths with one slash and runs the same cleaning.
 */
#include "lib/text/paths.h"

#include <vector>

std::string Path_Clean(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A '..' pops the part before it; the leading '..' parts of a relative path are kept, so
      // "../a/../.." becomes "../..".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);  // nothing above the root
      }
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) return rooted ? "/" : ".";
  std::string out;
  out.reserve(path.size());
  for (std::string_view part : parts) {
    // A rooted result starts with '/', while a relative one only gets slashes between its parts,
    // so "/a//b/" gives "/a/b".
    if (rooted || !out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::string Path_Join(std::string_view dir, std::string_view path) {
  if (dir.empty()) return path.empty() ? std::string() : Path_Clean(path);
  if (path.empty()) return Path_Clean(dir);
  std::string joined;
  joined.reserve(dir.size() + path.size() + 1);
  joined.append(dir);
  joined.push_back('/');
  joined.append(path);
  return Path_Clean(joined);
}
