#pragma once
// A fresh mixer with a pretended audio device, for tests that play through
// it and render its callback by hand, and a short test sound.

#include "engine/audio/mixer.h"
#include "engine/audio/sound_node.h"
#include "engine/resources/resource_manager.h"

// Starts the mixer afresh with the device pretended and no listener.
inline void Mixer_StartPretended() {
  Mixer_Shutdown();
  Mixer_Init();
  Mixer_PretendDevice(true);
  audioListener = NodeRef{};
}

inline void Mixer_StopPretended() {
  Mixer_PretendDevice(false);
  Mixer_Shutdown();
}

// 0.1 s of stereo at half level, as the file "boom.wav".
inline void TestSound_Fill(AudioSound* sound) {
  sound->filePath = "boom.wav";
  sound->pcm.assign(2 * 4800, 0.5f);
}
