// Sounds and music of the resource manager: fixed slot arrays, looked up by
// path, reference-counted. Sounds are decoded once into the mixer's sample
// format; music keeps its file's bytes, which the mixer's voices decode.

#include <cmath>

#include "engine/audio/mixer.h"
#include "engine/base/log.h"
#include "engine/resources/resource_manager.h"
#include "engine/osx/files.h"

namespace {

// The linear factor of an asset's import gain; 1 without one.
float import_gain(ResourceManager* rm, std::string_view path) {
  // Decibels to a factor by 10^(dB/20): -6 dB gives about 0.5, +20 dB gives 10.
  float db = Asset_ImportGet(rm, path)->gain_db;
  return db != 0 ? std::pow(10.0f, db / 20.0f) : 1.0f;
}

// The slot a load fills: the first free one below `used`, else the next
// unused one (counted only once the load has succeeded); -1 when all are taken.
template <typename Slot>
int64_t free_slot(const Slot* slots, int64_t used, int64_t max) {
  for (int64_t i = 0; i < used; ++i) {
    if (slots[i].filePath.empty()) return i;
  }
  // Example: with used = 3, slots 0 to 2 all taken and max = 8, this gives 3, and the caller
  // raises its count only when it fills that index.
  return used < max ? used : -1;
}

// The slot loaded under `path`. An empty path never matches: free slots have
// empty paths too.
template <typename Slot>
Slot* find_path(Slot* slots, int64_t used, std::string_view path) {
  if (path.empty()) return nullptr;
  for (int64_t i = 0; i < used; ++i) {
    if (slots[i].filePath == path) return &slots[i];
  }
  return nullptr;
}

// Matches an occupied slot by file name, or with `orPath` also by its full path; the first match
// in slot order wins.
template <typename Slot>
Slot* find_name(Slot* slots, int64_t count, std::string_view name, bool orPath) {
  if (name.empty()) return nullptr;
  for (int64_t i = 0; i < count; ++i) {
    if (slots[i].filePath.empty()) continue;
    if ((orPath && slots[i].filePath == name) || slots[i].fileName() == name) return &slots[i];
  }
  return nullptr;
}

template <typename Slot>
bool owns_slot(const Slot* slots, const Slot* slot, int64_t max) {
  // A pointer check, so release only touches slots of this manager's own array.
  return slot >= slots && slot < slots + max;
}

void empty_sound(AudioSound* sound) {
  Mixer_StopOwner(sound);  // no voice reads the samples after this
  // The slot is reset afterwards, and its empty path marks it free for free_slot.
  if (sound->sound.frameCount > 0 && IsAudioDeviceReady()) UnloadSound(sound->sound);
  *sound = AudioSound{};
}

void empty_music(AudioMusic* music) {
  Mixer_StopOwner(music);  // no voice reads a closed stream
  if (IsAudioDeviceReady() && IsMusicValid(music->music)) UnloadMusicStream(music->music);
  *music = AudioMusic{};
}

}  // namespace

