#pragma once
// File access of the game: the open project folder or package.

#include <string>

struct AssetManager {
  std::string projectDir;
};
