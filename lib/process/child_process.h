// A child process started without a shell, talking over pipes.
//
// Used by the code editor's language server and meant for the editor's build
// and game processes as well. Everything is non-blocking: reads are made only
// when poll() reports data, writes give up after a time limit, and the exit is
// collected with waitpid(WNOHANG).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovek::process {

// Ignores SIGPIPE for the whole process, so that writing to a child that has
// gone away fails with EPIPE instead of killing the editor.
void ignore_sigpipe();

struct SpawnOptions {
  std::string program;            // a name without '/' is looked up along PATH
  std::vector<std::string> args;  // argv[1..]; argv[0] is the program
  std::string working_dir;        // empty: the editor's own
  bool pipe_stdin = true;
  bool pipe_stdout = true;
  bool pipe_stderr = false;  // false: the child's stderr goes to /dev/null
  // stderr goes into the stdout pipe, so both arrive as one stream in the
  // order the child wrote them (pipe_stderr is then ignored).
  bool merge_stderr = false;
  // The child leads a process group of its own, so that it can be ended
  // together with everything it started.
  bool new_process_group = false;
};

enum class ReadStatus { Data, NoData, EndOfStream, Error };

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  // Kills a child that is still running and reaps it.
  ~ChildProcess();

  // Starts the program. On failure returns false and puts the reason in
  // *error; no pipe or process is left behind.
  bool spawn(const SpawnOptions& options, std::string* error);

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !exited_; }
  int stdout_fd() const { return out_fd_; }
  int stderr_fd() const { return err_fd_; }

  // Writes all of data to the child's stdin. Gives up (returns false) when a
  // write fails or when the child has not taken the bytes within timeout_ms.
  bool write_all(std::string_view data, int timeout_ms);
  // Writes what the stdin pipe takes now without waiting: the number of
  // bytes written (0 when the pipe is full), or -1 when the write failed.
  long write_some(std::string_view data);
  void close_stdin();
  bool stdin_open() const { return in_fd_ >= 0; }

  // Waits up to timeout_ms (0: just asks) for output on stdout.
  // Returns 1 when data (or end of stream) is ready, 0 when not, -1 on error.
  int poll_stdout(int timeout_ms) const;
  // Reads at most max bytes that are available now and appends them to out.
  ReadStatus read_stdout(std::string& out, std::size_t max);
  void close_stdout();
  bool stdout_open() const { return out_fd_ >= 0; }
  // Hands the pipe end over to the caller, who closes it; -1 when none.
  int take_stdin();
  int take_stdout();
  ReadStatus read_stderr(std::string& out, std::size_t max);

  // Asks without waiting whether the child has exited; the exit code is then
  // in exit_code() (128 + signal number for a child killed by a signal).
  bool try_wait();
  // Waits for the exit up to timeout_ms; a negative timeout waits for ever.
  bool wait(int timeout_ms);
  // Sends SIGKILL (when still running).
  void kill();
  // Sends SIGKILL to the child's whole process group (a child spawned with
  // new_process_group leads one), so that what it started ends with it.
  void kill_group();
  int exit_code() const { return exit_code_; }
  bool exited() const { return exited_; }
  // The child is gone but its exit status could not be collected.
  bool wait_error() const { return wait_error_; }

 private:
  void close_all();
  void reap_status(int status);

  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool exited_ = false;
  bool wait_error_ = false;
  int exit_code_ = 0;
  bool group_ = false;
};

// Writes all of data to a descriptor that may be non-blocking; gives up
// (false) when a write fails or the reader has not taken the bytes within
// timeout_ms.
bool write_fd_all(int fd, std::string_view data, int timeout_ms);

// How much one drain takes: at most `bytes` read from the pipe and `lines`
// lines handed over (a line cut for its length counts when its end is read).
struct DrainBudget {
  std::size_t bytes = std::size_t(1) << 20;
  std::size_t lines = std::size_t(-1);
};

// A reader of a child's output pipe that hands it over in whole lines.
// Owns the descriptor (closed by close() or the destructor).
class LinePipe {
 public:
  LinePipe() = default;
  explicit LinePipe(int fd) : fd_(fd) {}
  LinePipe(const LinePipe&) = delete;
  LinePipe& operator=(const LinePipe&) = delete;
  LinePipe(LinePipe&& other) noexcept;
  LinePipe& operator=(LinePipe&& other) noexcept;
  ~LinePipe() { close(); }

  bool open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Whole lines are held back by a drain's line budget: the next drain hands
  // them over without waiting for the pipe.
  bool holding() const { return holding_; }
  // The line being handed over is the stream's last and had no line feed.
  bool unterminated() const { return unterminated_; }
  void close();

 private:
  friend bool drain_pipe(LinePipe* pipe, const std::function<void(std::string_view)>& on_line,
                         DrainBudget budget);
  int fd_ = -1;
  std::string partial_;      // the bytes not handed over yet
  std::size_t clean_ = 0;    // how many leading bytes of partial_ hold no line feed
  bool skipping_ = false;    // the rest of an over-long line is being dropped
  bool holding_ = false;     // partial_ holds whole lines
  bool unterminated_ = false;  // the last bytes of the stream are being handed over
};

// A line longer than this is handed over cut at this length, and the rest of
// it, up to its line feed, is dropped.
inline constexpr std::size_t MAX_LINE_BYTES = 4u << 20;

// Reads what the pipe holds now without blocking and hands every complete
// line (without its line feed, and without a carriage return before it) to
// on_line, in order; a line longer than MAX_LINE_BYTES is cut there and the
// rest of it dropped, so the bytes held never grow past that. At the end of
// the stream a last unterminated line is handed over too and the pipe is
// closed. Takes at most the budget per call (by default 1 MiB and any number
// of lines), so a child that writes without pause cannot hold the caller;
// lines beyond the line budget stay for the next call. False once the pipe is closed (or was never open).
bool drain_pipe(LinePipe* pipe, const std::function<void(std::string_view)>& on_line, DrainBudget budget);
bool drain_pipe(LinePipe* pipe, const std::function<void(std::string_view)>& on_line);

}  // namespace tovek::process
