/*
 * Draws the fixed-position toolbar under the menu bar, either as the scene layout or, when
 * rootTabs.levelActive is set, as the level layout. Both layouts share Toolbar_PlayControls. That
 * function picks build, play or running-game buttons from state->building and state->gameRunning,
 * sends pause, resume and step commands to the running game through RemoteGame_Send, and shows a
 * status text. Level-editor parts are reached through actionSeams function pointers, which are
 * tested before use or called through Seam_Call and Seam_Ask. The scene layout's right-hand group
 * is placed using the width it measured in the previous frame.
 */
#include "editor/settings/toolbar.h"

#include <imgui.h>
#include <signal.h>

#include <algorithm>
#include <cmath>

#include "editor/drive/test_drive.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_tabs.h"
#include "editor/scene/view_framing.h"
#include "editor/scene/viewport.h"
#include "editor/playtest/remote_game.h"
#include "editor/services/game_processes.h"
#include "editor/settings/file_ops.h"
#include "editor/settings/settings_window.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/status_bar.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/game.h"
#include "engine/core/scene.h"
#include "engine/osx/files.h"

namespace {

// Side length of the square icon buttons; it also sets the height of each divider.
constexpr float BUTTON = 30;

// A 30-pixel icon button on a clear background; `color` with alpha 0 draws
// the icon dimmed.
bool plain_button(const char* icon, const char* id, const char* tip, ImVec4 color = ImVec4(0, 0, 0, 0),
                  bool enabled = true) {
  // When disabled, the button is greyed out and the function returns false even if ImGui reports a
  // click. The tooltip still shows because of AllowWhenDisabled.
  ImGui::BeginDisabled(!enabled);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, color.w > 0 ? color : UI_TEXT_DIM);
  const bool clicked = ImGui::Button(Text_Format("%s##%s", icon, id).c_str(), ImVec2(BUTTON, BUTTON));
  ImGui::PopStyleColor(3);
  ImGui::EndDisabled();
  Drive_Item(id);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tip);
  return clicked && enabled;
}

// Draws a 20-pixel vertical line (y+5 to y+25) within a 1-by-30 Dummy, with 8-pixel gaps on both
// sides. The line is drawn more opaque on a light theme.
void divider() {
  ImGui::SameLine(0, 8);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float alpha = UI_THEME_LIGHT ? 0.128f : 0.08f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + 5), ImVec2(p.x, p.y + 25),
                                      ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], alpha)));
  ImGui::Dummy(ImVec2(1, BUTTON));
  ImGui::SameLine(0, 8);
}

// Only scenes that have a file path count; with no game, nothing counts as modified.
bool any_scene_modified(EditorState* state) {
  if (state->game == nullptr) return false;
  for (const auto& [name, scene] : state->game->sceneManager.scenes)
    if (scene != nullptr && !scene->filePath.empty() && Editor_SceneIsModified(state, scene)) return true;
  return false;
}

bool toolbar_game_paused(EditorState* state) { return Seam_Ask(actionSeams.gamePaused, state); }
// procsDebuggerStopped is a function pointer; when it is unset, the game is treated as not at a
// breakpoint.
bool at_breakpoint() { return procsDebuggerStopped && procsDebuggerStopped(); }
bool link_up() { return RemoteGame_Connected(); }

// Bold font is pushed only when it is loaded, and popped under the same test. Two colours and one
// style var are pushed and popped. `clicked` may be null.
void crumb_button(const std::string& label, const char* id, const std::string& tip, bool* clicked) {
  if (GlobalFonts[GUI_FONT_BOLD]) ImGui::PushFont(GlobalFonts[GUI_FONT_BOLD], 0);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 6));
  const bool c = ImGui::Button(label.c_str());
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  if (GlobalFonts[GUI_FONT_BOLD]) ImGui::PopFont();
  Drive_Item(id);
  UI_Tooltip(tip);
  if (clicked) *clicked = c;
}

