/*
 * Decodes image bytes on two background threads and hands the results back to the main thread.
 * Decode_Submit starts the pool on first use, records the job in the main-thread list and queues
 * it. A worker takes the job under the pool lock, decodes it outside the lock, frees its bytes and
 * moves it to the done queue. Decode_Collect drains done jobs on the main thread and turns their
 * images into textures through a caller procedure. decode_free and Decode_Shutdown release jobs.
 * The queues and the decoding count are shared with the workers and accessed under the pool lock;
 * the jobs list is used from the main thread.
 */
#include "engine/core/decoder.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/base/text_case.h"
#include "engine/osx/files.h"
#include "engine/resources/resource_manager.h"
#include "engine/core/services.h"

namespace {

struct Pool {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<Decode_Job*> queue;
  std::deque<Decode_Job*> done;
  std::condition_variable settled;  // a job reached `done`
  int decoding = 0;                 // jobs taken off the queue, not yet done
  std::vector<std::thread> workers;
  bool stopping = false;
};

struct Decoder {
  Pool* pool = nullptr;  // started on the first submission
  std::vector<Decode_Job*> jobs;  // every job not yet freed (main thread only)
};

Decoder decoder;

void decode_task(Decode_Job* job) {
  // No lock is held here: the job is out of both queues, so only this worker reaches it until it
  // is pushed to done.
  job->image = LoadImageFromMemory(job->ext.c_str(), job->bytes.data(), (int)job->bytes.size());
  job->size[0] = job->image.width;
  job->size[1] = job->image.height;
  // Swapping with an empty vector releases the capacity, not just the contents.
  std::vector<uint8_t>().swap(job->bytes);
}

void worker(Pool* pool) {
  std::unique_lock guard(pool->lock);
  while (true) {
    pool->wake.wait(guard, [&] { return pool->stopping || !pool->queue.empty(); });
    // Stopping is checked before the queue, so jobs still queued at shutdown are never decoded;
    // Decode_Shutdown frees them through the jobs list.
    if (pool->stopping) return;
    Decode_Job* job = pool->queue.front();
    pool->queue.pop_front();
    // The count covers the time a job sits in neither queue, which Decode_WaitIdle relies on to
    // tell when decoding is over.
    ++pool->decoding;
    guard.unlock();
    decode_task(job);
    guard.lock();
    pool->done.push_back(job);
    --pool->decoding;
    pool->settled.notify_all();
  }
}

bool starts_with(const std::vector<uint8_t>& b, const char* magic, size_t n) {
  return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
}

}  // namespace

std::string Image_ExtFor(const std::vector<uint8_t>& bytes, const std::string& path) {
  // The leading bytes decide before the path does. With no known signature and no dot in the path,
  // the bytes are treated as PNG.
  if (starts_with(bytes, "\x89PNG", 4)) return ".png";
  if (starts_with(bytes, "qoif", 4)) return ".qoi";
  if (starts_with(bytes, "\xFF\xD8\xFF", 3)) return ".jpg";
  if (starts_with(bytes, "BM", 2)) return ".bmp";
  size_t dot = path.rfind('.');
  return dot == std::string::npos ? ".png" : Text_Lower(std::string_view(path).substr(dot));
}

bool Decode_ReadBytes(ResourceManager* resources, const std::string& path, std::vector<uint8_t>* out) {
  out->clear();
  // A file on disk is preferred. Otherwise the bytes come from the resource manager and are copied
  // into the vector.
  if (File_ReadAll(path, out)) return true;
  std::string bytes;
  if (!resource_bytes(resources, path, &bytes)) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

Decode_Job* Decode_Submit(const std::string& path, std::vector<uint8_t> bytes) {
  if (!decoder.pool) {
    decoder.pool = new Pool();
    for (int i = 0; i < 2; ++i) decoder.pool->workers.emplace_back(worker, decoder.pool);
  }
  auto* job = new Decode_Job();
  job->path = path;
  job->ext = Image_ExtFor(bytes, path);
  job->bytes = std::move(bytes);
  // The job is recorded before it is queued, so Decode_Shutdown can free it even if no worker ever
  // takes it.
  decoder.jobs.push_back(job);
  {
    std::lock_guard guard(decoder.pool->lock);
    decoder.pool->queue.push_back(job);
  }
  // Notifying after the lock is released keeps the woken worker from blocking straight away on the
  // lock.
  decoder.pool->wake.notify_one();
  return job;
}

int Decode_Collect(int maxUploads, Decode_MakeTexture make, void* user) {
  if (!decoder.pool) return 0;
  int uploads = 0;
  while (uploads < maxUploads) {
    Decode_Job* job = nullptr;
    {
      std::lock_guard guard(decoder.pool->lock);
      if (decoder.pool->done.empty()) break;
      job = decoder.pool->done.front();
      decoder.pool->done.pop_front();
    }
    // An abandoned job is freed here, and it does not count toward maxUploads.
    if (job->abandoned) {
      decode_free(job);
      continue;
    }
    // Without a window or a make procedure, the image is still dropped and the job is marked
    // uploaded with no texture.
    if (job->image.data && IsWindowReady() && make) {
      job->texture = make(user, job->path, job->image);
      // Only textures actually made count toward maxUploads, so failed ones let the loop take
      // further jobs.
      if (job->texture) ++uploads;
    }
    if (job->image.data) UnloadImage(job->image);
    job->image = Image{};
    job->uploaded = true;
  }
  return uploads;
}

void decode_free(Decode_Job* job) {
  if (!job) return;
  // Removal swaps in the last element, so the order of the jobs list is not kept.
  auto it = std::find(decoder.jobs.begin(), decoder.jobs.end(), job);
  if (it != decoder.jobs.end()) {
    *it = decoder.jobs.back();
    decoder.jobs.pop_back();
  }
  if (job->image.data) UnloadImage(job->image);
  delete job;
}

void Decode_Shutdown() {
  Pool* pool = decoder.pool;
  if (!pool) return;
  {
    std::lock_guard guard(pool->lock);
    // Setting the flag under the lock means a worker cannot miss it between checking its predicate
    // and starting to wait.
    pool->stopping = true;
  }
  pool->wake.notify_all();
  // Once the threads are joined, no worker holds a job, so every listed job is freed: queued, done
  // or handed out.
  for (std::thread& t : pool->workers) t.join();
  while (!decoder.jobs.empty()) decode_free(decoder.jobs.back());
  delete pool;
  // Resetting the global lets a later Decode_Submit start a fresh pool.
  decoder = Decoder{};
}

void Decode_WaitIdle() {
  Pool* pool = decoder.pool;
  if (!pool) return;
  std::unique_lock guard(pool->lock);
  // Returns once nothing is queued or being decoded. Finished jobs may still be waiting in done
  // for Decode_Collect.
  pool->settled.wait(guard, [&] { return pool->stopping || (pool->queue.empty() && pool->decoding == 0); });
}

bool Decode_Started() { return decoder.pool != nullptr; }
size_t Decode_JobCount() { return decoder.jobs.size(); }

const Engine_Service DECODER_SERVICE{
    .name = "decoder",
    .stop = [](Game*) { Decode_Shutdown(); },
};
