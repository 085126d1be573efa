/*
 * Writes a crash report from inside a dying process. Start-up code composes the header and report
 * path into fixed buffers of one static Crash_State, installs handlers for six fatal signals on an
 * alternate stack, and warms the unwinder, while log lines and notes fill a lock-free ring of
 * recent lines. On a fatal signal crash_signal, or on a failed assertion Crash_AssertionFailure,
 * calls crash_write_report, which opens the prepared file (or falls back to standard error),
 * writes header, time, reason and a symbolised stack; crash_write_tail then adds the recent lines
 * and closes the file. The signal path finally re-raises the signal with its default action so the
 * process ends as it would have.
 */
#include "engine/project/crash.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/osx/files.h"

namespace {

// The process-wide record of the crash reporter. It is static: nothing in it
// is allocated at crash time (the folder text is only read on the main
// thread, never by the handler).
struct Crash_State {
  // Set by the first Crash_SetDir so the handlers and the alternate stack are installed once,
  // however often the folder is changed.
  bool installed = false;
  // Claimed by exchange in crash_write_report: the first failure, signal or assertion, writes the
  // report and every later one writes nothing, which is how the trap after an assertion report
  // avoids a second report.
  std::atomic<bool> reportStarted{false};
  int64_t reportFd = -1;  // -1: standard error
  // Set only while _Unwind_Backtrace runs, so a fault inside the walk (the handler re-enters
  // because of SA_NODEFER) is told apart from a first fault.
  volatile sig_atomic_t walking = 0;
  // Precomposed by Crash_SetDir and written as raw bytes; headerLen counts the used bytes, at most
  // CRASH_HEADER_BYTES.
  char header[CRASH_HEADER_BYTES] = {};
  int64_t headerLen = 0;
  // NUL-terminated for open(); a reportPathLen of 0 means no folder and a report on standard error
  // only.
  char reportPath[CRASH_PATH_BYTES] = {};
  int64_t reportPathLen = 0;
  // Ring of recent lines, not NUL-terminated: recentLen holds each slot's byte count and
  // recentCount the total ever noted, from which slots are taken modulo CRASH_RECENT_LINES.
  char recent[CRASH_RECENT_LINES][CRASH_RECENT_LINE_BYTES] = {};
  int64_t recentLen[CRASH_RECENT_LINES] = {};
  std::atomic<int64_t> recentCount{0};
  std::string dir;
  // Where the signal trampoline returns to (glibc's restorer, which has no
  // exported name): its frame is left out of the stack like the handler's.
  uintptr_t trampoline = 0;
};

Crash_State crash;
// Static memory for the signal stack, so a handler triggered by a stack overflow still has room to
// run.
alignas(16) char altStack[CRASH_ALT_STACK_BYTES];

// Atomic so the procedure can be replaced while other threads fail assertions; nullptr leaves only
// the default behaviour.
std::atomic<AssertionFailureProc> assertionFailureProc{nullptr};

// Upper bound on printed frames; the walk stops there even if the stack goes on.
constexpr int CRASH_MAX_FRAMES = 64;
// Reports kept by crash_prune, counting dismissed ".seen" files since they share the "crash-"
// prefix.
constexpr int CRASH_KEEP_REPORTS = 20;
// The signals crash_install_handlers hooks; SIGILL and SIGTRAP also catch the __builtin_trap in
// default_assertion_failure.
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

#if defined(__x86_64__)
// Written into the header's platform line.
constexpr const char* CRASH_ARCH = "amd64";
#elif defined(__aarch64__)
constexpr const char* CRASH_ARCH = "arm64";
#elif defined(__i386__)
constexpr const char* CRASH_ARCH = "i386";
#else
constexpr const char* CRASH_ARCH = "unknown";
#endif

}  // namespace

// --- Async-signal-safe output ------------------------------------------------
// These have external linkage on purpose: the stack writer recognises the
// reporter's own frames by their "crash_" names.

int crash_out_fd() { return crash.reportFd >= 0 ? (int)crash.reportFd : 2; }

// Writes everything, looping over partial writes and retrying on EINTR; any other error drops the
// rest silently since nothing can be reported from here.
void crash_write(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    len -= (size_t)n;
  }
}

void crash_write_str(int fd, const char* text) { crash_write(fd, text, std::strlen(text)); }

