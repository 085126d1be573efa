/*
 * Draws the Level tab and does its per-frame work. LevelEditor_Render lays an invisible host and
 * dock space over the tab's rectangle, then draws the canvas, levels, layers and panel windows
 * into it, or a start page and placeholders when no project is loaded. LevelEditor_Frame does the
 * work that goes on whichever tab shows: a pending save, rule slices, unloads and the project's
 * commands. LevelEditor_InstallSeams connects the shell's action seams to these functions. Layout
 * and windows share `levelDock` and `GlobalLevel`.
 */
#include "editor/level/level_editor.h"

#include <algorithm>
#include <cstdarg>

#include "editor/drive/test_drive.h"
#include "editor/level/level_canvas.h"
#include "editor/level/level_commands.h"
#include "editor/level/level_history.h"
#include "editor/level/level_keys.h"
#include "editor/level/level_layers_panel.h"
#include "editor/level/level_level_page.h"
#include "editor/level/level_levels_panel.h"
#include "editor/level/level_new_layer.h"
#include "editor/level/level_new_project.h"
#include "editor/level/level_project.h"
#include "editor/level/level_save_notice.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_toolbar.h"
#include "editor/level/level_topics.h"
#include "editor/level/level_watch.h"
#include "editor/level/level_search.h"
#include "editor/settings/project_files.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/icons.h"
#include "editor/shell/settings.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_rules.h"

// The dock space of the tab: dock_host builds and places it, Dock_BeginPanel draws windows into
// it.
Dock_Editor levelDock;
// Null until set elsewhere; level_panel draws no definition page while it is null.
void (*LevelDefs_Page)(Level_Panel_Tab tab) = nullptr;
void (*LevelDefs_Select)(Level_Panel_Tab tab, int64_t uid) = nullptr;

