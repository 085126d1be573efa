#pragma once
// Opening and closing the system's audio device for the mixer's stream.

// Opens the device (raylib's InitAudioDevice); true when it is ready. A
// machine without a sound card gets no lines from here: the device layer's
// own failure messages are kept quiet, and the engine warns once when a sound
// or music node loads without a device. raylib's log threshold is set back to
// `traceLevel` (a raylib TraceLogLevel) afterwards.
bool Audio_OpenDevice(int traceLevel);
// Closes the device when it is open.
void Audio_CloseDevice();
