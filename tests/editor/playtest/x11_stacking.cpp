// x11_stacking <upper> <lower>: exits with 0 when a shown top-level window
// whose title begins with <upper> lies above one whose title begins with
// <lower> on the X server, 1 when it lies below, 2 when either is not shown
// (or there is no display). Run by driven tests to see which window is in
// front.

#include <cstdio>
#include <string>
#include <vector>

#include "tests/player/x11_window.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x11_stacking <upper title> <lower title>\n");
    return 2;
  }
  X11_Session* session = X11_Open();
  if (session == nullptr) return 2;
  const std::vector<std::string> titles = X11_ShownTitles(session);  // bottom first
  X11_Close(session);
  int upper = -1, lower = -1;
  for (size_t i = 0; i < titles.size(); ++i) {
    if (titles[i].starts_with(argv[1])) upper = int(i);
    else if (titles[i].starts_with(argv[2])) lower = int(i);
  }
  std::printf("x11_stacking: %s at %d, %s at %d\n", argv[1], upper, argv[2], lower);
  if (upper < 0 || lower < 0) return 2;
  return upper > lower ? 0 : 1;
}
