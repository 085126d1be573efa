// The local web server of Web exports, asked with curl and raw sockets on
// 127.0.0.1 at a port the system chooses: the answers of the request table,
// the port search, an idle client that must not hold the server, the stop,
// and Open Web Export.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "editor/playtest/export_web_server.h"
#include "editor/services/system_run.h"
#include "editor/shell/editor_state.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// A socket connected to the loopback port, with a bounded receive.
int connect_to(int port) {
  // SOCK_CLOEXEC keeps this descriptor out of programs the test starts, such as curl through
  // System_Run, so only this process holds the connection open.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(uint16_t(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  // A 20-second receive timeout bounds read_to_close. A server that never answers or closes then
  // makes recv fail, and the test fails instead of hanging.
  timeval tv{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Everything the server sends until it closes the connection.
std::string read_to_close(int fd) {
  std::string out;
  char buffer[65536];
  // The loop ends when recv returns 0 (the peer closed), an error or the timeout. An empty result
  // therefore means the connection was closed without a byte, or nothing came within 20 seconds.
  for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) out.append(buffer, size_t(got));
  return out;
}

// Sends the pieces (each its own write) and gives the whole answer.
std::string raw(int port, std::vector<std::string> pieces) {
  const int fd = connect_to(port);
  // No expected answer equals this text, so a failed connect shows up as a mismatch rather than a
  // crash on a negative descriptor.
  if (fd < 0) return "<no connection>";
  // One send per piece lets a request arrive split over writes. MSG_NOSIGNAL makes a send on a
  // connection the server already closed return an error instead of raising SIGPIPE.
  for (const std::string& piece : pieces) send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
  const std::string out = read_to_close(fd);
  close(fd);
  return out;
}

// A listening socket on a port the system chose; its port.
int hold_port(int* fd) {
  *fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed address leaves port 0, so bind takes a free port chosen by the system, and
  // getsockname reads it back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  // listen keeps the port bound and accepting, so a server that tries this port finds it busy. Any
  // failure returns 0, which callers reject with ASSERT_GT.
  if (bind(*fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(*fd, 1) != 0 ||
      getsockname(*fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
    return 0;
  return ntohs(addr.sin_port);
}

std::string curl(int port, const std::string& target) {
  // -i puts the status line and headers into the output, so whole answers can be compared.
  // --path-as-is sends targets such as /../secret and //data/file unchanged instead of letting
  // curl normalise them.
  const System_RunResult run = System_Run(
      "curl", {"-s", "-i", "--path-as-is", "--max-time", "20", "http://127.0.0.1:" + std::to_string(port) + target});
  return run.out;
}

// The target handed to the opener by the last web_fake_open call, read by the Open Web Export
// test.
std::string webOpened;
// Records the address instead of opening anything and reports success.
bool web_fake_open(const std::string& target, std::string*) {
  webOpened = target;
  return true;
}

class WebServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The index page, an upper-case name, a nested file, and a file outside the root next to it,
    // which a request must not reach.
    root = Test_TempDir("tovek_web_");
    WriteText((root / "index.html").string(), "<title>page</title>");
    WriteText((root / "LOGO.PNG").string(), "png");
    WriteText((root / "data/file").string(), "data");
    WriteText((root.parent_path() / "secret").string(), "secret");
    webServerFirstPort = webServerLastPort = 0;
    // A 200 ms idle limit makes the idle-client test see its silent connection dropped quickly.
    webServerIdleMs = 200;
  }
  void TearDown() override {
    // The server is stopped before the globals are restored, so no test inherits a running server
    // or changed ports, idle time or opener.
    WebServer_Stop();
    webServerFirstPort = 8765;
    webServerLastPort = 8799;
    webServerIdleMs = 5000;
    systemOpenProc = System_XdgOpen;
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during teardown.
    fs::remove_all(root, ec);
  }
  fs::path root;
};

}  // namespace

TEST_F(WebServer, AnswersTheRequestTable) {
  ASSERT_TRUE(WebServer_Serve(root.string()));
  const int port = webServer.port;
  ASSERT_GT(port, 0);
  // Content-Length 19 is the body's size: "<title>" 7 + "page" 4 + "</title>" 8.
  const std::string page =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 19\r\n"
      "Cache-Control: no-store\r\nConnection: close\r\n\r\n<title>page</title>";
  EXPECT_EQ(curl(port, "/"), page);
  // The query after ? is ignored when the file is chosen.
  EXPECT_EQ(curl(port, "/index.html?v=2"), page);
  const struct {
    const char* target;
    const char* status;
    const char* type;
    const char* body;
  } cases[] = {
      {"/../secret", "403 Forbidden", "application/octet-stream", ""},
      {"/a..b.png", "403 Forbidden", "image/png", ""},
      {"/missing.wasm", "404 Not Found", "application/wasm", ""},
      {"/data", "404 Not Found", "application/octet-stream", ""},  // a folder
      {"/LOGO.PNG", "200 OK", "image/png", "png"},
      {"/data/file", "200 OK", "application/octet-stream", "data"},
      {"//data/file", "200 OK", "application/octet-stream", "data"},
  };
  // Every answer has the same headers. The content type follows the target's extension even on
  // errors, as /missing.wasm shows. Any ".." is refused, even inside a name like a..b.png, and a
  // folder gives 404.
  for (const auto& c : cases) {
    const std::string body = c.body;
    EXPECT_EQ(curl(port, c.target), std::string("HTTP/1.1 ") + c.status + "\r\nContent-Type: " + c.type +
                                        "\r\nContent-Length: " + std::to_string(body.size()) +
                                        "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body)
        << c.target;
  }
  // Not a GET: closed without a byte.
  EXPECT_EQ(raw(port, {"HEAD / HTTP/1.1\r\n\r\n"}), "");
  // HEAD, POST, a line with no method and a bare GET all get no bytes back.
  EXPECT_EQ(raw(port, {"POST / HTTP/1.1\r\n\r\n"}), "");
  EXPECT_EQ(raw(port, {"hello\r\n"}), "");
  EXPECT_EQ(raw(port, {"GET\r\n"}), "");
  // A target that is only a query is the page.
  EXPECT_EQ(raw(port, {"GET ?x HTTP/1.1\r\n\r\n"}).substr(0, 15), "HTTP/1.1 200 OK");
}

TEST_F(WebServer, AnIdleClientDoesNotHoldTheNextRequest) {
  ASSERT_TRUE(WebServer_Serve(root.string()));
  const int idle = connect_to(webServer.port);  // connects and says nothing
  ASSERT_GE(idle, 0);
  EXPECT_EQ(curl(webServer.port, "/data/file").substr(0, 15), "HTTP/1.1 200 OK");
  // The server drops the idle connection after the 200 ms limit, so the read ends with nothing.
  EXPECT_EQ(read_to_close(idle), "");  // dropped without an answer
  close(idle);
}

TEST_F(WebServer, RequestsAreAnsweredWhileAnotherClientStaysIdle) {
  // The idle client is never timed out here, so curl is answered only if a silent connection does
  // not block the server.
  webServerIdleMs = 600'000;
  ASSERT_TRUE(WebServer_Serve(root.string()));
  const int idle = connect_to(webServer.port);  // connects and says nothing
  ASSERT_GE(idle, 0);
  while (webServer.accepted.load() < 1) std::this_thread::yield();  // the server holds it
  EXPECT_EQ(curl(webServer.port, "/data/file").substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(curl(webServer.port, "/").substr(0, 15), "HTTP/1.1 200 OK");
  // The idle client is still served once it asks.
  const std::string ask = "GET /LOGO.PNG HTTP/1.1\r\n\r\n";
  send(idle, ask.data(), ask.size(), MSG_NOSIGNAL);
  const std::string answer = read_to_close(idle);
  EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
  // The body "png" is the answer's last 3 bytes.
  EXPECT_EQ(answer.substr(answer.size() - 3), "png");
  close(idle);
}

TEST_F(WebServer, StopsAtOnceWhileAClientIsIdle) {
  webServerIdleMs = 600'000;
  ASSERT_TRUE(WebServer_Serve(root.string()));
  const int idle = connect_to(webServer.port);
  ASSERT_GE(idle, 0);
  while (webServer.accepted.load() < 1) std::this_thread::yield();  // the server holds it
  WebServer_Stop();  // must not wait for the idle client
  EXPECT_FALSE(webServer.running.load());
  // Stopping resets the port to 0.
  EXPECT_EQ(webServer.port, 0);
  EXPECT_EQ(read_to_close(idle), "");
  close(idle);
  // And once more while it waits for a connection.
  ASSERT_TRUE(WebServer_Serve(root.string()));
  WebServer_Stop();
  EXPECT_FALSE(webServer.running.load());
}

TEST_F(WebServer, TakesTheNextPortAndSwitchesFolderWithoutANewPort) {
  int held = -1;
  const int busy = hold_port(&held);
  ASSERT_GT(busy, 0);
  webServerFirstPort = busy;
  webServerLastPort = busy;
  // With the range holding only the held port, Serve fails rather than taking another port.
  EXPECT_FALSE(WebServer_Serve(root.string()));  // the only port is taken
  // The range is widened to 40 ports above, clamped to 65535, the highest TCP port.
  webServerLastPort = std::min(busy + 40, 65535);
  ASSERT_TRUE(WebServer_Serve(root.string()));
  EXPECT_GT(webServer.port, busy);
  const int port = webServer.port;
  close(held);

  const fs::path other = root / "other";
  WriteText((other / "index.html").string(), "second");
  // Serving another folder while running keeps the same port. The answer comes from the new
  // folder, whose body "second" is 6 bytes.
  ASSERT_TRUE(WebServer_Serve(other.string()));
  EXPECT_EQ(webServer.port, port);
  const std::string answer = curl(port, "/");
  EXPECT_EQ(answer.substr(answer.size() - 6), "second");
}

TEST_F(WebServer, OpenWebExportServesTheLatestWebExport) {
  EditorState state;
  systemOpenProc = web_fake_open;
  webOpened.clear();
  // With no Web export folder recorded, only a hint is logged and no server starts.
  Editor_OpenWebExport(&state);
  ASSERT_FALSE(state.log.empty());
  EXPECT_EQ(state.log.back().message, "Export a Web preset first (Project Settings > Export)");
  EXPECT_FALSE(webServer.running.load());

  state.webExportDir = root.string();
  int held = -1;
  const int busy = hold_port(&held);
  webServerFirstPort = webServerLastPort = busy;
  Editor_OpenWebExport(&state);
  // The busy message names the range tried, here first and last both equal to the held port.
  EXPECT_EQ(state.log.back().message,
            "Could not start the local web server (ports " + std::to_string(busy) + "-" + std::to_string(busy) +
                " busy?)");
  close(held);

  webServerFirstPort = webServerLastPort = 0;
  Editor_OpenWebExport(&state);
  const std::string address = "http://127.0.0.1:" + std::to_string(webServer.port) + "/index.html";
  EXPECT_EQ(state.log.back().message, "Serving " + root.string() + " at " + address);
  // The opener receives the full address including /index.html.
  EXPECT_EQ(webOpened, address);
  EXPECT_EQ(curl(webServer.port, "/index.html").substr(0, 15), "HTTP/1.1 200 OK");
}

TEST_F(WebServer, ContentTypesByExtension) {
  const struct {
    const char* target;
    const char* type;
  } cases[] = {{"/a.html", "text/html; charset=utf-8"}, {"/a.JS", "text/javascript"},
               {"/a.wasm", "application/wasm"},          {"/A.PNG", "image/png"},
               {"/f.ttf", "font/ttf"},                   {"/p.json", "application/json"},
               {"/x.bin", "application/octet-stream"},   {"/dir.d/file", "application/octet-stream"}};
  // Extensions match regardless of case (.JS, .PNG). "/dir.d/file" gives octet-stream because the
  // dot is in a folder name, not the file name.
  for (const auto& c : cases) EXPECT_STREQ(web_content_type(c.target), c.type) << c.target;
}
