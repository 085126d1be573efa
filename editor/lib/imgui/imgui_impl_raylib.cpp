#include "editor/lib/imgui/imgui_impl_raylib.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>
#include <raylib.h>
#include <raymath.h>
#include <rlgl.h>

namespace imgui_impl_raylib {

bool input_override = false;
bool input_seen = false;
Gpu_State gpu;

namespace {

bool last_frame_focused = false;
std::unordered_map<int, ImGuiKey> raylib_key_map;
ImGuiMouseCursor current_mouse_cursor = ImGuiMouseCursor_COUNT;
std::unordered_map<int, int> mouse_cursor_map;
Texture2D atlas_texture{};

// Mouse buttons and keys as the window system reported them, in order, since
// the last frame: a press and its release inside one frame both reach the GUI
// (raylib's per-frame state would show neither).
struct Queued_Input {
  bool mouse = false;
  bool text = false;  // a typed character (`code` is its code point)
  int code = 0;  // GUI mouse button, or raylib/GLFW key code
  bool down = false;
  float x = 0, y = 0;  // the pointer at a mouse button event
  bool waited = false;  // a press held back a frame for the pointer to arrive
};
std::vector<Queued_Input> queued_input;
// The keys whose release was in the queue when the frame's input was handed
// to the GUI, and is left for a later frame.
std::vector<ImGuiKey> waiting_releases;
// Ctrl, Shift, Alt and Super as the keys handed to the GUI left them: which
// of each one's two keys (left, right) is down.
struct Modifier_Keys {
  int left = 0, right = 0;
  ImGuiKey flag = ImGuiKey_None;
};
Modifier_Keys modifier_keys[] = {
    {KEY_LEFT_CONTROL, KEY_RIGHT_CONTROL, ImGuiMod_Ctrl},
    {KEY_LEFT_SHIFT, KEY_RIGHT_SHIFT, ImGuiMod_Shift},
    {KEY_LEFT_ALT, KEY_RIGHT_ALT, ImGuiMod_Alt},
    {KEY_LEFT_SUPER, KEY_RIGHT_SUPER, ImGuiMod_Super},
};
bool modifier_down[std::size(modifier_keys)][2] = {};

bool is_modifier(int raylib_key) {
  return std::ranges::any_of(modifier_keys,
                             [raylib_key](const Modifier_Keys& m) { return raylib_key == m.left || raylib_key == m.right; });
}

// What one GUI frame may take of the queue. The GUI's key handling reads a
// frame's keys as a state: the keys pressed in it, with the modifiers as
// they stand at its end, its typed characters apart. So a frame takes at
// most one key press (besides modifiers), the characters that key typed
// after it, releases, and modifier changes only before the key press and
// before any character (a Ctrl released after its S in the same frame would
// leave an S without Ctrl; a character typed before a Ctrl+S in the same
// frame would come after the save). No key changes twice in a frame.
struct Frame_Batch {
  std::vector<int> changed;  // raylib codes of the keys that changed
  bool pressed = false;      // a key other than a modifier went down
  bool typed = false;        // a character came

