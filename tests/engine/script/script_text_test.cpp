// A script's class from its return line, and a method's lines found by its
// header and the Lua block keywords after it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

// Names that are not Lua names are written and found as string keys.
TEST(ScriptText, MethodsKeyedByStringAreWrittenAndFound) {
  struct Case {
    const char* method;
    const char* header;
  };
  const Case cases[] = {
      {"on_enter_idle", "function Brain:on_enter_idle(previous)"},
      {"on_enter_hero-run", "Brain[\"on_enter_hero-run\"] = function(self, previous)"},
      {"on_enter_hero run", "Brain[\"on_enter_hero run\"] = function(self, previous)"},
      {"say \"hi\"\\", "Brain[\"say \\\"hi\\\"\\\\\"] = function(self, previous)"},
      {"end", "Brain[\"end\"] = function(self, previous)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(Script_MethodHeader("Brain", c.method, "previous"), c.header);
    const std::vector<std::string> lines = {"local Brain = {}", c.header, "  if x then y() end", "end",
                                            "return Brain"};
    const Script_Method m = Script_FindMethod(lines, "Brain", c.method);
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.first, 1);
    EXPECT_EQ(m.last, 3);
  }
  EXPECT_EQ(Script_MethodHeader("Brain", "x-y", ""), "Brain[\"x-y\"] = function(self)");
  const std::vector<std::string> lines = {"Brain [ 'on_exit_a b' ] = function (self)", "end",
                                          "Brain[\"on_exit_a\"] = 3"};
  EXPECT_TRUE(Script_FindMethod(lines, "Brain", "on_exit_a b").found);
  EXPECT_FALSE(Script_FindMethod(lines, "Brain", "on_exit_a").found);
  EXPECT_FALSE(Script_FindMethod(lines, "Other", "on_exit_a b").found);
}

// The method list is read again only when the file's modification time moves.
TEST(ScriptText, MethodListIsReadAgainOnlyWhenTheFileChanges) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "tovek_script_text_methods.lua";
  auto write = [&](const char* text) {
    std::ofstream(file, std::ios::binary) << text;
  };
  write("local P = {}\r\n  function P:jump(h)\nfunction P.reset()\nfunction spawn()\nfunction P:()\nreturn P\n");
  const std::filesystem::file_time_type stamp = std::filesystem::last_write_time(file);
  EXPECT_EQ(Script_ListMethodsInFile(file.string()), (std::vector<std::string>{"jump", "reset"}));
  write("function P:other()\n");
  std::filesystem::last_write_time(file, stamp);  // same time: the list kept
  EXPECT_EQ(Script_ListMethodsInFile(file.string()), (std::vector<std::string>{"jump", "reset"}));
  std::filesystem::last_write_time(file, stamp + std::chrono::seconds(2));
  EXPECT_EQ(Script_ListMethodsInFile(file.string()), (std::vector<std::string>{"other"}));
  std::filesystem::remove(file);
  EXPECT_TRUE(Script_ListMethodsInFile(file.string()).empty());
}

// Same code whatever lines the functions stand on; a changed string, a line
// taken into a comment or into a long string is other code.
TEST(ScriptText, SameCodeLooksPastLinesButNotPastWhatRuns) {
  const char* base = "local function f(a)\n  return a + 1\nend\nlocal s = [[x\ny]]\nreturn f(2), s\n";
  EXPECT_TRUE(Script_SameCode(base, "local function f(a) return a + 1 end\nlocal s = [[x\ny]] return f(2), s"));
  EXPECT_TRUE(Script_SameCode(base, "\n\nlocal function f(a)\n\n  return a + 1\nend\nlocal s = [[x\ny]]\nreturn f(2), s\n"));
  EXPECT_FALSE(Script_SameCode(base, "local function f(a)\n  return a + 1\nend\nlocal s = [[x y]]\nreturn f(2), s\n"));
  EXPECT_FALSE(Script_SameCode("local a = 1 -- one\nlocal b = 2\nreturn a, b\n", "local a = 1 -- one local b = 2\nreturn a, b\n"));
  EXPECT_FALSE(Script_SameCode(base, "local function f(a"));
}

// A rename keeps the code when only the name changed: a local's new name
// must not take another variable's place, a global's or field's name is the
// only constant that changes.
TEST(ScriptText, SameCodeRenamedReadsTheOldNameAsTheNew) {
  const char* text = "local value = 1\nlocal other = 2\nt.value = value\nreturn value, other, g\n";
  EXPECT_TRUE(Script_SameCodeRenamed(text, "local speed = 1\nlocal other = 2\nt.value = speed\nreturn speed, other, g\n",
                                     "value", "speed"));
  EXPECT_TRUE(Script_SameCodeRenamed(text, "local value = 1\nlocal other = 2\nt.speed = value\nreturn value, other, g\n",
                                     "value", "speed"));
  // The local now stands where "other" stood, or reads the global g.
  EXPECT_FALSE(Script_SameCodeRenamed(text, "local other = 1\nlocal other = 2\nt.value = other\nreturn other, other, g\n",
                                      "value", "other"));
  EXPECT_FALSE(Script_SameCodeRenamed(text, "local g = 1\nlocal other = 2\nt.value = g\nreturn g, other, g\n", "value", "g"));
  EXPECT_FALSE(Script_SameCodeRenamed(text, "local value = 1\nlocal other = 2\nt.speed = value\nreturn value, other, g\n",
                                      "value", "other"));
}

}  // namespace
