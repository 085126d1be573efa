#pragma once
// Operating-system utilities of the engine.

#include <string>
#include <vector>

// Full paths of every regular file below a folder, breadth first: the files
// of a folder come before those of its subfolders. Errors are skipped.
std::vector<std::string> walk_files(const std::string& folder);

// Keeps the process argument list (run once at start-up).
void osx_init(int argc, char** argv);
const std::vector<std::string>& osx_args();