void zoom_combo(EditorState* state) {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6, 7));
  // Room for the widest zoom ("1000%") beside the arrow, at any UI scale.
  ImGui::SetNextItemWidth(ImGui::CalcTextSize("1000%").x + 2 * 6 + ImGui::GetFrameHeight());
  // The preview shows the current zoom rounded to whole percent; a zoom of 1.5 shows "150%" even
  // though 1.5 is not in the list.
  const std::string preview = Text_Format("%.0f%%", double(state->viewZoom * 100));
  if (ImGui::BeginCombo("##zoom", preview.c_str())) {
    for (float z : {0.25f, 0.5f, 1.0f, 2.0f, 4.0f}) {
      const std::string label = Text_Format("%.0f%%", double(z * 100));
      // Float zooms are compared with a 0.001 tolerance, so a zoom set by code elsewhere still
      // marks its list entry.
      if (ImGui::Selectable(label.c_str(), std::fabs(state->viewZoom - z) < 0.001f)) state->viewZoom = z;
      Drive_Item("pick:" + label);
    }
    ImGui::Separator();
    if (ImGui::Selectable("Fit Scene")) Viewport_FitScene(state);
    Drive_Item("pick:Fit Scene");
    if (ImGui::Selectable("Fit Game View")) Viewport_FitGameView(state);
    Drive_Item("pick:Fit Game View");
    if (ImGui::Selectable("Fit Selection")) Viewport_FitSelection(state);
    Drive_Item("pick:Fit Selection");
    ImGui::EndCombo();
  }
  ImGui::PopStyleVar();
  Drive_Item("toolbar.zoom");
  UI_Tooltip("Zoom");
}

