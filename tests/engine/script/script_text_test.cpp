// A script's class from its return line, and a method's lines found by its
// header and the Lua block keywords after it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/script_text.h"

namespace {

TEST(ScriptText, ClassNameIsTheLastReturnLineWhenItIsAName) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"local Player = {}\nreturn Player\n", "Player"},
      {"local P = {}\nreturn P\r\n\n", "P"},
      {"local M = {}\nfunction M.f() return 1 end\n  return   Mod_2  \n", "Mod_2"},
      {"return {\n  speed = 1,\n}\n", ""},
      {"local x = 1\n", ""},
      {"return\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Script_ClassName(c.text), c.expected) << c.text;
}

TEST(ScriptText, MethodEndsWhereItsBlocksClose) {
  const std::vector<std::string> lines = {
      "local Brain = {}",                     // 0
      "function Brain:on_enter_idle(prev)",   // 1
      "  if prev then",                       // 2
      "    print(\"end\") -- end",            // 3
      "  end",                                // 4
      "end",                                  // 5
      "function Brain.quiet ()",              // 6
      "  -- nothing yet",                     // 7
      "",                                     // 8
      "end",                                  // 9
      "return Brain",                         // 10
  };
  Script_Method m = Script_FindMethod(lines, "Brain", "on_enter_idle");
  ASSERT_TRUE(m.found);
  EXPECT_EQ(m.first, 1);
  EXPECT_EQ(m.last, 5);
  EXPECT_FALSE(m.emptyBody);
  m = Script_FindMethod(lines, "Brain", "quiet");
  ASSERT_TRUE(m.found);
  EXPECT_EQ(m.first, 6);
  EXPECT_EQ(m.last, 9);
  EXPECT_TRUE(m.emptyBody);
  EXPECT_FALSE(Script_FindMethod(lines, "Brain", "on_enter").found);  // a prefix of a name is not it
  EXPECT_FALSE(Script_FindMethod(lines, "Other", "quiet").found);
}

}  // namespace