  // Whether `e` joins the frame (and then counts it in).
  bool takes(const Queued_Input& e) {
    if (e.mouse) return true;
    if (e.text) return typed = true;
    if (std::ranges::find(changed, e.code) != changed.end()) return false;
    const bool modifier = is_modifier(e.code);
    if ((modifier || e.down) && (pressed || typed)) return false;
    if (!modifier && e.down) pressed = true;
    changed.push_back(e.code);
    return true;
  }
};

int64_t system_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
int64_t (*clock_now)() = system_now_ns;
int64_t last_frame_ns = 0;  // when the last GUI frame began, by clock_now; 0: none yet
Key_Repeat repeat_timing;

// How long a key counts as held while its release waits: above zero (a
// press is a key held for zero), below any repeat delay.
constexpr float kReleasedHold = 1e-6f;

GLFWmousebuttonfun raylib_mouse_button = nullptr;
GLFWkeyfun raylib_key_cb = nullptr;
GLFWcharfun raylib_char = nullptr;

// GLFW's mouse button -> the GUI's (0 left, 1 right, 2 middle, 3 and 4 the
// side buttons raylib calls forward and back), or -1.
int gui_mouse_button(int glfw_button) {
  switch (glfw_button) {
    case GLFW_MOUSE_BUTTON_LEFT: return 0;
    case GLFW_MOUSE_BUTTON_RIGHT: return 1;
    case GLFW_MOUSE_BUTTON_MIDDLE: return 2;
    case MOUSE_BUTTON_FORWARD: return 3;
    case MOUSE_BUTTON_BACK: return 4;
    default: return -1;
  }
}

void on_mouse_button(GLFWwindow* window, int button, int action, int mods) {
  const int gui = gui_mouse_button(button);
  if (gui >= 0 && action != GLFW_REPEAT && !input_override) {
    // raylib has taken the pointer moves reported before this event.
    const Vector2 at = GetMousePosition();
    queued_input.push_back({.mouse = true, .code = gui, .down = action == GLFW_PRESS, .x = at.x, .y = at.y});
  }
  if (raylib_mouse_button != nullptr) raylib_mouse_button(window, button, action, mods);
}

// The window system's own repeats are not passed on: the GUI repeats a held
// key by the clock (Key_Repeat), so a slow frame gives at most one repeat.
void on_key(GLFWwindow* window, int key, int scancode, int action, int mods) {
  if (action != GLFW_REPEAT && !input_override) queued_input.push_back({.code = key, .down = action == GLFW_PRESS});
  if (raylib_key_cb != nullptr) raylib_key_cb(window, key, scancode, action, mods);
}

// Characters join the keys' queue, so a key pressed between two typed
// characters reaches the GUI between them.
void on_char(GLFWwindow* window, unsigned int codepoint) {
  if (!input_override) queued_input.push_back({.text = true, .code = static_cast<int>(codepoint), .down = true});
  if (raylib_char != nullptr) raylib_char(window, codepoint);
}

// A key whose release has come, but waits in a queue for a later frame, is
// no longer held: it does not repeat in the meantime, however long the
// frames that hand out the events before its release take. (Its press still
// counts in the frame that takes it.) Run when the GUI frame has begun.
void no_repeat_before_release(ImGuiContext* ctx, ImGuiContextHook*) {
  const auto released = [ctx](ImGuiKey key) {
    ImGuiKeyData* data = ImGui::GetKeyData(ctx, key);
    if (data->Down && data->DownDuration > 0) data->DownDuration = std::min(data->DownDuration, kReleasedHold);
  };
  for (const ImGuiInputEvent& e : ctx->InputEventsQueue)
    if (e.Type == ImGuiInputEventType_Key && !e.Key.Down) released(e.Key.Key);
  for (const ImGuiKey key : waiting_releases) released(key);
}

// Puts the backend's callbacks in front of raylib's (once per window). The
// window is raylib's, whose GL context is current.
void hook_window_events() {
  GLFWwindow* window = glfwGetCurrentContext();
  if (window == nullptr) return;
  GLFWmousebuttonfun mouse = glfwSetMouseButtonCallback(window, on_mouse_button);
  if (mouse != on_mouse_button) raylib_mouse_button = mouse;
  GLFWkeyfun key = glfwSetKeyCallback(window, on_key);
  if (key != on_key) raylib_key_cb = key;
  GLFWcharfun chr = glfwSetCharCallback(window, on_char);
  if (chr != on_char) raylib_char = chr;
  queued_input.clear();
  waiting_releases.clear();
}

constexpr size_t kMinVertexBytes = 256 * 1024;
constexpr size_t kMinIndexBytes = 128 * 1024;

void set_attributes(size_t vertex_base) {
  const int stride = int(sizeof(ImDrawVert));
  const int base = int(vertex_base * sizeof(ImDrawVert));
  rlSetVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION, 2, RL_FLOAT, false, stride,
                       base + int(offsetof(ImDrawVert, pos)));
  rlSetVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD, 2, RL_FLOAT, false, stride,
                       base + int(offsetof(ImDrawVert, uv)));
  rlSetVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_COLOR, 4, RL_UNSIGNED_BYTE, true, stride,
                       base + int(offsetof(ImDrawVert, col)));
}

void unbind_all() {
  rlDisableVertexArray();
  rlDisableShader();
  rlDisableTexture();
}

unsigned texture_of(const ImDrawCmd& cmd) {
  const ImTextureID id = cmd.GetTexID();
  return id != ImTextureID_Invalid && id != 0 ? unsigned(id) : rlGetTextureIdDefault();
}

