#include "editor/shell/frame_loop.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <raylib.h>

#include "editor/shell/actions.h"
#include "editor/shell/autosave.h"
#include "editor/dialogs/dialogs.h"
#include "editor/dialogs/shortcuts_window.h"
#include "editor/services/crash_prompt.h"
#include "editor/shell/dock_layout.h"
#include "editor/assets/asset_actions.h"
#include "editor/assets/asset_browser.h"
#include "editor/assets/asset_menus.h"
#include "editor/assets/import_dialog.h"
#include "editor/assets/preview_panel.h"
#include "editor/assets/sprite_slicer.h"
#include "editor/assets/usages_window.h"
#include "editor/assets/file_drops.h"
#include "editor/services/frame_upkeep.h"
#include "editor/inspector/inspector.h"
#include "editor/level/level_editor.h"
#include "editor/shell/action_seams.h"
#include "editor/level/level_topics.h"
#include "editor/panels/bottom_panel.h"
#include "editor/services/game_processes.h"
#include "editor/shell/main_menu.h"
#include "editor/services/native_dialog.h"
#include "editor/services/plugin_panels.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/shell/editor_state.h"
#include "editor/lib/imgui/imgui_impl_raylib.h"
#include "editor/shell/name_prompt.h"
#include "editor/scene/hierarchy.h"
#include "editor/scene/node_refs.h"
#include "editor/scene/scene_selection.h"
#include "editor/scene/shape_editor.h"
#include "editor/scene/tile_painter.h"
#include "editor/scene/viewport.h"
#include "editor/shell/settings.h"
#include "editor/settings/file_ops.h"
#include "editor/settings/settings_window.h"
#include "editor/settings/toolbar.h"
#include "editor/settings/welcome.h"
#include "editor/shell/status_bar.h"
#include "editor/services/update_check.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_lsp_host.h"
#include "editor/code/code_window.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/unsaved_prompts.h"
#include "engine/base/arena.h"

Frame_Timing frameTiming;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void on_stop_signal(int) { stopRequested = 1; }

// A held key repeats without new window events.
bool any_key_down() {
  for (int key = ImGuiKey_NamedKey_BEGIN; key < ImGuiKey_NamedKey_END; ++key)
    if (ImGui::IsKeyDown(ImGuiKey(key))) return true;
  return false;
}

double ms_between(int64_t from, int64_t to) { return double(to - from) / 1e6; }

void end_phase(Frame_Phase phase) {
  const int64_t now = Frame_Now();
  frameTiming.lastMs[phase] = ms_between(frameTiming.phaseStart, now);
  frameTiming.phaseStart = now;
}

}  // namespace

int64_t Frame_Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool Frame_Idle(const Frame_Activity& activity, int64_t now, int64_t* lastActive) {
  if (activity.driven || activity.uncapped) {
    *lastActive = now;
    return false;
  }
  if (*lastActive == 0 || activity.input || activity.guiBusy || activity.work) *lastActive = now;
  return now - *lastActive >= FRAME_IDLE_AFTER_NS;
}

bool Frame_SkipDrivenDraw(const Frame_Activity& activity, bool samePicture, bool screenshot) {
  return activity.driven && !activity.uncapped && samePicture && !screenshot;
}

