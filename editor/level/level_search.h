#pragma once
// The Level tab's search palette: a popup over the canvas that finds levels,
// layers, entities (also by iid or a text field's value) and definitions of
// the open project by part of a name, and goes to the chosen one. Its results
// are collected anew every frame it shows.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct EditorState;
struct Ldtk_Doc;

enum class Level_Palette_Kind : uint8_t { Level = 0, Layer, Entity, Entity_Def, Enum, Tileset, Layer_Def, Rule_Group };
inline constexpr int LEVEL_PALETTE_KIND_COUNT = 8;
// The icon of each kind (UTF-8).
extern const char* const PALETTE_ICONS[LEVEL_PALETTE_KIND_COUNT];
// The most results a search lists.
inline constexpr size_t LEVEL_PALETTE_MAX = 60;

struct Level_Palette_Item {
  Level_Palette_Kind kind = Level_Palette_Kind::Level;
  std::string_view name;
  std::string detail;
  int64_t level = -1;  // Level, Entity
  int64_t layer = -1;  // Layer, Entity
  int64_t uid = 0;     // definitions; a rule group's owning layer definition
  std::string_view iid;  // Entity
};

// The palette's state between frames.
struct Level_Search_State {
  bool paletteOpen = false;       // open at the next frame
  std::array<char, 128> query{};  // kept after closing
  int64_t paletteSel = 0;         // highlighted result
};
extern Level_Search_State lsearch;

// The results for `search` (already trimmed and lower-cased; empty matches
// everything), in kind order, at most LEVEL_PALETTE_MAX. `activeLevel` picks
// the level whose layers are listed. Names and iids point into the document.
std::vector<Level_Palette_Item> level_palette_collect(const Ldtk_Doc& doc, int64_t activeLevel,
                                                      std::string_view search);
// Asks for the palette with an empty query and the first result highlighted.
void LevelSearch_Open();
// The popup; the Level tab frame calls it every frame while a project is open.
void LevelSearch_Render(EditorState* state);
// Goes to a result: makes a level or layer active, inspects an entity, or
// shows a definition's tab.
void palette_go(const Level_Palette_Item& item, EditorState* state);
