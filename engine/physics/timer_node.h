#pragma once
// The timer node: counts time while running, raises "tick" every frame and
// "timeout" when its duration is reached, then stops or starts over.

#include <cstdint>

#include "engine/core/events.h"
#include "engine/core/node.h"

struct TimerNode;

struct TimerNode : Node {
  int64_t elapsed = 0;  // nanoseconds since the last start or timeout
  bool running = false;
  int64_t duration = 0;  // nanoseconds
  bool loop = false;
  EventSubject onTick;    // "tick": elapsed seconds
  EventSubject onExpire;  // "timeout"
  void (*start)(TimerNode* timer) = nullptr;
  void (*setDuration)(TimerNode* timer, float seconds) = nullptr;
};
TOVEK_DECLARE_TYPE(TimerNode);

// The kind's procedures and events on a fresh record; not drawn.
void TimerNode_Init(TimerNode* timer);
// `elapsed` back to 0 and running.
void TimerNode_Start(TimerNode* timer);
// `duration` = seconds in nanoseconds, truncated toward zero.
void TimerNode_SetDuration(TimerNode* timer, float seconds);
// Stops counting; `elapsed` is kept.
void TimerNode_Stop(TimerNode* timer);
void TimerNode_SetLoop(TimerNode* timer, bool loop);
bool TimerNode_IsRunning(const TimerNode* timer);
// `elapsed` in seconds.
float TimerNode_ElapsedSeconds(const TimerNode* timer);
// While running: counts dt, raises "tick" with the elapsed seconds, and at the
// duration raises "timeout" and stops or (looping) starts over from 0.
void TimerNode_Update(Node* node, GameContext* ctx, float dt);
void TimerNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks TIMER_NODE_KIND;
