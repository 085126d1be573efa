/*
 * Lists every regular file under a folder by taking folders off a queue in order and adding each
 * subfolder to its end. It also keeps the process arguments in one function-local static list,
 * which osx_init fills and osx_args reads.
 */
#include "engine/osx/osx.h"

#include <dirent.h>
#include <sys/stat.h>

#include <deque>

std::vector<std::string> walk_files(const std::string& folder) {
  std::vector<std::string> files;
  std::deque<std::string> pending{folder};
  while (!pending.empty()) {
    std::string dir = pending.front();
    pending.pop_front();
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string path = dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
      struct stat st;
      // lstat reports a link itself rather than its target, so a link to a file or to a folder is
      // neither listed nor entered.
      if (lstat(path.c_str(), &st) != 0) continue;
      if (S_ISREG(st.st_mode)) files.push_back(path);
      else if (S_ISDIR(st.st_mode)) pending.push_back(path);
    }
    closedir(d);
  }
  return files;
}

namespace {
std::vector<std::string>& args() {
  static std::vector<std::string> list;
  return list;
}
}  // namespace

void osx_init(int argc, char** argv) {
  args().assign(argv, argv + argc);
}

const std::vector<std::string>& osx_args() { return args(); }
