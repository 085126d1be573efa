/*
 * Builds and draws the status bar along the bottom of the display and the row of root tabs (Game
 * and Level) under the toolbar. StatusBar_Read turns the editor state, the mouse position and a
 * frame rate into a StatusBar_Model of finished strings and tones. StatusBar_Draw only lays out
 * those strings, so the text can be produced without drawing. Which root tab is active lives in
 * the global rootTabs: RootTabs_Draw sets it on a click, and the save command reads it to choose
 * the level document. Both bars are fixed windows, placed and sized from the display size on each
 * frame, and each pops the styles it pushed.
 */
#include "editor/shell/status_bar.h"

#include <imgui_internal.h>
#include <raylib.h>

#include <cmath>
#include <cstdio>

#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "editor/services/game_processes.h"
#include "editor/shell/gui_fonts.h"
#include "editor/scene/scene_tabs.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/ui_style.h"
#include "editor/services/update_check.h"
#include "editor/services/node_catalog.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/osx/files.h"

StatusBar_Game statusBarGame;
Root_Tabs rootTabs;

namespace {

// The bars are placed and sized by code on every frame. They are never moved, resized, scrolled or
// collapsed, and are never written to the ImGui settings file.
constexpr ImGuiWindowFlags FIXED_WINDOW = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                          ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoSavedSettings;

// Dim, and any value outside the listed cases, falls through to the dim text colour.
ImVec4 tone_color(Status_Tone tone) {
  switch (tone) {
    case Status_Tone::Warning: return UI_WARNING;
    case Status_Tone::Success: return UI_SUCCESS;
    case Status_Tone::Accent: return UI_ACCENT;
    case Status_Tone::Dim: break;
  }
  return UI_TEXT_DIM;
}

void toned_text(const std::string& text, Status_Tone tone) {
  ImGui::PushStyleColor(ImGuiCol_Text, tone_color(tone));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

}  // namespace

// Strips the folder and at most one known double extension. "levels/intro.scene.json" gives
// "intro", "a.json" keeps its whole name, and an empty path reads "no scene".
std::string StatusBar_SceneName(std::string_view path) {
  if (path.empty()) return "no scene";
  std::string_view name = Path_Base(path);
  for (std::string_view ending : {".scene.json", ".component.json"}) {
    if (name.ends_with(ending)) {
      name.remove_suffix(ending.size());
      break;
    }
  }
  return std::string(name);
}

StatusBar_Model StatusBar_Read(EditorState* state, ImVec2 mouse, int fps) {
  StatusBar_Model m;
  const std::string scene = StatusBar_SceneName(state->scenePath);
  // Above zero unsaved scenes, the scene text shows the count in the warning tone. Otherwise it
  // reads "saved" in the model's default tone.
  if (const int unsaved = Editor_UnsavedSceneCount(state);
      unsaved > 0) {
    m.scene = Text_Format("%s  %s - %d unsaved", ICON_CLAPPERBOARD, scene.c_str(), unsaved);
    m.sceneTone = Status_Tone::Warning;
  } else {
    m.scene = Text_Format("%s  %s - saved", ICON_CLAPPERBOARD, scene.c_str());
  }
  if (const Node* n = state->selected) {
    // Name, kind and icon are first copied into strings so that each reaches the formatter as a
    // terminated C string.
    const std::string name(n->name);
    const std::string kind(Node_KindName(n));
    const std::string icon(Editor_NodeIcon(n));
    m.node = Text_Format("%s  %s  \u00B7  %s  \u00B7  (%.0f, %.0f)", icon.c_str(), name.c_str(), kind.c_str(),
                    double(n->position.x), double(n->position.y));
  }
  // The debugger seam may be unset, which counts as not stopped.
  const bool atBreakpoint = procsDebuggerStopped && procsDebuggerStopped();
  const int pid = int(state->gameProcess.pid());
  // Only the first matching state is shown. Building beats a running game, and a pause or
  // breakpoint beats plain running. In-editor simulation shows only when no game runs. With none
  // of these, the activity text stays empty and is not drawn.
  if (state->building) {
    m.activity = Text_Format("%s  Building game...", ICON_HAMMER);
    m.activityTone = Status_Tone::Warning;
  } else if (state->gameRunning && (statusBarGame.paused || atBreakpoint)) {
    m.activity = Text_Format("%s  Game paused%s (PID %d)", ICON_PAUSE, atBreakpoint ? " at a breakpoint" : "", pid);
    m.activityTone = Status_Tone::Warning;
  } else if (state->gameRunning) {
    m.activity = Text_Format("%s  Game running (PID %d)", ICON_PLAY, pid);
    m.activityTone = Status_Tone::Success;
  } else if (state->simulating) {
    m.activity = Text_Format("%s  Simulating in editor", ICON_PLAY);
    m.activityTone = Status_Tone::Accent;
  }
  if (!update.latest.empty()) m.update = Text_Format("%s  Update %s available", ICON_ARROW_DOWN, update.latest.c_str());
  // Maps the mouse from screen to world coordinates around the viewport centre; a zoom of zero or
  // below is read as 1, so nothing is divided by it. Example: a viewport at (100, 50) sized
  // 800x600, target (0, 0), zoom 2 and mouse (700, 350) give wx = (700-100-400)/2 = 100 and wy =
  // (350-50-300)/2 = 0.
  const float zoom = state->viewZoom > 0 ? state->viewZoom : 1.0f;
  const float wx = (mouse.x - state->viewportOrigin.x - state->viewportSize.x / 2) / zoom + state->viewTarget.x;
  const float wy = (mouse.y - state->viewportOrigin.y - state->viewportSize.y / 2) / zoom + state->viewTarget.y;
  // The zoom is shown as a rounded percentage, so 1.25 reads 125%.
  m.right = Text_Format("%.0f, %.0f     %d%%     %d FPS", double(wx), double(wy), int(std::lround(zoom * 100)), fps);
  return m;
}

void StatusBar_Draw(EditorState* state) {
  const ImGuiIO& io = ImGui::GetIO();
  ImFont* small = GlobalFonts[GUI_FONT_SMALL];
  // The small font is optional, and the matching pop at the end tests the same pointer so the font
  // stack stays balanced.
  if (small) ImGui::PushFont(small, small->LegacySize);
  const float lineHeight = ImGui::GetTextLineHeight();
  ImGui::SetNextWindowPos(ImVec2(0, io.DisplaySize.y - STATUS_BAR_PX));
  ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x, STATUS_BAR_PX));
  // The vertical padding centres one text line in the bar; for example, a 24 px bar with a 14 px
  // line gets 5 px above and below.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, (STATUS_BAR_PX - lineHeight) / 2));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, UI_BG_APP);
  if (ImGui::Begin("StatusBar###FixedStatusBarWindow", nullptr, FIXED_WINDOW)) {
    Drive_Window("statusbar");
    // The GUI clock's rate counts every frame, also those whose unchanged
    // picture was not drawn again (raylib's counts drawn frames only).
    const int fps = IsWindowReady() ? int(std::lround(io.Framerate)) : 0;
    const StatusBar_Model m = StatusBar_Read(state, io.MousePos, fps);
    toned_text(m.scene, m.sceneTone);
    if (!m.node.empty()) {
      ImGui::SameLine();
      toned_text(m.node, Status_Tone::Dim);
    }
    if (!m.activity.empty()) {
      ImGui::SameLine();
      toned_text(m.activity, m.activityTone);
    }
    if (!m.update.empty()) {
      ImGui::SameLine();
      ImGui::PushStyleColor(ImGuiCol_Text, UI_ACCENT);
      // The ### suffix keeps the button's ID fixed while its visible version text changes.
      const bool clicked = ImGui::SmallButton((m.update + "###status.update").c_str());
      ImGui::PopStyleColor();
      Drive_Item("status.update");
      UI_Tooltip("A newer Tovek Editor is out: click for its download page");
      if (clicked) UpdateCheck_OpenReleasePage(state);
    }
    // The right-hand text is right-aligned: its measured width plus a 14 px margin is subtracted
    // from the window width to give its start x.
    const float width = ImGui::CalcTextSize(m.right.c_str()).x;
    ImGui::SameLine(ImGui::GetWindowWidth() - 14 - width);
    toned_text(m.right, Status_Tone::Dim);
  }
  // End runs whether or not Begin returned true, as ImGui requires, and the pops follow it so
  // every push is undone on each frame.
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(5);
  if (small) ImGui::PopFont();
}

