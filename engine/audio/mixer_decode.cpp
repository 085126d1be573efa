/*
 * Wraps the raylib decoders behind one tagged Mixer_Decoder: Mixer_DecoderOpen picks a library by
 * the path's extension, heap-allocates its context, and records the channels and rate.
 * music_decode and music_rewind dispatch on the kind, and Mixer_DecoderClose frees the context the
 * way its library needs. A module that does not loop is rendered frame by frame, so it can stop
 * where the player's loop counter first changes. MOD bytes reach the player through an in-memory
 * file, because that player loads only by name.
 */
#include "engine/audio/mixer_decode.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/text_case.h"

// Declarations of raylib's compiled-in decoders; their code is in libraylib.
#include "dr_mp3.h"
#include "dr_wav.h"
#include "jar_mod.h"
#include "qoa.h"
#define STB_VORBIS_HEADER_ONLY
#include "stb_vorbis.c"

// jar_xm.h defines two functions in its declaration part (they would clash
// with the library's copies) and qoaplay.c has no header: the few functions
// used are declared here.
extern "C" {
// Only these seven XM functions are used, and the plain declarations match the C library's
// linkage.
struct jar_xm_context_s;
int jar_xm_create_context_safe(jar_xm_context_s** ctx, const char* data, size_t size, uint32_t rate);
void jar_xm_free_context(jar_xm_context_s* ctx);
void jar_xm_generate_samples(jar_xm_context_s* ctx, float* output, size_t numsamples);
void jar_xm_reset(jar_xm_context_s* ctx);
void jar_xm_set_max_loop_count(jar_xm_context_s* ctx, uint8_t loopcnt);
uint8_t jar_xm_get_loop_count(jar_xm_context_s* ctx);
uint64_t jar_xm_get_remaining_samples(jar_xm_context_s* ctx);

// The QOA player type stays opaque; only its pointer passes through Mixer_Decoder::context.
struct qoaplay_desc;
qoaplay_desc* qoaplay_open_memory(const unsigned char* data, int data_size);
void qoaplay_close(qoaplay_desc* qoa_ctx);
void qoaplay_rewind(qoaplay_desc* qoa_ctx);
unsigned int qoaplay_decode(qoaplay_desc* qoa_ctx, float* sample_data, int num_samples);
}

namespace {

// Equal to the mixer's 48000 Hz output rate, so a module voice's resampling step comes out at
// exactly 1 at normal pitch.
constexpr uint32_t MODULE_RATE = 48000;

Mixer_Decoder_Kind KindOf(std::string_view path) {
  // Only the text after the last dot counts, so "theme.backup.ogg" opens as Ogg, and a path with
  // no dot opens nothing.
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return Mixer_Decoder_Kind::None;
  std::string_view ext = path.substr(dot);
  if (Text_EqualFold(ext, ".wav")) return Mixer_Decoder_Kind::Wav;
  if (Text_EqualFold(ext, ".ogg")) return Mixer_Decoder_Kind::Ogg;
  if (Text_EqualFold(ext, ".mp3")) return Mixer_Decoder_Kind::Mp3;
  if (Text_EqualFold(ext, ".qoa")) return Mixer_Decoder_Kind::Qoa;
  if (Text_EqualFold(ext, ".xm")) return Mixer_Decoder_Kind::Xm;
  if (Text_EqualFold(ext, ".mod")) return Mixer_Decoder_Kind::Mod;
  return Mixer_Decoder_Kind::None;
}

// The MOD player loads only from a file name: the bytes go into an anonymous
// memory file that it reads through /proc, so nothing touches the disk.
bool LoadModule(jar_mod_context_t* ctx, std::string_view bytes) {
  // MFD_CLOEXEC keeps the descriptor out of any child process. A failed memfd_create makes the
  // load fail.
  int fd = memfd_create("tovek-module", MFD_CLOEXEC);
  if (fd < 0) return false;
  size_t written = 0;
  // write may store fewer bytes than asked, so the loop continues from where the last call
  // stopped. An error or a zero-byte write ends it short.
  while (written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += (size_t)n;
  }
  bool ok = false;
  // A partly written file is never handed to the player, so a short write makes the load fail.
  if (written == bytes.size()) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    ok = jar_mod_load_file(ctx, path) > 0;
  }
  // The descriptor is closed on both paths, once the player has loaded from it.
  close(fd);
  return ok;
}