namespace {

constexpr const char* ICON_TABLE_LIST = "\uF00A";
constexpr const char* NO_LEVEL_OPEN = "  No level open.";

// NoInputs and NoBringToFrontOnFocus keep the host behind and under every docked window.
constexpr ImGuiWindowFlags LEVEL_HOST_FLAGS = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                        ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoInputs;

// The invisible host over the tab's rectangle and the dock space in it (it
// takes no input, so that it never covers the windows docked over it):
// built once when it has no node, else placed at the rectangle.
uint32_t dock_host(ImVec2 position, ImVec2 size, bool showTabBars) {
  ImGui::SetNextWindowPos(position);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin(LEVEL_WINDOW_HOST, nullptr, LEVEL_HOST_FLAGS);
  ImGui::PopStyleVar();
  // Hashed inside the host window, so the root ID is the same every frame.
  const uint32_t root = ImGui::GetID(LEVEL_DOCK_NAME);
  const Dock_Rect area{position.x, position.y, size.x, size.y};
  Dock_Space& space = levelDock.space;
  // The layout is built only when the root has no node; `layoutDone` is set on the first pass
  // either way.
  if (!space.get(root) || !GlobalLevel.layoutDone) {
    GlobalLevel.layoutDone = true;
    if (!space.get(root)) {
      Level_BuildDockLayout(&space, root, area);
      // A freshly built layout with tab bars off hides them once; with tab bars on they are
      // applied every frame below.
      if (!showTabBars) Dock_ApplyTabBars(&space, root, false);
    }
  }
  // The root follows the tab's rectangle each frame, and finish lays the children out again.
  space.set_pos(root, area.x, area.y);
  space.set_size(root, area.w, area.h);
  space.finish(root);
  if (showTabBars) Dock_ApplyTabBars(&space, root, true);
  levelDock.editorDockspaceID = root;
  ImGui::End();
  return root;
}

// The start page in the canvas window: what the tab is for, the project's
// LDtk files and the new-project button.
void start_page(EditorState* state) {
  ImGui::Dummy(ImVec2(0, 16));
  ImGui::Indent(24);
  ImFont* title = GlobalFonts[GUI_FONT_BOLD];
  if (title) ImGui::PushFont(title, title->LegacySize);
  ImGui::TextUnformatted(Text_Format("%s  Level editor", ICON_MAP).c_str());
  if (title) ImGui::PopFont();
  UI_DimText("Edit LDtk projects (.ldtk) here: levels, layers, tiles, auto-tile rules and entities.");
  UI_DimText("The file stays an LDtk project, so it still opens in LDtk and the game reads it.");
  ImGui::Dummy(ImVec2(0, 12));
  // The project's .ldtk files, each with a button that opens it through the openLevel seam, and
  // does nothing when that seam is unset.
  const std::vector<std::string_view> files = Editor_ListProjectFiles(state, "", {".ldtk"});
  if (!files.empty()) {
    UI_SectionHeader("Project levels", true);
    for (std::string_view file : files) {
      const std::string path(file);
      // The same text is the button's ImGui ID suffix and its test-drive item.
      const std::string id = "level.open:" + path;
      if (ImGui::Button(Text_Format("%s  %s##%s", ICON_TABLE_LIST, path.c_str(), id.c_str()).c_str())) {
        if (actionSeams.openLevel) actionSeams.openLevel(state, path);
      }
      Drive_Item(id);
      level_tip("Open " + path, "overview");
    }
    ImGui::Dummy(ImVec2(0, 8));
  }
  if (UI_PrimaryButton(Text_Format("%s  New LDtk Project...", ICON_PLUS), "level.new")) {
    GlobalLevel.newPrompt = true;
    // Zeroed before the copy, so the preset is followed only by zeros.
    GlobalLevel.newPathBuf.fill('\0');
    const std::string_view preset = "levels/world.ldtk";
    std::copy(preset.begin(), preset.end(), GlobalLevel.newPathBuf.begin());
  }
  level_tip("A new LDtk project file in this project (one level, an IntGrid layer)", "overview");
  ImGui::Unindent(24);
}

// The Level Panel: its tab bar and the page of the tab shown.
void level_panel(EditorState* state) {
  Level_State& lv = GlobalLevel;
  // A newly inspected entity switches the panel to the Level tab once; `lastInspected` stops it
  // from doing so every frame, so the user can leave the tab.
  if (lv.inspectedEntity && lv.inspectedEntity != lv.lastInspected) Level_RequestPanelTab(Level_Panel_Tab::Level);
  lv.lastInspected = lv.inspectedEntity;
  // Hovering anywhere in the panel makes the shown tab's topic the help topic.
  if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) lref.areaTopic = LEVEL_TAB_TOPIC[int(lv.panelTab)];
  if (ImGui::BeginTabBar("##level_panel_tabs")) {
    for (int i = 0; i < LEVEL_PANEL_TAB_COUNT; ++i) {
      const Level_Panel_Tab tab = Level_Panel_Tab(i);
      // A requested tab is selected on this frame only; the request is cleared after the tab bar.
      const ImGuiTabItemFlags flags =
          lv.panelTabPending && lv.panelTabRequest == tab ? ImGuiTabItemFlags_SetSelected : 0;
      const bool open =
          ImGui::BeginTabItem(Text_Format("%s###lvltab%s", LEVEL_TAB_NAME[i], LEVEL_TAB_NAME[i]).c_str(), nullptr,
                              flags);
      Drive_Item(std::string("level.tab:") + LEVEL_TAB_NAME[i]);
      level_tip(LEVEL_TAB_TIP[i], LEVEL_TAB_TOPIC[i]);
      if (open) {
        // `panelTab` follows whatever tab ImGui shows, including a click by the user.
        lv.panelTab = tab;
        ImGui::EndTabItem();
      }
    }
    ImGui::EndTabBar();
  }
  lv.panelTabPending = false;
  // World is the resting value of the request while none is pending.
  lv.panelTabRequest = Level_Panel_Tab::World;
  if (ImGui::BeginChild("##level_panel_page")) {
    // The Level page belongs to the level fields; every other page to the
    // definition pages.
    if (lv.panelTab == Level_Panel_Tab::Level) level_tab_level(state);
    else if (LevelDefs_Page) LevelDefs_Page(lv.panelTab);
  }
  ImGui::EndChild();
}

