/*
 * Runs a child program through posix_spawnp, with optional pipes on its stdin, stdout and stderr;
 * the parent's ends are made nonblocking. ChildProcess owns the pid and pipe ends and offers timed
 * and partial writes, reads, polling, waiting and killing. close_all, reached from the destructor,
 * move assignment and spawn, closes the pipes and kills and reaps a child still running. LinePipe
 * and drain_pipe cut a pipe's bytes into lines within a byte and line budget per call, cap
 * overlong lines, and hand over a last unterminated line when the stream ends.
 */
#include "lib/process/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

// The parent's environment is passed to the child unchanged.
extern char** environ;

namespace tovek::process {

namespace {

// Setting -1 makes repeated closes harmless; -1 marks a closed end everywhere in this code.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// O_CLOEXEC keeps the parent's ends out of later children. The dup2 onto 0, 1 and 2 in the child
// clears the flag on those copies.
bool make_pipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC) == 0; }

bool set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Makes one read of at most min(max, 4096) bytes, retrying on EINTR. It returns Data, EndOfStream
// on a zero read, NoData when a nonblocking pipe is empty, or Error.
ReadStatus read_fd(int fd, std::string& out, std::size_t max) {
  if (fd < 0) return ReadStatus::Error;
  char buf[4096];
  if (max > sizeof buf) max = sizeof buf;
  for (;;) {
    const ssize_t n = ::read(fd, buf, max);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      return ReadStatus::Data;
    }
    if (n == 0) return ReadStatus::EndOfStream;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadStatus::NoData;
    return ReadStatus::Error;
  }
}

}  // namespace

// With SIGPIPE ignored, writing to a child that closed its stdin fails with EPIPE instead of
// ending this process.
void ignore_sigpipe() {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGPIPE, &sa, nullptr);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

// The source is left with -1 ends and no pid, so its destructor leaves the moved child alone.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    close_all();
    pid_ = std::exchange(other.pid_, -1);
    in_fd_ = std::exchange(other.in_fd_, -1);
    out_fd_ = std::exchange(other.out_fd_, -1);
    err_fd_ = std::exchange(other.err_fd_, -1);
    exited_ = std::exchange(other.exited_, false);
    wait_error_ = std::exchange(other.wait_error_, false);
    exit_code_ = std::exchange(other.exit_code_, 0);
    group_ = std::exchange(other.group_, false);
  }
  return *this;
}

ChildProcess::~ChildProcess() { close_all(); }

// The pipes close first, so the child sees end of input. A child still running is then killed and
// waited for without a time limit.
void ChildProcess::close_all() {
  close_fd(in_fd_);
  close_fd(out_fd_);
  close_fd(err_fd_);
  if (running()) {
    kill();
    wait(-1);
  }
  pid_ = -1;
}

bool ChildProcess::spawn(const SpawnOptions& options, std::string* error) {
  close_all();
  exited_ = false;
  wait_error_ = false;
  exit_code_ = 0;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // On failure all six pipe ends are closed and the error is written as "what: reason".
  auto fail = [&](const char* what, int code) {
    for (int* p : {in, out, err}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
    if (error) *error = std::string(what) + ": " + strerror(code);
    return false;
  };
  // stderr gets a pipe of its own only when it is piped and not merged into a piped stdout.
  // Example: pipe_stderr, merge_stderr and pipe_stdout together leave err_fd_ at -1.
  const bool own_stderr = options.pipe_stderr && !(options.merge_stderr && options.pipe_stdout);
  if ((options.pipe_stdin && !make_pipe(in)) || (options.pipe_stdout && !make_pipe(out)) ||
      (own_stderr && !make_pipe(err)))
    return fail("pipe", errno);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.pipe_stdin) posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  if (options.pipe_stdout) posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Merging needs only merge_stderr and pipe_stdout. An unpiped, unmerged stderr goes to
  // /dev/null.
  if (options.merge_stderr && options.pipe_stdout)
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  else if (options.pipe_stderr)
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The _np call is a non-portable extension; the directory change applies in the child only.
  if (!options.working_dir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());

  // The child starts with default signal handling even though the editor
  // ignores SIGPIPE.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (options.new_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  // argv[0] is the program itself. The pointers borrow the strings in options, which live through
  // the call.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(options.program.c_str()));
  for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawnp searches PATH and returns its error number instead of setting errno, so rc is
  // what fail reports.
  const int rc = ::posix_spawnp(&pid, options.program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The child's ends are closed whether or not the start succeeded.
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  if (rc != 0) return fail("spawn", rc);

  // The parent keeps the write end of stdin and the read ends of the outputs; ends never made stay
  // -1.
  pid_ = pid;
  group_ = options.new_process_group;
  in_fd_ = in[1];
  out_fd_ = out[0];
  err_fd_ = err[0];
  if (in_fd_ >= 0) set_nonblocking(in_fd_);
  if (out_fd_ >= 0) set_nonblocking(out_fd_);
  if (err_fd_ >= 0) set_nonblocking(err_fd_);
  return true;
}

// The timeout covers the whole call. A full pipe, or a zero-byte write, waits in poll for POLLOUT
// up to the time left. It returns false on a write error, on POLLERR or POLLNVAL, or once the
// deadline passes with data unwritten.
bool write_fd_all(int fd, std::string_view data, int timeout_ms) {
  if (fd < 0) return false;
  const int64_t deadline = now_ms() + timeout_ms;
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const int64_t left = deadline - now_ms();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno != EINTR) return false;
    if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) return false;
  }
  return true;
}

