// The reference windows' manuals cut into sections, the API card from a stub
// text, the section chosen for a symbol, and the Markdown blocks they draw.

#include "editor/dialogs/script_reference.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "editor/code/lua_project_stub.h"
#include "editor/dialogs/markdown_view.h"
#include "editor/dialogs/script_manual.h"
#include "engine/lua54/script_api.h"

namespace {

// Headings outside fences start sections; text before the first heading gets the given title; "#"
// inside a fence stays body text; the "\r" is dropped from a heading, backticks stay in its title,
// and section text has no trailing newline.
TEST(ReferenceSections, HeadingsOutsideFencesStartSections) {
  const auto s = reference_sections("intro line\n# Top\nbody\n```\n# not a heading\n```\n### `Deep`\r\nx", "Introduction");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].title, "Introduction");
  EXPECT_EQ(s[0].text, "intro line");
  EXPECT_EQ(s[1].title, "Top");
  EXPECT_EQ(s[1].level, 1);
  EXPECT_EQ(s[1].text, "body\n```\n# not a heading\n```");
  EXPECT_EQ(s[2].title, "`Deep`");
  EXPECT_EQ(s[2].level, 3);
  EXPECT_EQ(s[2].text, "x");
}

TEST(ReferenceSections, LevelManualTopicsAndNoEmptyFirstSection) {
  // A preamble of only blank lines makes no section; a topic comment is read as a trimmed comma
  // list and left out of the text.
  const auto s = reference_sections("\n# Tools\n<!-- topic: paint , erase-->\ntext\n## Keys\n<!-- topic: keys -->\n", "");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].topics, (std::vector<std::string>{"paint", "erase"}));
  EXPECT_EQ(s[0].text, "text");
  EXPECT_EQ(s[1].topics, std::vector<std::string>{"keys"});
}

// The manual must start with the Introduction and the Lua chapter, hold each listed level-2
// chapter in this order with a body of over 400 bytes (its deeper subsections counted too), hold
// each numbered module part at level 3, and go down to level 5.
TEST(ReferenceSections, TheManualHasEveryChapterWithABodyInOrder) {
  const auto s = reference_sections(ScriptManual_Text(), "Introduction");
  ASSERT_GT(s.size(), 18u);
  EXPECT_EQ(s[0].title, "Introduction");
  EXPECT_EQ(s[1].title, "Lua 5.4 Scripting Subsystem");
  EXPECT_EQ(s[1].level, 1);
  // A topic has a body: some prose beyond blank lines.
  const auto body = [](const Ref_Section& x) { return x.text.find_first_not_of(" \n") != std::string::npos; };
  EXPECT_TRUE(body(s[0])) << "Introduction";
  EXPECT_TRUE(body(s[1]));
  const char* const chapters[] = {"Table of Contents",
                                  "Architecture & Lifecycle",
                                  "Script Format & Exported Properties",
                                  "Properties as fields",
                                  "Global scripts",
                                  "Vectors",
                                  "Completion of project names",
                                  "Events",
                                  "Input actions",
                                  "Simulate and Lua state",
                                  "Debugging",
                                  "Hot Reload",
                                  "Editing Scripts in the Editor",
                                  "Language Server (LSP) & EmmyLua Support",
                                  "Engine Lua API Reference",
                                  "Release Packaging & Virtual File System (VFS)",
                                  "Demo Game Integration"};
  size_t at = 0;
  for (const char* title : chapters) {
    size_t found = at;
    while (found < s.size() && !(s[found].level == 2 && s[found].title == title)) ++found;
    ASSERT_LT(found, s.size()) << title << " missing or out of order";
    EXPECT_TRUE(body(s[found])) << title << " has no body";
    // A chapter says more than one sentence (its subsections count too).
    size_t bytes = s[found].text.size();
    // Adds the sections that follow while they are deeper than level 2, stopping at the next
    // chapter.
    for (size_t k = found + 1; k < s.size() && s[k].level > 2; ++k) bytes += s[k].text.size();
    EXPECT_GT(bytes, 400u) << title;
    at = found + 1;
  }
  const char* const parts[] = {"1. Node Methods (`self.node`)", "2. Engine Module (`Engine`)",
                               "3. Scene Module (`Scene`)",    "4. Input Module (`Input`)",
                               "5. Audio Module (`Audio`)",    "6. Camera Module (`Camera`)",
                               "7. Physics Module (`Physics`)", "8. Save Module (`Save`)",
                               "9. Project Module (`Project`)"};
  for (const char* title : parts) {
    const auto it = std::find_if(s.begin(), s.end(), [&](const Ref_Section& x) { return x.title == title; });
    ASSERT_NE(it, s.end()) << title;
    EXPECT_EQ(it->level, 3) << title;
    EXPECT_TRUE(body(*it)) << title;
  }
  int deepest = 0;
  for (const Ref_Section& x : s) deepest = std::max(deepest, x.level);
  EXPECT_EQ(deepest, 5);
}