void Frame_WaitUntil(int64_t deadline) {
  const int64_t left = deadline - Frame_Now();
  if (left <= 0) return;
  timespec ts{};
  ts.tv_sec = time_t(left / 1000000000);
  ts.tv_nsec = long(left % 1000000000);
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

uint64_t Frame_PictureHash(const ImDrawData* data) {
  // FNV-1a over every list's vertices, indices and commands.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  if (data == nullptr) return h;
  mix(&data->DisplaySize, sizeof data->DisplaySize);
  for (const ImDrawList* list : data->CmdLists) {
    mix(list->VtxBuffer.Data, size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    mix(list->IdxBuffer.Data, size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      mix(&cmd.ClipRect, sizeof cmd.ClipRect);
      // The texture by its reference: an atlas the backend has not uploaded
      // yet (it does so when it draws) has no texture id to ask for.
      mix(&cmd.TexRef._TexData, sizeof cmd.TexRef._TexData);
      mix(&cmd.TexRef._TexID, sizeof cmd.TexRef._TexID);
      mix(&cmd.ElemCount, sizeof cmd.ElemCount);
      mix(&cmd.IdxOffset, sizeof cmd.IdxOffset);
      mix(&cmd.VtxOffset, sizeof cmd.VtxOffset);
    }
  }
  return h;
}

void Frame_InstallStopSignals() {
  std::signal(SIGTERM, on_stop_signal);
  std::signal(SIGINT, on_stop_signal);
}

void Editor_DrawWorkspace(EditorState* state) {
  const ImGuiIO& io = ImGui::GetIO();
  Editor_Autosave(state, Frame_Now());
  // The level editor's pump runs whichever tab shows, so that a save waiting
  // for its commands is not held up by another tab.
  Seam_Call(actionSeams.levelFrame, state);
  // A Level tab key that matched takes the frame's keys from the shortcuts.
  if (!Seam_Ask(actionSeams.levelKeys, state)) Shortcuts_Dispatch(state);
  // The reference topics seen this frame become the last frame's (F1 reads those).
  LevelRef_ShiftTopics();
  // The menu comes before the dock so that a layout chosen there rebuilds
  // in this frame.
  const float menuHeight = Editor_DrawMainMenu(state, &GlobalDock);
  Editor_DrawShortcutsWindow(state);
  Toolbar_Render(state, io.DisplaySize.x, menuHeight);
  StatusBar_Draw(state);
  const Dock_Rect area = Editor_WorkArea(io.DisplaySize.x, io.DisplaySize.y, menuHeight);
  if (RootTabs_Draw(state, menuHeight)) {
    // The Level workspace takes the work area in place of the dock space.
    LevelEditor_Render(state, ImVec2(area.x, area.y), ImVec2(area.w, area.h));
    return;
  }
  const bool tabBars = GlobalSettings.show_tab_bars;
  const uint32_t root = ImGui::GetID("EditorMainDockSpace_v4");
  Dock_Update(&GlobalDock, root, area, tabBars, state);
  Dock_Draw(&GlobalDock, root, tabBars);
  // Each panel is an empty host under its id until it is built; a panel that
  // is not its leaf's selected tab does no work.
  const char* panels[] = {WINDOW_ASSETS, WINDOW_VIEWPORT, WINDOW_CODE, WINDOW_SCENE,
                          WINDOW_INSPECTOR, WINDOW_CONSOLE, WINDOW_PREVIEW};
  for (const char* title : panels) {
    // The viewport's image fills its window edge to edge; the bottom panel
    // keeps little padding above and below, which its low default height
    // needs for its rows.
    const bool viewport = title == WINDOW_VIEWPORT, bottom = title == WINDOW_CONSOLE;
    if (viewport) ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    if (bottom)
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ImGui::GetStyle().WindowPadding.x, BOTTOM_PANEL_PADDING_Y));
    const bool open = Dock_BeginPanel(&GlobalDock, title, tabBars);
    if (viewport || bottom) ImGui::PopStyleVar();
    if (!open) continue;
    if (viewport) {
      // The viewport's own phase, taken out of the GUI's.
      const int64_t start = Frame_Now();
      Viewport_UpdateAndRender(state);
      frameTiming.viewportNs += Frame_Now() - start;
    }
    if (title == WINDOW_ASSETS) AssetBrowser_Render(state);
    if (title == WINDOW_PREVIEW) PreviewPanel_Render(state);
    if (title == WINDOW_CODE) Code_DrawWindow(state);
    if (title == WINDOW_SCENE) SceneWindow_Draw(state);
    if (title == WINDOW_INSPECTOR) Inspector_Window(state);
    if (title == WINDOW_CONSOLE) BottomPanel_Render(state);
    Dock_EndPanel();
  }
  PluginPanels_Render(state);
}