// Decimal text of a signed number into `buf` (at least 21 bytes); its length.
size_t crash_format_dec(char* buf, int64_t value) {
  char digits[24];
  size_t n = 0;
  // Negating in unsigned arithmetic keeps INT64_MIN defined. Example: -42 gives v = 42, digits
  // collected backwards as '2','4', then written as "-42" with length 3.
  uint64_t v = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
  // A do-while, so zero still yields the single digit "0".
  do {
    digits[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0);
  size_t len = 0;
  if (value < 0) buf[len++] = '-';
  while (n > 0) buf[len++] = digits[--n];
  return len;
}

// Lower-case hexadecimal text of a number into `buf` (at least 16 bytes).
size_t crash_format_hex(char* buf, uint64_t value) {
  char digits[20];
  size_t n = 0;
  do {
    // Example: 255 takes 15 ('f'), shifts, takes 15 ('f') again, giving "ff"; zero gives "0".
    digits[n++] = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value != 0);
  size_t len = 0;
  while (n > 0) buf[len++] = digits[--n];
  return len;
}

void crash_write_dec(int fd, int64_t value) {
  char buf[24];
  crash_write(fd, buf, crash_format_dec(buf, value));
}

void crash_write_hex(int fd, uint64_t value) {
  char buf[20];
  // Every hex number in the report carries the "0x" prefix.
  crash_write(fd, "0x", 2);
  crash_write(fd, buf, crash_format_hex(buf, value));
}

// --- The stack writer --------------------------------------------------------

struct Crash_Walk {
  int fd;
  int index;
};

// Matches by substring anywhere in the symbol name, so mangled C++ names containing these texts
// match too.
bool crash_is_own_frame(const char* name) {
  if (!name) return false;
  static const char* const OWN[] = {"crash_", "Crash_AssertionFailure", "_sigtramp", "__restore_rt",
                                    "default_assertion", "Assert_Failure"};
  for (const char* own : OWN) {
    if (std::strstr(name, own)) return true;
  }
  return false;
}

_Unwind_Reason_Code crash_write_frame(struct _Unwind_Context* context, void* arg) {
  Crash_Walk* walk = static_cast<Crash_Walk*>(arg);
  uintptr_t address = _Unwind_GetIP(context);
  // A zero address marks the end of the chain; _URC_NORMAL_STOP ends the walk, as does reaching
  // CRASH_MAX_FRAMES.
  if (address == 0 || walk->index >= CRASH_MAX_FRAMES) return _URC_NORMAL_STOP;
  Dl_info info;
  bool found = dladdr(reinterpret_cast<void*>(address), &info) != 0;
  // Only while nothing has been printed: leading frames of the handler, the signal trampoline or
  // the assertion path are dropped so frame 0 is the failing code; once a frame is printed,
  // matching names further down are kept.
  if (walk->index == 0 && (address == crash.trampoline || (found && crash_is_own_frame(info.dli_sname)))) {
    return _URC_NO_REASON;
  }

  // Line format: index, address, then symbol plus decimal offset and object base name plus hex
  // offset when dladdr knows them, such as "  0  0x55d0  Foo + 12  (game+0x15d0)".
  int fd = walk->fd;
  crash_write(fd, "  ", 2);
  crash_write_dec(fd, walk->index);
  crash_write(fd, "  ", 2);
  crash_write_hex(fd, address);
  if (found) {
    if (info.dli_sname) {
      crash_write(fd, "  ", 2);
      crash_write_str(fd, info.dli_sname);
      crash_write(fd, " + ", 3);
      crash_write_dec(fd, (int64_t)(address - reinterpret_cast<uintptr_t>(info.dli_saddr)));
    }
    if (info.dli_fname) {
      const char* file = info.dli_fname;
      // Keeps only the base name of the object file.
      if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
      crash_write(fd, "  (", 3);
      crash_write_str(fd, file);
      crash_write(fd, "+", 1);
      crash_write_hex(fd, (uint64_t)(address - reinterpret_cast<uintptr_t>(info.dli_fbase)));
      crash_write(fd, ")", 1);
    }
  }
  crash_write(fd, "\n", 1);
  walk->index++;
  return _URC_NO_REASON;
}

// Calls dladdr once for each frame of the current stack and discards the result; used only at
// install time.
_Unwind_Reason_Code crash_warm_frame(struct _Unwind_Context* context, void*) {
  Dl_info info;
  dladdr(reinterpret_cast<void*>(_Unwind_GetIP(context)), &info);
  return _URC_NO_REASON;
}

// --- The report --------------------------------------------------------------

void crash_write_report(const char* reason) {
  // The first caller from any thread wins; a report already under way or finished makes this
  // return at once.
  if (crash.reportStarted.exchange(true)) return;
  // Reset before open so a failed open (-1) leaves the report on standard error.
  crash.reportFd = -1;
  if (crash.reportPathLen != 0) {
    int fd = ::open(crash.reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    crash.reportFd = fd;
  }
  int fd = crash_out_fd();
  crash_write(fd, crash.header, (size_t)crash.headerLen);
  crash_write_str(fd, "time:     ");
  crash_write_dec(fd, (int64_t)::time(nullptr));
  crash_write_str(fd, " (unix)\nreason:   ");
  crash_write_str(fd, reason);
  crash_write_str(fd, "\n\nstack:\n");

  // Lets crash_signal recognise a fault raised while walking the stack.
  crash.walking = 1;
  Crash_Walk walk{fd, 0};
  _Unwind_Backtrace(crash_write_frame, &walk);
  crash.walking = 0;

  // Adds the recent lines, closes the file and prints its path on standard error.
  crash_write_tail(crash.reportFd);
}

void crash_write_tail(int64_t fd) {
  // -1 means standard error.
  int out = fd >= 0 ? (int)fd : 2;
  crash_write_str(out, "\nrecent:\n");
  int64_t count = crash.recentCount.load();
  // Example with 50 lines noted: shown is 48 and i runs 2..49, slots 2..47 then 0 and 1, oldest
  // first.
  int64_t shown = std::min<int64_t>(count, CRASH_RECENT_LINES);
  for (int64_t i = count - shown; i < count; ++i) {
    int slot = (int)(i % CRASH_RECENT_LINES);
    // Clamped to the slot size so a bad stored length never reads past the slot.
    int64_t len = std::clamp<int64_t>(crash.recentLen[slot], 0, CRASH_RECENT_LINE_BYTES);
    crash_write(out, "  ", 2);
    crash_write(out, crash.recent[slot], (size_t)len);
    crash_write(out, "\n", 1);
  }
  // Closes only a real report file, never standard error.
  if (fd >= 0) {
    ::close((int)fd);
    crash.reportFd = -1;
  }
  // Points the user at the file on standard error whenever a folder was set.
  if (crash.reportPathLen != 0) {
    crash_write_str(2, "\nCrash report: ");
    crash_write(2, crash.reportPath, (size_t)crash.reportPathLen);
    crash_write(2, "\n", 1);
  }
}

// Static literal texts, so the handler can use them without allocating.
const char* crash_reason(int signal) {
  switch (signal) {
    case SIGILL:
      return "SIGILL (illegal instruction: a run-time check such as bounds or a type assertion, or a trap)";
    case SIGTRAP: return "SIGTRAP (trap: a run-time check such as bounds or a type assertion, or a panic)";
    case SIGABRT: return "SIGABRT (aborted)";
    case SIGBUS: return "SIGBUS (invalid memory access)";
    case SIGFPE: return "SIGFPE (arithmetic error: division by zero?)";
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    default: return "signal";
  }
}

void crash_signal(int signal) {
  const char* reason = crash_reason(signal);
  // With SA_NODEFER a fault during the walk re-enters here; reportStarted is already set, so no
  // full report is attempted again.
  if (crash.walking) {
    // A fault inside the stack walk of the report being written: end the
    // stack here and still write the recent lines.
    crash.walking = 0;
    crash_write_str(crash_out_fd(), "  (the stack walk stopped here)\n");
    crash_write_tail(crash.reportFd);
  } else {
    crash_write_report(reason);
  }

  // Restores the default action and unblocks the signal before raising it again, so the process
  // ends with the original signal rather than returning to the faulting instruction.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
  // Reached only if the raised signal did not end the process; 128 plus the signal number is the
  // shell's convention.
  _exit(128 + signal);
}

// --- Recent lines ------------------------------------------------------------

void Crash_Note(std::string_view text) {
  // Each caller claims its own slot, so lines noted from several threads at
  // once land in different slots.
  int64_t index = crash.recentCount.fetch_add(1);
  // Example: index 50 lands in slot 2, overwriting the line noted as index 2.
  int slot = (int)(index % CRASH_RECENT_LINES);
  size_t len = std::min<size_t>(text.size(), CRASH_RECENT_LINE_BYTES);
  char* line = crash.recent[slot];
  for (size_t i = 0; i < len; ++i) {
    char c = text[i];
    // Line breaks become blanks so each note stays one line in the report.
    line[i] = (c == '\n' || c == '\r') ? ' ' : c;
  }
  // The length is stored after the bytes; the text is never NUL-terminated.
  crash.recentLen[slot] = (int64_t)len;
}

void crash_log_sink(LogLevel level, std::string_view text, void*) {
  char line[CRASH_RECENT_LINE_BYTES];
  size_t len = 0;
  auto put = [&](std::string_view part) {
    // Stops filling at the slot size, so a long message is cut after the "[Level] " prefix.
    size_t n = std::min(part.size(), sizeof line - len);
    std::memcpy(line + len, part.data(), n);
    len += n;
  };
  put("[");
  put(LogLevel_Name(level));
  put("] ");
  put(text);
  Crash_Note(std::string_view(line, len));
}

void Crash_Logger(LogLevel minLevel) {
  static std::atomic<bool> hooked{false};
  // Only the first call adds the sink; later calls, whatever their level, do nothing.
  if (hooked.exchange(true)) return;
  Log_AddSink(crash_log_sink, nullptr, minLevel);
}

// --- Assertion failures ------------------------------------------------------

void Assert_SetFailureProc(AssertionFailureProc proc) { assertionFailureProc.store(proc); }

void Assert_Failure(std::string_view prefix, std::string_view message, const std::source_location& location) {
  // A procedure that returns falls through to the default one, so this never returns.
  if (AssertionFailureProc proc = assertionFailureProc.load()) proc(prefix, message, location);
  default_assertion_failure(prefix, message, location);
}

void default_assertion_failure(std::string_view prefix, std::string_view message,
                               const std::source_location& location) {
  if (message.empty()) {
    std::fprintf(stderr, "%s(%u:%u) %.*s\n", location.file_name(), (unsigned)location.line(),
                 (unsigned)location.column(), (int)prefix.size(), prefix.data());
  } else {
    std::fprintf(stderr, "%s(%u:%u) %.*s: %.*s\n", location.file_name(), (unsigned)location.line(),
                 (unsigned)location.column(), (int)prefix.size(), prefix.data(), (int)message.size(),
                 message.data());
  }
  std::fflush(stderr);
  // Ends with a fatal signal; with the reporter installed, crash_signal catches it but writes no
  // second report.
  __builtin_trap();
}

void Crash_AssertionFailure(std::string_view prefix, std::string_view message, const std::source_location& location) {
  // snprintf truncates a long reason to 1023 characters plus NUL.
  char reason[1024];
  if (message.empty()) {
    std::snprintf(reason, sizeof reason, "%.*s (%s(%d:%d) %s)", (int)prefix.size(), prefix.data(),
                  location.file_name(), (int)location.line(), (int)location.column(), location.function_name());
  } else {
    std::snprintf(reason, sizeof reason, "%.*s: %.*s (%s(%d:%d) %s)", (int)prefix.size(), prefix.data(),
                  (int)message.size(), message.data(), location.file_name(), (int)location.line(),
                  (int)location.column(), location.function_name());
  }
  // Writes the full report first; the trap in default_assertion_failure then only re-raises,
  // because reportStarted is already set.
  crash_write_report(reason);
  default_assertion_failure(prefix, message, location);
}

// --- Set-up --------------------------------------------------------------------

const std::string& Crash_Dir() { return crash.dir; }

// No handlers, header or report path: only what Crash_Dir returns changes.
void Crash_UseDir(std::string_view dir) { crash.dir = std::string(dir); }

// A view of the fixed buffer; empty until Crash_SetDir is given a folder.
std::string_view Crash_ReportPath() { return std::string_view(crash.reportPath, (size_t)crash.reportPathLen); }

namespace {

// Deletes all but the 20 greatest "crash-" names of the folder.
void crash_prune(const std::string& dir) {
  namespace fs = std::filesystem;
  // Errors go through error_code, so a missing or unreadable folder stops pruning quietly.
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() >= 6 && name.starts_with("crash-")) names.push_back(std::move(name));
  }
  if (ec) return;
  if (names.size() <= (size_t)CRASH_KEEP_REPORTS) return;
  // Byte order of names; for timestamps of equal length the oldest come first and are the ones
  // dropped.
  std::sort(names.begin(), names.end());
  size_t drop = names.size() - CRASH_KEEP_REPORTS;
  for (size_t i = 0; i < drop; ++i) {
    std::string path = Path_Join(dir, names[i]);
    std::error_code removeError;
    // remove returns false without an error when the file is already gone, which is not warned
    // about.
    if (!fs::remove(path, removeError) && removeError) {
      Log_Warning("[Crash] cannot delete the old crash report %s: %s", path.c_str(), removeError.message().c_str());
    }
  }
}

void crash_install_handlers() {
  stack_t stack;
  std::memset(&stack, 0, sizeof stack);
  stack.ss_sp = altStack;
  stack.ss_size = sizeof altStack;
  stack.ss_flags = 0;
  // Failure is only logged: the handlers are still installed and then run on the normal stack.
  if (sigaltstack(&stack, nullptr) != 0) {
    Log_Warning("[Crash] cannot set the alternate signal stack: %s", std::strerror(errno));
  }
  // The first walk loads and prepares the unwinder; doing it here keeps that
  // work out of the signal handler.
  _Unwind_Backtrace(crash_warm_frame, nullptr);
  for (int signal : CRASH_SIGNALS) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = crash_signal;
    sigemptyset(&action.sa_mask);
    // SA_ONSTACK runs the handler on altStack; SA_NODEFER lets a fault inside the handler re-enter
    // it, which crash_signal handles through walking.
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigaction(signal, &action, nullptr);
  }
#if defined(__x86_64__) || defined(__i386__)
  // Reads back the handler just installed to learn the restorer address the C library filled in,
  // so the stack writer can skip that frame.
  struct sigaction installed;
  if (sigaction(SIGSEGV, nullptr, &installed) == 0) {
    crash.trampoline = reinterpret_cast<uintptr_t>(installed.sa_restorer);
  }
#endif
}

}  // namespace