// There is one level-5 section per API function: the global functions, the node methods whose
// names do not start with "__", and every member of every table; each has a body, and
// set_position's lists its parameter and its other form.
TEST(ReferenceSections, EveryApiFunctionHasItsOwnTopicWithItsDescription) {
  const auto s = reference_sections(ScriptManual_Text(), "Introduction");
  const auto topic = [&](const std::string& title) -> const Ref_Section* {
    for (const Ref_Section& x : s)
      if (x.title == title) return &x;
    return nullptr;
  };
  const Ref_Section* position = topic("`node:set_position(x, y)`");
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->level, 5);
  EXPECT_NE(position->text.find("- `x`: `number`"), std::string::npos) << position->text;
  EXPECT_NE(position->text.find("- also `node:set_position(position)`"), std::string::npos) << position->text;
  size_t functions = 0;
  for (const Ref_Section& x : s) functions += x.level == 5 ? 1 : 0;
  size_t rows = ScriptApi_GlobalFunctions().size();
  for (const Lua_ApiRow& row : ScriptApi_NodeMethods()) rows += std::string_view(row.name).starts_with("__") ? 0 : 1;
  for (const Lua_ApiTable& table : ScriptApi_Tables()) rows += table.members.size();
  EXPECT_EQ(functions, rows);
  for (const Ref_Section& x : s)
    if (x.level == 5) {
      EXPECT_NE(x.text.find_first_not_of(" \n"), std::string::npos) << x.title;
    }
}

TEST(ScriptReferenceApi, AFunctionsNameLeadsToItsOwnTopic) {
  // F1 on a method name, however the object is reached
  // (self.level:ldtk_get_entities("Gem")), opens that method's topic.
  const auto s = reference_sections(ScriptManual_Text(), "Introduction");
  // The bare name between the last '.' or ':' before '(' and the '(': "`node:set_position(x, y)`"
  // gives "set_position"; a title with no '(' gives "", and the loop skips it.
  const auto name_of = [](const std::string& title) {
    const size_t open = title.find('(');
    const size_t sep = title.find_last_of(".:", open);
    return open == std::string::npos || sep == std::string::npos ? std::string() : title.substr(sep + 1, open - sep - 1);
  };
  // Every mismatch is gathered so one failure reports the count and the first name, not one line
  // per topic.
  std::vector<std::string> wrong;
  for (const Ref_Section& x : s) {
    if (x.level != 5) continue;
    const std::string name = name_of(x.title);
    if (name.empty()) continue;
    const int best = reference_best_section(s, name);
    if (best < 0 || name_of(s[static_cast<size_t>(best)].title) != name)
      wrong.push_back(name + " -> " + (best < 0 ? std::string("none") : s[static_cast<size_t>(best)].title));
  }
  EXPECT_TRUE(std::find_if(s.begin(), s.end(), [&](const Ref_Section& x) {
                return name_of(x.title) == "ldtk_get_entities";
              }) != s.end());
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " first: " << (wrong.empty() ? "" : wrong.front());
}

TEST(ScriptReferenceApi, AGlobalTablesNameLeadsToItsModuleTopic) {
  // F1 on `Scene` opens the Scene module's topic, not "State across scenes".
  const auto s = reference_sections(ScriptManual_Text(), "Introduction");
  // The best section for "Scene" must be the Scene module's part, not another section that also
  // speaks of scenes.
  const int scene = reference_best_section(s, "Scene");
  ASSERT_GE(scene, 0);
  EXPECT_EQ(s[static_cast<size_t>(scene)].title, "3. Scene Module (`Scene`)");
  // Every table the reference lists: a topic with the table's name as code
  // in its title.
  std::vector<std::string> wrong;
  for (const Lua_ApiTable& table : ScriptApi_Tables()) {
    const std::string code = "`" + std::string(table.global) + "`";
    // Tables with no title holding their name as code are skipped; only those that have one are
    // checked.
    if (std::none_of(s.begin(), s.end(), [&](const Ref_Section& x) { return x.title.find(code) != std::string::npos; }))
      continue;
    const int best = reference_best_section(s, table.global);
    if (best < 0 || s[static_cast<size_t>(best)].title.find(code) == std::string::npos)
      wrong.push_back(std::string(table.global) + " -> " + (best < 0 ? "none" : s[static_cast<size_t>(best)].title));
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " first: " << (wrong.empty() ? "" : wrong.front());
}

// Sprite.play has a description, a param and a return; AudioModule.play has no doc lines;
// AudioModule.stop has a description, an empty doc line and an @see.
constexpr std::string_view STUB = R"(---Plays a sound.
---@param name string the file
---@return integer id the voice
function Sprite.play(name) end
function AudioModule.play(name, volume) end
---Stops.
---
---@see other
function AudioModule.stop() end
)";

