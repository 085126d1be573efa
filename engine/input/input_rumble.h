#pragma once
// Gamepad rumble: a software state per pad that scripts read and the input
// step counts down, and, for real pads exposed as Linux event devices with
// force feedback, the effect played on the pad's motors.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/input/input.h"

// The calls made on event devices. The default one goes to /dev/input;
// tests install their own list of devices.
class Rumble_Backend {
 public:
  virtual ~Rumble_Backend() = default;
  // A descriptor, or -1 when the device cannot be opened.
  virtual int Open(const std::string& path) = 0;
  // The device's name; false when it cannot be asked.
  virtual bool DeviceName(int fd, std::string* name) = 0;
  // Uploads (or, with an id of 0 or more, replaces) an effect, a Linux
  // `ff_effect`; the id is written back. False when the device refuses it.
  // (linux/input.h stays out of this header: its key macros clash with
  // raylib's key names.)
  virtual bool UploadEffect(int fd, void* effect) = 0;
  virtual void RemoveEffect(int fd, int id) = 0;
  virtual bool Write(int fd, const void* data, size_t size) = 0;
  virtual void Close(int fd) = 0;
};

// The backend in use; nullptr restores the real one.
void Rumble_SetBackend(Rumble_Backend* backend);
Rumble_Backend* Rumble_RealBackend();

// The event device opened for a pad.
struct Rumble_Device {
  int fd = 0;
  int16_t effect = -1;  // -1: none uploaded yet
  std::string name;     // the pad name it was opened for
  bool open = false;
};
// The device record of a pad slot 0..3 (for tests and tools).
const Rumble_Device& Rumble_DeviceOf(int pad);

// Starts a rumble: strengths already in 0..1 (not both 0) and seconds in
// 0..10 (above 0). A real pad with a matching device also plays it.
void Rumble_Start(InputSystem* input, int pad, float low, float high, float seconds,
                  std::string_view name, bool simulated);
void Rumble_Stop(InputSystem* input, int pad);
void Rumble_Update(InputSystem* input, float dt);
// Stops every rumble and closes every device.
void Rumble_Shutdown(InputSystem* input);