void set_command_scissor(const ImDrawCmd& cmd, const ImVec2& origin) {
  enable_scissor(cmd.ClipRect.x - origin.x, cmd.ClipRect.y - origin.y, cmd.ClipRect.z - cmd.ClipRect.x,
                 cmd.ClipRect.w - cmd.ClipRect.y);
}

bool render_buffered(ImDrawData* data) {
  gpu.current = (gpu.current + 1) % 3;
  Gpu_Slot& slot = gpu.slots[gpu.current];
  if (slot.vao == 0) {
    slot.vao = rlLoadVertexArray();
    if (slot.vao == 0) {
      gpu.fallback = true;  // no vertex arrays here: immediate mode from now on
      return false;
    }
  }
  rlEnableVertexArray(slot.vao);
  size_t vertex_bytes = 0, index_bytes = 0;
  for (const ImDrawList* list : data->CmdLists) {
    vertex_bytes += size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert);
    index_bytes += size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx);
  }
  if (vertex_bytes > slot.vbo_capacity || slot.vbo == 0) {
    if (slot.vbo != 0) rlUnloadVertexBuffer(slot.vbo);
    slot.vbo_capacity = std::max(kMinVertexBytes, 2 * vertex_bytes);
    slot.vbo = rlLoadVertexBuffer(nullptr, int(slot.vbo_capacity), true);
    rlEnableVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION);
    rlEnableVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD);
    rlEnableVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_COLOR);
  }
  if (index_bytes > slot.ibo_capacity || slot.ibo == 0) {
    if (slot.ibo != 0) rlUnloadVertexBuffer(slot.ibo);
    slot.ibo_capacity = std::max(kMinIndexBytes, 2 * index_bytes);
    slot.ibo = rlLoadVertexBufferElement(nullptr, int(slot.ibo_capacity), true);
  }
  // Each list goes straight from its own arrays to its place in the buffers.
  size_t vertex_at = 0, index_at = 0;
  for (const ImDrawList* list : data->CmdLists) {
    const size_t vertices = size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert);
    const size_t indices = size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx);
    if (vertices > 0) rlUpdateVertexBuffer(slot.vbo, list->VtxBuffer.Data, int(vertices), int(vertex_at));
    if (indices > 0) rlUpdateVertexBufferElements(slot.ibo, list->IdxBuffer.Data, int(indices), int(index_at));
    vertex_at += vertices;
    index_at += indices;
  }
  gpu_rebind();

  size_t vertex_base = 0;
  size_t index_base = 0;
  for (const ImDrawList* list : data->CmdLists) {
    set_attributes(vertex_base);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      set_command_scissor(cmd, data->DisplayPos);
      if (cmd.UserCallback != nullptr) {
        unbind_all();
        if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
        gpu_rebind();
        set_attributes(vertex_base);
        continue;
      }
      rlEnableTexture(texture_of(cmd));
      rlDrawVertexArrayElements(int(cmd.IdxOffset + index_base), int(cmd.ElemCount), nullptr);
    }
    vertex_base += size_t(list->VtxBuffer.Size);
    index_base += size_t(list->IdxBuffer.Size);
  }
  unbind_all();
  return true;
}

void render_immediate(ImDrawData* data) {
  for (const ImDrawList* list : data->CmdLists) {
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      set_command_scissor(cmd, data->DisplayPos);
      if (cmd.UserCallback != nullptr) {
        if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
        continue;
      }
      if (cmd.ElemCount >= 3) {
        rlBegin(RL_TRIANGLES);
        rlSetTexture(texture_of(cmd));
        for (unsigned i = 0; i + 2 < cmd.ElemCount + 0u; i += 3) {
          if (rlCheckRenderBatchLimit(3)) {
            rlBegin(RL_TRIANGLES);
            rlSetTexture(texture_of(cmd));
          }
          for (unsigned k = 0; k < 3; ++k) {
            const ImDrawVert& v = list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + i + k)])];
            const ImU32 c = v.col;
            rlColor4ub((unsigned char)(c >> IM_COL32_R_SHIFT), (unsigned char)(c >> IM_COL32_G_SHIFT),
                       (unsigned char)(c >> IM_COL32_B_SHIFT), (unsigned char)(c >> IM_COL32_A_SHIFT));
            rlTexCoord2f(v.uv.x, v.uv.y);
            rlVertex2f(v.pos.x, v.pos.y);
          }
        }
        rlEnd();
      }
      rlDrawRenderBatchActive();
    }
  }
}

}  // namespace

