/*
 * Tests the shell's menu commands, action table and shortcut dispatch against the shared globals
 * GlobalActions, GlobalSettings and GlobalDock. Later tests call Actions_Init and Dock_Update on
 * those same objects, so tests that change them restore saved values or clear the dock's nodes
 * before returning. Shortcut picking runs through a Shortcut_Frame whose pressed callback reads
 * file-level variables, so each case sets heldKey and heldRepeats before calling Shortcuts_Pick.
 */
#include "editor/shell/main_menu.h"

#include <gtest/gtest.h>

#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "engine/base/version.h"
#include "engine/core/node.h"

#include <imgui.h>

// Each of the first four presets must take effect on the very next Dock_Update, which must return
// true, with the console leaf sized by that preset's bottom ratio to within half a pixel.
TEST(MainMenu, ChoosingAPresetRebuildsTheDockInTheSameFrame) {
  const Dock_Rect area = Editor_WorkArea(1600, 900, EDITOR_MENU_BAR_PX);
  Dock_Editor dock;
  // A first update builds the dock before any preset is chosen, so every choice in the loop
  // changes an existing layout.
  Dock_Update(&dock, 7, area, false, nullptr);
  for (int p = 0; p < 4; ++p) {
    Menu_ChoosePreset(&dock, Layout_Preset(p));
    EXPECT_EQ(dock.currentWorkspace, LAYOUT_PRESET_NAMES[p]);
    EXPECT_TRUE(Dock_Update(&dock, 7, area, false, nullptr)) << p;
    const float bottom = Dock_PresetRatios(Layout_Preset(p), area.h).bottom;
    // For example, a bottom ratio of 0.25 on an 800-pixel work area expects a console about 200
    // pixels tall.
    EXPECT_NEAR(dock.space.leaf_of(WINDOW_CONSOLE)->rect.h, bottom * area.h, 0.5f);
  }
  EXPECT_TRUE(dock.animTabRequest);
}

// Choosing Animation first makes the reset an actual change back to Default; Menu_ChoosePreset
// itself logs nothing, so the log holds exactly the reset line and the About line.
TEST(MainMenu, ResetLayoutAndAboutLog) {
  EditorState state;
  Dock_Editor dock;
  Menu_ChoosePreset(&dock, Layout_Preset::Animation);
  Menu_ResetLayout(&state, &dock);
  // The reset queues the Default preset as a layout request for a later Dock_Update to apply, and
  // also names the workspace at once.
  EXPECT_EQ(dock.layoutRequest, int64_t(Layout_Preset::Default));
  EXPECT_EQ(dock.currentWorkspace, "Default");
  Menu_About(&state);
  ASSERT_EQ(state.log.size(), 2u);
  EXPECT_EQ(state.log[0].message, "Layout reset");
  EXPECT_EQ(state.log[1].message,
            "Tovek Editor " + std::string(TOVEK_VERSION) +
                " - third-party notices: THIRD_PARTY_NOTICES.txt in the editor's folder");
}

// Actions_Init is called twice to show that a second call adds no rows.
TEST(Actions, TableRunsRowsByIdAndHonoursEnabled) {
  Actions_Init();
  const size_t rows = GlobalActions.size();
  Actions_Init();
  EXPECT_EQ(GlobalActions.size(), rows);  // filled once
  EditorState state;
  const bool before = GlobalSettings.show_tab_bars;
  GlobalSettings.show_tab_bars = true;
  // Clearing the nodes makes Dock_Update build a fresh layout, so the leaves below exist no matter
  // what earlier tests did with GlobalDock.
  GlobalDock.space.nodes.clear();
  Dock_Update(&GlobalDock, 7, Editor_WorkArea(1600, 900, EDITOR_MENU_BAR_PX), true, nullptr);
  ASSERT_NE(Action_Find("view.tab_bars"), nullptr);
  EXPECT_TRUE(Action_Checked(&state, *Action_Find("view.tab_bars")));
  // Running the row flips GlobalSettings.show_tab_bars, and the checked mark is read back from
  // that setting.
  EXPECT_TRUE(Action_Run(&state, "view.tab_bars"));
  EXPECT_FALSE(GlobalSettings.show_tab_bars);
  EXPECT_FALSE(Action_Checked(&state, *Action_Find("view.tab_bars")));
  // Turning the bars off hides the single-window strips at once; the two-tab
  // centre keeps its strip.
  EXPECT_TRUE(Dock_TabBarShown(*GlobalDock.space.leaf_of(WINDOW_VIEWPORT), false));
  EXPECT_FALSE(Dock_TabBarShown(*GlobalDock.space.leaf_of(WINDOW_CONSOLE), false));
  // Seven windows with two sharing the centre leave five single-window leaves, so five strips are
  // hidden.
  EXPECT_EQ(Dock_HiddenTabBars(GlobalDock.space, 7), 5);
  // Restore the setting and empty the dock so later tests start from the same globals.
  GlobalSettings.show_tab_bars = before;
  GlobalDock.space.nodes.clear();
  // An unknown id and a row whose enabled test fails both return false rather than running
  // anything.
  EXPECT_FALSE(Action_Run(&state, "no.such.command"));
  EXPECT_FALSE(Action_Run(&state, "edit.undo"));  // disabled: no scene, nothing to undo
  EXPECT_TRUE(Action_Run(&state, "file.quit"));
}

