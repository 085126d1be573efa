// The audio thread's side of the mixer: the bus effects and the device
// callback that renders voices into buses and buses into the device buffer.
// Nothing here allocates, frees or logs.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/audio/mixer.h"
#include "engine/audio/mixer_decode.h"

namespace {

// The audio thread reads fields that the main thread stores without the lock. Relaxed atomic_ref
// gives whole-value reads and writes without ordering. The const_cast is needed because atomic_ref
// takes a non-const T.
template <typename T>
T Load(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
template <typename T>
void Store(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// Every coefficient and time constant below assumes this fixed output rate, including the factor
// of 48 that turns milliseconds into frames.
constexpr float SAMPLE_RATE = (float)MIXER_SAMPLE_RATE;
// The ring holds interleaved stereo, so its frame count is half its sample count.
constexpr int64_t RING_FRAMES = MIXER_RING_SAMPLES / 2;
constexpr int64_t DECODE_FRAMES = 1024;
// With 48 frames per millisecond, the delay line holds a little over two seconds of stereo.
constexpr int64_t DELAY_FRAMES = 96004;
// The first four lengths serve the left channel and the last four the right, and likewise the
// all-pass pairs. The slightly different lengths keep the two channels from matching.
constexpr int64_t COMB_LENGTHS[8] = {1557, 1617, 1491, 1422, 1580, 1640, 1514, 1445};
constexpr int64_t ALLPASS_LENGTHS[4] = {556, 441, 579, 464};

// --- Filters ---------------------------------------------------------------------

void SetBiquad(Mixer_Biquad* s, double b0, double b1, double b2, double a0, double a1, double a2) {
  // Dividing by a0 leaves a0 = 1, which is the form RunBiquad assumes.
  s->b0 = (float)(b0 / a0);
  s->b1 = (float)(b1 / a0);
  s->b2 = (float)(b2 / a0);
  s->a1 = (float)(a1 / a0);
  s->a2 = (float)(a2 / a0);
}

struct Trig {
  float cs, sn;
};
Trig TrigOf(float freq) {
  // A NaN frequency becomes 10 Hz, and the top limit of 23520 Hz stays below half of 48000. w0 is
  // 2π times the frequency over the rate.
  float f = std::clamp(std::isnan(freq) ? 10.0f : freq, 10.0f, 23520.0f);
  float w0 = 6.2831855f * f / SAMPLE_RATE;
  return Trig{std::cos(w0), std::sin(w0)};
}

void LowShelf(Mixer_Biquad* s, float gain, float freq) {
  Trig t = TrigOf(freq);
  // Gain is in dB. Dividing by 40 gives the square root of the linear gain that the shelf and peak
  // formulas use, so a gain of 6 dB gives A ≈ 1.41.
  float A = std::pow(10.0f, gain / 40.0f);
  float beta = 2 * std::sqrt(A) * t.sn / 1.414f;
  SetBiquad(s, A * ((A + 1) - (A - 1) * t.cs + beta), 2 * A * ((A - 1) - (A + 1) * t.cs),
            A * ((A + 1) - (A - 1) * t.cs - beta), (A + 1) + (A - 1) * t.cs + beta, -2 * ((A - 1) + (A + 1) * t.cs),
            (A + 1) + (A - 1) * t.cs - beta);
}

void Peak(Mixer_Biquad* s, float gain, float freq) {
  Trig t = TrigOf(freq);
  float A = std::pow(10.0f, gain / 40.0f);
  // Dividing by 2 fixes the bandwidth at Q = 1.
  float alpha = t.sn / 2;
  SetBiquad(s, 1 + alpha * A, -2 * t.cs, 1 - alpha * A, 1 + alpha / A, -2 * t.cs, 1 - alpha / A);
}

void HighShelf(Mixer_Biquad* s, float gain, float freq) {
  Trig t = TrigOf(freq);
  float A = std::pow(10.0f, gain / 40.0f);
  float beta = 2 * std::sqrt(A) * t.sn / 1.414f;
  SetBiquad(s, A * ((A + 1) + (A - 1) * t.cs + beta), -2 * A * ((A - 1) + (A + 1) * t.cs),
            A * ((A + 1) + (A - 1) * t.cs - beta), (A + 1) - (A - 1) * t.cs + beta, 2 * ((A - 1) - (A + 1) * t.cs),
            (A + 1) - (A - 1) * t.cs - beta);
}

void Pass(Mixer_Biquad* s, float freq, float q, bool high) {
  Trig t = TrigOf(freq);
  // Q is floored at 0.05, with NaN treated as that floor, which keeps alpha finite.
  float alpha = t.sn / (2 * std::max(std::isnan(q) ? 0.05f : q, 0.05f));
  float b0 = high ? (1 + t.cs) / 2 : (1 - t.cs) / 2;
  float b1 = high ? -(1 + t.cs) : 1 - t.cs;
  SetBiquad(s, b0, b1, b0, 1 + alpha, -2 * t.cs, 1 - alpha);
}

// Transposed direct form II, both channels of `frames` interleaved frames.
void RunBiquad(Mixer_Biquad* s, float* x, int64_t frames) {
  // The coefficients are read once per call. Each channel's z1 and z2 carry over between chunks,
  // so the filter runs on without a seam.
  const float b0 = s->b0, b1 = s->b1, b2 = s->b2, a1 = s->a1, a2 = s->a2;
  for (int c = 0; c < 2; c++) {
    float z1 = s->z1[c], z2 = s->z2[c];
    for (int64_t k = 0; k < frames; k++) {
      float u = x[2 * k + c];
      float y = b0 * u + z1;
      z1 = b1 * u - a1 * y + z2;
      z2 = b2 * u - a2 * y;
      x[2 * k + c] = y;
    }
    s->z1[c] = z1;
    s->z2[c] = z2;
  }
}

void UpdateCoefficients(Mixer_Effect* e, const float* p) {
  // The coefficients are rebuilt only when one of the six parameters differs from the set they
  // were last built from.
  if (e->coefficientsValid && std::equal(p, p + 6, e->lastParams)) return;
  std::copy(p, p + 6, e->lastParams);
  e->coefficientsValid = true;
  switch (e->type) {
    case Mixer_Effect_Type::EQ:
      LowShelf(&e->stages[0], p[0], p[1]);
      Peak(&e->stages[1], p[2], p[3]);
      HighShelf(&e->stages[2], p[4], p[5]);
      break;
    case Mixer_Effect_Type::Lowpass:
      Pass(&e->stages[0], p[0], p[1], false);
      break;
    case Mixer_Effect_Type::Highpass:
      Pass(&e->stages[0], p[0], p[1], true);
      break;
    default:
      break;
  }
}

// --- Dynamics, delay, reverb, distortion -----------------------------------------

void Compress(Mixer_Effect* e, const float* p, float* x, int64_t frames) {
  // Parameters in order are threshold (dB), ratio, attack (ms), release (ms) and makeup (dB). A
  // ratio below 1 is raised to 1, which gives no compression.
  const float threshold = p[0], ratio = std::max(p[1], 1.0f);
  // exp(-1/(ms·48)) is the per-frame smoothing factor. For example, a 10 ms attack gives about
  // 0.998.
  const float attack = std::exp(-1 / (std::max(p[2], 0.01f) * 48));
  const float release = std::exp(-1 / (std::max(p[3], 1.0f) * 48));
  const float makeup = std::pow(10.0f, p[4] / 20);
  const float slope = 1 - 1 / ratio;
  float env = e->envelope, most = 0;
  for (int64_t k = 0; k < frames; k++) {
    float peak = std::max(std::fabs(x[2 * k]), std::fabs(x[2 * k + 1]));
    // The envelope rises with the attack factor and falls with the release factor, following the
    // louder channel.
    float c = env < peak ? attack : release;
    env = (1 - c) * peak + c * env;
    // 20 log10(e) and 10^(-r / 20), through the faster base-2 forms.
    float over = 6.0205999f * std::log2(std::max(env, 0.000001f)) - threshold;
    // For example, with threshold -20, ratio 4 and envelope 0.5 (-6.02 dB): over = 13.98,
    // reduction = 10.49 dB, and the gain is about 0.30 times the makeup.
    float reduction = over > 0 ? over * slope : 0;
    most = std::max(most, reduction);
    float g = reduction > 0 ? std::exp2(reduction * -0.16609640f) * makeup : makeup;
    x[2 * k] *= g;
    x[2 * k + 1] *= g;
  }
  e->envelope = env;
  // The chunk's largest reduction is stored for readers outside the lock.
  Store(e->gainReduction, most);
}

void Limit(Mixer_Effect* e, const float* p, float* x, int64_t frames) {
  // The ceiling is in dB. For example, -1 dB gives 0.891, so a peak of 1.2 gets a target gain of
  // 0.743.
  const float ceiling = std::pow(10.0f, p[0] / 20);
  const float r = std::exp(-1 / (std::max(p[1], 1.0f) * 48));
  // The gain of the last frame is kept in `envelope` and carried into the next chunk. Zero there
  // means no chunk has run yet, so the gain starts at 1.
  float g = e->envelope > 0 ? e->envelope : 1, least = 1;
  for (int64_t k = 0; k < frames; k++) {
    float peak = std::max(std::fabs(x[2 * k]), std::fabs(x[2 * k + 1]));
    float target = peak > ceiling ? ceiling / peak : 1;
    // The gain drops at once to any lower target, but recovers only gradually at the release rate,
    // so no peak passes the ceiling.
    g = target < g ? target : (1 - r) * target + r * g;
    least = std::min(least, g);
    x[2 * k] *= g;
    x[2 * k + 1] *= g;
  }
  e->envelope = g;
  // The deepest gain of the chunk is reported as positive dB of reduction. For example, 0.5
  // reports 6.02.
  Store(e->gainReduction, -20 * std::log10(std::max(least, 0.000001f)));
}

void Delay(Mixer_Effect* e, const float* p, float* x, int64_t frames) {
  // Without its full buffer the delay does nothing and leaves the audio unchanged.
  if ((int64_t)e->memory.size() < DELAY_FRAMES * 2) return;
  float* line = e->memory.data();
  float t = std::isnan(p[0]) ? 0 : p[0] * 48;
  // The time is in ms, so 250 ms is 12000 frames. The result is held at 1 frame or more, and short
  // of the line's length, so the read never meets the write.
  int64_t d = std::clamp<int64_t>((int64_t)std::max(t, 0.0f), 1, DELAY_FRAMES - 1);
  const float feedback = p[1], mix = p[2];
  // The modulo keeps the stored position inside the line.
  int64_t pos = e->delayPosition % DELAY_FRAMES;
  for (int64_t k = 0; k < frames; k++) {
    int64_t from = (pos - d + DELAY_FRAMES) % DELAY_FRAMES;
    for (int c = 0; c < 2; c++) {
      float u = x[2 * k + c];
      float y = line[2 * from + c];
      // The line stores the input plus the delayed signal scaled by feedback, so each repeat is
      // scaled by feedback again.
      line[2 * pos + c] = feedback * y + u;
      // The mix value crossfades linearly: 0 is all dry and 1 is all delayed.
      x[2 * k + c] = y * mix + u * (1 - mix);
    }
    pos = (pos + 1) % DELAY_FRAMES;
  }
  e->delayPosition = pos;
}

void Reverb(Mixer_Effect* e, const float* p, float* x, int64_t frames) {
  // Nothing is processed until effect_cut_reverb_lines has pointed the lines into memory.
  if (e->memory.empty() || e->combLines[0].empty()) return;
  const float damp = std::clamp(p[1], 0.0f, 1.0f);
  // Room size 0..1 sets the comb feedback from 0.70 to 0.98.
  const float fb = 0.7f + 0.28f * std::clamp(p[0], 0.0f, 1.0f);
  const float wet = std::clamp(p[2], 0.0f, 1.0f);
  // Dry falls only to 0.5 at full wet, so the direct sound is never removed entirely.
  const float dry = 1 - 0.5f * wet;
  // Each channel runs its own four combs and two all-passes. Their positions are copied into
  // locals for the loop and written back after it.
  for (int c = 0; c < 2; c++) {
    float* comb[4];
    int64_t combLen[4], combPos[4];
    float combMem[4];
    for (int i = 0; i < 4; i++) {
      comb[i] = e->combLines[4 * c + i].data();
      combLen[i] = (int64_t)e->combLines[4 * c + i].size();
      combPos[i] = e->combPositions[4 * c + i];
      combMem[i] = e->combMemories[4 * c + i];
    }
    float* ap[2];
    int64_t apLen[2], apPos[2];
    for (int i = 0; i < 2; i++) {
      ap[i] = e->allpassLines[2 * c + i].data();
      apLen[i] = (int64_t)e->allpassLines[2 * c + i].size();
      apPos[i] = e->allpassPositions[2 * c + i];
    }
    for (int64_t k = 0; k < frames; k++) {
      float u = x[2 * k + c];
      // The input is scaled down heavily before the comb feedback builds it up, and the output
      // scaling of 3 in the mix makes up part of that loss.
      float input = u * 0.015f;
      float s = 0;
      for (int i = 0; i < 4; i++) {
        float o = comb[i][combPos[i]];
        // A one-pole low-pass inside each comb's feedback. A higher damping value dulls the tail
        // faster.
        combMem[i] = combMem[i] * damp + o * (1 - damp);
        comb[i][combPos[i]] = combMem[i] * fb + input;
        if (++combPos[i] >= combLen[i]) combPos[i] = 0;
        s += o;
      }
      for (int i = 0; i < 2; i++) {
        float b = ap[i][apPos[i]];
        ap[i][apPos[i]] = b * 0.5f + s;
        if (++apPos[i] >= apLen[i]) apPos[i] = 0;
        s = b - s;
      }
      // The wet signal and the dry signal are summed per channel, so the left and right tails stay
      // separate.
      x[2 * k + c] = s * wet * 3 + u * dry;
    }
    for (int i = 0; i < 4; i++) {
      e->combPositions[4 * c + i] = combPos[i];
      e->combMemories[4 * c + i] = combMem[i];
    }
    for (int i = 0; i < 2; i++) e->allpassPositions[2 * c + i] = apPos[i];
  }
}

void Distort(const float* p, float* x, int64_t frames) {
  const float k = p[0], mix = p[1], out = std::pow(10.0f, p[2] / 20);
  const float T = std::tanh(k);
  // Dividing by tanh(k) maps an input of 1 to an output of exactly `mix`. For example, with k = 3,
  // tanh(3) ≈ 0.995. A drive of 0 gives a scale of 0, so only the dry part remains.
  const float scale = T != 0 ? mix / T : 0;
  for (int64_t i = 0; i < 2 * frames; i++) {
    float u = x[i];
    x[i] = (std::tanh(k * u) * scale + u * (1 - mix)) * out;
  }
}

// --- Callback pieces --------------------------------------------------------------

bool InUse(int64_t bus) { return bus >= 0 && bus < MIXER_MAX_BUSES && mixer.buses[bus].inUse; }

// min(1, x), with NaN giving 1.
float SideGain(float x) { return std::isnan(x) ? 1.0f : std::min(1.0f, x); }

// A bus is audible under solo when it is soloed, or when it feeds a soloed bus further down its
// chain toward Master.
bool AudibleUnderSolo(int64_t b) {
  int64_t at = b;
  // Each walk stops after at most 32 steps, so a loop in the output links cannot hang the audio
  // thread.
  for (int steps = 0; steps < MIXER_MAX_BUSES && at >= 0 && at < MIXER_MAX_BUSES; steps++) {
    if (mixer.buses[at].inUse && mixer.buses[at].solo) return true;
    if (at == 0) break;
    at = mixer.buses[at].output;
  }
  // A bus is also audible when it lies downstream of a soloed bus, since the soloed signal passes
  // through it.
  for (int64_t s = 1; s < MIXER_MAX_BUSES; s++) {
    if (!mixer.buses[s].inUse || !mixer.buses[s].solo) continue;
    at = s;
    for (int steps = 0; steps < MIXER_MAX_BUSES && at > 0 && at < MIXER_MAX_BUSES; steps++) {
      if (at == b) return true;
      at = mixer.buses[at].output;
    }
  }
  return false;
}

// Tops the ring up with one decoded block; loops rewind when the decoder runs dry.
void RefillRing(Mixer_Voice& v) {
  // After the end of the stream, later calls do nothing. RenderVoice then marks the voice finished
  // once the ring empties.
  if (v.endOfStream) return;
  int64_t channels = std::max<int64_t>(v.channels, 1);
  // One refill adds at most 1024 frames. It is also limited by the free room in the ring and by
  // how many frames the decode buffer holds at max(channels, 2) samples each.
  int64_t room = std::min<int64_t>(DECODE_FRAMES, RING_FRAMES - v.ringFill);
  room = std::min<int64_t>(room, (int64_t)v.decodeBuffer.size() / std::max<int64_t>(channels, 2));
  if (room <= 0) return;
  float* decoded = v.decodeBuffer.data();
  int64_t got = music_decode(&v.decoder, decoded, room, v.buffer16.data(), (int64_t)v.buffer16.size());
  // A looping voice rewinds as soon as a read comes back empty, then tries once more.
  // framesConsumed restarts at 0 with the song.
  if (got <= 0 && v.loop) {
    music_rewind(&v.decoder);
    v.framesConsumed = 0;
    got = music_decode(&v.decoder, decoded, room, v.buffer16.data(), (int64_t)v.buffer16.size());
  }
  if (got <= 0) {
    v.endOfStream = true;
    return;
  }
  float* ring = v.ring.data();
  // A mono stream copies its one sample into both ring channels. For wider streams only the first
  // two channels are kept.
  int64_t second = channels > 1 ? 1 : 0;
  for (int64_t i = 0; i < got; i++) {
    // New frames go after the ones waiting to be read, wrapping at the ring's end.
    int64_t at = (v.ringRead + v.ringFill) % RING_FRAMES;
    ring[2 * at] = decoded[i * channels];
    ring[2 * at + 1] = decoded[i * channels + second];
    v.ringFill++;
  }
}

void RenderVoice(Mixer_Voice& v, float* dest, int64_t n) {
  const float volume = Load(v.volume), pan = Load(v.pan);
  // Pan lowers only the opposite side. At pan 0.5 the left gain is 0.5 and the right is 1, and at
  // pan 0 both are 1.
  const float target[2] = {volume * SideGain(1 - pan), volume * SideGain(1 + pan)};
  // On a voice's first chunk the ramp starts at the target instead of at zero.
  if (!v.gainsSet) {
    v.voiceLastGains[0] = target[0];
    v.voiceLastGains[1] = target[1];
    v.gainsSet = true;
  }
  const float last[2] = {v.voiceLastGains[0], v.voiceLastGains[1]};
  const float delta[2] = {target[0] - last[0], target[1] - last[1]};
  // Both gains slide linearly from last chunk's value to this chunk's target over n frames, which
  // avoids a click when volume or pan changes.
  const float inv = 1.0f / (float)n;
  // The pitch is held at 0.01 or more, so playback always moves forward.
  const float pitch = std::max(Load(v.pitch), 0.01f);
  if (v.kind == Mixer_Voice_Kind::SoundVoice) {
    const float* s = v.samples.data();
    // Sound samples are interleaved stereo, so the frame count is half the sample count.
    const int64_t count = (int64_t)v.samples.size() / 2;
    double p = v.position;
    for (int64_t k = 0; k < n; k++) {
      int64_t i = (int64_t)p;
      if (i >= count) {
        Store(v.finished, true);
        break;
      }
      // Interpolation uses the next frame, or the same frame at the very end, so the read never
      // passes the buffer.
      int64_t j = i + 1 < count ? i + 1 : i;
      float f = (float)(p - (double)i);
      float l = s[2 * i] + (s[2 * j] - s[2 * i]) * f;
      float r = s[2 * i + 1] + (s[2 * j + 1] - s[2 * i + 1]) * f;
      float t = (float)k * inv;
      dest[2 * k] += l * (last[0] + delta[0] * t);
      dest[2 * k + 1] += r * (last[1] + delta[1] * t);
      p += pitch;
    }
    v.position = p;
  } else {
    // The read step is the source rate over the output rate, times pitch. For example, 44100 Hz at
    // pitch 1 steps 0.91875 ring frames per output frame.
    const double step = (double)v.sourceRate / MIXER_SAMPLE_RATE * pitch;
    for (int64_t k = 0; k < n; k++) {
      // Interpolation needs two frames, so the ring is topped up once it holds one or none.
      if (v.ringFill <= 1) {
        if (v.endOfStream) {
          Store(v.finished, true);
          break;
        }
        RefillRing(v);
        if (v.ringFill <= 1) {
          // If the refill left too little, the voice is marked finished only if the stream has
          // ended. Otherwise the rest of this chunk is silent and the voice goes on next chunk.
          Store(v.finished, v.endOfStream);
          break;
        }
      }
      const float* ring = v.ring.data();
      int64_t a = v.ringRead, b = (v.ringRead + 1) % RING_FRAMES;
      float f = (float)v.fraction;
      float l = ring[2 * a] + (ring[2 * b] - ring[2 * a]) * f;
      float r = ring[2 * a + 1] + (ring[2 * b + 1] - ring[2 * a + 1]) * f;
      float t = (float)k * inv;
      dest[2 * k] += l * (last[0] + delta[0] * t);
      dest[2 * k + 1] += r * (last[1] + delta[1] * t);
      v.fraction += step;
      // Whole steps advance the read point and count consumed frames. The remainder stays in
      // `fraction` for the next frame.
      while (v.fraction >= 1 && v.ringFill >= 2) {
        v.ringRead = (v.ringRead + 1) % RING_FRAMES;
        v.ringFill--;
        v.fraction -= 1;
        v.framesConsumed += 1;
      }
    }
  }
  // The targets become next chunk's starting gains, even when the loop ended early.
  v.voiceLastGains[0] = target[0];
  v.voiceLastGains[1] = target[1];
}

// Runs the bus's effects, then applies volume, pan, mute and solo with a ramp, updates the meters,
// and adds the result into the output bus. Master (0) stops after the meters.
void ProcessBus(int64_t index, int64_t n) {
  Mixer_Bus& b = mixer.buses[index];
  float* x = b.buffer.data();
  for (int64_t s = 0; s < b.effectCount; s++) {
    Mixer_Effect& e = b.effects[s];
    // Effects run in slot order, before the bus gain, so a bus at zero volume still feeds its
    // effects' state.
    if (e.enabled && e.type != Mixer_Effect_Type::None) Effect_Process(&e, x, n);
  }
  float g = Load(b.volume);
  // Mute overrides everything. Solo silences any bus that neither is soloed nor sits on a soloed
  // bus's path, except Master.
  if (Load(b.mute)) g = 0;
  else if (index != 0 && mixer.anySolo && !AudibleUnderSolo(index)) g = 0;
  const float pan = Load(b.pan);
  // This is the same pan law as the voices, ramped from lastGains to the target over the chunk.
  const float target[2] = {g * SideGain(1 - pan), g * SideGain(1 + pan)};
  const float last[2] = {b.lastGains[0], b.lastGains[1]};
  const float inv = 1.0f / (float)n;
  float peak[2] = {0, 0};
  for (int64_t k = 0; k < n; k++) {
    float t = (float)k * inv;
    for (int c = 0; c < 2; c++) {
      float y = x[2 * k + c] * (last[c] + (target[c] - last[c]) * t);
      x[2 * k + c] = y;
      peak[c] = std::max(peak[c], std::fabs(y));
    }
  }
  b.lastGains[0] = target[0];
  b.lastGains[1] = target[1];
  // The held peak halves every 7200 frames. For example, a 4096-frame chunk multiplies it by about
  // 0.674.
  const float decay = std::exp2(-(float)n / 7200.0f);
  for (int c = 0; c < 2; c++) Store(b.peaks[c], std::max(peak[c], Load(b.peaks[c]) * decay));
  // Any sample above 1 after the gain restarts a 1.5 second clip indicator, which counts down by
  // the chunk's duration.
  float hold = peak[0] > 1 || peak[1] > 1 ? 1.5f : std::max(0.0f, Load(b.clipHold) - (float)n / SAMPLE_RATE);
  Store(b.clipHold, hold);
  // Master's buffer is the final mix. MixChunk soft-clips it into the device buffer.
  if (index == 0) return;
  // This adds into the target bus's buffer, so the target must be processed after this bus in the
  // same chunk for the sum to pass through its effects and gain. An output that is not in use
  // falls back to Master.
  int64_t out = InUse(b.output) ? b.output : 0;
  float* y = mixer.buses[out].buffer.data();
  for (int64_t i = 0; i < 2 * n; i++) y[i] += x[i];
}

// Clears the buffers of the buses in use, renders every playing voice into its bus, processes the
// buses in mixer.order, and soft-clips Master into `out`.
void MixChunk(float* out, int64_t n) {
  for (Mixer_Bus& b : mixer.buses)
    if (b.inUse) std::memset(b.buffer.data(), 0, (size_t)(2 * n) * sizeof(float));
  // With no Master bus there is nothing to send, so the device gets silence.
  if (!mixer.buses[0].inUse) {
    std::memset(out, 0, (size_t)(2 * n) * sizeof(float));
    return;
  }
  for (Mixer_Voice& v : mixer.voices) {
    if (!v.active || Load(v.finished) || Load(v.paused)) continue;
    int64_t bus = Load(v.bus);
    // A voice whose bus is missing or was removed plays through Master.
    RenderVoice(v, mixer.buses[InUse(bus) ? bus : 0].buffer.data(), n);
  }
  // mixer.order decides which bus sums are complete when each bus is processed.
  for (int64_t i = 0; i < mixer.orderCount; i++) ProcessBus(mixer.order[i], n);
  const float* master = mixer.buses[0].buffer.data();
  // Every output sample passes through the soft clip, so no value above 1 in magnitude reaches the
  // device.
  for (int64_t i = 0; i < 2 * n; i++) out[i] = Mixer_SoftClip(master[i]);
}

}  // namespace

// Carves four combs and two all-passes per channel, back to back, out of the one buffer. The
// lengths add up to exactly 14306 samples, and a smaller buffer leaves the lines empty, which
// Reverb then skips.
void effect_cut_reverb_lines(Mixer_Effect* e) {
  if (e->memory.size() < (size_t)MIXER_REVERB_MEMORY_SAMPLES) return;
  float* at = e->memory.data();
  for (int c = 0; c < 2; c++) {
    for (int i = 0; i < 4; i++) {
      // The spans point into `memory`, so they stay valid only while that vector keeps its
      // storage.
      e->combLines[4 * c + i] = std::span<float>(at, (size_t)COMB_LENGTHS[4 * c + i]);
      at += COMB_LENGTHS[4 * c + i];
    }
    for (int i = 0; i < 2; i++) {
      e->allpassLines[2 * c + i] = std::span<float>(at, (size_t)ALLPASS_LENGTHS[2 * c + i]);
      at += ALLPASS_LENGTHS[2 * c + i];
    }
  }
}

void Effect_Process(Mixer_Effect* e, float* samples, int64_t frames) {
  if (frames <= 0) return;
  float p[6];
  // Each parameter is read once per call, so a store from the main thread in the middle of a chunk
  // cannot give a block mixed values.
  for (int i = 0; i < 6; i++) p[i] = Load(e->params[i]);
  switch (e->type) {
    case Mixer_Effect_Type::EQ:
      UpdateCoefficients(e, p);
      // An EQ band with 0 dB gain would pass the audio unchanged, so it is skipped. Its state then
      // stays frozen until the gain changes.
      if (p[0] != 0) RunBiquad(&e->stages[0], samples, frames);
      if (p[2] != 0) RunBiquad(&e->stages[1], samples, frames);
      if (p[4] != 0) RunBiquad(&e->stages[2], samples, frames);
      break;
    case Mixer_Effect_Type::Lowpass:
    case Mixer_Effect_Type::Highpass:
      UpdateCoefficients(e, p);
      RunBiquad(&e->stages[0], samples, frames);
      break;
    case Mixer_Effect_Type::Compressor:
      Compress(e, p, samples, frames);
      break;
    case Mixer_Effect_Type::Limiter:
      Limit(e, p, samples, frames);
      break;
    case Mixer_Effect_Type::Delay:
      Delay(e, p, samples, frames);
      break;
    case Mixer_Effect_Type::Reverb:
      Reverb(e, p, samples, frames);
      break;
    case Mixer_Effect_Type::Distortion:
      Distort(p, samples, frames);
      break;
    case Mixer_Effect_Type::None:
      break;
  }
}

float Mixer_SoftClip(float s) {
  float a = std::fabs(s);
  // Values up to 0.95 in magnitude pass through unchanged. Written as a negated comparison, the
  // test also lets NaN pass through.
  if (!(a > 0.95f)) return s;
  // Above 0.95 the excess is squeezed by tanh into the last 0.05. For example, 1.0 becomes 0.988
  // and 2.0 approaches 1.0.
  float y = 0.95f + 0.05f * std::tanh((a - 0.95f) / 0.05f);
  return s < 0 ? -y : y;
}

// A null buffer or a request for zero frames is ignored.
void mixer_callback(void* buffer, unsigned int frames) {
  if (!buffer || frames == 0) return;
  float* out = static_cast<float*>(buffer);
  // The lock is held for the whole request, so no structural change from the main thread can land
  // between chunks.
  std::lock_guard guard(mixer.lock);
  for (int64_t done = 0; done < (int64_t)frames;) {
    // Chunks are capped at the 4096 frames the bus buffers hold. For example, 10000 frames mix as
    // 4096, 4096 and 1808.
    int64_t n = std::min<int64_t>((int64_t)frames - done, MIXER_CHUNK_FRAMES);
    MixChunk(out + 2 * done, n);
    done += n;
  }
}