Display_Metrics display_metrics() {
  Display_Metrics m;
  if (IsWindowFullscreen()) {
    const int monitor = GetCurrentMonitor();
    m.width = float(GetMonitorWidth(monitor));
    m.height = float(GetMonitorHeight(monitor));
  } else {
    m.width = float(GetScreenWidth());
    m.height = float(GetScreenHeight());
  }
  const Vector2 scale = GetWindowScaleDPI();
  m.scale_x = scale.x > 0 ? scale.x : 1.0f;
  m.scale_y = scale.y > 0 ? scale.y : 1.0f;
  return m;
}

void setup_keymap() {
  raylib_key_map.clear();
  auto add = [](int rk, ImGuiKey key) { raylib_key_map[rk] = key; };
  add(KEY_APOSTROPHE, ImGuiKey_Apostrophe);
  add(KEY_COMMA, ImGuiKey_Comma);
  add(KEY_MINUS, ImGuiKey_Minus);
  add(KEY_PERIOD, ImGuiKey_Period);
  add(KEY_SLASH, ImGuiKey_Slash);
  add(KEY_SEMICOLON, ImGuiKey_Semicolon);
  add(KEY_EQUAL, ImGuiKey_Equal);
  add(KEY_LEFT_BRACKET, ImGuiKey_LeftBracket);
  add(KEY_BACKSLASH, ImGuiKey_Backslash);
  add(KEY_RIGHT_BRACKET, ImGuiKey_RightBracket);
  add(KEY_GRAVE, ImGuiKey_GraveAccent);
  for (int i = 0; i < 10; ++i) add(KEY_ZERO + i, ImGuiKey(ImGuiKey_0 + i));
  for (int i = 0; i < 26; ++i) add(KEY_A + i, ImGuiKey(ImGuiKey_A + i));
  add(KEY_SPACE, ImGuiKey_Space);
  add(KEY_ESCAPE, ImGuiKey_Escape);
  add(KEY_ENTER, ImGuiKey_Enter);
  add(KEY_TAB, ImGuiKey_Tab);
  add(KEY_BACKSPACE, ImGuiKey_Backspace);
  add(KEY_INSERT, ImGuiKey_Insert);
  add(KEY_DELETE, ImGuiKey_Delete);
  add(KEY_RIGHT, ImGuiKey_RightArrow);
  add(KEY_LEFT, ImGuiKey_LeftArrow);
  add(KEY_DOWN, ImGuiKey_DownArrow);
  add(KEY_UP, ImGuiKey_UpArrow);
  add(KEY_PAGE_UP, ImGuiKey_PageUp);
  add(KEY_PAGE_DOWN, ImGuiKey_PageDown);
  add(KEY_HOME, ImGuiKey_Home);
  add(KEY_END, ImGuiKey_End);
  add(KEY_CAPS_LOCK, ImGuiKey_CapsLock);
  add(KEY_SCROLL_LOCK, ImGuiKey_ScrollLock);
  add(KEY_NUM_LOCK, ImGuiKey_NumLock);
  add(KEY_PRINT_SCREEN, ImGuiKey_PrintScreen);
  add(KEY_PAUSE, ImGuiKey_Pause);
  for (int i = 0; i < 12; ++i) add(KEY_F1 + i, ImGuiKey(ImGuiKey_F1 + i));
  add(KEY_LEFT_SHIFT, ImGuiKey_LeftShift);
  add(KEY_LEFT_CONTROL, ImGuiKey_LeftCtrl);
  add(KEY_LEFT_ALT, ImGuiKey_LeftAlt);
  add(KEY_LEFT_SUPER, ImGuiKey_LeftSuper);
  add(KEY_RIGHT_SHIFT, ImGuiKey_RightShift);
  add(KEY_RIGHT_CONTROL, ImGuiKey_RightCtrl);
  add(KEY_RIGHT_ALT, ImGuiKey_RightAlt);
  add(KEY_RIGHT_SUPER, ImGuiKey_RightSuper);
  add(KEY_KB_MENU, ImGuiKey_Menu);
  for (int i = 0; i < 10; ++i) add(KEY_KP_0 + i, ImGuiKey(ImGuiKey_Keypad0 + i));
  add(KEY_KP_DECIMAL, ImGuiKey_KeypadDecimal);
  add(KEY_KP_DIVIDE, ImGuiKey_KeypadDivide);
  add(KEY_KP_MULTIPLY, ImGuiKey_KeypadMultiply);
  add(KEY_KP_SUBTRACT, ImGuiKey_KeypadSubtract);
  add(KEY_KP_ADD, ImGuiKey_KeypadAdd);
  add(KEY_KP_ENTER, ImGuiKey_KeypadEnter);
  add(KEY_KP_EQUAL, ImGuiKey_KeypadEqual);
}

