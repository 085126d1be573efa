#pragma once
// The level editor's reference window: the built-in manual cut into
// sections named by topics, a searchable table of contents and the chosen
// section drawn as Markdown. F1 and the panels' "?" buttons open it at the
// section of a topic.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct EditorState;
struct Md_Doc;

struct Level_Ref_Section {
  std::string title;
  int64_t level = 0;                // number of leading "#"
  std::string body;                 // Markdown under the heading, marker lines removed
  std::vector<std::string> topics;  // from its "<!-- topic: a, b -->" lines
  std::shared_ptr<Md_Doc> doc;      // parsed on first display
  bool parsed = false;
};

// The manual's Markdown, built into the program.
std::string_view LevelRef_Text();
// Cuts a manual into sections: "#" lines outside fenced code start one,
// marker lines name the current one; blank text before the first heading is
// dropped.
std::vector<Level_Ref_Section> lref_parse_text(std::string_view text);
// Cuts the built-in manual once (no-op while sections exist).
void lref_parse();
const std::vector<Level_Ref_Section>& LevelRef_Sections();

// Opens the window; a non-empty topic shows the first section naming it
// exactly and scrolls to its top (an unknown one keeps the shown section).
void LevelRef_Open(EditorState* state, std::string_view topic);
bool LevelRef_IsOpen();
// The title of the shown section; empty when there is none.
std::string LevelRef_Selected();
// The topic F1 opens: last frame's hovered widget, else last frame's area,
// else "overview".
std::string_view LevelRef_F1Topic();
// Indices of the contents entries kept by a search text (any case).
std::vector<int64_t> LevelRef_Filter(std::string_view search);
void LevelRef_Render(EditorState* state);
// Frees the sections (at editor exit); the window closes.
void LevelRef_Shutdown();
