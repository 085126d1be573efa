#pragma once
// The form rows every definition page shares: each one bound to a key of a
// JSON object of the open LDtk document, read anew every frame, and turning
// a committed change into one undo step, the stored value and the document's
// modified mark. The owning page refreshes caches and instances afterwards.
// Also the context-menu item, the tile picker popup and the rectangle of the
// tiles picked in the palette.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct Ldtk_Doc;
struct LdtkJson;

// One undo step labelled `label`, merged with the previous one while `key`
// is still the document's continuous-edit key and nothing was undone since;
// the key is kept for the next change. Ends the merge when `released`.
void defs_drag_step(Ldtk_Doc* doc, const void* key, std::string_view label);
void defs_drag_end(Ldtk_Doc* doc, const void* key);

bool prop_bool(std::string_view label, std::string_view id, LdtkJson* object, bool fallback, std::string_view key,
               std::string_view tip, std::string_view topic);
// The text box alone: a single-line box over a growable text, committed on
// Enter when it differs from the stored string; `text` receives the box's
// text (long texts are kept whole).
bool defs_text_edit(std::string_view id, LdtkJson* object, std::string_view key, std::string* text = nullptr);
bool prop_text(std::string_view label, std::string_view id, LdtkJson* object, std::string_view key,
               std::string_view tip, std::string_view topic);
bool prop_slider(std::string_view label, std::string_view id, LdtkJson* object, double fallback, std::string_view key,
                 std::string_view tip, std::string_view topic);
bool prop_opt_int(std::string_view label, std::string_view id, LdtkJson* object, std::string_view key,
                  std::string_view tip, std::string_view topic);
bool prop_enum(std::string_view label, std::string_view id, LdtkJson* object, std::string_view key,
               std::span<const std::string_view> values, std::span<const std::string_view> labels,
               std::string_view tip, std::string_view topic);
void prop_tags(std::string_view label, std::string_view id, LdtkJson* object, std::string_view key,
               std::string_view tip, std::string_view topic);

// The commits of the rows, without their GUI: each records the undo step
// `label` and marks the document when it stored something.
void defs_commit_bool(Ldtk_Doc* doc, LdtkJson* object, std::string_view key, bool value, std::string_view label);
bool defs_commit_text(Ldtk_Doc* doc, LdtkJson* object, std::string_view key, std::string_view text,
                      std::string_view label);
bool defs_commit_opt_number(Ldtk_Doc* doc, LdtkJson* object, std::string_view key, std::string_view text,
                            std::string_view label);
void defs_commit_tags(Ldtk_Doc* doc, LdtkJson* object, std::string_view key, std::string_view text,
                      std::string_view label);
// The elements of a string array joined with ", ".
std::string defs_join_tags(const LdtkJson* object, std::string_view key);
// The box text of an optional number: its shortest form, empty when missing.
std::string defs_number_text(const LdtkJson* object, std::string_view key);

// A menu item "icon  label" ("ctx:<label>"), disabled when not `enabled`,
// whose tip shows on hover even when disabled.
bool ctx_item(std::string_view icon, std::string_view label, std::string_view tip, bool enabled,
              std::string_view shortcut = {});

// The contents of an open popup `popup` showing a tileset's image; true when
// a tile was clicked (the popup then closes and `tile` is its id).
bool tile_pick_popup(std::string_view popup, int64_t tilesetUid, int64_t* tile);
// The scale at which the picker draws an image of that size.
float tile_pick_scale(float width, float height);

// The pixel rectangle of the tiles picked in the palette, in the image of the
// tileset the active layer draws with.
struct Defs_TileRect {
  int64_t x = 0, y = 0, w = 0, h = 0;
};
bool picked_tile_rect(int64_t* tilesetUid, Defs_TileRect* rect);
// The rectangle of tile `tile` of a tileset of `columns` columns, grid size
// `grid`, `padding` and `spacing`, for a block of `wid` x `hei` tiles.
Defs_TileRect defs_tile_rect(int64_t tile, int64_t columns, int64_t grid, int64_t padding, int64_t spacing,
                             int64_t wid, int64_t hei);

// A colour button without inputs over the "#RRGGBB" text under `key` ("#000000"
// when missing): one undo step `label` per drag, merged under `mergeKey`;
// true when a new colour was stored (the document marked when `mark`).
bool defs_color_edit(std::string_view id, LdtkJson* object, std::string_view key, std::string_view label,
                     const void* mergeKey, bool mark);
// "#RRGGBB" of colour channels in 0..1.
std::string defs_hex_color(const float rgb[3]);

// A 3 x 3 grid of points for the pivots 0, 0.5 and 1 on each axis, the
// current one marked; each point is registered as "<id>:<index>". True with
// the pivot of the point clicked.
bool defs_pivot_picker(std::string_view id, std::string_view tip, std::string_view topic, double* pivotX,
                       double* pivotY);
// Splits a comma-separated text into trimmed non-empty pieces.
std::vector<std::string> defs_split_list(std::string_view text);