// A module without looping stops where its player's loop count first moves:
// frames are made one at a time so the song ends on the exact frame.
int64_t DecodeModuleOnce(Mixer_Decoder* d, float* out, int64_t frames, int16_t* scratch) {
  // Each pass makes one frame and reads the loop count straight after it, so the end is found on
  // the exact frame rather than at the end of a block.
  int64_t made = 0;
  while (made < frames && !d->songEnded) {
    float frame[2];
    int64_t loop;
    if (d->kind == Mixer_Decoder_Kind::Xm) {
      auto* xm = static_cast<jar_xm_context_s*>(d->context);
      jar_xm_generate_samples(xm, frame, 1);
      loop = jar_xm_get_loop_count(xm);
    } else {
      auto* mod = static_cast<jar_mod_context_t*>(d->context);
      // The MOD player writes 16-bit samples, so this path needs at least two scratch samples.
      // music_decode checks that before calling here.
      jar_mod_fillbuffer(mod, scratch, 1, nullptr);
      frame[0] = scratch[0] * (1.0f / 32768.0f);
      frame[1] = scratch[1] * (1.0f / 32768.0f);
      loop = mod->loopcount;
    }
    // The frame that moved the counter is dropped, so the output ends on the song's last frame.
    if (loop != d->startLoop) {
      d->songEnded = true;  // this frame already belongs to the song's second pass
      break;
    }
    out[2 * made] = frame[0];
    out[2 * made + 1] = frame[1];
    made++;
  }
  return made;
}

}  // namespace

bool Mixer_DecoderOpen(std::string_view bytes, std::string_view path, bool loop, Mixer_Decoder* out) {
  *out = Mixer_Decoder{};
  // The byte limit fits the int sizes that the Vorbis and QOA calls take. Empty input is refused
  // before any library sees it.
  if (bytes.empty() || bytes.size() > (size_t)INT32_MAX) return false;
  // Setup works on a local copy, and only a complete decoder is copied to `out`, so every failure
  // leaves `out` reset.
  Mixer_Decoder d;
  d.kind = KindOf(path);
  d.loop = loop;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  switch (d.kind) {
    case Mixer_Decoder_Kind::Wav: {
      auto* wav = new drwav;
      // The drwav struct is allocated here, so a failed init must delete it. Close does the same
      // after drwav_uninit.
      if (!drwav_init_memory(wav, data, bytes.size(), nullptr)) {
        delete wav;
        return false;
      }
      d.context = wav;
      d.channels = wav->channels;
      d.sampleRate = wav->sampleRate;
      break;
    }
    case Mixer_Decoder_Kind::Ogg: {
      int error = 0;
      stb_vorbis* vorbis = stb_vorbis_open_memory(data, (int)bytes.size(), &error, nullptr);
      if (!vorbis) return false;
      stb_vorbis_info info = stb_vorbis_get_info(vorbis);
      d.context = vorbis;
      d.channels = info.channels;
      d.sampleRate = info.sample_rate;
      break;
    }
    case Mixer_Decoder_Kind::Mp3: {
      auto* mp3 = new drmp3;
      if (!drmp3_init_memory(mp3, data, bytes.size(), nullptr)) {
        delete mp3;
        return false;
      }
      d.context = mp3;
      d.channels = mp3->channels;
      d.sampleRate = mp3->sampleRate;
      break;
    }
    case Mixer_Decoder_Kind::Qoa: {
      qoa_desc header{};
      // Input shorter than 16 bytes is refused before the header is parsed. The header's sample
      // count becomes frameCount, which music_decode uses to stop at the end.
      if (bytes.size() < 16 || !qoa_decode_header(data, (int)bytes.size(), &header)) return false;
      qoaplay_desc* qoa = qoaplay_open_memory(data, (int)bytes.size());
      if (!qoa) return false;
      d.context = qoa;
      d.channels = header.channels;
      d.sampleRate = header.samplerate;
      d.frameCount = header.samples;
      break;
    }
    case Mixer_Decoder_Kind::Xm: {
      jar_xm_context_s* xm = nullptr;
      // Both a nonzero result and a null context count as failure.
      if (jar_xm_create_context_safe(&xm, bytes.data(), bytes.size(), MODULE_RATE) != 0 || !xm) return false;
      jar_xm_set_max_loop_count(xm, 0);
      d.context = xm;
      d.channels = 2;
      d.sampleRate = MODULE_RATE;
      // The loop count at the start is the reference that DecodeModuleOnce and music_rewind
      // compare against.
      d.startLoop = jar_xm_get_loop_count(xm);
      break;
    }
    case Mixer_Decoder_Kind::Mod: {
      auto* mod = new jar_mod_context_t;
      jar_mod_init(mod);
      // jar_mod_unload runs even on a failed load, since jar_mod_init has already prepared the
      // context.
      if (!LoadModule(mod, bytes)) {
        jar_mod_unload(mod);
        delete mod;
        return false;
      }
      d.context = mod;
      d.channels = 2;
      d.sampleRate = MODULE_RATE;
      d.startLoop = mod->loopcount;
      break;
    }
    case Mixer_Decoder_Kind::None:
      return false;
  }
  // A stream that opened but reports zero channels or a zero rate is closed again through the
  // normal path and refused.
  if (d.channels < 1 || d.sampleRate < 1) {
    Mixer_DecoderClose(&d);
    return false;
  }
  *out = d;
  return true;
}

