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
// are dropped so only synthetic input reaches the GUI.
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
// Sends each modifier (either side's key down) only when it changed since
// the last call.
void send_modifiers(bool ctrl, bool shift, bool alt, bool super);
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
