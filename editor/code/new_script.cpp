#include "editor/code/new_script.h"

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/scene/scene_tabs.h"
#include "editor/services/frame_upkeep.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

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

std::string Editor_NewScript(EditorState* state, std::string_view name, std::string_view templateText) {
  Lua_MarkProjectTypesDirty();
  const std::string folder = Path_Join(state->projectDir, "scripts");
  std::string chosen(name);
  for (int n = 2; Path_Exists(Path_Join(folder, chosen + ".lua")); ++n) chosen = std::string(name) + "_" + std::to_string(n);
  const std::string klass = script_class_name(chosen);
  std::string text(templateText);
  const auto replace_all = [&text](std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  replace_all("$CLASS$", klass);
  replace_all("$NAME$", chosen);
  const std::string full = Path_Join(folder, chosen + ".lua");
  std::string error;
  if (!write_project_file(full, text, &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not create %s", full.c_str());
    return {};
  }
  const std::string rel = "scripts/" + chosen + ".lua";
  Editor_Log(state, Editor_LogLevel::Info, "Created %s", rel.c_str());
  // The caret goes into the first function's body.
  int64_t line = 0, index = 0;
  for (size_t at = 0; at <= text.size(); ++index) {
    const size_t nl = text.find('\n', at);
    if (std::string_view(text).substr(at).starts_with("function ")) {
      line = index + 1;
      break;
    }
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  if (Code_Doc* doc = Editor_OpenScript(state, rel)) {
    code_set_single_cursor(doc, {line, 0});
    doc->reveal_caret = true;
  }
  return rel;
}
