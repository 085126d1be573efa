/*
 * Links a script open in the code editor with the inspector, in both directions.
 * Code_CmdShowInInspector finds a node that runs the active document, reads the quoted path or
 * word under the last cursor, and flashes the matching inspector field. Code_FindInScript works
 * the other way: it opens a node's script, finds a property with code_find_property, and selects
 * its name with a single cursor.
 */
#include "editor/code/code_inspect.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/code/code_docs.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/inspector/prop_label.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/script/script_manager.h"
#include "lib/text/path_match.h"

namespace {

// True only when the node has a script instance whose normalized module path is a trailing path of
// the document's path.
bool runs_script_of(const Node* node, const Code_Doc* doc) {
  if (node == nullptr || node->scriptInstance == nullptr) return false;
  const auto* instance = static_cast<const ScriptInstance*>(node->scriptInstance);
  return Path_EndsWithPath(doc->path, Script_NormalizePath(instance->modulePath));
}

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The quoted argument of a get_property/set_property call around `column`:
// the nearest quote left of `clamped`, its closing twin not left of `column`.
bool quoted_property_path(std::string_view line, int64_t clamped, int64_t column, std::string* path) {
  // The search starts at clamped-1, so the caret may sit anywhere inside the string. Example: in
  // `get_property("hp")` with the caret at column 15, the quote is found at 13 and its twin at 16,
  // and the path is "hp".
  int64_t open = clamped - 1;
  while (open >= 0 && line[static_cast<size_t>(open)] != '\'' && line[static_cast<size_t>(open)] != '"') --open;
  if (open < 0) return false;
  const size_t close = line.find(line[static_cast<size_t>(open)], static_cast<size_t>(open) + 1);
  // A closing quote left of the caret means the caret is past the string, so there is no path.
  if (close == std::string_view::npos || static_cast<int64_t>(close) < column) return false;
  std::string_view before = line.substr(0, static_cast<size_t>(open));
  while (!before.empty() && (before.back() == ' ' || before.back() == '\t')) before.remove_suffix(1);
  if (!before.ends_with("get_property(") && !before.ends_with("set_property(")) return false;
  *path = std::string(line.substr(static_cast<size_t>(open) + 1, close - static_cast<size_t>(open) - 1));
  return true;
}

}  // namespace

Node* code_script_owner(const EditorState* state, const Code_Doc* doc) {
  if (state == nullptr || doc == nullptr || state->scene == nullptr) return nullptr;
  // The selected node wins. Otherwise the first matching node in the manager's order is used.
  if (Node_IsAlive(state->selected) && runs_script_of(state->selected, doc)) return state->selected;
  if (state->scene->manager == nullptr) return nullptr;
  for (Node* node : state->scene->manager->nodes) {
    if (node != nullptr && runs_script_of(node, doc)) return node;
  }
  return nullptr;
}

void Code_CmdShowInInspector(EditorState* state) {
  const Code_Doc* doc = Code_ActiveDoc();
  if (doc == nullptr) return;
  Node* owner = code_script_owner(state, doc);
  if (owner == nullptr) {
    Editor_Log(state, Editor_LogLevel::Info, "No node in this scene runs %s", doc->name.c_str());
    return;
  }
  // Only the last cursor counts. A caret line outside the buffer gives an empty line, so the word
  // is empty and nothing happens.
  const Cursor& caret = doc->buffer.cursors.back();
  const auto& lines = doc->buffer.lines;
  const std::string_view line = caret.line >= 0 && caret.line < std::ssize(lines)
                                    ? std::string_view(lines[static_cast<size_t>(caret.line)])
                                    : std::string_view();
  // The clamped column keeps indexing inside the line. The raw caret.col is still passed so the
  // closing-quote test uses the real caret.
  const int64_t c = std::clamp<int64_t>(caret.col, 0, std::ssize(line));

  std::string path;
  if (quoted_property_path(line, c, caret.col, &path)) {
    Inspector_Flash(state, owner, path);
    return;
  }

  // Grows from the caret in both directions over letters, digits and "_".
  size_t start = static_cast<size_t>(c), end = static_cast<size_t>(c);
  while (start > 0 && word_char(line[start - 1])) --start;
  while (end < line.size() && word_char(line[end])) ++end;
  const std::string word(line.substr(start, end - start));
  if (word.empty()) return;
  const std::string_view before = line.substr(0, start);
  // Node fields are flashed by their bare name. Exported script properties are flashed under the
  // "script." prefix.
  if (before.ends_with("self.node.")) {
    Inspector_Flash(state, owner, word);
    return;
  }
  if (before.ends_with("self.")) {
    // With no game, or when the module does not load, the name counts as not exported and the
    // message below is logged.
    ScriptModule* module =
        state->game != nullptr ? ScriptManager_LoadModule(doc->name, &state->game->scriptManager) : nullptr;
    if (module != nullptr) {
      for (const ScriptProperty& property : module->properties) {
        if (property.name == word) {
          Inspector_Flash(state, owner, "script." + word);
          return;
        }
      }
    }
    Editor_Log(state, Editor_LogLevel::Info, "%s is not an exported property of %s", word.c_str(), doc->name.c_str());
    return;
  }
  Editor_Log(state, Editor_LogLevel::Info, "Put the caret on self.<property>, self.node.<field> or a get_property path");
}

// The first pass looks for a definition: a line whose first non-blank text is the name, then
// optional spaces, then "=". For example, "  speed = 5" gives col 2. Tabs before "=" are not
// skipped.
bool code_find_property(const std::vector<std::string>& lines, std::string_view name, int64_t* line, int64_t* col) {
  if (name.empty()) return false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view text = lines[i];
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos || text.compare(start, name.size(), name) != 0) continue;
    const size_t after = text.find_first_not_of(' ', start + name.size());
    if (after != std::string_view::npos && text[after] == '=') {
      *line = int64_t(i);
      *col = int64_t(start);
      return true;
    }
  }
  // The fallback is the first "self.<name>" anywhere in the file. The +5 steps over "self." so the
  // column lands on the name.
  const std::string use = "self." + std::string(name);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (const size_t at = lines[i].find(use); at != std::string::npos) {
      *line = int64_t(i);
      *col = int64_t(at + 5);
      return true;
    }
  }
  return false;
}

bool Code_FindInScript(EditorState* state, Node* node, std::string_view name) {
  if (!Node_IsAlive(node) || node->scriptInstance == nullptr) return false;
  const auto* instance = static_cast<const ScriptInstance*>(node->scriptInstance);
  // The module path is turned into an editor-relative path before opening. A null document ends
  // the search with false.
  Code_Doc* doc = Editor_OpenScript(state, std::string(asset_rel_editor(state, instance->modulePath)));
  if (doc == nullptr) return false;
  int64_t line = 0, col = 0;
  if (!code_find_property(doc->buffer.lines, name, &line, &col)) return false;
  // The selection runs from the start of the name (the anchor) to its end, replacing all other
  // cursors.
  Cursor caret{};
  caret.anchor_line = caret.line = line;
  caret.anchor_col = col;
  caret.col = col + int64_t(name.size());
  caret.has_selection = true;
  doc->buffer.cursors.assign(1, caret);
  doc->reveal_caret = true;
  // Both flags ask the editor to scroll to the caret and take keyboard focus.
  GlobalCode.focus_request = true;
  return true;
}
