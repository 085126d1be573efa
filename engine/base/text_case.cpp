/*
 * Byte-wise text helpers built on Text_FoldChar, which folds only ASCII capitals. They compare,
 * search, trim, cut at NUL and turn names into snake case.
 */
#include "engine/base/text_case.h"

bool Text_EqualFold(std::string_view a, std::string_view b) {
  // Texts of different lengths never match; folding never changes a length.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Text_FoldChar(a[i]) != Text_FoldChar(b[i])) return false;
  }
  return true;
}

bool Text_EndsWithFold(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && Text_EqualFold(text.substr(text.size() - suffix.size()), suffix);
}

bool Text_ContainsFold(std::string_view text, std::string_view needle) {
  // An empty needle matches any text, the empty text too.
  if (needle.empty()) return true;
  if (needle.size() > text.size()) return false;
  const char first = needle[0];
  // The scan stops at text.size() - needle.size(), which cannot underflow after the check above.
  // The needle is not folded here, so a capital in it never matches.
  for (size_t i = 0, last = text.size() - needle.size(); i <= last; ++i) {
    if (Text_FoldChar(text[i]) != first) continue;
    size_t k = 1;
    while (k < needle.size() && Text_FoldChar(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

std::string Text_Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = Text_FoldChar(c);
  return lower;
}

std::string_view Text_Trim(std::string_view text) {
  // Compared byte by byte: texts are short, and most have nothing to trim.
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  size_t first = 0, end = text.size();
  while (first < end && space(text[first])) ++first;
  while (end > first && space(text[end - 1])) --end;
  return text.substr(first, end - first);
}

std::string_view Text_UpToNul(std::string_view text) {
  size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::string Text_SnakeCase(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 4);
  char previous = 0;
  for (const char c : name) {
    const bool lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
    if (c >= 'A' && c <= 'Z') {
      // An underscore goes only after a small letter or digit, so runs of capitals stay joined:
      // "HTTPServer" gives httpserver.
      if ((previous >= 'a' && previous <= 'z') || (previous >= '0' && previous <= '9')) out += '_';
      out += Text_FoldChar(c);
    } else {
      // Each other byte becomes its own "_", with no merging: "A--B" gives a__b, since B follows
      // "-" and gets no extra underscore.
      out += lower || digit ? c : '_';
    }
    previous = c;
  }
  return out;
}