bool ChildProcess::write_all(std::string_view data, int timeout_ms) { return write_fd_all(in_fd_, data, timeout_ms); }

// Writes only what the pipe takes now. It returns the bytes written (0 for a full pipe), or -1
// with no pipe or on an error.
long ChildProcess::write_some(std::string_view data) {
  if (in_fd_ < 0) return -1;
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(in_fd_, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return -1;
  }
  return static_cast<long>(done);
}

void ChildProcess::close_stdin() { close_fd(in_fd_); }
// The take calls hand the end to the caller, so close_all no longer closes it.
int ChildProcess::take_stdin() { return std::exchange(in_fd_, -1); }
int ChildProcess::take_stdout() { return std::exchange(out_fd_, -1); }
void ChildProcess::close_stdout() { close_fd(out_fd_); }

// Returns 1 when readable or hung up, 0 on timeout, and -1 with no pipe or on error. A negative
// timeout waits without limit, as poll does.
int ChildProcess::poll_stdout(int timeout_ms) const {
  if (out_fd_ < 0) return -1;
  pollfd p{out_fd_, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (p.revents & POLLNVAL)) return -1;
    // POLLHUP without POLLIN is the end of the stream: a read reports it.
    return r > 0 ? 1 : 0;
  }
}

ReadStatus ChildProcess::read_stdout(std::string& out, std::size_t max) { return read_fd(out_fd_, out, max); }
ReadStatus ChildProcess::read_stderr(std::string& out, std::size_t max) { return read_fd(err_fd_, out, max); }

// The shell's convention: the exit status, or 128 plus the signal. Example: SIGKILL (9) gives 137.
void ChildProcess::reap_status(int status) {
  exited_ = true;
  if (WIFEXITED(status))
    exit_code_ = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    exit_code_ = 128 + WTERMSIG(status);
}

bool ChildProcess::try_wait() {
  if (pid_ <= 0) return false;
  if (exited_) return true;
  int status = 0;
  pid_t r;
  do r = ::waitpid(pid_, &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == pid_) {
    reap_status(status);
    return true;
  }
  // ECHILD means some other waiter collected the child, so it counts as exited but wait_error_ is
  // set.
  if (r < 0 && errno == ECHILD) {  // reaped elsewhere: the status is lost
    exited_ = true;
    wait_error_ = true;
    return true;
  }
  return false;
}

bool ChildProcess::wait(int timeout_ms) {
  if (pid_ <= 0) return false;
  if (exited_) return true;
  // Any failure of the blocking waitpid also counts as exited, with wait_error_ set.
  if (timeout_ms < 0) {
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid_, &status, 0);
    while (r < 0 && errno == EINTR);
    if (r == pid_) {
      reap_status(status);
    } else {
      exited_ = true;
      wait_error_ = true;
    }
    return true;
  }
  const int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    if (try_wait()) return true;
    if (now_ms() >= deadline) return false;
    // Poll the exit once a millisecond; a killed child goes within a few.
    timespec ts{0, 1000000};
    ::nanosleep(&ts, nullptr);
  }
}

