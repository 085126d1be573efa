/*
 * Exercises event subjects. Listeners run in subscription order. Subscribing or unsubscribing
 * during a notification takes effect only from the next one. Listener ids are counters held in the
 * low eight bytes, and an unknown id is logged at debug level. A subject with an owner node and a
 * name also calls the owner's script handler on_<name>, with the value converted to Lua.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/test_support.h"
#include "engine/core/events.h"

namespace {

// Passed to each callback as the user pointer: it records call order and gives the callbacks that
// change subscriptions their subject and the id to remove.
struct Probe {
  std::vector<std::string> calls;
  EventSubject* subject = nullptr;
  UUID selfId;
};

void first(Node*, const EventValue&, GameContext*, void* user) { static_cast<Probe*>(user)->calls.push_back("first"); }
void second(Node*, const EventValue&, GameContext*, void* user) { static_cast<Probe*>(user)->calls.push_back("second"); }
// Removes its own subscription in mid-notification, so selfId must already hold the id Subscribe
// returned for it.
void leaves(Node*, const EventValue&, GameContext*, void* user) {
  auto* p = static_cast<Probe*>(user);
  p->calls.push_back("leaves");
  UnSubscribe(p->subject, p->selfId);
}
// Subscribes another `second` on every call, so each notification queues one more listener for the
// following one.
void adds(Node*, const EventValue&, GameContext*, void* user) {
  auto* p = static_cast<Probe*>(user);
  p->calls.push_back("adds");
  Subscribe(p->subject, second, p);
}

}  // namespace

TEST(Events, ListenersAreCalledInSubscriptionOrder) {
  Probe probe;
  EventSubject subject;
  // With no owner node and a null context, only the C listeners are exercised.
  EventSubject_Init(&subject, nullptr, "timeout");
  Subscribe(&subject, first, &probe);
  Subscribe(&subject, second, &probe);
  Notify(&subject, nullptr, EventValue{}, nullptr);
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"first", "second"}));
}

TEST(Events, ChangesDuringANotificationCountFromTheNextOne) {
  Probe probe;
  EventSubject subject;
  probe.subject = &subject;
  probe.selfId = Subscribe(&subject, leaves, &probe);
  Subscribe(&subject, adds, &probe);
  // Both listeners run even though `leaves` removes itself, and the `second` added by `adds` waits
  // for the next notification.
  Notify(&subject, nullptr, EventValue{}, nullptr);
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"leaves", "adds"}));
  probe.calls.clear();
  Notify(&subject, nullptr, EventValue{}, nullptr);
  // `leaves` is gone, and the `second` added last time runs after `adds`; the one added now waits
  // again.
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"adds", "second"}));
}

TEST(Events, ListenerIdsCountUpFromOne) {
  EventSubject subject;
  UUID a = Subscribe(&subject, first, nullptr);
  UUID b = Subscribe(&subject, first, nullptr);
  uint64_t na = 0, nb = 0;
  // The first eight bytes are read as a little-endian counter: b must be a plus one, and bytes 8
  // to 15 stay zero.
  for (int i = 0; i < 8; ++i) {
    na |= (uint64_t)a.bytes[i] << (8 * i);
    nb |= (uint64_t)b.bytes[i] << (8 * i);
  }
  EXPECT_EQ(nb, na + 1);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(a.bytes[i], 0);
}

TEST(Events, UnsubscribingAnUnknownIdLogsAtDebug) {
  LogCapture log;
  EventSubject subject;
  Subscribe(&subject, first, nullptr);
  // An id that no Subscribe returned here: the call must log and leave the one listener in place.
  UnSubscribe(&subject, UUID{});
  EXPECT_EQ(log.Count(LogLevel::Debug, "Cannot unsubscribe: listener 00000000-0000-0000-0000-000000000000 not found"), 1);
  EXPECT_EQ(subject.listeners.size(), 1u);
}

class EventScriptTest : public SceneTest {};

TEST_F(EventScriptTest, NotifiedEventsReachTheOwnersScriptByName) {
  StartScripts();
  Node* n = Add("n");
  Flush();
  AttachScript(n, "got = {}; return { on_timeout = function(self, v) got[#got+1] = v end }");
  EventSubject named, unnamed;
  EventSubject_Init(&named, n, "timeout");
  EventSubject_Init(&unnamed, n, "");
  // The named subject with an owner reaches the owner's on_timeout handler with 7.
  Notify(&named, n, EventValue{int64_t{7}}, &ctx);
  Notify(&unnamed, n, EventValue{int64_t{8}}, &ctx);  // no name: listeners only
  // Only one entry, so the unnamed subject reached no script handler.
  EXPECT_EQ(Eval("#got"), "1");
  EXPECT_EQ(Eval("got[1]"), "7");
}

TEST_F(EventScriptTest, StandardEventsWithoutSubjectsGoToTheScript) {
  StartScripts();
  Node* parent = Add("parent");
  Flush();
  AttachScript(parent, "log = {}; return { on_child_added = function(self, c) log[#log+1] = tostring(c) end }");
  // Adding a child fires on_child_added on the parent's script without any subject; the child
  // arrives as a handle whose tostring gives its name and type.
  Add("kid", parent);
  EXPECT_EQ(Eval("log[1]"), R"(Node "kid" (Node))");
}

TEST_F(EventScriptTest, EventValuesConvertToLua) {
  StartScripts();
  Node* n = Add("n");
  Flush();
  AttachScript(n, "seen = {}; return { on_ping = function(self, v) seen[#seen+1] = v == nil and 'nil' or (math.type(v) or type(v)) .. ':' .. tostring(v) end }");
  EventSubject s;
  EventSubject_Init(&s, n, "ping");
  Notify(&s, n, EventValue{}, &ctx);
  Notify(&s, n, EventValue{int64_t{-3}}, &ctx);
  Notify(&s, n, EventValue{1.5f}, &ctx);
  Notify(&s, n, EventValue{true}, &ctx);
  // A uint32 beyond the int32 range still arrives as a Lua integer, not a float.
  Notify(&s, n, EventValue{uint32_t{4000000000u}}, &ctx);
  Notify(&s, n, EventValue{std::string_view("hi")}, &ctx);
  Node* dead = Add("dead");
  Flush();
  SceneRemoveNode(&scene, dead);
  Flush();
  Notify(&s, n, EventValue{dead}, &ctx);  // a dead node arrives as nil
  // An empty value and a removed node both arrive as nil, at the start and at the end.
  EXPECT_EQ(Eval("table.concat(seen, ',')"), "nil,integer:-3,float:1.5,boolean:true,integer:4000000000,string:hi,nil");
}
