// x11_keys [<key>...]: presses ("+Name") and releases ("-Name") keys, named as
// X names their key symbols ("Control_L", "z", "Return"), through the X
// server's test extension, as a keyboard would: the server makes real key
// events of them, with its own time and modifier state, for the window that
// has the keyboard focus. That is first made the shown window of the
// process that runs this program (the driven editor's "exec"), unless it
// has the focus already (without keys, that is all it does). Windows of any other process, a test's running
// beside on the same server, are not looked at. Exits with 0 once the
// server has taken every key, 1 when the window or a key cannot be found, 2
// on a usage error, without a display or without the extension.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/player/x11_window.h"

namespace {

struct Press {
  KeyCode code = 0;
  bool down = false;
};

}  // namespace

int main(int argc, char** argv) {
  X11_Session* session = X11_Open();
  if (session == nullptr) {
    std::fprintf(stderr, "x11_keys: no display\n");
    return 2;
  }
  // A connection of its own for the test extension (the session keeps its
  // connection to itself).
  Display* display = XOpenDisplay(nullptr);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (display == nullptr || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "x11_keys: the X server has no test extension\n");
    return 2;
  }
  std::vector<Press> presses;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() < 2 || (arg[0] != '+' && arg[0] != '-')) {
      std::fprintf(stderr, "usage: x11_keys [+Key|-Key]... (got %s)\n", arg.c_str());
      return 2;
    }
    const KeySym symbol = XStringToKeysym(arg.c_str() + 1);
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code == 0) {
      std::fprintf(stderr, "x11_keys: no key %s\n", arg.c_str() + 1);
      return 1;
    }
    presses.push_back({code, arg[0] == '+'});
  }
  Window window = 0;
  const long parent = long(getppid());
  for (const X11_Shown& shown : X11_ShownWindows(session))
    if (shown.pid == parent) window = shown.window;
  X11_Close(session);
  if (window == 0) {
    std::fprintf(stderr, "x11_keys: process %ld shows no window\n", parent);
    return 1;
  }
  // Moving the focus would tell the window it lost it, and the window
  // system lets go of its held keys then.
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus != window) XSetInputFocus(display, window, RevertToParent, CurrentTime);
  for (const Press& p : presses) XTestFakeKeyEvent(display, p.code, p.down ? True : False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
