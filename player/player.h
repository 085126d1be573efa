#pragma once

#include <string>

struct Player_Options {
  std::string project;
  std::string scene;
  std::string userData;
  bool hidden = false;
  bool editorLink = false;
};

// Reads the command line; false with `error` set when it cannot be used.
bool Player_ParseArgs(int argc, char** argv, Player_Options* out, std::string* error);
// The whole player run; its result is the exit status.
int Player_Main(int argc, char** argv);
