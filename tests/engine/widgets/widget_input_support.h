#pragma once
// A scene with a game whose UI test input is switched on, for the widget
// updates: the tests write the pointer, buttons and keys of one frame.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/events.h"
#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "tests/engine/test_support.h"

class WidgetInputTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    game = std::make_unique<Game>();
    game->uiTestInputEnabled = true;
    ctx.game = game.get();
  }
  void TearDown() override {
    ctx.game = nullptr;
    SceneTest::TearDown();
  }

  template <typename T>
  T* Make(const char* typeName) {
    auto* node = Node_As<T>(Node_CreateByTypeName(&scene, typeName, nullptr));
    EXPECT_NE(node, nullptr);
    return node;
  }
  // Records every value raised on the subject.
  void Listen(EventSubject* subject) { Subscribe(subject, &WidgetInputTest::record, this); }

  // One frame of input: everything released, then the pointer at p.
  void Frame(Vector2 p) {
    Game* g = game.get();
    g->uiTestMousePos = p;
    g->uiTestMousePressed = g->uiTestMouseDown = g->uiTestMouseReleased = g->uiTestRightPressed = false;
    g->uiTestKeyUp = g->uiTestKeyDown = g->uiTestKeyLeft = g->uiTestKeyRight = false;
  }
  void Press(Vector2 p) {
    Frame(p);
    game->uiTestMousePressed = game->uiTestMouseDown = true;
  }
  void Hold(Vector2 p) {
    Frame(p);
    game->uiTestMouseDown = true;
  }

  std::unique_ptr<Game> game;
  std::vector<EventValue> events;

 private:
  static void record(Node*, const EventValue& value, GameContext*, void* self) {
    static_cast<WidgetInputTest*>(self)->events.push_back(value);
  }
};
