// Shortcut texts shown to the user (tooltips, menu hints, tips) are written
// the way the key map prints chords: the primary modifier reads "Ctrl+".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(ShortcutTexts, NoEditorSourceWritesTheMacModifierName) {
  std::vector<std::string> found;
  for (const char* part : {"editor", "ui", "player"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TOVEK_SOURCE_DIR) / part)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number)
        if (line.find("Cmd+") != std::string::npos || line.find("Cmd/Ctrl") != std::string::npos)
          found.push_back(fs::relative(entry.path(), TOVEK_SOURCE_DIR).string() + ":" + std::to_string(number));
    }
  }
  std::ostringstream list;
  for (const std::string& at : found) list << at << "\n";
  EXPECT_TRUE(found.empty()) << list.str();
}

}  // namespace
