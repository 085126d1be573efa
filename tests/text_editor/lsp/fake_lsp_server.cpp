// A stand-in language server for the client tests.
//
// Speaks Content-Length framed JSON-RPC on stdin/stdout. Its working folder
// holds "fake_lsp.json", the script of what to answer; every message it
// receives is appended, one per line, to "received.jsonl" there before it is
// acted on, so a reply seen by the client means every earlier message is in
// the log.
//
// Script: {"on": {"<method>": [step, step, ...]}}. Each message of that method
// takes the next step; once they are used up a request is answered with a
// null result and a notification gets nothing. A step may hold:
//   "send":  [messages]   written (framed) before anything else
//   "raw":   "text"       written as it is (garbage, broken frames)
//   "result": value        the reply's result (default null)
//   "error":  value        an error reply instead of a result
//   "hold":   true         the reply goes out after the next request's reply
//   "noreply": true        no reply at all
//   "crash":  code         exit at once with that code
//   "hang":   true         stop reading and answering, stay alive
//   "wait_fifo": "name"    stop reading until the test opens the named pipe
//                          of that name (in the working folder) for writing
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

namespace {

int g_log = -1;

void write_all(const std::string& s) {
  std::size_t off = 0;
  while (off < s.size()) {
    const ssize_t n = ::write(1, s.data() + off, s.size() - off);
    if (n <= 0) std::exit(0);
    off += static_cast<std::size_t>(n);
  }
}

void send(const Json& msg) {
  const std::string body = msg.dump();
  write_all("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

// Reads one framed body from stdin; false at end of input.
bool read_message(std::string& body) {
  std::string header;
  char c;
  while (header.size() < 4 || header.compare(header.size() - 4, 4, "\r\n\r\n") != 0) {
    if (::read(0, &c, 1) != 1) return false;
    header += c;
  }
  std::size_t length = 0;
  std::istringstream lines(header);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Content-Length:", 0) == 0) length = std::strtoul(line.c_str() + 15, nullptr, 10);
  }
  body.resize(length);
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::read(0, body.data() + got, length - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main() {
  Json script = Json::object();
  {
    std::ifstream in("fake_lsp.json");
    if (in) script = Json::parse(in, nullptr, false);
    if (script.is_discarded() || !script.is_object()) script = Json::object();
  }
  g_log = ::open("received.jsonl", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  std::map<std::string, std::size_t> used;
  std::vector<Json> held;

  std::string body;
  while (read_message(body)) {
    if (g_log >= 0) {
      const std::string line = body + "\n";
      if (::write(g_log, line.data(), line.size()) < 0) return 2;
    }
    Json msg = Json::parse(body, nullptr, false);
    if (msg.is_discarded() || !msg.is_object() || !msg.contains("method")) continue;  // a response
    const std::string method = msg["method"].is_string() ? msg["method"].get<std::string>() : "";
    const bool is_request = msg.contains("id");
    Json step = Json::object();
    if (script.contains("on") && script["on"].contains(method)) {
      const Json& steps = script["on"][method];
      std::size_t& n = used[method];
      if (steps.is_array() && n < steps.size()) step = steps[n++];
    }
    if (step.contains("crash")) std::_Exit(step["crash"].get<int>());
    if (step.contains("hang")) {
      for (;;) ::pause();
    }
    if (step.contains("wait_fifo")) {
      const int fd = ::open(step["wait_fifo"].get<std::string>().c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
    if (step.contains("send"))
      for (const Json& m : step["send"]) send(m);
    if (step.contains("raw")) write_all(step["raw"].get<std::string>());
    if (!is_request || step.value("noreply", false)) continue;
    Json reply = Json::object();
    reply["jsonrpc"] = "2.0";
    reply["id"] = msg["id"];
    if (step.contains("error"))
      reply["error"] = step["error"];
    else
      reply["result"] = step.contains("result") ? step["result"] : Json(nullptr);
    if (step.value("hold", false)) {
      held.push_back(std::move(reply));
      continue;
    }
    send(reply);
    for (const Json& h : held) send(h);
    held.clear();
  }
  return 0;
}
