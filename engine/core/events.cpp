/*
 * Implements per-node event subjects. Subscribe appends a listener under a counter-based id, and
 * UnSubscribe removes it by that id. Notify calls a snapshot of the listeners, then forwards the
 * event by name to the owner's script. Node_RaiseEvent uses the node's standard subject for the
 * event index when the node has subjects. Otherwise it dispatches straight to the script under the
 * fixed name table.
 */
#include "engine/core/events.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/base/log.h"
#include "engine/core/node.h"
#include "engine/script/script_manager.h"

const char* const NODE_EVENT_NAMES[NODE_EVENT_COUNT] = {"entered_tree",  "exited_tree",    "child_added",
                                                        "child_removed", "parent_added",   "parent_removed"};

TOVEK_RECORD(EventSubject, TOVEK_FIELD(name, ""));

namespace {
uint64_t nextListenerId = 0;
}

UUID Subscribe(EventSubject* subject, EventCallback callback, void* userData) {
  ++nextListenerId;
  UUID id;
  // The counter's eight bytes, low byte first, fill the first half of the id and the rest stays
  // zero. The first id has byte 0 set to 1 and every other byte 0.
  for (int i = 0; i < 8; ++i) id.bytes[i] = (uint8_t)(nextListenerId >> (8 * i));
  // An id is issued even without a subject; UnSubscribe will only log it as not found.
  if (!subject) return id;
  try {
    subject->listeners.push_back({id, userData, callback});
  } catch (const std::bad_alloc&) {
    Log_Error("Subscribe: out of memory");
  }
  return id;
}

void UnSubscribe(EventSubject* subject, UUID id) {
  if (subject) {
    auto& list = subject->listeners;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->id == id) {
        list.erase(it);
        return;
      }
    }
  }
  // The check avoids building the id text when debug logging is off.
  if (Log_Enabled(LogLevel::Debug)) {
    Log_Debug("Cannot unsubscribe: listener %s not found", UUID_ToString(id).c_str());
  }
}

void Notify(EventSubject* subject, Node* source, const EventValue& value, GameContext* ctx) {
  if (!subject) return;
  if (size_t count = subject->listeners.size()) {
    // Listeners added or removed while we call them count from the next
    // notification on, so we call a copy; small lists are copied on the stack.
    EventSubscription local[8];
    EventSubscription* copy = local;
    if (count > std::size(local)) {
      // Lists longer than eight are copied into memory from the temporary allocator.
      copy = static_cast<EventSubscription*>(Temp_Allocator()->allocate(count * sizeof(EventSubscription), alignof(EventSubscription)));
    }
    std::copy(subject->listeners.begin(), subject->listeners.end(), copy);
    for (size_t i = 0; i < count; ++i) {
      if (copy[i].callback) copy[i].callback(source, value, ctx, copy[i].userData);
    }
  }
  if (subject->owner && !subject->name.empty()) {
    Script_DispatchEvent(subject->owner, subject->name, value, ctx);
  }
}

void DestroySubject(EventSubject* subject) {
  if (!subject) return;
  // Swapping with an empty vector frees the listener storage; the name, owner and procedures stay.
  std::vector<EventSubscription>().swap(subject->listeners);
}

void EventSubject_Init(EventSubject* subject, Node* owner, std::string_view name) {
  subject->name = name;
  subject->owner = owner;
  subject->subscribe = Subscribe;
  subject->unsubscribe = UnSubscribe;
  subject->notify = Notify;
}

void Node_RaiseEvent(Node* node, Node_Event event, const EventValue& value, GameContext* ctx) {
  if (!node) return;
  if (node->events) {
    EventSubject* subject = &node->events->subjects[(int)event];
    if (subject->notify) subject->notify(subject, node, value, ctx);
    else Notify(subject, node, value, ctx);
    return;
  }
  // The index follows the enum order. For example, Child_Added is 2, which names "child_added".
  Script_DispatchEvent(node, NODE_EVENT_NAMES[(int)event], value, ctx);
}
