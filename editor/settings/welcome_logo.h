#pragma once
// The editor's logo, drawn by code: a rounded tile in two blues with a white
// "T" and a small gold diamond beside its stem. No picture file is involved.

#include <raylib.h>

// A `size` by `size` RGBA image of the logo; the caller unloads it.
Image Welcome_LogoImage(int size);
