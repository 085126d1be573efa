/*
 * Finds the symbols of Lua scripts by scanning lines as text, without parsing, into palette
 * entries. The entries are function definitions, the entries of a `properties` table up to a line
 * that starts with "}", and top-level `local` declarations written at column 0. The only state is
 * whether the scan is inside a properties table, and it lasts for one call of code_file_symbols.
 * Code_CmdOutline feeds that scan the active document's buffer lines. Code_CmdWorkspaceSymbols
 * feeds it every project .lua file for functions only, taking an open document's buffer over the
 * file on disk.
 */
#include "editor/code/code_symbols.h"

#include "editor/code/code_docs.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/console_log.h"
#include "engine/base/text_case.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

namespace {

constexpr std::string_view kDot = " \xC2\xB7 ";  // " · "

// Counts leading spaces and tabs in bytes; items use it as their column, so a jump lands on the
// first non-blank byte of the line.
int64_t indent_of(std::string_view raw) {
  int64_t n = 0;
  while (n < static_cast<int64_t>(raw.size()) && (raw[static_cast<size_t>(n)] == ' ' || raw[static_cast<size_t>(n)] == '\t')) ++n;
  return n;
}

bool symbol_starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// The name of the function a definition line declares; empty when it has
// none.
std::string_view function_name(std::string_view t, size_t k) {
  // `k` is the offset of "function" in the trimmed line, so k + 8 skips the keyword. A name before
  // "(" wins: "function Foo.bar(a)" gives "Foo.bar". For "local f = function(x)" the rest starts
  // with "(", so the name is what precedes "=" without "local ", here "f".
  const std::string_view r = Text_Trim(t.substr(k + 8));
  const size_t p = r.find('(');
  if (p != std::string_view::npos && p > 0) return r.substr(0, p);
  const size_t e = t.find('=');
  // An "=" after the keyword, or none at all, leaves the definition nameless.
  if (e == std::string_view::npos || e == 0 || e >= k) return {};
  std::string_view name = t.substr(0, e);
  // The e >= 6 test keeps the prefix removal inside the text before "=".
  if (e >= 6 && symbol_starts_with(t, "local ")) name.remove_prefix(6);
  return Text_Trim(name);
}

// From the first "(" to the first ")" after it, both kept; empty when either is missing.
std::string_view parameter_text(std::string_view t) {
  const size_t open = t.find('(');
  if (open == std::string_view::npos) return {};
  const size_t close = t.find(')', open);
  if (close == std::string_view::npos) return {};
  return t.substr(open, close - open + 1);
}

// The last path segment of a display name, or "." for an empty one: "scripts/player.lua" gives
// "player.lua".
std::string display_file_part(std::string_view display) {
  if (display.empty()) return ".";
  const size_t slash = display.rfind('/');
  return std::string(slash == std::string_view::npos ? display : display.substr(slash + 1));
}

}  // namespace

