#pragma once
// Node events: named subjects with listeners. After its listeners, every
// notified event is delivered by name to the owner's script, which also runs
// the node's scene-file signal connections.

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/game_context.h"
#include "engine/base/uuid.h"

struct Node;

// The value an event carries; the index is the tag (0 = no value).
using EventValue = std::variant<std::monostate, int64_t, float, double, bool, uint32_t, uint64_t, std::string_view, Node*>;

using EventCallback = void (*)(Node* source, const EventValue& value, GameContext* ctx, void* userData);

struct EventSubscription {
  UUID id;
  void* userData = nullptr;
  EventCallback callback = nullptr;
};

struct EventSubject;
using SubscribeProc = UUID (*)(EventSubject* subject, EventCallback callback, void* userData);
using UnSubscribeProc = void (*)(EventSubject* subject, UUID id);
using NotifyProc = void (*)(EventSubject* subject, Node* source, const EventValue& value, GameContext* ctx);

// A subject embedded in a kind record lives as long as the node; its listener
// array is released when the node is terminated.
struct EventSubject {
  std::string_view name;  // the event's script name
  Node* owner = nullptr;
  std::vector<EventSubscription> listeners;
  SubscribeProc subscribe = nullptr;
  UnSubscribeProc unsubscribe = nullptr;
  NotifyProc notify = nullptr;
};

#include "engine/base/reflect.h"
TOVEK_DECLARE_TYPE(EventSubject);

enum class Node_Event : uint8_t { Entered_Tree, Exited_Tree, Child_Added, Child_Removed, Parent_Added, Parent_Removed };
inline constexpr int NODE_EVENT_COUNT = 6;
extern const char* const NODE_EVENT_NAMES[NODE_EVENT_COUNT];

struct Node_Events {
  EventSubject subjects[NODE_EVENT_COUNT];
};

UUID Subscribe(EventSubject* subject, EventCallback callback, void* userData);
void UnSubscribe(EventSubject* subject, UUID id);
void Notify(EventSubject* subject, Node* source, const EventValue& value, GameContext* ctx);
void DestroySubject(EventSubject* subject);

// Names a subject and installs the standard procedures; for kinds that embed
// subjects of their own.
void EventSubject_Init(EventSubject* subject, Node* owner, std::string_view name);

// Raises a standard event on a node: through its subject when the node has
// subjects, otherwise straight to its script by name.
void Node_RaiseEvent(Node* node, Node_Event event, const EventValue& value, GameContext* ctx);
