/*
 * POSIX file helpers: reading whole regular files into a string or byte vector, replacing files
 * atomically through a sibling ".tmp" file that is flushed and then renamed over the target, and
 * small queries on paths, sizes and modification times. Reads retry on EINTR and report failure
 * through errno, while writes report a message naming the file. File_WriteAtomicAll writes every
 * temp of a batch first, flushes once, and only then renames each, so no target is replaced before
 * its data is flushed.
 */
#include "engine/osx/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>

// --- Reading ------------------------------------------------------------------

int File_OpenRegular(const std::string& path, size_t* size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st{};
  // When fstat itself fails, st stays zeroed, so the error becomes EINVAL. A directory gives
  // EISDIR. The error is chosen before close, which could change errno.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return -1;
  }
  *size = (size_t)st.st_size;
  return fd;
}

// Loops because a read may return fewer bytes than asked for, and stops at end of file, so a
// result below size means the file ended early. EINTR retries, and any other error gives -1 with
// errno set.
int64_t File_ReadUpTo(int fd, char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += (size_t)n;
  }
  return (int64_t)done;
}

namespace {

// Reads into a buffer of the size the file had when opened, then takes any
// bytes it gained since (without growing the buffer in the usual case).
template <typename Bytes>
bool read_all(const std::string& path, Bytes* out) {
  size_t size = 0;
  int fd = File_OpenRegular(path, &size);
  if (fd < 0) return false;
  Bytes bytes;
  int error = 0;
  try {
    // Resizing may throw, which the handlers below turn into ENOMEM.
    bytes.resize(size);
    int64_t n = File_ReadUpTo(fd, reinterpret_cast<char*>(bytes.data()), size);
    if (n < 0) {
      error = errno;
    } else if ((size_t)n < size) {
      bytes.resize((size_t)n);  // the file shrank meanwhile
    } else {
      // A full first read may mean the file grew, so 4096-byte chunks are appended until a short
      // read. For example, a file opened at 8000 bytes that now has 10000 reads 8000, then 2000,
      // and stops. A chunk of exactly 4096 costs one more read that returns 0.
      char more[4096];
      for (;;) {
        int64_t m = File_ReadUpTo(fd, more, sizeof more);
        if (m < 0) {
          error = errno;
          break;
        }
        bytes.insert(bytes.end(), more, more + m);
        if ((size_t)m < sizeof more) break;
      }
    }
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  } catch (const std::length_error&) {
    error = ENOMEM;
  }
  ::close(fd);
  if (error != 0) {
    errno = error;
    return false;
  }
  *out = std::move(bytes);
  return true;
}

}  // namespace

bool File_ReadAll(const std::string& path, std::string* out) { return read_all(path, out); }

bool File_ReadAll(const std::string& path, std::vector<uint8_t>* out) { return read_all(path, out); }

// --- Writing ------------------------------------------------------------------