void Mixer_DecoderClose(Mixer_Decoder* d) {
  // An already closed or never opened decoder is only reset, so a second call is harmless.
  if (!d->context) {
    *d = Mixer_Decoder{};
    return;
  }
  switch (d->kind) {
    case Mixer_Decoder_Kind::Wav:
      drwav_uninit(static_cast<drwav*>(d->context));
      delete static_cast<drwav*>(d->context);
      break;
    // The Vorbis, QOA and XM contexts come from their libraries' own open calls and are freed only
    // by their close calls. The WAV, MP3 and MOD structs were allocated here and are deleted after
    // being released.
    case Mixer_Decoder_Kind::Ogg:
      stb_vorbis_close(static_cast<stb_vorbis*>(d->context));
      break;
    case Mixer_Decoder_Kind::Mp3:
      drmp3_uninit(static_cast<drmp3*>(d->context));
      delete static_cast<drmp3*>(d->context);
      break;
    case Mixer_Decoder_Kind::Qoa:
      qoaplay_close(static_cast<qoaplay_desc*>(d->context));
      break;
    case Mixer_Decoder_Kind::Xm:
      jar_xm_free_context(static_cast<jar_xm_context_s*>(d->context));
      break;
    case Mixer_Decoder_Kind::Mod:
      jar_mod_unload(static_cast<jar_mod_context_t*>(d->context));
      delete static_cast<jar_mod_context_t*>(d->context);
      break;
    case Mixer_Decoder_Kind::None:
      break;
  }
  *d = Mixer_Decoder{};
}

int64_t Mixer_MusicFrameCount(std::string_view bytes, std::string_view path, int64_t* sampleRate) {
  // Zeroing the rate first means a failed open reports 0 frames at rate 0.
  if (sampleRate) *sampleRate = 0;
  Mixer_Decoder d;
  // The decoder is opened as looping, so the module cases take their length from the player
  // instead of playing the song through frame by frame.
  if (!Mixer_DecoderOpen(bytes, path, true, &d)) return 0;
  int64_t frames = 0;
  switch (d.kind) {
    case Mixer_Decoder_Kind::Wav:
      frames = (int64_t) static_cast<drwav*>(d.context)->totalPCMFrameCount;
      break;
    case Mixer_Decoder_Kind::Ogg:
      frames = stb_vorbis_stream_length_in_samples(static_cast<stb_vorbis*>(d.context));
      break;
    case Mixer_Decoder_Kind::Mp3:
      frames = (int64_t)drmp3_get_pcm_frame_count(static_cast<drmp3*>(d.context));
      break;
    case Mixer_Decoder_Kind::Qoa:
      frames = d.frameCount;
      break;
    case Mixer_Decoder_Kind::Xm:
      frames = (int64_t)jar_xm_get_remaining_samples(static_cast<jar_xm_context_s*>(d.context));
      break;
    case Mixer_Decoder_Kind::Mod:
      frames = (int64_t)jar_mod_max_samples(static_cast<jar_mod_context_t*>(d.context));
      break;
    case Mixer_Decoder_Kind::None:
      break;
  }
  // The caller turns frames into seconds with this rate. For example, 2,646,000 frames at 44100 Hz
  // is 60 seconds.
  if (sampleRate) *sampleRate = d.sampleRate;
  Mixer_DecoderClose(&d);
  return frames;
}

