/*
 * Tests node paths and signal connections. The tests cover a lenient resolver, building relative
 * paths that resolve back, and a strict GetNodeByPath that logs an error for each failure. They
 * also check that duplicate connections are refused, cover the event catalogue and the list of a
 * node's event names, and cover dispatch from a subject to script methods on a target node.
 * PathTest builds root > a > a1 > a11, with b as a second child of the root. ConnectionTest adds a
 * script on b, where on_time records its value and caller and boom raises an error, plus a
 * "timeout" subject on a that Fire notifies.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/test_support.h"
#include "engine/core/signals.h"
#include "engine/script/script_manager.h"

class PathTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    a = Add("a");
    b = Add("b");
    a1 = Add("a1", a);
    a11 = Add("a11", a1);
    // The flush stores the queued nodes so that path lookups can reach them.
    Flush();
  }
  Node* Resolve(Node* from, const char* path) { return Node_ResolvePath(scene.manager, from, path); }
  std::string Relative(Node* from, Node* to) { return std::string(Node_RelativePath(from, to, Temp_Allocator())); }
  Node *a, *b, *a1, *a11;
};

struct PathCase {
  const char* from;
  const char* path;
  const char* expected;  // nullptr: nil
};

TEST_F(PathTest, ResolvesRelativePaths) {
  // The lenient resolver treats an empty path, ".", empty parts and a trailing slash as the
  // current node, so "/a1" from a is a1. It is case-sensitive, and ".." past the root gives nil.
  const PathCase cases[] = {
      {"a", "../b", "b"},        {"a", "../..", nullptr},   {"a", "", "a"},
      {"a", ".", "a"},           {"a", "a1/a11", "a11"},    {"a", "./a1//./a11/", "a11"},
      {"a", "/a1", "a1"},        {"a11", "../../../b", "b"}, {"a", "A1", nullptr},
      {"a", "a1/missing", nullptr}, {"a", "..", "root"},
  };
  for (const PathCase& c : cases) {
    Node* from = Scene_FindNodeByName(&scene, c.from);
    Node* got = Resolve(from, c.path);
    if (!c.expected) {
      EXPECT_EQ(got, nullptr) << c.from << " " << c.path;
    } else {
      ASSERT_NE(got, nullptr) << c.from << " " << c.path;
      EXPECT_EQ(got->name, c.expected) << c.from << " " << c.path;
    }
  }
  EXPECT_EQ(Node_ResolvePath(nullptr, a, "."), nullptr);
  EXPECT_EQ(Node_ResolvePath(scene.manager, nullptr, "."), nullptr);
}

TEST_F(PathTest, RelativePathsResolveBack) {
  EXPECT_EQ(Relative(a, a11), "a1/a11");
  EXPECT_EQ(Relative(a1, a), "..");
  EXPECT_EQ(Relative(a, b), "../b");
  EXPECT_EQ(Relative(a, a), ".");
  EXPECT_EQ(Relative(a11, b), "../../../b");
  for (Node* from : {a, b, a1, a11}) {
    for (Node* to : {a, b, a1, a11}) {
      // Every pair among the four nodes must round-trip, including a node to itself through ".".
      EXPECT_EQ(Resolve(from, Relative(from, to).c_str()), to);
    }
  }
  Node loose;
  Node_SetName(&loose, "loose");
  // A node outside the tree gives an empty path.
  EXPECT_EQ(Relative(a, &loose), "");
}

TEST_F(PathTest, StrictPathsNameExactChildrenAndLogEachFailure) {
  struct Case {
    const char* from;
    const char* path;
    const char* expected;  // nullptr: nil
    const char* error;     // the logged line when it fails
  } cases[] = {
      {"a", "a1/a11", "a11", nullptr},
      {"a11", "/a/a1", "a1", nullptr},
      {"a", "/b", "b", nullptr},
      {"root", "a", "a", nullptr},
      {"a", "", nullptr, "Path is empty. Cannot get node by path"},
      {"a", "a1//a11", nullptr, "Path part is empty, relative, or parent. Cannot get node by path"},
      {"a", "./a1", nullptr, "Path part is empty, relative, or parent. Cannot get node by path"},
      {"a1", "../b", nullptr, "Path part is empty, relative, or parent. Cannot get node by path"},
      {"a", "a1/", nullptr, "Path part is empty, relative, or parent. Cannot get node by path"},
      {"a", "/", nullptr, "Path part is empty, relative, or parent. Cannot get node by path"},
      {"a", "/root/a", nullptr, "Child node not found: root"},
      {"a", "a1/A11", nullptr, "Child node not found: A11"},
  };
  for (const Case& c : cases) {
    LogCapture capture;
    Node* got = GetNodeByPath(Scene_FindNodeByName(&scene, c.from), c.path);
    if (!c.expected) {
      EXPECT_EQ(got, nullptr) << c.from << " " << c.path;
      // Each failure must log exactly one matching error, and each success must log none.
      EXPECT_EQ(capture.Count(LogLevel::Error, c.error), 1) << c.from << " " << c.path;
    } else {
      ASSERT_NE(got, nullptr) << c.from << " " << c.path;
      EXPECT_EQ(got->name, c.expected) << c.from << " " << c.path;
      EXPECT_EQ(capture.CountAtLeast(LogLevel::Error), 0) << c.path;
    }
  }
  EXPECT_EQ(GetNodeByPath(nullptr, "a"), nullptr);
}

TEST_F(PathTest, AddConnectionKeepsOneOfIdenticalConnections) {
  EXPECT_TRUE(Node_AddConnection(a, "timeout", "../b", "on_time"));
  // A connection with the same signal, target and method is refused and returns false. A different
  // target is kept, after the first connection.
  EXPECT_FALSE(Node_AddConnection(a, "timeout", "../b", "on_time"));
  EXPECT_TRUE(Node_AddConnection(a, "timeout", "a1", "on_time"));
  ASSERT_EQ(a->signalConnections.size(), 2u);
  EXPECT_EQ(a->signalConnections[1].target, "a1");
}

TEST(EventCatalogue, DescribesKnownAndUnknownEvents) {
  Event_Description tick = Event_Describe("tick");
  EXPECT_EQ(tick.argument, "elapsed");
  EXPECT_EQ(tick.description, "Every frame while the timer runs");
  Event_Description unknown = Event_Describe("no_such_event");
  // An unknown event falls back to the argument name "value" and an empty description.
  EXPECT_EQ(unknown.argument, "value");
  EXPECT_EQ(unknown.description, "");
}

namespace signals_test {
// Three subject fields are registered with the type, but the tests name only two of them.
struct TickerNode : Node {
  float elapsed = 0;
  EventSubject onTick;
  EventSubject onTimeout;
  EventSubject unnamed;
};
TOVEK_DECLARE_TYPE(TickerNode);
TOVEK_RECORD(TickerNode, TOVEK_BASE(Node), TOVEK_FIELD(elapsed, ""), TOVEK_FIELD(onTick, ""), TOVEK_FIELD(onTimeout, ""),
             TOVEK_FIELD(unnamed, ""));
}  // namespace signals_test

TEST_F(PathTest, EventNamesListStandardEventsThenTheKindsSubjects) {
  auto* t = CreateNode<signals_test::TickerNode>(scene.manager);
  EventSubject_Init(&t->onTick, t, "tick");
  EventSubject_Init(&t->onTimeout, t, "timeout");
  SceneAddNode(&scene, t, nullptr);
  auto names = Node_EventNames(t, Temp_Allocator());
  // The list has six standard events followed by the two subjects that were given names, in field
  // order, so the unnamed subject is not listed. The argument for tick matches the catalogue
  // entry.
  ASSERT_EQ(names.size(), 8u);
  EXPECT_EQ(names[0].name, "entered_tree");
  EXPECT_EQ(names[5].name, "parent_removed");
  EXPECT_EQ(names[6].name, "tick");
  EXPECT_EQ(names[6].argument, "elapsed");
  EXPECT_EQ(names[7].name, "timeout");
  EXPECT_EQ(Node_EventNames(a, Temp_Allocator()).size(), 6u);
  EXPECT_TRUE(Node_EventNames(nullptr, Temp_Allocator()).empty());
}

TEST_F(PathTest, KindSubjectListenersAreReleasedWithTheNode) {
  auto* t = CreateNode<signals_test::TickerNode>(scene.manager);
  SceneAddNode(&scene, t, nullptr);
  Subscribe(&t->onTick, [](Node*, const EventValue&, GameContext*, void*) {}, nullptr);
  Flush();
  // Removing the node and flushing clears the listeners subscribed on its subject.
  SceneRemoveNode(&scene, t);
  Flush();
  EXPECT_TRUE(t->onTick.listeners.empty());
}

class ConnectionTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    StartScripts();
    AttachScript(b, R"(
      calls = {}
      return {
        on_time = function(self, value, caller) calls[#calls+1] = tostring(value) .. ' from ' .. tostring(caller) end,
        boom = function(self) error('kaput') end,
      })", "scripts/b.lua");
    subject.owner = a;
    EventSubject_Init(&subject, a, "timeout");
  }
  // a is passed as the caller, which is what the on_time record prints.
  void Fire(EventValue value = EventValue{}) { Notify(&subject, a, value, &ctx); }
  EventSubject subject;
};

TEST_F(ConnectionTest, ConnectedMethodIsCalledWithValueAndCaller) {
  Node_AddConnection(a, "timeout", "../b", "on_time");
  Node_AddConnection(a, "other", "../b", "on_time");
  // Only the "timeout" connection matches this subject, so the "other" connection never fires.
  Fire(EventValue{int64_t{5}});
  EXPECT_EQ(Eval("#calls"), "1");
  EXPECT_EQ(Eval("calls[1]"), R"(5 from Node "a" (Node))");
}

TEST_F(ConnectionTest, MissingTargetLogsOneWarning) {
  LogCapture log;
  Node_AddConnection(a, "timeout", "../nobody", "on_time");
  Fire();
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Signals] a.timeout: target '../nobody' not found"), 1);
  // A target that cannot be resolved logs one warning per dispatch and nothing else.
  EXPECT_EQ(log.CountAtLeast(LogLevel::Warning), 1);
}

TEST_F(ConnectionTest, MissingMethodWarnsOnEveryDispatchButQuietCallsDoNot) {
  LogCapture log;
  Node_AddConnection(a, "timeout", "../b", "on_nothing");
  Fire();
  Fire();
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Signals] scripts/b.lua has no method on_nothing (connected from a)"), 2);
  // The final true makes the call quiet, so a method the script lacks adds no warning.
  script_call_method(&scripts, b, "on_spawn", EventValue{}, b, true);
  EXPECT_EQ(log.CountAtLeast(LogLevel::Warning), 2);
}

TEST_F(ConnectionTest, ScriptErrorIsLoggedWithTracebackAndDispatchGoesOn) {
  LogCapture log;
  Node_AddConnection(a, "timeout", "../b", "boom");
  Node_AddConnection(a, "timeout", "../b", "on_time");
  // The error is logged with the script, method, message and traceback, and the next connection
  // still runs.
  Fire();
  EXPECT_EQ(log.Count(LogLevel::Error, "[Script] Error in scripts/b.lua:boom(): "), 1);
  EXPECT_EQ(log.Count(LogLevel::Error, "kaput"), 1);
  EXPECT_EQ(log.Count(LogLevel::Error, "stack traceback"), 1);
  EXPECT_EQ(Eval("#calls"), "1");
}

TEST_F(ConnectionTest, DispatchSkipsConnectionsOnceTheSourceIsDead) {
  AttachScript(b, R"(
    calls = 0
    return { kill = function(self, v, caller) calls = calls + 1; collectgarbage() end,
             on_time = function(self) calls = calls + 1 end })", "scripts/b.lua");
  // The subscriber is a capture-less lambda, so it can only reach the scene and the source through
  // these statics.
  static Scene* s;
  static Node* source;
  s = &scene;
  source = a;
  Node_AddConnection(a, "timeout", "../b", "kill");
  Node_AddConnection(a, "timeout", "../b", "on_time");
  // The first method removes the source; the flush terminates it.
  Subscribe(&subject, [](Node*, const EventValue&, GameContext*, void*) {
    SceneRemoveNode(s, source);
    ProcessNodeQueues(s->manager, s->rootNode->gameContext);
  }, nullptr);
  Fire();
  // Both connected methods count calls, and the count stays 0, so neither runs once the source has
  // died during dispatch.
  EXPECT_EQ(Eval("calls"), "0");
}

TEST_F(ConnectionTest, ResolvedTargetIsNotTrustedOnceDead) {
  Node_AddConnection(a, "timeout", "../b", "on_time");
  // The connection's cached reference is set by hand to b before b dies, so dispatch meets a
  // cached target that is dead.
  a->signalConnections[0].node = NodeRef_Make(b);
  SceneRemoveNode(&scene, b);
  Flush();
  LogCapture log;
  Fire();
  EXPECT_EQ(log.CountAtLeast(LogLevel::Warning), 0);
}