ImGuiKey map_key(int raylib_key) {
  auto it = raylib_key_map.find(raylib_key);
  return it == raylib_key_map.end() ? ImGuiKey_None : it->second;
}

size_t keymap_size() { return raylib_key_map.size(); }

const char* get_clip_text_callback(ImGuiContext*) { return GetClipboardText(); }

void set_clip_text_callback(ImGuiContext*, const char* text) { SetClipboardText(text); }

void build_font_atlas() {
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  if (atlas_texture.id != 0) UnloadTexture(atlas_texture);
  Image image = GenImageColor(width, height, BLANK);
  std::memcpy(image.data, pixels, size_t(width) * size_t(height) * 4);
  atlas_texture = LoadTextureFromImage(image);
  UnloadImage(image);
  io.Fonts->SetTexID(ImTextureID(atlas_texture.id));
}

void init() {
  last_frame_focused = IsWindowFocused();
  for (auto& sides : modifier_down) sides[0] = sides[1] = false;
  last_frame_ns = 0;
  if (Key_Repeat system; system_key_repeat(&system)) repeat_timing = system;
  setup_keymap();
  mouse_cursor_map = {{ImGuiMouseCursor_Arrow, MOUSE_CURSOR_ARROW},
                      {ImGuiMouseCursor_TextInput, MOUSE_CURSOR_IBEAM},
                      {ImGuiMouseCursor_ResizeAll, MOUSE_CURSOR_RESIZE_ALL},
                      {ImGuiMouseCursor_ResizeNS, MOUSE_CURSOR_RESIZE_NS},
                      {ImGuiMouseCursor_ResizeEW, MOUSE_CURSOR_RESIZE_EW},
                      {ImGuiMouseCursor_ResizeNESW, MOUSE_CURSOR_RESIZE_NESW},
                      {ImGuiMouseCursor_ResizeNWSE, MOUSE_CURSOR_RESIZE_NWSE},
                      {ImGuiMouseCursor_Hand, MOUSE_CURSOR_POINTING_HAND},
                      {ImGuiMouseCursor_NotAllowed, MOUSE_CURSOR_NOT_ALLOWED}};
  current_mouse_cursor = ImGuiMouseCursor_COUNT;
  ImGuiIO& io = ImGui::GetIO();
  io.BackendPlatformName = "imgui_impl_raylib";
  io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
  ImGuiPlatformIO& platform = ImGui::GetPlatformIO();
  platform.Platform_GetClipboardTextFn = get_clip_text_callback;
  platform.Platform_SetClipboardTextFn = set_clip_text_callback;
  build_font_atlas();
  hook_window_events();
  ImGuiContext* context = ImGui::GetCurrentContext();
  const bool hooked = std::ranges::any_of(context->Hooks, [](const ImGuiContextHook& h) {
    return h.Callback == no_repeat_before_release;
  });
  if (!hooked) {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_NewFramePost;
    hook.Callback = no_repeat_before_release;
    ImGui::AddContextHook(context, &hook);
  }
}

void send_key(int raylib_key, bool down) {
  ImGuiIO& io = ImGui::GetIO();
  // A modifier's change goes in before its key's own event.
  for (size_t m = 0; m < std::size(modifier_keys); ++m) {
    const Modifier_Keys& mk = modifier_keys[m];
    if (raylib_key != mk.left && raylib_key != mk.right) continue;
    bool* sides = modifier_down[m];
    const bool before = sides[0] || sides[1];
    sides[raylib_key == mk.left ? 0 : 1] = down;
    const bool after = sides[0] || sides[1];
    if (after != before) io.AddKeyEvent(mk.flag, after);
  }
  const ImGuiKey mapped = map_key(raylib_key);
  if (mapped != ImGuiKey_None) io.AddKeyEvent(mapped, down);
}