int64_t music_decode(Mixer_Decoder* d, float* out, int64_t frames, int16_t* scratch, int64_t scratchCount) {
  // A closed decoder or a request for zero frames returns 0, which a caller reads as the end of
  // the stream.
  if (!d || !d->context || frames <= 0) return 0;
  switch (d->kind) {
    case Mixer_Decoder_Kind::Wav:
      return (int64_t)drwav_read_pcm_frames_f32(static_cast<drwav*>(d->context), (drwav_uint64)frames, out);
    case Mixer_Decoder_Kind::Ogg:
      // stb_vorbis takes the buffer size in floats and returns frames per channel. For example,
      // 512 stereo frames are requested as 1024 floats.
      return stb_vorbis_get_samples_float_interleaved(static_cast<stb_vorbis*>(d->context), (int)d->channels, out,
                                                      (int)(frames * d->channels));
    case Mixer_Decoder_Kind::Mp3:
      return (int64_t)drmp3_read_pcm_frames_f32(static_cast<drmp3*>(d->context), (drmp3_uint64)frames, out);
    case Mixer_Decoder_Kind::Qoa: {
      // The player wraps to the start by itself: reads stop at the length.
      int64_t n = std::min(frames, d->frameCount - d->position);
      if (n <= 0) return 0;
      qoaplay_decode(static_cast<qoaplay_desc*>(d->context), out, (int)n);
      d->position += n;
      return n;
    }
    case Mixer_Decoder_Kind::Xm:
      if (!d->loop) return DecodeModuleOnce(d, out, frames, scratch);
      // A looping XM always fills the whole request and never reports an end.
      jar_xm_generate_samples(static_cast<jar_xm_context_s*>(d->context), out, (size_t)frames);
      return frames;
    case Mixer_Decoder_Kind::Mod: {
      if (scratchCount < 2) return 0;
      if (!d->loop) return DecodeModuleOnce(d, out, frames, scratch);
      // Each call is limited by the scratch size: with 2048 scratch samples, a request for 1024 or
      // more stereo frames returns at most 1024.
      int64_t n = std::min(frames, scratchCount / 2);
      jar_mod_fillbuffer(static_cast<jar_mod_context_t*>(d->context), scratch, (unsigned long)n, nullptr);
      // Dividing by 32768 maps the 16-bit range onto -1..1.
      for (int64_t i = 0; i < 2 * n; i++) out[i] = scratch[i] * (1.0f / 32768.0f);
      return n;
    }
    case Mixer_Decoder_Kind::None:
      break;
  }
  return 0;
}

void music_rewind(Mixer_Decoder* d) {
  if (!d || !d->context) return;
  switch (d->kind) {
    case Mixer_Decoder_Kind::Wav:
      // Each kind seeks back in its own way. Only QOA and the modules also reset the position and
      // end state kept in Mixer_Decoder.
      drwav_seek_to_pcm_frame(static_cast<drwav*>(d->context), 0);
      break;
    case Mixer_Decoder_Kind::Ogg:
      stb_vorbis_seek_start(static_cast<stb_vorbis*>(d->context));
      break;
    case Mixer_Decoder_Kind::Mp3:
      drmp3_seek_to_pcm_frame(static_cast<drmp3*>(d->context), 0);
      break;
    case Mixer_Decoder_Kind::Qoa:
      qoaplay_rewind(static_cast<qoaplay_desc*>(d->context));
      d->position = 0;
      break;
    case Mixer_Decoder_Kind::Xm: {
      auto* xm = static_cast<jar_xm_context_s*>(d->context);
      jar_xm_reset(xm);
      // Taking the loop count again after the reset lets a song that does not loop play once more
      // and end at the same place.
      d->startLoop = jar_xm_get_loop_count(xm);
      d->songEnded = false;
      break;
    }
    case Mixer_Decoder_Kind::Mod: {
      auto* mod = static_cast<jar_mod_context_t*>(d->context);
      jar_mod_seek_start(mod);
      d->startLoop = mod->loopcount;
      d->songEnded = false;
      break;
    }
    case Mixer_Decoder_Kind::None:
      break;
  }
}
