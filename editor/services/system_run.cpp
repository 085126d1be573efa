#include "editor/services/system_run.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>

#include <memory>

#include "editor/shell/console_log.h"
#include "lib/process/child_process.h"
#include "engine/base/text_case.h"

namespace proc = tovek::process;

System_OpenProc systemOpenProc = System_XdgOpen;

void System_RunCancel::Cancel() {
  std::lock_guard lock(mutex);
  cancelled = true;
  // The pid is cleared under the lock before the run reaps it, so this never
  // signals a reaped (possibly reused) id.
  if (pid > 0) ::kill(pid, SIGKILL);
}

bool System_RunCancel::Cancelled() {
  std::lock_guard lock(mutex);
  return cancelled;
}

System_RunResult System_Run(const std::string& program, const std::vector<std::string>& args,
                            System_RunCancel* cancel) {
  System_RunResult result;
  proc::ChildProcess child;
  proc::SpawnOptions options;
  options.program = program;
  options.args = args;
  options.pipe_stdin = false;
  options.pipe_stderr = true;
  if (cancel != nullptr && cancel->Cancelled()) {
    result.error = "cancelled";
    return result;
  }
  if (!child.spawn(options, &result.error)) return result;
  result.started = true;
  if (cancel != nullptr) {
    std::lock_guard lock(cancel->mutex);
    if (cancel->cancelled) child.kill();
    else cancel->pid = child.pid();
  }
  // Both pipes are read as they fill, so a program that writes much to one
  // while the other is full never stalls.
  bool outOpen = true, errOpen = child.stderr_fd() >= 0;
  while (outOpen || errOpen) {
    pollfd fds[2] = {{outOpen ? child.stdout_fd() : -1, POLLIN, 0}, {errOpen ? child.stderr_fd() : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (outOpen && fds[0].revents != 0) {
      const proc::ReadStatus status = child.read_stdout(result.out, 1 << 16);
      outOpen = status != proc::ReadStatus::EndOfStream && status != proc::ReadStatus::Error;
    }
    if (errOpen && fds[1].revents != 0) {
      const proc::ReadStatus status = child.read_stderr(result.err, 1 << 16);
      errOpen = status != proc::ReadStatus::EndOfStream && status != proc::ReadStatus::Error;
    }
  }
  if (cancel != nullptr) {
    std::lock_guard lock(cancel->mutex);
    cancel->pid = 0;
  }
  child.wait(-1);
  result.exitCode = child.exit_code();
  return result;
}

bool System_XdgOpen(const std::string& target, std::string* error) {
  // Openers still running are kept until they end, so none is killed early;
  // the ended ones are reaped at the next call.
  static std::vector<std::unique_ptr<proc::ChildProcess>> openers;
  std::erase_if(openers, [](const std::unique_ptr<proc::ChildProcess>& c) { return c->try_wait(); });
  auto child = std::make_unique<proc::ChildProcess>();
  proc::SpawnOptions options;
  options.program = "xdg-open";
  options.args = {target};
  options.pipe_stdin = false;
  options.pipe_stdout = false;
  if (!child->spawn(options, error)) return false;
  openers.push_back(std::move(child));
  return true;
}

bool System_Open(EditorState* state, const std::string& target) {
  std::string error;
  if (systemOpenProc(target, &error)) return true;
  Editor_Log(state, Editor_LogLevel::Error, "Could not open %s: %s", target.c_str(), error.c_str());
  return false;
}

std::string Url_Host(std::string_view url) {
  const size_t mark = url.find("://");
  if (mark == std::string_view::npos) return {};
  const std::string_view rest = url.substr(mark + 3);
  return std::string(rest.substr(0, rest.find_first_of("/?#\\")));
}

bool Url_IsHttpsOnHost(std::string_view url, std::string_view host) {
  constexpr std::string_view scheme = "https://";
  if (host.empty() || url.size() < scheme.size() || !Text_EqualFold(url.substr(0, scheme.size()), scheme) ||
      !Text_EqualFold(Url_Host(url), host))
    return false;
  // Nothing in the address may reach the opener as an option or a second
  // argument: no blanks or control characters anywhere.
  for (const char c : url) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  }
  return true;
}

bool System_OpenWebPage(EditorState* state, const std::string& url, std::string_view host) {
  if (!Url_IsHttpsOnHost(url, host)) {
    Editor_Log(state, Editor_LogLevel::Warn, "Not opening %s: only https:// pages on %.*s are opened", url.c_str(),
               int(host.size()), host.data());
    return false;
  }
  return System_Open(state, url);
}
