// The editor's end of the live link: commands go out at their pace through a
// queue that never blocks the frame, replies update the link state, and the
// test driver reads it. Time is injected; the game's input is a pipe.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/playtest/remote_game.h"
#include "editor/services/game_processes.h"
#include "editor/shell/editor_state.h"
#include "engine/base/log.h"
#include "engine/base/ticker.h"

namespace {

constexpr int64_t MS = 1'000'000;
int64_t gameNow = 0;
int64_t game_clock() { return gameNow; }

// --- The live link ----------------------------------------------------------------

class LiveLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetStderrLevel(LogLevel::Fatal);
    gameNow = 100'000 * MS;
    Time_SetClock(game_clock);
    remote = Remote_Game{};
    remoteView = false;
    procsDebuggerStopped = nullptr;
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    RemoteGame_Attach(fds[1]);
    state.gameRunning = true;
  }
  void TearDown() override {
    RemoteGame_Detach();
    if (fds[0] >= 0) close(fds[0]);
    Time_SetClock(nullptr);
    procsDebuggerStopped = nullptr;
    Log_SetStderrLevel(LogLevel::Info);
  }
  void Reply(const std::string& line) { ASSERT_TRUE(RemoteGame_TakeLine(&state, line)) << line; }
  std::string Query(const std::string& name) {
    std::string answer;
    EXPECT_TRUE(RemoteGame_Query(name, &answer)) << name;
    return answer;
  }
  int Logged(const std::string& text) {
    return int(std::count_if(state.log.begin(), state.log.end(), [&](const LogEntry& e) { return e.message == text; }));
  }
  EditorState state;
  // The whole commands the game was sent since the last call.
  std::vector<std::string> Sent() {
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) pending.append(buffer, size_t(n));
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(pending.substr(start, nl - start));
    pending.erase(0, start);
    return lines;
  }
  std::string pending;
  // Frames of 16 ms for `ms`; each command with the time it went out.
  std::vector<std::pair<int64_t, std::string>> Run(int64_t ms) {
    std::vector<std::pair<int64_t, std::string>> out;
    for (const int64_t end = gameNow + ms * MS; gameNow < end; gameNow += 16 * MS) {
      RemoteGame_Update(&state);
      for (std::string& line : Sent()) out.emplace_back(gameNow, std::move(line));
    }
    return out;
  }
  static std::vector<int64_t> TimesOf(const std::vector<std::pair<int64_t, std::string>>& sent, const char* word) {
    std::vector<int64_t> times;
    for (const auto& [t, line] : sent)
      if (line == word || line.starts_with(std::string(word) + " ")) times.push_back(t);
    return times;
  }
  int fds[2] = {-1, -1};
};

TEST_F(LiveLinkTest, TreeAndInspectKeepTheirPaceAndHighlightFollowsTheSelection) {
  remote.connected = true;
  remote.selected = "Root/Player";
  const auto first = Run(3000);
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(first[0].second, "tree");  // no hash yet
  EXPECT_EQ(first[1].second, "inspect Root/Player");
  EXPECT_EQ(first[2].second, "highlight Root/Player");
  const std::vector<int64_t> trees = TimesOf(first, "tree");
  const std::vector<int64_t> inspects = TimesOf(first, "inspect");
  EXPECT_GE(trees.size(), 5u);
  EXPECT_LE(trees.size(), 6u);  // at most two a second
  for (size_t i = 1; i < trees.size(); ++i) EXPECT_GT(trees[i] - trees[i - 1], 500 * MS);
  EXPECT_LE(inspects.size(), 12u);  // at most four a second
  for (size_t i = 1; i < inspects.size(); ++i) EXPECT_GT(inspects[i] - inspects[i - 1], 250 * MS);
  EXPECT_EQ(TimesOf(first, "highlight").size(), 1u);

  remote.hash = "9f2c";
  remote.selected.clear();
  const auto second = Run(1000);
  EXPECT_TRUE(std::any_of(second.begin(), second.end(), [](auto& s) { return s.second == "tree 9f2c"; }));
  EXPECT_TRUE(TimesOf(second, "inspect").empty());
  // One clearing highlight (the word and one blank), then nothing until the selection changes.
  EXPECT_EQ(std::count_if(second.begin(), second.end(), [](auto& s) { return s.second == "highlight "; }), 1);
  EXPECT_EQ(TimesOf(second, "highlight").size(), 1u);

  // Not connected: the selected node is not highlighted.
  remote.connected = false;
  remote.selected = "Root/Enemy";
  const auto third = Run(600);
  EXPECT_TRUE(TimesOf(third, "highlight").empty());
  EXPECT_FALSE(TimesOf(third, "inspect").empty());
}

