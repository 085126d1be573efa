// main() of the test programs that open windows. The program keeps its own
// connection to the X server open for its whole run: an X server resets when
// its last client leaves, and a suite that opens its window while the server
// resets (right after the previous suite closed its own) finds no display.
// It also keeps Mesa's driver loaded: the driver is loaded with the first GL
// context and unloaded with the last, and what it holds for the process
// would then show as leaked in the sanitizer build.

#include <dlfcn.h>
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
#ifdef TOVEK_GL_DRIVER
  dlopen(TOVEK_GL_DRIVER, RTLD_NOW | RTLD_LOCAL);  // never closed
#endif
  return RUN_ALL_TESTS();
}
