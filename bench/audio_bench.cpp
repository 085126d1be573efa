// Mixer cost per device block: 64 voices (4 of them music decoded from WAV
// and QOA files written here) through 8 buses that each run an EQ, a
// compressor and a reverb, against a plain loop summing the same voices;
// the full load of 128 voices in 1024-frame blocks; and the effects alone,
// against libsox's bass/equalizer/treble, compand and reverb on the same block.
#include <benchmark/benchmark.h>
#include <sox.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <raylib.h>

#include "engine/audio/mixer.h"
#include "engine/base/log.h"
#include "engine/osx/files.h"

namespace {

constexpr int SOUND_FRAMES = 48000 * 4;  // 4 s of noise shared by every sound voice

// Two seconds of a chord at `rate`, written by raylib as `ext` and read back.
std::string WriteMusic(const std::string& dir, const std::string& name, int rate) {
  std::vector<short> s;
  for (int i = 0; i < rate * 2; i++) {
    float t = (float)i / (float)rate;
    float v = 0.3f * std::sin(6.2831855f * 220 * t) + 0.2f * std::sin(6.2831855f * 330 * t);
    s.push_back((short)(v * 32767));
    s.push_back((short)(-v * 32767));
  }
  Wave wave{(unsigned)(s.size() / 2), (unsigned)rate, 16, 2, s.data()};
  std::string path = dir + "/" + name;
  ExportWave(wave, path.c_str());
  std::string bytes;
  File_ReadAll(path, &bytes);
  return bytes;
}

struct AudioScene {
  std::string dir;
  std::vector<float> noise;
  std::string wav, qoa;
  int musicVoices = 4;

  AudioScene() {
    Log_SetStderrLevel(LogLevel::Warning);
    SetTraceLogLevel(LOG_WARNING);
    std::string pattern = (std::filesystem::temp_directory_path() / "tovek_audio_bench_XXXXXX").string();
    if (mkdtemp(pattern.data())) dir = pattern;
    wav = WriteMusic(dir, "song.wav", 44100);
    qoa = WriteMusic(dir, "song.qoa", 44100);
    uint32_t seed = 12345;
    noise.resize((size_t)SOUND_FRAMES * 2);
    for (float& x : noise) {
      seed = seed * 1664525u + 1013904223u;
      x = ((float)(seed >> 8) / 16777216.0f - 0.5f) * 0.2f;
    }
  }
  ~AudioScene() {
    Mixer_Shutdown();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }

  // 8 buses with their effects, and `voices` voices spread over them.
  void Build(int voices) {
    Mixer_Shutdown();
    Mixer_Init();
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (const char* name : names) Mixer_AddBus(name);
    for (int bus = 0; bus < 8; bus++) {
      int eq = Mixer_AddEffect(bus, Mixer_Effect_Type::EQ);
      Mixer_SetEffectParam(bus, eq, "low_gain", 3);
      Mixer_SetEffectParam(bus, eq, "mid_gain", -2);
      Mixer_SetEffectParam(bus, eq, "high_gain", 4);
      Mixer_AddEffect(bus, Mixer_Effect_Type::Compressor);
      Mixer_AddEffect(bus, Mixer_Effect_Type::Reverb);
    }
    for (int i = 0; i < musicVoices; i++)
      Mixer_PlayMusic(i % 2 ? qoa : wav, i % 2 ? "song.qoa" : "song.wav", i % 8, true, nullptr, 0.5f);
    for (int i = musicVoices; i < voices; i++) {
      size_t offset = (size_t)(i * 997 % 48000) * 2;
      Mixer_PlaySound(std::span<const float>(noise).subspan(offset), i % 8, nullptr, 0.3f, (float)(i % 5) / 5 - 0.4f,
                      1.0f);
    }
  }

