#pragma once
// The picture a player's frame shows: post effects and the colour-vision
// filter over the drawn scene.

#include <raylib.h>

#include "engine/input/accessibility.h"

struct Game;
struct GameContext;
struct Scene;

// A player's frame is drawn between these two. When the scene has post
// effects or the player's colour-vision filter is on, Begin sends the drawing
// to an off-screen picture and End runs Scene_FinishPicture over it and draws
// the result where the frame was going; otherwise both do nothing.
void Game_BeginPicture(Game* game);
void Game_EndPicture(Game* game);
// Frees the off-screen picture (at the game's end).
void Game_ReleasePicture();
// The colour a frame is cleared to: the current scene's "background" when it
// has one (alpha not 0), else the game's `backgroundColor`.
Color Game_ClearColor(const Game* game);

// A finished picture: the scene's post effects over its drawn image, then the
// colour-vision filter; the texture to show. A running game passes the
// player's settings, the editor's viewport its own preview.
Texture2D Scene_FinishPicture(Scene* scene, Texture2D image, GameContext* ctx, Colorblind_Mode mode, float strength,
                              bool simulate);