namespace {

// Shortcut_Frame::pressed is assigned a plain function, so the key under test is passed through
// these globals instead of a capture.
int heldKey = 0;
bool heldRepeats = false;
// The key pressed in the test's frame; a repeat counts only for rows that repeat.
bool press(int key, bool repeat) { return key == heldKey && (!heldRepeats || repeat); }

// Builds a bare row with a single chord and a no-op run; enabled and repeat keep their defaults
// unless a test sets them.
Action row(const char* id, Action_Scope scope, Chord chord) {
  Action a;
  a.id = id;
  a.scope = scope;
  a.chords[0] = chord;
  a.run = [](EditorState*) {};
  return a;
}

}  // namespace

// The table is swapped for a small fixture so each case hits a known set of rows; the saved table
// is put back at the end.
TEST(Shortcuts, DispatchPicksByScopeChordAndOrder) {
  const std::vector<Action> saved = GlobalActions;
  GlobalActions = {
      row("global.first", Action_Scope::Global, {ImGuiKey_K, CHORD_PRIMARY}),
      row("global.second", Action_Scope::Global, {ImGuiKey_K, CHORD_PRIMARY}),
      row("code.k", Action_Scope::Code, {ImGuiKey_K, CHORD_PRIMARY}),
      row("code.find", Action_Scope::Code, {ImGuiKey_J, CHORD_PRIMARY}),
      row("code.fold", Action_Scope::Code, {ImGuiKey_J, CHORD_PRIMARY}),
      row("node.delete", Action_Scope::Scene, {ImGuiKey_Delete, 0}),
      row("view.code", Action_Scope::Global, {ImGuiKey_M, CHORD_PRIMARY}),
      row("ctrl.exact", Action_Scope::Global, {ImGuiKey_M, CHORD_CTRL}),
      row("shift.n", Action_Scope::Global, {ImGuiKey_N, CHORD_PRIMARY | CHORD_SHIFT}),
      row("repeat.r", Action_Scope::Global, {ImGuiKey_R, 0}),
      row("disabled.d", Action_Scope::Global, {ImGuiKey_D, 0}),
  };
  // The last row is disabled.d, which gets an enabled test that always fails.
  GlobalActions.back().enabled = [](EditorState*) { return false; };
  Action_Find("repeat.r")->repeat = true;
  struct Case {
    const char* name;
    int key;
    bool repeats;
    Shortcut_Frame frame;
    const char* want;  // nullptr: nothing runs
  };
  Shortcut_Frame ctrl;
  ctrl.ctrl = true;
  Shortcut_Frame plain;
  // Copies the base frame and applies one change, so ctrl and plain stay untouched for later
  // cases.
  auto with = [](Shortcut_Frame f, auto change) { change(f); return f; };
  const Case cases[] = {
      {"tie goes to the earlier row", ImGuiKey_K, false, ctrl, "global.first"},
      {"code beats global with code focus", ImGuiKey_K, false, with(ctrl, [](auto& f) { f.codeFocus = true; }), "code.k"},
      {"text field blocks global", ImGuiKey_K, false, with(ctrl, [](auto& f) { f.textFocus = true; }), nullptr},
      {"find bar admits only its rows", ImGuiKey_J, false,
       with(ctrl, [](auto& f) { f.codeFocus = f.findFocus = true; }), "code.find"},
      {"code needs focus", ImGuiKey_J, false, ctrl, nullptr},
      {"scene row", ImGuiKey_Delete, false, plain, "node.delete"},
      {"graph focus holds node rows", ImGuiKey_Delete, false, with(plain, [](auto& f) { f.graphFocus = true; }), nullptr},
      {"level tab takes only global rows", ImGuiKey_Delete, false, with(plain, [](auto& f) { f.levelTab = true; }), nullptr},
      {"physical ctrl scores higher", ImGuiKey_M, false, ctrl, "ctrl.exact"},
      {"level tab holds view.code back", ImGuiKey_M, false, with(ctrl, [](auto& f) { f.levelTab = true; }), "ctrl.exact"},
      {"modifiers must match", ImGuiKey_N, false, ctrl, nullptr},
      {"shift chord", ImGuiKey_N, false, with(ctrl, [](auto& f) { f.shift = true; }), "shift.n"},
      {"alt held spoils the chord", ImGuiKey_N, false, with(ctrl, [](auto& f) { f.shift = f.alt = true; }), nullptr},
      {"repeat fires a repeating row", ImGuiKey_R, true, plain, "repeat.r"},
      {"repeat does not fire others", ImGuiKey_K, true, ctrl, nullptr},
      {"disabled rows never fire", ImGuiKey_D, false, plain, nullptr},
  };
  EditorState state;
  // Each case is copied so pressed can be set on its frame while the cases array stays const.
  for (Case c : cases) {
    heldKey = c.key;
    heldRepeats = c.repeats;
    c.frame.pressed = press;
    const Action* got = Shortcuts_Pick(&state, c.frame);
    // A missing pick and a nullptr want both map to "(none)", so one comparison covers both
    // outcomes.
    EXPECT_EQ(got ? got->id : std::string("(none)"), c.want ? c.want : "(none)") << c.name;
  }
  GlobalActions = saved;
}

