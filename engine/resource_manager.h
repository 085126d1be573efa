#pragma once
// Shared, reference-counted resources of the game: textures, sounds, music.

struct ResourceManager {};
