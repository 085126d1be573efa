/*
 * Builds each console line from a formatted or script message. The line is cut to
 * EDITOR_LOG_LINE_MAX bytes, echoed to standard error, noted as a crash breadcrumb, time-stamped
 * through editorLogClock and appended to a capped deque. Editor_LogCounted folds repeated Warn and
 * Error lines into a count on an earlier entry. The script log sink sends engine script output
 * into GlobalEditor's log through that folding.
 */
#include "editor/shell/console_log.h"

#include <algorithm>
#include <cstdio>

#include "editor/shell/editor_state.h"
#include "engine/base/text_format.h"
#include "engine/project/crash.h"
#include "engine/script/script_manager.h"

namespace {

timespec real_clock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

}  // namespace

Editor_LogClockProc editorLogClock = real_clock;
Editor_RuntimeReportProc editorRuntimeReport = nullptr;

const char* Editor_LogLevelName(Editor_LogLevel level) {
  switch (level) {
    case Editor_LogLevel::Info: return "Info";
    case Editor_LogLevel::Warn: return "Warn";
    case Editor_LogLevel::Error: return "Error";
  }
  return "Info";
}

std::string Editor_LogTimeOfDay(int64_t unixSeconds) {
  // The double modulo keeps negative inputs within 0..86399. For example, -1 becomes 86399 and
  // shows as 23:59:59, while 3725 gives 01:02:05.
  int64_t second = ((unixSeconds % 86400) + 86400) % 86400;
  return Text_Format("%02d:%02d:%02d", (int)(second / 3600), (int)(second / 60 % 60), (int)(second % 60));
}

std::string Editor_LogCut(std::string_view text, size_t max, size_t fullSize) {
  const size_t full = std::max(fullSize, text.size());
  if (full <= max) return std::string(text);
  // Room for the marker, so that the cut text is no longer than `max` (and
  // cutting it again changes nothing).
  constexpr size_t MARKER = 40;
  // With max 60 and a 100-byte text, keep is 20 and the result is those 20 bytes plus " [... 80
  // more bytes]". A max of 40 or less keeps no text at all, only the marker.
  size_t keep = std::min(text.size(), max > MARKER ? max - MARKER : 0);
  // Not inside a UTF-8 character: back off its continuation bytes.
  if (keep < text.size())
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  std::string out(text.substr(0, keep));
  out += Text_Format(" [... %zu more bytes]", full - keep);
  return out;
}

void Editor_LogTo(Editor_LogLines* log, Editor_LogLevel level, std::string_view message) {
  std::string cut;
  if (message.size() > EDITOR_LOG_LINE_MAX) {
    cut = Editor_LogCut(message, EDITOR_LOG_LINE_MAX);
    message = cut;
  }
  // The breadcrumb comes first, so a crash while logging still shows the line.
  std::string crumb = Text_Format("[%s] ", Editor_LogLevelName(level));
  crumb.append(message);
  Crash_Note(crumb);
  // A null log, meaning no editor state, still leaves the breadcrumb.
  if (!log) return;
  // Each push drops at most one oldest entry, so the deque never grows past EDITOR_LOG_MAX through
  // this writer.
  log->push_back({Editor_LogTimeOfDay((int64_t)editorLogClock().tv_sec), level, std::string(message)});
  if (log->size() > EDITOR_LOG_MAX) log->pop_front();
}

std::string Editor_LogText(const LogEntry& entry) {
  if (entry.repeats <= 1) return entry.message;
  std::string text = entry.message;
  // find gives npos when there is no newline, and min turns that into the end. So "boom\nstack"
  // with 3 repeats reads "boom (x3)\nstack", and "boom" reads "boom (x3)".
  const size_t end = std::min(text.find('\n'), text.size());
  text.insert(end, " (x" + std::to_string(entry.repeats) + ")");
  return text;
}

void Editor_LogCounted(EditorState* state, Editor_LogLevel level, std::string_view message) {
  const std::string_view head = message.substr(0, message.find('\n'));
  if (state && level != Editor_LogLevel::Info) {
    Editor_LogLines& log = state->log;
    // Searches newest first over at most the last 64 entries; with 500 lines that is indices 499
    // down to 436.
    const size_t from = log.size() > EDITOR_LOG_REPEAT_WINDOW ? log.size() - EDITOR_LOG_REPEAT_WINDOW : 0;
    for (size_t i = log.size(); i-- > from;) {
      LogEntry& entry = log[i];
      if (entry.level != level) continue;
      const std::string_view seen = std::string_view(entry.message).substr(0, entry.message.find('\n'));
      if (seen != head) continue;
      // A folded repeat only bumps the count and time stamp; it writes nothing to standard error
      // or the crash breadcrumb.
      entry.repeats += 1;
      entry.time = Editor_LogTimeOfDay((int64_t)editorLogClock().tv_sec);
      return;
    }
  }
  const std::string line = Editor_LogCut(message, EDITOR_LOG_LINE_MAX);
  std::fprintf(stderr, "%s\n", line.c_str());
  Editor_LogTo(state ? &state->log : nullptr, level, line);
}

void Editor_Log(EditorState* state, Editor_LogLevel level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = Text_VFormat(format, args);
  va_end(args);
  if (message.size() > EDITOR_LOG_LINE_MAX) message = Editor_LogCut(message, EDITOR_LOG_LINE_MAX);
  std::fprintf(stderr, "%s\n", message.c_str());
  Editor_LogTo(state ? &state->log : nullptr, level, message);
}

void Editor_ScriptLogSink(int level, std::string_view text) {
  Editor_LogLevel console = Editor_LogLevel::Info;
  if (level >= SCRIPT_ERROR) {
    console = Editor_LogLevel::Error;
  } else if (level == SCRIPT_WARNING) {
    console = Editor_LogLevel::Warn;
  }
  const std::string_view origin = GlobalEditor.simulating ? "simulation" : "editor";
  // Every script line gets the "[Lua] " prefix and passes through the repeat folding, so a script
  // warning or error printed each frame keeps a single console line.
  Editor_LogCounted(&GlobalEditor, console, "[Lua] " + std::string(text));
  if (level >= SCRIPT_WARNING && editorRuntimeReport) editorRuntimeReport(text, level == SCRIPT_WARNING, origin);
}

void Editor_InstallScriptLogSink(bool install) { scriptLogSink = install ? Editor_ScriptLogSink : nullptr; }
