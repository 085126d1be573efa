#include "editor/main_menu.h"

#include <gtest/gtest.h>

#include "editor/actions.h"
#include "editor/editor_state.h"
#include "editor/settings.h"

TEST(MainMenu, ChoosingAPresetRebuildsTheDockInTheSameFrame) {
  const Dock_Rect area = Editor_WorkArea(1600, 900, EDITOR_MENU_BAR_PX);
  Dock_Editor dock;
  Dock_Update(&dock, 7, area, false, nullptr);
  for (int p = 0; p < 4; ++p) {
    Menu_ChoosePreset(&dock, Layout_Preset(p));
    EXPECT_EQ(dock.currentWorkspace, LAYOUT_PRESET_NAMES[p]);
    EXPECT_TRUE(Dock_Update(&dock, 7, area, false, nullptr)) << p;
    const float bottom = Dock_PresetRatios(Layout_Preset(p), area.h).bottom;
    EXPECT_NEAR(dock.space.leaf_of(WINDOW_CONSOLE)->rect.h, bottom * area.h, 0.5f);
  }
  EXPECT_TRUE(dock.animTabRequest);
}

TEST(MainMenu, ResetLayoutAndAboutLog) {
  EditorState state;
  Dock_Editor dock;
  Menu_ChoosePreset(&dock, Layout_Preset::Animation);
  Menu_ResetLayout(&state, &dock);
  EXPECT_EQ(dock.layoutRequest, int64_t(Layout_Preset::Default));
  EXPECT_EQ(dock.currentWorkspace, "Default");
  Menu_About(&state);
  ASSERT_EQ(state.log.size(), 2u);
  EXPECT_EQ(state.log[0].message, "Layout reset");
  EXPECT_EQ(state.log[1].message,
            "Tovek Editor 0.1.0-dev.260 - third-party notices: THIRD_PARTY_NOTICES.txt in the editor's folder");
}

TEST(Actions, TableRunsRowsByIdAndHonoursEnabled) {
  Actions_Init();
  const size_t rows = GlobalActions.size();
  Actions_Init();
  EXPECT_EQ(GlobalActions.size(), rows);  // filled once
  EditorState state;
  const bool before = GlobalSettings.show_tab_bars;
  ASSERT_NE(Action_Find("view.tab_bars"), nullptr);
  EXPECT_TRUE(Action_Run(&state, "view.tab_bars"));
  EXPECT_NE(GlobalSettings.show_tab_bars, before);
  EXPECT_EQ(Action_Checked(&state, *Action_Find("view.tab_bars")), GlobalSettings.show_tab_bars);
  GlobalSettings.show_tab_bars = before;
  EXPECT_FALSE(Action_Run(&state, "no.such.command"));
  EXPECT_FALSE(Action_Run(&state, "edit.undo"));  // disabled until the history is wired
  EXPECT_TRUE(Action_Run(&state, "file.quit"));
}
