// The window system's keyboard repeat, read from the X server. Xlib's names
// meet raylib's, so this file includes no raylib header (and is compiled on
// its own).

#include "editor/lib/imgui/imgui_impl_raylib.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/XKBlib.h>

namespace imgui_impl_raylib {

bool system_key_repeat(Key_Repeat* out) {
  if (glfwGetPlatform() != GLFW_PLATFORM_X11) return false;
  Display* display = glfwGetX11Display();
  unsigned delay_ms = 0, interval_ms = 0;
  if (display == nullptr || !XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay_ms, &interval_ms)) return false;
  if (delay_ms == 0 || interval_ms == 0) return false;
  out->delay = float(delay_ms) / 1000.0f;
  out->interval = float(interval_ms) / 1000.0f;
  return true;
}

}  // namespace imgui_impl_raylib
