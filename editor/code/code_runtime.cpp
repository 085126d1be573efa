/*
 * Turns the messages scripts report into entries of GlobalCode.lsp.runtime_diagnostics and removes
 * them again by file. code_runtime_report finds the first ".lua:" followed by a digit, takes the
 * file back from it to a separator, then the line number and the text; an identical entry only
 * counts the repeat. CodeRuntime_InstallReport points editorRuntimeReport at CodeRuntime_Report,
 * so reports land in the shared list, while CodeRuntime_Clear removes by exact name and
 * CodeRuntime_FileReloaded by path suffix.
 */
#include "editor/code/code_runtime.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "editor/code/code_docs.h"
#include "editor/shell/console_log.h"
#include "engine/base/text_case.h"
#include "lib/text/path_match.h"

using tovek::lsp::RuntimeDiagnostic;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void code_runtime_report(std::vector<RuntimeDiagnostic>& list, std::string_view message, bool warning,
                         std::string_view origin) {
  if (message.empty()) return;
  constexpr std::string_view MARK = ".lua:";
  size_t at = message.find(MARK);
  // A ".lua:" not followed by a digit, as in "a.lua: text", is passed over for the next one.
  while (at != std::string_view::npos) {
    const size_t after = at + MARK.size();
    // A mark at the very end has no line number, so the message is ignored.
    if (after >= message.size()) return;
    if (is_digit(message[after])) break;
    at = message.find(MARK, after);
  }
  if (at == std::string_view::npos) return;

  // The file runs back from ".lua" to the nearest separator before it.
  const size_t file_end = at + 4;
  size_t file_start = 0;
  // From "in 'scripts/a.lua:12: boom'" the scan stops at the quote, giving "scripts/a.lua"; with
  // no separator the file starts at offset 0.
  for (size_t i = at; i > 0; --i) {
    const char c = message[i - 1];
    if (c == ' ' || c == '\t' || c == '\'' || c == '"' || c == '[' || c == '(') {
      file_start = i;
      break;
    }
  }
  std::string_view file = message.substr(file_start, file_end - file_start);
  // A leading "@", as Lua puts before chunk names taken from files, is dropped.
  if (!file.empty() && file.front() == '@') file.remove_prefix(1);

  size_t pos = at + MARK.size();
  int64_t reported = 0;
  for (; pos < message.size() && is_digit(message[pos]); ++pos) {
    // Capped at INT32_MAX so a long run of digits cannot overflow.
    reported = std::min<int64_t>(reported * 10 + (message[pos] - '0'), INT32_MAX);
  }
  if (pos < message.size() && message[pos] == ':') ++pos;
  std::string_view text = Text_Trim(message.substr(pos));
  if (const size_t lf = text.find('\n'); lf != std::string_view::npos) text = Text_Trim(text.substr(0, lf));
  const int64_t line = std::max<int64_t>(reported - 1, 0);

  // Duplicates must match on line, file, text and origin alike.
  for (RuntimeDiagnostic& d : list) {
    if (d.line == line && d.file == file && d.message == text && d.origin == origin) {
      ++d.repeat_count;
      return;
    }
  }
  // The cap stops only new entries; repeats of kept ones still count.
  if (std::ssize(list) >= CODE_RUNTIME_MAX) return;
  list.push_back(RuntimeDiagnostic{std::string(file), line, std::string(text), warning, 1, std::string(origin)});
}

void CodeRuntime_Report(std::string_view message, bool warning, std::string_view origin) {
  code_runtime_report(GlobalCode.lsp.runtime_diagnostics, message, warning, origin);
}

void CodeRuntime_Clear(std::string_view file) {
  std::vector<RuntimeDiagnostic>& list = GlobalCode.lsp.runtime_diagnostics;
  if (file.empty()) {
    list.clear();
    return;
  }
  // Only an exact file name matches; other paths to the same file stay.
  std::erase_if(list, [file](const RuntimeDiagnostic& d) { return d.file == file; });
}

void CodeRuntime_FileReloaded(std::string_view projectDir, std::string_view file) {
  if (file.empty()) return;
  // The file's absolute path, as a document of it has it.
  std::filesystem::path at(file);
  // A relative path is taken inside the project folder, as open documents hold absolute ones.
  if (at.is_relative() && !projectDir.empty()) at = std::filesystem::path(projectDir) / at;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(at, ec);
  // If absolute() fails, the joined path is used as it is; both are normalized so "a/../b" forms
  // compare alike.
  const std::string path = (ec ? at : absolute).lexically_normal().string();
  std::erase_if(GlobalCode.lsp.runtime_diagnostics,
                [&](const RuntimeDiagnostic& d) { return Path_EndsWithPath(path, d.file); });
}

int CodeRuntime_Count() { return static_cast<int>(GlobalCode.lsp.runtime_diagnostics.size()); }

void CodeRuntime_InstallReport() { editorRuntimeReport = CodeRuntime_Report; }
