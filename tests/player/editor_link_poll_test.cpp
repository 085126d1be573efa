// The link's poll in process, without a game: how many commands a poll runs,
// that replies never wait for the editor to read, and that link numbers out
// of range are refused with one log line each.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/base/log.h"
#include "player/editor_link.h"

namespace {

// The warnings logged while a test runs.
struct Warnings {
  std::vector<std::string> lines;
  LogSinkId sink = 0;
  // The sink receives this object as `self`. It keeps only lines at Warning level or above, and
  // the destructor removes it when the test scope ends.
  Warnings() {
    sink = Log_AddSink(
        [](LogLevel level, std::string_view text, void* self) {
          if (level >= LogLevel::Warning) static_cast<Warnings*>(self)->lines.emplace_back(text);
        },
        this, LogLevel::Warning);
  }
  ~Warnings() { Log_RemoveSink(sink); }
};

// The input pipe's read end carries the commands into the link. The link writes to output[1], and
// the test reads output[0].
class LinkPoll : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(output), 0);
    link.outputFd = output[1];
    PlayerLink_Start(&link, nullptr, input[0]);
    // The greeting is taken out here, so later Drain calls see only the replies to each test's own
    // commands.
    EXPECT_EQ(Drain(), "@tovek:hello\n");
  }
  void TearDown() override {
    for (int fd : {input[0], input[1], output[0], output[1], link.outputCopy}) {
      if (fd >= 0) ::close(fd);
    }
  }
  void Send(const std::string& text) { ASSERT_EQ(::write(input[1], text.data(), text.size()), ssize_t(text.size())); }
  // Everything the link has written so far.
  std::string Drain() {
    // Non-blocking, so the read loop ends on an empty pipe (read returns -1) instead of waiting.
    const int flags = ::fcntl(output[0], F_GETFL);
    ::fcntl(output[0], F_SETFL, flags | O_NONBLOCK);
    std::string all;
    char buffer[65536];
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;) all.append(buffer, size_t(n));
    return all;
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
  }

  // Set to -1 so TearDown skips descriptors that a failed pipe() never filled.
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  Player_Link link;
};

}  // namespace

// All 1000 commands arrive in one write. The first poll must answer exactly the per-poll share,
// and up to 100 further polls must answer the rest.
TEST_F(LinkPoll, APollRunsABoundedShareOfTheCommandsInOrder) {
  std::string commands;
  for (int i = 0; i < 1000; ++i) commands += "hello\n";
  Send(commands);
  PlayerLink_Poll(&link);
  EXPECT_EQ(Count(Drain(), "@tovek:hello\n"), size_t(PLAYER_LINK_COMMANDS_PER_POLL));
  size_t answered = PLAYER_LINK_COMMANDS_PER_POLL;
  for (int poll = 0; poll < 100 && answered < 1000; ++poll) {
    PlayerLink_Poll(&link);
    answered += Count(Drain(), "@tovek:hello\n");
  }
  EXPECT_EQ(answered, 1000u);
  // A command after the backlog is still answered, and after it.
  Send("pause\n");
  PlayerLink_Poll(&link);
  EXPECT_EQ(Drain(), "@tovek:paused\n");
}

TEST_F(LinkPoll, RepliesNeverWaitForTheEditorAndArriveWholeAndInOrder) {
  // A pipe capacity of 65536 gives 4 * 65536 / 3000 = 87 lines, far more than the pipe holds, so
  // most of them must wait in link.out.
  const int size = ::fcntl(output[1], F_GETPIPE_SZ);
  ASSERT_GT(size, 0);
  // Four times what the pipe holds, in lines of 3000 bytes, nobody reading.
  const int lines = 4 * size / 3000;
  for (int i = 0; i < lines; ++i) {
    std::string payload = std::to_string(i) + ":";
    payload.resize(3000, 'x');
    PlayerLink_Reply(&link, "eval", payload);  // returns at once
  }
  EXPECT_FALSE(link.out.empty());
  std::string all;
  // The pipe is emptied between flushes so each flush has room to write. The last Drain collects
  // what the final flush wrote.
  for (int round = 0; round < 100 && PlayerLink_Flush(&link); ++round) all += Drain();
  all += Drain();
  EXPECT_TRUE(link.out.empty());
  size_t at = 0;
  for (int i = 0; i < lines; ++i) {
    const std::string start = "@tovek:eval " + std::to_string(i) + ":";
    ASSERT_EQ(all.compare(at, start.size(), start), 0) << "line " << i;
    const size_t end = all.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(end - at, 3012u) << "line " << i;  // "@tovek:eval " and the payload
    at = end + 1;
  }
  // Nothing follows the last whole line.
  EXPECT_EQ(at, all.size());
}

// The cases run in order on one link, so the count accumulates. "step" leaves 1, "step 3" brings
// it to 4, the refused commands keep 4, "step 999996" reaches 1000000, and "step 1" beyond that is
// refused.
TEST_F(LinkPoll, StepCountsOutOfRangeAreRefusedWithOneLineEach) {
  Warnings warnings;
  struct Case {
    const char* command;
    int stepsLeft;  // after it
    bool refused;
  } cases[] = {
      {"step", 1, false},
      {"step 3", 4, false},
      {"step 0", 4, true},
      {"step -2", 4, true},
      {"step 2147483647", 4, true},
      {"step 99999999999999999999", 4, true},
      {"step 1e3", 4, true},
      {"step 12abc", 4, true},
      {"step 999996", 1000000, false},
      {"step 1", 1000000, true},
  };
  for (const Case& c : cases) {
    const size_t before = warnings.lines.size();
    PlayerLink_Handle(&link, c.command);
    EXPECT_EQ(link.stepsLeft, c.stepsLeft) << c.command;
    EXPECT_EQ(warnings.lines.size() - before, c.refused ? 1u : 0u) << c.command;
  }
}

TEST_F(LinkPoll, MixerNumbersOutOfRangeAreRefusedWithOneLineEach) {
  // Restarting the mixer gives a fresh global state with effect 0 on bus 0.
  Mixer_Shutdown();
  Mixer_Init();
  ASSERT_EQ(Mixer_AddEffect(0, Mixer_Effect_Type::Reverb), 0);
  Warnings warnings;
  // A valid value sets the baseline of 0.5 without a warning. The checks after the loop show that
  // the refused values changed neither volume nor pan.
  PlayerLink_Handle(&link, "mixer-set 0 volume 0.5");
  EXPECT_TRUE(warnings.lines.empty());
  for (const char* command : {"mixer-set 0 volume inf", "mixer-set 0 volume nan", "mixer-set 0 pan 1e300",
                              "mixer-fx 0 0 0 -inf"}) {
    const size_t before = warnings.lines.size();
    PlayerLink_Handle(&link, command);
    ASSERT_EQ(warnings.lines.size() - before, 1u) << command;
    EXPECT_NE(warnings.lines.back().find("refused"), std::string::npos) << warnings.lines.back();
  }
  EXPECT_FLOAT_EQ(mixer.buses[0].volume, 0.5f);
  EXPECT_FLOAT_EQ(mixer.buses[0].pan, 0.0f);
  // Leaves the global mixer shut down after the test.
  Mixer_Shutdown();
}
