#pragma once
// The Level tab's keys: run every frame before the editor's shortcuts while
// the Level tab shows and no popup is open. F1 opens the reference at the
// hovered topic, even in a text field; the other keys need a project and no
// text field with the keyboard. The first matching row acts.

struct EditorState;

// True when a key matched (the shortcuts are then skipped this frame).
bool LevelKeys_Dispatch(EditorState* state);
