#pragma once
// Running tweens of the game.

#include <vector>

struct Node;
struct ScriptManager;

struct Tween {
  Node* node = nullptr;
};

struct Tween_State {
  std::vector<Tween> tweens;
};

void Tween_Update(Tween_State* tweens, ScriptManager* scripts, float dt);
void Tween_Destroy(Tween_State* tweens);