// The canvas: docked, or over the whole tab in zen mode; its image fills
// the window edge to edge without scrolling.
void canvas_window(EditorState* state) {
  Level_State& lv = GlobalLevel;
  constexpr ImGuiWindowFlags NO_SCROLL = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  // Each branch pops the padding right after its Begin, so only the canvas window gets zero
  // padding.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // Zen mode covers the whole tab's rectangle stored by LevelEditor_Render.
  if (lv.zen) {
    ImGui::SetNextWindowPos(ImVec2(lv.tabRect[0], lv.tabRect[1]));
    ImGui::SetNextWindowSize(ImVec2(lv.tabRect[2], lv.tabRect[3]));
    const bool open = ImGui::Begin("##LevelZenCanvas", nullptr,
                                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                       NO_SCROLL | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    if (open) LevelCanvas_Render(state);
    ImGui::End();
    return;
  }
  const bool open = Dock_BeginPanel(&levelDock, LEVEL_WINDOW_CANVAS, GlobalSettings.show_tab_bars);
  ImGui::PopStyleVar();
  // Dock_EndPanel is called only when Dock_BeginPanel returned true, as in every other panel.
  if (!open) return;
  if (ImGui::BeginChild("##level_canvas", ImVec2(0, 0), 0, NO_SCROLL)) LevelCanvas_Render(state);
  ImGui::EndChild();
  Dock_EndPanel();
}

}  // namespace

// Any existing layout under `root` is removed first. Levels split off the left of the root, layers
// off the right of the rest, the panel off the bottom of what remains, and the canvas takes the
// last part.
void Level_BuildDockLayout(Dock_Space* space, uint32_t root, Dock_Rect area) {
  space->remove(root);
  space->add(root, 0);
  space->set_pos(root, area.x, area.y);
  space->set_size(root, area.w, area.h);
  uint32_t levels = 0, layers = 0, panel = 0, rest = 0, canvas = 0;
  space->split(root, DOCK_LEFT, LEVEL_SPLIT_LEFT, &levels, &rest);
  space->split(rest, DOCK_RIGHT, LEVEL_SPLIT_RIGHT, &layers, &rest);
  space->split(rest, DOCK_DOWN, LEVEL_SPLIT_DOWN, &panel, &canvas);
  space->dock_window(LEVEL_WINDOW_LEVELS, levels);
  space->dock_window(LEVEL_WINDOW_LAYERS, layers);
  space->dock_window(LEVEL_WINDOW_PANEL, panel);
  space->dock_window(LEVEL_WINDOW_CANVAS, canvas);
  space->finish(root);
}

void LevelEditor_Render(EditorState* state, ImVec2 position, ImVec2 size) {
  Level_State& lv = GlobalLevel;
  // Kept for the zen canvas, which covers this rectangle.
  lv.tabRect = {position.x, position.y, size.x, size.y};
  const bool tabBars = GlobalSettings.show_tab_bars;
  const uint32_t root = dock_host(position, size, tabBars);
  Dock_Draw(&levelDock, root, tabBars);
  // Drawn right after the dock, before the windows below.
  if (lv.doc != nullptr) LevelSearch_Render(state);  // a popup: drawn over the windows below

  if (lv.doc != nullptr) {
    const int64_t count = int64_t(lv.doc->levels.size());
    // Keeps the level index in range: with 3 levels an index of 5 becomes 2, and with none it
    // becomes 0.
    if (lv.level >= count) lv.level = std::max<int64_t>(0, count - 1);
    level_follow_layer_uid();
    level_sync_textures();
    canvas_window(state);
    // In zen mode only the canvas shows.
    if (!lv.zen) {
      if (Dock_BeginPanel(&levelDock, LEVEL_WINDOW_LEVELS, tabBars)) {
        level_levels_panel(state);
        Dock_EndPanel();
      }
      if (Dock_BeginPanel(&levelDock, LEVEL_WINDOW_LAYERS, tabBars)) {
        level_layers_panel(state);
        Dock_EndPanel();
      }
      if (Dock_BeginPanel(&levelDock, LEVEL_WINDOW_PANEL, tabBars)) {
        level_panel(state);
        Dock_EndPanel();
      }
    }
    if (lv.doc) Level_NewLayerDialog(state);
    if (lv.doc) LevelWatch_Render(state);
    if (lv.doc) level_rename_prompt(state);
  } else {
    // With no document the canvas window holds the start page and the other three windows say that
    // no level is open.
    if (Dock_BeginPanel(&levelDock, LEVEL_WINDOW_CANVAS, tabBars)) {
      start_page(state);
      Dock_EndPanel();
    }
    for (const char* title : {LEVEL_WINDOW_LEVELS, LEVEL_WINDOW_LAYERS, LEVEL_WINDOW_PANEL}) {
      if (!Dock_BeginPanel(&levelDock, title, tabBars)) continue;
      UI_DimText(NO_LEVEL_OPEN);
      Dock_EndPanel();
    }
  }
  // The new-project and close prompts are drawn whether a document is loaded or not.
  LevelNew_Render(state);
  LevelClosePrompt_Render(state);
}