  // Sounds that reach the end start over, so the load stays the same.
  static void Rewind() {
    for (Mixer_Voice& v : mixer.voices)
      if (v.active && v.kind == Mixer_Voice_Kind::SoundVoice && v.position > SOUND_FRAMES - 48000 * 2) v.position = 0;
  }
};

AudioScene& Shared() {
  static AudioScene scene;
  return scene;
}

void Report(benchmark::State& state, int frames) {
  state.counters["block_ms_realtime"] = frames * 1000.0 / MIXER_SAMPLE_RATE;
  state.SetItemsProcessed(state.iterations() * frames);
}

void BM_Mixer64Voices8Buses_480(benchmark::State& state) {
  AudioScene& scene = Shared();
  scene.Build(64);
  std::vector<float> out(2 * 480);
  for (auto _ : state) {
    mixer_callback(out.data(), 480);
    AudioScene::Rewind();
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, 480);
  Mixer_Shutdown();
}
BENCHMARK(BM_Mixer64Voices8Buses_480)->Unit(benchmark::kMicrosecond);

// The same 64 voices summed by a plain loop: no resampling, gains, buses or
// effects, the music already decoded.
void BM_PlainSum64Voices_480(benchmark::State& state) {
  AudioScene& scene = Shared();
  std::vector<float> out(2 * 480);
  std::vector<size_t> offsets;
  for (int i = 0; i < 64; i++) offsets.push_back((size_t)(i * 997 % 48000) * 2);
  size_t pos = 0;
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (size_t off : offsets) {
      const float* src = scene.noise.data() + off + pos;
      for (int k = 0; k < 2 * 480; k++) out[k] += src[k] * 0.3f;
    }
    pos = (pos + 2 * 480) % ((size_t)SOUND_FRAMES);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, 480);
}
BENCHMARK(BM_PlainSum64Voices_480)->Unit(benchmark::kMicrosecond);

void BM_Mixer128Voices8Buses_1024(benchmark::State& state) {
  AudioScene& scene = Shared();
  scene.Build(128);
  std::vector<float> out(2 * 1024);
  for (auto _ : state) {
    mixer_callback(out.data(), 1024);
    AudioScene::Rewind();
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, 1024);
  Mixer_Shutdown();
}
BENCHMARK(BM_Mixer128Voices8Buses_1024)->Unit(benchmark::kMicrosecond);

// The effects alone: eight chains of EQ, compressor and reverb over one block.
void BM_EffectsAlone8Chains_480(benchmark::State& state) {
  AudioScene& scene = Shared();
  std::vector<Mixer_Effect> chain;
  for (int bus = 0; bus < 8; bus++) {
    Mixer_Effect eq = Effect_Init(Mixer_Effect_Type::EQ);
    eq.params[0] = 3;
    eq.params[2] = -2;
    eq.params[4] = 4;
    chain.push_back(std::move(eq));
    chain.push_back(Effect_Init(Mixer_Effect_Type::Compressor));
    chain.push_back(Effect_Init(Mixer_Effect_Type::Reverb));
  }
  std::vector<float> block(scene.noise.begin(), scene.noise.begin() + 2 * 480);
  for (auto _ : state) {
    for (Mixer_Effect& e : chain) Effect_Process(&e, block.data(), 480);
    benchmark::DoNotOptimize(block.data());
  }
  Report(state, 480);
}
BENCHMARK(BM_EffectsAlone8Chains_480)->Unit(benchmark::kMicrosecond);

}  // namespace

// --- libsox on the same block ---------------------------------------------------------

namespace {

// One libsox effect made and started outside a chain. Effects that do not
// take several channels run as one instance per channel over a mono buffer,
// as libsox's own chain runs them.
struct SoxEffect {
  std::vector<sox_effect_t*> flows;
  bool multichannel = false;

