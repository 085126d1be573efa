/*
 * Keeps a software rumble state per pad in input->pads.rumble, which scripts read and
 * Rumble_Update counts down. For real pads it also plays a force-feedback rumble on a matching
 * /dev/input event device. The device records live in the file-level devices array, and every
 * device call goes through current(), so a test backend set with Rumble_SetBackend sees the same
 * open, upload, write and close calls. Rumble_Stop sends a stop event only when the play event of
 * Rumble_Start was written.
 */
#include "engine/input/input_rumble.h"

#include <linux/input.h>

#include <cstdio>
#include <cstring>

#include "engine/base/text_case.h"

namespace {

Rumble_Device devices[INPUT_PAD_COUNT];
Rumble_Backend* backend = nullptr;

Rumble_Backend* current() { return backend ? backend : Rumble_RealBackend(); }

// The effect is removed before the descriptor is closed. The reset record has open false and
// effect -1, so the next start scans for a device again.
void close_device(Rumble_Device* d) {
  if (d->effect >= 0) current()->RemoveEffect(d->fd, d->effect);
  current()->Close(d->fd);
  *d = Rumble_Device{};
}

// With EV_FF the code is an effect id; a value of 0 stops that effect and 1 plays it.
void write_event(int fd, int code, int value) {
  input_event event;
  std::memset(&event, 0, sizeof event);
  event.type = EV_FF;
  event.code = (uint16_t)code;
  event.value = value;
  current()->Write(fd, &event, sizeof event);
}

// Pads of the same name take matching event devices in order: the k-th such
// pad the k-th device.
Rumble_Device* device_for(int pad, std::string_view name) {
  // k counts the lower slots that hold an open device of the same name. Example: two pads with one
  // name, pad 0 already on the first match; pad 1 gets k 1, closes the first match and takes the
  // second. Only event0..event63 are tried.
  int k = 0;
  for (int i = 0; i < pad; ++i)
    if (devices[i].open && devices[i].name == name) ++k;
  Rumble_Backend* b = current();
  int matches = 0;
  for (int i = 0; i < 64; ++i) {
    char path[32];
    std::snprintf(path, sizeof path, "/dev/input/event%d", i);
    int fd = b->Open(path);
    if (fd < 0) continue;
    std::string deviceName;
    if (!b->DeviceName(fd, &deviceName)) deviceName.clear();
    if (deviceName == name || Text_EqualFold(deviceName, name)) {
      if (matches++ == k) {
        devices[pad] = Rumble_Device{fd, -1, std::string(name), true};
        return &devices[pad];
      }
    }
    b->Close(fd);
  }
  return nullptr;
}

}  // namespace

void Rumble_SetBackend(Rumble_Backend* b) { backend = b; }

// An invalid pad falls back to slot 0's record.
const Rumble_Device& Rumble_DeviceOf(int pad) { return devices[Input_PadValid(pad) ? pad : 0]; }

void Rumble_Start(InputSystem* input, int pad, float low, float high, float seconds,
                  std::string_view name, bool simulated) {
  if (!input || !Input_PadValid(pad)) return;
  input->pads.rumble[pad] = Rumble_State{low, high, seconds, false};
  if (simulated || name.empty()) return;
  Rumble_Device* d = &devices[pad];
  // A different pad name in this slot means another pad, so the old device is closed and a new one
  // is looked up.
  if (d->open && d->name != name) close_device(d);
  if (!d->open) d = device_for(pad, name);
  if (!d) return;

  ff_effect effect;
  std::memset(&effect, 0, sizeof effect);
  effect.type = FF_RUMBLE;
  // An id of -1 uploads a new effect, and a kept id replaces that effect. Example: 0.2 s gives 200
  // ms, and anything over 65.535 s is held at 65535.
  effect.id = d->effect;
  float ms = seconds * 1000.0f;
  effect.replay.length = (uint16_t)(ms < 1 ? 1 : ms > 65535 ? 65535 : ms);
  effect.u.rumble.strong_magnitude = (uint16_t)(low * 65535.0f);
  effect.u.rumble.weak_magnitude = (uint16_t)(high * 65535.0f);
  // When the upload is refused, the device is closed so that the next start scans again.
  if (!current()->UploadEffect(d->fd, &effect)) {
    close_device(d);
    return;
  }
  d->effect = effect.id;
  input_event event;
  std::memset(&event, 0, sizeof event);
  event.type = EV_FF;
  event.code = (uint16_t)effect.id;
  event.value = 1;
  input->pads.rumble[pad].native = current()->Write(d->fd, &event, sizeof event);
}

void Rumble_Stop(InputSystem* input, int pad) {
  if (!input || !Input_PadValid(pad)) return;
  const Rumble_Device& d = devices[pad];
  if (input->pads.rumble[pad].native && d.open && d.effect >= 0) write_event(d.fd, d.effect, 0);
  input->pads.rumble[pad] = Rumble_State{};
}

void Rumble_Update(InputSystem* input, float dt) {
  for (int pad = 0; pad < INPUT_PAD_COUNT; ++pad) {
    Rumble_State& r = input->pads.rumble[pad];
    // The negated test also skips a NaN remaining time.
    if (!(r.remaining > 0)) continue;
    r.remaining -= dt;
    if (r.remaining <= 0) Rumble_Stop(input, pad);
  }
}

void Rumble_Shutdown(InputSystem* input) {
  for (int pad = 0; pad < INPUT_PAD_COUNT; ++pad) Rumble_Stop(input, pad);
  for (Rumble_Device& d : devices)
    if (d.open) close_device(&d);
}
