#pragma once
// The Level page of the Level Panel's Level tab: the active level's
// properties, background image and field values, and the project's facts;
// the entity inspector instead while an entity is inspected.

struct EditorState;

// Draws the page (or the inspector) for this frame and applies its edits.
void level_tab_level(EditorState* state);
// The background image rows of the page's property table.
void level_bg_image_props(EditorState* state);
