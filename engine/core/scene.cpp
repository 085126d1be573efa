/*
 * Runs a scene's lifecycle around its NodeManager. InitializeScene makes the manager and a ready
 * root. Scene_Load runs setup, flushes the node queues and readies the tree. Scene_Unload sends
 * exit events and leaves an empty tree with a fresh root, and TerminateScene destroys everything.
 * Pools are always destroyed before the node manager is terminated. Removing an enabled pooled
 * node parks it in its pool instead of removing it from the tree.
 */
#include "engine/core/scene.h"

#include "engine/core/events.h"
#include "engine/core/game_api.h"
#include "engine/base/log.h"
#include "engine/core/node.h"
#include "engine/core/node_pool.h"
#include "engine/core/scene_manager.h"
#include "engine/script/script_manager.h"

namespace {

Node* make_root(Scene* scene) {
  Node* root = CreateNode<Node>(scene->manager);
  if (!root) return nullptr;
  Node_SetName(root, "root");
  root->isReady = true;  // the root is never readied by a call
  return root;
}

}  // namespace

void InitializeScene(Scene* scene) {
  scene->manager = new NodeManager();
  NodeManager_Init(scene->manager);
  scene->rootNode = make_root(scene);
  scene->camera = nullptr;
  // With a nil parent SceneAddNode takes the root as the parent; since that is the node itself,
  // the root is only queued.
  if (scene->rootNode) SceneAddNode(scene, scene->rootNode, nullptr);
  scene->isLoaded = false;
  scene->addNode = SceneAddNode;
  scene->removeNode = SceneRemoveNode;
  scene->addChild = SceneAddChild;
  scene->removeChild = SceneRemoveChild;
}

void Scene_Load(Scene* scene, GameContext* ctx) {
  if (!scene) return;
  if (ctx) ctx->scene = scene;
  if (!scene->manager) InitializeScene(scene);
  else if (scene->isLoaded) Scene_Unload(scene, ctx);
  if (scene->setup) scene->setup(scene, ctx);
  // Queued additions become live nodes before transforms are set and ready runs.
  ProcessNodeQueues(scene->manager, ctx);
  Node_SetGlobalPositions(scene->rootNode, Vector2{0, 0}, Vector2{1, 1}, 0);
  Scene_CallReady(scene, scene->rootNode, ctx);
  scene->isLoaded = true;
  // The game's next frame time counts from here, not across the load.
  if (ctx && ctx->game) Game_RestartFrameClock(ctx->game);
}

void Scene_Unload(Scene* scene, GameContext* ctx) {
  if (!scene || !scene->manager) return;
  if (ctx) {
    // A copy: exit handlers may queue or remove nodes.
    std::pmr::vector<Node*> nodes(scene->manager->nodes.begin(), scene->manager->nodes.end(), Temp_Allocator());
    for (Node* node : nodes) {
      if (!node || !Node_IsAlive(node)) continue;
      node->gameContext = ctx;
      Node_RaiseEvent(node, Node_Event::Exited_Tree, EventValue{}, ctx);
    }
  }
  scene->camera = nullptr;
  // This must come before the manager is terminated, because Pools_Destroy reaches the nodes
  // through the manager's lists.
  Pools_Destroy(scene);
  NodeManager_Terminate(scene->manager);
  NodeManager_Init(scene->manager);
  // An unloaded scene keeps its manager with only a fresh root, so it can be loaded again.
  scene->rootNode = make_root(scene);
  if (scene->rootNode) SceneAddNode(scene, scene->rootNode, nullptr);
  ProcessNodeQueues(scene->manager, ctx);
  scene->isLoaded = false;
}

void TerminateScene(SceneManager* sceneManager, Scene* scene) {
  if (!scene) return;
  if (sceneManager) {
    // The scene manager stops pointing at this scene before the scene is torn down.
    if (sceneManager->currentScene == scene) sceneManager->currentScene = nullptr;
    if (sceneManager->nextScene == scene) sceneManager->nextScene = nullptr;
  }
  Pools_Destroy(scene);
  if (scene->manager) {
    NodeManager_Terminate(scene->manager);
    delete scene->manager;
    scene->manager = nullptr;
  }
  scene->isLoaded = false;
  scene->rootNode = nullptr;
  scene->camera = nullptr;
}

void Scene_ReadyNode(Scene* scene, Node* node, GameContext* ctx) {
  if (!node) return;
  if (node->isReady) {
    // Its script was held back (scripts were suspended when the node got
    // ready): it gets ready now, unless they still are.
    if (auto* instance = static_cast<ScriptInstance*>(node->scriptInstance); instance && !instance->isReady)
      ScriptInstance_CallReady(instance, ctx ? ctx->scriptManager : nullptr);
    return;
  }
  // The node is marked before its handlers run, so a handler that readies this node again takes
  // the branch above instead of running twice.
  node->isReady = true;
  NodeManager_NoteReady(scene ? scene->manager : nullptr, node);
  if (node->ready) node->ready(node, ctx);
  if (node->scriptInstance) {
    ScriptInstance_CallReady(static_cast<ScriptInstance*>(node->scriptInstance), ctx ? ctx->scriptManager : nullptr);
  }
}

void Scene_CallReady(Scene* scene, Node* node, GameContext* ctx) {
  // A disabled node and its whole subtree are skipped, which leaves parked pool instances unready.
  if (!node || !node->enabled) return;
  if (ctx) node->gameContext = ctx;
  Scene_ReadyNode(scene, node, ctx);
  for (Node* child : GetChildrenTemp(node)) Scene_CallReady(scene, child, ctx);
}

void SceneAddNode(Scene* scene, Node* node, Node* parent) {
  if (!scene || !scene->manager || !node) return;
  try {
    // On allocation failure the node is neither queued nor marked `inTree`.
    scene->manager->addition.push_back(node);
  } catch (const std::bad_alloc&) {
    Log_Error("Error queueing node for addition. Out_Of_Memory");
    return;
  }
  node->inTree = true;
  if (!parent) parent = scene->rootNode;
  if (node == parent) return;  // the root itself
  AddChild(scene->manager, parent, node);
}

void SceneRemoveNode(Scene* scene, Node* node) {
  if (!scene || !node || node->removing) return;
  // An enabled pooled node is counted off `active` and parked instead of removed. A pooled node
  // that is already parked falls through to a real removal.
  if (node->pool && node->enabled) {
    if (node->pool->active > 0) --node->pool->active;
    pool_park(node->pool, node, node->gameContext, true);
    return;
  }
  remove_tree(scene->manager, node);
}

void SceneAddChild(Scene* scene, Node* parent, Node* child) {
  AddChild(scene ? scene->manager : nullptr, parent, child);
}

void SceneRemoveChild(Scene*, Node* parent, Node* child) { RemoveChild(parent, child); }

Node* Scene_FindNodeByName(Scene* scene, std::string_view name) {
  if (!scene || !scene->manager) return nullptr;
  // Live nodes are searched before queued additions, and the first node with exactly that name is
  // returned.
  for (Node* node : scene->manager->nodes) {
    if (node && node->name == name) return node;
  }
  for (Node* node : scene->manager->addition) {
    if (node->name == name) return node;
  }
  return nullptr;
}
