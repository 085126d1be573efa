/*
 * Checks project backups: the project file and its level files are copied to a folder named from
 * the project's base name and the clock time, older timed folders are pruned to a limit, a folder
 * outside the project needs confirmation, and an unsaved project is refused. A fixed clock is
 * installed through Ldtk_Doc_SetBackupClock, so folder names can be predicted and advanced by
 * changing one integer. BackupProject builds the project tree in a temporary directory and removes
 * the clock again in its destructor, so later tests see the default clock.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_backup.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Reads the time through the user pointer, so raising BackupProject::now between backups moves the
// clock.
int64_t FixedClock(void* user) { return *static_cast<int64_t*>(user); }

// 2024-03-05 07:08:09 UTC.
constexpr int64_t MARCH_5 = 1709622489;

// Members initialise in declaration order, and path is built from dir, so dir must stay declared
// first.
struct BackupProject {
  fs::path dir = Test_TempDir("ldtk_backup_");
  int64_t now = MARCH_5;
  std::string path = (dir / "game/world.ldtk").string();
  explicit BackupProject(const std::string& root) {
    WriteText(path, root);
    // The level folder is named after the project file's stem; besides one level file it holds a
    // non-level file and a nested level file, so the tests can see which ones are copied.
    WriteText((dir / "game/world/A.ldtkl").string(), "{}");
    WriteText((dir / "game/world/notes.txt").string(), "x");
    WriteText((dir / "game/world/sub/B.ldtkl").string(), "{}");
    // now lives as long as this object, and the destructor removes the clock before the object
    // goes away.
    Ldtk_Doc_SetBackupClock(&FixedClock, &now);
  }
  ~BackupProject() {
    Ldtk_Doc_SetBackupClock(nullptr, nullptr);
    fs::remove_all(dir);
  }
  std::string Backup(const LdtkTestDoc& doc, bool confirmed = false) { return Ldtk_Doc_Backup(doc.doc, confirmed); }
};

TEST(LdtkDocBackup, CopiesTheProjectAndItsLevelFilesIntoATimedFolder) {
  BackupProject p(R"({"iid": "a1b2"})");
  LdtkTestDoc doc(Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource()));
  const std::string folder = p.Backup(doc);
  // The folder lies under the level folder's backups directory, and its name is the iid, an
  // underscore, then the clock's date and time joined by hyphens and an underscore.
  EXPECT_EQ(folder, (p.dir / "game/world/backups/a1b2_2024-03-05_07-08-09").string());
  EXPECT_EQ(ReadText(folder + "/world.ldtk"), R"({"iid": "a1b2"})");
  EXPECT_TRUE(fs::exists(folder + "/world/A.ldtkl"));
  // Only level files lying directly in the level folder are copied; other files and subfolders are
  // left out.
  EXPECT_FALSE(fs::exists(folder + "/world/notes.txt"));
  EXPECT_FALSE(fs::exists(folder + "/world/sub"));
  // A project without its level folder backs up the project file alone.
  fs::remove_all(p.dir / "game/world");
  // One second later gives the second backup a different folder name.
  p.now += 1;
  const std::string second = p.Backup(doc);
  EXPECT_TRUE(fs::exists(second + "/world.ldtk"));
  EXPECT_FALSE(fs::exists(second + "/world"));
}

TEST(LdtkDocBackup, PrunesOnlyThisProjectsTimedFolders) {
  BackupProject p(R"({"iid": "a1b2", "backupLimit": 3})");
  const fs::path backups = p.dir / "game/world/backups";
  // Three timed folders of this project, plus one of another iid and two names that do not fit the
  // timed pattern.
  for (const char* name : {"a1b2_2020-01-01_00-00-00", "a1b2_2021-01-01_00-00-00", "a1b2_2022-01-01_00-00-00",
                           "ffff_2019-01-01_00-00-00", "a1b2_notes", "a1b2_2000-01-01_00-00-00_extra"}) {
    fs::create_directories(backups / name);
  }
  LdtkTestDoc doc(Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource()));
  // With a limit of 3 the new folder makes four timed ones, and the oldest by name is removed; the
  // others are never counted.
  ASSERT_FALSE(p.Backup(doc).empty());
  EXPECT_FALSE(fs::exists(backups / "a1b2_2020-01-01_00-00-00"));
  for (const char* kept : {"a1b2_2021-01-01_00-00-00", "a1b2_2022-01-01_00-00-00", "a1b2_2024-03-05_07-08-09",
                           "ffff_2019-01-01_00-00-00", "a1b2_notes", "a1b2_2000-01-01_00-00-00_extra"}) {
    EXPECT_TRUE(fs::exists(backups / kept)) << kept;
  }
  // With a limit of 0 the new backup is still kept while older timed folders are removed.
  LdtkJson_SetInt(doc->root, "backupLimit", 0, doc.allocator());
  // Sixty seconds later only the minute part of the folder name changes.
  p.now += 60;
  ASSERT_FALSE(p.Backup(doc).empty());
  EXPECT_FALSE(fs::exists(backups / "a1b2_2022-01-01_00-00-00"));
  EXPECT_TRUE(fs::exists(backups / "a1b2_2024-03-05_07-09-09"));
}

TEST(LdtkDocBackup, BaseNamesAreReducedToIidCharacters) {
  const struct {
    const char* root;
    const char* base;
  } cases[] = {{"{}", "backup"}, {R"({"iid": "../x"})", "backup"}, {R"({"iid": "AB-c1/.."})", "-c1"}, {R"({"iid": ""})", "backup"}};
  for (const auto& c : cases) {
    LdtkTestDoc doc(c.root);
    EXPECT_EQ(ldtk_backup_base(doc.doc), c.base) << c.root;
  }
}

TEST(LdtkDocBackup, AFolderOutsideTheProjectNeedsConfirmation) {
  // The relative path is taken from the project's folder, so "../bk" names a folder beside it.
  BackupProject p(R"({"iid": "a1b2", "backupRelPath": "../bk"})");
  LdtkTestDoc doc(Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource()));
  EXPECT_FALSE(Ldtk_Doc_BackupDirInside(doc.doc));
  std::string error;
  // Without confirmation the result is empty, error holds the reason and nothing is created.
  EXPECT_EQ(Ldtk_Doc_Backup(doc.doc, false, &error), "");
  EXPECT_NE(error.find("outside the project folder"), std::string::npos);
  EXPECT_FALSE(fs::exists(p.dir / "bk"));
  // Once confirmed, the backup goes to the outside folder, directly under Ldtk_Doc_BackupDir.
  const std::string folder = p.Backup(doc, true);
  EXPECT_EQ(fs::path(folder).parent_path(), fs::path(Ldtk_Doc_BackupDir(doc.doc)));
  EXPECT_TRUE(fs::exists(p.dir / "bk/a1b2_2024-03-05_07-08-09/world.ldtk"));
  // A path below the project counts as inside even though this document was never loaded from
  // disk.
  LdtkTestDoc inside(R"({"backupRelPath": "saves/bk"})");
  EXPECT_TRUE(Ldtk_Doc_BackupDirInside(inside.doc));
}

TEST(LdtkDocBackup, AProjectNeverSavedIsNotBackedUp) {
  // The project file does not exist, so even a confirmed backup returns an empty path.
  LdtkTestDoc doc("{}", "/nonexistent/world.ldtk");
  EXPECT_EQ(Ldtk_Doc_Backup(doc.doc, true), "");
}

}  // namespace
