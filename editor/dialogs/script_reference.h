#pragma once
// The Scripting reference: a floating window over the manual built into the
// editor as Markdown, cut into sections at its headings, with a searchable
// table of contents and the chosen section drawn by the Markdown view.
// Opened for a symbol, it also shows the API card of the matching engine
// function and selects the section that speaks most about it.

#include <string>
#include <string_view>
#include <vector>

// The level editor reference moved beside the Level tab; its callers that
// include this header keep reaching LevelRef_Open and the rest.
#include "editor/level/level_reference.h"

struct EditorState;

struct Ref_Section {
  std::string title;
  int level = 1;
  std::string text;                 // the lines up to the next heading
  std::vector<std::string> topics;  // "<!-- topic: a, b -->" keywords
};

// Cuts a manual at its heading lines ("#" first, outside fenced code). With
// `introTitle` the text before the first heading is a section of that title
// (level 1); without, such a section is kept only when it is not blank.
std::vector<Ref_Section> reference_sections(std::string_view manual, std::string_view introTitle);
// The Markdown of the API card of `symbol` ("name", or "Owner.name" /
// "Owner:name") from a stub text of "function Owner.name(...)" lines with
// "---" comments above them; empty when the stub declares no such function.
std::string ScriptReference_ApiDoc(std::string_view stubText, std::string_view symbol);
// The index of the section that speaks most about the symbol; -1 when none
// mentions it.
int reference_best_section(const std::vector<Ref_Section>& sections, std::string_view symbol);

// Opens the scripting reference; for a non-empty symbol also the API card and
// the section about it.
void ScriptReference_Open(EditorState* state, std::string_view symbol);
// The selected section's title while the window is open, else "".
std::string ScriptReference_Selected();
// The current API card's Markdown.
const std::string& ScriptReference_Api();
void ScriptReference_Render(EditorState* state);
