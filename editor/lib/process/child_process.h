// A child process started without a shell, talking over pipes.
//
// Used by the code editor's language server and meant for the editor's build
// and game processes as well. Everything is non-blocking: reads are made only
// when poll() reports data, writes give up after a time limit, and the exit is
// collected with waitpid(WNOHANG).
#pragma once

#include <sys/types.h>

#include <cstddef>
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
  void close_stdin();
  bool stdin_open() const { return in_fd_ >= 0; }

  // Waits up to timeout_ms (0: just asks) for output on stdout.
  // Returns 1 when data (or end of stream) is ready, 0 when not, -1 on error.
  int poll_stdout(int timeout_ms) const;
  // Reads at most max bytes that are available now and appends them to out.
  ReadStatus read_stdout(std::string& out, std::size_t max);
  void close_stdout();
  bool stdout_open() const { return out_fd_ >= 0; }
  ReadStatus read_stderr(std::string& out, std::size_t max);

  // Asks without waiting whether the child has exited; the exit code is then
  // in exit_code() (128 + signal number for a child killed by a signal).
  bool try_wait();
  // Waits for the exit up to timeout_ms; a negative timeout waits for ever.
  bool wait(int timeout_ms);
  // Sends SIGKILL (when still running).
  void kill();
  int exit_code() const { return exit_code_; }
  bool exited() const { return exited_; }

 private:
  void close_all();
  void reap_status(int status);

  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool exited_ = false;
  int exit_code_ = 0;
};

}  // namespace tovek::process
