#pragma once
// Driving one widget's own procedures under the game's UI test input: a node
// of a kind with its default size, the input of one frame, and the values its
// events raise.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "engine/core/events.h"
#include "engine/widgets/ui_dropdown_node.h"
#include "tests/engine/widgets/ui_test_support.h"

class WidgetInputTest : public UiGameTest {
 protected:
  // A widget of the kind at `at`, with the size its factory gives it.
  template <typename T>
  T* Add(std::string_view kind, Vector2 at = {}) {
    auto* node = Node_As<T>(Node_CreateByTypeName(scene, kind, nullptr));
    EXPECT_NE(node, nullptr) << kind;
    if (node) node->position = at;
    return node;
  }
  // A drop-down at `at`, size (200, 24), with its list of `items` rows open.
  UIDropdownNode* OpenDropdown(Vector2 at, int items) {
    auto* dropdown = Add<UIDropdownNode>("UIDropdownNode", at);
    dropdown->label = {};
    dropdown->size = Vector2{200, 24};
    dropdown->items.assign(items, "item");
    dropdown->isOpen = true;
    game->activeDropdown = dropdown;
    return dropdown;
  }
  // Records every value raised on the subject.
  void Listen(EventSubject* subject) { Subscribe(subject, &WidgetInputTest::record, this); }

  // The input of one frame: buttons and arrows released, the pointer at p.
  void Pointer(Vector2 p) {
    game->uiTestMousePos = p;
    game->uiTestMousePressed = game->uiTestMouseDown = game->uiTestMouseReleased = game->uiTestRightPressed = false;
    game->uiTestKeyUp = game->uiTestKeyDown = game->uiTestKeyLeft = game->uiTestKeyRight = false;
  }
  void Press(Vector2 p) {
    Pointer(p);
    game->uiTestMousePressed = game->uiTestMouseDown = true;
  }
  void Hold(Vector2 p) {
    Pointer(p);
    game->uiTestMouseDown = true;
  }

  std::vector<EventValue> events;

 private:
  static void record(Node*, const EventValue& value, GameContext*, void* self) {
    static_cast<WidgetInputTest*>(self)->events.push_back(value);
  }
};
