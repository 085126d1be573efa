#include "engine/audio/audio_device.h"

#include <dlfcn.h>

#include <raylib.h>

namespace {

// ALSA prints its configuration errors straight to standard error, a dozen
// lines when there is no card. raylib's audio layer loads the library at run
// time; loading it first (kept loaded) lets its error handler be set to one
// that prints nothing.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* format, ...);

void alsa_silent(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa() {
  static void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!library) return;
  auto set = reinterpret_cast<int (*)(AlsaErrorHandler)>(dlsym(library, "snd_lib_error_set_handler"));
  if (set) set(alsa_silent);
}

}  // namespace

bool Audio_OpenDevice(int traceLevel) {
  if (IsAudioDeviceReady()) return true;
  quiet_alsa();
  // raylib's own "failed to initialize" warning would be a second line for
  // the one condition the engine already reports.
  SetTraceLogLevel(LOG_ERROR);
  InitAudioDevice();
  SetTraceLogLevel(traceLevel);
  return IsAudioDeviceReady();
}

void Audio_CloseDevice() {
  if (IsAudioDeviceReady()) CloseAudioDevice();
}