TEST_F(LiveLinkTest, NothingGoesOutWhileTheDebuggerIsStoppedAndAnEndedGameIsDetached) {
  static bool stopped;
  stopped = true;
  procsDebuggerStopped = [] { return stopped; };
  remote.connected = true;
  remote.selected = "Root";
  EXPECT_TRUE(Run(2000).empty());
  EXPECT_EQ(remote.writer, fds[1]);  // stopped: not detached either
  stopped = false;
  EXPECT_FALSE(Run(100).empty());

  state.gameRunning = false;
  RemoteGame_Update(&state);
  EXPECT_EQ(remote.writer, -1);
  EXPECT_FALSE(remote.connected);
  char c;
  EXPECT_EQ(read(fds[0], &c, 1), 0);  // the game's input has ended
}

TEST_F(LiveLinkTest, AFailedWriteDropsTheLinkAndLaterFramesSendNothing) {
  close(fds[0]);
  fds[0] = -1;
  remote.connected = true;
  remote.hash = "abc";
  RemoteGame_Update(&state);
  EXPECT_EQ(remote.writer, -1);
  EXPECT_TRUE(remote.hash.empty());
  EXPECT_FALSE(remote.connected);
  RemoteGame_Update(&state);  // nothing to poll or detach
  EXPECT_EQ(remote.writer, -1);
  EXPECT_TRUE(state.gameRunning);
}


