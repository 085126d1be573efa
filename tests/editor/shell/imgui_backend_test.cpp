// The GUI backend: its key table and scissor boxes, and drawing through both
// the buffer path and the immediate fallback, read back from the screen.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <raylib.h>

#include <functional>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/lib/imgui/imgui_impl_raylib.h"
#include "tests/editor/editor_process_support.h"
#include "tests/editor/gui_test_window.h"

namespace ib = imgui_impl_raylib;

namespace {

TEST(ImguiBackendKeys, TableHas105EntriesWithKeypadAndSidesApart) {
  ib::setup_keymap();
  EXPECT_EQ(ib::keymap_size(), 105u);
  const struct {
    int raylib;
    ImGuiKey gui;
  } cases[] = {
      {KEY_KP_ENTER, ImGuiKey_KeypadEnter}, {KEY_ENTER, ImGuiKey_Enter},     {KEY_LEFT_CONTROL, ImGuiKey_LeftCtrl},
      {KEY_RIGHT_SUPER, ImGuiKey_RightSuper}, {KEY_GRAVE, ImGuiKey_GraveAccent}, {KEY_Z, ImGuiKey_Z},
      {KEY_NINE, ImGuiKey_9},               {KEY_F12, ImGuiKey_F12},         {KEY_KB_MENU, ImGuiKey_Menu},
      {KEY_KP_EQUAL, ImGuiKey_KeypadEqual}, {KEY_BACK, ImGuiKey_None},       {KEY_VOLUME_UP, ImGuiKey_None},
      {KEY_MENU, ImGuiKey_None},
  };
  for (const auto& c : cases) EXPECT_EQ(ib::map_key(c.raylib), c.gui) << c.raylib;
}

TEST(ImguiBackendScissor, FlipsScalesAndCutsTheBottomEdge) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  const struct {
    float scale, x, y, w, h;
    int box[4];
  } cases[] = {
      {1, 0, 0, 800, 600, {0, 0, 800, 600}},
      {2, 0, 0, 800, 600, {0, 0, 1600, 1200}},
      {1, 10, 20.7f, 50, 79, {10, 501, 50, 79}},  // bottom edge 99.7 is cut at 99
  };
  for (const auto& c : cases) {
    io.DisplaySize = ImVec2(800, 600);
    io.DisplayFramebufferScale = ImVec2(c.scale, c.scale);
    int box[4];
    ib::scissor_box(c.x, c.y, c.w, c.h, box);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(box[i], c.box[i]) << "case y=" << c.y << " component " << i;
  }
  ImGui::DestroyContext();
}

TEST(ImguiBackendKeys, AModifierHeldOnBothSidesIsSentOnce) {
  ImGui::CreateContext();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ib::setup_keymap();
  for (int key : {KEY_LEFT_CONTROL, KEY_RIGHT_CONTROL}) ib::send_key(key, false);  // whatever ran before
  g.InputEventsQueue.clear();
  ib::send_key(KEY_RIGHT_CONTROL, true);  // right Ctrl held
  ib::send_key(KEY_LEFT_CONTROL, true);   // left Ctrl pressed as well
  ASSERT_EQ(g.InputEventsQueue.Size, 3);  // the modifier once, then each key
  EXPECT_EQ(g.InputEventsQueue[0].Key.Key, ImGuiMod_Ctrl);
  EXPECT_TRUE(g.InputEventsQueue[0].Key.Down);
  EXPECT_EQ(g.InputEventsQueue[1].Key.Key, ImGuiKey_RightCtrl);
  EXPECT_EQ(g.InputEventsQueue[2].Key.Key, ImGuiKey_LeftCtrl);
  ib::send_key(KEY_LEFT_CONTROL, false);  // right Ctrl still held
  EXPECT_EQ(g.InputEventsQueue.Size, 4);
  ib::send_key(KEY_RIGHT_CONTROL, false);
  ASSERT_EQ(g.InputEventsQueue.Size, 6);
  EXPECT_EQ(g.InputEventsQueue[4].Key.Key, ImGuiMod_Ctrl);
  EXPECT_FALSE(g.InputEventsQueue[4].Key.Down);
  ImGui::DestroyContext();
}

class ImguiBackendGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GuiTest_OpenWindow(320, 240, "gui backend test"); }
  static void TearDownTestSuite() { GuiTest_CloseWindow(); }
  void SetUp() override {
    if (!IsWindowReady()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  }

  // One GUI frame: `build` submits to the foreground list; the screen is read
  // back before it is presented.
  template <class F>
  Image frame(F build) {
    ib::new_frame();
    ImGui::NewFrame();
    build(ImGui::GetForegroundDrawList());
    ImGui::Render();
    BeginDrawing();
    ClearBackground(Color{20, 23, 27, 255});
    ib::render_draw_data(ImGui::GetDrawData());
    Image shot = LoadImageFromScreen();
    EndDrawing();
    return shot;
  }
};

TEST_F(ImguiBackendGl, BothPathsDrawTheGuiClippedToItsRectangles) {
  for (bool fallback : {false, true}) {
    ib::set_fallback(fallback);
    Image shot = frame([](ImDrawList* list) {
      list->PushClipRect(ImVec2(0, 0), ImVec2(60, 240));
      list->AddRectFilled(ImVec2(20, 20), ImVec2(100, 100), IM_COL32(255, 0, 0, 255));
      list->PopClipRect();
    });
    const Color inside = GetImageColor(shot, 40, 60);
    const Color clipped = GetImageColor(shot, 80, 60);
    const Color outside = GetImageColor(shot, 150, 150);
    EXPECT_EQ(inside.r, 255) << "fallback " << fallback;
    EXPECT_EQ(inside.g, 0) << "fallback " << fallback;
    EXPECT_EQ(clipped.r, 20) << "fallback " << fallback;
    EXPECT_EQ(outside.r, 20) << "fallback " << fallback;
    EXPECT_EQ(outside.b, 27) << "fallback " << fallback;
    UnloadImage(shot);
  }
  ib::set_fallback(false);
}

// Two draw lists share each frame's buffers: each is drawn from its own
// place in them.
TEST_F(ImguiBackendGl, EveryDrawListOfAFrameIsDrawnFromItsOwnPlace) {
  Image shot = frame([](ImDrawList* front) {
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(20, 20), ImVec2(60, 60), IM_COL32(255, 0, 0, 255));
    front->AddRectFilled(ImVec2(200, 100), ImVec2(240, 140), IM_COL32(0, 0, 255, 255));
    front->AddRectFilled(ImVec2(100, 180), ImVec2(140, 220), IM_COL32(0, 255, 0, 255));
  });
  const Color red = GetImageColor(shot, 40, 40), blue = GetImageColor(shot, 220, 120);
  const Color green = GetImageColor(shot, 120, 200), none = GetImageColor(shot, 150, 60);
  EXPECT_TRUE(red.r == 255 && red.g == 0 && red.b == 0);
  EXPECT_TRUE(blue.r == 0 && blue.g == 0 && blue.b == 255);
  EXPECT_TRUE(green.r == 0 && green.g == 255 && green.b == 0);
  EXPECT_EQ(none.r, 20);
  UnloadImage(shot);
}

TEST_F(ImguiBackendGl, AnEmptyFrameDrawsNothing) {
  Image shot = frame([](ImDrawList*) {});
  for (int y = 0; y < 240; y += 40) {
    for (int x = 0; x < 320; x += 40) EXPECT_EQ(GetImageColor(shot, x, y).r, 20) << x << "," << y;
  }
  UnloadImage(shot);
}

TEST_F(ImguiBackendGl, A300KbFrameGrowsItsSlotToTwiceThatAndLaterFramesReuseIt) {
  auto big = [](ImDrawList* list) {
    for (int i = 0; i < 3750; ++i) {  // 4 vertices each: 15,000 vertices of 20 bytes
      const float x = float(i % 300);
      list->AddRectFilled(ImVec2(x, 10), ImVec2(x + 1, 11), IM_COL32(0, 255, 0, 255));
    }
  };
  UnloadImage(frame(big));
  const ImDrawData* data = ImGui::GetDrawData();
  const size_t bytes = size_t(data->TotalVtxCount) * sizeof(ImDrawVert);
  ASSERT_GE(bytes, 300000u);
  ASSERT_LT(bytes, 301000u);
  const int slot = ib::gpu.current;
  EXPECT_EQ(ib::gpu.slots[slot].vbo_capacity, 2 * bytes);
  const unsigned vbo = ib::gpu.slots[slot].vbo;
  for (int i = 0; i < 3; ++i) UnloadImage(frame(big));
  EXPECT_EQ(ib::gpu.current, slot);
  EXPECT_EQ(ib::gpu.slots[slot].vbo, vbo);
  EXPECT_EQ(ib::gpu.slots[slot].vbo_capacity, 2 * bytes);
}

