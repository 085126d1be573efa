#include "engine/physics/timer_node.h"

#include "engine/base/numbers.h"
#include "engine/base/json.h"
#include "engine/base/json_writer.h"
#include "engine/base/ticker.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_file.h"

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

// --- Registry row -------------------------------------------------------------

Node* factory_timer(Scene* scene, Node*) {
  auto* node = Kind_New<TimerNode>(scene);
  if (!node) return nullptr;
  node->renderable = false;
  node->elapsed = 0;
  node->duration = 1000000000;  // one second
  node->loop = false;
  node->running = false;
  node->start = TimerNode_Start;
  node->setDuration = TimerNode_SetDuration;
  node->update = TimerNode_Update;
  node->onDestroy = TimerNode_Destroy;
  EventSubject_Init(&node->onTick, node, "tick");
  EventSubject_Init(&node->onExpire, node, "timeout");
  Kind_Place(scene, node, nullptr);
  return node;
}

namespace {

// The "timer" block: {"duration": seconds, "auto_start": running, "loop": loop}.
void write_timer(Json_Writer* w, Node* node, bool* first) {
  auto* timer = static_cast<TimerNode*>(node);
  Json_Key(w, "timer", first);
  w->builder.append("{\"duration\": ");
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
  if (!block || block->kind != JsonKind::Object) return;
  // The conversion to nanoseconds saturates for durations beyond ~292 years.
  float seconds = sj_float(block, "duration", 1);
  if (timer->setDuration) timer->setDuration(timer, seconds);
  else TimerNode_SetDuration(timer, seconds);
  timer->running = sj_bool(block, "auto_start", false);
  timer->loop = sj_bool(block, "loop", false);
}

constexpr std::string_view KIND_KEYWORDS[] = {"timer"};

}  // namespace

constexpr Node_KindHooks TIMER_NODE_KIND{
    .factory = factory_timer,
    .keywords = KIND_KEYWORDS,
    .writeBlock = write_timer,
    .readBlock = read_timer,
    .scriptTypeName = "TimerNode",
};
