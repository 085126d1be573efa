#include "editor/services/plugin_budget.h"

#include <imgui.h>
#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <vector>

#include "editor/services/plugin_api.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/shell/console_log.h"
#include "engine/base/text_format.h"
#include "engine/base/ticker.h"

PluginBudget_ClockProc pluginBudgetClock = Time_MonotonicNs;

namespace {

struct Frame {
  int64_t usedNs = 0;       // the finished draw calls' time
  int64_t drawStart = -1;   // the running draw call's start; -1: none runs
  int depth = 0;            // draw calls running (one inside another counts as the outer's)
  uint32_t asked = 0;       // questions asked during draw calls
  bool spent = false;       // the time ran out (stays so until the frame ends)
  int gui = -1;             // the GUI frame it counts (-1: none yet)
} frame;

// A new GUI frame starts with the whole drawing time, also where no upkeep
// ended the last one (what the plugins used still counts at the next
// upkeep).
void roll() {
  const int gui = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1;
  if (gui == frame.gui || frame.depth > 0) return;
  frame = Frame{};
  frame.gui = gui;
}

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
  roll();
  if (frame.spent) return true;
  // The clock is read at every 16th question only: a widget costs less than
  // reading it.
  if (frame.depth > 0 && ++frame.asked % 16 != 0) return false;
  int64_t used = frame.usedNs;
  if (frame.drawStart >= 0) used += pluginBudgetClock() - frame.drawStart;
  frame.spent = used >= PLUGIN_DRAW_FRAME_NS;
  return frame.spent;
}

bool PluginBudget_DrawBegin() {
  if (PluginBudget_Spent()) return false;
  // A draw inside another is the outer one's time.
  if (frame.depth++ == 0) frame.drawStart = pluginBudgetClock();
  return true;
}

void PluginBudget_DrawEnd(Plugin* plugin) {
  if (frame.depth == 0 || --frame.depth > 0 || frame.drawStart < 0) return;
  const int64_t took = std::max<int64_t>(0, pluginBudgetClock() - frame.drawStart);
  frame.drawStart = -1;
  frame.usedNs += took;
  if (plugin) plugin->frameUse.drawNs += took;
  frame.spent = frame.spent || frame.usedNs >= PLUGIN_DRAW_FRAME_NS;
}

void PluginBudget_EndFrame(EditorState* state) {
  Plugin* heaviest = nullptr;
  if (frame.spent || frame.usedNs >= PLUGIN_DRAW_FRAME_NS) {
    for (const std::unique_ptr<Plugin>& p : GlobalPlugins.plugins)
      if (p->frameUse.drawNs > 0 && (!heaviest || p->frameUse.drawNs > heaviest->frameUse.drawNs)) heaviest = p.get();
  }
  std::vector<Plugin*> over;
  for (const std::unique_ptr<Plugin>& owned : GlobalPlugins.plugins) {
    Plugin* p = owned.get();
    Plugin_FrameUse& use = p->frameUse;
    if (p == heaviest) {
      use.overFrames += 1;
      use.overNs += use.drawNs;
      if (use.overFrames >= PLUGIN_DRAW_OVER_FRAMES || use.overNs >= PLUGIN_DRAW_OVER_NS) over.push_back(p);
    } else {
      use.overFrames = 0;
      use.overNs = 0;
    }
    use.drawNs = 0;
    use.loggedBytes = 0;
    use.logDropped = false;
    if (p->state != Plugin_State::Running) use = Plugin_FrameUse{};
  }
  frame = Frame{};
  for (Plugin* p : over) {
    const Plugin_FrameUse use = p->frameUse;
    p->frameUse = Plugin_FrameUse{};
    if (p->state != Plugin_State::Running) continue;
    plugin_fail(state, p,
                Text_Format("its panels, overlays and inspectors used up the plugins' %lld ms of drawing a frame "
                            "for %d frames in a row (%.1f s); keep draw functions cheap",
                            static_cast<long long>(PLUGIN_DRAW_FRAME_NS / 1'000'000), use.overFrames,
                            static_cast<double>(use.overNs) / 1e9));
  }
}

void PluginBudget_Reset() { frame = Frame{}; }

void PluginBudget_CheckCount(lua_State* L, size_t have, size_t max, const char* function, const char* what) {
  if (have < max) return;
  api_fail(L, Text_Format("%s: a plugin may register at most %zu %s", function, max, what));
}
