// The demo project as the build prepares it (copied into the build tree with
// its images drawn): every file its project and scene files name is there.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory_resource>
#include <string>
#include <vector>

#include "engine/base/json.h"
#include "engine/osx/files.h"

namespace fs = std::filesystem;

namespace {

// A text that names a file of the project: a relative path with a folder and
// an extension ("images/sky.png", "scripts/ship.lua").
bool names_a_file(std::string_view text) {
  const size_t slash = text.rfind('/');
  return slash != std::string_view::npos && slash > 0 && text[0] != '/' &&
         text.find('.', slash) != std::string_view::npos && text.find("://") == std::string_view::npos;
}

void collect_files(const JsonValue* value, std::vector<std::string>* out) {
  if (!value) return;
  if (value->kind == JsonKind::String) {
    if (names_a_file(value->String())) out->emplace_back(value->String());
  } else if (value->kind == JsonKind::Array) {
    for (const JsonValue& item : *value) collect_files(&item, out);
  } else if (value->kind == JsonKind::Object) {
    for (uint32_t i = 0; i < value->Length(); ++i) collect_files(&value->Members()[i].value, out);
  }
}

// The files the JSON file names, or a failure when it does not read.
std::vector<std::string> files_named_by(const fs::path& file) {
  std::string text;
  EXPECT_TRUE(File_ReadAll(file.string(), &text)) << file;
  std::pmr::monotonic_buffer_resource memory;
  JsonError error;
  const JsonValue* root = Json_Parse(text, &memory, &error);
  EXPECT_NE(root, nullptr) << file << ": " << error.message;
  std::vector<std::string> names;
  collect_files(root, &names);
  return names;
}

}  // namespace

TEST(DemoProject, NamesOnlyFilesThatAreThere) {
  const fs::path demo = TOVEK_DEMO_DIR;
  const std::vector<std::string> scenes = files_named_by(demo / "project.json");
  ASSERT_FALSE(scenes.empty());
  std::vector<std::string> checked;
  for (const std::string& scene : scenes) {
    EXPECT_TRUE(fs::is_regular_file(demo / scene)) << scene;
    for (const std::string& name : files_named_by(demo / scene)) {
      EXPECT_TRUE(fs::is_regular_file(demo / name)) << scene << " names " << name;
      checked.push_back(name);
    }
  }
  // The scenes' images and scripts were all looked at.
  for (const char* name : {"images/sky.png", "images/ship.png", "images/planet.png", "scripts/ship.lua"}) {
    EXPECT_NE(std::find(checked.begin(), checked.end(), name), checked.end()) << name;
  }
}
