#pragma once
// The one place the input system reads physical devices. By default every
// query goes to raylib; tests and benchmarks install a FakeInputDevice that
// they feed frame by frame.

#include <bitset>
#include <string>

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  virtual bool WindowReady() = 0;
  virtual bool KeyDown(int key) = 0;
  virtual bool KeyPressed(int key) = 0;
  virtual bool MouseButtonDown(int button) = 0;
  virtual bool MouseButtonPressed(int button) = 0;
  virtual bool GamepadAvailable(int pad) = 0;
  virtual bool GamepadButtonDown(int pad, int button) = 0;
  virtual bool GamepadButtonPressed(int pad, int button) = 0;
  virtual float GamepadAxis(int pad, int axis) = 0;
  virtual const char* GamepadName(int pad) = 0;
};

// The device in use: raylib unless another one is installed.
InputDevice* Input_Device();
// Installs a device for every later query; nullptr restores raylib.
void Input_SetDevice(InputDevice* device);

// A scripted device. Set what is held for the coming frame, then call
// NextFrame() before each further frame: "pressed" is held now and not in
// the frame before, as raylib reports it.
class FakeInputDevice : public InputDevice {
 public:
  static constexpr int KEY_COUNT = 512;
  static constexpr int MOUSE_BUTTON_COUNT = 8;
  static constexpr int PAD_COUNT = 4;
  static constexpr int PAD_BUTTON_COUNT = 18;
  static constexpr int PAD_AXIS_COUNT = 6;

  struct Frame {
    bool windowReady = true;
    std::bitset<KEY_COUNT> keys;
    std::bitset<MOUSE_BUTTON_COUNT> mouse;
    struct Pad {
      bool connected = false;
      std::string name;
      std::bitset<PAD_BUTTON_COUNT> buttons;
      float axes[PAD_AXIS_COUNT] = {};
    } pads[PAD_COUNT];
  };

  // Begins a new frame that starts as a copy of the current one.
  void NextFrame() { previous_ = current_; }

  void SetWindowReady(bool ready) { current_.windowReady = ready; }
  void SetKey(int key, bool down);
  void SetMouseButton(int button, bool down);
  // Plugs (a non-empty name) or unplugs (nullptr) a pad.
  void PlugPad(int pad, const char* name);
  void UnplugPad(int pad);
  void SetPadButton(int pad, int button, bool down);
  void SetPadAxis(int pad, int axis, float value);

  bool WindowReady() override { return current_.windowReady; }
  bool KeyDown(int key) override;
  bool KeyPressed(int key) override;
  bool MouseButtonDown(int button) override;
  bool MouseButtonPressed(int button) override;
  bool GamepadAvailable(int pad) override;
  bool GamepadButtonDown(int pad, int button) override;
  bool GamepadButtonPressed(int pad, int button) override;
  float GamepadAxis(int pad, int axis) override;
  const char* GamepadName(int pad) override;

 private:
  static bool key_ok(int key) { return key >= 0 && key < KEY_COUNT; }
  static bool mouse_ok(int b) { return b >= 0 && b < MOUSE_BUTTON_COUNT; }
  static bool pad_ok(int p) { return p >= 0 && p < PAD_COUNT; }
  bool pad_button(const Frame& f, int pad, int button) const;

  Frame current_;
  Frame previous_;
};
