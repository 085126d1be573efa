/*
 * Tests path string helpers and file helpers built on POSIX calls. Path_Clean, Path_Join, Path_Dir
 * and Path_Base are checked as pure string functions against tables of cases. File_ReadAll is
 * checked into both a string and a byte vector, including the errno it leaves, and File_ReadUpTo
 * is checked on pipes. Existence and modification-time queries, and containment that follows
 * symbolic links, are also covered. The atomic writers go through a sibling named path + ".tmp". A
 * folder or a link put at that name shows how they fail, or how they avoid writing through it.
 * Fixture tests each use their own TempDir.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/osx/files.h"
#include "tests/engine/project_test_support.h"

namespace {

TEST(Paths, CleanTable) {
  struct Case {
    const char* path;
    const char* clean;
  };
  // Repeated slashes and "." are dropped, and ".." removes the element before it. A relative path
  // keeps any ".." it cannot cancel ("a/b/../../.." gives ".."). At the root, ".." is dropped
  // ("/../x" gives "/x"). An empty result becomes ".".
  const Case cases[] = {
      {"", "."},          {"a//b/./c/", "a/b/c"}, {"a/b/../../..", ".."}, {"/../x", "/x"},
      {"/", "/"},         {"./", "."},           {"../a/../..", "../.."}, {"a/..", "."},
      {"//x//", "/x"},    {"x/y/../z", "x/z"},
  };
  for (const Case& c : cases) EXPECT_EQ(Path_Clean(c.path), c.clean) << c.path;
}

TEST(Paths, JoinTable) {
  struct Case {
    const char* dir;
    const char* path;
    const char* joined;
  };
  // The joined result is cleaned: "game" + "../../a" is "game/../../a", where the first ".."
  // cancels "game", leaving "../a". An empty dir or path yields the other part alone, and two
  // empty parts give "" rather than ".".
  const Case cases[] = {
      {"/p/game", "img/a.png", "/p/game/img/a.png"},
      {"/p/game/", "./img//a.png", "/p/game/img/a.png"},
      {"/p/game", "../shared/a.png", "/p/shared/a.png"},
      {"/p", "../../a", "/a"},
      {"game", "../../a", "../a"},
      {"", "img/a.png", "img/a.png"},
      {"/p/game", "", "/p/game"},
      {"", "", ""},
      {".", ".", "."},
      {"/tmp/u/", "crashes", "/tmp/u/crashes"},
      {"", "x", "x"},
      {"/home/me", ".config/app/crashes", "/home/me/.config/app/crashes"},
  };
  for (const Case& c : cases) EXPECT_EQ(Path_Join(c.dir, c.path), c.joined) << c.dir << " + " << c.path;
}

TEST(Paths, DirAndBaseTable) {
  struct Case {
    const char* path;
    const char* dir;
    const char* base;
  };
  // The directory part is cleaned, so "./x/../y.txt" has dir "." A trailing slash gives an empty
  // base.
  const Case cases[] = {
      {"a/b/c.txt", "a/b", "c.txt"}, {"c.txt", ".", "c.txt"},     {"/c.txt", "/", "c.txt"},
      {"a//b/", "a/b", ""},          {"./x/../y.txt", ".", "y.txt"}, {"", ".", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Path_Dir(c.path), c.dir) << c.path;
    EXPECT_EQ(Path_Base(c.path), c.base) << c.path;
  }
}

class FilesTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string Path(const std::string& name) const { return dir / name; }
};

TEST_F(FilesTest, ReadAllTable) {
  // Holds a NUL byte, a CR/LF pair and a byte above 0x7f, so any text conversion or early stop
  // would show.
  const std::string binary("a\0b\r\n\xff", 6);
  const std::string big(200000, 'x');  // more than any one read takes
  dir.Write("text.txt", "hello");
  dir.Write("binary.bin", binary);
  dir.Write("big.txt", big);
  dir.Write("empty.txt", "");
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
  struct Case {
    std::string path;
    bool read;
    std::string text;  // when read
    int error;         // when not
  };
  const Case cases[] = {
      {Path("text.txt"), true, "hello", 0},
      {Path("binary.bin"), true, binary, 0},
      {Path("big.txt"), true, big, 0},
      {Path("empty.txt"), true, "", 0},
      {Path("missing.txt"), false, "", ENOENT},
      {Path("folder"), false, "", EISDIR},
      {"/dev/null", false, "", EINVAL},  // not a regular file
      {"", false, "", ENOENT},
  };
  for (const Case& c : cases) {
    std::string text = "before";
    std::vector<uint8_t> bytes{1, 2, 3};
    // errno is cleared before each case, so the error checked below comes from this read.
    errno = 0;
    EXPECT_EQ(File_ReadAll(c.path, &text), c.read) << c.path;
    if (c.read) {
      EXPECT_EQ(text, c.text) << c.path;
    } else {
      EXPECT_EQ(errno, c.error) << c.path;
      EXPECT_EQ(text, "before") << c.path << ": a failed read leaves the output as it was";
    }
    // The byte-vector overload must behave the same way: it fills the vector on success and leaves
    // {1, 2, 3} alone on failure.
    EXPECT_EQ(File_ReadAll(c.path, &bytes), c.read) << c.path;
    if (c.read) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.text) << c.path;
    } else {
      EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3})) << c.path;
    }
  }
}

TEST(Files, ReadUpToStopsAtTheEndOrTheCount) {
  struct Case {
    std::string written;
    size_t asked;
    int64_t read;
  };
  const Case cases[] = {{"abc", 10, 3}, {"abcdefghij", 4, 4}, {"", 5, 0}, {"xy", 2, 2}};
  for (const Case& c : cases) {
    int fds[2];
    // The writer end is closed after writing, so a read past the written bytes sees end of file
    // instead of blocking.
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], c.written.data(), c.written.size()), (ssize_t)c.written.size());
    close(fds[1]);
    std::string buffer(c.asked, '\0');
    // Returns how many bytes were read, up to the count asked. "abc" with 10 asked gives 3, and an
    // empty pipe gives 0.
    EXPECT_EQ(File_ReadUpTo(fds[0], buffer.data(), c.asked), c.read) << c.written;
    EXPECT_EQ(buffer.substr(0, (size_t)c.read), c.written.substr(0, (size_t)c.read));
    close(fds[0]);
  }
  // A bad descriptor gives -1 with errno set to EBADF.
  EXPECT_EQ(File_ReadUpTo(-1, nullptr, 1), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(FilesTest, AskingTable) {
  dir.Write("file.txt", "x");
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
  // Sets both access and modification time to 1000 seconds and 5 nanoseconds. The expected modTime
  // in nanoseconds is 1000 × 10^9 + 5 = 1000000000005.
  struct timespec times[2] = {{1000, 5}, {1000, 5}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("file.txt").c_str(), times, 0), 0);
  struct Case {
    std::string path;
    bool exists, regular;
    int64_t modTime;  // of a regular file
  };
  const Case cases[] = {
      {Path("file.txt"), true, true, 1000'000'000'005},
      {Path("folder"), true, false, 0},
      {Path("missing"), false, false, 0},
      {"", false, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Path_Exists(c.path), c.exists) << c.path;
    // -7 is a marker: File_IsRegular must leave it alone unless the path is a regular file.
    int64_t modTime = -7;
    EXPECT_EQ(File_IsRegular(c.path, &modTime), c.regular) << c.path;
    EXPECT_EQ(File_IsRegular(c.path), c.regular) << c.path;
    if (c.regular) {
      EXPECT_EQ(modTime, c.modTime) << c.path;
      EXPECT_EQ(File_ModTime(c.path), c.modTime) << c.path;
    } else {
      EXPECT_EQ(modTime, -7) << c.path << ": left alone";
    }
    if (!c.exists) {
      // File_ModTime gives 0 for a path that does not exist.
      EXPECT_EQ(File_ModTime(c.path), 0) << c.path;
    }
  }
}

TEST_F(FilesTest, ResolvingInsideAFolderFollowsLinks) {
  dir.Write("project/levels/a.txt", "x");
  dir.Write("elsewhere/b.txt", "x");
  // "project/out" is a link to a folder outside the project, and "in" is a link to a folder inside
  // it.
  ASSERT_EQ(symlink(Path("elsewhere").c_str(), Path("project/out").c_str()), 0);
  ASSERT_EQ(symlink(Path("project/levels").c_str(), Path("in").c_str()), 0);
  const struct {
    std::string path, folder;
    bool inside;
  } cases[] = {
      {Path("project/levels/a.txt"), Path("project"), true},
      {Path("project/levels/new/c.txt"), Path("project"), true},  // not there yet
      {Path("project"), Path("project"), true},
      {Path("project/out/b.txt"), Path("project"), false},         // a link leading out
      {Path("project/out/new.txt"), Path("project"), false},
      {Path("project/levels/../../elsewhere/b.txt"), Path("project"), false},
      {Path("in/a.txt"), Path("project"), true},                   // a link leading in
      {Path("project/levels/a.txt"), Path("in"), true},            // the folder through a link
      {Path("projectx/a.txt"), Path("project"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(Path_ResolvesInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST_F(FilesTest, AtomicWriteKeepsTheOldFileOnFailure) {
  std::string path = Path("a.scene.json");
  std::string error;
  ASSERT_TRUE(File_WriteAtomic(path, "old", &error)) << error;
  ASSERT_TRUE(File_WriteAtomic(path, "new", &error)) << error;
  std::string text;
  ASSERT_TRUE(File_ReadAll(path, &text));
  EXPECT_EQ(text, "new");
  // The temporary file cannot be made (a folder stands in its place): the
  // write fails with a reason and the old file is untouched.
  ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0755), 0);
  EXPECT_FALSE(File_WriteAtomic(path, "broken", &error));
  EXPECT_NE(error.find("a.scene.json.tmp"), std::string::npos) << error;
  ASSERT_TRUE(File_ReadAll(path, &text));
  EXPECT_EQ(text, "new");
}

// Many files with one flush: each written file is replaced, one that cannot
// be written keeps its old text and gets its reason; no temporary is left.
TEST_F(FilesTest, AtomicWriteOfManyFilesReportsEachFailureAlone) {
  std::string error;
  ASSERT_TRUE(File_WriteAtomic(Path("b.lua"), "old b", &error)) << error;
  ASSERT_TRUE(File_WriteAtomic(Path("c.lua"), "old c", &error)) << error;
  ASSERT_EQ(mkdir((Path("b.lua") + ".tmp").c_str(), 0755), 0);
  std::vector<std::string> errors;
  // Each entry gets an error slot in the same order, and an empty string means that file was
  // written.
  File_WriteAtomicAll({{Path("a.lua"), "new a"}, {Path("b.lua"), "new b"}, {Path("c.lua"), "new c"}}, &errors);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "");
  EXPECT_NE(errors[1].find("b.lua.tmp"), std::string::npos) << errors[1];
  EXPECT_EQ(errors[2], "");
  std::string text;
  ASSERT_TRUE(File_ReadAll(Path("a.lua"), &text));
  EXPECT_EQ(text, "new a");
  ASSERT_TRUE(File_ReadAll(Path("b.lua"), &text));
  EXPECT_EQ(text, "old b");
  ASSERT_TRUE(File_ReadAll(Path("c.lua"), &text));
  EXPECT_EQ(text, "new c");
  // access returning nonzero shows that no temporary file is left beside either written file.
  EXPECT_NE(access((Path("a.lua") + ".tmp").c_str(), F_OK), 0);
  EXPECT_NE(access((Path("c.lua") + ".tmp").c_str(), F_OK), 0);
}

// A link or a hard link standing at the temporary file's name (a cloned
// project may carry one) is replaced, never written through: the file it
// leads to keeps its text, and the write lands where it was asked for.
TEST_F(FilesTest, AtomicWritesNeverWriteThroughWhatStandsAtTheTemporaryName) {
  struct Case {
    const char* name;
    bool hard;
    bool many;
  } cases[] = {{"soft.json", false, false}, {"hard.json", true, false},
               {"soft_all.json", false, true}, {"hard_all.json", true, true}};
  // Covers each combination of a symbolic or hard link at the temporary name with the single-file
  // or many-file writer.
  for (const Case& k : cases) {
    const std::string victim = Path(std::string("victim_") + k.name);
    std::string error, text;
    ASSERT_TRUE(File_WriteAtomic(victim, "precious", &error)) << error;
    const std::string path = Path(k.name);
    if (k.hard) {
      // A hard link shares its data with victim, so writing into it in place would change victim's
      // text.
      ASSERT_EQ(::link(victim.c_str(), (path + ".tmp").c_str()), 0) << k.name;
    } else {
      ASSERT_EQ(::symlink(victim.c_str(), (path + ".tmp").c_str()), 0) << k.name;
    }
    if (k.many) {
      std::vector<std::string> errors;
      File_WriteAtomicAll({{path, "written"}}, &errors);
      EXPECT_EQ(errors[0], "") << k.name;
    } else {
      EXPECT_TRUE(File_WriteAtomic(path, "written", &error)) << k.name << ": " << error;
    }
    ASSERT_TRUE(File_ReadAll(victim, &text)) << k.name;
    EXPECT_EQ(text, "precious") << k.name;
    struct stat st;
    // lstat does not follow links, so S_ISREG shows that the path itself is now a regular file,
    // not a link to one.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << k.name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << k.name;
    ASSERT_TRUE(File_ReadAll(path, &text)) << k.name;
    EXPECT_EQ(text, "written") << k.name;
  }
}

}  // namespace
