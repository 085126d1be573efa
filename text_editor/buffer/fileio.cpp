#include "text_editor/buffer/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

bool read_whole_file(const std::string& path, std::string* out) {
  // Without blocking on a pipe's open; only regular files are read, so that
  // a device (an endless /dev/zero, a waiting /dev/stdin) is refused.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > TEXT_FILE_MAX_BYTES) {
    ::close(fd);
    errno = EFBIG;
    return false;
  }
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    if (n == 0) break;
    data.append(chunk, static_cast<size_t>(n));
    if (data.size() > TEXT_FILE_MAX_BYTES) {  // grew while being read
      ::close(fd);
      errno = EFBIG;
      return false;
    }
  }
  ::close(fd);
  *out = std::move(data);
  return true;
}

// The file a path finally names: symbolic links are followed (a relative
// link from the link's own folder) until a path that is not a link, which
// need not exist yet. A loop of links leaves the path as the last link read.
static std::string link_target(std::string path) {
  for (int hops = 0; hops < 40; hops++) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) break;
    target.resize(static_cast<size_t>(n));
    if (target.front() != '/') {
      size_t slash = path.rfind('/');
      if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    }
    path = std::move(target);
  }
  return path;
}

bool atomic_write_file(const std::string& link_or_path, std::string_view data) {
  // A link stays a link: the new text replaces the file it points to.
  const std::string path = link_target(link_or_path);
  std::string tmp = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = true;
  // Keep the permissions of the file being replaced.
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  else ::fchmod(fd, 0644);
  size_t done = 0;
  while (ok && done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool buffer_load_file(Buffer* b, const std::string& path) {
  std::string data;
  if (!read_whole_file(path, &data)) return false;
  buffer_set_text(b, data);
  b->path = path;
  b->modified = false;
  return true;
}

bool buffer_save_file(Buffer* b, const std::string& path) {
  if (!atomic_write_file(path, buffer_to_string(b))) return false;
  if (b->path != path) b->path = path;
  b->modified = false;
  return true;
}
