#pragma once
// The editor window's icon, drawn at start-up rather than read from a file.

#include <raylib.h>

// A 64 by 64 RGBA image: a rounded square in the accent blue with a white
// "T" on it, transparent around. The caller unloads it.
Image WindowIcon_Image();
// Sets the icon of the open window (nothing without one).
void WindowIcon_Set();
