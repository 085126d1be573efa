/*
 * Tests of the main menu's preset, reset and About entries, the action table's run-by-id path, and
 * shortcut dispatch. The preset test rebuilds the dock with Dock_Update right after each
 * Menu_ChoosePreset. The action test works on the shared GlobalActions, GlobalSettings and
 * GlobalDock, and puts the setting and the dock's nodes back before it ends. The shortcut test
 * swaps GlobalActions for its own rows and feeds Shortcuts_Pick a frame whose pressed callback
 * reads heldKey and heldRepeats, then restores the saved table.
 */
#include "editor/main_menu.h"

#include <gtest/gtest.h>

#include "editor/actions.h"
#include "editor/editor_state.h"
#include "editor/settings.h"

#include <imgui.h>

TEST(MainMenu, ChoosingAPresetRebuildsTheDockInTheSameFrame) {
  // One area serves the first build and every preset, so the console height can be compared with
  // the preset's ratio times area.h.
  const Dock_Rect area = Editor_WorkArea(1600, 900, EDITOR_MENU_BAR_PX);
  Dock_Editor dock;
  // The dock is updated once before any preset, so each choice below replaces a layout that
  // already exists.
  Dock_Update(&dock, 7, area, false, nullptr);
  for (int p = 0; p < 4; ++p) {
    Menu_ChoosePreset(&dock, Layout_Preset(p));
    EXPECT_EQ(dock.currentWorkspace, LAYOUT_PRESET_NAMES[p]);
    // Dock_Update must report the rebuild in the call right after the choice, not on a later
    // frame.
    EXPECT_TRUE(Dock_Update(&dock, 7, area, false, nullptr)) << p;
    const float bottom = Dock_PresetRatios(Layout_Preset(p), area.h).bottom;
    // The console leaf's height must equal the preset's bottom ratio of the area height, within
    // half a pixel.
    EXPECT_NEAR(dock.space.leaf_of(WINDOW_CONSOLE)->rect.h, bottom * area.h, 0.5f);
  }
  // animTabRequest is checked only after all four presets have been chosen.
  EXPECT_TRUE(dock.animTabRequest);
}

TEST(MainMenu, ResetLayoutAndAboutLog) {
  EditorState state;
  Dock_Editor dock;
  Menu_ChoosePreset(&dock, Layout_Preset::Animation);
  // Reset follows a non-default preset, so it must move both the request and the workspace name
  // back to Default.
  Menu_ResetLayout(&state, &dock);
  EXPECT_EQ(dock.layoutRequest, int64_t(Layout_Preset::Default));
  EXPECT_EQ(dock.currentWorkspace, "Default");
  Menu_About(&state);
  // Reset and About each add one log line, in call order.
  ASSERT_EQ(state.log.size(), 2u);
  EXPECT_EQ(state.log[0].message, "Layout reset");
  EXPECT_EQ(state.log[1].message,
            "Tovek Editor 0.1.0-dev.260 - third-party notices: THIRD_PARTY_NOTICES.txt in the editor's folder");
}

TEST(Actions, TableRunsRowsByIdAndHonoursEnabled) {
  // Calling Actions_Init twice checks that a second call adds no rows.
  Actions_Init();
  const size_t rows = GlobalActions.size();
  Actions_Init();
  EXPECT_EQ(GlobalActions.size(), rows);  // filled once
  EditorState state;
  // The tab-bar setting is saved and forced on so the toggle starts from a known state; it is put
  // back before the test ends.
  const bool before = GlobalSettings.show_tab_bars;
  GlobalSettings.show_tab_bars = true;
  // Clearing the nodes and updating builds a fresh layout in GlobalDock, so
  // leaf_of(WINDOW_VIEWPORT) has a leaf to return.
  GlobalDock.space.nodes.clear();
  Dock_Update(&GlobalDock, 7, Editor_WorkArea(1600, 900, EDITOR_MENU_BAR_PX), true, nullptr);
  ASSERT_NE(Action_Find("view.tab_bars"), nullptr);
  EXPECT_TRUE(Action_Checked(&state, *Action_Find("view.tab_bars")));
  EXPECT_TRUE(Action_Run(&state, "view.tab_bars"));
  EXPECT_FALSE(GlobalSettings.show_tab_bars);
  EXPECT_FALSE(Action_Checked(&state, *Action_Find("view.tab_bars")));
  // Turning the bars off hides them at once, two-tab leaves too.
  EXPECT_FALSE(Dock_TabBarShown(*GlobalDock.space.leaf_of(WINDOW_VIEWPORT), false));
  GlobalSettings.show_tab_bars = before;
  GlobalDock.space.nodes.clear();
  // Action_Run returns false both for an unknown id and for a row whose enabled check fails.
  EXPECT_FALSE(Action_Run(&state, "no.such.command"));
  EXPECT_FALSE(Action_Run(&state, "edit.undo"));  // disabled: no scene, nothing to undo
  EXPECT_TRUE(Action_Run(&state, "file.quit"));
}

namespace {

// These two values stand for the keyboard in each dispatch case; press reads them once it is
// installed as the frame's pressed callback.
int heldKey = 0;
bool heldRepeats = false;
// The key pressed in the test's frame; a repeat counts only for rows that repeat.
bool press(int key, bool repeat) { return key == heldKey && (!heldRepeats || repeat); }

// Builds a table row with one chord and a run callback that does nothing, so dispatch can be
// checked without side effects.
Action row(const char* id, Action_Scope scope, Chord chord) {
  Action a;
  a.id = id;
  a.scope = scope;
  a.chords[0] = chord;
  a.run = [](EditorState*) {};
  return a;
}

}  // namespace

TEST(Shortcuts, DispatchPicksByScopeChordAndOrder) {
  // The real table is copied and put back at the end, since Action_Find and Shortcuts_Pick read
  // the global.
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
  // The last row is disabled.d; its enabled check always returns false.
  GlobalActions.back().enabled = [](EditorState*) { return false; };
  // Only repeat.r repeats, so a repeat press can reach no other row.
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
  // with changes a copy of the frame and returns it, so ctrl and plain stay the same across cases.
  auto with = [](Shortcut_Frame f, auto change) { change(f); return f; };
  // Keys are shared on purpose: K has two global rows and a code row, J two code rows, M a primary
  // and an exact-ctrl row, so each case shows which rule settles the tie.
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
  for (Case c : cases) {
    heldKey = c.key;
    heldRepeats = c.repeats;
    // Installing press per case makes Shortcuts_Pick see only that case's key and repeat flag.
    c.frame.pressed = press;
    const Action* got = Shortcuts_Pick(&state, c.frame);
    // A null result and a null want both compare as the text (none).
    EXPECT_EQ(got ? got->id : std::string("(none)"), c.want ? c.want : "(none)") << c.name;
  }
  GlobalActions = saved;
}
