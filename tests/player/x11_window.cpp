/*
 * Wraps one Xlib display connection in a session so that tests can find, inspect and drive the
 * top-level windows of other processes. An anonymous helper walks the root window's children from
 * XQueryTree and hands each titled one to a visitor; finding a window and listing the shown ones
 * both go through it. X11_WatchWindows selects substructure events on the root so that a later
 * X11_AwaitChange can drain the event queue and report whether a window was mapped, unmapped,
 * moved, restacked, reparented or destroyed. The calls that select input, resize, warp the pointer
 * or send events end with XSync, so the server has handled the request before they return.
 */
#include "tests/player/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>

// The connection is owned by the session: X11_Open makes it and X11_Close closes it.
struct X11_Session {
  Display* display = nullptr;
};

// Null when XOpenDisplay fails. Callers must check it, since the other functions dereference the
// session without a check.
X11_Session* X11_Open() {
  Display* display = XOpenDisplay(nullptr);
  return display ? new X11_Session{display} : nullptr;
}

// Accepts null. The connection is closed before the wrapper that holds it is freed.
void X11_Close(X11_Session* session) {
  if (!session) return;
  XCloseDisplay(session->display);
  delete session;
}

namespace {

// Hands each top-level window that has a title to `visit(window, title)`,
// bottom of the stacking order first, until it returns true.
template <class Visit>
void each_top_level(Display* display, Visit visit) {
  // XQueryTree lists the root's children bottom of the stacking order first. The returned root and
  // parent are not used.
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return;
  bool done = false;
  for (unsigned i = 0; i < count && !done; ++i) {
    char* name = nullptr;
    // Windows without a WM_NAME are skipped and never reach `visit`. The fetched name belongs to
    // Xlib and is freed with XFree once it has been copied.
    if (XFetchName(display, children[i], &name) && name) {
      done = visit(children[i], std::string(name));
      XFree(name);
    }
  }
  // `children` can be null when there are no children, hence the check before freeing.
  if (children) XFree(children);
}

}  // namespace

// The first window whose title matches, in bottom-to-top order. The visitor returns true to stop
// the walk. Whether the window is mapped is not checked, and 0 stands for none.
unsigned long X11_FindWindow(X11_Session* session, const std::string& title) {
  Window found = 0;
  each_top_level(session->display, [&](Window window, const std::string& name) {
    if (name == title) found = window;
    return found != 0;
  });
  return found;
}

std::vector<std::string> X11_ShownTitles(X11_Session* session) {
  std::vector<std::string> titles;
  for (X11_Shown& shown : X11_ShownWindows(session)) titles.push_back(std::move(shown.title));
  return titles;
}

// _NET_WM_PID is interned on each call. With only_if_exists False the atom is created if the
// server lacks it.
std::vector<X11_Shown> X11_ShownWindows(X11_Session* session) {
  Display* display = session->display;
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  std::vector<X11_Shown> shown;
  each_top_level(display, [&](Window window, const std::string& name) {
    XWindowAttributes attributes;
    // Unmapped or unviewable windows are left out. Returning false keeps the walk going.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
    X11_Shown entry{name, 0, window};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for one CARDINAL item. Xlib hands 32-bit format data back as longs, hence the long
    // read. `pid` stays 0 when the property is missing or has another type, format or count.
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      if (type == XA_CARDINAL && format == 32 && count == 1) entry.pid = *reinterpret_cast<long*>(data);
      XFree(data);
    }
    shown.push_back(std::move(entry));
    // Never stops early, so every titled top-level window is looked at.
    return false;
  });
  return shown;
}

void X11_WatchWindows(X11_Session* session) {
  // SubstructureNotifyMask on the root brings the Configure, Map, Unmap, Destroy, Reparent and
  // Circulate notices of its children. XSync puts the selection in effect before the caller
  // inspects any window.
  XSelectInput(session->display, DefaultRootWindow(session->display), SubstructureNotifyMask);
  XSync(session->display, False);
}

bool X11_AwaitChange(X11_Session* session, int timeout_ms) {
  Display* display = session->display;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    bool changed = false;
    // Drains every queued event before deciding. All changes queued since the last call count as
    // one, and events of other types are consumed and dropped.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      changed = changed || event.type == ConfigureNotify || event.type == MapNotify || event.type == UnmapNotify ||
                event.type == DestroyNotify || event.type == ReparentNotify || event.type == CirculateNotify;
    }
    if (changed) return true;
    // The time left is recomputed on each pass. With a 500 ms timeout and 120 ms already spent,
    // the next poll waits 380 ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    // Wakes when the connection has bytes; XPending reads them on the next pass. A wake-up that
    // brings only other events loops again.
    poll(&p, 1, int(left.count()));
  }
}

void X11_Resize(X11_Session* session, unsigned long window, int width, int height) {
  XResizeWindow(session->display, window, unsigned(width), unsigned(height));
  XSync(session->display, False);
}

void X11_MovePointer(X11_Session* session, unsigned long window, int x, int y) {
  // With a source window of 0, the pointer moves unconditionally to (x, y) in the window's
  // coordinates.
  XWarpPointer(session->display, 0, window, 0, 0, 0, 0, x, y);
  XSync(session->display, False);
}

bool X11_SendKey(X11_Session* session, unsigned long window, const std::string& key, bool press) {
  Display* display = session->display;
  // An unknown keysym name, or a keysym with no keycode in the server's current keyboard mapping,
  // gives false before anything is sent.
  const KeySym symbol = XStringToKeysym(key.c_str());
  const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
  if (code == 0) return false;
  XKeyEvent event{};
  event.type = press ? KeyPress : KeyRelease;
  event.display = display;
  event.window = window;
  event.root = DefaultRootWindow(display);
  event.subwindow = None;
  event.time = CurrentTime;
  event.same_screen = True;
  event.keycode = code;
  XEvent any{};
  any.xkey = event;
  const bool sent = XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask, &any) != 0;
  XSync(display, False);
  return sent;
}

void X11_RequestClose(X11_Session* session, unsigned long window) {
  Display* display = session->display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW in data.l[0] is the standard X request
  // to close. With NoEventMask the event goes to the client that created the window.
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

bool X11_Pixels(X11_Session* session, unsigned long window, int width, int height, std::vector<uint32_t>* pixels) {
  // Reads the rectangle at the window's origin. A null image means the server gave none, and
  // `pixels` is left untouched.
  XImage* image = XGetImage(session->display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return false;
  pixels->resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) (*pixels)[size_t(y) * size_t(width) + size_t(x)] = uint32_t(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return true;
}
