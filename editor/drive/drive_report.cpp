// The test driver's results: checks counted and printed, screenshots of the
// back buffer with their callouts, the Markdown report and the exit status.

#include <raylib.h>
#include <rlgl.h>

#include <cstdio>
#include <cstdlib>

#include "editor/drive/test_drive.h"
#include "engine/base/json_writer.h"
#include "engine/base/text_format.h"
#include "engine/osx/files.h"
#include "engine/resources/png_encode.h"

namespace {

// Flushing after each line lets a process reading stdout see every [DRIVE] line as soon as it is
// printed.
void print_line(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The report heading and the final summary line use the script's file name, or "." when its path
// has no base name.
std::string script_name() {
  const std::string_view base = Path_Base(GlobalDrive.script_path);
  return base.empty() ? "." : std::string(base);
}

std::string summary() { return Text_Format("%d passed, %d failed", GlobalDrive.passed, GlobalDrive.failed); }

// Files of a run are written where they can be; a failure is not reported.
void write_quietly(const std::string& path, std::string_view bytes) {
  std::string error;
  (void)File_WriteAtomic(path, bytes, &error);
}

}  // namespace

void drive_pass(std::string_view text) {
  GlobalDrive.passed += 1;
  print_line("[DRIVE] ok   " + std::string(text));
  GlobalDrive.report.push_back("- ✅ " + std::string(text));
}

void drive_fail(std::string_view message) {
  Drive_State& d = GlobalDrive;
  d.failed += 1;
  const std::string line = d.line >= 0 && d.line < int(d.lines.size()) ? d.lines[size_t(d.line)] : std::string();
  const std::string text = Text_Format("FAIL line %d: %s - %.*s", d.line + 1, line.c_str(), int(message.size()), message.data());
  print_line("[DRIVE] " + text);
  d.report.push_back("- ❌ " + text);
}

// Markdown: a heading, the bold summary, then each report entry as its own paragraph, in the order
// the entries were added.
std::string drive_report_text() {
  std::string text = "# " + script_name() + "\n\n**" + summary() + "**\n\n";
  for (const std::string& paragraph : GlobalDrive.report) text.append(paragraph).append("\n\n");
  return text;
}

// The finished flag makes a second call do nothing, so the summary is printed and index.md written
// once; TestDrive_ExitStatus also reads the flag.
void drive_finish() {
  Drive_State& d = GlobalDrive;
  if (d.finished) return;
  d.finished = true;
  print_line("[DRIVE] " + script_name() + ": " + summary());
  write_quietly(Path_Join(d.shots_dir, "index.md"), drive_report_text());
}

// Status 1 when the script never reached its end or any check failed, 0 otherwise.
int TestDrive_ExitStatus() { return !GlobalDrive.finished || GlobalDrive.failed > 0 ? 1 : 0; }

// Each callout becomes its top-left corner and its size, printed with no decimals: min (10,20) and
// max (110,60) give x 10, y 20, w 100, h 40; the first flag puts commas only between entries.
std::string drive_callouts_json(const std::vector<Drive_Callout>& callouts, int width, int height) {
  std::string text = Text_Format("{\n  \"width\": %d,\n  \"height\": %d,\n  \"callouts\": [", width, height);
  bool first = true;
  for (const Drive_Callout& c : callouts) {
    text.append(first ? "\n    {\"label\": " : ",\n    {\"label\": ");
    first = false;
    Json_String(&text, c.label);
    text += Text_Format(", \"x\": %.0f, \"y\": %.0f, \"w\": %.0f, \"h\": %.0f}", double(c.min.x), double(c.min.y),
                        double(c.max.x - c.min.x), double(c.max.y - c.min.y));
  }
  text.append("\n  ]\n}\n");
  return text;
}

std::string Drive_EncodePng(const uint8_t* rgba, int width, int height) {
  // Screenshots are written while the editor waits: speed over size.
  return Png_EncodeRgba(rgba, width, height, true);
}

bool Drive_SaveScreenshot(const std::string& path) {
  if (!IsWindowReady()) return false;
  // The back buffer is read at render size, which can differ from the screen size that the
  // callouts' width and height are given in.
  const int width = GetRenderWidth(), height = GetRenderHeight();
  if (width <= 0 || height <= 0) return false;
  unsigned char* pixels = rlReadScreenPixels(width, height);
  if (!pixels) return false;
  const std::string png = Drive_EncodePng(pixels, width, height);
  std::free(pixels);
  if (png.empty()) return false;
  std::string error;
  return File_WriteAtomic(path, png, &error);
}

// A screenshot named by the screenshot command is taken here from the back buffer and numbered by
// a running count: the third shot "intro" becomes <shots>/03_intro.png, linked in the report by
// its base name since index.md sits in the same directory.
void TestDrive_EndFrame() {
  Drive_State& d = GlobalDrive;
  if (!d.active) return;
  Drive_Rotate();
  if (d.shot_name.empty()) return;
  d.shot_count += 1;
  const std::string path = Text_Format("%s/%02d_%s.png", d.shots_dir.c_str(), d.shot_count, d.shot_name.c_str());
  (void)Drive_SaveScreenshot(path);
  d.report.push_back("![" + d.shot_name + "](" + std::string(Path_Base(path)) + ")");
  print_line("[DRIVE] screenshot " + path);
  // Callouts from annotate belong to this shot only: they are written beside it as
  // 03_intro.annotations.json and then cleared.
  if (!d.callouts.empty()) {
    const bool window = IsWindowReady();
    const std::string json = drive_callouts_json(d.callouts, window ? GetScreenWidth() : 0, window ? GetScreenHeight() : 0);
    d.callouts.clear();
    std::string base = path;
    if (base.ends_with(".png")) base.resize(base.size() - 4);
    write_quietly(base + ".annotations.json", json);
  }
  d.shot_name.clear();
}