void Editor_Frame(EditorState* state) {
  // An idle editor sleeps until the window has an event or a little time has
  // passed (its background work is still looked at a few times a second).
  const bool idle = Frame_Idle({}, Frame_Now(), &frameTiming.lastActive);
  frameTiming.idle = idle;
  if (idle) glfwWaitEventsTimeout(FRAME_IDLE_WAIT_S);

  // Poll.
  frameTiming.frameStart = frameTiming.phaseStart = Frame_Now();
  frameTiming.viewportNs = 0;
  if (frameTiming.uncapped) SetTargetFPS(0);
  if (WindowShouldClose() || stopRequested) {
    stopRequested = 0;
    Editor_RequestQuit(state);
  }
  // Build and game output, live link, dialogs, update check, plugins and hot
  // reload.
  Editor_PollProcesses(state);
  Code_LspFrame(state);
  code_check_disk();
  NativeDialog_Poll(state);
  Editor_UpdateProjectTypes(state);
  Editor_ApplyPendingNodeProp(state);
  UpdateCheck_Poll(state);
  Editor_PluginUpkeep(state);
  Editor_HotReload(state);
  end_phase(PHASE_POLL);

  // GUI.
  imgui_impl_raylib::new_frame();
  if (drive_exec(state)) return (void)(state->quitConfirmed = true);  // the script's run is over
  Workspace_BeforeFrame(state);
  ImGui::NewFrame();
  Editor_SyncSelection(state);
  Editor_DrawWorkspace(state);
  CrashPrompt_Draw(state);
  QuitPrompt_Render(state);
  Prompt_Render(state, &GlobalDock);
  AssetDelete_Render(state);
  AssetPackageDelete_Render(state);
  AssetImport_Render(state);
  AssetUsages_Render(state);
  Slicer_Render(state);
  ProjectSettingsDialog_Render(state);
  Welcome_Render(state);
  Rename_Render(state);
  NodeRefs_Render(state);
  SceneTabPrompt_Render(state);
  Dialogs_Render(state);
  Editor_HandleFileDrops(state);
  ImGui::Render();
  frameTiming.lastMs[PHASE_UI] = ms_between(frameTiming.phaseStart + frameTiming.viewportNs, Frame_Now());
  frameTiming.lastMs[PHASE_VIEWPORT] = ms_between(0, frameTiming.viewportNs);
  frameTiming.phaseStart = Frame_Now();

  const ImGuiIO& io = ImGui::GetIO();
  Frame_Activity activity;
  activity.input = imgui_impl_raylib::input_seen;
  activity.guiBusy = ImGui::IsAnyItemActive() || io.WantTextInput || ImGui::IsAnyMouseDown() || any_key_down();
  activity.work = state->gameRunning || state->building || state->simulating;
  // (A script that hands the GUI the window's input may let the frames idle.)
  activity.driven = GlobalDrive.active && GlobalDrive.window_input != Drive_WindowInput::Idle;
  activity.uncapped = frameTiming.uncapped;
  const int64_t now = Frame_Now();
  const bool stillIdle = Frame_Idle(activity, now, &frameTiming.lastActive);
  // An idle frame whose picture is the one on screen is not drawn again.
  const uint64_t picture = Frame_PictureHash(ImGui::GetDrawData());
  if (stillIdle && picture == frameTiming.shownPicture && now - frameTiming.shownAt < FRAME_IDLE_REPRESENT_NS &&
      GlobalDrive.shot_name.empty()) {
    PollInputEvents();  // what presenting would have done
    end_phase(PHASE_DRAW);
    TestDrive_EndFrame();
    end_phase(PHASE_PRESENT);
    return;
  }
  // Nor is a driven one, unless the script takes a screenshot of it: a script
  // spends most of its frames waiting, and drawing the unchanged window again
  // under a software renderer is most of what it costs. The frame still takes
  // its share of the frame rate, as a presented one would.
  if (Frame_SkipDrivenDraw(activity, picture == frameTiming.shownPicture, !GlobalDrive.shot_name.empty())) {
    PollInputEvents();
    end_phase(PHASE_DRAW);
    TestDrive_EndFrame();
    Frame_WaitUntil(frameTiming.frameStart + FRAME_DRIVEN_NS);
    end_phase(PHASE_PRESENT);
    return;
  }
  frameTiming.shownPicture = picture;
  frameTiming.shownAt = now;

  // Draw.
  BeginDrawing();
  ClearBackground(Color{20, 23, 27, 255});
  imgui_impl_raylib::render_draw_data(ImGui::GetDrawData());
  end_phase(PHASE_DRAW);
  TestDrive_EndFrame();

  // Present.
  EndDrawing();
  end_phase(PHASE_PRESENT);

  for (int p = 0; p < PHASE_COUNT; ++p) frameTiming.avgMs[p] += (frameTiming.lastMs[p] - frameTiming.avgMs[p]) * 0.05;
  if (frameTiming.benchLeft > 0) {
    for (int p = 0; p < PHASE_COUNT; ++p) frameTiming.benchMs[p] += frameTiming.lastMs[p];
    frameTiming.benchFrameMs += ms_between(frameTiming.frameStart, Frame_Now());
    frameTiming.benchLeft -= 1;
    frameTiming.benchCount += 1;
  }
}

void Editor_RunFrames(EditorState* state, bool (*afterFrame)()) {
  // A window uncovered by the window system shows its picture again at once,
  // even when nothing in it changed.
  if (GLFWwindow* window = glfwGetCurrentContext()) {
    glfwSetWindowRefreshCallback(window, [](GLFWwindow*) { frameTiming.shownPicture = 0; });
  }
  bool first = true;
  while (true) {
    // The first frame keeps what start-up put in the temporary memory.
    if (!first) Temp_FreeAll();
    first = false;
    if (state->quitConfirmed) break;
    Editor_Frame(state);
    if (afterFrame && !afterFrame()) afterFrame = nullptr;
  }
}
