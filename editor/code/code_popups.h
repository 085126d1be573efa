#pragma once
// The completion list and the signature box of the active document: the
// services the language-server popups draw with, the keys the open list
// takes, and the per-frame pass after the Code window.

struct Code_Doc;

// Keys for an open, visible completion list (Up, Down, Page Up/Down,
// Enter, Tab, Escape); true when a key was taken.
bool code_completion_keys(Code_Doc* doc);

// Once per frame after the text area: draws both popups while the text has
// the keyboard, else closes them.
void code_draw_popups(Code_Doc* doc);
