#include "editor/code/code_inspect.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/code/code_docs.h"
#include "editor/inspector/prop_label.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/script/script_manager.h"
#include "lib/text/path_match.h"

namespace {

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
  int64_t open = clamped - 1;
  while (open >= 0 && line[static_cast<size_t>(open)] != '\'' && line[static_cast<size_t>(open)] != '"') --open;
  if (open < 0) return false;
  const size_t close = line.find(line[static_cast<size_t>(open)], static_cast<size_t>(open) + 1);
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
  const Cursor& caret = doc->buffer.cursors.back();
  const auto& lines = doc->buffer.lines;
  const std::string_view line = caret.line >= 0 && caret.line < std::ssize(lines)
                                    ? std::string_view(lines[static_cast<size_t>(caret.line)])
                                    : std::string_view();
  const int64_t c = std::clamp<int64_t>(caret.col, 0, std::ssize(line));

  std::string path;
  if (quoted_property_path(line, c, caret.col, &path)) {
    Inspector_Flash(state, owner, path);
    return;
  }

  size_t start = static_cast<size_t>(c), end = static_cast<size_t>(c);
  while (start > 0 && word_char(line[start - 1])) --start;
  while (end < line.size() && word_char(line[end])) ++end;
  const std::string word(line.substr(start, end - start));
  if (word.empty()) return;
  const std::string_view before = line.substr(0, start);
  if (before.ends_with("self.node.")) {
    Inspector_Flash(state, owner, word);
    return;
  }
  if (before.ends_with("self.")) {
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
