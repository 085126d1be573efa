// main() of the test programs that open windows. The program keeps its own
// connection to the X server open for its whole run: an X server resets when
// its last client leaves, and a suite that opens its window while the server
// resets (right after the previous suite closed its own) finds no display.

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (Bool, None, Status) gtest's names would meet.
#include <X11/Xlib.h>

namespace {

class DisplayHold : public ::testing::Environment {
 public:
  void SetUp() override { display_ = XOpenDisplay(nullptr); }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
  }

 private:
  Display* display_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new DisplayHold);
  return RUN_ALL_TESTS();
}
