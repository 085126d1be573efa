/*
 * Serves a Web export over HTTP on the loopback address, from one background thread.
 * WebServer_Serve replaces the served folder under the lock and, when the server is not running,
 * creates the stop pipe, binds the first port in the configured range that can be had, and starts
 * web_server_loop; while it runs, later calls only change the folder. The loop polls the listener,
 * the stop pipe and every accepted connection that has not sent its request, answering each with
 * web_serve_one once it becomes readable and closing it at its deadline. WebServer_Stop writes to
 * the pipe, joins the thread and resets the shared state.
 */
#include "editor/playtest/export_web_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/services/system_run.h"
#include "editor/shell/editor_state.h"
#include "engine/base/text_case.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

Web_Server webServer;
int webServerFirstPort = 8765;
int webServerLastPort = 8799;
int webServerIdleMs = 5000;

namespace {

void set_flag(int fd, int level, int option) {
  const int one = 1;
  setsockopt(fd, level, option, &one, sizeof one);
}

void set_timeout(int fd, int option, int ms) {
  // Splits milliseconds into seconds and microseconds: 1500 gives {1, 500000}.
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(uint16_t(port));
  return addr;
}

// A listening socket on 127.0.0.1 at the port; -1 when it cannot be had.
int listen_at(int port) {
  // Non-blocking, so the accept loop can drain every pending connection and then stop. CLOEXEC
  // keeps the socket out of child processes started by exec.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // Lets a new start bind a port that still has closed connections from an earlier run.
  set_flag(fd, SOL_SOCKET, SO_REUSEADDR);
  const sockaddr_in addr = loopback(port);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1000) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int bound_port(int fd) {
  sockaddr_in addr{};
  socklen_t length = sizeof addr;
  // Returns 0 when getsockname fails.
  return getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0 ? ntohs(addr.sin_port) : 0;
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE. Partial sends advance
    // the view, EINTR retries, and any other error or zero ends the send without a report.
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(size_t(sent));
  }
}