// Member pointers let one loop check every toggle row: a run must flip its field and the checked
// mark must equal the new value.
TEST(Actions, ViewRowsFlipTheirSwitchAndShowIt) {
  Actions_Init();
  EditorState state;
  struct Case {
    const char* id;
    bool EditorState::*field;
  };
  const Case cases[] = {
      {"view.grid", &EditorState::showGrid},           {"view.bounds", &EditorState::showBounds},
      {"view.camera_frames", &EditorState::showCameraFrames}, {"view.rulers", &EditorState::showRulers},
      {"view.smart_snap", &EditorState::smartSnapping},    {"view.inspector_help", &EditorState::showInspectorHelp},
      {"view.snap_grid", &EditorState::snapToGrid},    {"view.snap_rotation", &EditorState::snapRotation},
  };
  for (const Case& k : cases) {
    const Action* row = Action_Find(k.id);
    ASSERT_NE(row, nullptr) << k.id;
    const bool before = state.*k.field;
    EXPECT_TRUE(Action_Run(&state, k.id));
    EXPECT_NE(state.*k.field, before) << k.id;
    EXPECT_EQ(Action_Checked(&state, *row), state.*k.field) << k.id;
  }
}

// Tool rows set toolMode and show as checked; zoom rows are checked by value, including 9 going to
// 10 and 0.11 going to 0.1, so a step stops at those bounds instead of passing them.
TEST(Actions, ToolZoomAndSelectionRows) {
  Actions_Init();
  EditorState state;
  const std::pair<const char*, ToolMode> tools[] = {{"tool.move", ToolMode::Translate},
                                                    {"tool.rotate", ToolMode::Rotate},
                                                    {"tool.scale", ToolMode::Scale},
                                                    {"tool.pan", ToolMode::Pan},
                                                    {"tool.select", ToolMode::Select}};
  for (const auto& [id, mode] : tools) {
    EXPECT_TRUE(Action_Run(&state, id));
    EXPECT_EQ(state.toolMode, mode) << id;
    EXPECT_TRUE(Action_Checked(&state, *Action_Find(id))) << id;
  }
  struct Zoom {
    const char* id;
    float from, to;
  };
  for (const Zoom& z : {Zoom{"view.zoom_in", 9, 10}, Zoom{"view.zoom_in", 1, 1.25f}, Zoom{"view.zoom_out", 0.11f, 0.1f},
                        Zoom{"view.zoom_out", 1.25f, 1}, Zoom{"view.reset_zoom", 3, 1}}) {
    state.viewZoom = z.from;
    EXPECT_TRUE(Action_Run(&state, z.id));
    EXPECT_FLOAT_EQ(state.viewZoom, z.to) << z.id << " from " << z.from;
  }
  // Deselect and Frame Selection need a selection.
  EXPECT_FALSE(Action_Run(&state, "node.deselect"));
  EXPECT_FALSE(Action_Run(&state, "view.frame"));
  // Both selected and selection are set, since the frame and deselect rows are checked against
  // both.
  Node node{};
  node.globalPosition = {30, 40};
  state.selected = &node;
  state.selection = {&node};
  // Framing moves viewTarget to the selected node's globalPosition, here (30, 40).
  EXPECT_TRUE(Action_Run(&state, "view.frame"));
  EXPECT_FLOAT_EQ(state.viewTarget.x, 30);
  EXPECT_FLOAT_EQ(state.viewTarget.y, 40);
  EXPECT_TRUE(Action_Run(&state, "node.deselect"));
  // Deselect clears both the single pointer and the list.
  EXPECT_EQ(state.selected, nullptr);
  EXPECT_TRUE(state.selection.empty());
}

