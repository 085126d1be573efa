#pragma once
// The editor's GUI backend: hands raylib's input and window state to Dear
// ImGui every frame and draws ImGui's draw data through rlgl. ImGui 1.92 is
// used with the classic font atlas (the backend does not claim
// RendererHasTextures): the atlas is uploaded once as an RGBA texture.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <imgui.h>

namespace imgui_impl_raylib {

// Set while a test script drives the editor: real keys, characters and mouse
// are dropped so only synthetic input reaches the GUI (the driver's own, and
// the keys it queues with queue_key and queue_char).
extern bool input_override;
// Whether the last new_frame handed the GUI any input from the window (a
// button, key, character, wheel or pointer move).
extern bool input_seen;

// The one place the display size and framebuffer scale are worked out: the
// monitor's size in fullscreen, else the screen size; the scale is raylib's
// window DPI scale.
struct Display_Metrics {
  float width = 0;
  float height = 0;
  float scale_x = 1;
  float scale_y = 1;
};
Display_Metrics display_metrics();

// Raylib key code -> ImGui key (105 entries once setup_keymap ran).
ImGuiKey map_key(int raylib_key);
size_t keymap_size();
void setup_keymap();

// Starts the backend on the current ImGui context (the window is open):
// key map, cursor map, backend name, clipboard hooks and the font atlas.
void init();
// Uploads the font atlas as an RGBA texture (an earlier one is unloaded).
void build_font_atlas();
// Hands one key event (raylib/GLFW key code) to the GUI in its place in the
// input: the key itself and, for Ctrl, Shift, Alt and Super, the modifier
// when the key changes it (a modifier held on both sides is one modifier).
void send_key(int raylib_key, bool down);
// Queues a key event, or a typed character, as the window system delivers
// them: in order with the window's own events, handed to the GUI by the next
// new_frame; raylib's own key state follows them as it follows the window's.
// A test driver presses keys this way, as a keyboard would.
void queue_key(int raylib_key, bool down);
void queue_char(unsigned codepoint);
// Queues a mouse button (0 left, 1 right, 2 middle) going down or up with the
// pointer at (x, y), in order with the keys.
void queue_mouse_button(int button, bool down, float x, float y);

// The clock that the GUI's frame time, and so how long a key has been held,
// is measured on: monotonic nanoseconds. nullptr restores the system's;
// tests set their own to play slow frames.
void set_clock(int64_t (*now_ns)());

// How a held key repeats: the delay before the first repeat and the time
// between repeats, in seconds. init() takes the window system's keyboard
// settings; a held key repeats at most once a frame, when a repeat falls
// due by the clock.
struct Key_Repeat {
  float delay = 0.5f;
  float interval = 1.0f / 30.0f;
};
void set_key_repeat(Key_Repeat repeat);
Key_Repeat key_repeat();
// The window system's keyboard repeat (the X server's auto-repeat delay and
// rate); false when it cannot tell.
bool system_key_repeat(Key_Repeat* out);

// Input hand-off for this frame; call before ImGui::NewFrame.
void new_frame();
// Draws the rendered GUI (call between BeginDrawing and EndDrawing).
void render_draw_data(ImDrawData* draw_data);
// Releases the atlas texture and the vertex buffers.
void shutdown();

// Scissor from a clip rectangle in GUI coordinates.
void enable_scissor(float x, float y, float width, float height);
// The scissor box enable_scissor sets: x, y (from the bottom), width, height.
void scissor_box(float x, float y, float width, float height, int out[4]);
// Binds the current buffer slot and raylib's default shader for GUI triangles.
void gpu_rebind();

// Clipboard hooks of ImGuiPlatformIO (user data ignored).
const char* get_clip_text_callback(ImGuiContext* ctx);
void set_clip_text_callback(ImGuiContext* ctx, const char* text);

// The backend's vertex-buffer state, for the drawing tests and benchmarks.
struct Gpu_Slot {
  unsigned vao = 0;
  unsigned vbo = 0;
  unsigned ibo = 0;
  size_t vbo_capacity = 0;
  size_t ibo_capacity = 0;
};
struct Gpu_State {
  Gpu_Slot slots[3];
  int current = 0;
  bool fallback = false;
};
extern Gpu_State gpu;
// Forces the immediate-mode path (tests and benchmarks compare both).
void set_fallback(bool on);

}  // namespace imgui_impl_raylib