std::string file_ext_cstring(std::string_view path) {
  std::string_view name = Resource_FileName(path);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

// --- Sounds ----------------------------------------------------------------------

bool ResourceManager_LoadAudioSound(ResourceManager* rm, std::string_view path, AudioSound** out) {
  if (out) *out = nullptr;
  if (!rm || !out) return false;
  if (path.empty()) {
    Log_Error("Sound not found: no path given");
    return false;
  }
  // A second load of the same path shares the slot and adds a reference instead of decoding again.
  if (AudioSound* held = find_path(rm->audioSounds, rm->audioCount, path)) {
    ++held->refCount;
    *out = held;
    return true;
  }
  int64_t index = free_slot(rm->audioSounds, rm->audioCount, RESOURCE_MAX_SOUNDS);
  if (index < 0) {
    Log_Error("Max audios reached");
    return false;
  }

  std::string file(path);
  Wave wave{};
  // A file on disk is decoded from its path; any other path is read from the package and decoded
  // from memory with its extension as the format hint.
  if (File_IsRegular(file)) {
    wave = LoadWave(file.c_str());
  } else {
    std::string bytes;
    if (!resource_bytes(rm, path, &bytes)) {
      Log_Error("Sound not found: %s", file.c_str());
      return false;
    }
    wave = LoadWaveFromMemory(file_ext_cstring(path).c_str(), reinterpret_cast<const unsigned char*>(bytes.data()),
                              (int)bytes.size());
  }

  AudioSound* slot = &rm->audioSounds[index];
  *slot = AudioSound{};
  // The device sound keeps the file's own format and level; `pcm` is converted to 48 kHz stereo
  // 32-bit float, frameCount * 2 samples, and only `pcm` gets the import gain.
  if (wave.data && wave.frameCount > 0) {
    if (IsAudioDeviceReady()) slot->sound = LoadSoundFromWave(wave);  // the file's own level
    WaveFormat(&wave, 48000, 32, 2);
    if (wave.data && wave.sampleSize == 32 && wave.channels == 2) {
      const float* samples = static_cast<const float*>(wave.data);
      slot->pcm.assign(samples, samples + (size_t)wave.frameCount * 2);
      float gain = import_gain(rm, path);
      if (gain != 1.0f) {
        for (float& s : slot->pcm) s *= gain;
      }
    }
  }
  if (wave.data) UnloadWave(wave);

  // The slot is taken even when the wave had no data, then holding no samples, and the load still
  // succeeds.
  slot->filePath = std::move(file);
  slot->refCount = 1;
  // The count grows only when the slot lay past all used ones; a reused free slot is already
  // counted.
  if (index == rm->audioCount) ++rm->audioCount;
  *out = slot;
  return true;
}

bool GetAudioSound(ResourceManager* rm, std::string_view name, AudioSound** out) {
  if (out) *out = nullptr;
  if (!rm || !out) return false;
  // Scans every slot, not just the counted ones; free slots are skipped by their empty path.
  AudioSound* sound = find_name(rm->audioSounds, RESOURCE_MAX_SOUNDS, name, false);
  if (!sound) return false;
  ++sound->refCount;
  *out = sound;
  return true;
}

void UnloadAudioSound(ResourceManager* rm, std::string_view name) {
  if (!rm) return;
  // Drops one reference; the sound goes only when its last reference is released.
  if (AudioSound* sound = find_name(rm->audioSounds, rm->audioCount, name, true)) ResourceManager_ReleaseSound(rm, sound);
}

void ResourceManager_ReleaseSound(ResourceManager* rm, AudioSound* sound) {
  if (!rm || !sound || !owns_slot(rm->audioSounds, sound, RESOURCE_MAX_SOUNDS) || sound->filePath.empty()) return;
  // The count of used slots is not lowered; the emptied slot is reused by a later load.
  if (--sound->refCount > 0) return;
  empty_sound(sound);
}

// --- Music -----------------------------------------------------------------------

bool ResourceManager_LoadAudioMusic(ResourceManager* rm, std::string_view path, AudioMusic** out) {
  if (out) *out = nullptr;
  if (!rm || !out) return false;
  if (path.empty()) {
    Log_Error("Music not found: no path given");
    return false;
  }
  if (AudioMusic* held = find_path(rm->audioMusic, rm->musicCount, path)) {
    ++held->refCount;
    *out = held;
    return true;
  }
  int64_t index = free_slot(rm->audioMusic, rm->musicCount, RESOURCE_MAX_MUSIC);
  if (index < 0) {
    Log_Error("Max music streams reached");
    return false;
  }

  std::string file(path);
  std::string bytes;
  bool onDisk = File_IsRegular(file);
  // Disk and package both end in `bytes`, which the slot keeps for the mixer and for a memory
  // stream.
  if (onDisk ? !File_ReadAll(file, &bytes) : !resource_bytes(rm, path, &bytes)) {
    Log_Error("Music not found: %s", file.c_str());
    return false;
  }

  AudioMusic* slot = &rm->audioMusic[index];
  *slot = AudioMusic{};
  slot->filePath = std::move(file);
  // Every mixer voice of the music decodes the bytes with a decoder of its
  // own, device or not: they live in the slot, and are moved there before
  // anything is opened on them.
  slot->streamData = std::move(bytes);
  // The length and rate come from the mixer's own decoder over the kept bytes, whether or not a
  // device exists.
  slot->frameCount = Mixer_MusicFrameCount(slot->streamData, slot->filePath, &slot->sampleRate);
  if (IsAudioDeviceReady()) {
    if (onDisk) {
      slot->music = LoadMusicStream(slot->filePath.c_str());
    } else {
      slot->music = LoadMusicStreamFromMemory(file_ext_cstring(path).c_str(),
                                              reinterpret_cast<const unsigned char*>(slot->streamData.data()),
                                              (int)slot->streamData.size());
    }
  }
  slot->refCount = 1;
  slot->voice = Mixer_Voice_Handle{};
  // Music keeps its gain as a factor for playback instead of scaling samples.
  slot->gain = import_gain(rm, path);
  if (index == rm->musicCount) ++rm->musicCount;
  *out = slot;
  return true;
}

bool GetAudioMusic(ResourceManager* rm, std::string_view name, AudioMusic** out) {
  if (out) *out = nullptr;
  if (!rm || !out) return false;
  AudioMusic* music = find_name(rm->audioMusic, RESOURCE_MAX_MUSIC, name, false);
  if (!music) return false;
  ++music->refCount;
  *out = music;
  return true;
}

void UnloadAudioMusic(ResourceManager* rm, std::string_view name) {
  if (!rm) return;
  if (AudioMusic* music = find_name(rm->audioMusic, rm->musicCount, name, true)) ResourceManager_ReleaseMusic(rm, music);
}

void ResourceManager_ReleaseMusic(ResourceManager* rm, AudioMusic* music) {
  if (!rm || !music || !owns_slot(rm->audioMusic, music, RESOURCE_MAX_MUSIC) || music->filePath.empty()) return;
  if (--music->refCount > 0) return;
  empty_music(music);
}

// Empties every occupied slot whatever its reference count, then sets both counts to zero, so the
// next load starts at slot 0.
void ResourceManager_ReleaseAllAudio(ResourceManager* rm) {
  if (!rm) return;
  for (int64_t i = 0; i < rm->audioCount; ++i) {
    if (!rm->audioSounds[i].filePath.empty()) empty_sound(&rm->audioSounds[i]);
  }
  rm->audioCount = 0;
  for (int64_t i = 0; i < rm->musicCount; ++i) {
    if (!rm->audioMusic[i].filePath.empty()) empty_music(&rm->audioMusic[i]);
  }
  rm->musicCount = 0;
}
