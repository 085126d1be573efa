#pragma once
// A test's hold on windows of other processes on the X server: find one by
// its title, list the shown ones in stacking order (with the process of
// each), wait for them to change, resize one, move the pointer into it, press
// keys in it, ask it to close and read its pixels. Kept apart from raylib's names, which
// Xlib's would meet.

#include <cstdint>
#include <string>
#include <vector>

struct X11_Session;

// Nil when there is no display.
X11_Session* X11_Open();
void X11_Close(X11_Session* session);
// A top-level window with that title; 0 when none.
unsigned long X11_FindWindow(X11_Session* session, const std::string& title);
// The titles of the shown top-level windows, bottom of the stacking order
// first.
std::vector<std::string> X11_ShownTitles(X11_Session* session);
// A shown top-level window: its title and the process that made it (its
// _NET_WM_PID, 0 when it does not tell).
struct X11_Shown {
  std::string title;
  long pid = 0;
  unsigned long window = 0;
};
// The shown top-level windows, bottom of the stacking order first.
std::vector<X11_Shown> X11_ShownWindows(X11_Session* session);
// From now on X11_AwaitChange sees the changes to the top-level windows:
// call it before looking at them, so that no change is missed between.
void X11_WatchWindows(X11_Session* session);
// Until `timeout_ms` have passed: waits for the next change to the top-level
// windows (one shown, hidden, moved or restacked); false when none came.
bool X11_AwaitChange(X11_Session* session, int timeout_ms);
void X11_Resize(X11_Session* session, unsigned long window, int width, int height);
void X11_MovePointer(X11_Session* session, unsigned long window, int x, int y);
// Sends a key press or release to the window, the key named as X names its
// key symbols ("Escape", "p"); false for a name the server has no key for.
bool X11_SendKey(X11_Session* session, unsigned long window, const std::string& key, bool press);
// Asks the window to close, as a window manager's close button does.
void X11_RequestClose(X11_Session* session, unsigned long window);
// The window's pixels, row by row, as 0xRRGGBB; false when they cannot be read.
bool X11_Pixels(X11_Session* session, unsigned long window, int width, int height, std::vector<uint32_t>* pixels);
