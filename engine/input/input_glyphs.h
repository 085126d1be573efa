#pragma once
// Button prompts: five built-in prompt sheets (keyboard and mouse, and four
// pad families), each a PNG with an atlas of named cells, addressed as
// "prompts:<sheet>/<cell>", and the choice of a prompt for one binding.

#include <raylib.h>

#include <map>
#include <string>
#include <string_view>

#include "engine/input/input.h"

struct Prompt_Atlas {
  const char* name;
  std::string_view image;  // PNG bytes
  std::string_view atlas;  // the atlas text
  // Cell rectangles in image pixels, top-left origin; built on first use.
  std::map<std::string, Rectangle, std::less<>> cells;
  bool built = false;
};

inline constexpr int PROMPT_SHEET_COUNT = 5;
// The sheet names in order: keyboard, xbox, playstation, switch, steamdeck.
extern const char* const PROMPT_SHEET_NAMES[PROMPT_SHEET_COUNT];

// Splits a reference into sheet and cell (a trailing ".png" is dropped).
bool split_prompt(std::string_view reference, std::string_view* sheet, std::string_view* cell);
// The sheet of a name with its cells read; nil for an unknown name.
Prompt_Atlas* prompt_sheet(std::string_view name);
// One attribute value of an atlas element; empty when absent.
std::string_view parse_atlas_attr(std::string_view element, std::string_view attribute);
// The cells of an atlas text; y counts up from the bottom of an image
// `imageHeight` pixels high.
std::map<std::string, Rectangle, std::less<>> Prompt_ParseAtlas(std::string_view atlas,
                                                                 float imageHeight);
// The prompt's image cut from its sheet (RGBA, the caller unloads it).
bool Prompt_Image(std::string_view reference, Image* out);

// Lets the resource manager load "prompts:" texture paths (done when an
// input system is made).
void Prompt_BindResourceLoader();

// The sheet and cell a binding would show for a device family, before the
// sheet is asked whether it has that cell; false when there is none.
bool Binding_GlyphCell(const InputBinding& binding, std::string_view family,
                       std::string_view padName, std::string* sheet, std::string* cell);
// The prompt reference of a binding for a family ("keyboard", "xbox",
// "playstation", "switch", "steamdeck"; "generic" and "none" read as "xbox");
// empty when there is none.
std::string Binding_Glyph(const InputBinding& binding, std::string_view family,
                          std::string_view padName);
