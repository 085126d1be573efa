#pragma once
// The local web server that shows a Web export in the browser: a minimal
// HTTP/1.1 file server on 127.0.0.1, one thread, GET only, files under one
// folder, nothing cached. It starts on the first Open Web Export, serves
// whichever folder was opened last, and stops at quit. The thread waits on the
// listening socket, every connection that has not asked yet and a stop pipe
// together: a connection is answered when its request arrives, so an idle
// client delays no other; it is dropped after the idle time, and stopping
// never hangs.

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

struct EditorState;

struct Web_Server {
  std::thread thread;
  int listener = -1;
  int stop[2] = {-1, -1};  // the stop pipe: a byte written wakes the thread to end
  std::string root;        // the folder served; read and replaced under `lock`
  int port = 0;            // 0 before the first start
  std::mutex lock;
  std::atomic<bool> running{false};
  std::atomic<int> accepted{0};  // connections taken since the start
};

extern Web_Server webServer;

// The ports tried, in increasing order (8765 to 8799); tests move them (0 to
// 0: a port the system chooses).
extern int webServerFirstPort;
extern int webServerLastPort;
// How long an accepted connection may stay silent (or not take the answer)
// before it is dropped, in milliseconds.
extern int webServerIdleMs;

// Makes the folder the one served and starts the server when it is not
// running; whether it runs.
bool WebServer_Serve(const std::string& folder);
// Stops the server and forgets its state; nothing when it is not running.
void WebServer_Stop();
// The content type of a request target, by its extension, any letter case.
const char* web_content_type(std::string_view target);
// Answers one accepted connection (closed by the caller).
void web_serve_one(int connection);

// The action "Open Web Export in Browser": serves the latest Web export and
// opens its page (no browser under a test-drive script).
void Editor_OpenWebExport(EditorState* state);
