// The package an exported game plays when the player is started without
// "--project": the game.tovek beside it, or in its bundle's resources.

#include <gtest/gtest.h>

#include <filesystem>

#include "player/player.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

TEST(PlayerBeside, FindsThePackageBesideTheExecutableOrInItsBundle) {
  const fs::path dir = Test_TempDir("tovek_beside_");
  const std::string usrBin = (dir / "AppDir/usr/bin").string();
  WriteText(usrBin + "/game.tovek", "TVK1");
  EXPECT_EQ(Player_BesideProject(usrBin + "/GAME"), usrBin + "/game.tovek");

  const std::string contents = (dir / "GAME.app/Contents").string();
  WriteText(contents + "/Resources/game.tovek", "TVK1");
  fs::create_directories(contents + "/MacOS");
  EXPECT_EQ(Player_BesideProject(contents + "/MacOS/GAME"), contents + "/MacOS/../Resources/game.tovek");

  fs::create_directories(dir / "folder/game.tovek");  // a folder is no package
  EXPECT_EQ(Player_BesideProject((dir / "folder/runner").string()), "");
  EXPECT_EQ(Player_BesideProject((dir / "nothing/runner").string()), "");
  fs::remove_all(dir);
}

TEST(PlayerBeside, WithoutProjectOrPackageTheCommandLineIsRefused) {
  // The test program has no game.tovek beside it.
  char program[] = "player_tests";
  char hidden[] = "--hidden";
  char* argv[] = {program, hidden};
  Player_Options options;
  std::string error;
  EXPECT_FALSE(Player_ParseArgs(2, argv, &options, &error));
  EXPECT_EQ(error, "no project given (--project <folder or .tovek file>), and no game.tovek beside the player");
}

// The editor hands the game's window its place and size.
TEST(PlayerWindowPlace, TheWindowArgumentIsReadOrRefused) {
  char program[] = "player_tests", project[] = "--project", folder[] = "game", beside[] = "--window";
  char good[] = "10,-20,800,600", bad[] = "10,20,800";
  Player_Options options;
  std::string error;
  char* argv[] = {program, project, folder, beside, good};
  ASSERT_TRUE(Player_ParseArgs(5, argv, &options, &error)) << error;
  EXPECT_TRUE(options.window);
  EXPECT_EQ(options.windowRect, (Player_Rect{10, -20, 800, 600}));
  Player_Options refused;
  char* argvBad[] = {program, project, folder, beside, bad};
  EXPECT_FALSE(Player_ParseArgs(5, argvBad, &refused, &error));
  EXPECT_EQ(error, "--window needs x,y,width,height (got \"10,20,800\")");
}
