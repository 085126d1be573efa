#pragma once
// Undo and redo of an LDtk document, by snapshots: the cells and grid tiles
// of one layer (cell strokes), the texts of one level, or the texts of the
// whole project. Applying an entry swaps its snapshot with the current state
// and gives the entry that reverses it. At most 100 undo steps are kept.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct Ldtk_Doc;
struct Ldtk_UndoEntry;

constexpr size_t LDTK_UNDO_LIMIT = 100;

// Records one step before an edit: the level's texts for a valid level
// index, else the whole project's.
void Ldtk_Doc_Checkpoint(Ldtk_Doc* doc, int64_t level, std::string_view label);
// A snapshot of a layer's cells and grid tiles; nothing is pushed.
Ldtk_UndoEntry ldtk_capture_cells(Ldtk_Doc* doc, int64_t level, int64_t layer, std::string_view label);
// Begins a cell stroke (a pending stroke is dropped). The layer's cells and
// tiles are kept as the stroke meets them: the cell edits keep each row of
// cells, and each row's grid tiles, before they first change it
// (ldtk_cells_touch_rows, ldtk_cells_touch_tiles); any other edit of the
// document keeps the rest first (ldtk_cells_settle: a checkpoint, an undo
// or redo step, a level resize, selection edits), so the step is the one a
// copy of the whole layer at the start gives. The step keeps the rows whose
// tiles changed only.
void Ldtk_Doc_BeginCells(Ldtk_Doc* doc, int64_t level, int64_t layer, std::string_view label);
void ldtk_cells_touch_rows(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t y0, int64_t y1);
void ldtk_cells_touch_tiles(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t y);
void ldtk_cells_settle(Ldtk_Doc* doc);
// Ends a cell stroke: its snapshot becomes a step only when the layer
// changed, keeping the earlier values of the changed cells (and the tiles
// only when they changed).
void Ldtk_Doc_EndCells(Ldtk_Doc* doc);
// The bytes a cell step keeps of cells and tiles.
size_t ldtk_undo_cells_bytes(const Ldtk_UndoEntry& entry);
// Appends a step (dropping the oldest beyond the limit) and empties redo.
void ldtk_undo_push(Ldtk_Doc* doc, Ldtk_UndoEntry&& entry);
// Puts the entry's snapshot into the document and fills `inverse` with the
// entry that reverses it. False, with nothing changed, when a text of the
// entry does not read back; `error` says which step.
bool ldtk_apply_entry(Ldtk_Doc* doc, const Ldtk_UndoEntry& entry, Ldtk_UndoEntry* inverse, std::string* error);
// One undo or redo step; false when there is none, or when the step could
// not be applied (the document and both stacks then stay as they were and
// `error` says why).
bool Ldtk_Doc_Undo(Ldtk_Doc* doc, std::string* error = nullptr);
bool Ldtk_Doc_Redo(Ldtk_Doc* doc, std::string* error = nullptr);