TEST(ScriptReferenceApi, CardsFromTheStubText) {
  // "play" alone gives Sprite.play, the first match; the card is a level-4 heading, the
  // description, then one line per param and return.
  EXPECT_EQ(ScriptReference_ApiDoc(STUB, "play"),
            "#### `Sprite.play(name)`\n\nPlays a sound.\n\n- **name** `string` the file\n- returns `integer` **id** the voice\n");
  // "Audio.play" finds AudioModule.play; with no doc lines its card is the heading and a blank
  // line.
  EXPECT_EQ(ScriptReference_ApiDoc(STUB, "Audio.play"), "#### `AudioModule.play(name, volume)`\n\n");
  // ':' finds the same function as '.'; the empty doc line and the @see add nothing to the card.
  EXPECT_EQ(ScriptReference_ApiDoc(STUB, "Audio:stop"), "#### `AudioModule.stop()`\n\nStops.\n\n");
  EXPECT_EQ(ScriptReference_ApiDoc(STUB, "missing"), "");
}

// Each parameter's type is one code span, also a table type written with
// spaces; the global `tr` has its parameter lines too.
TEST(ScriptReferenceApi, TableTypedParametersKeepOneCodeSpan) {
  // Each param line ends with "` " before the newline, as these params have no description.
  const std::string card = ScriptReference_ApiDoc(LuaStub_EngineApi(), "Scene.change_scene");
  EXPECT_NE(card.find("- **options?** `{transition: TransitionKind?, duration: number?, color: number[]?, "
                      "loading: SceneName|string|nil, min_time: number?}` \n"),
            std::string::npos)
      << card;
  const std::string tr = ScriptReference_ApiDoc(LuaStub_EngineApi(), "tr");
  EXPECT_NE(tr.find("- **key** `LocaleKey|string` \n"), std::string::npos) << tr;
  EXPECT_NE(tr.find("- **args?** `table<string, any>` \n"), std::string::npos) << tr;
  // Every line of both cards must hold an even number of backticks, so no code span runs into the
  // next line.
  for (const std::string& text : {card, tr}) {
    size_t from = 0;
    while (from < text.size()) {
      const size_t end = std::min(text.find('\n', from), text.size());
      const std::string line = text.substr(from, end - from);
      EXPECT_EQ(std::count(line.begin(), line.end(), '`') % 2, 0) << line;
      from = end + 1;
    }
  }
}

TEST(ScriptReferenceApi, TheSectionThatSpeaksMostOfTheSymbol) {
  const std::vector<Ref_Section> sections = {
      {"Intro", 1, "nothing", {}},
      {"Sound", 2, "Call `play` to start.", {}},
      {"Audio (`Audio`)", 3, "Audio.play(name) plays it: node:play(x)", {}},
  };
  // Section 2 names play twice (Audio.play and node:play) and section 1 once, so section 2 wins; a
  // symbol no section names gives -1.
  EXPECT_EQ(reference_best_section(sections, "play"), 2);
  EXPECT_EQ(reference_best_section(sections, "Audio.play"), 2);
  EXPECT_EQ(reference_best_section(sections, "zebra"), -1);
}

