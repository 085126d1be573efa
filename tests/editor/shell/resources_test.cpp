/*
 * Tests how the editor finds its resource folder and copies resource trees. resources_is_checkout
 * checks two source markers. Resources_Find picks a folder in this order: a folder passed in from
 * outside, then a checkout found near the executable, then a bundle's Resources folder, then the
 * executable's own folder. Resource_Path joins parts onto the global editorResources.
 * resources_copy_tree merges one tree into another. Every test builds its files inside a TempDir,
 * and ScopedChdir sets the working directory for the tests whose result depends on it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "editor/shell/resources.h"
#include "tests/engine/project_test_support.h"

namespace {

// A source checkout's markers under `root`.
void make_checkout(const TempDir& dir, const std::string& root) {
  // Writes both markers a checkout needs: the editor's main source file and an engine folder. The
  // first test checks each one on its own.
  dir.Write(root + "/editor/shell/main.cpp", "int main() {}\n");
  std::filesystem::create_directories(dir / (root + "/engine"));
}

}  // namespace

// There are four roots. Only "full" has both markers. "no_engine" lacks the folder, and
// "main_is_folder" has main.cpp as a directory, so the marker must be a file and not just any
// path. A root that does not exist is not a checkout.
TEST(EditorResources, CheckoutNeedsTheEditorMainSourceAndTheEngineFolder) {
  TempDir dir;
  make_checkout(dir, "full");
  dir.Write("no_engine/editor/shell/main.cpp", "");
  std::filesystem::create_directories(dir / "main_is_folder/editor/shell/main.cpp");
  std::filesystem::create_directories(dir / "main_is_folder/engine");
  EXPECT_TRUE(resources_is_checkout(dir / "full"));
  EXPECT_FALSE(resources_is_checkout(dir / "no_engine"));
  EXPECT_FALSE(resources_is_checkout(dir / "main_is_folder"));
  EXPECT_FALSE(resources_is_checkout(dir / "missing"));
}

TEST(EditorResources, TheEnvironmentFolderWinsAndIsMadeAbsolute) {
  TempDir dir;
  make_checkout(dir, "repo");
  dir.Write("elsewhere/bin/tovek_editor", "");
  ScopedChdir cwd(dir.path());
  // The second argument wins even though the executable lies elsewhere. "repo/./" is relative to
  // the working directory, so it becomes cwd + "/repo" with the trailing "./" dropped, and it
  // counts as a checkout because repo has both markers.
  Editor_Resources found = Resources_Find(dir / "elsewhere/bin/tovek_editor", "repo/./");
  EXPECT_EQ(found.dir, std::filesystem::current_path().string() + "/repo");
  EXPECT_TRUE(found.checkout);
  // "res" does not exist, yet it is still taken as given, made absolute, and not a checkout. The
  // executable sitting inside repo does not override it.
  found = Resources_Find(dir / "repo/build/bin/tovek_editor", "res");
  EXPECT_EQ(found.dir, std::filesystem::current_path().string() + "/res");
  EXPECT_FALSE(found.checkout);
}

TEST(EditorResources, TheExecutablesFolderChainIsSearchedButNotTheWorkingDirectory) {
  TempDir dir;
  make_checkout(dir, "repo");
  make_checkout(dir, "other");
  // Expected folders are built from the resolved temp root, so the comparisons hold when the temp
  // path goes through links.
  std::string root = std::filesystem::canonical(dir.path()).string();
  struct Case {
    const char* exe;
    std::string folder;
    bool checkout;
  } cases[] = {
      {"repo/tovek_editor", root + "/repo", true},
      {"repo/build/tovek_editor", root + "/repo", true},
      {"repo/build/editor/tovek_editor", root + "/repo", true},
      {"repo/build/editor/deep/tovek_editor", root + "/repo/build/editor/deep", false},
      {"install/bin/tovek_editor", root + "/install/bin", false},
  };
  // Started inside another checkout: that folder's files are never used.
  ScopedChdir cwd(dir / "other");
  for (const Case& c : cases) {
    // Only the executable's folder is created, never the executable file. The cases show the
    // search covers the executable's folder and at most two parents. repo/build/editor is two
    // levels up from repo and finds it, but deep is three levels and falls back to its own folder.
    std::filesystem::create_directories(std::filesystem::path(root + "/" + c.exe).parent_path());
    Editor_Resources found = Resources_Find(root + "/" + c.exe, nullptr);
    EXPECT_EQ(found.dir, c.folder) << c.exe;
    EXPECT_EQ(found.checkout, c.checkout) << c.exe;
  }
  // A relative executable path counts from the working directory.
  Editor_Resources relative = Resources_Find("../repo/build/tovek_editor", nullptr);
  EXPECT_EQ(relative.dir, root + "/repo");
}

TEST(EditorResources, ABundlesResourcesFolderIsUsedBesideTheExecutable) {
  TempDir dir;
  std::string root = std::filesystem::canonical(dir.path()).string();
  std::filesystem::create_directories(dir / "Tovek.app/Contents/MacOS");
  std::filesystem::create_directories(dir / "Tovek.app/Contents/Resources");
  // An empty folder argument counts as none. The executable sits in Contents/MacOS, so its sibling
  // Contents/Resources is used instead of the executable's own folder.
  Editor_Resources found = Resources_Find(root + "/Tovek.app/Contents/MacOS/tovek_editor", "");
  EXPECT_EQ(found.dir, root + "/Tovek.app/Contents/Resources");
  EXPECT_FALSE(found.checkout);
}

TEST(EditorResources, ResourcePathJoinsTheFolderAndTheParts) {
  // Resource_Path reads the global editorResources, so the test saves it and restores it at the
  // end.
  Editor_Resources saved = editorResources;
  editorResources = {"/opt/tovek", false};
  EXPECT_EQ(Resource_Path({"templates", "demo_project"}), "/opt/tovek/templates/demo_project");
  // A part that ends in a slash does not produce a doubled separator.
  EXPECT_EQ(Resource_Path({"fonts/", "OpenSans-Regular.ttf"}), "/opt/tovek/fonts/OpenSans-Regular.ttf");
  // With no parts the result is the folder itself.
  EXPECT_EQ(Resource_Path({}), "/opt/tovek");
  editorResources = saved;
}

// The source holds a hidden file, a nested tree and a directory symlink. The target already has
// one file that gets replaced and one that must survive the copy.
TEST(EditorResources, CopyingATreeReplacesFilesAndKeepsTheTargetsOthers) {
  TempDir dir;
  dir.Write("src/project.json", "{\"name\": \"demo\"}");
  dir.Write("src/.hidden", "h");
  dir.Write("src/scenes/main.scene.json", "{}");
  dir.Write("src/scenes/deep/a.txt", "a");
  std::filesystem::create_directory_symlink(dir / "src/scenes/deep", dir / "src/linked");
  dir.Write("dst/project.json", "old");
  dir.Write("dst/keep.txt", "mine");
  ASSERT_TRUE(resources_copy_tree(dir / "src", dir / "dst"));
  EXPECT_EQ(ReadText(dir / "dst/project.json"), "{\"name\": \"demo\"}");
  EXPECT_EQ(ReadText(dir / "dst/keep.txt"), "mine");
  EXPECT_EQ(ReadText(dir / "dst/.hidden"), "h");
  EXPECT_EQ(ReadText(dir / "dst/scenes/deep/a.txt"), "a");
  EXPECT_EQ(ReadText(dir / "dst/linked/a.txt"), "a");
  // The symlinked folder arrives as a real directory holding copies of its files, not as a link.
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "dst/linked"));
  // A fresh target gets its missing parents.
  EXPECT_TRUE(resources_copy_tree(dir / "src/scenes", dir / "new/a/b"));
  EXPECT_EQ(ReadText(dir / "new/a/b/main.scene.json"), "{}");
}

TEST(EditorResources, CopyingFailsOnAMissingSourceOrAnUnwritableTarget) {
  TempDir dir;
  dir.Write("src/a.txt", "a");
  dir.Write("file", "x");
  // There are three failures: a missing source, a target that is a regular file, and a target
  // below a regular file. The existing file must come through unchanged.
  EXPECT_FALSE(resources_copy_tree(dir / "missing", dir / "dst"));
  EXPECT_FALSE(resources_copy_tree(dir / "src", dir / "file"));
  EXPECT_FALSE(resources_copy_tree(dir / "src", dir / "file/below"));
  EXPECT_EQ(ReadText(dir / "file"), "x");
}
