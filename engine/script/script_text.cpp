#include "engine/script/script_text.h"

#include <vector>

#include "engine/base/text_case.h"
#include "text_editor/syntax/lua_lang.h"

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Whether `rest` (a trimmed header after "function ") names klass<sep>method
// followed by optional white space and "(".
bool names_method(std::string_view rest, std::string_view klass, std::string_view method) {
  if (rest.size() <= klass.size() || !starts_with(rest, klass)) return false;
  const char sep = rest[klass.size()];
  if (sep != ':' && sep != '.') return false;
  rest.remove_prefix(klass.size() + 1);
  if (!starts_with(rest, method)) return false;
  rest.remove_prefix(method.size());
  return starts_with(Text_Trim(rest), "(");
}

}  // namespace

std::string Script_ClassName(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  for (size_t i = lines.size(); i-- > 0;) {
    const std::string_view trimmed = Text_Trim(lines[i]);
    if (trimmed.size() <= 6 || !starts_with(trimmed, "return ")) continue;
    const std::string_view name = Text_Trim(trimmed.substr(7));
    if (name.empty()) return {};
    for (const char c : name)
      if (!is_name_char(c)) return {};
    return std::string(name);
  }
  return {};
}

Script_Method Script_FindMethod(std::span<const std::string> lines, std::string_view klass, std::string_view method) {
  Script_Method out;
  const int64_t count = static_cast<int64_t>(lines.size());
  int64_t header = -1;
  for (int64_t i = 0; i < count && header < 0; i++) {
    const std::string_view trimmed = Text_Trim(lines[i]);
    if (starts_with(trimmed, "function ") && names_method(Text_Trim(trimmed.substr(9)), klass, method)) header = i;
  }
  if (header < 0) return out;
  out.found = true;
  out.first = header;
  out.last = count - 1;
  std::vector<Token> tokens;
  int64_t state = 0;
  int64_t depth = 0;
  for (int64_t i = header; i < count; i++) {
    const std::string_view line = lines[i];
    state = tokenize_lua_line(line, state, tokens);
    for (const Token& t : tokens) {
      if (t.kind != TokenKind::Keyword) continue;
      const std::string_view word = line.substr(t.start, t.end - t.start);
      if (word == "function" || word == "if" || word == "do" || word == "repeat") depth++;
      else if (word == "end" || word == "until") depth--;
    }
    if (depth < 1) {
      out.last = i;
      break;
    }
  }
  out.emptyBody = true;
  for (int64_t i = out.first + 1; i < out.last; i++) {
    const std::string_view trimmed = Text_Trim(lines[i]);
    if (!trimmed.empty() && !starts_with(trimmed, "--")) {
      out.emptyBody = false;
      break;
    }
  }
  return out;
}
