#pragma once
// Widgets updated one at a time under the UI test input, and a recorder of
// the events a widget raises.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "engine/core/events.h"
#include "tests/engine/widgets/ui_test_support.h"

// The UI test game with helpers that run one widget's own update.
class WidgetTest : public UiGameTest {
 protected:
  // A widget of the kind at `at` with its default size.
  template <typename T>
  T* Make(const char* kind, Vector2 at = {0, 0}) {
    auto* node = static_cast<T*>(Node_CreateByTypeName(scene, kind, nullptr));
    EXPECT_NE(node, nullptr) << kind;
    if (node) node->position = node->globalPosition = at;
    return node;
  }

  // Clears the one-frame flags of the test input (presses, releases, keys).
  void ClearPresses() {
    Game& g = *game;
    g.uiTestMousePressed = g.uiTestMouseReleased = g.uiTestRightPressed = false;
    g.uiTestKeyEnter = g.uiTestKeySpace = g.uiTestKeyTab = g.uiTestKeyEscape = g.uiTestKeyBackspace = false;
    g.uiTestKeyUp = g.uiTestKeyDown = g.uiTestKeyLeft = g.uiTestKeyRight = false;
  }
  // Runs the node's own update once with the current test input, then
  // clears the presses.
  void Update(Node* node, float dt = 0.016f) {
    node->update(node, ctx, dt);
    ClearPresses();
  }
  void Click(Node* node, Vector2 at) {
    game->uiTestMousePos = at;
    game->uiTestMousePressed = true;
    game->uiTestMouseDown = true;
    Update(node);
  }
  void Type(const std::string& text) {
    for (char c : text) game->uiTestCharQueue[game->uiTestCharCount++] = c;
  }
};

// Every value an event subject raises; texts are copied.
struct EventLog {
  std::vector<EventValue> values;
  std::vector<std::string> texts;
  void Listen(EventSubject* subject) { Subscribe(subject, &EventLog::Record, this); }
  size_t size() const { return values.size(); }
  static void Record(Node*, const EventValue& value, GameContext*, void* self) {
    auto* log = static_cast<EventLog*>(self);
    log->values.push_back(value);
    if (const auto* text = std::get_if<std::string_view>(&value)) log->texts.emplace_back(*text);
  }
};
