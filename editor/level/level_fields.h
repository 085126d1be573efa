#pragma once
// Field instances of entities and levels: validation, the editor rows of
// the entity inspector and the Level page, the common write path of every
// edit, and the pick of a Point or EntityRef value on the canvas.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/ldtk_doc/ldtk_field_values.h"

struct EditorState;
struct Ldtk_Doc;
struct LdtkJson;

// Why the value at `index` of the field instance is invalid; empty when it
// is valid. `entity` is the owning entity instance, or nil for level fields.
std::string field_error(const Ldtk_Doc* doc, const LdtkJson* def, const LdtkJson* field, int64_t index,
                        const LdtkJson* entity);

// The field value the next click in the canvas sets; all zero = no pick.
struct Level_Pick {
  bool active = false;
  LdtkJson* field = nullptr;
  int64_t index = 0;  // -1: the next pick appends a value
  LdtkJson* entity = nullptr;  // the owning entity; nil for a level field
  int64_t layer = 0;  // the owning entity's layer; -1 for a level field
  int64_t level = 0;
  Ldtk_FieldKind kind = Ldtk_FieldKind::Other;  // Point or EntityRef
};
extern Level_Pick levelPick;

// The rows being edited: the field instances, their copies in the external
// level file (may be empty), the owning entity (nil for a level) and the
// layer a pick snaps to (-1: the active layer).
struct Field_Rows {
  std::span<LdtkJson* const> fields;
  std::span<LdtkJson* const> mirrors;
  LdtkJson* entity = nullptr;
  int64_t pickLayer = -1;
};

// One row per field instance with its value widgets and context menu.
void LevelFields_Editor(EditorState* state, const Field_Rows& rows);
// After every change of the field at `position`: its mirror copy, the
// owning entity's smart keys and the active level's dirty flag follow.
void field_changed(const Field_Rows& rows, int64_t position);
// Writes typed text into value `index`: one "Edit Field" step (merged while
// `coalesce` and the same field is edited) recorded only when the text is
// accepted; a refused text is logged and leaves no step.
void field_set(EditorState* state, const Field_Rows& rows, int64_t position, int64_t index, std::string_view text,
               bool coalesce);
// The right-click menu of the last widget: `arrayMode` for an array row.
void field_menu(EditorState* state, const Field_Rows& rows, int64_t position, const LdtkJson* def, bool arrayMode);
// The editing widget of one value (and an array element's buttons).
void value_widget(EditorState* state, const Field_Rows& rows, int64_t position, const LdtkJson* def, int64_t index,
                  Ldtk_FieldKind kind, bool inArray);
// The "Copy value" text of a field instance's "__value".
std::string field_copy_text(const LdtkJson* field);

// Starts a pick of value `index` of the field at `position`.
void level_pick_start(const Field_Rows& rows, int64_t position, int64_t index, Ldtk_FieldKind kind);
// Whether this value is the one being picked.
bool level_pick_is(const LdtkJson* field, int64_t index);
void level_pick_end();
// Ends a pick whose field, entity or level left the document.
void level_pick_sync();
// The grid and origin point picks snap to: the owning entity's layer, else
// the active layer.
void pick_grid(Ldtk_Doc* doc, int64_t* grid, double origin[2]);
// The canvas's input while a pick runs: a right click ends it, a left click
// sets the value under the mouse (`mouseX`, `mouseY` in world pixels). True
// when the pick took the frame's input.
bool level_pick_input(EditorState* state, bool left, bool right, float mouseX, float mouseY);
// The status line while picking; empty otherwise.
std::string level_pick_status();

// The field queries of the test driver ("level.fieldvalue:<name>",
// "level.picking"); false for other keys.
bool LevelFields_Query(std::string_view key, std::string* answer);
