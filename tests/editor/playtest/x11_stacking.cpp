// x11_stacking <upper> <lower>: waits until a shown window of <upper> lies
// above every shown window of <lower> on the X server, each of them "editor"
// (the process that runs this program: the driven editor's "exec") or
// "game" (a process that editor started). Windows of any other process, a
// test's running beside on the same server, are not looked at. Exits with 0
// once the order holds, 1 when it still does not after a minute (or either
// shows no window then), 2 on a usage error or without a display. Run by driven tests to see which window
// is in front: the other process raises its window in its own time, so the
// order is waited for, not read once.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/player/x11_window.h"

namespace {

constexpr int WAIT_MS = 60'000;

// The parent of process `pid`; 0 when it cannot be read.
long parent_of(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // "pid (name) state ppid ...": the name may hold blanks and parentheses.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 1));
  std::string state;
  long parent = 0;
  rest >> state >> parent;
  return parent;
}

bool belongs(const X11_Shown& window, std::string_view who, long editor) {
  if (window.pid <= 0) return false;
  return who == "editor" ? window.pid == editor : parent_of(window.pid) == editor;
}

// Where the topmost window of `who` lies, counted from the bottom; -1 when
// it shows none.
int topmost(const std::vector<X11_Shown>& windows, std::string_view who, long editor) {
  int at = -1;
  for (size_t i = 0; i < windows.size(); ++i)
    if (belongs(windows[i], who, editor)) at = int(i);
  return at;
}

}  // namespace

int main(int argc, char** argv) {
  const auto known = [](std::string_view who) { return who == "editor" || who == "game"; };
  if (argc != 3 || !known(argv[1]) || !known(argv[2]) || std::string_view(argv[1]) == argv[2]) {
    std::fprintf(stderr, "usage: x11_stacking <upper> <lower>, each editor or game\n");
    return 2;
  }
  const long editor = long(getppid());
  X11_Session* session = X11_Open();
  if (session == nullptr) return 2;
  X11_WatchWindows(session);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
  int upper = -1, lower = -1;
  bool holds = false;
  while (true) {
    const std::vector<X11_Shown> windows = X11_ShownWindows(session);  // bottom first
    upper = topmost(windows, argv[1], editor);
    lower = topmost(windows, argv[2], editor);
    holds = upper >= 0 && lower >= 0 && upper > lower;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (holds || left.count() <= 0 || !X11_AwaitChange(session, int(left.count()))) break;
  }
  X11_Close(session);
  std::printf("x11_stacking: %s at %d, %s at %d\n", argv[1], upper, argv[2], lower);
  return holds ? 0 : 1;
}
