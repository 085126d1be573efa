#pragma once
// Helpers for the resource manager tests: a private scratch folder, small
// image and sound files, and packages built from a folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <raylib.h>

#include "engine/project/tovek_package.h"
#include "tests/engine/project_test_support.h"

// A folder of its own under the system's temporary folder, removed at the end.
using ScratchDir = TempDir;

// A solid image written by raylib (the file type follows the suffix).
inline bool WriteImage(const std::string& path, int width, int height, Color color) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  Image image = GenImageColor(width, height, color);
  bool ok = ExportImage(image, path.c_str());
  UnloadImage(image);
  return ok;
}

// A mono 16-bit WAV of a constant sample value.
inline bool WriteWav(const std::string& path, int frames, int sampleRate, short value) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::vector<short> samples((size_t)frames, value);
  Wave wave{(unsigned)frames, (unsigned)sampleRate, 16, 1, samples.data()};
  return ExportWave(wave, path.c_str()) && std::filesystem::exists(path);
}

// The file raylib writes for 16-bit interleaved `samples` (the suffix of
// `path` picks the format: ".wav", ".qoa"), read back as bytes; empty when
// it cannot be written.
inline std::string WaveFileBytes(const std::string& path, const std::vector<short>& samples, int channels,
                                 int sampleRate) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::vector<short> copy = samples;
  Wave wave{(unsigned)(copy.size() / (size_t)channels), (unsigned)sampleRate, 16, (unsigned)channels, copy.data()};
  if (!ExportWave(wave, path.c_str())) return {};
  return ReadText(path);
}

// Sets a file's modification time to `seconds` after the epoch.
inline void SetModTime(const std::string& path, time_t seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A package of every file below `folder`, opened.
inline std::unique_ptr<TovekPackage> PackFolder(const std::string& folder, const std::string& out) {
  if (!TovekPackage_CreateFromDirectory(folder, out, true)) return nullptr;
  return TovekPackage_Open(out);
}