// Without the level seam, or when the seam reports no document, the tab reads just "Level".
// Otherwise the file's base name follows, with a circle icon when the document is modified; an
// empty path shows as ".".
std::string RootTabs_LevelLabel() {
  std::string_view path;
  bool modified = false;
  if (!actionSeams.levelDocument || !actionSeams.levelDocument(&path, &modified))
    return Text_Format("%s  Level", ICON_MAP);
  const std::string file = path.empty() ? "." : std::string(Path_Base(path));
  return Text_Format("%s  Level  -  %s%s", ICON_MAP, file.c_str(),
                     modified ? Text_Format("  %s", ICON_CIRCLE).c_str() : "");
}

// Draws one flat tab button. The active tab keeps the panel background even when hovered and gets
// a 2 px accent underline inset 6 px from each edge. The ## suffix keeps the ID stable while the
// label changes, and SameLine leaves the cursor ready for the next tab.
bool RootTabs_Tab(const char* label, const char* id, bool active) {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 4));
  ImGui::PushStyleColor(ImGuiCol_Button, active ? UI_BG_PANEL : ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, active ? UI_BG_PANEL : UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, active ? UI_TEXT : UI_TEXT_DIM);
  ImFont* bold = GlobalFonts[GUI_FONT_BOLD];
  if (bold) ImGui::PushFont(bold, bold->LegacySize);
  const bool clicked = ImGui::Button(Text_Format("%s##%s", label, id).c_str());
  if (active) {
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x + 6, max.y - 1), ImVec2(max.x - 6, max.y - 1),
                                        ImGui::GetColorU32(UI_ACCENT), 2.0f);
  }
  if (bold) ImGui::PopFont();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar();
  Drive_Item(id);
  ImGui::SameLine();
  return clicked;
}

// Placed just below the menu bar and toolbar. Clicking the row does not bring it in front of other
// windows. Returns whether the Level tab is active after this frame's clicks.
bool RootTabs_Draw(EditorState*, float menuHeight) {
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, menuHeight + TOOLBAR_PX));
  ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x, ROOT_TABS_PX));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 3));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, UI_BG_APP);
  if (ImGui::Begin("RootTabs###RootTabsWindow", nullptr, FIXED_WINDOW | ImGuiWindowFlags_NoBringToFrontOnFocus)) {
    Drive_Window("roottabs");
    // Game counts as active whenever Level is not, so exactly one tab is drawn as active.
    if (RootTabs_Tab((std::string(ICON_GAMEPAD) + "  Game").c_str(), "root.game", !rootTabs.levelActive))
      rootTabs.levelActive = false;
    UI_Tooltip("Scenes, nodes and scripts (Ctrl+Shift+1)");
    if (RootTabs_Tab(RootTabs_LevelLabel().c_str(), "root.level", rootTabs.levelActive)) rootTabs.levelActive = true;
    UI_Tooltip("Edit LDtk levels: worlds, layers, tiles, auto-tile rules, entities (Ctrl+Shift+2)");
  }
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(5);
  return rootTabs.levelActive;
}
