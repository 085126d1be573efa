// Exporting a project to a package: atlas pages and their index go in beside
// the project's files, the filter applies to every step, the caller's files win.
#include <gtest/gtest.h>

#include <raylib.h>

#include "engine/project/package_export.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/test_support.h"

namespace {

// Writes a solid-colour PNG of the given size at key inside dir, creating its parent folders
// first; it stops the test if the export fails.
void WriteImage(const TempDir& dir, const std::string& key, int w, int h) {
  Image image = GenImageColor(w, h, Color{10, 20, 30, 255});
  std::string path = dir / key;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(ExportImage(image, path.c_str()));
  UnloadImage(image);
}

// Export filter: rejects any path that begins with "skip/", because rfind from position 0 can only
// match at the start. The user data pointer is unused and passed as nullptr.
bool NotSkipped(std::string_view path, void*) { return path.rfind("skip/", 0) != 0; }

}  // namespace

// hero.png is marked for the atlas and passes the filter. boss.png is marked too but filtered out,
// so neither its file nor an index entry for it appears, and the counts are one texture on one
// page. The caller's project.json replaces the one on disk in the package.
TEST(ProjectExportPackage, PackagesHoldTheAtlasOfTheirMarkedImages) {
  SetTraceLogLevel(LOG_WARNING);
  TempDir project;
  project.Write("project.json", R"({"name": "on disk"})");
  WriteImage(project, "art/hero.png", 8, 6);
  project.Write("art/hero.png.import.json", R"({"atlas": true})");
  WriteImage(project, "art/plain.png", 4, 4);
  WriteImage(project, "skip/boss.png", 4, 4);
  project.Write("skip/boss.png.import.json", R"({"atlas": true})");
  TempDir out;
  std::string package = out / "game.tovek";
  // Extra files are path and content pairs packed as given; here they override the project's own
  // project.json.
  TovekPackage_ExtraFiles extra{{"project.json", R"({"name": "preset"})"}};

  LogCapture log;
  // The arguments are the project folder, the output package, the filter, its user data, and the
  // extra files.
  Project_ExportResult result = Project_ExportPackage(project.path(), package, NotSkipped, nullptr, &extra);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.packed, 1);
  EXPECT_EQ(result.pages, 1);
  EXPECT_EQ(log.Count(LogLevel::Info, "1 texture(s) packed into 1 atlas page(s)"), 1);

  auto opened = TovekPackage_Open(package);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(TovekPackage_HasFile(opened.get(), "atlas/page_0.png"));
  EXPECT_TRUE(TovekPackage_HasFile(opened.get(), "art/hero.png"));
  EXPECT_FALSE(TovekPackage_HasFile(opened.get(), "skip/boss.png"));
  std::string text;
  ASSERT_TRUE(TovekPackage_ReadFile(opened.get(), "atlas/atlas.json", &text));
  // The index read back from atlas/atlas.json is keyed by each image's project path.
  Atlas_Index index;
  ASSERT_TRUE(Atlas_Parse(&index, text));
  EXPECT_EQ(index.entries.size(), 1u);
  EXPECT_TRUE(index.entries.count("art/hero.png"));
  ASSERT_TRUE(TovekPackage_ReadFile(opened.get(), "project.json", &text));
  EXPECT_EQ(text, R"({"name": "preset"})");
}

// The editor's own files stay out of a package: the project's plugins (an
// image of theirs marked for the atlas too), the language-server set-up and
// the editor's settings; game files with like names go in.
TEST(ProjectExportPackage, EditorOnlyFilesStayOut) {
  SetTraceLogLevel(LOG_WARNING);
  TempDir project;
  project.Write("project.json", R"({"name": "on disk"})");
  project.Write("scripts/gem.lua", "return {}");
  project.Write("scripts/plugins/helper.lua", "return {}");
  project.Write("plugins.lua", "return {}");
  project.Write("plugins/gem_counter/main.lua", "return {}");
  project.Write("plugins/gem_counter/plugin.json", R"({"name": "Gem counter"})");
  WriteImage(project, "plugins/gem_counter/icon.png", 4, 4);
  project.Write("plugins/gem_counter/icon.png.import.json", R"({"atlas": true})");
  project.Write(".luarc.json", "{}");
  project.Write(".tovek/definitions/engine_api.lua", "---@meta");
  project.Write(".editor_settings.ini", "[general]");
  TempDir out;
  const std::string package = out / "game.tovek";
  // The filter and the extra files are left out, so every project file is offered and only the
  // editor-only rule removes any.
  const Project_ExportResult result = Project_ExportPackage(project.path(), package);
  ASSERT_TRUE(result.ok);
  // The one image marked for the atlas sits under plugins/, which is left out, so nothing is
  // packed and no atlas page is written.
  EXPECT_EQ(result.packed, 0);
  auto opened = TovekPackage_Open(package);
  ASSERT_TRUE(opened);
  // Only the top-level plugins folder is editor-only: scripts/plugins/ and a file named
  // plugins.lua still go in.
  for (const char* kept : {"project.json", "scripts/gem.lua", "scripts/plugins/helper.lua", "plugins.lua"})
    EXPECT_TRUE(TovekPackage_HasFile(opened.get(), kept)) << kept;
  for (const char* left : {"plugins/gem_counter/main.lua", "plugins/gem_counter/plugin.json",
                           "plugins/gem_counter/icon.png", "atlas/page_0.png", ".luarc.json",
                           ".tovek/definitions/engine_api.lua", ".editor_settings.ini"})
    EXPECT_FALSE(TovekPackage_HasFile(opened.get(), left)) << left;
  // The rule matches the folder name itself, but not a longer name such as "pluginsx" that starts
  // the same way.
  EXPECT_TRUE(Project_IsEditorOnly("plugins"));
  EXPECT_FALSE(Project_IsEditorOnly("pluginsx/a.lua"));
}