void code_file_symbols(std::vector<Palette_Location>* out, std::string_view path, std::string_view display,
                       bool functions_only, const std::vector<std::string_view>& lines) {
  // Set by a properties-table opener and cleared by the next line that starts with "}"; while it
  // is set, lines give property items instead of locals.
  bool in_properties = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view raw = lines[i];
    const std::string_view t = Text_Trim(raw);
    // Blank lines and lines starting with "--" give nothing and leave the properties state as it
    // is.
    if (t.empty() || (t.size() >= 2 && symbol_starts_with(t, "--"))) continue;
    const int64_t line = static_cast<int64_t>(i);
    const size_t k = t.find("function");
    // A line counts as a definition when "function" starts it, when it starts with "local
    // function", or when an "=" comes before the keyword, as in "M.f = function()".
    const bool definition = k != std::string_view::npos &&
                            (k == 0 || symbol_starts_with(t, "local function") ||
                             t.substr(0, k).find('=') != std::string_view::npos);
    if (definition) {
      const std::string_view name = function_name(t, k);
      // A definition the name rule cannot name is skipped rather than listed.
      if (name.empty()) continue;
      Palette_Location item;
      item.path = std::string(path);
      item.line = line;
      item.column = indent_of(raw);
      item.text = std::string(name) + std::string(parameter_text(t));
      // Line numbers in the detail are 1-based, while item.line stays 0-based.
      item.detail = "function" + std::string(kDot) + std::string(display) + ":" + std::to_string(i + 1);
      out->push_back(std::move(item));
      continue;
    }
    // Everything below this point only yields properties and locals.
    if (functions_only) continue;
    // "Class.properties = {", or "properties = {" inside a returned table.
    if (ends_with(t, ".properties = {") || ends_with(t, ".properties={") || t == "properties = {" ||
        t == "properties={") {
      in_properties = true;
      continue;
    }
    if (in_properties) {
      if (symbol_starts_with(t, "}")) {
        in_properties = false;
        continue;
      }
      // A property is the trimmed text before its first "=": "  speed = 10," gives "speed"; lines
      // with no "=", or starting with it, are skipped.
      const size_t e = t.find('=');
      if (e == std::string_view::npos || e == 0) continue;
      Palette_Location item;
      item.path = std::string(path);
      item.line = line;
      item.column = indent_of(raw);
      item.text = std::string(Text_Trim(t.substr(0, e)));
      item.detail = "property" + std::string(kDot) + "line " + std::to_string(i + 1);
      out->push_back(std::move(item));
      continue;
    }
    // Only unindented lines can give a local, so locals inside functions or blocks are left out.
    if (raw.empty() || raw.front() == ' ' || raw.front() == '\t') continue;
    // The trimmed text must be longer than "local" and start with "local ".
    if (t.size() <= 5 || !symbol_starts_with(t, "local ")) continue;
    std::string_view rest = t.substr(6);
    const size_t e = rest.find('=');
    // The name part stops at "=": "local a, b = 1, 2" gives "a, b", and "local x" keeps all of
    // "x".
    if (e != std::string_view::npos && e >= 1) rest = rest.substr(0, e);
    Palette_Location item;
    item.path = std::string(path);
    item.line = line;
    item.column = 0;
    item.text = std::string(Text_Trim(rest));
    item.detail = "local" + std::string(kDot) + "line " + std::to_string(i + 1);
    out->push_back(std::move(item));
  }
}

namespace {

// Views into the document's own line strings, with no copies. They are read at once by
// code_file_symbols, before the buffer can change.
std::vector<std::string_view> buffer_lines(const Code_Doc& doc) {
  std::vector<std::string_view> lines;
  lines.reserve(doc.buffer.lines.size());
  for (const std::string& l : doc.buffer.lines) lines.emplace_back(l);
  return lines;
}

}  // namespace

void Code_CmdOutline(EditorState* state) {
  const Code_Doc* doc = Code_ActiveDoc();
  if (doc == nullptr) return;
  std::vector<Palette_Location> items;
  // The absolute path is the jump target, and the document name is the display text; all three
  // symbol kinds are listed.
  code_file_symbols(&items, doc->path, doc->name, false, buffer_lines(*doc));
  if (items.empty()) {
    Editor_Log(state, Editor_LogLevel::Info, "No symbols in %s", doc->name.c_str());
    return;
  }
  // The palette title names only the file part of the document's name.
  Palette_ShowList("Go to symbol in " + display_file_part(doc->name), items);
}

void Code_CmdWorkspaceSymbols(EditorState* state) {
  std::vector<Palette_Location> items;
  if (!state->projectDir.empty()) {
    // Copies: reading files may rescan the list the views point into.
    std::vector<std::string> paths;
    // Paths starting with "." are left out.
    for (std::string_view rel : Editor_ListProjectFiles(state, "", {".lua"}))
      if (!rel.empty() && rel.front() != '.') paths.emplace_back(rel);
    for (const std::string& rel : paths) {
      const std::string abs = Path_Join(state->projectDir, rel);
      const Code_Doc* open = nullptr;
      // Matching is by equal absolute path, and a later match replaces an earlier one.
      for (const auto& d : GlobalCode.docs)
        if (d->path == abs) open = d.get();
      if (open != nullptr) {
        // An open script is read from its buffer, so unsaved edits show up and line numbers match
        // what is on screen.
        code_file_symbols(&items, abs, rel, true, buffer_lines(*open));
        continue;
      }
      std::string text;
      // A file that cannot be read adds nothing and is not reported.
      if (!File_ReadAll(abs, &text)) continue;
      std::vector<std::string_view> lines;
      std::string_view rest(text);
      // Splits at "\n" and drops one trailing "\r" per line. "a\r\nb\n" gives "a", "b" and a final
      // empty line, so index i is still line i + 1 of the file.
      while (true) {
        const size_t nl = rest.find('\n');
        std::string_view l = rest.substr(0, nl);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines.push_back(l);
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
      }
      code_file_symbols(&items, abs, rel, true, lines);
    }
  }
  if (items.empty()) {
    Editor_Log(state, Editor_LogLevel::Info, "No functions in the project's scripts");
    return;
  }
  Palette_ShowList("Go to symbol in the project", items);
}
