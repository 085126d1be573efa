/*
 * Implements the timer node, counting time as int64 nanoseconds. The setters change the fields
 * that TimerNode_Update reads each frame. The update adds dt, raises "tick" and, once elapsed
 * reaches duration, resets and raises "timeout". TimerNode_Init also stores start and setDuration
 * as function pointers on the node, and loading calls the stored setDuration when there is one.
 * The registry row writes and reads a "timer" block with the duration in seconds.
 */
#include "engine/physics/timer_node.h"

#include "engine/base/numbers.h"
#include "engine/base/json.h"
#include "engine/base/json_writer.h"
#include "engine/base/ticker.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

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
  // For example, 1.5 s becomes 1,500,000,000 ns. A duration of 0 or less expires on the first
  // running update.
  timer->duration = Float_ToInt64Saturated((double)seconds * 1e9);
}

void TimerNode_Stop(TimerNode* timer) {
  if (timer) timer->running = false;
}

void TimerNode_SetLoop(TimerNode* timer, bool loop) {
  if (timer) timer->loop = loop;
}

bool TimerNode_IsRunning(const TimerNode* timer) { return timer && timer->running; }

float TimerNode_ElapsedSeconds(const TimerNode* timer) {
  if (!timer) return 0;
  // Splitting into whole seconds and a remainder keeps the nanoseconds in the double. For example,
  // 2,500,000,000 gives 2 and 500,000,000, which is 2.5.
  int64_t whole = timer->elapsed / 1000000000;
  int64_t rest = timer->elapsed % 1000000000;
  return (float)((double)whole + (double)rest / 1e9);
}

void TimerNode_Update(Node* node, GameContext* ctx, float dt) {
  auto* timer = static_cast<TimerNode*>(node);
  if (!timer->running) return;
  int64_t step = Float_ToInt64Saturated((double)dt * 1e9);
  int64_t sum = 0;
  // On overflow the sum clamps to INT64_MAX, which is never below duration, so the timer then
  // expires.
  timer->elapsed = __builtin_add_overflow(timer->elapsed, step, &sum) ? INT64_MAX : sum;
  Notify(&timer->onTick, timer, EventValue{TimerNode_ElapsedSeconds(timer)}, ctx);
  // A "tick" handler may destroy the timer; after that the record is left alone.
  if (!Node_IsAlive(timer) || timer->elapsed < timer->duration) return;
  // Overshoot is dropped. With a 1 s duration, an elapsed time of 1.02 s starts the next cycle at
  // 0, not at 0.02.
  timer->elapsed = 0;
  timer->running = timer->loop;
  // "timeout" is raised after the state is set, so a handler calling start restarts even a
  // non-looping timer.
  Notify(&timer->onExpire, timer, EventValue{}, ctx);
}

void TimerNode_Destroy(Node* node, GameContext*) {
  auto* timer = static_cast<TimerNode*>(node);
  DestroySubject(&timer->onTick);
  DestroySubject(&timer->onExpire);
}

// --- Registry row -------------------------------------------------------------

void TimerNode_Init(TimerNode* timer) {
  timer->renderable = false;
  timer->elapsed = 0;
  timer->start = TimerNode_Start;
  timer->setDuration = TimerNode_SetDuration;
  timer->update = TimerNode_Update;
  timer->onDestroy = TimerNode_Destroy;
  EventSubject_Init(&timer->onTick, timer, "tick");
  EventSubject_Init(&timer->onExpire, timer, "timeout");
}

Node* factory_timer(Scene* scene, Node* parent) {
  auto* node = Kind_New<TimerNode>(scene);
  if (!node) return nullptr;
  TimerNode_Init(node);
  node->duration = 1000000000;  // one second
  node->loop = false;
  node->running = false;
  Kind_Place(scene, node, parent);
  return node;
}

namespace {

// The "timer" block: {"duration": seconds, "auto_start": running, "loop": loop}.
void write_timer(Json_Writer* w, Node* node, bool* first) {
  auto* timer = static_cast<TimerNode*>(node);
  Json_Key(w, "timer", first);
  w->builder.append("{\"duration\": ");
  // The duration is written in seconds, and `running` is written as auto_start, so a timer saved
  // while running loads running.
  Json_Float(w, (float)((double)timer->duration / 1e9));
  w->builder.append(", \"auto_start\": ");
  w->builder.append(timer->running ? "true" : "false");
  w->builder.append(", \"loop\": ");
  w->builder.append(timer->loop ? "true" : "false");
  w->builder.push_back('}');
}

void read_timer(Node* node, const JsonValue* record, GameContext*) {
  auto* timer = static_cast<TimerNode*>(node);
  const JsonValue* block = Json_Get(record, "timer");
  // A missing or non-object block leaves the factory values in place.
  if (!block || block->kind != JsonKind::Object) return;
  // The conversion to nanoseconds saturates for durations beyond ~292 years.
  float seconds = sj_float(block, "duration", 1);
  // The stored pointer is preferred, so a replaced setDuration also applies on load.
  if (timer->setDuration) timer->setDuration(timer, seconds);
  else TimerNode_SetDuration(timer, seconds);
  timer->running = sj_bool(block, "auto_start", false);
  timer->loop = sj_bool(block, "loop", false);
}

constexpr std::string_view TIMER_KEYWORDS[] = {"timer"};

}  // namespace

constexpr Node_KindHooks TIMER_NODE_KIND{
    .factory = factory_timer,
    .keywords = TIMER_KEYWORDS,
    .writeBlock = write_timer,
    .readBlock = read_timer,
    .scriptTypeName = "TimerNode",
};
