#pragma once
// The level editor's selection and clipboard over an LDtk document: cells of
// IntGrid and Tiles layers and entity instances of one level, selected by
// rectangle or all at once, moved or duplicated by whole cells, deleted,
// moved between Entities layers, copied and pasted into any level. The
// editor owns one selection and one clipboard and passes them in; callers
// checkpoint before every change.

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

struct Ldtk_Selection {
  std::vector<Ldtk_SelCell> cells;  // each cell at most once
  std::vector<Ldtk_SelEntity> entities;  // each node at most once
};

struct Ldtk_ClipCell {
  int64_t layerDefUid = 0;
  int64_t x = 0, y = 0;  // relative to the copied area, in the layer's grid
  int32_t value = 0;
  uint32_t tileFirst = 0, tileCount = 0;  // the cell's stack in the clipboard's tiles, bottom first
};

struct Ldtk_ClipEntity {
  int64_t layerDefUid = 0;
  int64_t offset[2] = {0, 0};  // "px" minus the clipboard's origin
  std::string json;            // the instance, Minified
};

struct Ldtk_Clipboard {
  std::vector<Ldtk_ClipCell> cells;
  std::vector<Ldtk_DocTile> tiles;  // the cells' stacks, one after another
  std::vector<Ldtk_ClipEntity> entities;
  int64_t origin[2] = {0, 0};  // top-left of the copied area, level pixels
  int64_t size[2] = {0, 0};
};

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
