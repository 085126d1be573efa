#include "engine/script/script_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t nl = text.find('\n', at);
    out.emplace_back(text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
    if (nl == std::string_view::npos) return out;
    at = nl + 1;
  }
}

TEST(ScriptText, ClassNameFromTheLastReturnLine) {
  struct Row {
    const char* text;
    const char* want;
  };
  const Row rows[] = {
      {"local Player = {}\nreturn Player\n", "Player"},
      {"local Player = {}\r\nreturn Player \r\n\r\n", "Player"},
      {"local M = {}\nfunction M.f()\n  return x\nend\nreturn M", "M"},
      {"return Old\nlocal x = 1\n  return  Enemy_2  \n", "Enemy_2"},
      {"return {\n  a = 1,\n}\n", ""},
      {"return Player.new()\n", ""},
      {"return\n", ""},
      {"local x = 1\n", ""},
      {"", ""},
      // A later "return {" ends the search: the last return line decides.
      {"return Player\nreturn {}\n", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(Script_ClassName(r.text), r.want) << r.text;
}

TEST(ScriptText, FindMethodRanges) {
  struct Row {
    const char* text;
    const char* klass;
    const char* method;
    bool found;
    int64_t first, last;
    bool empty;
  };
  const Row rows[] = {
      {"local Player = {}\nfunction Player.jump (dt)\n  self.y = 1\nend\nreturn Player", "Player", "jump", true, 1, 3, false},
      {"function Player:on_hit(_, source)\n    -- todo\n\nend\n", "Player", "on_hit", true, 0, 3, true},
      {"function Player:one() end\nreturn Player", "Player", "one", true, 0, 0, true},
      // Nested blocks and loops do not end the method early; until closes repeat.
      {"function P:update(dt)\n  if a then\n    for i = 1, 3 do\n      x()\n    end\n  elseif b then\n  end\n"
       "  repeat\n    y()\n  until done\n  while c do end\nend\nfunction P:other()\nend",
       "P", "update", true, 0, 11, false},
      // Keywords in strings and comments do not count.
      {"function P:f()\n  local s = \"end\" -- end\n  --[[ end\n  end ]]\nend\n", "P", "f", true, 0, 4, false},
      // A method of another class, or a prefix of a longer name, is not it.
      {"function Enemy:jump()\nend\nfunction Player:jumped()\nend\n", "Player", "jump", false, 0, 0, false},
      // An unclosed method runs to the last line.
      {"function P:g()\n  if x then\n", "P", "g", true, 0, 2, false},
  };
  for (const Row& r : rows) {
    const std::vector<std::string> lines = lines_of(r.text);
    const Script_Method m = Script_FindMethod(lines, r.klass, r.method);
    EXPECT_EQ(m.found, r.found) << r.text;
    if (!r.found || !m.found) continue;
    EXPECT_EQ(m.first, r.first) << r.text;
    EXPECT_EQ(m.last, r.last) << r.text;
    EXPECT_EQ(m.emptyBody, r.empty) << r.text;
  }
}

}  // namespace
