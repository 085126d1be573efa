// Rumble: the software state scripts read, and the bytes sent to Linux
// event devices through a fake device list.
//
// linux/input.h names keys as raylib does (with other values): this file
// uses neither's key names.

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "engine/input/input.h"
#include "engine/input/input_rumble.h"
#include "tests/engine/input/input_test_support.h"

// After raylib.h, whose key enumeration the macros would break.
#include <linux/input.h>

namespace {

// Event devices by number, each with a name; records what is sent.
class FakeRumble : public Rumble_Backend {
 public:
  std::vector<std::string> names;  // /dev/input/event<i>
  std::vector<ff_effect> uploads;
  std::vector<input_event> events;
  std::vector<int> events_fd, removed, closed, opened;
  bool refuseUploads = false;
  int16_t nextId = 3;

  int Open(const std::string& path) override {
    int i = std::atoi(path.c_str() + std::strlen("/dev/input/event"));
    if (path.rfind("/dev/input/event", 0) != 0 || i >= (int)names.size()) return -1;
    opened.push_back(i);
    return 100 + i;
  }
  bool DeviceName(int fd, std::string* name) override {
    *name = names[(size_t)fd - 100];
    return true;
  }
  bool UploadEffect(int, void* effect) override {
    if (refuseUploads) return false;
    ff_effect* e = static_cast<ff_effect*>(effect);
    if (e->id < 0) e->id = nextId++;
    uploads.push_back(*e);
    return true;
  }
  void RemoveEffect(int, int id) override { removed.push_back(id); }
  bool Write(int fd, const void* data, size_t size) override {
    EXPECT_EQ(size, sizeof(input_event));
    input_event e;
    std::memcpy(&e, data, sizeof e);
    events.push_back(e);
    events_fd.push_back(fd);
    return true;
  }
  void Close(int fd) override { closed.push_back(fd); }
};

class RumbleTest : public InputGameTest {
 protected:
  void SetUp() override {
    InputGameTest::SetUp();
    Rumble_SetBackend(&fake);
  }
  void TearDown() override {
    InputGameTest::TearDown();  // shuts the rumble down through the fake
    Rumble_SetBackend(nullptr);
  }
  FakeRumble fake;
};

TEST_F(RumbleTest, VibrateUploadsAndPlaysAnEffectOnTheMatchingDevice) {
  fake.names = {"Keyboard", "Other Pad", "rumble PAD"};
  device.PlugPad(3, "Rumble Pad");
  Frame();
  EXPECT_EQ(Eval("Input.vibrate(1, 0.5, 30, 4)"), "true");
  ASSERT_EQ(fake.uploads.size(), 1u);
  const ff_effect& e = fake.uploads[0];
  EXPECT_EQ(e.type, FF_RUMBLE);
  EXPECT_EQ(e.replay.length, 10000);
  EXPECT_EQ(e.replay.delay, 0);
  EXPECT_EQ(e.direction, 0);
  EXPECT_EQ(e.u.rumble.strong_magnitude, 65535);
  EXPECT_EQ(e.u.rumble.weak_magnitude, 32767);
  ASSERT_EQ(fake.events.size(), 1u);
  EXPECT_EQ(fake.events[0].type, EV_FF);
  EXPECT_EQ(fake.events[0].code, 3);
  EXPECT_EQ(fake.events[0].value, 1);
  EXPECT_EQ(fake.events_fd[0], 102);
  EXPECT_EQ(fake.closed, (std::vector<int>{100, 101}));  // the others were looked at and closed
  EXPECT_TRUE(game->input.pads.rumble[3].native);
  EXPECT_EQ(Eval("select(1, Input.get_vibration(4)) .. ',' .. select(2, Input.get_vibration(4))"), "1.0,0.5");

  // Again on the same pad: the same device and effect id, no new scan.
  fake.opened.clear();
  EXPECT_EQ(Eval("Input.vibrate(0.2, nil, 0.0004, 4)"), "true");
  ASSERT_EQ(fake.uploads.size(), 2u);
  EXPECT_TRUE(fake.opened.empty());
  EXPECT_EQ(fake.uploads[1].id, 3);
  EXPECT_EQ(fake.uploads[1].replay.length, 1);
  EXPECT_EQ(fake.uploads[1].u.rumble.strong_magnitude, fake.uploads[1].u.rumble.weak_magnitude);

  // The time runs out: a stop event, the device stays open.
  Frame(0.01f);
  ASSERT_EQ(fake.events.size(), 3u);
  EXPECT_EQ(fake.events[2].value, 0);
  EXPECT_EQ(game->input.pads.rumble[3].remaining, 0);
  EXPECT_TRUE(Rumble_DeviceOf(3).open);
  EXPECT_EQ(Eval("select(1, Input.get_vibration(4))"), "0.0");
}

TEST_F(RumbleTest, PadsOfOneNameTakeMatchingDevicesInOrder) {
  fake.names = {"Twin", "Twin"};
  device.PlugPad(0, "Twin");
  device.PlugPad(1, "Twin");
  Frame();
  // Pad 0 has no device yet: pad 1 takes the first match.
  EXPECT_EQ(Eval("Input.vibrate(1, 1, 1, 2)"), "true");
  EXPECT_EQ(fake.events_fd.back(), 100);
  Rumble_Shutdown(&game->input);
  // With pad 0 on the first, pad 1 skips it.
  EXPECT_EQ(Eval("Input.vibrate(1, 1, 1, 1)"), "true");
  EXPECT_EQ(fake.events_fd.back(), 100);
  EXPECT_EQ(Eval("Input.vibrate(1, 1, 1, 2)"), "true");
  EXPECT_EQ(fake.events_fd.back(), 101);
  // Another pad plugged into slot 1: its old device goes, a new one is sought.
  fake.names.push_back("Other");
  device.UnplugPad(1);
  device.PlugPad(1, "Other");
  Frame();
  size_t removedBefore = fake.removed.size();
  EXPECT_EQ(Eval("Input.vibrate(1, 1, 1, 2)"), "true");
  EXPECT_EQ(fake.removed.size(), removedBefore + 1);
  EXPECT_EQ(fake.events_fd.back(), 102);
}

TEST_F(RumbleTest, StrengthsDurationsAndStops) {
  fake.names = {"Pad"};
  device.PlugPad(0, "Pad");
  Frame();
  struct Case {
    const char* call;
    const char* low_high;  // Input.get_vibration afterwards
  };
  const Case cases[] = {
      {"Input.vibrate(0.5)", "0.5,0.5"},
      {"Input.vibrate(2, -1, 1)", "1.0,0.0"},
      {"Input.vibrate('0.25', 'x', 1)", "0.25,0.25"},
      {"Input.vibrate(0, 0, 1)", "0.0,0.0"},
      {"Input.vibrate(1, 1, 0)", "0.0,0.0"},
      {"Input.vibrate(1, 1, -5)", "0.0,0.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.call), "true") << c.call;
    EXPECT_EQ(Eval("select(1, Input.get_vibration()) .. ',' .. select(2, Input.get_vibration())"), c.low_high) << c.call;
  }
  EXPECT_EQ(Eval("Input.vibrate(0.5)"), "true");
  EXPECT_FLOAT_EQ(game->input.pads.rumble[0].remaining, 0.2f);
  size_t stops = fake.events.size();
  ASSERT_EQ(Run("Input.stop_vibration()"), "ok");
  EXPECT_EQ(fake.events.size(), stops + 1);
  EXPECT_EQ(fake.events.back().value, 0);
  // Pulled out while rumbling: stopped.
  EXPECT_EQ(Eval("Input.vibrate(0.5, 0.5, 5)"), "true");
  device.UnplugPad(0);
  Frame();
  EXPECT_EQ(game->input.pads.rumble[0].remaining, 0);
  EXPECT_EQ(fake.events.back().value, 0);
  // A refused upload leaves a software rumble and closes the device.
  device.PlugPad(0, "Pad");
  Frame();
  fake.refuseUploads = true;
  EXPECT_EQ(Eval("Input.vibrate(0.5, 0.5, 5)"), "true");
  EXPECT_FALSE(game->input.pads.rumble[0].native);
  EXPECT_FALSE(Rumble_DeviceOf(0).open);
  EXPECT_FLOAT_EQ(game->input.pads.rumble[0].remaining, 5.0f);
}

// This machine has no event devices: the real scan finds nothing and the
// rumble stays in software.
TEST_F(InputGameTest, RealScanFindsNoDeviceAndRumbleStaysSoftware) {
  Rumble_SetBackend(nullptr);
  device.PlugPad(0, "Some Pad");
  Frame();
  EXPECT_EQ(Eval("Input.vibrate(0.5, 1, 2)"), "true");
  EXPECT_FALSE(game->input.pads.rumble[0].native);
  EXPECT_FALSE(Rumble_DeviceOf(0).open);
  EXPECT_EQ(Eval("select(2, Input.get_vibration())"), "1.0");
}

}  // namespace