void Crash_SetDir(std::string_view dir, std::string_view appName, std::string_view version) {
  std::string header;
  header.append(appName).append(" crash report\n");
  header.append("version:  ").append(version).append("\n");
  header.append("platform: Linux ").append(CRASH_ARCH).append("\n");
  // Header text longer than the buffer is cut rather than overflowing.
  size_t headerLen = std::min(header.size(), sizeof crash.header);
  std::memcpy(crash.header, header.data(), headerLen);
  crash.headerLen = (int64_t)headerLen;

  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(std::string(dir), ec);
    // A folder that cannot be created is still used as the report location; only pruning is
    // skipped.
    if (ec) Log_Warning("[Crash] cannot create the crash folder %.*s: %s", (int)dir.size(), dir.data(), ec.message().c_str());
    crash.dir = std::string(dir);

    char name[64];
    // Seconds and process id keep the names of separate runs apart.
    std::snprintf(name, sizeof name, "crash-%lld-%d.txt", (long long)::time(nullptr), (int)::getpid());
    std::string path = Path_Join(dir, name);
    // One byte is kept for the terminating NUL that open() needs.
    size_t pathLen = std::min(path.size(), sizeof crash.reportPath - 1);
    std::memcpy(crash.reportPath, path.data(), pathLen);
    crash.reportPath[pathLen] = '\0';
    crash.reportPathLen = (int64_t)pathLen;

    if (!ec) crash_prune(crash.dir);
  }

  // Later calls update the header and path but install nothing again.
  if (!crash.installed) {
    crash.installed = true;
    crash_install_handlers();
  }
}

void Crash_TestCrash(std::string_view kind) {
  char line[CRASH_RECENT_LINE_BYTES + 16];
  int n = std::snprintf(line, sizeof line, "crash test: %.*s", (int)kind.size(), kind.data());
  // snprintf returns the untruncated length, or a negative value on error; clamping keeps the view
  // inside line.
  Crash_Note(std::string_view(line, (size_t)std::clamp(n, 0, (int)sizeof line - 1)));
  if (kind == "segv") {
    // volatile stops the compiler from folding away the write through a fixed invalid address.
    volatile uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
  } else if (kind == "panic") {
    Assert_Failure("panic", "crash test");
  } else if (kind == "abort") {
    std::abort();
  }
}