TEST_F(LiveLinkTest, RepliesUpdateTheStateAndMalformedOnesAreIgnored) {
  EXPECT_EQ(Query("remote-connected"), "false");  // attached, not yet spoken
  Reply("@tovek:hello");
  EXPECT_EQ(Query("remote-connected"), "true");
  Reply(R"(@tovek:tree {"frame":5,"paused":true,"scene":"s.json","hash":"h1","root":{"name":"root","children":[{"name":"Player","type":"Sprite","visible":false,"children":[{"name":"Gun"}]},{"type":"X"}]}})");
  EXPECT_EQ(Query("remote-names"), "root,Player,Gun,?");
  EXPECT_EQ(Query("remote-nodes"), "4");
  EXPECT_EQ(Query("remote-frame"), "5");
  EXPECT_EQ(Query("remote-paused"), "true");
  ASSERT_EQ(remote.rows.size(), 4u);
  EXPECT_EQ(RemoteGame_RowPath(2), "Player/Gun");
  EXPECT_EQ(remote.rows[2].depth, 2);
  EXPECT_TRUE(remote.rows[1].hasChildren);
  EXPECT_FALSE(remote.rows[1].visible);
  EXPECT_EQ(remote.hash, "h1");
  Reply("@tovek:tree not json");
  Reply(R"(@tovek:tree-same {"frozen":true})");
  EXPECT_EQ(Query("remote-nodes"), "4");
  EXPECT_EQ(Query("remote-frame"), "5");  // a missing frame keeps the old one
  EXPECT_EQ(Query("remote-paused"), "false");
  EXPECT_TRUE(remote.frozen);

  RemoteGame_Select("Player");
  Reply(R"(@tovek:node {"path":"Other","props":[["position","1,2","vec2"]]})");
  EXPECT_EQ(Query("remote-prop:position"), "<none>");
  Reply(R"(@tovek:node {"path":"Player","props":[["position","1,2","vec2"],["name","x"],["bad"],7,["rotation",3,"float","0|1"]]})");
  EXPECT_EQ(Query("remote-prop:position"), "1,2");
  ASSERT_EQ(remote.props.size(), 3u);
  EXPECT_EQ(remote.props[1].kind, "string");
  EXPECT_EQ(remote.props[2].value, "");  // a number where a text belongs

  Reply("@tovek:stepped");
  Reply("@tovek:reloaded scenes/a.json");
  Reply("@tovek:debug-draw true");
  EXPECT_EQ(Query("remote-steps"), "1");
  EXPECT_EQ(Query("remote-reloads"), "1");
  EXPECT_EQ(Query("remote-debug-draw"), "true");
  EXPECT_EQ(Logged("Reloaded in the running game: scenes/a.json"), 1);

  Reply("@tovek:removed My%20Node true extra");
  Reply("@tovek:removed Player false");
  EXPECT_EQ(Query("remote-selected"), "Player");
  Reply("@tovek:removed Player true");
  EXPECT_EQ(Logged("Removed Player from the running game"), 1);
  EXPECT_EQ(Query("remote-selected"), "");
  Reply("@tovek:removed My%20Node%202 true");
  EXPECT_EQ(Logged("Removed My Node 2 from the running game"), 1);

  remote.picking = true;
  Reply("@tovek:picked");
  EXPECT_FALSE(remote.picking);
  EXPECT_EQ(Logged("Nothing drawn there"), 1);
  Reply("@tovek:picked Player/Gun");
  EXPECT_EQ(Query("remote-selected"), "Player/Gun");
  EXPECT_EQ(Query("remote-view"), "true");

  EXPECT_FALSE(RemoteGame_TakeLine(&state, "@tovek hello"));  // a log line
  std::string answer;
  EXPECT_FALSE(RemoteGame_Query("remote-nosuch", &answer));

  // A detach forgets the tree but keeps the selection and the counters.
  RemoteGame_Detach();
  EXPECT_EQ(Query("remote-connected"), "false");
  EXPECT_EQ(Query("remote-nodes"), "0");
  EXPECT_EQ(Query("remote-view"), "false");
  EXPECT_EQ(Query("remote-selected"), "Player/Gun");
  EXPECT_EQ(Query("remote-steps"), "1");
}

TEST_F(LiveLinkTest, AGameThatStopsReadingNeverBlocksASendAndLosesItsLinkWhenTheQueueOverflows) {
  // Nobody reads the pipe: it fills, then the queue takes the rest.
  const std::string command = "eval " + std::string(4000, 'x');
  int sends = 0;
  while (remote.writer >= 0 && sends < 100'000) {
    RemoteGame_Send(command);
    ++sends;
  }
  EXPECT_EQ(remote.writer, -1);
  EXPECT_TRUE(remote.queue.empty());
  EXPECT_GT(sends, int(REMOTE_QUEUE_LIMIT / command.size()));
  EXPECT_LT(sends, int(REMOTE_QUEUE_LIMIT / command.size()) + 1000);
}

TEST_F(LiveLinkTest, QueuedCommandsGoOutWholeAndInOrderOnceTheGameReadsAgain) {
  const std::string command = "eval " + std::string(1000, 'y');
  for (int i = 0; i < 200; ++i) RemoteGame_Send(command + std::to_string(i));
  EXPECT_GE(remote.writer, 0);
  EXPECT_FALSE(remote.queue.empty());  // more than the pipe holds
  std::vector<std::string> got;
  while (got.size() < 200) {
    for (std::string& line : Sent()) got.push_back(std::move(line));
    RemoteGame_Flush();
  }
  for (int i = 0; i < 200; ++i) EXPECT_EQ(got[size_t(i)], command + std::to_string(i));
}

}  // namespace

