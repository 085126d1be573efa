// x11_stacking <upper> <lower>: exits with 0 when a shown top-level window
// whose title begins with <upper> lies above one whose title begins with
// <lower> on the X server, 1 when it lies below, 2 when either is not shown
// (or there is no display). Run by driven tests to see which window is in
// front.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x11_stacking <upper title> <lower title>\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  int upper = -1, lower = -1;
  // The children come bottom first.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      char* name = nullptr;
      if (!XFetchName(display, children[i], &name) || name == nullptr) continue;
      const std::string title = name;
      XFree(name);
      if (title.starts_with(argv[1])) upper = int(i);
      else if (title.starts_with(argv[2])) lower = int(i);
    }
  }
  if (children) XFree(children);
  XCloseDisplay(display);
  std::printf("x11_stacking: %s at %d, %s at %d\n", argv[1], upper, argv[2], lower);
  if (upper < 0 || lower < 0) return 2;
  return upper > lower ? 0 : 1;
}