void queue_key(int raylib_key, bool down) {
  queued_input.push_back({.code = raylib_key, .down = down});
  // raylib's own key state follows, as it does for the window's keys.
  GLFWwindow* window = glfwGetCurrentContext();
  if (window != nullptr && raylib_key_cb != nullptr)
    raylib_key_cb(window, raylib_key, glfwGetKeyScancode(raylib_key), down ? GLFW_PRESS : GLFW_RELEASE, 0);
}

void queue_char(unsigned codepoint) {
  queued_input.push_back({.text = true, .code = static_cast<int>(codepoint), .down = true});
  GLFWwindow* window = glfwGetCurrentContext();
  if (window != nullptr && raylib_char != nullptr) raylib_char(window, codepoint);
}

void queue_mouse_button(int button, bool down, float x, float y) {
  queued_input.push_back({.mouse = true, .code = button, .down = down, .x = x, .y = y});
}

void set_clock(int64_t (*now_ns)()) {
  clock_now = now_ns != nullptr ? now_ns : system_now_ns;
  last_frame_ns = 0;
}

void set_key_repeat(Key_Repeat repeat) { repeat_timing = repeat; }

Key_Repeat key_repeat() { return repeat_timing; }

void new_frame() {
  ImGuiIO& io = ImGui::GetIO();
  input_seen = false;
  // Events the GUI left for this frame go first, alone.
  const bool gui_behind = !GImGui->InputEventsQueue.empty();
  if (!input_override) {
    const bool focused = IsWindowFocused();
    if (focused != last_frame_focused) io.AddFocusEvent(focused);
    last_frame_focused = focused;
  }
  while (GetKeyPressed() != 0) {
  }
  while (GetCharPressed() != 0) {
  }
  // Keys, modifiers, characters and mouse buttons in the one order they
  // came in, each frame taking what its key handling can tell apart (see
  // Frame_Batch): the rest waits for the next frame. So a modifier pressed
  // and released around a key within one frame holds for that key, a
  // shortcut behind typed keys comes after them, and keys pressed after a
  // click go where the click put the keyboard. Each button event comes at
  // the pointer where it happened; the GUI spreads what changed twice in one
  // frame over frames, and what it left for a later frame is taken before
  // anything newer. A button pressed where the GUI's last frame did not have
  // the pointer waits for the next frame (with everything after it), so that
  // what is under the pointer is hovered before it is clicked, as at a high
  // frame rate: items that may be overlapped take a click only when they
  // were hovered the frame before.
  // (While a script drives, the queue holds only the keys it queued.)
  size_t taken = 0;
  bool held_back = gui_behind;
  Frame_Batch batch;
  for (; !held_back && taken < queued_input.size(); ++taken) {
    Queued_Input& e = queued_input[taken];
    if (!batch.takes(e)) {
      held_back = true;
      break;
    }
    if (e.mouse) {
      io.AddMousePosEvent(e.x, e.y);
      // (The GUI keeps whole pixels of the pointer; a press waits once.)
      if (e.down && !e.waited && (std::floor(e.x) != io.MousePos.x || std::floor(e.y) != io.MousePos.y)) {
        e.waited = true;
        held_back = true;
        break;
      }
      io.AddMouseButtonEvent(e.code, e.down);
    } else if (e.text) {
      io.AddInputCharacter(unsigned(e.code));
    } else {
      send_key(e.code, e.down);
    }
    input_seen = true;
  }

  const Display_Metrics display = display_metrics();
  io.DisplaySize = ImVec2(display.width, display.height);
  io.DisplayFramebufferScale = ImVec2(display.scale_x, display.scale_y);
  // The time since the last GUI frame by the clock, also across frames that
  // were not presented (raylib's frame time counts presented frames only).
  // How long a key has been held adds up from it, so a held key repeats by
  // the clock: once its delay has passed, a frame repeats it when a repeat
  // fell due since the frame before.
  const int64_t now = clock_now();
  const int64_t dt = last_frame_ns > 0 ? now - last_frame_ns : 0;
  last_frame_ns = now;
  io.DeltaTime = dt > 0 ? float(double(dt) / 1e9) : 1.0f / 60.0f;
  io.KeyRepeatDelay = repeat_timing.delay;
  io.KeyRepeatRate = repeat_timing.interval;

  queued_input.erase(queued_input.begin(), queued_input.begin() + std::ptrdiff_t(taken));
  waiting_releases.clear();
  for (const Queued_Input& e : queued_input)
    if (!e.mouse && !e.text && !e.down)
      if (const ImGuiKey key = map_key(e.code); key != ImGuiKey_None) waiting_releases.push_back(key);
  if (held_back) input_seen = true;
  if (!input_override) {
    // The pointer where it is now, after the events of the frame (unless
    // some wait for the next one).
    if (io.WantSetMousePos) {
      SetMousePosition(int(io.MousePos.x), int(io.MousePos.y));
    } else if (!held_back) {
      const Vector2 mouse = GetMousePosition();
      if (mouse.x != io.MousePos.x || mouse.y != io.MousePos.y) input_seen = true;
      io.AddMousePosEvent(mouse.x, mouse.y);
    }
    const Vector2 wheel = GetMouseWheelMoveV();
    if (wheel.x != 0 || wheel.y != 0) {
      io.AddMouseWheelEvent(wheel.x, wheel.y);
      input_seen = true;
    }
  }

  if ((io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) == 0) {
    const ImGuiMouseCursor cursor = ImGui::GetMouseCursor();
    if (cursor != current_mouse_cursor) {
      current_mouse_cursor = cursor;
      if (io.MouseDrawCursor || cursor == ImGuiMouseCursor_None) {
        HideCursor();
      } else {
        ShowCursor();
        auto it = mouse_cursor_map.find(cursor);
        SetMouseCursor(it == mouse_cursor_map.end() ? MOUSE_CURSOR_DEFAULT : it->second);
      }
    } else if (io.MouseDrawCursor) {
      HideCursor();
    }
  }
}

