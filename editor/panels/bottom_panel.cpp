#include "editor/panels/bottom_panel.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/drive/test_drive.h"
#include "editor/panels/animation_panel.h"
#include "editor/panels/console_panel.h"
#include "editor/panels/game_panel.h"
#include "editor/panels/ldtk_panel.h"
#include "editor/panels/mixer_panel.h"
#include "editor/panels/particle_panel.h"
#include "editor/panels/profiler_panel.h"
#include "editor/panels/search_panel.h"
#include "editor/panels/state_machine_graph.h"
#include "editor/playtest/remote_game.h"
#include "editor/services/game_processes.h"
#include "editor/shell/dock_layout.h"
#include "editor/shell/icons.h"
#include "editor/shell/settings.h"
#include "editor/shell/ui_style.h"
#include "engine/core/node.h"
#include "engine/core/node_registry.h"

BottomTab_Request bottomTabRequest;
bool particleTabRequest = false;
bool ldtkTabRequest = false;
bool animTimelineFocused = false;
bool stateGraphFocused = false;
BottomPanel_Follow bottomFollow;

void BottomPanel_Request(BottomTab tab) {
  bottomTabRequest.tab = tab;
  bottomTabRequest.pending = true;
}

namespace {

// The tab strip; a later tab editor fills its row's procedure.
constexpr BottomPanel_Tab TABS[] = {
    {BottomTab::Console, "bottom:console", ICON_TERMINAL, "Console", "ConsoleTab", BottomPanel_RenderConsole,
     Console_MinHeight},
    {BottomTab::Profiler, "bottom:profiler", ICON_CHART_LINE, "Profiler", "ProfTab", BottomPanel_RenderProfiler},
    {BottomTab::Game, "bottom:game", ICON_PLAY_TAB, "Game", "GameTab", GamePanel_Render, GamePanel_MinHeight},
    {BottomTab::Animation, "bottom:animation", ICON_FILM_TAB, "Animation", "AnimTab", AnimationPanel_Render},
    {BottomTab::Particles, "bottom:particles", ICON_SPARKLES_TAB, "Particles", "ParticlesTab", ParticlePanel_Render},
    {BottomTab::Ldtk, "bottom:ldtk", ICON_TABLE_CELLS, "LDtk", "LdtkTab", LdtkPanel_Render},
    {BottomTab::StateGraph, "bottom:stategraph", ICON_DIAGRAM, "State Machine", "StateGraphTab", StateGraph_Render},
    {BottomTab::Mixer, "bottom:mixer", ICON_SLIDERS, "Mixer", "MixerTab", MixerPanel_Render},
    {BottomTab::Search, "bottom:search", ICON_MAGNIFIER, "Search", "SearchTab", Code_SearchPanel,
     Code_SearchPanelMinHeight},
};

// Step 4: a changed selection moves to its kind's tab, and back to the tab
// shown before once a plain node is selected.
void follow_selection(const EditorState& state) {
  const Node* node = state.selected;
  if (node == bottomFollow.lastNode) return;
  bottomFollow.lastNode = node;
  if (!GlobalSettings.auto_bottom_panel) return;
  BottomTab tab{};
  if (BottomPanel_TabForNode(node, &tab)) {
    if (state.bottomTab == tab && !bottomFollow.switched) return;  // shown by the user's own choice
    if (!bottomFollow.switched) bottomFollow.returnTab = state.bottomTab;
    bottomFollow.switched = true;
    bottomFollow.autoTab = tab;
    BottomPanel_Request(tab);
  } else if (bottomFollow.switched) {
    bottomFollow.switched = false;
    BottomPanel_Request(bottomFollow.returnTab);
  }
}

// Step 5: the one-shot flags override the general request; gives whether
// this frame selects a tab.
bool take_requests(BottomTab* selected) {
  if (GlobalDock.animTabRequest) {
    GlobalDock.animTabRequest = false;
    BottomPanel_Request(BottomTab::Animation);
  }
  if (particleTabRequest) {
    particleTabRequest = false;
    BottomPanel_Request(BottomTab::Particles);
  }
  bool any = bottomTabRequest.pending;
  *selected = bottomTabRequest.tab;
  if (ldtkTabRequest) {
    ldtkTabRequest = false;
    *selected = BottomTab::Ldtk;
    any = true;
  }
  bottomTabRequest = BottomTab_Request{};
  return any;
}

// A tab's content is laid out at least its least height high; in a lower
// panel it scrolls (the wheel over it scrolls the whole content unless a
// scrolling part of the tab takes it), so nothing is cut off out of reach.
// A tab whose lists shrink sizes them to the height it is given, so its
// content never scrolls there (a pixel of rounding shows no scroll bar).
void begin_tab_content(float minHeight, bool shrinks) {
  const float avail = ImGui::GetContentRegionAvail().y;
  const bool scrolls = avail < minHeight;
  constexpr ImGuiWindowFlags STILL = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::BeginChild("##bottom_scroll", ImVec2(0, 0), ImGuiChildFlags_None, scrolls ? 0 : STILL);
  ImGui::BeginChild("##bottom_content", ImVec2(0, scrolls ? minHeight : 0), ImGuiChildFlags_None,
                    shrinks ? STILL : ImGuiWindowFlags_NoScrollWithMouse);
}

void end_tab_content() {
  ImGui::EndChild();
  ImGui::EndChild();
}

}  // namespace

