#include "engine/physics/timer_node.h"

#include "engine/base/numbers.h"

TOVEK_RECORD(TimerNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(elapsed, ""),
             TOVEK_FIELD(running, ""),
             TOVEK_FIELD(duration, ""),
             TOVEK_FIELD(loop, ""),
             TOVEK_FIELD(onTick, ""),
             TOVEK_FIELD(onExpire, ""),
             TOVEK_FIELD(start, ""),
             TOVEK_FIELD(setDuration, ""));

void TimerNode_Start(TimerNode* timer) {
  if (!timer) return;
  timer->elapsed = 0;
  timer->running = true;
}

void TimerNode_SetDuration(TimerNode* timer, float seconds) {
  if (!timer) return;
  timer->duration = Float_ToInt64Saturated((double)seconds * 1e9);
}

// Counting and the tick and timeout events come with the timer subsystem.
void TimerNode_Update(Node*, GameContext*, float) {}

void TimerNode_Destroy(Node* node, GameContext*) {
  auto* timer = static_cast<TimerNode*>(node);
  DestroySubject(&timer->onTick);
  DestroySubject(&timer->onExpire);
}