void scissor_box(float x, float y, float width, float height, int out[4]) {
  const ImGuiIO& io = ImGui::GetIO();
  const float sx = io.DisplayFramebufferScale.x;
  const float sy = io.DisplayFramebufferScale.y;
  const float bottom = std::floor(y + height);
  out[0] = int(x * sx);
  out[1] = int((io.DisplaySize.y - bottom) * sy);
  out[2] = int(width * sx);
  out[3] = int(height * sy);
}

void enable_scissor(float x, float y, float width, float height) {
  rlEnableScissorTest();
  int box[4];
  scissor_box(x, y, width, height, box);
  rlScissor(box[0], box[1], box[2], box[3]);
}

void gpu_rebind() {
  const Gpu_Slot& slot = gpu.slots[gpu.current];
  rlEnableVertexArray(slot.vao);
  rlEnableVertexBuffer(slot.vbo);
  rlEnableVertexBufferElement(slot.ibo);
  rlEnableShader(rlGetShaderIdDefault());
  int* locs = rlGetShaderLocsDefault();
  const Matrix mvp = MatrixMultiply(rlGetMatrixModelview(), rlGetMatrixProjection());
  rlSetUniformMatrix(locs[RL_SHADER_LOC_MATRIX_MVP], mvp);
  const float white[4] = {1, 1, 1, 1};
  rlSetUniform(locs[RL_SHADER_LOC_COLOR_DIFFUSE], white, RL_SHADER_UNIFORM_VEC4, 1);
  const int unit = 0;
  rlSetUniform(locs[RL_SHADER_LOC_MAP_DIFFUSE], &unit, RL_SHADER_UNIFORM_SAMPLER2D, 1);
  rlActiveTextureSlot(0);
}

void render_draw_data(ImDrawData* data) {
  rlDrawRenderBatchActive();
  rlDisableBackfaceCulling();
  if (data != nullptr && data->CmdListsCount > 0) {
    if (gpu.fallback || !render_buffered(data)) render_immediate(data);
  }
  rlSetTexture(0);
  rlDisableScissorTest();
  rlEnableBackfaceCulling();
}

void set_fallback(bool on) { gpu.fallback = on; }

void shutdown() {
  if (atlas_texture.id != 0) UnloadTexture(atlas_texture);
  atlas_texture = Texture2D{};
  for (Gpu_Slot& slot : gpu.slots) {
    if (slot.vbo != 0) rlUnloadVertexBuffer(slot.vbo);
    if (slot.ibo != 0) rlUnloadVertexBuffer(slot.ibo);
    if (slot.vao != 0) rlUnloadVertexArray(slot.vao);
    slot = Gpu_Slot{};
  }
  gpu.current = 0;
  gpu.fallback = false;
  raylib_key_map.clear();
}

}  // namespace imgui_impl_raylib