// The scene layout: breadcrumbs, tool modes, undo and redo, the play controls, then a
// right-aligned group of view toggles, zoom and file buttons.
void game_layout(EditorState* state, float displayW) {
  bool clicked = false;
  crumb_button(Text_Format("\uF07B  %s##crumb_project", toolbar_project_name(state).c_str()), "toolbar.project",
               Text_Format("%s - click for project settings", state->projectDir.c_str()), &clicked);
  // The project crumb opens Settings on tab 2, the Project tab.
  if (clicked) Settings_Open(state, 2);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  UI_DimText("/");
  ImGui::SameLine();
  // Computed once and used for both the crumb's dot and the Save button's warning colour.
  const bool modified = any_scene_modified(state);
  crumb_button(Text_Format("%s%s##crumb_scene", toolbar_scene_name(state->scenePath).c_str(),
                           modified ? "  \uF111" : ""),
               "toolbar.scene", modified ? "Unsaved changes" : "Active scene", nullptr);
  divider();
  struct Mode_Row {
    ToolMode mode;
    const char* icon;
    const char* id;
    const char* tip;
  };
  static const Mode_Row MODES[] = {{ToolMode::Select, "\uF245", "toolbar.select", "Select (Q)"},
                                   {ToolMode::Translate, "\uF047", "toolbar.move", "Move (W)"},
                                   {ToolMode::Rotate, "\uF2F1", "toolbar.rotate", "Rotate (E)"},
                                   {ToolMode::Scale, "\uF065", "toolbar.scale", "Scale (R)"},
                                   {ToolMode::Pan, "\uF256", "toolbar.pan", "Pan (T, or middle mouse)"}};
  for (const Mode_Row& m : MODES) {
    if (UI_IconButton(m.icon, m.id, m.tip, BUTTON, state->toolMode == m.mode)) state->toolMode = m.mode;
    ImGui::SameLine();
  }
  divider();
  if (plain_button("\uF2EA", "toolbar.undo", "Undo (Ctrl+Z)", ImVec4(0, 0, 0, 0), Editor_CanUndo(state)))
    Editor_Undo(state);
  ImGui::SameLine();
  if (plain_button("\uF2F9", "toolbar.redo", "Redo (Ctrl+Shift+Z)", ImVec4(0, 0, 0, 0), Editor_CanRedo(state)))
    Editor_Redo(state);
  Toolbar_PlayControls(state, displayW);

  ImGui::SameLine();
  // The right-hand group ends at the window's edge: its width is the one it
  // took last frame (it grows with the UI scale).
  static float rightWidth = 454;
  // The group's left edge is the larger of cursor + 24 and displayW - rightWidth - 10. With
  // displayW 1600 and the initial 454, that is 1136, unless the play controls already end past
  // 1112.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX() + 24, displayW - rightWidth - 10));
  ImGui::BeginGroup();
  if (UI_IconButton("\uF076", "toolbar.snap", "Snap to grid", BUTTON, state->snapToGrid))
    state->snapToGrid = !state->snapToGrid;
  ImGui::SameLine();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6, 6));
  ImGui::SetNextItemWidth(ImGui::CalcTextSize("256 px").x + 2 * 6);
  // Range 4 to 256 pixels; AlwaysClamp also clamps values typed with Ctrl+click.
  ImGui::DragFloat("##GridStep", &state->gridSize, 1, 4, 256, "%.0f px", ImGuiSliderFlags_AlwaysClamp);
  ImGui::PopStyleVar();
  Drive_Item("toolbar.grid-size");
  UI_Tooltip("Grid size");
  ImGui::SameLine();
  if (UI_IconButton("\uF84C", "toolbar.grid", "Show grid", BUTTON, state->showGrid)) state->showGrid = !state->showGrid;
  ImGui::SameLine();
  if (UI_IconButton("\uF06E", "toolbar.bounds", "Show bounds & colliders", BUTTON, state->showBounds))
    state->showBounds = !state->showBounds;
  ImGui::SameLine();
  if (UI_IconButton("\uF03D", "toolbar.camera", "Show camera frames", BUTTON, state->showCameraFrames))
    state->showCameraFrames = !state->showCameraFrames;
  ImGui::SameLine();
  if (UI_IconButton("\uF185", "toolbar.lighting", "Preview lighting (lights, the scene's ambient) and post effects",
                    BUTTON, viewportLighting))
    viewportLighting = !viewportLighting;
  divider();
  if (plain_button("\uF065", "toolbar.fit", "Fit the scene to the view (Home)")) Viewport_FitScene(state);
  ImGui::SameLine();
  zoom_combo(state);
  divider();
  if (plain_button("\uF0C7", "toolbar.save", "Save scene (Ctrl+S)", modified ? UI_WARNING : ImVec4(0, 0, 0, 0)))
    Toolbar_SaveScene(state);
  ImGui::SameLine();
  if (plain_button("\uF187", "toolbar.export", "Export .tovek package")) Toolbar_ExportTovek(state);
  ImGui::SameLine();
  if (plain_button("\uF013", "toolbar.settings", "Project settings")) Settings_Open(state, 2);
  ImGui::EndGroup();
  // Measured after EndGroup and used for the next frame's placement, so a change in width takes
  // one frame to show.
  rightWidth = ImGui::GetItemRectSize().x;
}

