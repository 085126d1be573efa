#include "editor/code/new_script.h"

std::string script_class_name(std::string_view name) {
  std::string out;
  bool word_start = true;
  for (const char ch : name) {
    if (ch == '_' || ch == '-') {
      word_start = true;
      continue;
    }
    // Bytes of multi-byte characters are copied as they are and end a word
    // start like any other character.
    out += word_start && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    word_start = false;
  }
  if (!out.empty() && out[0] >= '0' && out[0] <= '9') out.insert(out.begin(), '_');
  return out;
}