// Running a focus row must make its window visible even when another tab covers it in the same
// leaf.
TEST(Actions, FocusRowsBringTheirPanelToTheFront) {
  Actions_Init();
  EditorState state;
  GlobalDock.space.nodes.clear();
  Dock_Update(&GlobalDock, 7, Editor_WorkArea(1600, 900, EDITOR_MENU_BAR_PX), false, nullptr);
  Menu_ChoosePreset(&GlobalDock, Layout_Preset::Scripting);  // Code in front of the viewport
  // The second update applies the Scripting preset queued by Menu_ChoosePreset before the code tab
  // is selected.
  Dock_Update(&GlobalDock, 7, Editor_WorkArea(1600, 900, EDITOR_MENU_BAR_PX), false, &state);
  GlobalDock.space.select(WINDOW_CODE);
  EXPECT_FALSE(GlobalDock.space.visible(WINDOW_VIEWPORT));
  EXPECT_TRUE(Action_Run(&state, "view.viewport"));
  EXPECT_TRUE(GlobalDock.space.visible(WINDOW_VIEWPORT));
  EXPECT_TRUE(Action_Run(&state, "view.console"));
  EXPECT_TRUE(GlobalDock.space.visible(WINDOW_CONSOLE));
  GlobalDock.space.nodes.clear();
}

// CHORD_PRIMARY and CHORD_CTRL both print "Ctrl", modifiers come before the key name, some keys
// get short names such as Esc and Del, and key 0 gives an empty string even with modifiers set.
TEST(Actions, ChordTextPutsModifiersInOrderAndNamesTheKey) {
  struct Case {
    Chord chord;
    const char* text;
  };
  const Case cases[] = {
      {{ImGuiKey_P, CHORD_PRIMARY | CHORD_SHIFT}, "Ctrl+Shift+P"},
      {{ImGuiKey_RightArrow, CHORD_PRIMARY | CHORD_ALT}, "Ctrl+Alt+Right"},
      {{ImGuiKey_PageDown, CHORD_CTRL}, "Ctrl+PageDown"},
      {{ImGuiKey_Tab, CHORD_CTRL | CHORD_SHIFT}, "Ctrl+Shift+Tab"},
      {{ImGuiKey_Escape, 0}, "Esc"},
      {{ImGuiKey_Delete, 0}, "Del"},
      {{ImGuiKey_Equal, CHORD_PRIMARY}, "Ctrl+="},
      {{ImGuiKey_0, CHORD_PRIMARY}, "Ctrl+0"},
      {{ImGuiKey_F5, CHORD_SHIFT}, "Shift+F5"},
      {{ImGuiKey_Period, 0}, "Period"},
      {{0, CHORD_PRIMARY}, ""},
  };
  for (const Case& k : cases) EXPECT_EQ(Chord_Text(k.chord), k.text);
}
