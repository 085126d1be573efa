#pragma once
// The pointers handed to every node, scene and event procedure.

struct Game;
struct SceneManager;
struct Scene;
struct InputSystem;
struct CameraNode;
struct ScriptManager;
struct AssetManager;
struct ResourceManager;

struct GameContext {
  Game* game = nullptr;
  SceneManager* sceneManager = nullptr;
  Scene* scene = nullptr;  // the current scene
  InputSystem* input = nullptr;
  CameraNode* camera = nullptr;
  ScriptManager* scriptManager = nullptr;
  AssetManager* assetManager = nullptr;
};

// The game of the context; nil without a context.
inline Game* GameContext_Game(const GameContext* ctx) { return ctx ? ctx->game : nullptr; }
// Whether a window exists for drawing.
bool Game_HasWindow();
// The resource manager of the context's game; nil without a context or a game.
ResourceManager* GameContext_Resources(const GameContext* ctx);
