// The test driver's script language: loading a script, the per-frame step
// that runs its commands with synthetic GUI input, targets, key chords and
// check expressions.

#include <raylib.h>

#include <imgui_internal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/shell/actions.h"
#include "editor/drive/drive_query.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/frame_timing.h"
#include "editor/lib/imgui/imgui_impl_raylib.h"
#include "lib/process/child_process.h"
#include "editor/drive/test_drive.h"
#include "engine/base/json_writer.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/osx/files.h"
#include "engine/project/crash.h"

// Hook run by the "crash-rescan" command; while it is null that command does nothing.
void (*driveCrashRescan)() = nullptr;

namespace {

void replace_all(std::string* text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains `from` is
  // not expanded again: "$SHOTS" into "/tmp/$SHOTS" happens once.
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

// "\s" -> blank (texts of type, drop-files, dialog-files).
std::string blanks(std::string_view text) {
  std::string out(text);
  replace_all(&out, "\\s", " ");
  return out;
}

// Fields separated by runs of blanks.
std::vector<std::string> fields_of(std::string_view text) {
  // Blanks and tabs both separate, and leading, trailing or repeated ones give no empty fields: "
  // a\t\tb " gives {"a","b"}; a path with blanks in it needs "\s".
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

// A decimal number with blanks around it, read as a 32-bit float.
bool parse_number(std::string_view text, float* out) {
  // The whole trimmed text must be read: "1.5x", an empty text, a value out of float range,
  // infinity and NaN are all rejected, and *out is then left as it was.
  const std::string s(Text_Trim(text));
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(s.c_str(), &end);
  if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Wheel amounts, step and frame counts: a text that is no number counts as 0.
int count_of(std::string_view text) {
  float v = 0;
  // int() truncates toward zero: "2.9" gives 2 and "-1.5" gives -1.
  return parse_number(text, &v) ? int(v) : 0;
}

// Every separator cuts, so empty parts are kept and there is always at least one part: "a,,b"
// gives {"a","","b"} and "" gives {""}.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t at = text.find(sep); at != std::string_view::npos; at = text.find(sep, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Both the GUI's modifier flag and the left-hand key are pushed, so a chord presses and later
// releases both; names must already be lower case.
bool modifier_keys(std::string_view name, std::vector<ImGuiKey>* out) {
  ImGuiKey flag = ImGuiKey_None, key = ImGuiKey_None;
  if (name == "ctrl") flag = ImGuiMod_Ctrl, key = ImGuiKey_LeftCtrl;
  else if (name == "shift") flag = ImGuiMod_Shift, key = ImGuiKey_LeftShift;
  else if (name == "alt") flag = ImGuiMod_Alt, key = ImGuiKey_LeftAlt;
  else if (name == "cmd" || name == "super") flag = ImGuiMod_Super, key = ImGuiKey_LeftSuper;
  else return false;
  out->push_back(flag);
  out->push_back(key);
  return true;
}

// Checked in order: the table, then a single letter a-z or digit, then f1 to f12; the to_string
// round trip rejects "f01" and "f1x", which atoi would read as 1. Anything else gives
// ImGuiKey_None.
ImGuiKey key_named(std::string_view n) {
  static const struct {
    const char* name;
    ImGuiKey key;
  } names[] = {
      {"enter", ImGuiKey_Enter},     {"return", ImGuiKey_Enter},       {"space", ImGuiKey_Space},
      {"esc", ImGuiKey_Escape},      {"escape", ImGuiKey_Escape},      {"tab", ImGuiKey_Tab},
      {"del", ImGuiKey_Delete},      {"delete", ImGuiKey_Delete},      {"backspace", ImGuiKey_Backspace},
      {"up", ImGuiKey_UpArrow},      {"down", ImGuiKey_DownArrow},     {"left", ImGuiKey_LeftArrow},
      {"right", ImGuiKey_RightArrow}, {"home", ImGuiKey_Home},         {"end", ImGuiKey_End},
      {"pageup", ImGuiKey_PageUp},   {"pagedown", ImGuiKey_PageDown},  {"slash", ImGuiKey_Slash},
      {"/", ImGuiKey_Slash},         {"backslash", ImGuiKey_Backslash}, {"\\", ImGuiKey_Backslash},
      {"comma", ImGuiKey_Comma},     {",", ImGuiKey_Comma},            {"period", ImGuiKey_Period},
      {".", ImGuiKey_Period},        {"minus", ImGuiKey_Minus},        {"-", ImGuiKey_Minus},
      {"equal", ImGuiKey_Equal},     {"=", ImGuiKey_Equal},            {"lbracket", ImGuiKey_LeftBracket},
      {"[", ImGuiKey_LeftBracket},   {"rbracket", ImGuiKey_RightBracket}, {"]", ImGuiKey_RightBracket},
  };
  for (const auto& e : names)
    if (n == e.name) return e.key;
  if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') return ImGuiKey(ImGuiKey_A + (n[0] - 'a'));
  if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return ImGuiKey(ImGuiKey_0 + (n[0] - '0'));
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f') {
    const int number = std::atoi(std::string(n.substr(1)).c_str());
    if (number >= 1 && number <= 12 && std::to_string(number) == n.substr(1)) return ImGuiKey(ImGuiKey_F1 + number - 1);
  }
  return ImGuiKey_None;
}

// Expected values of checks: "\n", "\t" and "\s" stand for a line feed, a tab
// and a blank.
std::string unescape_expected(std::string_view text) {
  // Only \n, \t and \s are replaced; any other backslash pair and a trailing backslash are kept as
  // they are.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char c = text[i + 1];
      if (c == 'n' || c == 't' || c == 's') {
        out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : ' ');
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

bool drive_starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The viewport's centre shows viewTarget and each world unit spans viewZoom pixels: origin
// (100,50), size (800,600), zoom 2 and target (0,0) put world (10,-5) at screen (520,340).
ImVec2 world_to_screen(const EditorState* state, ImVec2 world) {
  return ImVec2(state->viewportOrigin.x + state->viewportSize.x * 0.5f + state->viewZoom * (world.x - state->viewTarget.x),
                state->viewportOrigin.y + state->viewportSize.y * 0.5f + state->viewZoom * (world.y - state->viewTarget.y));
}

// "@node:" and "@world:" texts: an offset after the last "+" when it is a pair.
void split_offset(std::string_view text, std::string_view* body, ImVec2* offset) {
  *body = text;
  *offset = ImVec2(0, 0);
  // Only the last "+" is tried, and only when what follows it reads as an x,y pair: "Player+10,-4"
  // gives body "Player" and offset (10,-4), while "A+B" stays whole with no offset.
  const size_t plus = text.rfind('+');
  if (plus == std::string_view::npos) return;
  ImVec2 off;
  if (!parse_vec2(text.substr(plus + 1), &off)) return;
  *body = text.substr(0, plus);
  *offset = off;
}

// The position is also kept in GlobalDrive.mouse, which drive_exec sends again each frame while
// the window's own input is off.
void move_mouse(ImVec2 p) {
  GlobalDrive.mouse = p;
  ImGui::GetIO().AddMousePosEvent(p.x, p.y);
}

// Stay keeps the same line for the next frame with its phase and tries; Next lets run_lines move
// on and reset both.
enum class Outcome { Next, Stay };

// A failure is counted and reported, and the script still goes on with the next line.
Outcome fail(std::string_view message) {
  drive_fail(message);
  return Outcome::Next;
}

// Next after one idle frame.
Outcome next_after_frame() {
  // With wait_frames 1, run_lines stops after this line and drive_exec skips one call, so the GUI
  // handles the queued events before the next line runs.
  GlobalDrive.wait_frames = 1;
  return Outcome::Next;
}

// A target's point, once it has been scrolled into view.
enum class Aim { Scrolling, Missing, Found };
// A target that never appears, or that drive_target cannot place, counts as Missing; Scrolling
// keeps the line waiting a frame.
Aim aim_at(EditorState* state, std::string_view target, ImVec2* point) {
  const Drive_View view = drive_scroll_into_view(target);
  if (view == Drive_View::Scrolling) return Aim::Scrolling;
  return view != Drive_View::NotFound && drive_target(state, target, point) ? Aim::Found : Aim::Missing;
}

// Phase 0 moves the pointer and waits a frame so the target is hovered first; phases 1 to presses
// then send one button event per frame, down on odd and up on even phases: 2 presses give down,
// up, and 4 give down, up, down, up.
Outcome run_click(EditorState* state, std::string_view target, int button, int presses) {
  Drive_State& d = GlobalDrive;
  if (d.phase == 0) {
    ImVec2 p;
    const Aim aim = aim_at(state, target, &p);
    if (aim == Aim::Scrolling) return Outcome::Stay;
    if (aim == Aim::Missing) return fail("target not found");
    move_mouse(p);
    d.phase = 1;
    return Outcome::Stay;
  }
  if (d.phase <= presses) {
    ImGui::GetIO().AddMouseButtonEvent(button, d.phase % 2 == 1);
    d.phase += 1;
    return Outcome::Stay;
  }
  return next_after_frame();
}

Outcome run_move(EditorState* state, std::string_view target) {
  ImVec2 p;
  const Aim aim = aim_at(state, target, &p);
  if (aim == Aim::Scrolling) return Outcome::Stay;
  if (aim == Aim::Missing) return fail("target not found");
  move_mouse(p);
  return next_after_frame();
}

// Both ends are placed once in phase 0 and kept, and only the start is scrolled into view. Phase 1
// presses the button; each later phase k moves to t = (k-1)/steps, so with 10 steps phase 2 is at
// t 0.1, phase 11 at the end point and phase 12 releases. A step count of 0 or less releases at
// the start point.
Outcome run_drag(EditorState* state, std::string_view arg) {
  Drive_State& d = GlobalDrive;
  const std::vector<std::string> f = fields_of(arg);
  if (f.size() < 2) return fail("drag <from> <to>");
  ImGuiIO& io = ImGui::GetIO();
  if (d.phase == 0) {
    const Drive_View view = drive_scroll_into_view(f[0]);
    if (view == Drive_View::Scrolling) return Outcome::Stay;
    if (view == Drive_View::NotFound || !drive_target(state, f[0], &d.drag_from) ||
        !drive_target(state, f[1], &d.drag_to))
      return fail("target not found");
    d.drag_steps = f.size() > 2 ? count_of(f[2]) : 10;
    move_mouse(d.drag_from);
    d.phase = 1;
    return Outcome::Stay;
  }
  if (d.phase == 1) {
    io.AddMouseButtonEvent(0, true);
    d.phase = 2;
    return Outcome::Stay;
  }
  const int k = d.phase;
  if (k - 1 > d.drag_steps) {
    io.AddMouseButtonEvent(0, false);
    return next_after_frame();
  }
  const float t = float(k - 1) / float(d.drag_steps);
  move_mouse(ImVec2(d.drag_from.x + (d.drag_to.x - d.drag_from.x) * t, d.drag_from.y + (d.drag_to.y - d.drag_from.y) * t));
  d.phase += 1;
  return Outcome::Stay;
}

// The target is placed without scrolling it into view, and the pointer goes there a frame before
// the wheel event so the window under it takes the wheel; a dy that is no number scrolls by 0.
Outcome run_scroll(EditorState* state, std::string_view arg) {
  Drive_State& d = GlobalDrive;
  const std::vector<std::string> f = fields_of(arg);
  if (f.size() < 2) return fail("scroll <target> <dy>");
  if (d.phase == 0) {
    ImVec2 p;
    if (!drive_target(state, f[0], &p)) return fail("target not found");
    move_mouse(p);
    d.phase = 1;
    return Outcome::Stay;
  }
  float dy = 0;
  if (!parse_number(f[1], &dy)) dy = 0;
  ImGui::GetIO().AddMouseWheelEvent(0, dy);
  return next_after_frame();
}

// The modifiers and then the key go down in the same frame; drive_exec releases them on its next
// call, key first, so "ctrl+s" lets go of s before ctrl.
Outcome run_key(std::string_view arg) {
  Drive_Chord chord;
  if (!parse_chord(arg, &chord)) return fail("unknown key " + drive_quote(arg));
  ImGuiIO& io = ImGui::GetIO();
  for (ImGuiKey k : chord.mods) io.AddKeyEvent(k, true);
  io.AddKeyEvent(chord.key, true);
  GlobalDrive.release_next.push_back(chord.key);
  for (ImGuiKey k : chord.mods) GlobalDrive.release_next.push_back(k);
  return next_after_frame();
}

// Names are read up to the first one that is no modifier, which ends the list without a failure;
// "hold ctrl+shift" keeps four keys down (flag and key each) until a "release" line.
Outcome run_hold(std::string_view arg) {
  std::vector<ImGuiKey> keys;
  const std::string lower = Text_Lower(arg);
  for (std::string_view name : split(lower, '+'))
    if (!modifier_keys(name, &keys)) break;
  for (ImGuiKey k : keys) {
    ImGui::GetIO().AddKeyEvent(k, true);
    GlobalDrive.held.push_back(k);
  }
  return next_after_frame();
}

// The modifier keys of "keyboard" lines ("rctrl", "rshift", "ralt" the
// right-hand ones), by raylib key code.
constexpr struct {
  std::string_view name;
  int key;
} KEYBOARD_MODIFIERS[] = {{"ctrl", KEY_LEFT_CONTROL}, {"shift", KEY_LEFT_SHIFT},   {"alt", KEY_LEFT_ALT},
                          {"super", KEY_LEFT_SUPER},  {"rctrl", KEY_RIGHT_CONTROL}, {"rshift", KEY_RIGHT_SHIFT},
                          {"ralt", KEY_RIGHT_ALT}};

bool keyboard_modifier(int key) {
  return std::ranges::any_of(KEYBOARD_MODIFIERS, [key](const auto& m) { return m.key == key; });
}

// The raylib key code of a key name of "key" lines, or of a modifier of
// KEYBOARD_MODIFIERS; 0 when there is none.
int keyboard_key(std::string_view name) {
  for (const auto& m : KEYBOARD_MODIFIERS)
    if (name == m.name) return m.key;
  const ImGuiKey gui = key_named(name);
  if (gui == ImGuiKey_None) return 0;
  // Looks through raylib key codes 1 to 399 for one that the backend maps to the GUI key; the
  // first match, the lowest code, wins.
  for (int key = 1; key < 400; ++key)
    if (imgui_impl_raylib::map_key(key) == gui) return key;
  return 0;
}

// The character a key types, for letters, digits and the space bar.
unsigned keyboard_char(int key, bool shift) {
  // Shift only changes letters; a shifted digit types nothing.
  if (key >= KEY_A && key <= KEY_Z) return unsigned((shift ? 'A' : 'a') + (key - KEY_A));
  if (key >= KEY_ZERO && key <= KEY_NINE && !shift) return unsigned('0' + (key - KEY_ZERO));
  if (key == KEY_SPACE) return ' ';
  return 0;
}

// "keyboard +ctrl +s -s -ctrl": key presses (+) and releases (-) queued in
// the GUI backend as the window system delivers them, all before the next
// frame; a key going down without Ctrl, Alt or Super held also types its
// character, as a keyboard does.
Outcome run_keyboard(std::string_view arg) {
  Drive_State& d = GlobalDrive;
  std::vector<std::pair<int, bool>> presses;  // all read before any is queued
  for (const std::string& field : fields_of(Text_Lower(arg))) {
    // A field must start with + or - and name a key; a bare "+" or an unknown name fails the whole
    // line before anything is queued.
    const int key = field.size() >= 2 && (field[0] == '+' || field[0] == '-') ? keyboard_key(field.substr(1)) : 0;
    if (key == 0) return fail("keyboard: expected +key or -key, got " + drive_quote(field));
    presses.emplace_back(key, field[0] == '+');
  }
  for (const auto& [key, down] : presses) {
    imgui_impl_raylib::queue_key(key, down);
    // Held modifiers are remembered across keyboard lines; erasing before pushing keeps each key
    // at most once, and a release only erases it.
    if (keyboard_modifier(key)) {
      std::erase(d.keyboard_mods, key);
      if (down) d.keyboard_mods.push_back(key);
      continue;
    }
    bool shift = false, command = false;
    // Any held modifier other than a Shift counts as a command key, so "+shift +a" types "A" and
    // "+ctrl +a" types nothing.
    for (int m : d.keyboard_mods) (m == KEY_LEFT_SHIFT || m == KEY_RIGHT_SHIFT ? shift : command) = true;
    if (const unsigned c = keyboard_char(key, shift); down && c != 0 && !command) imgui_impl_raylib::queue_char(c);
  }
  return next_after_frame();
}

// "window-click <target>": the window system reports the pointer moving
// onto the target and a left click there, all before the next frame (as a
// click arrives at a low frame rate).
Outcome run_window_click(EditorState* state, std::string_view target) {
  // Both button events carry the position and are queued at once; GlobalDrive.mouse follows so
  // that the pointer sent each frame while window input is off stays at the click.
  ImVec2 p;
  const Aim aim = aim_at(state, target, &p);
  if (aim == Aim::Scrolling) return Outcome::Stay;
  if (aim == Aim::Missing) return fail("target not found");
  GlobalDrive.mouse = p;
  imgui_impl_raylib::queue_mouse_button(0, true, p.x, p.y);
  imgui_impl_raylib::queue_mouse_button(0, false, p.x, p.y);
  return next_after_frame();
}

// The clock handed to the backend moves only when drive_exec adds frame_ns to it.
int64_t drive_clock() { return GlobalDrive.clock_ns; }

// "frame-clock <ms>": every frame from now on lasts that long by the GUI's
// clock (a slow frame rate played without waiting); "frame-clock off" gives
// the system's clock back.
Outcome run_frame_clock(std::string_view arg) {
  Drive_State& d = GlobalDrive;
  float ms = 0;
  if (arg == "off") {
    d.frame_ns = 0;
    imgui_impl_raylib::set_clock(nullptr);
    return Outcome::Next;
  }
  if (!parse_number(arg, &ms) || ms <= 0) return fail("frame-clock <ms> or frame-clock off");
  // Milliseconds become nanoseconds, 16.5 giving 16500000, and each frame-clock line restarts the
  // clock at 1000000000 ns.
  d.frame_ns = int64_t(double(ms) * 1e6);
  d.clock_ns = 1000000000;
  imgui_impl_raylib::set_clock(drive_clock);
  return Outcome::Next;
}

// "key-repeat <delay ms> <interval ms>": how held keys repeat.
Outcome run_key_repeat(std::string_view arg) {
  const std::vector<std::string> f = fields_of(arg);
  float delay = 0, interval = 0;
  if (f.size() != 2 || !parse_number(f[0], &delay) || !parse_number(f[1], &interval) || delay <= 0 || interval <= 0)
    return fail("key-repeat <delay ms> <interval ms>");
  // The delays are given to the backend in seconds: "500 30" becomes 0.5 and 0.03.
  imgui_impl_raylib::set_key_repeat({delay / 1000.0f, interval / 1000.0f});
  return Outcome::Next;
}

// "window-input busy|idle|off": the window system's own keys, characters
// and mouse reach the GUI as they do without a script, the script's own
// input beside them, so that keys sent to the window (by "exec" of a program
// that sends them, say) go the whole way a keyboard's go. With "busy" the
// frames keep the script's rate; with "idle" they wait for the window's
// events as an editor left alone does. "off" leaves the GUI the script's
// input alone again.
Outcome run_window_input(std::string_view arg) {
  Drive_WindowInput mode;
  if (arg == "busy") mode = Drive_WindowInput::Busy;
  else if (arg == "idle") mode = Drive_WindowInput::Idle;
  else if (arg == "off") mode = Drive_WindowInput::Off;
  else return fail("window-input busy, idle or off");
  GlobalDrive.window_input = mode;
  // Only "off" turns the backend's input override on again; busy and idle both let the window's
  // input through.
  imgui_impl_raylib::input_override = mode == Drive_WindowInput::Off;
  return Outcome::Next;
}

// The expression is split from its time-out at the last " timeout="; tries counts the frames on
// which it did not hold, and a time-out that is no number counts as 0, so a single miss fails. An
// unknown query never holds here and ends as a time-out with an empty value.
Outcome run_wait_until(std::string_view arg) {
  Drive_State& d = GlobalDrive;
  std::string_view expr = arg;
  int timeout = 600;
  if (size_t at = arg.rfind(" timeout="); at != std::string_view::npos) {
    expr = Text_Trim(arg.substr(0, at));
    timeout = count_of(arg.substr(at + 9));
  }
  const Drive_Eval e = drive_eval(expr);
  if (e.holds) {
    drive_pass(Text_Format("%.*s (after %d frames)", int(expr.size()), expr.data(), d.tries));
    return Outcome::Next;
  }
  d.tries += 1;
  if (d.tries < timeout) return Outcome::Stay;
  return fail(Text_Format("timed out after %d frames; last value %s", timeout, drive_quote(e.value).c_str()));
}

// The first blank splits the target from its label, which may be empty; the callout is kept until
// the next screenshot is written.
Outcome run_annotate(EditorState* state, std::string_view arg) {
  const size_t blank = arg.find(' ');
  const std::string_view target = blank == std::string_view::npos ? arg : arg.substr(0, blank);
  const std::string_view label = blank == std::string_view::npos ? std::string_view() : Text_Trim(arg.substr(blank + 1));
  Drive_Rect rect;
  if (!drive_target_rect(state, target, &rect))
    return fail(Text_Format("annotate: target not found: %.*s", int(target.size()), target.data()));
  GlobalDrive.callouts.push_back(Drive_Callout{std::string(label), rect.min, rect.max});
  return Outcome::Next;
}

}  // namespace

// Time limit in milliseconds for each exec line.
int driveExecTimeoutMs = 120 * 1000;

namespace {

// Runs without a shell: the first field is the program and the rest its arguments, split at blanks
// with no "\s" replacement. The frame loop waits here until the program exits or the limit passes;
// on a time-out its whole process group is killed and then waited for without a limit. Exit 0
// passes, any other code fails.
Outcome run_exec(std::string_view arg) {
  const std::vector<std::string> f = fields_of(arg);
  tovek::process::SpawnOptions options;
  if (!f.empty()) options.program = f[0];
  options.args.assign(f.begin() + (f.empty() ? 0 : 1), f.end());
  options.pipe_stdin = options.pipe_stdout = false;
  options.new_process_group = true;  // a time-out ends what the program started too
  tovek::process::ChildProcess child;
  // Preset so that an empty exec line reports "no program given".
  std::string error = "no program given";
  if (f.empty() || !child.spawn(options, &error)) return fail("could not start: " + error);
  if (!child.wait(driveExecTimeoutMs)) {
    child.kill_group();
    child.wait(-1);
    return fail(Text_Format("exit code -1 (timed out after %g s)", driveExecTimeoutMs / 1000.0));
  }
  if (child.exit_code() != 0)
    return fail(Text_Format("exit code %d (exit status %d)", child.exit_code(), child.exit_code()));
  drive_pass("exec " + std::string(arg));
  return Outcome::Next;
}

// "window-size <w> <h>": resizes the editor's window and waits until the
// window has that size (at most 120 frames); the next line starts three
// frames later, when the panels have been laid out anew.
Outcome run_window_size(std::string_view arg) {
  Drive_State& d = GlobalDrive;
  const std::vector<std::string> f = fields_of(arg);
  // Exactly two fields are needed; anything else gives 0 and fails the 200 minimum.
  const int w = f.size() == 2 ? count_of(f[0]) : 0, h = f.size() == 2 ? count_of(f[1]) : 0;
  if (w < 200 || h < 200) return fail("window-size <width> <height> (200 or more each)");
  // SetWindowSize is called only in phase 0; later frames just compare the screen size and count
  // tries.
  if (d.phase == 0) {
    SetWindowSize(w, h);
    d.phase = 1;
  }
  if (GetScreenWidth() == w && GetScreenHeight() == h) {
    d.wait_frames = 3;
    return Outcome::Next;
  }
  d.tries += 1;
  if (d.tries < 120) return Outcome::Stay;
  return fail(Text_Format("the window stayed %dx%d", GetScreenWidth(), GetScreenHeight()));
}

// Phase 0 lifts every frame-rate limit (uncapped flag, vsync hint cleared, target FPS 0) and
// zeroes the bench totals; the line then stays until frameTiming.benchLeft reaches 0. The count is
// 300 by default and below 2 becomes 1; the second field labels the report line, "frame" by
// default. The cap goes back to 60 FPS at the end.
Outcome run_bench(std::string_view arg) {
  Drive_State& d = GlobalDrive;
  const std::vector<std::string> f = fields_of(arg);
  if (d.phase == 0) {
    int n = f.empty() ? 300 : count_of(f[0]);
    if (n < 2) n = 1;
    frameTiming.uncapped = true;
    if (IsWindowReady()) ClearWindowState(FLAG_VSYNC_HINT);
    SetTargetFPS(0);
    frameTiming.benchCount = 0;
    frameTiming.benchFrameMs = 0;
    for (double& ms : frameTiming.benchMs) ms = 0;
    for (int64_t& c : frameTiming.benchCounters) c = 0;
    frameTiming.benchLeft = n;
    d.phase = 1;
    return Outcome::Stay;
  }
  if (frameTiming.benchLeft > 0) return Outcome::Stay;
  const std::string line = FrameTiming_BenchReport(frameTiming, f.size() > 1 ? f[1] : "frame");
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  d.report.push_back("`" + line + "`");
  frameTiming.uncapped = false;
  SetTargetFPS(60);
  return Outcome::Next;
}

// Verbs match exactly and are case-sensitive; an unmatched verb fails the line.
Outcome run_command(EditorState* state, std::string_view verb, std::string_view arg) {
  Drive_State& d = GlobalDrive;
  if (verb == "click") return run_click(state, arg, 0, 2);
  if (verb == "rclick") return run_click(state, arg, 1, 2);
  if (verb == "dblclick") return run_click(state, arg, 0, 4);
  if (verb == "move" || verb == "hover") return run_move(state, arg);
  if (verb == "drag") return run_drag(state, arg);
  if (verb == "scroll") return run_scroll(state, arg);
  if (verb == "key") return run_key(arg);
  if (verb == "hold") return run_hold(arg);
  if (verb == "keyboard") return run_keyboard(arg);
  if (verb == "window-click") return run_window_click(state, arg);
  if (verb == "frame-clock") return run_frame_clock(arg);
  if (verb == "key-repeat") return run_key_repeat(arg);
  if (verb == "window-input") return run_window_input(arg);
  // Lets go of every key that hold pressed, in one frame.
  if (verb == "release") {
    for (ImGuiKey k : d.held) ImGui::GetIO().AddKeyEvent(k, false);
    d.held.clear();
    return next_after_frame();
  }
  if (verb == "type") {
    ImGui::GetIO().AddInputCharactersUTF8(blanks(arg).c_str());
    return next_after_frame();
  }
  // "wait 3" sets 2: drive_exec skips its next two calls and the following line runs on the third
  // frame after this one.
  if (verb == "wait") {
    const int n = count_of(arg);
    d.wait_frames = n >= 2 ? n - 1 : 0;
    return Outcome::Next;
  }
  if (verb == "wait-until") return run_wait_until(arg);
  // An unknown query fails with that error; a false check fails showing the quoted value that was
  // got.
  if (verb == "expect") {
    const Drive_Eval e = drive_eval(arg);
    if (!e.error.empty()) return fail(e.error);
    if (!e.holds) return fail("got " + drive_quote(e.value));
    drive_pass(arg);
    return Outcome::Next;
  }
  // Only names the shot: run_lines stops after this line so the capture in TestDrive_EndFrame sees
  // this frame.
  if (verb == "screenshot") {
    d.shot_name = arg.empty() ? "shot" : std::string(arg);
    return Outcome::Next;
  }
  if (verb == "annotate") return run_annotate(state, arg);
  if (verb == "exec") return run_exec(arg);
  // The target is placed without scrolling it into view; paths are added to driveDrop with "\s"
  // turned into blanks, and the next line waits two frames.
  if (verb == "drop-files") {
    const std::vector<std::string> f = fields_of(arg);
    if (f.size() < 2) return fail("drop-files <target> <path>...");
    ImVec2 p;
    if (!drive_target(state, f[0], &p)) return fail("target not found");
    move_mouse(p);
    driveDrop.pos = p;
    for (size_t i = 1; i < f.size(); ++i) driveDrop.paths.push_back(blanks(f[i]));
    d.wait_frames = 2;
    return Outcome::Next;
  }
  // Each line queues one answer; a line with no paths queues an empty answer.
  if (verb == "dialog-files") {
    std::vector<std::string> answer;
    for (const std::string& path : fields_of(arg)) answer.push_back(blanks(path));
    driveDialogAnswers.push_back(std::move(answer));
    return Outcome::Next;
  }
  // Replaces the extra game arguments as a whole; an empty line clears them.
  if (verb == "game-args") {
    state->gameExtraArgs = fields_of(arg);
    return Outcome::Next;
  }
  // An id that is not known and an action that does not run fail with different messages.
  if (verb == "command") {
    const std::string id(arg);
    if (!Action_Find(id)) return fail("no action " + drive_quote(id));
    if (!Action_Run(state, id)) return fail("action " + drive_quote(id) + " is disabled");
    return Outcome::Next;
  }
  if (verb == "window-size") return run_window_size(arg);
  if (verb == "crash-rescan") {
    if (driveCrashRescan) driveCrashRescan();
    return Outcome::Next;
  }
  if (verb == "bench") return run_bench(arg);
  if (verb == "log") {
    std::printf("[DRIVE] %.*s\n", int(arg.size()), arg.data());
    std::fflush(stdout);
    d.report.push_back("**" + std::string(arg) + "**");
    return Outcome::Next;
  }
  // Moving past the last line lets run_lines finish the run on its next pass; no later line runs.
  if (verb == "quit") {
    d.line = int(d.lines.size());
    return Outcome::Next;
  }
  return fail("unknown command " + drive_quote(verb));
}

// Runs lines from `line` until one stays, waits or asks for a screenshot, or
// the script ends.
void run_lines(EditorState* state) {
  // At the end, the system clock is given back if frame-clock was on and the run is finished.
  // Blank and "#" lines are skipped; the verb runs up to the first blank and the argument is
  // trimmed. Phase and tries are reset only when a line moves on, which is why multi-frame
  // commands keep their progress in them.
  Drive_State& d = GlobalDrive;
  while (true) {
    if (d.line >= int(d.lines.size())) {
      if (d.frame_ns > 0) imgui_impl_raylib::set_clock(nullptr);
      drive_finish();
      return;
    }
    const std::string text = d.lines[size_t(d.line)];
    if (text.empty() || text[0] == '#') {
      d.line += 1;
      continue;
    }
    const size_t blank = text.find(' ');
    const std::string_view verb = std::string_view(text).substr(0, blank);
    const std::string_view arg = blank == std::string::npos ? std::string_view() : Text_Trim(std::string_view(text).substr(blank + 1));
    if (run_command(state, verb, arg) == Outcome::Stay) return;
    d.line += 1;
    d.phase = 0;
    d.tries = 0;
    if (d.wait_frames >= 1 || !d.shot_name.empty()) return;
  }
}

}  // namespace

// Each line loses a trailing carriage return and surrounding blanks, then $SHOTS, $PROJECT and
// $CRASHDIR are replaced, in that order. "a\n" gives {"a"} and "a\n\n" gives {"a",""}; an empty
// text gives one empty line, which run_lines skips.
std::vector<std::string> Drive_SplitScript(std::string_view text, std::string_view shots, std::string_view project,
                                           std::string_view crashDir) {
  std::vector<std::string> lines;
  for (std::string_view raw : split(text, '\n')) {
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string line(Text_Trim(raw));
    replace_all(&line, "$SHOTS", shots);
    replace_all(&line, "$PROJECT", project);
    replace_all(&line, "$CRASHDIR", crashDir);
    lines.push_back(std::move(line));
  }
  // A final line feed ends the last line rather than starting an empty one.
  if (!lines.empty() && lines.back().empty() && !text.empty() && text.back() == '\n') lines.pop_back();
  return lines;
}

void TestDrive_Start(std::string scriptPath, std::string shotsDir, std::vector<std::string> lines) {
  Drive_State& d = GlobalDrive;
  Drive_Activate();
  d.script_path = std::move(scriptPath);
  d.shots_dir = std::move(shotsDir);
  d.lines = std::move(lines);
  // The pointer starts off the window so nothing is hovered until the script moves it.
  d.mouse = ImVec2(-100, -100);
  std::printf("[DRIVE] %s  (screenshots -> %s)\n", d.script_path.c_str(), d.shots_dir.c_str());
  std::fflush(stdout);
}

// Does nothing without --drive and exits with status 2 when the script cannot be read. Screenshots
// go by default to editor_screenshots/drive/<script stem>, so "tests/menu.drive" uses
// editor_screenshots/drive/menu; the directory is created and made absolute where that works, with
// errors ignored.
void TestDrive_Init(const Editor_Args& args) {
  const char* script = args.value("--drive");
  if (!script) return;
  std::string text;
  if (!File_ReadAll(script, &text)) {
    std::fprintf(stderr, "[DRIVE] cannot read script: %s\n", script);
    std::exit(2);
  }
  std::string shots;
  if (const char* given = args.value("--shots")) shots = given;
  else shots = "editor_screenshots/drive/" + std::filesystem::path(script).stem().string();
  std::error_code ec;
  std::filesystem::create_directories(shots, ec);
  if (std::filesystem::path abs = std::filesystem::absolute(shots, ec); !ec) shots = Path_Clean(abs.string());
  const char* project = args.value("--project");
  std::vector<std::string> lines = Drive_SplitScript(text, shots, project ? project : "assets/demo_project", Crash_Dir());
  TestDrive_Start(script, shots, std::move(lines));
  // Only the script's input reaches the GUI, and with no ini file ImGui neither loads nor saves a
  // window layout, so every run starts from the same layout.
  imgui_impl_raylib::input_override = true;
  ImGui::GetIO().IniFilename = nullptr;
}

// Exactly one comma, blanks allowed around each number: "3, 4" reads, "3,4,5" and "3" do not, and
// *out is left alone on failure.
bool parse_vec2(std::string_view text, ImVec2* out) {
  const std::vector<std::string_view> parts = split(text, ',');
  ImVec2 v;
  if (parts.size() != 2 || !parse_number(parts[0], &v.x) || !parse_number(parts[1], &v.y)) return false;
  *out = v;
  return true;
}

// Lower-cased, then every part but the last must be a modifier and the last a key name:
// "Ctrl+Shift+Z" gives ctrl, shift and z, while "ctrl+" and "+" fail because of an empty part.
bool parse_chord(std::string_view text, Drive_Chord* out) {
  const std::string lower = Text_Lower(text);
  const std::vector<std::string_view> parts = split(lower, '+');
  Drive_Chord chord;
  for (size_t i = 0; i + 1 < parts.size(); ++i)
    if (!modifier_keys(parts[i], &chord.mods)) return false;
  chord.key = key_named(parts.back());
  if (chord.key == ImGuiKey_None) return false;
  *out = std::move(chord);
  return true;
}

std::string drive_quote(std::string_view text) {
  std::string out;
  Json_String(&out, text);
  return out;
}

// The first operator in the list that occurs anywhere in the text is used, at its first
// occurrence; the query is on its left and the expected value on its right. With no operator the
// whole text is the query.
Drive_Eval drive_eval(std::string_view expression) {
  std::string e(Text_Trim(expression));
  // A trailing " ==" or " !=" gets a blank so that it matches and compares against an empty value:
  // "selection ==" holds when the answer is empty.
  if (e.size() >= 3 && (e.ends_with(" ==") || e.ends_with(" !="))) e.push_back(' ');
  static const char* const ops[] = {" !contains ", " contains ", " == ", " != ", " ~= ", " >= ", " <= "};
  std::string_view op, query = e, expected;
  for (const char* candidate : ops) {
    const size_t at = e.find(candidate);
    if (at == std::string::npos) continue;
    op = Text_Trim(candidate);
    query = Text_Trim(std::string_view(e).substr(0, at));
    expected = Text_Trim(std::string_view(e).substr(at + std::strlen(candidate)));
    break;
  }
  Drive_Eval result;
  const Drive_Answer answer = Drive_Query(query);
  if (!answer.handled) {
    result.error = "unknown query " + drive_quote(query);
    return result;
  }
  result.value = answer.text;
  const std::string want = unescape_expected(expected);
  const std::string& got = result.value;
  // With no operator, the answer must be exactly "true".
  if (op.empty()) result.holds = got == "true";
  else if (op == "==") result.holds = got == want;
  else if (op == "!=") result.holds = got != want;
  else if (op == "contains") result.holds = got.find(want) != std::string::npos;
  else if (op == "!contains") result.holds = got.find(want) == std::string::npos;
  else if (op == "~=") {
    // Both sides are split at commas and need the same count, each number within 0.5 of its
    // partner: "12.0,-3.5" ~= "12.3,-3.9" holds.
    const std::vector<std::string_view> a = split(got, ','), b = split(want, ',');
    result.holds = a.size() == b.size();
    for (size_t i = 0; result.holds && i < a.size(); ++i) {
      float x = 0, y = 0;
      result.holds = parse_number(a[i], &x) && parse_number(b[i], &y) && std::fabs(x - y) <= 0.5f;
    }
  } else {
    // The >= and <= operators compare numbers; a side that is no number makes the check fail.
    float x = 0, y = 0;
    result.holds = parse_number(got, &x) && parse_number(want, &y) && (op == ">=" ? x >= y : x <= y);
  }
  return result;
}

// Targets are "@node:path", "@world:x,y" and "@code:line,col", any other "@name" as the centre of
// a registered rect, and otherwise a plain x,y screen point. The first two take their offset at
// the last "+" by split_offset, while "@name" splits at the first "+" and ignores an offset that
// does not read.
bool drive_target(EditorState* state, std::string_view target, ImVec2* point) {
  std::string_view body;
  ImVec2 offset;
  if (drive_starts_with(target, "@node:")) {
    split_offset(target.substr(6), &body, &offset);
    const Node* node = drive_find_node(state, body);
    if (!node) return false;
    const ImVec2 p = world_to_screen(state, ImVec2(node->globalPosition.x, node->globalPosition.y));
    *point = ImVec2(p.x + offset.x, p.y + offset.y);
    return true;
  }
  if (drive_starts_with(target, "@world:")) {
    split_offset(target.substr(7), &body, &offset);
    ImVec2 world;
    if (!parse_vec2(body, &world)) return false;
    const ImVec2 p = world_to_screen(state, world);
    *point = ImVec2(p.x + offset.x, p.y + offset.y);
    return true;
  }
  if (drive_starts_with(target, "@code:")) {
    // "<line>,<column>" of the active script, both from 1: the left edge of
    // that column, half a row down.
    ImVec2 at;
    Code_Doc* doc = Code_ActiveDoc();
    if (!doc || !parse_vec2(target.substr(6), &at) || at.x < 1 || at.y < 1) return false;
    // The first number is the line and the second the column, both made zero-based: "@code:3,1" is
    // line index 2, column 0.
    const Code_Point p = code_screen_pos(doc, int64_t(at.x) - 1, int64_t(at.y) - 1);
    *point = ImVec2(p.x + 1, p.y + GlobalCode.line_h * 0.5f);
    return true;
  }
  if (drive_starts_with(target, "@")) {
    const std::string_view rest = target.substr(1);
    const size_t plus = rest.find('+');
    if (plus != std::string_view::npos && !parse_vec2(rest.substr(plus + 1), &offset)) offset = ImVec2(0, 0);
    const Drive_Rect* r = Drive_Find(rest.substr(0, plus));
    if (!r) return false;
    *point = ImVec2((r->min.x + r->max.x) * 0.5f + offset.x, (r->min.y + r->max.y) * 0.5f + offset.y);
    return true;
  }
  return parse_vec2(target, point);
}

// A named rect is used as it is; any other target becomes a 56-pixel square around its point, so
// (100,100) gives (72,72) to (128,128).
bool drive_target_rect(EditorState* state, std::string_view target, Drive_Rect* rect) {
  if (drive_starts_with(target, "@") && !drive_starts_with(target, "@node:") && !drive_starts_with(target, "@world:") &&
      !drive_starts_with(target, "@code:")) {
    const Drive_Rect* r = Drive_Find(target.substr(1));
    if (!r) return false;
    *rect = *r;
    return true;
  }
  ImVec2 p;
  if (!drive_target(state, target, &p)) return false;
  *rect = Drive_Rect{};
  rect->min = ImVec2(p.x - 28, p.y - 28);
  rect->max = ImVec2(p.x + 28, p.y + 28);
  return true;
}

// Only "@name" targets are looked after here; the other forms go at once. A name not yet
// registered is waited for while tries stays below 10, then reported as not found.
Drive_View drive_scroll_into_view(std::string_view target) {
  if (!drive_starts_with(target, "@") || drive_starts_with(target, "@node:") || drive_starts_with(target, "@world:") ||
      drive_starts_with(target, "@code:"))
    return Drive_View::Go;
  Drive_State& d = GlobalDrive;
  const std::string_view rest = target.substr(1);
  const Drive_Rect* r = Drive_Find(rest.substr(0, rest.find('+')));
  if (!r) {
    d.tries += 1;
    return d.tries < 10 ? Drive_View::Scrolling : Drive_View::NotFound;
  }
  if (r->pan && r->has_clip) {
    // The point aimed at (the target's centre plus the offset) is panned to
    // the middle of the view when it lies outside it.
    ImVec2 offset(0, 0);
    if (const size_t plus = rest.find('+'); plus != std::string_view::npos && !parse_vec2(rest.substr(plus + 1), &offset))
      offset = ImVec2(0, 0);
    const ImVec2 p((r->min.x + r->max.x) * 0.5f + offset.x, (r->min.y + r->max.y) * 0.5f + offset.y);
    // The point must lie at least 4 pixels inside the clip; after 120 tries the command goes on
    // wherever it lies.
    const float margin = 4;
    if (p.x >= r->clip_min.x + margin && p.x < r->clip_max.x - margin && p.y >= r->clip_min.y + margin &&
        p.y < r->clip_max.y - margin)
      return Drive_View::Go;
    d.tries += 1;
    if (d.tries > 120) return Drive_View::Go;
    // Pans by the distance from the point to the clip's centre: clip (0,0) to (400,300) and point
    // (500,50) pan by (-300,100).
    r->pan((r->clip_min.x + r->clip_max.x) * 0.5f - p.x, (r->clip_min.y + r->clip_max.y) * 0.5f - p.y);
    return Drive_View::Scrolling;
  }
  if (!r->has_clip || r->no_scroll) return Drive_View::Go;
  // A target taller than most of its view is clicked as it lies; in a
  // child's view (a part of a scrolled region, maybe small) only while its
  // middle shows.
  const float middle = (r->min.y + r->max.y) * 0.5f;
  if (r->max.y - r->min.y > 0.6f * (r->clip_max.y - r->clip_min.y) &&
      (!r->inner || (middle >= r->clip_min.y && middle <= r->clip_max.y)))
    return Drive_View::Go;
  // A top-level window's title bar covers the top of its rect.
  const bool above = r->min.y < r->clip_min.y + (r->inner ? 0 : 20);
  const bool below = r->max.y > r->clip_max.y - 2;
  if (!above && !below) return Drive_View::Go;
  d.tries += 1;
  if (d.tries > 120) return Drive_View::Go;
  // The target's window and the windows around it scroll just enough to show
  // it, as its keyboard focus would; one that cannot be found is scrolled
  // with the wheel over its view.
  if (ImGuiWindow* window = r->window ? ImGui::FindWindowByID(r->window) : nullptr) {
    ImGui::ScrollToRectEx(window, ImRect(r->min, r->max), ImGuiScrollFlags_KeepVisibleEdgeY);
    return Drive_View::Scrolling;
  }
  // Without a window to scroll, the pointer goes to the middle of the view and the wheel turns one
  // notch, up for a target above and down for one below.
  move_mouse(ImVec2((r->clip_min.x + r->clip_max.x) * 0.5f, (r->clip_min.y + r->clip_max.y) * 0.5f));
  ImGui::GetIO().AddMouseWheelEvent(0, above ? 1.0f : -1.0f);
  return Drive_View::Scrolling;
}

// Returns true only once the script has finished. Each call counts a frame, advances the scripted
// clock, releases keys pressed by key lines and sends the pointer again while window input is off;
// no line runs before the eighth call.
bool drive_exec(EditorState* state) {
  Drive_State& d = GlobalDrive;
  if (!d.active) return false;
  ImGuiIO& io = ImGui::GetIO();
  d.frames += 1;
  d.clock_ns += d.frame_ns;  // read by the next frame
  for (ImGuiKey k : d.release_next) io.AddKeyEvent(k, false);
  d.release_next.clear();
  // (With the window's own input the pointer is the window's.)
  if (d.window_input == Drive_WindowInput::Off) io.AddMousePosEvent(d.mouse.x, d.mouse.y);
  if (d.finished) return true;
  // Frames asked for by a line are used up here one per call, before run_lines runs again.
  if (d.wait_frames > 0) {
    d.wait_frames -= 1;
    return false;
  }
  if (d.frames < 8) return false;
  run_lines(state);
  return false;
}
