// Reading the bytes of an image for the background decoder: from disk first,
// else from the open package.
#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "engine/core/decoder.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/resource_test_support.h"

namespace {

TEST(DecodeReadBytes, DiskFirstThenThePackage) {
  Log_SetStderrLevel(LogLevel::Fatal);
  ScratchDir source, work;
  WriteText(source / "img/a.png", "packaged a");
  WriteText(source / "img/b.png", "packaged b");
  std::unique_ptr<TovekPackage> package = PackFolder(source.path(), work / "game.tovek");
  ASSERT_NE(package, nullptr);
  WriteText(work / "img/b.png", "on disk b");
  ResourceManager resources;
  ResourceManager_Init(&resources);
  resources.package_ = package.get();

  struct Case {
    std::string path;
    bool found;
    std::string bytes;
  } cases[] = {
      {"img/a.png", true, "packaged a"},          // only in the package
      {work / "img/b.png", true, "on disk b"},    // a file on disk wins
      {"img/none.png", false, ""},                // in neither
      {work.path(), false, ""},                   // a folder is not a file, nor in the package
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out{9};
    EXPECT_EQ(Decode_ReadBytes(&resources, c.path, &out), c.found) << c.path;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.path;
  }
  // Without a package only the disk is read.
  std::vector<uint8_t> out;
  resources.package_ = nullptr;
  EXPECT_FALSE(Decode_ReadBytes(&resources, "img/a.png", &out));
  EXPECT_FALSE(Decode_ReadBytes(nullptr, "img/a.png", &out));
  EXPECT_TRUE(Decode_ReadBytes(nullptr, work / "img/b.png", &out));
  ResourceManager_Terminate(&resources);
  Log_SetStderrLevel(LogLevel::Info);
}

}  // namespace
