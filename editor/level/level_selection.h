#pragma once
// The canvas selection of the Level tab: which entities and cells are
// selected, the hit test under a point, clicking, Shift-clicking and
// rectangle selection, dragging the selection to move or copy it, the paste
// position, the keys that act on the selection, and keeping it consistent
// with the document after every edit.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ldtk_doc/ldtk_doc_select.h"

struct EditorState;
struct LdtkJson;

// Drops from the selection (and from the inspector and a running field pick)
// whatever no longer exists in the document.
void level_sync_selection();
// Makes the entity (of the active level's layer `layer`) the whole selection
// and the inspected entity; nil empties the selection.
void level_select_entity(int64_t layer, LdtkJson* entity);
// Empties the selection and ends both selection drags.
inline void level_clear_selection() { level_select_entity(0, nullptr); }

// One frame of selection input before the painting tools; true when it took
// the frame. `point` is the mouse's world position.
bool selection_input(EditorState* state, bool leftClicked, std::array<float, 2> point);
// The cell or entity under a world point: the active layer first, then the
// others in list order. False when nothing is there.
bool element_at(std::array<float, 2> point, Ldtk_SelCell* cell, Ldtk_SelEntity* entity);
// Whether the point lies on a selected cell or entity.
bool over_selection(std::array<float, 2> point);
// The snapped offset of the running move drag with the mouse at `point`.
std::array<int64_t, 2> sel_delta(std::array<float, 2> point);
// Where a paste goes, in level pixels: the cell under the mouse, or the
// copy's origin when the mouse is off the canvas.
std::array<int64_t, 2> LevelCanvas_PasteAt();

// The selection keys of the Level tab; each returns false when its
// condition does not hold.
bool level_key_select_all(bool everyLayer);
bool level_key_copy(bool cut);
bool level_key_paste();
bool level_key_duplicate();
bool level_key_delete();
bool level_key_arrow(int64_t dx, int64_t dy);

// The test driver's queries about entities and the selection
// ("level.entities", "level.selected", "level.selected.size",
// "level.selected.px"); false for other keys.
bool level_selection_query(std::string_view key, std::string* answer);
