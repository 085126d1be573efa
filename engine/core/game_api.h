#pragma once
// What a caller holding only a pointer to the game may ask of it: the frame,
// scene changes, the frame clock and the game's files (the frame's picture is
// engine/render/game_picture.h). The record
// itself (engine/core/game.h) is needed only to reach its fields.

#include <cstdint>
#include <string>
#include <string_view>

#include <raylib.h>


struct Game;
struct Scene;
struct SharedTexture;

void GameQuit(Game* game);
void GameChangeScene(Game* game, const std::string& name);
Scene* Game_FindSceneByFile(Game* game, const std::string& filePath);
bool Game_ExportTovekPackage(const std::string& sourceFolder, const std::string& outputPath);

// One engine frame (the `run` procedure).
void GameRun(Game* game, float dt);

// A player's frame time in seconds: the time since the previous frame began,
// or since the end of the last load when that came later, so that a slow load
// is not stepped through at once. The first call gives 0.
float Game_FrameTime(Game* game);
// Makes the next frame time count from now; loading a scene calls it.
void Game_RestartFrameClock(Game* game);
// Leaves `ns` nanoseconds out of the next frame time: time the game stood
// still (a script stopped in the debugger) is not handed to it as a step.
void Game_SkipFrameTime(Game* game, int64_t ns);

// The virtual screen the scene is drawn on: the game's `virtualSize`, or
// 1280 x 720 without a game or a size.
Vector2 Game_VirtualSize(const Game* game);

// What scene flow needs of the game's files and resources.
std::string Game_ResolveAssetPath(Game* game, std::string_view path);
// A reference to a texture already loaded under that path, or nil.
SharedTexture* Game_TakeLoadedTexture(Game* game, const std::string& path);
SharedTexture* Game_TextureFromImage(Game* game, const std::string& path, Image image);
void Game_ReleaseTexture(Game* game, SharedTexture* texture);