// The level layout: without a levelDocument seam, or when it reports no document, the crumb reads
// "No level".
void level_layout(EditorState* state, float displayW) {
  std::string_view path;
  bool modified = false;
  const bool open = actionSeams.levelDocument && actionSeams.levelDocument(&path, &modified);
  const std::string name = open ? std::string(Path_Base(path)) : std::string();
  const std::string label = open ? Text_Format("\uF279  %s%s##crumb_level", name.c_str(), modified ? "  \uF111" : "")
                                 : std::string("\uF279  No level##crumb_level");
  crumb_button(label, "toolbar.level", open ? std::string(path) : "Open or create an LDtk project", nullptr);
  divider();
  if (actionSeams.levelToolbar) {
    // The level toolbar seam is called with 0 for its left part here and with 1 for its right part
    // below.
    actionSeams.levelToolbar(state, 0);
    divider();
  }
  if (plain_button("\uF2EA", "level.undo", "Undo (Ctrl+Z)", ImVec4(0, 0, 0, 0),
                   Seam_Ask(actionSeams.levelCanUndo, state)))
    Seam_Call(actionSeams.levelUndo, state);
  ImGui::SameLine();
  if (plain_button("\uF2F9", "level.redo", "Redo (Ctrl+Shift+Z)", ImVec4(0, 0, 0, 0),
                   Seam_Ask(actionSeams.levelCanRedo, state)))
    Seam_Call(actionSeams.levelRedo, state);
  Toolbar_PlayControls(state, displayW);
  ImGui::SameLine();
  // A fixed 340 pixels is kept for the right-hand level buttons.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX() + 24, displayW - 340 - 10));
  if (actionSeams.levelToolbar) {
    actionSeams.levelToolbar(state, 1);
    ImGui::SameLine();
  }
  if (plain_button("\uF0C7", "level.save", "Save the level file (Ctrl+S)",
                   modified ? UI_WARNING : ImVec4(0, 0, 0, 0)))
    Seam_Call(actionSeams.levelSave, state);
}

}  // namespace

// Strips only the first matching ending, and an empty path gives "untitled". For example,
// ".../intro.scene.json" gives "intro", and "a.component.json" gives "a".
std::string toolbar_scene_name(const std::string& scenePath) {
  if (scenePath.empty()) return "untitled";
  std::string name(Path_Base(scenePath));
  for (std::string_view ending : {".scene.json", ".component.json"}) {
    if (name.ends_with(ending)) {
      name.resize(name.size() - ending.size());
      break;
    }
  }
  return name;
}

// Uses the configured project name when it is set. Otherwise it uses the last part of projectDir
// after dropping trailing slashes, keeping a lone "/". An empty last part gives ".".
std::string toolbar_project_name(const EditorState* state) {
  if (!state->project.name.empty()) return state->project.name;
  std::string dir = state->projectDir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::string base(Path_Base(dir));
  return base.empty() ? "." : base;
}

// Priority runs building, then not running (empty text), then breakpoint, then paused, then
// running.
std::string toolbar_status(const EditorState* state, bool paused, bool atBreakpoint) {
  if (state->building) return "\uF6E3  Building...";
  if (!state->gameRunning) return {};
  if (atBreakpoint) return "\uF04C  Breakpoint";
  if (paused) return "\uF04C  Paused";
  return "\uF111  Running";
}

bool Toolbar_CancelBuild(EditorState* state) {
  const pid_t pid = state->buildProcess.pid();
  if (!state->building || pid <= 0) return false;
  // A negative pid makes kill send SIGKILL to every process in the process group with that id. The
  // result is true only when the signal was sent; state->building is not changed here.
  return ::kill(-pid, SIGKILL) == 0;
}

