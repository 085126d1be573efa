#pragma once
// The level editor's selection and clipboard over an LDtk document: cells of
// IntGrid and Tiles layers and entity instances of one level, selected by
// rectangle or all at once, moved or duplicated by whole cells, deleted,
// moved between Entities layers, copied and pasted into any level. The
// editor owns one selection and one clipboard and passes them in; callers
// checkpoint before every change.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"

struct LdtkJson;

struct Ldtk_SelCell {
  int64_t layer = 0;  // index in the level's layers
  int64_t x = 0, y = 0;
  bool operator==(const Ldtk_SelCell&) const = default;
};

struct Ldtk_SelEntity {
  int64_t layer = 0;
  LdtkJson* entity = nullptr;  // the instance node itself
};

// The selected cells of one layer: the tightest rectangle of the layer's
// cells around them and one byte per cell of it, row by row (1 selected,
// 0 not). A layer without selected cells has no entry.
struct Ldtk_SelLayer {
  int64_t layer = 0;  // index in the level's layers
  int64_t x = 0, y = 0, w = 0, h = 0;
  std::vector<uint8_t> mask;
  size_t count = 0;  // selected cells
  bool Has(int64_t cx, int64_t cy) const {
    return cx >= x && cy >= y && cx < x + w && cy < y + h && mask[(size_t)((cy - y) * w + (cx - x))];
  }
};

struct Ldtk_Selection {
  std::vector<Ldtk_SelLayer> layers;     // by layer index, each at most once
  std::vector<Ldtk_SelEntity> entities;  // each node at most once
};

// The copied cells of one layer: a rectangle of the layer's cells relative to
// the copied area and one mask byte per cell of it, row by row; IntGrid
// layers keep the value of every cell of the rectangle, other layers the
// tile stack of every cell (bottom first, one after another in `tiles`).
struct Ldtk_ClipLayer {
  int64_t layerDefUid = 0;
  int64_t x = 0, y = 0, w = 0, h = 0;
  std::vector<uint8_t> mask;
  bool intGrid = false;
  std::vector<int32_t> values;       // w * h when intGrid
  std::vector<uint32_t> stackEnds;   // w * h otherwise: where each cell's stack ends in `tiles`
  std::vector<Ldtk_DocTile> tiles;
};

struct Ldtk_ClipEntity {
  int64_t layerDefUid = 0;
  int64_t offset[2] = {0, 0};  // "px" minus the clipboard's origin
  std::string json;            // the instance, Minified
};

struct Ldtk_Clipboard {
  std::vector<Ldtk_ClipLayer> layers;
  std::vector<Ldtk_ClipEntity> entities;
  int64_t origin[2] = {0, 0};  // top-left of the copied area, level pixels
  int64_t size[2] = {0, 0};
};

// The number of selected cells, and whether one is selected.
size_t Ldtk_Selection_CellCount(const Ldtk_Selection* selection);
bool Ldtk_Selection_HasCell(const Ldtk_Selection* selection, Ldtk_SelCell cell);
// Every selected cell, layer by layer, row by row.
std::vector<Ldtk_SelCell> Ldtk_Selection_Cells(const Ldtk_Selection* selection);
// Adds a cell when it is not selected yet.
void Ldtk_Selection_AddCell(Ldtk_Selection* selection, Ldtk_SelCell cell);
// Adds the cells of layer `layer` whose byte is not 0 in a w x h mask (row
// by row) whose top-left is cell (x, y).
void Ldtk_Selection_AddMask(Ldtk_Selection* selection, int64_t layer, int64_t x, int64_t y, int64_t w, int64_t h,
                            const uint8_t* mask);
// Drops the cells of layers the level does not have and the cells outside
// their layer.
void Ldtk_Selection_KeepInside(const Ldtk_Doc* doc, Ldtk_Selection* selection, int64_t level);
void Ldtk_Selection_ToggleCell(Ldtk_Selection* selection, Ldtk_SelCell cell);
void Ldtk_Selection_ToggleEntity(Ldtk_Selection* selection, int64_t layer, LdtkJson* entity);
// Frees the selection's lists.
void Ldtk_Selection_Destroy(Ldtk_Selection* selection);
// Adds every cell and entity of the level inside the pixel rectangle (of one
// layer when `only` >= 0). Hidden layers, and inactive layers that may not
// be selected while inactive, are skipped; empty cells of IntGrid and Tiles
// layers count with `includeEmpty`.
void Ldtk_Doc_SelectRect(const Ldtk_Doc* doc, Ldtk_Selection* selection, int64_t level, int64_t x, int64_t y, int64_t w,
                         int64_t h, int64_t only, int64_t active, bool includeEmpty);
// Replaces the selection by everything of the level (or of layer `only`).
void Ldtk_Doc_SelectAll(const Ldtk_Doc* doc, Ldtk_Selection* selection, int64_t level, int64_t only, int64_t active);
// Whether every selected cell's grid divides the offset.
bool Ldtk_Doc_SelectionCanMove(const Ldtk_Doc* doc, const Ldtk_Selection* selection, int64_t level, int64_t dx,
                               int64_t dy);
// Moves the selected cells and entities by the offset in pixels, or with
// `copy` duplicates them there (new iids) and selects the copies. Cells
// moved out of their layer are dropped.
void Ldtk_Doc_MoveSelection(Ldtk_Doc* doc, Ldtk_Selection* selection, int64_t level, int64_t dx, int64_t dy, bool copy);
// Empties the selected cells, removes the selected entities and clears the
// selection.
void Ldtk_Doc_DeleteSelection(Ldtk_Doc* doc, Ldtk_Selection* selection, int64_t level);
// Moves one entity instance to another Entities layer of the level.
bool Ldtk_Doc_MoveEntityToLayer(Ldtk_Doc* doc, int64_t level, int64_t from, int64_t to, LdtkJson* entity);

// Empties the clipboard (its origin and size stay).
void Ldtk_Clipboard_Clear(Ldtk_Clipboard* clipboard);
void Ldtk_Clipboard_Destroy(Ldtk_Clipboard* clipboard);
// Replaces the clipboard by a copy of the selection.
void Ldtk_Doc_CopySelection(const Ldtk_Doc* doc, const Ldtk_Selection* selection, Ldtk_Clipboard* clipboard,
                            int64_t level);
// Writes the clipboard into the level with its top-left at (x, y) level
// pixels, each part into the level's first layer of the same definition,
// and selects what was pasted.
void Ldtk_Doc_Paste(Ldtk_Doc* doc, Ldtk_Selection* selection, const Ldtk_Clipboard* clipboard, int64_t level, int64_t x,
                    int64_t y);
