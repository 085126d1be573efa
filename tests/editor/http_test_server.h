#pragma once
// A one-shot HTTP server for tests: listens on 127.0.0.1 on a free port,
// answers the first request with a canned reply and stops. Every wait is
// bounded (10 s for the connection and the request), so a test that never
// connects still ends. The request's text is kept for checks.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

class Http_TestServer {
 public:
  // Starts serving `body` with the status line "HTTP/1.1 <status>".
  explicit Http_TestServer(std::string body, std::string status = "200 OK") {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, 1) != 0 || getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    thread_ = std::thread([this, reply = std::move(reply)] { serve(reply); });
  }
  ~Http_TestServer() {
    if (thread_.joinable()) thread_.join();
    if (listen_fd_ >= 0) close(listen_fd_);
  }
  Http_TestServer(const Http_TestServer&) = delete;
  Http_TestServer& operator=(const Http_TestServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/feed") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The request as received (read after the client has its answer).
  std::string request() {
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  void serve(const std::string& reply) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    char buffer[4096];
    while (request_.find("\r\n\r\n") == std::string::npos && request_.size() < 65536) {
      pollfd c{fd, POLLIN, 0};
      if (poll(&c, 1, 10000) != 1) break;
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      request_.append(buffer, size_t(n));
    }
    for (size_t sent = 0; sent < reply.size();) {
      const ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
    close(fd);
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::string request_;
  std::thread thread_;
};
