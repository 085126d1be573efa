// Matching a file by a path written relative to some folder.

#include <gtest/gtest.h>

#include "lib/text/path_match.h"

namespace {

// A suffix matches only at a path component boundary: the whole path, or the part after a "/". A
// leading "/" in the suffix is allowed, spaces are ordinary characters, and an empty suffix never
// matches, not even an empty path.
TEST(PathMatch, EndsWithPathTable) {
  struct Case {
    const char* path;
    const char* suffix;
    bool match;
  };
  const Case cases[] = {
      {"/p/game/scripts/a.lua", "scripts/a.lua", true},
      {"/p/game/scripts/a.lua", "a.lua", true},
      {"a.lua", "a.lua", true},
      {"/p/game/scripts/a.lua", "/p/game/scripts/a.lua", true},
      {"/p/game/scripts/a.lua", "game/scripts/a.lua", true},
      {"/x/s/a.lua", "/s/a.lua", true},
      {"/p/my script.lua", "my script.lua", true},
      {"/p/game/scripts/data.lua", "a.lua", false},
      {"/p/game/myscripts/a.lua", "scripts/a.lua", false},
      {"a.lua", "scripts/a.lua", false},
      {"/p/a.lua.bak", "a.lua", false},
      {"/p/a.lua", "", false},
      {"", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Path_EndsWithPath(c.path, c.suffix), c.match) << c.path << " / " << c.suffix;
}

}  // namespace
