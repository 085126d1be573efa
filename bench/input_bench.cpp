// The input step with four pads, 48 named actions and four players, against
// a plain loop that reads the same bindings through the same device calls.
// Goal: within 2x of the loop and under 1% of a 60 Hz frame (167 us).
#include <benchmark/benchmark.h>
#include <raylib.h>

#include <string>

#include "engine/input/input.h"
#include "engine/input/input_device.h"

namespace {

struct Rig {
  FakeInputDevice device;
  InputSystem input;

  Rig() {
    for (int p = 0; p < 4; ++p) {
      device.PlugPad(p, "Bench Pad");
      device.SetPadAxis(p, GAMEPAD_AXIS_LEFT_X, 0.5f);
      device.SetPadButton(p, GAMEPAD_BUTTON_RIGHT_FACE_DOWN, true);
    }
    device.SetKey(KEY_W, true);
    Input_SetDevice(&device);
    Input_Init(&input);
    for (int i = 0; i < 48; ++i) {
      Input_DefineAction(&input, "action" + std::to_string(i),
                         {Binding_Key(KEY_A + i % 26), Binding_Mouse(i % 3),
                          Binding_PadButton(1 + i % 17), Binding_PadAxis(i % 4, i % 2 == 0, 0.25f)});
    }
    Input_Update(&input, 1 / 60.0f);  // the first frame records the pads
    device.NextFrame();
  }
  ~Rig() {
    InputSystem_Destroy(&input);
    Input_SetDevice(nullptr);
  }
};

void BM_InputUpdate(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    Input_Update(&rig.input, 1 / 60.0f);
    benchmark::DoNotOptimize(rig.input.states);
  }
}
BENCHMARK(BM_InputUpdate);

// Every player's every binding read straight from the device: the least an
// input step can do.
float read_binding(InputDevice* d, const InputBinding& b, int pad, bool keyboard) {
  switch (b.deviceType) {
    case InputDeviceType::KeyboardKey: return keyboard && d->KeyDown(b.key) ? 1.0f : 0.0f;
    case InputDeviceType::MouseButton: return keyboard && d->MouseButtonDown(b.mouseButton) ? 1.0f : 0.0f;
    case InputDeviceType::GamepadButton:
      return d->GamepadAvailable(pad) && d->GamepadButtonDown(pad, b.gamepadButton) ? 1.0f : 0.0f;
    case InputDeviceType::GamepadAxis: {
      if (!d->GamepadAvailable(pad)) return 0;
      float v = d->GamepadAxis(pad, b.gamepadAxis);
      return b.axisPositive ? (v > 0.25f ? v : 0) : (v < -0.25f ? -v : 0);
    }
    default: return 0;
  }
}

void BM_PlainLoop(benchmark::State& state) {
  Rig rig;
  InputDevice* d = Input_Device();
  for (auto _ : state) {
    float total = 0;
    for (int player = 0; player < 4; ++player) {
      int pad = player;
      for (const ActionMapping& m : rig.input.mappings)
        for (int64_t i = 0; i < m.bindingCount; ++i) total += read_binding(d, m.bindings[i], pad, player == 0);
      for (const Named_Action& n : rig.input.named)
        for (int64_t i = 0; i < n.mapping.bindingCount; ++i)
          total += read_binding(d, n.mapping.bindings[i], pad, player == 0);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_PlainLoop);

}  // namespace
