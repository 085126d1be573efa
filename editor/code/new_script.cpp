/*
 * Creates a script file from a template and opens it in the code view. A free name is picked in
 * the project's scripts folder, and the template's placeholders are filled with that name and with
 * a class name derived from it by script_class_name. The text is written with File_WriteAtomic,
 * and the result is logged. The caret position comes from the first line of the text that starts
 * with "function ".
 */
#include "editor/code/new_script.h"

#include <sys/stat.h>

#include "editor/code/code_nav.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "engine/osx/files.h"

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
  // An empty name gives an empty class name, and no prefix is added, since out[0] is only read
  // when out is not empty.
  if (!out.empty() && out[0] >= '0' && out[0] <= '9') out.insert(out.begin(), '_');
  return out;
}

std::string Editor_NewScript(EditorState* state, std::string_view name, std::string_view template_text) {
  const std::string folder = state->projectDir + "/scripts";
  ::mkdir(folder.c_str(), 0755);
  std::string chosen(name);
  // The suffix is always appended to the requested name, not to the last candidate: with
  // player.lua and player_2.lua present, the loop tries player_2 and then player_3.
  for (int n = 2; Path_Exists(folder + "/" + chosen + ".lua"); ++n) chosen = std::string(name) + "_" + std::to_string(n);
  const std::string cls = script_class_name(chosen);
  const auto replace_all = [](std::string text, std::string_view from, const std::string& to) {
    // The search resumes past the inserted text, so a replacement that itself contains `from` is
    // never expanded again.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
  };
  const std::string text = replace_all(replace_all(std::string(template_text), "$CLASS$", cls), "$NAME$", chosen);
  const std::string path = folder + "/" + chosen + ".lua";
  std::string error;
  if (!File_WriteAtomic(path, text, &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not create %s", path.c_str());
    return "";
  }
  const std::string relative = "scripts/" + chosen + ".lua";
  Editor_Log(state, Editor_LogLevel::Info, "Created %s", relative.c_str());
  int64_t line = 0, index = 0;
  // `index` counts 0-based lines. A template whose third line starts with "function " sets line to
  // 3. With no such line, line stays 0.
  for (size_t at = 0; at <= text.size(); ++index) {
    const size_t nl = text.find('\n', at);
    if (std::string_view(text).substr(at).starts_with("function ")) {
      line = index + 1;
      break;
    }
    // The loop bound `at <= text.size()` lets a last line without a line feed be tested; the npos
    // break ends the walk after it.
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  code_open_at(state, relative, line, 0);
  return relative;
}
