// The reference windows' manuals cut into sections, the API card from a stub
// text, the section chosen for a symbol, and the Markdown blocks they draw.

#include "editor/dialogs/script_reference.h"

#include <gtest/gtest.h>

#include "editor/dialogs/markdown_view.h"
#include "editor/dialogs/script_manual.h"

namespace {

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
  const auto s = reference_sections("\n# Tools\n<!-- topic: paint , erase-->\ntext\n## Keys\n<!-- topic: keys -->\n", "");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].topics, (std::vector<std::string>{"paint", "erase"}));
  EXPECT_EQ(s[0].text, "text");
  EXPECT_EQ(s[1].topics, std::vector<std::string>{"keys"});
}

TEST(ReferenceSections, TheManualListsEveryChapterAndTheApiRows) {
  const auto s = reference_sections(ScriptManual_Text(), "Introduction");
  ASSERT_GT(s.size(), 18u);
  EXPECT_EQ(s[1].title, "Lua 5.4 Scripting Subsystem");
  const auto has = [&](std::string_view title) {
    return std::any_of(s.begin(), s.end(), [&](const Ref_Section& x) { return x.title == title; });
  };
  EXPECT_TRUE(has("Engine Lua API Reference"));
  EXPECT_TRUE(has("1. Node Methods (`self.node`)"));
  EXPECT_TRUE(has("2. Engine Module (`Engine`)"));
  EXPECT_NE(ScriptManual_Text().find("- `node:set_position`"), std::string::npos);
}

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
  EXPECT_EQ(ScriptReference_ApiDoc(STUB, "play"),
            "#### `Sprite.play(name)`\n\nPlays a sound.\n\n- **name** `string` the file\n- returns `integer` **id** the voice\n");
  EXPECT_EQ(ScriptReference_ApiDoc(STUB, "Audio.play"), "#### `AudioModule.play(name, volume)`\n\n");
  EXPECT_EQ(ScriptReference_ApiDoc(STUB, "Audio:stop"), "#### `AudioModule.stop()`\n\nStops.\n\n");
  EXPECT_EQ(ScriptReference_ApiDoc(STUB, "missing"), "");
}

TEST(ScriptReferenceApi, TheSectionThatSpeaksMostOfTheSymbol) {
  const std::vector<Ref_Section> sections = {
      {"Intro", 1, "nothing", {}},
      {"Sound", 2, "Call `play` to start.", {}},
      {"Audio (`Audio`)", 3, "Audio.play(name) plays it: node:play(x)", {}},
  };
  EXPECT_EQ(reference_best_section(sections, "play"), 2);
  EXPECT_EQ(reference_best_section(sections, "Audio.play"), 2);
  EXPECT_EQ(reference_best_section(sections, "zebra"), -1);
}

TEST(MarkdownView, ListsQuotesAndCode) {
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
  const auto doc = Md_Parse("## Title `x`\n\nA **bold** _em_ [link](u) `c`\nnext\n\n---\n");
  const auto& b = doc->blocks;
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].kind, Md_Block_Kind::Heading);
  EXPECT_EQ(b[0].level, 2);
  EXPECT_EQ(b[0].plain, "Title x");
  EXPECT_EQ(b[1].plain, "A bold em link c next");
  EXPECT_EQ(b[1].spans[1].style, MD_STRONG);
  EXPECT_EQ(b[2].kind, Md_Block_Kind::Rule);
}

TEST(MarkdownView, PipeTablesFromTheSourceLines) {
  const auto doc = Md_Parse("| a | b |\n|---|:-:|\n| `x|y` | z\\|w |\n\n| no | delimiter |\n| still | table |\n");
  ASSERT_EQ(doc->blocks.size(), 2u);
  const Md_Block& t = doc->blocks[0];
  EXPECT_EQ(t.kind, Md_Block_Kind::Table);
  ASSERT_EQ(t.rows.size(), 2u);
  ASSERT_EQ(t.rows[1].size(), 2u);
  EXPECT_EQ(t.rows[1][0][0].text, "x|y");
  EXPECT_EQ(t.rows[1][0][0].style, MD_CODE);
  EXPECT_EQ(doc->blocks[1].rows.size(), 2u);
  EXPECT_EQ(md_split_cells(""), std::vector<std::string>{""});
  EXPECT_EQ(md_split_cells("|a"), (std::vector<std::string>{"", "a"}));
}

}  // namespace