  SoxEffect(const char* name, std::vector<std::string> args) {
    const sox_effect_handler_t* handler = sox_find_effect(name);
    if (!handler) return;
    multichannel = handler->flags & SOX_EFF_MCHAN;
    size_t count = multichannel ? 1 : 2;
    for (size_t f = 0; f < count; f++) {
      sox_effect_t* e = sox_create_effect(handler);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      if (sox_effect_options(e, (int)argv.size(), argv.data()) != SOX_SUCCESS) {
        free(e);
        continue;
      }
      sox_signalinfo_t signal{MIXER_SAMPLE_RATE, (unsigned)(multichannel ? 2 : 1), 32, SOX_UNSPEC, nullptr};
      e->in_signal = e->out_signal = signal;
      e->flows = count;
      e->flow = f;
      if (e->handler.start(e) != SOX_SUCCESS) {
        free(e);
        continue;
      }
      flows.push_back(e);
    }
  }
  ~SoxEffect() {
    for (sox_effect_t* e : flows) {
      e->handler.stop(e);
      e->handler.kill(e);
      free(e->priv);
      free(e);
    }
  }
  bool ok() const { return flows.size() == (multichannel ? 1u : 2u); }

  // Runs over `in` into `out` (`samples` samples of this effect's layout).
  static void Flow(sox_effect_t* e, const sox_sample_t* in, sox_sample_t* out, size_t samples) {
    size_t done = 0;
    for (int guard = 0; done < samples && guard < 64; guard++) {
      size_t isamp = samples - done, osamp = samples - done;
      e->handler.flow(e, in + done, out + done, &isamp, &osamp);
      done += isamp;
    }
  }
};

void BM_SoxEffects8Chains_480(benchmark::State& state) {
  sox_init();
  AudioScene& scene = Shared();
  std::vector<std::unique_ptr<SoxEffect>> chain;
  for (int bus = 0; bus < 8; bus++) {
    chain.push_back(std::make_unique<SoxEffect>("bass", std::vector<std::string>{"3"}));
    chain.push_back(std::make_unique<SoxEffect>("equalizer", std::vector<std::string>{"1000", "1q", "-2"}));
    chain.push_back(std::make_unique<SoxEffect>("treble", std::vector<std::string>{"4"}));
    chain.push_back(std::make_unique<SoxEffect>(
        "compand", std::vector<std::string>{"0.01,0.1", "6:-90,-90,-20,-20,0,-15", "0", "-90", "0"}));
    chain.push_back(std::make_unique<SoxEffect>("reverb", std::vector<std::string>{"50"}));
  }
  for (auto& e : chain) {
    if (!e->ok()) {
      state.SkipWithError("a libsox effect did not start");
      return;
    }
  }
  // The same noise block in libsox's 32-bit samples, interleaved and split by channel.
  std::vector<sox_sample_t> stereo(2 * 480), stereoOut(2 * 480), left(480), right(480), leftOut(480), rightOut(480);
  for (int k = 0; k < 480; k++) {
    left[k] = (sox_sample_t)(scene.noise[2 * k] * 2147483647.0f);
    right[k] = (sox_sample_t)(scene.noise[2 * k + 1] * 2147483647.0f);
  }
  for (auto _ : state) {
    for (auto& e : chain) {
      if (e->multichannel) {
        for (int k = 0; k < 480; k++) stereo[2 * k] = left[k], stereo[2 * k + 1] = right[k];
        SoxEffect::Flow(e->flows[0], stereo.data(), stereoOut.data(), stereo.size());
        for (int k = 0; k < 480; k++) left[k] = stereoOut[2 * k], right[k] = stereoOut[2 * k + 1];
      } else {
        SoxEffect::Flow(e->flows[0], left.data(), leftOut.data(), 480);
        SoxEffect::Flow(e->flows[1], right.data(), rightOut.data(), 480);
        left.swap(leftOut);
        right.swap(rightOut);
      }
    }
    benchmark::DoNotOptimize(left.data());
  }
  Report(state, 480);
  chain.clear();
  sox_quit();
}
BENCHMARK(BM_SoxEffects8Chains_480)->Unit(benchmark::kMicrosecond);

}  // namespace
