#include "engine/base/text_case.h"

bool Text_EqualFold(std::string_view a, std::string_view b) {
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
  if (needle.empty()) return true;
  if (needle.size() > text.size()) return false;
  const char first = needle[0];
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
  const char* space = " \t\n\r\v\f";
  size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

std::string Text_SnakeCase(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const bool small = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
    if (c >= 'A' && c <= 'Z') {
      if (!out.empty() && ((out.back() >= 'a' && out.back() <= 'z') || (out.back() >= '0' && out.back() <= '9')))
        out += '_';
      out += Text_FoldChar(c);
    } else {
      out += small || digit ? c : '_';
    }
  }
  return out;
}