void LevelEditor_Frame(EditorState* state) {
  // A save whose notice the last frame showed is made before anything else.
  LevelSave_Frame(state);
  // Queued rule runs go on a slice a frame, whichever tab shows.
  if (GlobalLevel.doc) Ldtk_Doc_StepRules(GlobalLevel.doc, LEVEL_RULES_SLICE_SECONDS);
  level_run_unloads();
  // Update runs before the prompt, so commands the user allows this frame start on the next one.
  LevelCommands_Update(state);
  LevelCommands_Window(state);
}

// A seam that is already set is kept; only unset ones get the level editor's functions.
void LevelEditor_InstallSeams() {
  Action_Seams& seams = actionSeams;
  if (!seams.openLevel)
    seams.openLevel = [](EditorState* state, const std::string& path) { LevelEditor_Open(state, path); };
  if (!seams.openLevelAt)
    seams.openLevelAt = [](EditorState* state, const std::string& path, const std::string& level) {
      LevelEditor_OpenAt(state, path, level);
    };
  if (!seams.levelSave) seams.levelSave = [](EditorState* state) { LevelEditor_Save(state); };
  if (!seams.levelUndo) seams.levelUndo = level_undo;
  if (!seams.levelRedo) seams.levelRedo = level_redo;
  if (!seams.levelCanUndo)
    seams.levelCanUndo = [](EditorState*) { return GlobalLevel.doc && !GlobalLevel.doc->undo.empty(); };
  if (!seams.levelCanRedo)
    seams.levelCanRedo = [](EditorState*) { return GlobalLevel.doc && !GlobalLevel.doc->redo.empty(); };
  if (!seams.levelDocument)
    seams.levelDocument = [](std::string_view* path, bool* modified) {
      // False with no document; the path is a view of GlobalLevel.path.
      if (!GlobalLevel.doc) return false;
      *path = GlobalLevel.path;
      *modified = GlobalLevel.doc->modified;
      return true;
    };
  if (!seams.levelSaving)
    seams.levelSaving = [](EditorState*) {
      // The tab counts as saving while commands hold a save back, the close prompt waits, or a
      // save is pending.
      return LevelCommands_SavePending() || LevelClosePrompt_Waiting() || LevelSave_Pending();
    };
  if (!seams.levelFinishSave) seams.levelFinishSave = LevelSave_Finish;
  if (!seams.levelSaveNow)
    seams.levelSaveNow = [](EditorState* state) {
      // A running command may be writing the project's files: the save
      // waits for it as an ordinary save does.
      return LevelCommands_Busy() ? LevelEditor_Save(state) : LevelEditor_SaveNow(state);
    };
  if (!seams.levelCommandRunning) seams.levelCommandRunning = [](EditorState*) { return LevelCommands_Busy(); };
  // Sets the notice text without logging it.
  if (!seams.levelNotice) seams.levelNotice = [](EditorState*, const std::string& text) { GlobalLevel.notice = text; };
  if (!seams.levelFrame) seams.levelFrame = LevelEditor_Frame;
  if (!seams.levelKeys) seams.levelKeys = LevelKeys_Dispatch;
  if (!seams.levelToolbar) seams.levelToolbar = LevelToolbar_Draw;
}

void Level_Notice(EditorState* state, Editor_LogLevel level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Text_VFormat(format, args);
  va_end(args);
  // Passed as an argument to "%s", so the formatted text is not read as a format again; the same
  // text becomes the tab's notice.
  Editor_Log(state, level, "%s", text.c_str());
  GlobalLevel.notice = std::move(text);
}