namespace {

// Makes `temp` a new, empty file of its own for writing: whatever stood at
// that name is removed first, and the open neither follows a link nor reuses
// a file, so a link or a hard link left there (a project may carry one)
// never sends the write to another file. -1 with errno when it cannot.
int create_temp(const std::string& temp) {
  struct stat st;
  // Directories are left in place, and the exclusive open below then fails on them.
  if (::lstat(temp.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(temp.c_str());
  return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

}  // namespace

bool File_WriteAtomic(const std::string& path, std::string_view text, std::string* error) {
  std::string temp = path + ".tmp";
  int fd = create_temp(temp);
  // Captures fd by reference, so setting fd to -1 before a call keeps the lambda from closing it
  // twice.
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + " " + temp + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  if (fd < 0) {
    if (error) *error = "cannot create " + temp + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    done += (size_t)n;
  }
  // Flushing before the rename keeps the target from being replaced by a file whose data has not
  // reached disk.
  if (::fsync(fd) != 0) return fail("cannot flush");
  if (::close(fd) != 0) {
    fd = -1;
    return fail("cannot close");
  }
  fd = -1;
  // The temp sits beside the target, so the rename replaces it in one step or leaves the old file
  // in place.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    if (error) *error = "cannot replace " + path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

void File_WriteAtomicAll(const std::vector<File_Write>& files, std::vector<std::string>* errors) {
  // One entry per file, where an empty string means that file was replaced.
  errors->assign(files.size(), std::string());
  std::vector<bool> written(files.size(), false);
  int syncFd = -1;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string temp = files[i].path + ".tmp";
    const int fd = create_temp(temp);
    if (fd < 0) {
      (*errors)[i] = "cannot create " + temp + ": " + std::strerror(errno);
      continue;
    }
    const std::string_view text = files[i].text;
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        (*errors)[i] = "cannot write " + temp + ": " + std::strerror(errno);
        ok = false;
        break;
      }
      done += size_t(n);
    }
    // A duplicate of the first successfully written temp is kept open only to name the file system
    // for the single syncfs below.
    if (ok && syncFd < 0) syncFd = ::dup(fd);
    // A close error is recorded only when the write succeeded, so the first error for a file is
    // the one reported.
    if (::close(fd) != 0 && ok) {
      (*errors)[i] = "cannot close " + temp + ": " + std::strerror(errno);
      ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    written[i] = ok;
  }
  // One flush of the file system holding them; without it no file is replaced.
  bool flushed = syncFd < 0 || ::syncfs(syncFd) == 0;
  // errno is captured before close(syncFd) can change it. When no temp was written, flushed is
  // true and this value goes unused.
  const int flushError = errno;
  if (syncFd >= 0) ::close(syncFd);
  // Only written temps are handled here. If the flush failed, each of them is removed and reports
  // the same flush error.
  for (size_t i = 0; i < files.size(); ++i) {
    if (!written[i]) continue;
    const std::string temp = files[i].path + ".tmp";
    if (!flushed) {
      (*errors)[i] = "cannot flush " + temp + ": " + std::strerror(flushError);
      ::unlink(temp.c_str());
    } else if (::rename(temp.c_str(), files[i].path.c_str()) != 0) {
      (*errors)[i] = "cannot replace " + files[i].path + ": " + std::strerror(errno);
      ::unlink(temp.c_str());
    }
  }
}

// --- Asking -------------------------------------------------------------------

namespace {

// For example, 2 s and 500 ns give 2000000500.
int64_t nanoseconds(const struct timespec& t) { return (int64_t)t.tv_sec * 1'000'000'000 + t.tv_nsec; }

}  // namespace

bool Path_Exists(const std::string& path) {
  struct stat st;
  // An empty path is false without calling stat.
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Both paths are resolved with weakly_canonical, so links and ".." in existing parts are followed,
// and empty arguments mean the working directory. The path must equal the folder or lie below it
// at a component boundary: "/a/bc" is not inside "/a/b", because the character after the prefix
// must be '/'.
bool Path_ResolvesInside(const std::string& path, const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path.empty() ? "." : path, ec);
  if (ec) return false;
  const std::filesystem::path realFolder = std::filesystem::weakly_canonical(folder.empty() ? "." : folder, ec);
  if (ec) return false;
  const std::string r = real.string(), f = realFolder.string();
  if (r == f) return true;
  // A trailing slash is dropped from the folder. For "/", n is 0, so "/x" passes with r[0] being
  // '/'. Requiring more than n+1 characters demands at least one character after the slash.
  const size_t n = !f.empty() && f.back() == '/' ? f.size() - 1 : f.size();
  return r.size() > n + 1 && r.compare(0, n, f, 0, n) == 0 && r[n] == '/';
}

bool File_IsRegular(const std::string& path, int64_t* modTime, int64_t* size) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (modTime) *modTime = nanoseconds(st.st_mtim);
  if (size) *size = (int64_t)st.st_size;
  return true;
}

// A missing or unreadable path gives 0, the same as a file timestamped at the epoch.
int64_t File_ModTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return nanoseconds(st.st_mtim);
}

// --- Paths --------------------------------------------------------------------

std::string Path_Dir(std::string_view path) {
  // The slash is kept in what is passed to Path_Clean, so a file at the root hands it "/" rather
  // than an empty string. A path with no slash gives ".".
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return Path_Clean(path.substr(0, slash + 1));
}

// A path ending in '/' gives an empty base.
std::string_view Path_Base(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
