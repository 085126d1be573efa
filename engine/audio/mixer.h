#pragma once
// The engine's software mixer: one output stream, a table of named buses
// feeding each other down to Master, and a table of voices playing sounds
// and music streams into those buses. Every structural change happens under
// one mutex that the audio thread also holds while it mixes; the single
// fields the audio thread only reads (gains, pans, flags, parameters) are
// written outside it as relaxed atomic stores.

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/mixer_decode.h"
#include "raylib.h"

// A mixer voice: its index and generation; `gen` 0 means no voice.
struct Mixer_Voice_Handle {
  int32_t index = 0;
  int32_t gen = 0;
  bool operator==(const Mixer_Voice_Handle&) const = default;
};

// A handle as one 64-bit value: index in the low half, generation in the high.
inline uint64_t Mixer_HandlePack(Mixer_Voice_Handle h) {
  return (uint64_t)(uint32_t)h.index | ((uint64_t)(uint32_t)h.gen << 32);
}
inline Mixer_Voice_Handle Mixer_HandleUnpack(uint64_t v) {
  return Mixer_Voice_Handle{(int32_t)(uint32_t)(v & 0xffffffffu), (int32_t)(uint32_t)(v >> 32)};
}

inline constexpr int MIXER_MAX_BUSES = 32;
inline constexpr int MIXER_MAX_VOICES = 128;
inline constexpr int MIXER_MAX_EFFECTS = 8;
inline constexpr int MIXER_CHUNK_FRAMES = 4096;
inline constexpr int MIXER_SAMPLE_RATE = 48000;
inline constexpr int64_t MIXER_RING_SAMPLES = 16384;
inline constexpr int64_t MIXER_REVERB_MEMORY_SAMPLES = 14306;

enum class Mixer_Effect_Type : uint8_t { None, EQ, Lowpass, Highpass, Compressor, Limiter, Delay, Reverb, Distortion };
inline constexpr int MIXER_EFFECT_TYPE_COUNT = 9;
extern const std::string_view MIXER_EFFECT_NAMES[MIXER_EFFECT_TYPE_COUNT];
extern const std::string_view MIXER_EFFECT_LABELS[MIXER_EFFECT_TYPE_COUNT];

struct Mixer_Effect_Param {
  std::string_view key;
  std::string_view label;
  float min = 0;
  float max = 0;
  float def = 0;
  std::string_view unit;
  bool logarithmic = false;
};
// The parameters of one effect type, in slot order (none for `None`).
std::span<const Mixer_Effect_Param> Mixer_EffectParams(Mixer_Effect_Type type);

struct Mixer_Biquad {
  float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float z1[2] = {}, z2[2] = {};
};

// One slot of a bus's effect chain.
struct Mixer_Effect {
  Mixer_Effect_Type type = Mixer_Effect_Type::None;
  bool enabled = false;
  float params[6] = {};
  float lastParams[6] = {};
  bool coefficientsValid = false;
  Mixer_Biquad stages[3];
  float envelope = 0;
  float gainReduction = 0;
  std::vector<float> memory;  // delay line or reverb lines; empty for other kinds
  int64_t delayPosition = 0;
  std::span<float> combLines[8];
  int64_t combPositions[8] = {};
  float combMemories[8] = {};
  std::span<float> allpassLines[4];
  int64_t allpassPositions[4] = {};
};

// A new effect of `type`: enabled, default parameters, its memory allocated.
Mixer_Effect Effect_Init(Mixer_Effect_Type type);
void Effect_Free(Mixer_Effect* effect);
// Points the reverb's comb and all-pass lines into its memory.
void effect_cut_reverb_lines(Mixer_Effect* effect);
// Runs one enabled effect over `frames` interleaved stereo frames in place
// (audio thread, lock held).
void Effect_Process(Mixer_Effect* effect, float* samples, int64_t frames);
// The Master bus's output curve: unchanged up to 0.95, then bent to stay
// within 1.0.
float Mixer_SoftClip(float sample);

struct Mixer_Bus {
  bool inUse = false;
  std::string name;
  float volume = 0;
  float pan = 0;
  bool mute = false;
  bool solo = false;
  int64_t output = 0;
  Mixer_Effect effects[MIXER_MAX_EFFECTS];
  int64_t effectCount = 0;
  std::vector<float> buffer;  // 4096 stereo frames of mixing scratch
  float lastGains[2] = {};
  float peaks[2] = {};
  float clipHold = 0;
};

enum class Mixer_Voice_Kind : uint8_t { SoundVoice, MusicVoice };

