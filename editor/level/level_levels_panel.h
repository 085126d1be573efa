#pragma once
// The Levels window of the Level tab: the active world's levels (switch,
// add, remove, duplicate, rename, reorder), the world choice in projects
// with several worlds, the rename prompt, and the filter box every list of
// the Level tab shares.

#include <cstdint>
#include <string>
#include <string_view>

struct EditorState;

// The Levels window's content (drawn inside its dock panel).
void level_levels_panel(EditorState* state);
// The "Rename Level###LevelRename" prompt, opened by `renamePrompt`.
void level_rename_prompt(EditorState* state);

// A full-width filter box for the named list; gives its remembered text
// trimmed of white space and lower-cased (empty: no filter).
std::string level_filter_box(std::string_view listName, std::string_view hint);
// Whether an item of that name passes a filter given by level_filter_box.
bool level_filter_match(std::string_view filter, std::string_view name);
// Forgets every list's filter text (at exit).
void level_filters_clear();

// Adds a level of the world's default size to the right of the active one,
// past the levels it would overlap, and makes it active.
void level_add_next();
// Deletes the level when its world keeps another one; true when it did.
bool level_delete_level(int64_t level);
// The rename prompt's confirmation: renames `renameLevel` to the cleaned
// text of `renameBuf`.
void level_rename_confirm(EditorState* state);
