/*
 * Owns the global mixer state: a fixed pool of voices that play in-memory sounds or streamed
 * music, a tree of buses that each feed an output bus down to Master in slot 0, and an effect
 * chain per bus. The main thread changes this state through the functions here while the audio
 * callback reads it. Structural changes such as adding, freeing or reordering hold mixer.lock, and
 * single values the callback reads are stored with relaxed atomics. Music decoders and buffers are
 * moved out under the lock and closed only after it is released. Voice handles pair a slot index
 * with a generation, so a handle goes stale once its slot is reused.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/base/json_tree.h"
#include "engine/base/json_writer.h"
#include "engine/base/text_case.h"
#include "engine/resources/asset_import.h"
#include "engine/audio/sound_node.h"
#include "engine/core/services.h"

Mixer_State mixer;

// Indexed by Mixer_Effect_Type: these names are what the bus JSON writes and matches for "type",
// so reordering them changes saved files.
const std::string_view MIXER_EFFECT_NAMES[MIXER_EFFECT_TYPE_COUNT] = {
    "none", "eq", "lowpass", "highpass", "compressor", "limiter", "delay", "reverb", "distortion"};
const std::string_view MIXER_EFFECT_LABELS[MIXER_EFFECT_TYPE_COUNT] = {
    "None", "EQ", "Low-pass", "High-pass", "Compressor", "Limiter", "Delay", "Reverb", "Distortion"};

namespace {

// Rows in type order; each type's rows are contiguous.
constexpr Mixer_Effect_Param EFFECT_PARAMS[] = {
    {"low_gain", "Low", -24, 24, 0, "dB", false},
    {"low_freq", "Low Freq", 40, 1000, 200, "Hz", true},
    {"mid_gain", "Mid", -24, 24, 0, "dB", false},
    {"mid_freq", "Mid Freq", 200, 8000, 1000, "Hz", true},
    {"high_gain", "High", -24, 24, 0, "dB", false},
    {"high_freq", "High Freq", 1000, 16000, 5000, "Hz", true},
    {"cutoff", "Cutoff", 40, 20000, 2000, "Hz", true},
    {"resonance", "Resonance", 0.3f, 10, 0.707f, "Q", false},
    {"cutoff", "Cutoff", 20, 10000, 200, "Hz", true},
    {"resonance", "Resonance", 0.3f, 10, 0.707f, "Q", false},
    {"threshold", "Threshold", -60, 0, -18, "dB", false},
    {"ratio", "Ratio", 1, 20, 4, ":1", false},
    {"attack", "Attack", 0.1f, 200, 10, "ms", true},
    {"release", "Release", 5, 2000, 150, "ms", true},
    {"makeup", "Makeup", 0, 24, 0, "dB", false},
    {"ceiling", "Ceiling", -24, 0, -0.3f, "dB", false},
    {"release", "Release", 5, 1000, 80, "ms", true},
    {"time", "Time", 10, 2000, 300, "ms", true},
    {"feedback", "Feedback", 0, 0.95f, 0.35f, "", false},
    {"mix", "Mix", 0, 1, 0.3f, "", false},
    {"size", "Room Size", 0, 1, 0.6f, "", false},
    {"damping", "Damping", 0, 1, 0.3f, "", false},
    {"mix", "Mix", 0, 1, 0.25f, "", false},
    {"drive", "Drive", 1, 50, 4, "x", true},
    {"mix", "Mix", 0, 1, 1, "", false},
    {"output", "Output", -24, 6, -6, "dB", false},
};
// First row and row count of each type.
constexpr int EFFECT_PARAM_RANGES[MIXER_EFFECT_TYPE_COUNT][2] = {
    {0, 0}, {0, 6}, {6, 2}, {8, 2}, {10, 5}, {15, 2}, {17, 3}, {20, 3}, {23, 3}};

constexpr int64_t DELAY_MEMORY_SAMPLES = 192008;

// A store to a field the audio thread reads without the lock.
template <typename T>
void StoreRelaxed(T& field, T value) {
  // Relaxed order only keeps each field free of torn reads; the callback may see a voice's new
  // volume before its new pan from the same Mixer_SetVoice call.
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

template <typename T>
T LoadRelaxed(const T& field) {
  // The const_cast is needed because atomic_ref takes a non-const reference; the load itself never
  // writes.
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

// What freed music voices owned, closed and freed once the lock is released
// (main thread only): a voice is freed at most once per lock hold.
struct Released_Voice {
  // The decoder is taken by value from the voice, so the voice slot can be reset at once while
  // this copy still holds the open stream.
  Mixer_Decoder decoder;
  std::vector<float> ring;
  std::vector<float> decodeBuffer;
  std::vector<int16_t> buffer16;
};
// Sized to the voice pool, so even freeing every voice in one lock hold fits.
Released_Voice released[MIXER_MAX_VOICES];
int64_t releasedCount = 0;

// Closes the decoders and frees the buffers of the voices freed under the
// lock; called after releasing it.
void CloseReleased() {
  for (int64_t i = 0; i < releasedCount; i++) {
    // Runs on the main thread with the lock released, so a slow close or a large free never stalls
    // the audio callback.
    Mixer_DecoderClose(&released[i].decoder);
    released[i] = Released_Voice{};
  }
  releasedCount = 0;
}

// Holds the lock for a change that may free voices and closes what they
// owned after releasing it.
struct VoiceChange {
  // Declared first in each function that uses it, so the lock covers the whole body and the
  // destructor runs last.
  std::unique_lock<std::mutex> guard{mixer.lock};
  ~VoiceChange() {
    // Unlocking before CloseReleased is the point of this type: closing under the lock would block
    // the callback.
    guard.unlock();
    CloseReleased();
  }
};

bool BusInUse(int64_t index) { return index >= 0 && index < MIXER_MAX_BUSES && mixer.buses[index].inUse; }

bool HandleLive(Mixer_Voice_Handle h) {
  // Generation 0 marks the empty handle that failed plays return, so it never matches a voice.
  if (h.gen == 0 || h.index < 0 || h.index >= MIXER_MAX_VOICES) return false;
  const Mixer_Voice& v = mixer.voices[h.index];
  // A freed slot is reset and a reused one gets a new generation, so an old handle fails either
  // check.
  return v.active && v.generation == h.gen;
}

float ClampParam(const Mixer_Effect_Param& p, float value) {
  // NaN would pass through std::clamp unchanged, so it is mapped to the minimum first.
  if (std::isnan(value)) return p.min;
  return std::clamp(value, p.min, p.max);
}

// Chooses a voice for a new play (lock held): a free one, else a finished
// one, else the quietest sound; -1 when every voice is playing music.
int64_t ChooseVoiceLocked() {
  // A free slot needs no freeing, so it is taken before any finished voice is reclaimed.
  for (int64_t i = 0; i < MIXER_MAX_VOICES; i++)
    if (!mixer.voices[i].active) return i;
  for (int64_t i = 0; i < MIXER_MAX_VOICES; i++) {
    // A finished voice is freed here under the caller's lock, so a finished music voice's decoder
    // joins the released list.
    if (mixer.voices[i].finished) {
      mixer_free_voice_locked(i);
      return i;
    }
  }
  int64_t quietest = -1;
  for (int64_t i = 0; i < MIXER_MAX_VOICES; i++) {
    const Mixer_Voice& v = mixer.voices[i];
    // Music voices are skipped, so a burst of sounds can never cut off streamed music.
    if (v.kind != Mixer_Voice_Kind::SoundVoice) continue;
    if (quietest < 0 || v.volume < mixer.voices[quietest].volume) quietest = i;
  }
  // The stolen voice is freed before reuse, so its handle goes stale even though the slot index is
  // handed out again.
  if (quietest >= 0) mixer_free_voice_locked(quietest);
  return quietest;
}

int32_t NextGenerationLocked() {
  mixer.generationCounter++;
  // Wrapping skips 0 and negative values, so every live voice has a positive generation.
  if (mixer.generationCounter <= 0) mixer.generationCounter = 1;  // 0 stands for no voice
  return mixer.generationCounter;
}

// An unknown or freed bus index falls back to Master; for example bus 7 with no bus in that slot
// becomes 0.
int64_t ValidBus(int64_t bus) { return BusInUse(bus) ? bus : 0; }

// The fields every new voice sets (lock held); the rest stays as freed.
Mixer_Voice& StartVoiceLocked(int64_t index, Mixer_Voice_Kind kind, int64_t bus, const void* owner, float volume) {
  // Other fields were reset by mixer_free_voice_locked or were never set, which is why only these
  // are written.
  Mixer_Voice& v = mixer.voices[index];
  v.active = true;
  v.generation = NextGenerationLocked();
  v.kind = kind;
  v.bus = ValidBus(bus);
  v.volume = volume;
  v.owner = owner;
  return v;
}

Mixer_Effect* EffectAt(int64_t bus, int64_t slot) {
  // Rejects slots past effectCount, so a slot that held a removed effect is never returned.
  if (!BusInUse(bus) || slot < 0 || slot >= mixer.buses[bus].effectCount) return nullptr;
  return &mixer.buses[bus].effects[slot];
}

}  // namespace

std::span<const Mixer_Effect_Param> Mixer_EffectParams(Mixer_Effect_Type type) {
  int t = (int)type;
  // The row table covers only real types, so an out-of-range cast yields an empty span instead of
  // reading past it.
  if (t < 0 || t >= MIXER_EFFECT_TYPE_COUNT) return {};
  // For example the compressor (type 4) maps to {10, 5}, rows 10 to 14: threshold, ratio, attack,
  // release, makeup.
  return std::span<const Mixer_Effect_Param>(EFFECT_PARAMS + EFFECT_PARAM_RANGES[t][0], EFFECT_PARAM_RANGES[t][1]);
}

Mixer_Effect Effect_Init(Mixer_Effect_Type type) {
  Mixer_Effect e;
  e.type = type;
  e.enabled = true;
  std::span<const Mixer_Effect_Param> params = Mixer_EffectParams(type);
  // Parameter i of the effect matches row i of its type's span; Mixer_SetEffectParam and
  // Mixer_ToJSON rely on this index pairing.
  for (size_t i = 0; i < params.size(); i++) e.params[i] = params[i].def;
  // Delay and reverb memory is allocated here so callers can build the effect before taking the
  // lock.
  if (type == Mixer_Effect_Type::Delay) e.memory.assign(DELAY_MEMORY_SAMPLES, 0.0f);
  if (type == Mixer_Effect_Type::Reverb) {
    e.memory.assign(MIXER_REVERB_MEMORY_SAMPLES, 0.0f);
    effect_cut_reverb_lines(&e);  // the lines stay valid when the record moves: the vector keeps its storage
  }
  return e;
}

// Resetting the record drops its memory vector, which frees the buffer.
void Effect_Free(Mixer_Effect* effect) { *effect = Mixer_Effect{}; }

// ---- Lifecycle ----

namespace {
// Lets Mixer_DeviceReady report true without an audio device; Mixer_Init still checks the real
// device before opening a stream.
bool pretendDevice = false;
}

bool Mixer_DeviceReady() { return pretendDevice || IsAudioDeviceReady(); }
void Mixer_PretendDevice(bool ready) { pretendDevice = ready; }

void Mixer_Init() {
  {
    std::lock_guard guard(mixer.lock);
    // Default buses are made only when Master's slot is empty, so a repeat call keeps any buses
    // already set up.
    if (!mixer.buses[0].inUse) {
      mixer_add_bus_locked("Master", -1);
      mixer_add_bus_locked("Music", 0);
      mixer_add_bus_locked("SFX", 0);
      mixer_reorder_locked();
    }
  }
  // The stream is opened once; with no device ready the buses still exist and a later call can
  // start it.
  if (mixer.streamStarted || !IsAudioDeviceReady()) return;
  SetAudioStreamBufferSizeDefault(1024);
  // The stream is 32-bit float stereo at the mixer rate, and mixer_callback fills it from the
  // voices and buses.
  mixer.stream = LoadAudioStream(MIXER_SAMPLE_RATE, 32, 2);
  SetAudioStreamCallback(mixer.stream, mixer_callback);
  PlayAudioStream(mixer.stream);
  mixer.streamStarted = true;
}

void Mixer_Shutdown() {
  // The stream stops before voices are freed, so the callback is no longer reading them during
  // teardown.
  if (mixer.streamStarted) {
    StopAudioStream(mixer.stream);
    UnloadAudioStream(mixer.stream);
    mixer.streamStarted = false;
  }
  VoiceChange change;
  // Music decoders go to the released list and are closed when change is destroyed at the end of
  // this function.
  for (int64_t i = 0; i < MIXER_MAX_VOICES; i++) mixer_free_voice_locked(i);
  for (int64_t i = 0; i < MIXER_MAX_BUSES; i++) mixer_free_bus(i);
  std::fill(std::begin(mixer.order), std::end(mixer.order), 0);
  mixer.orderCount = 0;
  mixer.stream = AudioStream{};
  mixer.anySolo = false;
  // Resetting the counter means the next voice again gets generation 1.
  mixer.generationCounter = 0;
}

// ---- Buses ----

int Mixer_FindBus(std::string_view name) {
  // Matching ignores case, so "sfx" finds "SFX"; names are kept unique on the same terms by
  // Mixer_AddBus and Mixer_RenameBus.
  for (int i = 0; i < MIXER_MAX_BUSES; i++)
    if (mixer.buses[i].inUse && Text_EqualFold(mixer.buses[i].name, name)) return i;
  return -1;
}

int mixer_add_bus_locked(std::string_view name, int64_t output) {
  // Takes the first free slot, so after every bus is freed "Master" added first always lands in
  // slot 0.
  for (int i = 0; i < MIXER_MAX_BUSES; i++) {
    Mixer_Bus& b = mixer.buses[i];
    if (b.inUse) continue;
    b = Mixer_Bus{};
    b.inUse = true;
    b.name = std::string(name);
    b.volume = 1;
    b.output = output;
    // Holds one chunk of interleaved stereo frames; it is allocated here under the lock.
    b.buffer.assign(MIXER_CHUNK_FRAMES * 2, 0.0f);
    b.lastGains[0] = b.lastGains[1] = 1;
    return i;
  }
  return -1;
}

void mixer_free_bus(int64_t index) { mixer.buses[index] = Mixer_Bus{}; }

// Orders buses deepest first so each bus is mixed before the bus it feeds; the order list always
// ends with Master.
void mixer_reorder_locked() {
  int64_t depth[MIXER_MAX_BUSES] = {};
  for (int64_t i = 1; i < MIXER_MAX_BUSES; i++) {
    if (!mixer.buses[i].inUse) continue;
    int64_t d = 0;
    int64_t at = mixer.buses[i].output;
    // Depth counts the in-use buses on the way to Master: SFX feeding Master gets 1, a bus feeding
    // SFX gets 2; a chain ending on a freed bus stops there.
    while (d < MIXER_MAX_BUSES && BusInUse(at)) {
      d++;
      if (at == 0) break;
      at = mixer.buses[at].output;
    }
    depth[i] = d;
  }
  mixer.orderCount = 0;
  // Master keeps depth 0 from the zeroed array, so it is placed last.
  for (int64_t d = MIXER_MAX_BUSES; d >= 0; d--)
    for (int64_t i = 0; i < MIXER_MAX_BUSES; i++)
      if (mixer.buses[i].inUse && depth[i] == d) mixer.order[mixer.orderCount++] = i;
  // Solo state is recounted on every reorder, which is why Mixer_SetBusSolo calls this.
  mixer.anySolo = false;
  for (const Mixer_Bus& b : mixer.buses)
    if (b.inUse && b.solo) mixer.anySolo = true;
}

int Mixer_AddBus(std::string_view name) {
  // Empty names and names already used in any case are rejected with -1, as is a full bus table.
  if (name.empty() || Mixer_FindBus(name) >= 0) return -1;
  std::lock_guard guard(mixer.lock);
  int index = mixer_add_bus_locked(name, 0);
  if (index >= 0) mixer_reorder_locked();
  return index;
}

void Mixer_RemoveBus(int64_t index) {
  // Master (index 0) can never be removed.
  if (index < 1 || !BusInUse(index)) return;
  std::lock_guard guard(mixer.lock);
  // Voices and buses routed to the removed bus are moved to Master, so nothing points at a freed
  // slot.
  for (Mixer_Voice& v : mixer.voices)
    if (v.active && v.bus == index) v.bus = 0;
  for (Mixer_Bus& b : mixer.buses)
    if (b.inUse && b.output == index) b.output = 0;
  mixer_free_bus(index);
  mixer_reorder_locked();
}

bool Mixer_RenameBus(int64_t index, std::string_view name) {
  if (index < 1 || !BusInUse(index) || name.empty()) return false;
  // Comparing against every other bus, case-insensitively, keeps names unique for Mixer_FindBus.
  for (int64_t i = 0; i < MIXER_MAX_BUSES; i++)
    if (i != index && mixer.buses[i].inUse && Text_EqualFold(mixer.buses[i].name, name)) return false;
  mixer.buses[index].name = std::string(name);
  return true;
}

void Mixer_SetBusSolo(int64_t index, bool solo) {
  if (!BusInUse(index)) return;
  std::lock_guard guard(mixer.lock);
  mixer.buses[index].solo = solo;
  mixer_reorder_locked();
}

bool Mixer_SetBusOutput(int64_t index, int64_t output) {
  // Master has no output to change, and a bus cannot feed itself.
  if (index < 1 || !BusInUse(index) || !BusInUse(output) || output == index) return false;
  if (output != 0) {
    int64_t at = output;
    // Walks up from the new output; reaching index means the change would close a loop. For
    // example with A feeding Master and B feeding A, routing A to B walks B, then A, and is
    // refused.
    for (int steps = 0; steps < MIXER_MAX_BUSES && at > 0; steps++) {
      if (at == index) return false;
      if (!BusInUse(at)) break;
      at = mixer.buses[at].output;
    }
  }
  std::lock_guard guard(mixer.lock);
  mixer.buses[index].output = output;
  mixer_reorder_locked();
  return true;
}

void Mixer_SetBusVolume(int64_t index, float volume) {
  // Positive infinity is ignored; NaN, negative values and negative infinity become 0, so -0.5
  // stores 0.
  if (!BusInUse(index) || volume == std::numeric_limits<float>::infinity()) return;
  StoreRelaxed(mixer.buses[index].volume, std::isnan(volume) ? 0.0f : std::max(volume, 0.0f));
}

void Mixer_SetBusPan(int64_t index, float pan) {
  if (!BusInUse(index)) return;
  // Pan is held to -1..1 and NaN centers it.
  StoreRelaxed(mixer.buses[index].pan, std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f));
}

void Mixer_SetBusMute(int64_t index, bool mute) {
  if (!BusInUse(index)) return;
  StoreRelaxed(mixer.buses[index].mute, mute);
}

// A snapshot for the main thread; the effects span points into the live bus and is only valid
// until that bus's effects change.
std::vector<Mixer_Bus_Info> Mixer_Buses() {
  std::vector<Mixer_Bus_Info> list;
  for (int64_t i = 0; i < MIXER_MAX_BUSES; i++) {
    const Mixer_Bus& b = mixer.buses[i];
    if (!b.inUse) continue;
    Mixer_Bus_Info info;
    info.index = i;
    info.name = b.name;
    info.volume = b.volume;
    info.pan = b.pan;
    info.mute = b.mute;
    info.solo = b.solo;
    info.output = b.output;
    info.effects = std::span<const Mixer_Effect>(b.effects, (size_t)b.effectCount);
    // Peaks and clip hold are written by the audio thread, hence the relaxed loads.
    info.peakLeft = LoadRelaxed(b.peaks[0]);
    info.peakRight = LoadRelaxed(b.peaks[1]);
    info.clipping = LoadRelaxed(b.clipHold) > 0;
    list.push_back(info);
  }
  return list;
}

// ---- Effects ----

int Mixer_AddEffect(int64_t bus, Mixer_Effect_Type type) {
  int t = (int)type;
  // Type 0 (none) is rejected, so every stored effect does some processing.
  if (!BusInUse(bus) || t <= 0 || t >= MIXER_EFFECT_TYPE_COUNT) return -1;
  if (mixer.buses[bus].effectCount >= MIXER_MAX_EFFECTS) return -1;
  Mixer_Effect effect = Effect_Init(type);  // memory allocated before the lock
  std::lock_guard guard(mixer.lock);
  Mixer_Bus& b = mixer.buses[bus];
  int slot = (int)b.effectCount;
  // The effect is appended, so its slot is the old effect count.
  b.effects[slot] = std::move(effect);
  b.effectCount++;
  return slot;
}

void Mixer_RemoveEffect(int64_t bus, int64_t slot) {
  if (!EffectAt(bus, slot)) return;
  Mixer_Effect removed;
  {
    std::lock_guard guard(mixer.lock);
    Mixer_Bus& b = mixer.buses[bus];
    // The removed effect is moved out, so its buffers are freed after unlock by Effect_Free.
    removed = std::move(b.effects[slot]);
    for (int64_t i = slot; i + 1 < b.effectCount; i++) b.effects[i] = std::move(b.effects[i + 1]);
    b.effectCount--;
    // The vacated last slot is reset, so no moved-from record stays past effectCount.
    b.effects[b.effectCount] = Mixer_Effect{};
  }
  Effect_Free(&removed);  // its memory goes after the lock is released
}

void Mixer_MoveEffect(int64_t bus, int64_t from, int64_t to) {
  if (!EffectAt(bus, from) || !EffectAt(bus, to) || from == to) return;
  std::lock_guard guard(mixer.lock);
  Mixer_Effect* e = mixer.buses[bus].effects;
  // Moves one effect and shifts the ones between: from 0 to 2 turns A, B, C into B, C, A, and from
  // 2 to 0 turns it into C, A, B.
  if (from < to)
    std::rotate(e + from, e + from + 1, e + to + 1);
  else
    std::rotate(e + to, e + from, e + from + 1);
}

void Mixer_SetEffectEnabled(int64_t bus, int64_t slot, bool enabled) {
  Mixer_Effect* e = EffectAt(bus, slot);
  if (!e || e->enabled == enabled) return;
  std::lock_guard guard(mixer.lock);
  // State is cleared only when turning an effect back on, so old delay or reverb tails and filter
  // history do not play out.
  if (enabled) {
    std::fill(e->memory.begin(), e->memory.end(), 0.0f);
    std::fill(std::begin(e->combMemories), std::end(e->combMemories), 0.0f);
    for (Mixer_Biquad& s : e->stages) {
      s.z1[0] = s.z1[1] = s.z2[0] = s.z2[1] = 0;
    }
    e->envelope = 0;
    e->gainReduction = 0;
    // Marking coefficients invalid lets them be rebuilt from the current parameters.
    e->coefficientsValid = false;
  }
  e->enabled = enabled;
}

bool Mixer_SetEffectParam(int64_t bus, int64_t slot, std::string_view key, float value) {
  Mixer_Effect* e = EffectAt(bus, slot);
  if (!e) return false;
  std::span<const Mixer_Effect_Param> params = Mixer_EffectParams(e->type);
  for (size_t i = 0; i < params.size(); i++) {
    // Keys are matched only within this effect's own rows, so "mix" on a delay finds row 19 of the
    // table, not the reverb's.
    if (params[i].key != key) continue;
    // Values are clamped to the row's range: a compressor ratio of 50 is stored as 20.
    StoreRelaxed(e->params[i], ClampParam(params[i], value));
    return true;
  }
  return false;
}

// ---- Voices ----

void mixer_free_voice_locked(int64_t index) {
  Mixer_Voice& v = mixer.voices[index];
  // Only music voices own a decoder and buffers; a sound voice's samples are a span the voice does
  // not own.
  if (v.kind == Mixer_Voice_Kind::MusicVoice && (v.decoder.context || !v.ring.empty())) {
    if (releasedCount < MIXER_MAX_VOICES) {
      Released_Voice& r = released[releasedCount++];
      r.decoder = v.decoder;
      r.ring = std::move(v.ring);
      r.decodeBuffer = std::move(v.decodeBuffer);
      r.buffer16 = std::move(v.buffer16);
    } else {
      Mixer_DecoderClose(&v.decoder);  // not reached: the list is emptied after every change
    }
  }
  // Resetting the whole record also clears active and generation, which makes every handle to this
  // slot stale.
  v = Mixer_Voice{};
}

Mixer_Voice_Handle Mixer_PlaySound(std::span<const float> samples, int64_t bus, const void* owner, float volume,
                                   float pan, float pitch) {
  // Fewer than two samples gives the empty handle, which never counts as live.
  if (samples.size() < 2) return {};
  VoiceChange change;
  int64_t index = ChooseVoiceLocked();
  if (index < 0) return {};
  Mixer_Voice& v = StartVoiceLocked(index, Mixer_Voice_Kind::SoundVoice, bus, owner, volume);
  v.pan = pan;
  // Pitch is floored at 0.01 here, so a zero or negative pitch still moves forward.
  v.pitch = std::max(pitch, 0.01f);
  // Only a span is kept, so the caller's sample storage must outlive the voice.
  v.samples = samples;
  return Mixer_Voice_Handle{(int32_t)index, v.generation};
}

Mixer_Voice_Handle Mixer_PlayMusic(std::string_view bytes, std::string_view path, int64_t bus, bool loop,
                                   const void* owner, float volume) {
  // The decoder and every buffer the voice needs are made here, before the lock.
  Mixer_Decoder decoder;
  // Opening fails with the empty handle before any lock is taken.
  if (!Mixer_DecoderOpen(bytes, path, loop, &decoder)) return {};
  int64_t channels = std::max<int64_t>(decoder.channels, 1);
  std::vector<float> ring(MIXER_RING_SAMPLES, 0.0f);
  // The decode buffer holds 1024 frames of at least two channels: a mono stream gets 2048 floats,
  // a six-channel one 6144.
  std::vector<float> decode((size_t)(1024 * std::max<int64_t>(channels, 2)), 0.0f);
  std::vector<int16_t> buffer16(2048, 0);
  Mixer_Voice_Handle handle;
  {
    VoiceChange change;
    int64_t index = ChooseVoiceLocked();
    if (index >= 0) {
      Mixer_Voice& v = StartVoiceLocked(index, Mixer_Voice_Kind::MusicVoice, bus, owner, volume);
      v.pitch = 1;
      v.loop = loop;
      v.decoder = decoder;
      // The local copy is reset so the close below does not close the decoder the voice now holds.
      decoder = Mixer_Decoder{};
      v.sourceRate = (float)v.decoder.sampleRate;
      v.channels = channels;
      v.ring = std::move(ring);
      v.decodeBuffer = std::move(decode);
      v.buffer16 = std::move(buffer16);
      handle = Mixer_Voice_Handle{(int32_t)index, v.generation};
    }
  }
  Mixer_DecoderClose(&decoder);  // no voice could be had: it goes with the buffers
  return handle;
}

void Mixer_StopVoice(Mixer_Voice_Handle handle) {
  VoiceChange change;
  // A stale or empty handle is ignored.
  if (HandleLive(handle)) mixer_free_voice_locked(handle.index);
}

void Mixer_StopOwner(const void* owner) {
  // A null owner is ignored, so voices played without an owner are never stopped together by this
  // call.
  if (!owner) return;
  VoiceChange change;
  for (int64_t i = 0; i < MIXER_MAX_VOICES; i++)
    if (mixer.voices[i].active && mixer.voices[i].owner == owner) mixer_free_voice_locked(i);
}

void Mixer_CollectFinished() {
  VoiceChange change;
  // Run on every service poll, this frees finished voices so their slots and music decoders are
  // returned.
  for (int64_t i = 0; i < MIXER_MAX_VOICES; i++)
    if (mixer.voices[i].active && mixer.voices[i].finished) mixer_free_voice_locked(i);
}

bool Mixer_VoiceAlive(Mixer_Voice_Handle handle) { return HandleLive(handle); }

bool Mixer_VoicePlaying(Mixer_Voice_Handle handle) {
  // A paused voice still counts as playing; only finished does not.
  return HandleLive(handle) && !LoadRelaxed(mixer.voices[handle.index].finished);
}

void Mixer_SetVoice(Mixer_Voice_Handle handle, float volume, float pan, float pitch) {
  if (!HandleLive(handle)) return;
  Mixer_Voice& v = mixer.voices[handle.index];
  // Each store is relaxed and separate, so the three values may reach the callback in different
  // chunks.
  StoreRelaxed(v.volume, volume);
  StoreRelaxed(v.pan, pan);
  StoreRelaxed(v.pitch, pitch);
}

void Mixer_SetVoiceBus(Mixer_Voice_Handle handle, int64_t bus) {
  // Unlike StartVoiceLocked, an unknown bus is ignored rather than mapped to Master.
  if (!HandleLive(handle) || !BusInUse(bus)) return;
  StoreRelaxed(mixer.voices[handle.index].bus, bus);
}

void Mixer_SetVoicePaused(Mixer_Voice_Handle handle, bool paused) {
  if (!HandleLive(handle)) return;
  StoreRelaxed(mixer.voices[handle.index].paused, paused);
}

double Mixer_VoiceTime(Mixer_Voice_Handle handle) {
  std::lock_guard guard(mixer.lock);  // the position moves on the audio thread
  if (!HandleLive(handle)) return 0;
  const Mixer_Voice& v = mixer.voices[handle.index];
  // Music time counts decoded frames at the source rate, so 88200 frames at 44100 Hz is 2 seconds;
  // the floor of 1 avoids dividing by zero.
  if (v.kind == Mixer_Voice_Kind::MusicVoice) return v.framesConsumed / std::max(v.sourceRate, 1.0f);
  // Sound time is the playback position at the mixer rate.
  return v.position / MIXER_SAMPLE_RATE;
}

// ---- Asset buses ----

int Audio_BusFor(ResourceManager* resources, std::string_view path, std::string_view defaultName) {
  if (!path.empty() && resources) {
    // An import setting that names a bus that no longer exists is ignored rather than failing.
    if (const Asset_Import* import = Asset_ImportGet(resources, path); import && !import->bus.empty()) {
      int bus = Mixer_FindBus(import->bus);
      if (bus >= 0) return bus;
    }
  }
  int bus = Mixer_FindBus(defaultName);
  // With neither the import's bus nor the default found, the sound plays on Master.
  return bus >= 0 ? bus : 0;
}

// ---- Bus list of the project file ----

namespace {

const JsonTree* Member(const JsonTree& object, std::string_view key) { return object.Get(key); }

bool NumberOf(const JsonTree* v, double* out) {
  if (!v || !v->IsNumber()) return false;
  *out = v->kind == JsonKind::Integer ? (double)v->integer : v->number;
  return true;
}

bool BoolOf(const JsonTree* v, bool* out) {
  if (!v || v->kind != JsonKind::Bool) return false;
  *out = v->boolean;
  return true;
}

void LoadEffects(int64_t bus, const JsonTree* effects) {
  if (!effects || !effects->IsArray()) return;
  for (const JsonTree& item : effects->items) {
    if (!item.IsObject()) continue;
    const JsonTree* typeValue = Member(item, "type");
    if (!typeValue || typeValue->kind != JsonKind::String) continue;
    int type = 0;
    // Unknown type names leave type at 0 and the entry is skipped.
    for (int t = 1; t < MIXER_EFFECT_TYPE_COUNT; t++)
      if (MIXER_EFFECT_NAMES[t] == typeValue->string) type = t;
    if (type == 0) continue;
    int slot = Mixer_AddEffect(bus, (Mixer_Effect_Type)type);
    if (slot < 0) continue;
    for (const Mixer_Effect_Param& p : Mixer_EffectParams((Mixer_Effect_Type)type)) {
      double value = p.def;
      // A missing or non-numeric parameter keeps its default; the setter clamps whatever is read.
      NumberOf(Member(item, p.key), &value);
      Mixer_SetEffectParam(bus, slot, p.key, (float)value);
    }
    bool enabled = true;
    // Enabled is only changed when the file gives a boolean; new effects start enabled.
    if (BoolOf(Member(item, "enabled"), &enabled)) Mixer_SetEffectEnabled(bus, slot, enabled);
  }
}

void AppendNumber(std::string* out, double value, int digits) {
  char text[32];
  // Digits counts significant figures, so 0.70710 with 4 becomes 0.7071 and whole values print
  // without a decimal point.
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  *out += text;
}

}  // namespace

void Mixer_LoadJSON(std::string_view text) {
  {
    // The mixer is reset to the three default buses first, so a file that fails to parse still
    // leaves a usable mix.
    std::lock_guard guard(mixer.lock);
    for (Mixer_Voice& v : mixer.voices)
      if (v.active) v.bus = 0;
    for (int64_t i = 0; i < MIXER_MAX_BUSES; i++) mixer_free_bus(i);
    mixer_add_bus_locked("Master", -1);
    mixer_add_bus_locked("Music", 0);
    mixer_add_bus_locked("SFX", 0);
    mixer_reorder_locked();
  }
  JsonTree root;
  // Anything but a non-empty array keeps the defaults, including Music and SFX.
  if (!JsonTree_Parse(text, &root) || !root.IsArray() || root.items.empty()) return;
  // The file lists every bus, so the default extras are dropped and only the listed ones are made.
  Mixer_RemoveBus(Mixer_FindBus("Music"));
  Mixer_RemoveBus(Mixer_FindBus("SFX"));
  std::vector<int64_t> created(root.items.size(), -1);
  for (size_t i = 0; i < root.items.size(); i++) {
    const JsonTree& item = root.items[i];
    if (!item.IsObject()) continue;
    int64_t bus = 0;
    // Item 0 always configures Master in slot 0 and its name is not read.
    if (i > 0) {
      const JsonTree* name = Member(item, "name");
      // A missing, empty or repeated name makes Mixer_AddBus fail and the item is skipped.
      bus = Mixer_AddBus(name && name->kind == JsonKind::String ? std::string_view(name->string) : "");
      if (bus < 0) continue;
    }
    // created maps each item to its bus so the second pass can route outputs by item.
    created[i] = bus;
    double volume = 1, pan = 0;
    NumberOf(Member(item, "volume"), &volume);
    NumberOf(Member(item, "pan"), &pan);
    Mixer_SetBusVolume(bus, (float)volume);
    Mixer_SetBusPan(bus, (float)pan);
    bool mute = false, solo = false;
    BoolOf(Member(item, "mute"), &mute);
    // Mute is always written, so a bus with no "mute" key is unmuted; solo is only changed when
    // present.
    Mixer_SetBusMute(bus, mute);
    if (BoolOf(Member(item, "solo"), &solo)) Mixer_SetBusSolo(bus, solo);
    LoadEffects(bus, Member(item, "effects"));
  }
  // Outputs are set once every bus exists, so a bus may feed one listed later.
  for (size_t i = 1; i < root.items.size(); i++) {
    // Skipped items have no bus to route; a missing or unknown output leaves the bus on Master.
    if (created[i] < 0) continue;
    const JsonTree* output = Member(root.items[i], "output");
    if (!output || output->kind != JsonKind::String || output->string.empty()) continue;
    int target = Mixer_FindBus(output->string);
    // Mixer_SetBusOutput refuses loops, so a file that routes buses in a circle leaves the later
    // link on Master.
    if (target >= 0) Mixer_SetBusOutput(created[i], target);
  }
}

std::string Mixer_ToJSON() {
  std::string out = "[";
  bool firstBus = true;
  for (int64_t i = 0; i < MIXER_MAX_BUSES; i++) {
    const Mixer_Bus& b = mixer.buses[i];
    if (!b.inUse) continue;
    out += firstBus ? "\n    {" : ",\n    {";
    firstBus = false;
    out += "\"name\": ";
    Json_String(&out, b.name);
    // Master is written without an output; Mixer_LoadJSON never reads one for item 0.
    if (i != 0) {
      out += ", \"output\": ";
      // An output pointing at a freed slot is written as Master, which is also where such a bus is
      // mixed.
      Json_String(&out, BusInUse(b.output) ? std::string_view(mixer.buses[b.output].name) : "Master");
    }
    out += ", \"volume\": ";
    AppendNumber(&out, b.volume, 4);
    out += ", \"pan\": ";
    AppendNumber(&out, b.pan, 3);
    if (b.mute) out += ", \"mute\": true";
    if (b.solo) out += ", \"solo\": true";
    if (b.effectCount > 0) {
      out += ", \"effects\": [";
      for (int64_t s = 0; s < b.effectCount; s++) {
        const Mixer_Effect& e = b.effects[s];
        if (s > 0) out += ", ";
        out += "{\"type\": ";
        Json_String(&out, MIXER_EFFECT_NAMES[(int)e.type]);
        out += e.enabled ? ", \"enabled\": true" : ", \"enabled\": false";
        std::span<const Mixer_Effect_Param> params = Mixer_EffectParams(e.type);
        for (size_t p = 0; p < params.size(); p++) {
          out += ", ";
          Json_String(&out, params[p].key);
          out += ": ";
          AppendNumber(&out, e.params[p], 4);
        }
        out += "}";
      }
      out += "]";
    }
    out += "}";
  }
  // Each bus object is written on its own line with four-space indent, and the closing bracket
  // sits at two spaces.
  out += "\n  ]";
  return out;
}

// Hooks the mixer into the engine services: each poll frees finished voices and shutdown tears the
// mixer down.
const Engine_Service MIXER_SERVICE{
    .name = "mixer",
    .shutdown =
        [](Game*) {
          Mixer_Shutdown();
          // The listener is cleared with the mixer so no listener survives the shutdown.
          Audio_SetListener(nullptr);
        },
    .poll = [](Game*, float) { Mixer_CollectFinished(); },
};
