#pragma once
// A small HTTP server for tests: listens on 127.0.0.1 on a free port and
// answers up to `requests` requests with one canned reply, then stops. Every
// wait is bounded (10 s for a connection or a request) and the destructor
// stops it at once, so a test that never connects still ends. The first
// request's text is kept for checks.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

class Http_TestServer {
 public:
  // Serves `body` with the status line "HTTP/1.1 <status>".
  explicit Http_TestServer(std::string body, std::string status = "200 OK", int requests = 1) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, 4) != 0 || getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        pipe(stop_) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    thread_ = std::thread([this, requests, reply = std::move(reply)] {
      for (int i = 0; i < requests && serve_one(reply); ++i) {
      }
    });
  }
  ~Http_TestServer() {
    if (stop_[1] >= 0) (void)!write(stop_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    for (int fd : {listen_fd_, stop_[0], stop_[1]})
      if (fd >= 0) close(fd);
  }
  Http_TestServer(const Http_TestServer&) = delete;
  Http_TestServer& operator=(const Http_TestServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/feed") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The first request as received (read once the server has stopped).
  std::string request() {
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  // Waits (bounded) for `fd` to be readable; false on time-out or a stop.
  bool ready(int fd) const {
    pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    return poll(p, 2, 10000) > 0 && (p[0].revents & (POLLIN | POLLHUP)) && !(p[1].revents & POLLIN);
  }
  bool serve_one(const std::string& reply) {
    if (!ready(listen_fd_)) return false;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && ready(fd)) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, size_t(n));
    }
    if (request_.empty()) request_ = request;
    for (size_t sent = 0; sent < reply.size();) {
      const ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
    close(fd);
    return true;
  }

  int listen_fd_ = -1;
  int stop_[2] = {-1, -1};
  int port_ = 0;
  std::string request_;
  std::thread thread_;
};