std::span<const BottomPanel_Tab> BottomPanel_Tabs() { return TABS; }

float BottomPanel_ReadableHeight() {
  // The host's padding and the tab row above the tallest readable content.
  const float content = std::max(Console_ReadableHeight(), GamePanel_ReadableHeight());
  return std::ceil(2 * BOTTOM_PANEL_PADDING_Y + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y + content);
}

float BottomPanel_ContentMinHeight(const EditorState& state, const BottomPanel_Tab& row) {
  return row.minHeight ? std::ceil(row.minHeight(state)) : BOTTOM_CONTENT_MIN_H;
}

bool BottomPanel_TabForNode(const Node* node, BottomTab* tab) {
  if (node == nullptr) return false;
  const std::string_view kind = Node_KindName(node);
  if (kind == "AnimationPlayerNode") *tab = BottomTab::Animation;
  else if (kind == "ParticleEmitterNode") *tab = BottomTab::Particles;
  else if (kind == "StateMachineNode") *tab = BottomTab::StateGraph;
  else if (kind == "LdtkLevelNode") *tab = BottomTab::Ldtk;
  else return false;
  return true;
}

std::string BottomPanel_EmptyText(const EditorState& state, const BottomPanel_Tab& row) {
  BottomTab kindTab{};
  if (Node_IsAlive(state.selected) && BottomPanel_TabForNode(state.selected, &kindTab) && kindTab == row.tab) {
    return std::string(row.text) + " editor is not built in yet: edit " + std::string(state.selected->name) +
           " in the Inspector.";
  }
  return std::string(row.text) + " editor: select a node of its kind.";
}

std::string BottomPanel_TabLabel(const EditorState& state, const BottomPanel_Tab& row, bool compact) {
  std::string label = row.icon;
  if (row.tab == BottomTab::Game && RemoteGame_Connected()) label = ICON_GAMEPAD_TAB;
  if (!compact) {
    label += "  ";
    label += row.text;
  }
  if (row.tab == BottomTab::Console) {
    int64_t errors = 0;
    for (const LogEntry& e : state.log) errors += e.level == Editor_LogLevel::Error;
    if (errors > 0) label += std::string("  ") + ICON_CIRCLE_XMARK + " " + std::to_string(errors);
  }
  label += "###";
  label += row.stable;
  return label;
}

bool BottomPanel_TabTextsFit(const EditorState& state, float width) {
  // A tab is its label's width plus the frame padding on both sides; tabs
  // are spaced by the inner item spacing.
  float total = ImGui::GetStyle().ItemInnerSpacing.x * float(std::size(TABS) - 1);
  for (const BottomPanel_Tab& row : TABS) total += ImGui::TabItemCalcSize(BottomPanel_TabLabel(state, row).c_str(), false).x;
  return total <= width;
}

void BottomPanel_Render(EditorState* state) {
  animTimelineFocused = false;
  stateGraphFocused = false;
  // The host window (and its visibility) is the dock layer's: a hidden
  // panel is not called, so its requests wait for its first visible frame.
  follow_selection(*state);
  BottomTab selected{};
  const bool requested = take_requests(&selected);
  // Labels that would not fit whole give up their texts, so no tab is cut
  // or scrolled out of the row.
  const bool compact = !BottomPanel_TabTextsFit(*state, ImGui::GetContentRegionAvail().x);
  if (ImGui::BeginTabBar("##BottomPanelTabs")) {
    for (const BottomPanel_Tab& row : TABS) {
      const std::string label = BottomPanel_TabLabel(*state, row, compact);
      const ImGuiTabItemFlags flags = requested && selected == row.tab ? ImGuiTabItemFlags_SetSelected : 0;
      const bool open = ImGui::BeginTabItem(label.c_str(), nullptr, flags);
      // The tab is the last item here; once its content is drawn it no longer is.
      Drive_Item(row.id);
      if (compact) UI_Tooltip(row.text);
      if (open) {
        state->bottomTab = row.tab;
        begin_tab_content(BottomPanel_ContentMinHeight(*state, row), row.minHeight != nullptr);
        if (row.draw) row.draw(state);
        else UI_DimText(BottomPanel_EmptyText(*state, row));
        end_tab_content();
        ImGui::EndTabItem();
      }
    }
    ImGui::EndTabBar();
  }
  // A tab chosen by hand drops the way back.
  if (!requested && bottomFollow.switched && !bottomTabRequest.pending && state->bottomTab != bottomFollow.autoTab)
    bottomFollow.switched = false;
}