TEST(MarkdownView, ListsQuotesAndCode) {
  // Numbered items keep their numbers as bullets, '-' items get the bullet string, an item's
  // second paragraph has none, a list in a quote is indented 2, and a lua fence is tokenized while
  // a json fence is not.
  const auto doc = Md_Parse("3. a\n4. b\n\n- one\n\n  two\n\n> - nested\n\n```lua\nlocal x = 1\n```\n\n```json\n{}\n```\n");
  const auto& b = doc->blocks;
  ASSERT_EQ(b.size(), 7u);
  EXPECT_EQ(b[0].bullet, "3.");
  EXPECT_EQ(b[1].bullet, "4.");
  EXPECT_EQ(b[2].bullet, "\xE2\x80\xA2");
  EXPECT_EQ(b[3].bullet, "");  // the item's second paragraph
  EXPECT_EQ(b[3].plain, "two");
  EXPECT_EQ(b[4].indent, 2);
  EXPECT_TRUE(b[4].quote);
  EXPECT_EQ(b[5].kind, Md_Block_Kind::Code);
  EXPECT_FALSE(b[5].lines[0].tokens.empty());
  EXPECT_TRUE(b[6].lines[0].tokens.empty());
}

TEST(MarkdownView, DeepNestingIsCappedAndKeepsItsText) {
  // 16 KB of nested quotes, lists and emphasis, as a hostile README holds.
  std::string emph;
  // 4096 pairs each way give 16 KB of emphasis; the 8192 two-byte prefixes below give 16 KB of
  // quotes, bullets or both mixed.
  for (int i = 0; i < 4096; ++i) emph += "*_";
  emph += "deep";
  for (int i = 0; i < 4096; ++i) emph += "_*";
  std::string quotes, bullets, mixed;
  for (int i = 0; i < 8192; ++i) quotes += "> ", bullets += "- ", mixed += i % 2 ? "> " : "- ";
  for (const std::string& text : {quotes + "deep\n", bullets + "deep\n", mixed + "deep\n", emph + "\n"}) {
    const auto doc = Md_Parse(text);
    ASSERT_FALSE(doc->blocks.empty());
    bool found = false;
    for (const Md_Block& b : doc->blocks) {
      // However deep the input, no block is indented past MD_MAX_DEPTH, and "deep" is still in
      // some block's text.
      EXPECT_LE(b.indent, MD_MAX_DEPTH);
      found = found || b.plain.find("deep") != std::string::npos;
    }
    EXPECT_TRUE(found) << text.substr(0, 16);
  }
  // Nesting within the cap is kept as it is.
  const auto doc = Md_Parse("> > - a\n");
  ASSERT_EQ(doc->blocks.size(), 1u);
  EXPECT_EQ(doc->blocks[0].indent, 3);
  EXPECT_EQ(doc->blocks[0].bullet, "\xE2\x80\xA2");
}

TEST(MarkdownView, SpansAndHeadings) {
  // Backticks are dropped from a heading's plain text, emphasis marks and link targets from
  // paragraph text, and the two paragraph lines are joined with a space; "---" is a rule.
  const auto doc = Md_Parse("## Title `x`\n\nA **bold** _em_ [link](u) `c`\nnext\n\n---\n");
  const auto& b = doc->blocks;
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].kind, Md_Block_Kind::Heading);
  EXPECT_EQ(b[0].level, 2);
  EXPECT_EQ(b[0].plain, "Title x");
  EXPECT_EQ(b[1].plain, "A bold em link c next");
  // The second span is "bold", styled MD_STRONG.
  EXPECT_EQ(b[1].spans[1].style, MD_STRONG);
  EXPECT_EQ(b[2].kind, Md_Block_Kind::Rule);
}

TEST(MarkdownView, PipeTablesFromTheSourceLines) {
  // A '|' inside a code span or escaped with a backslash does not split a cell; text lines of
  // pipes with no delimiter row still form a table.
  const auto doc = Md_Parse("| a | b |\n|---|:-:|\n| `x|y` | z\\|w |\n\n| no | delimiter |\n| still | table |\n");
  ASSERT_EQ(doc->blocks.size(), 2u);
  const Md_Block& t = doc->blocks[0];
  EXPECT_EQ(t.kind, Md_Block_Kind::Table);
  // Header and body row only: the delimiter row is not kept as a row.
  ASSERT_EQ(t.rows.size(), 2u);
  ASSERT_EQ(t.rows[1].size(), 2u);
  EXPECT_EQ(t.rows[1][0][0].text, "x|y");
  EXPECT_EQ(t.rows[1][0][0].style, MD_CODE);
  EXPECT_EQ(doc->blocks[1].rows.size(), 2u);
  // Splitting "" gives one empty cell, and "|a" gives an empty cell before "a".
  EXPECT_EQ(md_split_cells(""), std::vector<std::string>{""});
  EXPECT_EQ(md_split_cells("|a"), (std::vector<std::string>{"", "a"}));
}

}  // namespace