void Toolbar_PlayControls(EditorState* state, float displayW) {
  ImGui::SameLine();
  // The group is centred on a 270-pixel span, but always starts at least 24 pixels after the
  // left-hand items.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX() + 24, (displayW - 270) / 2));
  const bool paused = toolbar_game_paused(state);
  const bool breakpoint = at_breakpoint();
  // Exactly one branch draws: Cancel during a build, the two Play buttons when no game runs, or
  // the running-game controls.
  if (state->building) {
    if (plain_button("\uF04D", "toolbar.stop", "Cancel the build", UI_DANGER)) Toolbar_CancelBuild(state);
  } else if (!state->gameRunning) {
    if (plain_button("\uF04B", "toolbar.play", "Play project (F5) - saves changes, rebuilds if code changed",
                     UI_SUCCESS) &&
        actionSeams.playRequest)
      actionSeams.playRequest(state, false);
    ImGui::SameLine();
    if (plain_button("\uF144", "toolbar.play-scene", "Play this scene (F6)", UI_SUCCESS) && actionSeams.playRequest)
      actionSeams.playRequest(state, true);
  } else {
    // Pause, resume and step need a connected game that is not stopped at a breakpoint; restart
    // and stop do not.
    const bool steerable = link_up() && !breakpoint;
    // While paused, the pause slot becomes an accent-coloured resume button under the same
    // "toolbar.pause" automation id.
    if (paused) {
      ImGui::PushStyleColor(ImGuiCol_Button, UI_ACCENT_SOFT);
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(UI_ACCENT.x, UI_ACCENT.y, UI_ACCENT.z, 0.28f));
      ImGui::PushStyleColor(ImGuiCol_Text, UI_ACCENT);
      ImGui::BeginDisabled(!steerable);
      const bool resume = ImGui::Button("\uF04B##toolbar.pause", ImVec2(BUTTON, BUTTON));
      ImGui::EndDisabled();
      ImGui::PopStyleColor(3);
      Drive_Item("toolbar.pause");
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Resume (F9)");
      if (resume && steerable) RemoteGame_Send("resume");
    } else if (plain_button("\uF04C", "toolbar.pause", "Pause (F9)", ImVec4(0, 0, 0, 0), steerable)) {
      RemoteGame_Send("pause");
    }
    ImGui::SameLine();
    if (plain_button("\uF051", "toolbar.step", "Step one frame (Shift+F9) - pauses the game", ImVec4(0, 0, 0, 0),
                     steerable)) {
      // A step on a running game pauses it first, then asks for one frame.
      if (!paused) RemoteGame_Send("pause");
      RemoteGame_Send("step 1");
    }
    ImGui::SameLine();
    if (plain_button("\uF2F9", "toolbar.restart",
                     "Restart (Ctrl+Shift+F5) - saves, rebuilds if needed, plays the same again"))
      Seam_Call(actionSeams.restartGame, state);
    ImGui::SameLine();
    if (plain_button("\uF04D", "toolbar.stop", "Stop (Shift+F5)", UI_DANGER)) Seam_Call(actionSeams.stopGame, state);
  }
  // The game collider toggle is hidden during a build.
  if (!state->building) {
    ImGui::SameLine();
    const bool on = state->project.debug_draw;
    if (UI_IconButton("\uF5CB", "toolbar.colliders",
                      on ? "Colliders are drawn in the game - click to hide them"
                         : "Colliders are hidden in the game - click to show them",
                      BUTTON, on))
      Seam_Call(actionSeams.toggleGameColliders, state);
  }
  ImGui::SameLine(0, 8);
  ImGui::AlignTextToFramePadding();
  const std::string status = toolbar_status(state, paused, breakpoint);
  // Warning colour for building, paused or breakpoint; success colour otherwise, including the
  // empty text when no game runs.
  const ImVec4 color = state->building || paused || breakpoint ? UI_WARNING : UI_SUCCESS;
  ImGui::TextColored(color, "%s", status.c_str());
  Drive_Item("toolbar.status");
}

void Toolbar_Render(EditorState* state, float displayW, float menuHeight) {
  ImGui::SetNextWindowPos(ImVec2(0, menuHeight));
  ImGui::SetNextWindowSize(ImVec2(displayW, TOOLBAR_HEIGHT));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, UI_BG_APP);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 7));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 0));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                 ImGuiWindowFlags_NoSavedSettings;
  const bool shown = ImGui::Begin("Toolbar###FixedToolbarWindow", nullptr, flags);
  // The background colour is popped right after Begin, so it applies to this window only, not to
  // popups opened from it.
  ImGui::PopStyleColor();
  if (shown) {
    Drive_Window("toolbar");
    if (rootTabs.levelActive) level_layout(state, displayW);
    else game_layout(state, displayW);
  }
  // End is called even when Begin returns false, as ImGui requires; the two style vars are popped
  // after it.
  ImGui::End();
  ImGui::PopStyleVar(2);
}
