#pragma once
// Background image decoding: file bytes handed over on the main thread are
// turned into images by two worker threads; the frame uploads finished
// images as textures, a few per frame.

#include <cstdint>
#include <string>
#include <vector>

#include <raylib.h>

struct SharedTexture;
struct ResourceManager;

struct Decode_Job {
  std::string path;            // resolved asset path; the texture is registered under it
  std::string ext;             // file-type tag for the decoder (".png", ...)
  std::vector<uint8_t> bytes;  // owned until the worker has decoded them
  Image image{};               // empty data when the bytes did not decode
  int32_t size[2] = {0, 0};
  bool abandoned = false;      // nobody wants it any more: freed when it comes back
  SharedTexture* texture = nullptr;
  bool uploaded = false;       // the main thread is done with the image
};

// Queues a decode (starting the workers on the first call); the job is the
// caller's to watch until it is uploaded.
Decode_Job* Decode_Submit(const std::string& path, std::vector<uint8_t> bytes);
// Takes finished jobs: abandoned ones are freed, the others become textures
// through `make` while a window exists, at most `maxUploads` per call. Gives
// the number of textures made.
using Decode_MakeTexture = SharedTexture* (*)(void* user, const std::string& path, Image image);
int Decode_Collect(int maxUploads, Decode_MakeTexture make, void* user);
void decode_free(Decode_Job* job);
// Stops and joins the workers and frees every job.
void Decode_Shutdown();
bool Decode_Started();
size_t Decode_JobCount();
// The file-type tag raylib's loader wants, from the bytes or else the path.
std::string Image_ExtFor(const std::vector<uint8_t>& bytes, const std::string& path);