int64_t now_ms() {
  // The steady clock is used, so changes to the wall clock cannot move deadlines.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A connection taken but not answered yet, and when it is dropped.
struct Web_Waiting {
  int fd = -1;
  int64_t deadline = 0;
};

// One poll waits on the listener, the stop pipe and every connection that has
// not asked yet: a connection is answered once its request arrives, so a
// client that connects and stays silent delays no one else.
void web_server_loop() {
  std::vector<Web_Waiting> waiting;
  std::vector<pollfd> fds;
  while (webServer.running.load()) {
    // Layout: index 0 is the listener, index 1 the stop pipe, and index i + 2 is waiting[i].
    fds.assign({{webServer.listener, POLLIN, 0}, {webServer.stop[0], POLLIN, 0}});
    int64_t soonest = -1;
    for (const Web_Waiting& w : waiting) {
      fds.push_back({w.fd, POLLIN, 0});
      if (soonest < 0 || w.deadline < soonest) soonest = w.deadline;
    }
    // With nothing waiting, the poll waits without limit. Otherwise it waits until the earliest
    // deadline, clamped at 0 so a deadline already past polls at once, and at 1 << 30 so the int
    // cast cannot overflow.
    const int timeout = soonest < 0 ? -1 : int(std::clamp<int64_t>(soonest - now_ms(), 0, 1 << 30));
    if (poll(fds.data(), nfds_t(fds.size()), timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event on the stop pipe ends the loop. The byte is never read.
    if (fds[1].revents != 0) break;
    const int64_t now = now_ms();
    // Iterates backwards, so erasing entry i leaves the lower entries and their fds[i + 2]
    // positions unchanged.
    for (size_t i = waiting.size(); i-- > 0;) {
      const bool ready = fds[i + 2].revents != 0;
      // A readable connection is served, while one past its deadline is closed unanswered. Either
      // way it is closed here and leaves the list.
      if (!ready && now < waiting[i].deadline) continue;
      if (ready) web_serve_one(waiting[i].fd);
      close(waiting[i].fd);
      waiting.erase(waiting.begin() + std::ptrdiff_t(i));
    }
    if (fds[0].revents == 0) continue;
    // The listener does not block: take every connection that is there.
    for (;;) {
      const int connection = accept4(webServer.listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) break;  // none left, gone before it was taken, or a failed accept
      webServer.accepted.fetch_add(1);
      set_flag(connection, IPPROTO_TCP, TCP_NODELAY);
      set_timeout(connection, SO_RCVTIMEO, webServerIdleMs);
      set_timeout(connection, SO_SNDTIMEO, webServerIdleMs);
      // The deadline counts from the time taken before accepting, and uses the same idle length as
      // the socket timeouts.
      waiting.push_back({connection, now + webServerIdleMs});
    }
  }
  // Only the waiting connections are closed here; the listener and the pipe are closed by
  // WebServer_Stop.
  for (const Web_Waiting& w : waiting) close(w.fd);
}

}  // namespace

const char* web_content_type(std::string_view target) {
  // "/a/b.JS" gives ".js", so "text/javascript". In "/v1.2/file" the dot is followed by a "/", so
  // the result is octet-stream.
  const size_t dot = target.rfind('.');
  if (dot == std::string_view::npos || target.find('/', dot) != std::string_view::npos)
    return "application/octet-stream";
  const std::string ext = Text_Lower(target.substr(dot));
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js") return "text/javascript";
  if (ext == ".wasm") return "application/wasm";
  if (ext == ".png") return "image/png";
  if (ext == ".ttf") return "font/ttf";
  if (ext == ".json") return "application/json";
  return "application/octet-stream";
}

void web_serve_one(int connection) {
  // The request is waited for together with the stop pipe, so an idle
  // client never holds a stop; the receive timeout bounds the wait as well.
  pollfd fds[2] = {{connection, POLLIN, 0}, {webServer.stop[0], POLLIN, 0}};
  int ready;
  do ready = poll(fds, 2, webServerIdleMs);
  while (ready < 0 && errno == EINTR);
  // Timeout, poll error or stop: the function returns without an answer and the caller closes the
  // connection.
  if (ready <= 0 || fds[1].revents != 0) return;
  char buffer[4096];
  ssize_t got;
  do got = recv(connection, buffer, sizeof buffer, 0);
  while (got < 0 && errno == EINTR);
  // Only the first recv is examined, up to 4096 bytes, so the request line must arrive in it.
  if (got <= 0) return;
  std::string_view request(buffer, size_t(got));
  request = request.substr(0, request.find('\n'));
  // Returns the next whitespace-separated field and consumes it. "GET /a.js?x=1 HTTP/1.1" gives
  // "GET", then "/a.js?x=1", which becomes "/a.js" once the query is cut.
  auto next_field = [&request]() {
    const size_t begin = request.find_first_not_of(" \t\r\v\f");
    if (begin == std::string_view::npos) {
      request = {};
      return std::string_view();
    }
    request.remove_prefix(begin);
    const size_t end = std::min(request.find_first_of(" \t\r\v\f"), request.size());
    const std::string_view field = request.substr(0, end);
    request.remove_prefix(end);
    return field;
  };
  const std::string_view method = next_field();
  std::string_view target = next_field();
  // Anything other than a GET with a target gets no answer.
  if (method != "GET" || target.empty()) return;
  target = target.substr(0, target.find('?'));
  std::string path(target);
  if (path == "/" || path.empty()) path = "/index.html";

  std::string root;
  {
    // A copy is taken under the lock, because WebServer_Serve can replace the root from the main
    // thread while this thread reads it.
    std::lock_guard guard(webServer.lock);
    root = webServer.root;
  }
  const char* status = "200 OK";
  std::string body;
  // Any path containing ".." is refused. Otherwise the leading "/" is dropped and the rest is
  // joined to the root, and a failed read gives 404 with an empty body.
  if (path.find("..") != std::string::npos) {
    status = "403 Forbidden";
  } else if (!File_ReadAll(Path_Join(root, std::string_view(path).substr(1)), &body)) {
    status = "404 Not Found";
    body.clear();
  }
  char header[256];
  const int length = std::snprintf(header, sizeof header,
                                   "HTTP/1.1 %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\n"
                                   "Cache-Control: no-store\r\nConnection: close\r\n\r\n",
                                   status, web_content_type(path), body.size());
  send_all(connection, std::string_view(header, size_t(length)));
  send_all(connection, body);
}

bool WebServer_Serve(const std::string& folder) {
  {
    std::lock_guard guard(webServer.lock);
    webServer.root = folder;
  }
  // While running, only the folder changes; the port stays the same.
  if (webServer.running.load()) return true;
  // The pipe is made before any port is bound. On failure both ends are reset to -1.
  if (pipe2(webServer.stop, O_CLOEXEC) != 0) {
    webServer.stop[0] = webServer.stop[1] = -1;
    return false;
  }
  for (int port = webServerFirstPort; port <= webServerLastPort; ++port) {
    const int fd = listen_at(port);
    if (fd < 0) continue;
    webServer.listener = fd;
    // A range of 0 to 0 lets the system choose the port, and bound_port reads back the one it
    // chose.
    webServer.port = port != 0 ? port : bound_port(fd);
    // running is set before the thread starts, so the thread's loop condition is already true.
    webServer.running.store(true);
    webServer.thread = std::thread(web_server_loop);
    return true;
  }
  // No port could be had, so the pipe is closed and the server stays stopped.
  close(webServer.stop[0]);
  close(webServer.stop[1]);
  webServer.stop[0] = webServer.stop[1] = -1;
  return false;
}

void WebServer_Stop() {
  if (!webServer.running.load()) return;
  webServer.running.store(false);
  (void)!write(webServer.stop[1], "x", 1);
  if (webServer.thread.joinable()) webServer.thread.join();
  close(webServer.listener);
  close(webServer.stop[0]);
  close(webServer.stop[1]);
  webServer.listener = -1;
  webServer.stop[0] = webServer.stop[1] = -1;
  webServer.port = 0;
  webServer.accepted.store(0);
  std::lock_guard guard(webServer.lock);
  webServer.root.clear();
}

void Editor_OpenWebExport(EditorState* state) {
  // A Web export must have recorded its folder, and that folder must still contain index.html.
  if (state->webExportDir.empty() || !File_IsRegular(Path_Join(state->webExportDir, "index.html"))) {
    Editor_Log(state, Editor_LogLevel::Warn, "Export a Web preset first (Project Settings > Export)");
    return;
  }
  if (!WebServer_Serve(state->webExportDir)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not start the local web server (ports %d-%d busy?)",
               webServerFirstPort, webServerLastPort);
    return;
  }
  char address[64];
  std::snprintf(address, sizeof address, "http://127.0.0.1:%d/index.html", webServer.port);
  Editor_Log(state, Editor_LogLevel::Info, "Serving %s at %s", state->webExportDir.c_str(), address);
  // Under a test-drive script the server runs, but no browser is opened.
  if (GlobalDrive.active) return;
  System_Open(state, address);
}
