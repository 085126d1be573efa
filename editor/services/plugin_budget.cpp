#include "editor/services/plugin_budget.h"

#include <imgui.h>
#include <lua.hpp>

#include <time.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "editor/services/plugin_api.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/shell/console_log.h"
#include "engine/base/text_format.h"
#include "engine/base/ticker.h"

namespace {

int64_t steady_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

PluginBudget_Clocks pluginBudgetClocks{Time_ThreadCpuNs, steady_ns};

namespace {

constexpr int64_t PART_NS = PLUGIN_DRAW_WINDOW_NS / PLUGIN_DRAW_WINDOW_PARTS;
constexpr int64_t NOT_READ = INT64_MIN;

// The draw call that runs.
struct Frame {
  Plugin* drawing = nullptr;  // whose (the outermost call's plugin); none: no draw runs
  int64_t wallStart = -1;     // when the outermost call began, on the wall clock
  int64_t workStart = NOT_READ;  // the thread's CPU time then, when it was read
  int64_t workCheck = 0;      // the wall time before which the call can't have used up the frame's time
  int depth = 0;              // draw calls running (one inside another counts as the outer's)
  uint32_t asked = 0;         // questions asked during the call
  bool callback = false;      // the outermost call is an event handler or job callback
} frame;

// How many frames ended in each part of the window.
struct Frames_Window {
  int frames[PLUGIN_DRAW_WINDOW_PARTS] = {};
  int64_t part = -1;
} framesWindow;

size_t slot(int64_t part) { return size_t(part % PLUGIN_DRAW_WINDOW_PARTS); }

// Moves a window on to `part`: the parts it passes over start empty. One
// that is too far behind (or ahead: a clock set back) starts all over.
template <typename Clear>
void advance(int64_t* at, int64_t part, Clear clear) {
  if (*at < 0 || part < *at || part - *at >= PLUGIN_DRAW_WINDOW_PARTS) {
    for (int64_t p = 0; p < PLUGIN_DRAW_WINDOW_PARTS; ++p) clear(size_t(p));
  } else {
    for (int64_t p = *at + 1; p <= part; ++p) clear(slot(p));
  }
  *at = part;
}

// The plugin's use of the running GUI frame; a new GUI frame starts with
// the whole drawing time and no items.
Plugin_FrameUse& gui_use(Plugin* plugin) {
  Plugin_FrameUse& use = plugin->frameUse;
  const int gui = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1;
  if (use.gui != gui) {
    use.gui = gui;
    use.guiNs = 0;
    use.guiSpent = false;
    use.items = 0;
    use.vertices = 0;
    use.area = 0;
  }
  return use;
}

void mark_spent(Plugin_FrameUse& use) {
  use.guiSpent = true;
  use.spent = true;
}

// One running plugin's time over the window.
struct Judged {
  Plugin* plugin;
  int64_t ns;
  int64_t handlerNs;
  int spent;
};

// What a plugin's time went to, for a failure's reason.
struct Judged_Words {
  const char* what;  // "its panels, overlays and inspectors"
  const char* work;  // its time of a frame: "drawing"
  const char* verb;  // "to draw"
  const char* tip;   // "keep draw functions cheap"
};
Judged_Words judged_words(const Judged& j) {
  if (2 * j.handlerNs > j.ns)
    return {"its event handlers and callbacks", "work", "to run", "keep event handlers and callbacks cheap"};
  return {"its panels, overlays and inspectors", "drawing", "to draw", "keep draw functions cheap"};
}

double seconds(int64_t ns) { return static_cast<double>(ns) / 1e9; }

}  // namespace

std::string PluginLog_Cut(std::string_view line, size_t fullSize) {
  return Editor_LogCut(line, PLUGIN_LOG_LINE_BYTES, fullSize);
}

bool PluginLog_Allow(EditorState* state, Plugin* plugin, size_t bytes) {
  Plugin_FrameUse& use = plugin->frameUse;
  if (!use.logDropped && use.loggedBytes + bytes <= PLUGIN_LOG_FRAME_BYTES) {
    use.loggedBytes += bytes;
    return true;
  }
  if (!use.logDropped) {
    use.logDropped = true;
    const std::string note =
        Text_Format("(more than %zu bytes logged in one frame: the frame's further lines are dropped)",
                    PLUGIN_LOG_FRAME_BYTES);
    plugin_log(plugin, note);
    if (!use.logWarned && state) {
      use.logWarned = true;
      Editor_Log(state, Editor_LogLevel::Warn, "[%s] %s", plugin->name.c_str(), note.c_str());
    }
  }
  return false;
}

bool PluginBudget_Spent() {
  if (!frame.drawing) return false;
  Plugin_FrameUse& use = gui_use(frame.drawing);
  if (use.guiSpent) return true;
  // The clock is read at every 16th question only: a widget costs less than
  // reading it.
  if (++frame.asked % 16 != 0) return false;
  const int64_t wall = pluginBudgetClocks.wall();
  const int64_t left = PLUGIN_DRAW_FRAME_NS - use.guiNs;
  // The thread works no faster than the wall clock runs: until the wall
  // clock has gone past what is left, the time can't be used up, and the
  // CPU clock, which costs a system call, is not read.
  if (wall < frame.workCheck || wall - frame.wallStart < left) return false;
  if (frame.workStart == NOT_READ) {
    // Not read when the call began (its plugin's calls were short): the wall
    // time is all there is to go by.
    mark_spent(use);
    return true;
  }
  const int64_t used = pluginBudgetClocks.work() - frame.workStart;
  if (used >= left) mark_spent(use);
  else frame.workCheck = wall + (left - used);
  return use.guiSpent;
}

namespace {

bool call_begin(Plugin* plugin, bool always, bool callback) {
  if (frame.depth > 0) {  // inside another draw call: its time
    ++frame.depth;
    return true;
  }
  if (!plugin) return false;
  if (gui_use(plugin).guiSpent && !always) return false;
  frame.depth = 1;
  frame.drawing = plugin;
  frame.asked = 0;
  frame.callback = callback;
  frame.workCheck = 0;
  frame.wallStart = pluginBudgetClocks.wall();
  // The CPU clock costs a system call: it is read only for a plugin that had
  // a call of this kind long enough for the wall clock to say too little.
  const Plugin_FrameUse& use = plugin->frameUse;
  frame.workStart = (callback ? use.callbacksReadWork : use.drawsReadWork) ? pluginBudgetClocks.work() : NOT_READ;
  return true;
}

}  // namespace

bool PluginBudget_DrawBegin(Plugin* plugin, bool always) { return call_begin(plugin, always, false); }

void PluginBudget_CallbackBegin(Plugin* plugin) { call_begin(plugin, true, true); }

void PluginBudget_DrawEnd() {
  if (frame.depth == 0 || --frame.depth > 0) return;
  Plugin* plugin = frame.drawing;
  const bool callback = frame.callback;
  const int64_t wallTook = std::max<int64_t>(0, pluginBudgetClocks.wall() - frame.wallStart);
  // A call whose CPU time was not read is charged its wall time, at least
  // as much; a long one has its plugin's next calls read the CPU clock.
  const int64_t took = frame.workStart == NOT_READ
                           ? wallTook
                           : std::clamp<int64_t>(pluginBudgetClocks.work() - frame.workStart, 0, wallTook);
  frame = Frame{};
  if (!plugin) return;
  if (wallTook >= PLUGIN_WORK_READ_NS) {
    Plugin_FrameUse& kind = plugin->frameUse;
    (callback ? kind.callbacksReadWork : kind.drawsReadWork) = true;
    (callback ? kind.longCallback : kind.longDraw) = true;
  }
  Plugin_FrameUse& use = gui_use(plugin);
  use.guiNs += took;
  use.drawNs += took;
  if (callback) use.handlerNs += took;
  if (use.guiNs >= PLUGIN_DRAW_FRAME_NS) mark_spent(use);
}

bool PluginBudget_TakeItem(double area, double drawArea, int listVertices) {
  Plugin* plugin = frame.drawing;
  if (!plugin || PluginBudget_Spent()) return false;
  Plugin_FrameUse& use = gui_use(plugin);
  if (use.items < PLUGIN_DRAW_ITEMS && use.vertices < PLUGIN_DRAW_VERTICES &&
      listVertices < PLUGIN_DRAW_LIST_VERTICES && use.area + area <= PLUGIN_DRAW_AREAS * drawArea) {
    use.items += 1;
    use.area += area;
    return true;
  }
  if (!use.capNoted) {
    use.capNoted = true;
    plugin_log(plugin, Text_Format("(an overlay drew more than a frame allows: %d items, %d vertices or %.0f times "
                                   "the viewport's area; the frame's further items were left out)",
                                   PLUGIN_DRAW_ITEMS, PLUGIN_DRAW_VERTICES, PLUGIN_DRAW_AREAS));
  }
  return false;
}

void PluginBudget_CountVertices(int vertices) {
  if (frame.drawing && vertices > 0) gui_use(frame.drawing).vertices += vertices;
}

void PluginBudget_EndFrame(EditorState* state) {
  const int64_t part = std::max<int64_t>(0, pluginBudgetClocks.work()) / PART_NS;
  Frames_Window& fw = framesWindow;
  advance(&fw.part, part, [&](size_t s) { fw.frames[s] = 0; });
  fw.frames[slot(part)] += 1;
  int frames = 0;
  for (int n : fw.frames) frames += n;

  std::vector<std::pair<Plugin*, std::string>> fails;
  Judged heaviest{nullptr, 0, 0, 0};
  int64_t together = 0;
  for (const std::unique_ptr<Plugin>& owned : GlobalPlugins.plugins) {
    Plugin* p = owned.get();
    Plugin_FrameUse& use = p->frameUse;
    if (p->state != Plugin_State::Running) {
      use = Plugin_FrameUse{};
      continue;
    }
    Plugin_DrawWindow& w = use.window;
    advance(&w.part, part, [&](size_t s) {
      w.ns[s] = 0;
      w.handlerNs[s] = 0;
      w.spent[s] = 0;
    });
    w.ns[slot(part)] += use.drawNs;
    w.handlerNs[slot(part)] += use.handlerNs;
    w.spent[slot(part)] += use.spent ? 1 : 0;
    use.drawNs = 0;
    use.handlerNs = 0;
    use.spent = false;
    use.loggedBytes = 0;
    use.logDropped = false;
    // After a frame with a long call, every call of its kind reads the CPU clock.
    use.drawsReadWork = use.longDraw;
    use.callbacksReadWork = use.longCallback;
    use.longDraw = use.longCallback = false;
    use.gui = -2;  // the next GUI frame starts afresh
    Judged j{p, 0, 0, 0};
    for (int i = 0; i < PLUGIN_DRAW_WINDOW_PARTS; ++i) {
      j.ns += w.ns[i];
      j.handlerNs += w.handlerNs[i];
      j.spent += w.spent[i];
    }
    together += j.ns;
    if (!heaviest.plugin || j.ns > heaviest.ns) heaviest = j;
    // Used up its time in most frames, however long the frames were.
    if (j.spent >= PLUGIN_DRAW_SPENT_FRAMES && 2 * j.spent > frames) {
      const Judged_Words words = judged_words(j);
      fails.emplace_back(p, Text_Format("%s used up its %lld ms of %s a frame in %d of the last %d frames; %s",
                                        words.what, static_cast<long long>(PLUGIN_DRAW_FRAME_NS / 1'000'000),
                                        words.work, j.spent, frames, words.tip));
    }
  }
  if (frame.depth == 0) frame = Frame{};

  // Too much of the window's time, frame for frame: the heaviest goes (the
  // others stay, rather than being cut short frame after frame).
  const auto ms_a_frame = [&](int64_t ns) { return static_cast<double>(ns) / 1e6 / std::max(1, frames); };
  const bool named = std::any_of(fails.begin(), fails.end(), [&](const auto& f) { return f.first == heaviest.plugin; });
  if (heaviest.plugin && !named && heaviest.ns > PLUGIN_DRAW_WINDOW_MAX_NS &&
      heaviest.ns > PLUGIN_DRAW_FRAME_NS * std::max(1, frames)) {
    const Judged_Words words = judged_words(heaviest);
    fails.emplace_back(heaviest.plugin,
                       Text_Format("%s took %.1f s of the last %.0f s %s, %.0f ms a frame (at most %lld ms a frame); %s",
                                   words.what, seconds(heaviest.ns), seconds(PLUGIN_DRAW_WINDOW_NS), words.verb,
                                   ms_a_frame(heaviest.ns),
                                   static_cast<long long>(PLUGIN_DRAW_FRAME_NS / 1'000'000), words.tip));
  } else if (heaviest.plugin && !named && together > PLUGIN_DRAW_WINDOW_MAX_NS &&
             together > PLUGIN_DRAW_TOGETHER_NS * std::max(1, frames)) {
    fails.emplace_back(heaviest.plugin,
                       Text_Format("the plugins' panels, overlays and inspectors took %.1f s of the last %.0f s to "
                                   "draw, %.0f ms a frame (at most %lld ms a frame), this plugin's the most of it "
                                   "(%.1f s); keep draw functions cheap",
                                   seconds(together), seconds(PLUGIN_DRAW_WINDOW_NS), ms_a_frame(together),
                                   static_cast<long long>(PLUGIN_DRAW_TOGETHER_NS / 1'000'000),
                                   seconds(heaviest.ns)));
  }
  for (const auto& [p, reason] : fails) {
    p->frameUse = Plugin_FrameUse{};
    if (p->state == Plugin_State::Running) plugin_fail(state, p, reason);
  }
}

void PluginBudget_Reset() {
  if (frame.depth == 0) frame = Frame{};
  framesWindow = Frames_Window{};
  for (const std::unique_ptr<Plugin>& p : GlobalPlugins.plugins) p->frameUse = Plugin_FrameUse{};
}

void PluginBudget_CheckCount(lua_State* L, size_t have, size_t max, const char* function, const char* what) {
  if (have < max) return;
  api_fail(L, Text_Format("%s: a plugin may register at most %zu %s", function, max, what));
}