void ChildProcess::kill() {
  if (running()) ::kill(pid_, SIGKILL);
}

// A negative pid signals the whole group. Only a child spawned with new_process_group leads a
// group, whose id equals its pid because setpgroup was given 0.
void ChildProcess::kill_group() {
  if (running()) ::kill(group_ ? -pid_ : pid_, SIGKILL);
}

// --- LinePipe ------------------------------------------------------------------

LinePipe::LinePipe(LinePipe&& other) noexcept { *this = std::move(other); }

LinePipe& LinePipe::operator=(LinePipe&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    // partial_ is cleared after the move, so the source does not rely on the moved-from string's
    // state.
    partial_ = std::move(other.partial_);
    other.partial_.clear();
    skipping_ = std::exchange(other.skipping_, false);
    clean_ = std::exchange(other.clean_, 0);
    holding_ = std::exchange(other.holding_, false);
  }
  return *this;
}

void LinePipe::close() {
  close_fd(fd_);
  partial_.clear();
  skipping_ = false;
  clean_ = 0;
  holding_ = false;
}

bool drain_pipe(LinePipe* pipe, const std::function<void(std::string_view)>& on_line) {
  return drain_pipe(pipe, on_line, DrainBudget{});
}

// Returns true while the pipe stays open and false once it has ended and been closed, or when
// there is no pipe. Each pass hands out the whole lines in the buffer and then reads up to 4096
// more bytes. A trailing '\r' is cut from every line.
bool drain_pipe(LinePipe* pipe, const std::function<void(std::string_view)>& on_line, DrainBudget budget) {
  if (!pipe || pipe->fd_ < 0) return false;
  std::size_t taken = 0;
  std::size_t lines = 0;
  bool ended = false;
  std::string& buffer = pipe->partial_;
  auto hand_over = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    on_line(line);
  };
  for (;;) {
    // Whole lines go out as soon as they are in, as far as the budget goes;
    // the first `clean_` bytes are known to hold no line feed.
    std::size_t start = 0;
    std::size_t nl = buffer.find('\n', pipe->clean_);
    for (; nl != std::string::npos && lines < budget.lines; start = nl + 1, nl = buffer.find('\n', start)) {
      ++lines;
      // The first line feed while skipping ends an overlong line whose head was already handed
      // over.
      if (pipe->skipping_) pipe->skipping_ = false;  // the end of a line already handed over
      else hand_over(std::string_view(buffer).substr(start, nl - start));
    }
    // The handed-over lines are erased in one step, not line by line.
    buffer.erase(0, start);
    // The line budget is spent; returning here without reading leaves the remaining lines for the
    // next call.
    if (nl != std::string::npos) {
      // Out of lines for this call: the rest waits, unsearched, for the next.
      pipe->clean_ = 0;
      pipe->holding_ = true;
      return true;
    }
    pipe->holding_ = false;
    if (pipe->skipping_) {
      buffer.clear();
    } else if (buffer.size() > MAX_LINE_BYTES) {
      hand_over(std::string_view(buffer).substr(0, MAX_LINE_BYTES));
      buffer.clear();
      pipe->skipping_ = true;
    }
    // Everything now in the buffer has been searched, so the next pass resumes after it.
    pipe->clean_ = buffer.size();
    if (taken >= budget.bytes) break;
    const std::size_t before = buffer.size();
    // Example: a byte budget of 10000 with 8192 already taken reads at most 1808 bytes.
    const ReadStatus status = read_fd(pipe->fd_, buffer, std::min<std::size_t>(budget.bytes - taken, 4096));
    if (status == ReadStatus::NoData) break;
    // End of stream and a read error both end the pipe.
    if (status != ReadStatus::Data) {
      ended = true;
      break;
    }
    taken += buffer.size() - before;
  }
  if (!ended) return true;
  // A last line with no line feed is moved out, and the buffer cleared, before the callback runs.
  // unterminated_ is set only for that call.
  if (!buffer.empty() && !pipe->skipping_) {
    const std::string last = std::move(buffer);
    buffer.clear();
    pipe->unterminated_ = true;
    hand_over(last);
    pipe->unterminated_ = false;
  }
  // After closing, fd_ is -1, so later calls return false at once.
  pipe->close();
  return false;
}

}  // namespace tovek::process
