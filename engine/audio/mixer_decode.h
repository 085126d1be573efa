#pragma once
// Music decoding for the mixer: one decoder per music voice, opened on the
// file's bytes with the decoders compiled into raylib (WAV, OGG Vorbis, MP3,
// QOA, XM and MOD modules). Opening and closing allocate and run on the main
// thread; decoding and rewinding run on the audio thread and never allocate.

#include <cstdint>
#include <string_view>

enum class Mixer_Decoder_Kind : uint8_t { None, Wav, Ogg, Mp3, Qoa, Xm, Mod };

struct Mixer_Decoder {
  Mixer_Decoder_Kind kind = Mixer_Decoder_Kind::None;
  void* context = nullptr;  // the decoder's own state, owned
  int64_t channels = 0;     // of the decoded frames (modules: always 2)
  int64_t sampleRate = 0;
  bool loop = false;        // modules: play past the song's end
  bool songEnded = false;   // modules: a non-looping song played out
  int64_t startLoop = 0;    // modules: the player's loop count when the song began
  int64_t frameCount = 0;   // QOA: the stream's length (its player wraps by itself)
  int64_t position = 0;     // QOA: frames decoded since the start
};

// Opens a decoder on `bytes` (which must outlive it) by the file type of
// `path` (".wav", ".ogg", ".mp3", ".qoa", ".xm", ".mod", any letter case).
// A module that does not `loop` ends where its song first wraps. False,
// `out` left closed, for another type or bytes that do not decode.
bool Mixer_DecoderOpen(std::string_view bytes, std::string_view path, bool loop, Mixer_Decoder* out);
void Mixer_DecoderClose(Mixer_Decoder* decoder);

// The length of the stream in frames, found by opening a decoder of its own
// (modules are played through once): 0 when it does not decode.
int64_t Mixer_MusicFrameCount(std::string_view bytes, std::string_view path, int64_t* sampleRate);

// Decodes up to `frames` frames into `out` (frames * channels samples,
// interleaved) and returns how many came: 0 at the end of the stream.
// `scratch` (`scratchCount` samples) serves the MOD player's 16-bit output.
int64_t music_decode(Mixer_Decoder* decoder, float* out, int64_t frames, int16_t* scratch, int64_t scratchCount);
// Back to the first frame.
void music_rewind(Mixer_Decoder* decoder);