// A deep tree keeps one name per row: paths are built from the parents when
// asked, and folds stay with their paths across replies.
TEST_F(LiveLinkTest, DeepTreeRowsBuildTheirPathsFromTheirParents) {
  constexpr int DEPTH = 2000;
  const std::string name(1000, 'n');
  std::string reply = R"(@tovek:tree {"frame":1,"root":{"name":"root")";
  for (int i = 0; i < DEPTH; ++i) reply += R"(,"children":[{"name":")" + name + std::to_string(i) + "\"";
  reply += R"(},{"name":"Side"}])";  // Side is the deepest node's sibling
  for (int i = 1; i < DEPTH; ++i) reply += "}]";
  reply += "}}";
  Reply(reply);
  ASSERT_EQ(remote.rows.size(), size_t(DEPTH) + 2);
  size_t kept = 0;
  for (const Remote_Row& row : remote.rows) kept += row.name.size();
  EXPECT_LT(kept, reply.size());  // nothing grows with the depth squared
  std::string path;
  for (int i = 0; i < 3; ++i) path += (i ? "/" : "") + name + std::to_string(i);
  EXPECT_EQ(RemoteGame_RowPath(3), path);
  EXPECT_EQ(RemoteGame_RowsAt(path), std::vector<int32_t>{3});
  EXPECT_EQ(RemoteGame_RowPath(0), "");
  EXPECT_EQ(RemoteGame_RowsAt(""), std::vector<int32_t>{0});
  EXPECT_EQ(RemoteGame_RowPath(size_t(DEPTH) + 1), RemoteGame_RowPath(size_t(DEPTH) - 1) + "/Side");
  EXPECT_TRUE(RemoteGame_RowsAt(path + "/").empty());
  EXPECT_TRUE(RemoteGame_RowsAt(name + "1").empty());
  const std::string deepest = RemoteGame_RowPath(DEPTH);
  EXPECT_EQ(deepest.size(), size_t(DEPTH) * name.size() + 6890 + DEPTH - 1);
  // A fold is kept by path: the next reply folds the same row.
  RemoteGame_SetCollapsed(3, true);
  EXPECT_TRUE(remote.rows[3].collapsed);
  Reply(reply);
  EXPECT_TRUE(remote.rows[3].collapsed);
  EXPECT_FALSE(remote.rows[2].collapsed);
  RemoteGame_SetCollapsed(3, false);
  Reply(reply);
  EXPECT_FALSE(remote.rows[3].collapsed);
}

// Numbers a reply carries that are not finite or do not fit are refused,
// one console line each; the rest of the reply is read.
TEST_F(LiveLinkTest, RepliesWithNumbersOutOfRangeAreRefusedWithOneLineEach) {
  Reply(R"(@tovek:tree-same {"frame":7})");
  ASSERT_EQ(Query("remote-frame"), "7");
  for (const char* frame : {"1e300", "-1", "1e400", "-1e400", "9007199254740993e3"}) {
    const size_t lines = state.log.size();
    Reply(std::string(R"(@tovek:tree-same {"frame":)") + frame + R"(,"paused":true})");
    EXPECT_EQ(Query("remote-frame"), "7") << frame;
    EXPECT_EQ(Query("remote-paused"), "true") << frame;
    ASSERT_EQ(state.log.size(), lines + 1) << frame;
    EXPECT_NE(state.log.back().message.find("frame"), std::string::npos) << state.log.back().message;
  }
  RemoteGame_Select("Box");
  const struct {
    const char* entry;
    bool kept;
  } props[] = {
      {R"(["speed","1e300","float","0|10"])", false},
      {R"(["speed","2.5","float","-1e39|10"])", false},
      {R"(["speed","2.5","float","0|10"])", true},
      {R"(["hp","3000000000","int",""])", false},
      {R"(["hp","-7","int","-10|10"])", true},
      {R"(["at","1,1e300","vec2",""])", false},
      {R"(["at","1, 2","vec2",""])", true},
      {R"(["tint","1,1,1,1e39","color01",""])", false},
      {R"(["name","1e300","string",""])", true},  // text is not a number
  };
  for (const auto& p : props) {
    const size_t lines = state.log.size();
    Reply(std::string(R"(@tovek:node {"path":"Box","props":[)") + p.entry + "]}");
    EXPECT_EQ(remote.props.size(), p.kept ? 1u : 0u) << p.entry;
    EXPECT_EQ(state.log.size(), lines + (p.kept ? 0 : 1)) << p.entry;
  }
}