struct Mixer_Voice {
  bool active = false;
  int32_t generation = 0;
  Mixer_Voice_Kind kind = Mixer_Voice_Kind::SoundVoice;
  int64_t bus = 0;
  float volume = 0;
  float pan = 0;
  float pitch = 0;
  bool loop = false;
  bool paused = false;
  bool finished = false;
  const void* owner = nullptr;
  std::span<const float> samples;
  double position = 0;
  Mixer_Decoder decoder;  // the voice's own, opened on the music file's bytes
  float sourceRate = 0;
  int64_t channels = 0;
  std::vector<float> ring;
  int64_t ringRead = 0;
  int64_t ringFill = 0;
  std::vector<float> decodeBuffer;
  std::vector<int16_t> buffer16;
  double fraction = 0;
  double framesConsumed = 0;
  bool endOfStream = false;
  float voiceLastGains[2] = {};
  bool gainsSet = false;
};

struct Mixer_State {
  std::mutex lock;
  Mixer_Bus buses[MIXER_MAX_BUSES];
  int64_t order[MIXER_MAX_BUSES] = {};
  int64_t orderCount = 0;
  Mixer_Voice voices[MIXER_MAX_VOICES];
  AudioStream stream{};
  bool streamStarted = false;
  bool anySolo = false;
  int32_t generationCounter = 0;
};

extern Mixer_State mixer;

struct Mixer_Bus_Info {
  int64_t index = 0;
  std::string_view name;
  float volume = 0;
  float pan = 0;
  bool mute = false;
  bool solo = false;
  int64_t output = 0;
  std::span<const Mixer_Effect> effects;
  float peakLeft = 0;
  float peakRight = 0;
  bool clipping = false;
};

// Lifecycle.
void Mixer_Init();
void Mixer_Shutdown();
// Whether the nodes play: the audio device is ready, or a test pretends it
// is and renders the callback itself.
bool Mixer_DeviceReady();
void Mixer_PretendDevice(bool ready);

// Buses.
int Mixer_AddBus(std::string_view name);
int mixer_add_bus_locked(std::string_view name, int64_t output);
void mixer_free_bus(int64_t index);
void mixer_reorder_locked();
void Mixer_RemoveBus(int64_t index);
bool Mixer_RenameBus(int64_t index, std::string_view name);
void Mixer_SetBusSolo(int64_t index, bool solo);
bool Mixer_SetBusOutput(int64_t index, int64_t output);
// Plain stores, no lock: volume held at 0 or above (an infinite one is
// refused and the bus keeps its volume), pan at -1..1.
void Mixer_SetBusVolume(int64_t index, float volume);
void Mixer_SetBusPan(int64_t index, float pan);
void Mixer_SetBusMute(int64_t index, bool mute);
// The first bus in use with that name (any letter case), or -1.
int Mixer_FindBus(std::string_view name);
std::vector<Mixer_Bus_Info> Mixer_Buses();

// Effects.
int Mixer_AddEffect(int64_t bus, Mixer_Effect_Type type);
void Mixer_RemoveEffect(int64_t bus, int64_t slot);
void Mixer_MoveEffect(int64_t bus, int64_t from, int64_t to);
void Mixer_SetEffectEnabled(int64_t bus, int64_t slot, bool enabled);
bool Mixer_SetEffectParam(int64_t bus, int64_t slot, std::string_view key, float value);

// Voices.
Mixer_Voice_Handle Mixer_PlaySound(std::span<const float> samples, int64_t bus, const void* owner, float volume,
                                   float pan, float pitch);
// Music plays from the file's bytes (`path` names its type), which must stay
// alive while the voice does: the voice opens its own decoder on them here,
// outside the lock, and closes it when it is freed.
Mixer_Voice_Handle Mixer_PlayMusic(std::string_view bytes, std::string_view path, int64_t bus, bool loop,
                                   const void* owner, float volume);
void Mixer_StopVoice(Mixer_Voice_Handle handle);
void Mixer_StopOwner(const void* owner);
void Mixer_CollectFinished();
void mixer_free_voice_locked(int64_t index);
bool Mixer_VoiceAlive(Mixer_Voice_Handle handle);
bool Mixer_VoicePlaying(Mixer_Voice_Handle handle);
void Mixer_SetVoice(Mixer_Voice_Handle handle, float volume, float pan, float pitch);
void Mixer_SetVoiceBus(Mixer_Voice_Handle handle, int64_t bus);
void Mixer_SetVoicePaused(Mixer_Voice_Handle handle, bool paused);
double Mixer_VoiceTime(Mixer_Voice_Handle handle);

// The device callback: mixes `frames` stereo frames into `buffer`, in chunks
// of at most MIXER_CHUNK_FRAMES, holding the lock throughout.
void mixer_callback(void* buffer, unsigned int frames);

// Bus list of the project file (a JSON array of bus objects).
void Mixer_LoadJSON(std::string_view text);
std::string Mixer_ToJSON();

// The bus for a sound or music asset: the bus its import settings name when
// that bus exists, else the bus named `defaultName`, else Master.
struct ResourceManager;
int Audio_BusFor(ResourceManager* resources, std::string_view path, std::string_view defaultName);
