#pragma once
// A project folder with scripts and the stand-in language server answering
// from a script of replies; the code editor's clock is the fixture's.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>

#include "editor/code/code_docs.h"
#include "editor/code/code_lsp_host.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "tests/test_dirs.h"

class Code_LspFixture : public testing::Test {
 public:
  using Json = nlohmann::ordered_json;

 protected:
  // Writes the server's reply script (`on` maps a method to its steps) and
  // `files` (name, text) into `dir` (a new folder when empty), opens the
  // first file and waits for the server.
  void Start(const Json& on, const std::vector<std::pair<std::string, std::string>>& files) {
    if (dir.empty()) dir = Test_TempDir("tovek_code_lsp_");
    Json script;
    script["on"] = on;
    if (!script["on"].contains("initialize"))
      script["on"]["initialize"] = Json::array({{{"result", {{"capabilities", Json::object()}}}}});
    WriteText((dir / "fake_lsp.json").string(), script.dump());
    for (const auto& [name, text] : files) {
      std::filesystem::create_directories((dir / name).parent_path());
      WriteText((dir / name).string(), text);
    }
    saved_settings = GlobalSettings;
    GlobalSettings.lsp_enabled = true;
    GlobalSettings.lua_server_path = TOVEK_FAKE_LSP_SERVER;
    state.projectDir = dir.string();
    state.projectTrusted = true;
    GlobalCode.now_ns = [this] { return clock_ns; };
    doc = Editor_OpenScript(&state, (dir / files.front().first).string());
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Pump([] { return GlobalCode.lsp.state != tovek::lsp::LspState::Starting &&
                                 GlobalCode.lsp.state != tovek::lsp::LspState::Off; }));
    ASSERT_EQ(GlobalCode.lsp.state, tovek::lsp::LspState::Ready);
  }
  void TearDown() override {
    Code_CloseAll();
    GlobalCode.lsp.shutdown();
    GlobalCode.lsp.state = tovek::lsp::LspState::Off;
    GlobalCode.now_ns = nullptr;
    GlobalCode.save_after_format = nullptr;
    GlobalSettings = saved_settings;
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  // Frames of the language server until `done`, waiting on its output
  // between them.
  template <typename Done>
  bool Pump(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      Code_LspFrame(&state);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (GlobalCode.lsp.client.process.stdout_open()) GlobalCode.lsp.client.process.poll_stdout(50);
    }
  }
  bool HasLog(Editor_LogLevel level, const std::string& text) const {
    for (const LogEntry& e : state.log)
      if (e.level == level && e.message == text) return true;
    return false;
  }

  std::filesystem::path dir;
  Editor_Settings saved_settings;
  EditorState state;
  Code_Doc* doc = nullptr;
  int64_t clock_ns = 1'000'000'000;
};
