#pragma once
// A scene with a running game and physics world, stepped frame by frame as
// the engine does it: physics step, update walk, global transforms.

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene_run.h"
#include "engine/physics/area_node.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body_node.h"
#include "tests/engine/test_support.h"

struct RecordedEvent {
  Node* source = nullptr;
  EventValue value;
};

// Records every notification of one subject.
struct EventRecorder {
  std::vector<RecordedEvent> events;
  void Listen(EventSubject* subject) { Subscribe(subject, &EventRecorder::callback, this); }
  // How many events carried `node` (nil: an empty value).
  int CountValue(const Node* node) const {
    int n = 0;
    for (const RecordedEvent& e : events) {
      const Node* v = std::holds_alternative<Node*>(e.value) ? std::get<Node*>(e.value) : nullptr;
      if (v == node) ++n;
    }
    return n;
  }

 private:
  static void callback(Node* source, const EventValue& value, GameContext*, void* self) {
    static_cast<EventRecorder*>(self)->events.push_back({source, value});
  }
};

class PhysicsSceneTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    game = new Game();
    PhysicsWorld_Init(&game->physicsWorld);
    Physics_SetCurrent(&game->physicsWorld);
    ctx.game = game;
    ctx.scene = &scene;
  }
  void TearDown() override {
    SceneTest::TearDown();  // the nodes destroy their bodies in the live world
    Physics_SetCurrent(nullptr);
    delete game;
  }

  PhysicsWorld* World() { return &game->physicsWorld; }

  void Transforms() { Node_SetGlobalPositions(scene.rootNode, Vector2{0, 0}, Vector2{1, 1}, 0); }

  // One engine frame: queues, physics step, update walk, transforms.
  void Frame(float dt = 1.0f / 60) {
    Flush();
    Transforms();
    PhysicsWorld_Step(World(), &ctx, dt);
    Scene_UpdateNodeHirearchy(&scene, scene.rootNode, &ctx, dt);
    Transforms();
  }

  template <typename T>
  T* Make(const char* kind, Vector2 at, Node* parent = nullptr) {
    auto* node = static_cast<T*>(Node_CreateByTypeName(&scene, kind, parent));
    node->position = at;
    return node;
  }

  void AddBox(std::pmr::vector<PhysicsShape>& shapes, Node* owner, Vector2 size, float rotation = 0) {
    PhysicsShape box = PhysicsShape_Default(&owner->allocator, PhysicsShapeType::Box, size);
    box.rotation = rotation;
    shapes.push_back(std::move(box));
  }

  Game* game = nullptr;
};
