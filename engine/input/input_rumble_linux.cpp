// Force feedback through Linux event devices.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "engine/input/input_rumble.h"

namespace {

class LinuxRumble : public Rumble_Backend {
 public:
  int Open(const std::string& path) override {
    // Non-blocking, so opening and writing never wait on the device.
    return ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  bool DeviceName(int fd, std::string* name) override {
    char buffer[256] = {};
    // EVIOCGNAME returns the copied length including the terminating NUL, which n - 1 drops.
    int n = ::ioctl(fd, EVIOCGNAME(sizeof buffer), buffer);
    if (n <= 0) return false;
    name->assign(buffer, (size_t)(n - 1));
    return true;
  }
  bool UploadEffect(int fd, void* effect) override {
    // The kernel writes the assigned effect id back into the struct, which Rumble_Start then
    // keeps.
    return ::ioctl(fd, EVIOCSFF, effect) >= 0;
  }
  void RemoveEffect(int fd, int id) override { ::ioctl(fd, EVIOCRMFF, id); }
  bool Write(int fd, const void* data, size_t size) override {
    // A partial write counts as failure.
    return ::write(fd, data, size) == (ssize_t)size;
  }
  void Close(int fd) override { ::close(fd); }
};

LinuxRumble real;

}  // namespace

Rumble_Backend* Rumble_RealBackend() { return &real; }