TEST_F(ImguiBackendGl, DrivenInputIgnoresTheRealMouse) {
  SetMousePosition(100, 80);
  ib::input_override = true;
  UnloadImage(frame([](ImDrawList*) {}));
  EXPECT_NE(ImGui::GetIO().MousePos.x, 100.0f);
  ib::input_override = false;
  UnloadImage(frame([](ImDrawList*) {}));
  EXPECT_EQ(ImGui::GetIO().MousePos.x, 100.0f);
  EXPECT_EQ(ImGui::GetIO().MousePos.y, 80.0f);
}

TEST_F(ImguiBackendGl, AClickPressedAndReleasedWithinOneFrameIsKept) {
  // The window system's callbacks as the backend installed them.
  GLFWwindow* window = glfwGetCurrentContext();
  const GLFWmousebuttonfun button = glfwSetMouseButtonCallback(window, nullptr);
  glfwSetMouseButtonCallback(window, button);
  ASSERT_NE(button, nullptr);
  auto frame_with_button = [] {
    ib::new_frame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(320, 240));
    ImGui::Begin("click target", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos(ImVec2(40, 40));
    const bool clicked = ImGui::Button("Target", ImVec2(80, 40));
    ImGui::End();
    ImGui::Render();
    return clicked;
  };
  SetMousePosition(80, 60);
  for (int i = 0; i < 2; ++i) frame_with_button();  // the pointer rests on the button
  button(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
  button(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
  int clicks = 0;
  for (int i = 0; i < 4; ++i) clicks += frame_with_button() ? 1 : 0;
  EXPECT_EQ(clicks, 1);
}

// Key events as the window system delivers them, through the callbacks the
// backend installed.
struct Window_Keys {
  GLFWwindow* window = glfwGetCurrentContext();
  GLFWkeyfun key = nullptr;
  GLFWcharfun chr = nullptr;
  Window_Keys() {
    key = glfwSetKeyCallback(window, nullptr);
    glfwSetKeyCallback(window, key);
    chr = glfwSetCharCallback(window, nullptr);
    glfwSetCharCallback(window, chr);
  }
  void operator()(int code, bool down) const {
    key(window, code, glfwGetKeyScancode(code), down ? GLFW_PRESS : GLFW_RELEASE, 0);
  }
  // A letter key going down and the character it types, as the window
  // system reports them.
  void type(char letter) const {
    (*this)(KEY_A + (letter - 'a'), true);
    chr(window, unsigned(letter));
  }
};

// One GUI frame on the backend without drawing; `during` runs in it.
template <class F>
void input_frame(F during) {
  ib::new_frame();
  ImGui::NewFrame();
  during();
  ImGui::Render();
}

// The GUI's clock in the test's hands, starting at one second, and keys that
// repeat after 450 ms, then every 250 ms, for as long as it lives.
struct Played_Clock {
  static inline int64_t now = 0;
  ib::Key_Repeat saved = ib::key_repeat();
  Played_Clock() {
    now = 1000000000;
    ib::set_clock([] { return now; });
    ib::set_key_repeat({0.45f, 0.25f});
  }
  ~Played_Clock() {
    ib::set_key_repeat(saved);
    ib::set_clock(nullptr);
  }
};

TEST_F(ImguiBackendGl, AModifierPressedAroundAKeyWithinOneFrameHoldsForThatKey) {
  const Window_Keys key;
  ASSERT_NE(key.key, nullptr);
  struct Press {
    int code;
    bool down;
  };
  // The frames' key events: Ctrl+Shift+S tapped within one frame, or split
  // over two in different places.
  const std::vector<std::vector<Press>> cases[] = {
      {{{KEY_LEFT_CONTROL, true}, {KEY_LEFT_SHIFT, true}, {KEY_S, true}, {KEY_S, false}, {KEY_LEFT_SHIFT, false},
        {KEY_LEFT_CONTROL, false}}},
      {{{KEY_LEFT_CONTROL, true}, {KEY_LEFT_SHIFT, true}},
       {{KEY_S, true}, {KEY_S, false}, {KEY_LEFT_SHIFT, false}, {KEY_LEFT_CONTROL, false}}},
      {{{KEY_RIGHT_CONTROL, true}, {KEY_RIGHT_SHIFT, true}, {KEY_S, true}},
       {{KEY_RIGHT_SHIFT, false}, {KEY_S, false}, {KEY_RIGHT_CONTROL, false}}},
      {{{KEY_LEFT_CONTROL, true}, {KEY_RIGHT_SHIFT, true}, {KEY_S, true}, {KEY_RIGHT_SHIFT, false},
        {KEY_LEFT_CONTROL, false}},
       {{KEY_S, false}}},
      // The modifiers reach a frame of their own (an idle window wakes on
      // the first event), then S comes with the modifiers released before
      // it, as key remappers and macro keys send a chord.
      {{{KEY_LEFT_CONTROL, true}, {KEY_LEFT_SHIFT, true}},
       {{KEY_S, true}, {KEY_LEFT_CONTROL, false}, {KEY_LEFT_SHIFT, false}, {KEY_S, false}}},
      {{{KEY_LEFT_CONTROL, true}},
       {{KEY_LEFT_SHIFT, true}, {KEY_S, true}, {KEY_LEFT_SHIFT, false}, {KEY_LEFT_CONTROL, false}, {KEY_S, false}}},
      // Typed in a roll: the modifiers go down before the last letter comes up.
      {{{KEY_P, true}, {KEY_LEFT_CONTROL, true}, {KEY_LEFT_SHIFT, true}, {KEY_P, false}, {KEY_S, true},
        {KEY_LEFT_CONTROL, false}, {KEY_LEFT_SHIFT, false}, {KEY_S, false}}},
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    int presses = 0, with_mods = 0;
    for (size_t f = 0; f < 8; ++f) {
      if (f < cases[c].size())
        for (const Press& p : cases[c][f]) key(p.code, p.down);
      input_frame([&] {
        if (!ImGui::IsKeyPressed(ImGuiKey_S, false)) return;
        ++presses;
        const ImGuiIO& io = ImGui::GetIO();
        if (io.KeyCtrl && io.KeyShift && !io.KeyAlt) ++with_mods;
      });
    }
    EXPECT_EQ(presses, 1) << "case " << c;
    EXPECT_EQ(with_mods, 1) << "case " << c;
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl || ImGui::GetIO().KeyShift) << "case " << c;
  }
}

// A backlog of typed keys, Ctrl+S and one more key, all reported before one
// frame: each frame is read as the editor reads it (its shortcut first,
// then its typed characters, which Ctrl held in the frame keeps out), and
// the save comes between the letters typed before it and the one after it.
TEST_F(ImguiBackendGl, AShortcutBehindABacklogOfTypedKeysComesBetweenThem) {
  const Window_Keys key;
  ASSERT_NE(key.chr, nullptr);
  const char* const letters = "abcdefghij";
  // Ctrl+S as remappers and macro keys send it (Ctrl comes up before S).
  const auto save = [&] {
    key(KEY_S, true);
    key(KEY_LEFT_CONTROL, false);
    key(KEY_S, false);
  };
  const std::function<void()> backlogs[] = {
      [&] {  // one key after the other
        for (const char* c = letters; *c != '\0'; ++c) {
          key.type(*c);
          key(KEY_A + (*c - 'a'), false);
        }
        key(KEY_LEFT_CONTROL, true);
        save();
      },
      [&] {  // the same, with Ctrl going down before the last letter comes up
        for (const char* c = letters; *c != '\0'; ++c) {
          key.type(*c);
          if (c[1] != '\0') key(KEY_A + (*c - 'a'), false);
        }
        key(KEY_LEFT_CONTROL, true);
        key(KEY_J, false);
        save();
      },
      [&] {  // in a roll: each key goes down before the one before it comes up
        for (const char* c = letters; *c != '\0'; ++c) {
          key.type(*c);
          if (c != letters) key(KEY_A + (c[-1] - 'a'), false);
        }
        key(KEY_LEFT_CONTROL, true);
        key(KEY_J, false);
        save();
      },
  };
  for (size_t b = 0; b < std::size(backlogs); ++b) {
    input_frame([] {});
    backlogs[b]();
    key.type('x');
    key(KEY_X, false);
    std::string done;
    for (int f = 0; f < 40; ++f) {
      input_frame([&] {
        const ImGuiIO& io = ImGui::GetIO();
        if (ImGui::IsKeyPressed(ImGuiKey_S, false) && io.KeyCtrl) done += "[save]";
        for (ImWchar c : io.InputQueueCharacters) done += io.KeyCtrl ? '?' : char(c);
      });
    }
    EXPECT_EQ(done, std::string(letters) + "[save]x") << "backlog " << b;
  }
}

// At 7 frames a second a key pressed before a backlog of typed keys and
// released after it comes up in the frame after the backlog: it is not
// repeated while its release waits in the queue, however many frames the
// backlog takes.
TEST_F(ImguiBackendGl, AKeyWhoseReleaseWaitsInTheQueueIsNotRepeated) {
  const Window_Keys key;
  const Played_Clock clock;
  int64_t& now = Played_Clock::now;
  input_frame([] {});
  key(KEY_LEFT_SHIFT, true);
  key(KEY_DOWN, true);
  for (const char* c = "abcdefghijkl"; *c != '\0'; ++c) {
    key.type(*c);
    key(KEY_A + (*c - 'a'), false);
  }
  key(KEY_DOWN, false);
  key(KEY_LEFT_SHIFT, false);
  key(KEY_DELETE, true);
  key(KEY_DELETE, false);
  std::string fired;
  for (int f = 0; f < 30; ++f) {
    now += 143000000;
    input_frame([&] {
      if (ImGui::IsKeyPressed(ImGuiKey_DownArrow, true)) fired += ImGui::GetIO().KeyShift ? 'D' : 'd';
      if (ImGui::IsKeyPressed(ImGuiKey_Delete, true)) fired += 'X';
    });
  }
  EXPECT_EQ(fired, "DX");
}

TEST_F(ImguiBackendGl, AClickArrivingWithThePointersMoveLandsOnAnItemThatMayBeOverlapped) {
  const Window_Keys key;
  GLFWwindow* window = key.window;
  const GLFWmousebuttonfun button = glfwSetMouseButtonCallback(window, nullptr);
  glfwSetMouseButtonCallback(window, button);
  ASSERT_NE(button, nullptr);
  // Two windows side by side; the right one holds an item that may be
  // overlapped (as the scene tree's rows are), the left one has the keyboard.
  bool clicked = false;
  const auto panels = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(160, 240));
    ImGui::Begin("left panel", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(160, 0));
    ImGui::SetNextWindowSize(ImVec2(160, 240));
    ImGui::Begin("right panel", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos(ImVec2(180, 40));
    ImGui::SetNextItemAllowOverlap();
    clicked |= ImGui::Selectable("row", false, 0, ImVec2(100, 20));
    ImGui::End();
  };
  SetMousePosition(40, 100);
  input_frame(panels);
  ImGui::FocusWindow(ImGui::FindWindowByName("left panel"));
  input_frame(panels);
  // The pointer goes onto the row and clicks, and Ctrl+A follows, all
  // reported before the next frame.
  SetMousePosition(220, 50);
  button(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
  button(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
  key(KEY_LEFT_CONTROL, true);
  key(KEY_A, true);
  key(KEY_A, false);
  key(KEY_LEFT_CONTROL, false);
  std::string focused_at_a;
  for (int f = 0; f < 6; ++f) {
    input_frame([&] {
      panels();
      if (ImGui::IsKeyPressed(ImGuiKey_A, false)) focused_at_a = GImGui->NavWindow ? GImGui->NavWindow->Name : "";
    });
  }
  EXPECT_TRUE(clicked);
  EXPECT_EQ(focused_at_a, "right panel");
}

TEST_F(ImguiBackendGl, AHeldKeyRepeatsWhenARepeatFallsDueByTheClock) {
  const Window_Keys key;
  const Played_Clock clock;
  int64_t& now = Played_Clock::now;
  // Frames of 125 ms: the key goes down before the first, up after the 14th.
  input_frame([] {});
  key(KEY_RIGHT, true);
  std::string fired;
  for (int f = 0; f < 14; ++f) {
    now += 125000000;
    input_frame([&] { fired += ImGui::IsKeyPressed(ImGuiKey_RightArrow, true) ? 'x' : '.'; });
  }
  key(KEY_RIGHT, false);
  now += 125000000;
  input_frame([&] { fired += ImGui::IsKeyPressed(ImGuiKey_RightArrow, true) ? 'x' : '.'; });
  // The press, then the frames at 500, 750, 1000, 1250 and 1500 ms.
  EXPECT_EQ(fired, "x...x.x.x.x.x..");
}

}  // namespace
