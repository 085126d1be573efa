#pragma once
// A scene: one tree of nodes with its node manager, file identity, camera and
// lifecycle procedures.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/game_context.h"
#include "engine/core/node_manager.h"

struct Node;
struct CameraNode;
struct Node_Pool;
struct Scene;
struct SceneManager;

struct Scene_Guide {
  bool vertical = false;
  float pos = 0;
};
inline constexpr int SCENE_MAX_GUIDES = 64;

using SceneSetupProc = void (*)(Scene* scene, GameContext* ctx);
using SceneUpdateProc = void (*)(Scene* scene, GameContext* ctx, float dt);
using SceneLifecycleProc = void (*)(Scene* scene, GameContext* ctx);
using SceneAddNodeProc = void (*)(Scene* scene, Node* node, Node* parent);
using SceneRemoveNodeProc = void (*)(Scene* scene, Node* node);
using SceneChildProc = void (*)(Scene* scene, Node* parent, Node* child);

struct Scene {
  NodeManager* manager = nullptr;
  std::string name;
  std::string filePath;
  std::string sourceJson;
  bool drawBounds = false;
  Color backgroundColor{};
  Color ambient{};
  Scene_Guide guides[SCENE_MAX_GUIDES];
  int64_t guideCount = 0;
  Node* rootNode = nullptr;
  CameraNode* camera = nullptr;
  SceneSetupProc setup = nullptr;
  SceneUpdateProc update = nullptr;
  SceneLifecycleProc onEnter = nullptr;
  SceneLifecycleProc onExit = nullptr;
  SceneAddNodeProc addNode = nullptr;
  SceneRemoveNodeProc removeNode = nullptr;
  SceneChildProc addChild = nullptr;
  SceneChildProc removeChild = nullptr;
  bool isLoaded = false;
  bool loadFailed = false;  // the scene's file text did not parse at the last load
  std::vector<Node_Pool*> pools;
};

void InitializeScene(Scene* scene);
void Scene_Load(Scene* scene, GameContext* ctx);
void Scene_Unload(Scene* scene, GameContext* ctx);
// Tears a scene down in place: it stops being the current or next scene of the
// manager (when given), and its pools and node manager are destroyed.
void TerminateScene(SceneManager* sceneManager, Scene* scene);
// Makes one node ready, once: marks it, counts it off the scene's unready
// nodes, then runs its kind's ready handler and its script's ready(). A ready
// node whose script was held back (scripts suspended) has its ready() run.
void Scene_ReadyNode(Scene* scene, Node* node, GameContext* ctx);
// Readies the enabled nodes of a subtree that are not ready yet, and the
// held-back scripts of ready ones, parents first.
void Scene_CallReady(Scene* scene, Node* node, GameContext* ctx);
void SceneAddNode(Scene* scene, Node* node, Node* parent);
void SceneRemoveNode(Scene* scene, Node* node);
void SceneAddChild(Scene* scene, Node* parent, Node* child);
void SceneRemoveChild(Scene* scene, Node* parent, Node* child);
Node* Scene_FindNodeByName(Scene* scene, std::string_view name);
