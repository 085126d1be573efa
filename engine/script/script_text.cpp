#include "engine/script/script_text.h"

#include <vector>

#include "engine/base/text_case.h"
#include "text_editor/syntax/lua_lang.h"
#include "text_editor/syntax/tokenizer.h"

namespace {

bool name_char(char c) { return is_ascii_letter((unsigned char)c) || is_ascii_digit((unsigned char)c) || c == '_'; }

// Whether a header line defines klass:method or klass.method.
bool defines(std::string_view line, std::string_view klass, std::string_view method) {
  std::string_view rest = Text_Trim(line);
  if (!rest.starts_with("function ")) return false;
  rest = Text_Trim(rest.substr(9));
  if (!rest.starts_with(klass) || rest.size() <= klass.size()) return false;
  rest.remove_prefix(klass.size());
  if (rest[0] != ':' && rest[0] != '.') return false;
  rest.remove_prefix(1);
  if (!rest.starts_with(method)) return false;
  rest = Text_Trim(rest.substr(method.size()));
  return rest.starts_with("(");
}

}  // namespace

std::string Script_ClassName(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  for (size_t i = lines.size(); i-- > 0;) {
    const std::string_view trimmed = Text_Trim(lines[i]);
    if (trimmed.size() <= 6 || !trimmed.starts_with("return ")) continue;
    const std::string_view name = Text_Trim(trimmed.substr(7));
    if (name.empty()) return {};
    for (char c : name) {
      if (!name_char(c)) return {};
    }
    return std::string(name);
  }
  return {};
}

Script_Method Script_FindMethod(std::span<const std::string> lines, std::string_view klass, std::string_view method) {
  Script_Method m;
  const int64_t count = int64_t(lines.size());
  for (int64_t i = 0; i < count && !m.found; ++i) {
    if (defines(lines[size_t(i)], klass, method)) {
      m.found = true;
      m.first = i;
    }
  }
  if (!m.found) return m;
  m.last = count - 1;
  int64_t depth = 0, state = 0;
  std::vector<Token> tokens;
  for (int64_t i = m.first; i < count; ++i) {
    const std::string_view line = lines[size_t(i)];
    state = tokenize_lua_line(line, state, tokens);
    for (const Token& t : tokens) {
      if (t.kind != TokenKind::Keyword) continue;
      const std::string_view word = line.substr(size_t(t.start), size_t(t.end - t.start));
      if (word == "function" || word == "if" || word == "do" || word == "repeat") depth += 1;
      else if (word == "end" || word == "until") depth -= 1;
    }
    if (depth < 1) {
      m.last = i;
      break;
    }
  }
  m.emptyBody = true;
  for (int64_t i = m.first + 1; i < m.last; ++i) {
    const std::string_view trimmed = Text_Trim(lines[size_t(i)]);
    if (!trimmed.empty() && !trimmed.starts_with("--")) m.emptyBody = false;
  }
  return m;
}
