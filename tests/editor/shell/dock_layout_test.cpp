/*
 * Tests the editor dock layout: the work area, the preset ratios, splitter hit tests and clamped
 * drags, tab-strip walks, the layout text and its bounded parser, the GUI settings section, and
 * the builder calls on GlobalDock. Dock_Update builds the preset tree on the first call or on a
 * pending layoutRequest and returns true then; otherwise it lays the existing tree out again over
 * the given area and returns false. Several tests use FallbackBottom so the Default preset's
 * bottom height is DOCK_DEFAULT_BOTTOM_PX rather than a height some other test installed. Tests
 * that touch GlobalDock or an ImGui context save and restore them.
 */
#include "editor/shell/dock_layout.h"

#include <gtest/gtest.h>

#include <string>

#include <imgui.h>

#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "tests/editor/gui_headless.h"

namespace {

// 0x5EED is 24301, the node id the hand-written layout texts below use for their root.
constexpr uint32_t ROOT = 0x5EED;

// On a miss this records a failure and returns a static empty node, so the caller can keep reading
// fields without dereferencing null.
const Dock_Node& leaf(const Dock_Editor& dock, const char* window) {
  const Dock_Node* n = dock.space.leaf_of(window);
  EXPECT_NE(n, nullptr) << window;
  static const Dock_Node none;
  return n ? *n : none;
}

// The work area of a 1600x900 window, which the next test shows is {0, 96, 1600, 776}.
Dock_Rect work_1600x900() { return Editor_WorkArea(1600, 900, EDITOR_MENU_BAR_PX); }

// The bottom panel's fallback height, whatever panel height the process has
// installed.
struct FallbackBottom {
  // Saved at construction and restored by the destructor; copying is deleted so the restore
  // happens exactly once.
  float (*saved)() = dockBottomHeight;
  FallbackBottom() { dockBottomHeight = nullptr; }
  ~FallbackBottom() { dockBottomHeight = saved; }
  FallbackBottom(const FallbackBottom&) = delete;
  FallbackBottom& operator=(const FallbackBottom&) = delete;
};

}  // namespace

TEST(DockLayout, WorkAreaLiesBetweenTheRootTabsAndTheStatusBar) {
  const Dock_Rect area = work_1600x900();
  // 22 + 74 = 96 from the top and 900 - 22 - 102 = 776 high, the height the ratio and splitter
  // cases below rely on.
  EXPECT_EQ(area, (Dock_Rect{0, 22 + 74, 1600, 900 - 22 - 102}));
}

// The Default layout at 1600x900 and 1280x720: the bottom panel as high as
// it reads well (the panel's own height, here the fallback without the
// panel), the Scene tree above Assets and Preview in the left column, and
// the Inspector the whole right column.
TEST(DockLayout, DefaultPresetGivesTheBottomPanelAndTheInspectorRoomToRead) {
  const FallbackBottom fallback;
  for (const auto& [w, h] : {std::pair{1600.0f, 900.0f}, std::pair{1280.0f, 720.0f}}) {
    SCOPED_TRACE(w);
    Dock_Editor dock;
    EditorState state;
    const Dock_Rect area = Editor_WorkArea(w, h, EDITOR_MENU_BAR_PX);
    // The first update on a fresh Dock_Editor builds the Default preset and returns true.
    ASSERT_TRUE(Dock_Update(&dock, ROOT, area, false, &state));  // first run builds
    const Dock_Rect console = leaf(dock, WINDOW_CONSOLE).rect;
    EXPECT_NEAR(console.h, DOCK_DEFAULT_BOTTOM_PX, 0.5f);
    // The work area ends at h - 28 (872 at 900), so the bottom panel reaches the work area's lower
    // edge.
    EXPECT_FLOAT_EQ(console.y + console.h, h - 28);
    // Left column 0.20 of the work area, right column 0.25 of the rest.
    EXPECT_FLOAT_EQ(leaf(dock, WINDOW_ASSETS).rect.w, w * 0.20f);
    EXPECT_FLOAT_EQ(leaf(dock, WINDOW_SCENE).rect.w, w * 0.20f);
    // The right column is 0.25 of the 0.80 left after the left column: 320 at 1600 wide, leaving
    // the bottom panel 960.
    EXPECT_FLOAT_EQ(leaf(dock, WINDOW_INSPECTOR).rect.w, w * 0.80f * 0.25f);
    EXPECT_FLOAT_EQ(console.x, w * 0.20f);
    EXPECT_FLOAT_EQ(console.w, w * 0.80f * 0.75f);
    // The Scene tree the upper 0.40 of the left column, Preview the lower
    // 0.36 of the rest under Assets; the Inspector as high as the work area.
    const Dock_Rect scene = leaf(dock, WINDOW_SCENE).rect, assets = leaf(dock, WINDOW_ASSETS).rect,
                    preview = leaf(dock, WINDOW_PREVIEW).rect, inspector = leaf(dock, WINDOW_INSPECTOR).rect;
    EXPECT_FLOAT_EQ(scene.y, area.y);
    EXPECT_NEAR(scene.h, DOCK_SCENE_SHARE * area.h, 1.0f);
    EXPECT_FLOAT_EQ(assets.y, scene.y + scene.h);
    EXPECT_FLOAT_EQ(preview.y, assets.y + assets.h);
    // Preview's share is taken from the height left below the Scene tree, not from the whole
    // column.
    EXPECT_NEAR(preview.h, 0.36f * (area.h - scene.h), 1.0f);
    EXPECT_FLOAT_EQ(inspector.y, area.y);
    EXPECT_FLOAT_EQ(inspector.h, area.h);
    // Viewport then Code as tabs of the centre, the viewport showing.
    const Dock_Node& centre = leaf(dock, WINDOW_VIEWPORT);
    EXPECT_EQ(centre.windows, (std::vector<std::string>{WINDOW_VIEWPORT, WINDOW_CODE}));
    // The centre holds the height the bottom panel leaves, so the two add up to the work area.
    EXPECT_NEAR(centre.rect.h, area.h - DOCK_DEFAULT_BOTTOM_PX, 0.5f);
    EXPECT_FALSE(Dock_Update(&dock, ROOT, area, false, &state));  // built once
  }
}

// The panel's own readable height, measured in a GUI frame, sizes the
// bottom panel.
TEST(DockLayout, TheBottomPanelsOwnHeightSizesIt) {
  const FallbackBottom fallback;
  // A lambda without captures converts to the plain function pointer dockBottomHeight holds;
  // FallbackBottom puts the saved one back at the end.
  dockBottomHeight = [] { return 300.0f; };
  // The build runs inside a headless GUI frame so the installed height function is consulted
  // there.
  Gui_Headless gui{1600, 900};
  Dock_Editor dock;
  EditorState state;
  bool built = false;
  gui.frame([&] { built = Dock_Update(&dock, ROOT, work_1600x900(), false, &state); });
  ASSERT_TRUE(built);
  EXPECT_NEAR(leaf(dock, WINDOW_CONSOLE).rect.h, 300, 0.5f);
}

TEST(DockLayout, PresetRatios) {
  struct Case {
    Layout_Preset preset;
    float height;
    Dock_Ratios want;
  } cases[] = {
      {Layout_Preset::Default, 776, {0.20f, 0.25f, DOCK_DEFAULT_BOTTOM_PX / 776}},
      {Layout_Preset::Default, 596, {0.20f, 0.25f, DOCK_DEFAULT_BOTTOM_PX / 596}},
      {Layout_Preset::Default, 100, {0.20f, 0.25f, 0.5f}},
      {Layout_Preset::Default, 100000, {0.20f, 0.25f, 0.05f}},
      {Layout_Preset::Default, 0, {0.20f, 0.25f, 0.28f}},
      {Layout_Preset::LevelDesign, 776, {0.15f, 0.21f, 0.18f}},
      {Layout_Preset::Scripting, 776, {0.17f, 0.22f, 0.30f}},
      {Layout_Preset::Animation, 776, {0.16f, 0.22f, 0.46f}},
  };
  for (const Case& c : cases) {
    const Dock_Ratios got = Dock_PresetRatios(c.preset, c.height);
    EXPECT_FLOAT_EQ(got.left, c.want.left) << int(c.preset) << " " << c.height;
    EXPECT_FLOAT_EQ(got.right, c.want.right) << int(c.preset) << " " << c.height;
    EXPECT_FLOAT_EQ(got.bottom, c.want.bottom) << int(c.preset) << " " << c.height;
  }
}

TEST(DockLayout, RequestedPresetRebuildsInTheSameUpdate) {
  const Dock_Rect area = work_1600x900();
  struct Case {
    Layout_Preset preset;
    bool animTab, codeTab;
  } cases[] = {{Layout_Preset::Animation, true, false},
               {Layout_Preset::Scripting, false, true},
               {Layout_Preset::LevelDesign, false, false}};
  for (const Case& c : cases) {
    Dock_Editor dock;
    EditorState state;
    Dock_Update(&dock, ROOT, area, false, &state);
    state.log.clear();
    // Code is selected before the request so the check below can see that the rebuild shows the
    // viewport again.
    dock.space.select(WINDOW_CODE);  // the rebuild starts afresh
    dock.layoutRequest = int64_t(c.preset);
    ASSERT_TRUE(Dock_Update(&dock, ROOT, area, false, &state));
    // -1 marks the request as consumed, so the next update does not rebuild again.
    EXPECT_EQ(dock.layoutRequest, -1);
    const Dock_Ratios r = Dock_PresetRatios(c.preset, area.h);
    EXPECT_NEAR(leaf(dock, WINDOW_CONSOLE).rect.h, r.bottom * area.h, 0.5f) << int(c.preset);
    EXPECT_NEAR(leaf(dock, WINDOW_ASSETS).rect.w, r.left * area.w, 0.5f);
    EXPECT_TRUE(dock.space.visible(WINDOW_VIEWPORT));
    // Animation raises the request for the bottom panel's Animation tab and Scripting the one for
    // the Code tab; LevelDesign raises neither.
    EXPECT_EQ(dock.animTabRequest, c.animTab);
    EXPECT_EQ(dock.codeTabRequest, c.codeTab);
    ASSERT_EQ(state.log.size(), c.codeTab ? 1u : 0u);
    if (c.codeTab) {
      EXPECT_EQ(state.log[0].message, "Scripting layout: open a script to fill the Code tab");
    }
    // No request is pending now: no rebuild and no second hint line.
    EXPECT_FALSE(Dock_Update(&dock, ROOT, area, false, &state));
    EXPECT_EQ(state.log.size(), c.codeTab ? 1u : 0u);  // the hint comes with the rebuild only
  }
}

TEST(DockLayout, ResizingKeepsTheRatios) {
  const FallbackBottom fallback;
  Dock_Editor dock;
  Dock_Update(&dock, ROOT, work_1600x900(), false, nullptr);
  const Dock_Rect bigger = Editor_WorkArea(3200, 1800, EDITOR_MENU_BAR_PX);
  EXPECT_FALSE(Dock_Update(&dock, ROOT, bigger, false, nullptr));
  // 0.20 of 3200 is 640: the ratios carry over to the new area, not the old pixel sizes.
  EXPECT_FLOAT_EQ(leaf(dock, WINDOW_ASSETS).rect.w, 640);
  // The bottom ratio fixed at the 776-high build is applied to the bigger height rather than
  // recomputed.
  EXPECT_NEAR(leaf(dock, WINDOW_CONSOLE).rect.h, DOCK_DEFAULT_BOTTOM_PX / 776 * bigger.h, 0.5f);
  EXPECT_FLOAT_EQ(leaf(dock, WINDOW_CONSOLE).rect.y + leaf(dock, WINDOW_CONSOLE).rect.h, 1800 - 28);
}

TEST(DockLayout, OnlyTheSelectedTabOfALeafIsVisible) {
  Dock_Editor dock;
  Dock_Update(&dock, ROOT, work_1600x900(), false, nullptr);
  EXPECT_TRUE(dock.space.visible(WINDOW_VIEWPORT));
  EXPECT_FALSE(dock.space.visible(WINDOW_CODE));
  // A window in no leaf counts as visible, so floating panels are always drawn.
  EXPECT_TRUE(dock.space.visible("Floating###PluginPanel"));  // not docked
  dock.space.select(WINDOW_CODE);
  EXPECT_FALSE(dock.space.visible(WINDOW_VIEWPORT));
  EXPECT_TRUE(dock.space.visible(WINDOW_CODE));
  // A hidden panel begins nothing: its work is skipped.
  EXPECT_FALSE(Dock_BeginPanel(&dock, WINDOW_VIEWPORT, false));
  // Moving a tab to another leaf keeps the source leaf's selection in range.
  dock.space.dock_window(WINDOW_CODE, dock.space.leaf_of(WINDOW_CONSOLE)->id);
  EXPECT_TRUE(dock.space.visible(WINDOW_VIEWPORT));
  EXPECT_FALSE(dock.space.visible(WINDOW_CODE));
}

TEST(DockLayout, SplittersAreFoundAndDraggedWithinLimits) {
  const FallbackBottom fallback;
  Dock_Editor dock;
  Dock_Update(&dock, ROOT, work_1600x900(), false, nullptr);
  // The console leaf's parent is the split between it and the centre, whose splitter strip lies
  // between them.
  const uint32_t consoleSplit = leaf(dock, WINDOW_CONSOLE).parent;
  const Dock_Rect grab = dock.space.splitter_rect(consoleSplit);
  EXPECT_FLOAT_EQ(grab.h, DOCK_SPLITTER_PX);
  // A point inside the strip gives the split's id; 20 px above it gives 0, meaning no splitter.
  EXPECT_EQ(dock.space.splitter_at(ROOT, grab.x + 10, grab.y + 1), consoleSplit);
  EXPECT_EQ(dock.space.splitter_at(ROOT, grab.x + 10, grab.y - 20), 0u);
  // The root is itself the split between the left column and the rest, so its splitter is the left
  // column's edge.
  const uint32_t leftSplit = ROOT;
  const Dock_Rect column = dock.space.splitter_rect(leftSplit);
  EXPECT_EQ(dock.space.splitter_at(ROOT, column.x + 1, 300), leftSplit);

  struct Case {
    float delta, consoleHeight;
  } cases[] = {{-50, DOCK_DEFAULT_BOTTOM_PX + 50},
               {30, DOCK_DEFAULT_BOTTOM_PX + 20},
               {-10000, 776 - DOCK_MIN_NODE_PX},
               {10000, DOCK_MIN_NODE_PX}};
  for (const Case& c : cases) {
    ASSERT_TRUE(dock.space.drag_splitter(consoleSplit, c.delta));
    EXPECT_FLOAT_EQ(leaf(dock, WINDOW_CONSOLE).rect.h, c.consoleHeight) << c.delta;
    EXPECT_FLOAT_EQ(leaf(dock, WINDOW_VIEWPORT).rect.h + c.consoleHeight, 776);
  }
  // A leaf id has no splitter, so the drag reports false and changes nothing.
  EXPECT_FALSE(dock.space.drag_splitter(leaf(dock, WINDOW_CONSOLE).id, 5));  // a leaf has no splitter
  // The dragged ratio stays when the frame lays the tree out again.
  Dock_Update(&dock, ROOT, work_1600x900(), false, nullptr);
  // The clamped ratio, not a pixel height, is stored, so laying the tree out again keeps the
  // minimum height.
  EXPECT_FLOAT_EQ(leaf(dock, WINDOW_CONSOLE).rect.h, DOCK_MIN_NODE_PX);
}

TEST(DockLayout, TabBars) {
  Dock_Node one, two;
  one.windows = {"A"};
  two.windows = {"A", "B"};
  one.rect = two.rect = {0, 0, 100, 100};
  Dock_Node hidden = one, off = two;
  hidden.flags = DOCK_NODE_HIDDEN_TAB_BAR;
  off.flags = DOCK_NODE_NO_TAB_BAR;
  struct Case {
    const Dock_Node* node;
    bool show, want;
  } cases[] = {{&one, false, true},     {&one, true, true},     {&two, false, true}, {&two, true, true},
               {&hidden, false, false}, {&hidden, true, true}, {&off, false, false}, {&off, true, true}};
  for (const Case& c : cases) EXPECT_EQ(Dock_TabBarShown(*c.node, c.show), c.want);
  // The content starts below the strip only when the strip is shown.
  EXPECT_FLOAT_EQ(Dock_ContentRect(two, false).y, DOCK_TAB_STRIP_PX);
  EXPECT_FLOAT_EQ(Dock_ContentRect(hidden, false).y, 0);
}

TEST(DockLayout, TabBarWalksHideOnlySingleWindowLeaves) {
  Dock_Editor dock;
  // Built with the setting off: the five single-window areas hide their
  // strips, the centre's Viewport/Code strip stays.
  Dock_Update(&dock, ROOT, work_1600x900(), false, nullptr);
  // The built tree has five single-window leaves besides the two-tab centre, hence the count of 5.
  const uint32_t centre = leaf(dock, WINDOW_VIEWPORT).id;
  EXPECT_EQ(Dock_HiddenTabBars(dock.space, ROOT), 5);
  EXPECT_TRUE(Dock_TabBarShown(*dock.space.get(centre), false));
  // Showing clears all five; a second walk changes nothing.
  EXPECT_EQ(Dock_ApplyTabBars(&dock.space, ROOT, true), 5);
  EXPECT_EQ(Dock_ApplyTabBars(&dock.space, ROOT, true), 0);
  EXPECT_EQ(Dock_HiddenTabBars(dock.space, ROOT), 0);
  // Hiding again leaves the two-window centre and an empty leaf alone.
  uint32_t empty = 0, rest = 0;
  // Splitting the centre adds an empty leaf and a leaf holding both Viewport and Code, so neither
  // qualifies for hiding.
  dock.space.split(centre, DOCK_RIGHT, 0.2f, &empty, &rest);
  // Five again: the walk flags only leaves with exactly one window.
  EXPECT_EQ(Dock_ApplyTabBars(&dock.space, ROOT, false), 5);
  EXPECT_EQ(Dock_HiddenTabBars(dock.space, ROOT), 5);
  EXPECT_TRUE(Dock_TabBarShown(*dock.space.get(rest), false));
  EXPECT_EQ(dock.space.get(empty)->flags, 0u);
  // The frame step with the setting on brings every strip back.
  Dock_Update(&dock, ROOT, work_1600x900(), true, nullptr);
  EXPECT_EQ(Dock_HiddenTabBars(dock.space, ROOT), 0);
  // Root id 0 names no node, so the walk counts nothing.
  EXPECT_EQ(Dock_HiddenTabBars(dock.space, 0), 0);  // no root
}

TEST(DockLayout, SettingsSectionReadsBackAmongOtherSections) {
  Dock_Editor dock;
  Dock_Update(&dock, ROOT, work_1600x900(), false, nullptr);
  // The drag makes the saved layout differ from a freshly built one, so reading it back can be
  // told apart from doing nothing.
  dock.space.drag_splitter(leaf(dock, WINDOW_CONSOLE).parent, -120);
  const std::string layout = Dock_ToText(dock);
  const std::string section = Dock_SettingsText(dock);
  // The section is a [TovekDock][Main] header, the layout text, and a blank line closing it.
  EXPECT_EQ(section, "[TovekDock][Main]\n" + layout + "\n");
  const std::string ini = "[Window][Debug##Default]\nPos=60,60\n\n" + section + "[Table][0x1]\nColumn 0 Width=4\n";
  struct Case {
    std::string text;
    bool reads;
  } cases[] = {{ini, true}, {layout, true}, {"[Window][A]\nPos=1,1\n", false}, {"[TovekDock][Main]\nnode 1\n", false}};
  for (const Case& c : cases) {
    Dock_Editor back;
    Dock_Update(&back, ROOT, work_1600x900(), false, nullptr);
    const std::string built = Dock_ToText(back);
    std::string error;
    EXPECT_EQ(Dock_FromSettingsText(c.text, &back, &error), c.reads) << c.text;
    EXPECT_EQ(Dock_ToText(back), c.reads ? layout : built) << c.text;  // a bad text keeps the layout
    EXPECT_EQ(error.empty(), c.reads) << error;
  }
}

TEST(DockLayout, TheGuiSettingsCarryADraggedLayoutIntoANewContext) {
  // Dock_RegisterSettings attaches the settings handler to GlobalDock, so it is saved here and put
  // back at the end.
  const Dock_Editor saved = GlobalDock;
  const Dock_Editor fresh;
  ImGuiContext* first = ImGui::CreateContext();
  // With no ini file name ImGui neither reads nor writes a settings file on disk; settings move
  // only through memory here.
  ImGui::GetIO().IniFilename = nullptr;
  Dock_RegisterSettings(&GlobalDock);
  // Reset after registering so the first context starts from an empty tree that the next update
  // builds.
  GlobalDock = fresh;
  Dock_Update(&GlobalDock, ROOT, work_1600x900(), false, nullptr);
  GlobalDock.space.drag_splitter(leaf(GlobalDock, WINDOW_CONSOLE).parent, -200);
  const float height = leaf(GlobalDock, WINDOW_CONSOLE).rect.h;
  const std::string ini = ImGui::SaveIniSettingsToMemory();
  ImGui::DestroyContext(first);

  // The second context starts from an empty GlobalDock too, so only the loaded text can bring back
  // the dragged height.
  GlobalDock = fresh;
  ImGuiContext* second = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  Dock_RegisterSettings(&GlobalDock);
  ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());
  ASSERT_NE(GlobalDock.space.leaf_of(WINDOW_CONSOLE), nullptr) << ini;
  // Loading the settings filled the tree, so this update lays it out instead of building the
  // preset.
  EXPECT_FALSE(Dock_Update(&GlobalDock, ROOT, work_1600x900(), false, nullptr));  // no rebuild
  EXPECT_FLOAT_EQ(leaf(GlobalDock, WINDOW_CONSOLE).rect.h, height);
  ImGui::DestroyContext(second);
  GlobalDock = saved;
}

TEST(DockLayout, TabBarWalksStopBelowDepth32) {
  // A chain of splits whose first child is a one-window leaf at every depth.
  for (const int depth : {32, 33}) {
    // Each split's first child stays an empty leaf; only the deepest leaf holds a window, so at
    // most one leaf can be counted.
    Dock_Space space;
    const uint32_t root = space.add(0, 0);
    uint32_t at = root;
    for (int d = 0; d < depth; ++d) {
      uint32_t first = 0, second = 0;
      space.split(at, DOCK_LEFT, 0.5f, &first, &second);
      at = second;
    }
    space.dock_window("Deep", at);
    // At 32 splits the walk still reaches the deepest leaf; at 33 it stops short and counts
    // nothing.
    EXPECT_EQ(Dock_ApplyTabBars(&space, root, false), depth <= 32 ? 1 : 0) << depth;
    // Flagged by hand so the count of hidden strips has something to find at that depth.
    space.get(at)->flags = DOCK_NODE_NO_TAB_BAR;
    EXPECT_EQ(Dock_HiddenTabBars(space, root), depth <= 32 ? 1 : 0) << depth;
  }
}

TEST(DockLayout, ShowTabBarsIsASetting) {
  Editor_Settings s = Editor_DefaultSettings();
  EXPECT_FALSE(s.show_tab_bars);
  s.show_tab_bars = true;
  Editor_Settings back = Editor_DefaultSettings();
  // A round trip through the settings ini text carries the changed value into a fresh default set.
  settings_from_ini(settings_to_ini(s), &back);
  EXPECT_TRUE(back.show_tab_bars);
}

TEST(DockLayout, SlotsRecordTheLeavesOfTheirOwningWindows) {
  Dock_Editor dock;
  Dock_Update(&dock, ROOT, work_1600x900(), false, nullptr);
  // The Float slot has no leaf, so its id is 0.
  EXPECT_EQ(dock.dockIds[int(Dock_Slot::Float)], 0u);
  EXPECT_EQ(dock.dockIds[int(Dock_Slot::Left)], leaf(dock, WINDOW_ASSETS).id);
  EXPECT_EQ(dock.dockIds[int(Dock_Slot::Right)], leaf(dock, WINDOW_INSPECTOR).id);
  EXPECT_EQ(dock.dockIds[int(Dock_Slot::Bottom)], leaf(dock, WINDOW_CONSOLE).id);
  EXPECT_EQ(dock.dockIds[int(Dock_Slot::Center)], leaf(dock, WINDOW_VIEWPORT).id);
  EXPECT_EQ(dock.editorDockspaceID, ROOT);
  // A plugin panel docked into a slot becomes a tab beside the slot's owner.
  dock.space.dock_window("Stats###demo.stats", dock.dockIds[int(Dock_Slot::Right)]);
  EXPECT_EQ(leaf(dock, "Stats###demo.stats").id, leaf(dock, WINDOW_INSPECTOR).id);
  // Moving the owner moves the slot.
  dock.space.dock_window(WINDOW_INSPECTOR, leaf(dock, WINDOW_SCENE).id);
  // The next update looks the slots up again from where their owners now sit.
  Dock_Update(&dock, ROOT, work_1600x900(), false, nullptr);
  EXPECT_EQ(dock.dockIds[int(Dock_Slot::Right)], leaf(dock, WINDOW_SCENE).id);
}

TEST(DockLayout, LayoutTextReadsBackExactly) {
  Dock_Editor dock;
  Dock_Update(&dock, ROOT, work_1600x900(), false, nullptr);
  // Animation preset, a fractional drag, a selected second tab, an extra window and a leaf flag
  // give each field of the text something other than its default.
  dock.layoutRequest = int64_t(Layout_Preset::Animation);
  Dock_Update(&dock, ROOT, work_1600x900(), false, nullptr);
  dock.space.drag_splitter(leaf(dock, WINDOW_CONSOLE).parent, -37.5f);
  dock.space.select(WINDOW_CODE);
  dock.space.dock_window("Plugin Panel###demo.panel", dock.dockIds[int(Dock_Slot::Left)]);
  dock.space.get(leaf(dock, WINDOW_SCENE).id)->flags = DOCK_NODE_HIDDEN_TAB_BAR;
  const std::string text = Dock_ToText(dock);

  Dock_Editor back;
  std::string error;
  ASSERT_TRUE(Dock_FromText(text, &back, &error)) << error;
  EXPECT_EQ(Dock_ToText(back), text);
  for (const auto& [id, n] : dock.space.nodes) {
    const Dock_Node* m = back.space.get(id);
    ASSERT_NE(m, nullptr);
    // Ratios and rectangles must match exactly, so the text has to keep every float bit for bit.
    EXPECT_EQ(m->ratio, n.ratio);
    EXPECT_EQ(m->rect, n.rect);
    EXPECT_EQ(m->windows, n.windows);
  }
  EXPECT_TRUE(back.space.visible(WINDOW_CODE));
  // Read back, the tree lays out as it did and is not rebuilt.
  EXPECT_FALSE(Dock_Update(&back, ROOT, work_1600x900(), false, nullptr));
  EXPECT_EQ(Dock_ToText(back), text);
}

TEST(DockLayout, BadLayoutTextIsRefusedAndKeepsTheLayout) {
  Dock_Editor dock;
  Dock_Update(&dock, ROOT, work_1600x900(), false, nullptr);
  const std::string good = Dock_ToText(dock);
  const std::string rootLine = "root " + std::to_string(ROOT) + "\n";
  // Each text must be refused with a non-empty single-line error while the layout in dock stays
  // exactly as built.
  const std::string cases[] = {
      "",
      "something else\n",
      "tovek-dock 2\n",
      "tovek-dock 1\n" + rootLine,                                                   // no root node
      "tovek-dock 1\n" + rootLine + "node 24301 0 7 8 0 0.5 0 0 0 0 1 1\n",         // missing children
      "tovek-dock 1\n" + rootLine + "node 24301 0 0 0 -1 0.5 0 0 0 0 1\nslot 1 2\n",  // short node
      "tovek-dock 1\n" + rootLine + "node 24301 0 0 0 -1 nan 0 0 0 0 1 1\n",
      "tovek-dock 1\n" + rootLine + "node 24301 0 0 0 -1 0.5 0 3 0 0 1 1\nwindow 24301 A\n",  // tab out of range
      "tovek-dock 1\n" + rootLine + "node 24301 0 0 0 -1 0.5 0 0 0 0 1 1\nwindow 9 A\n",
      "tovek-dock 1\n" + rootLine + "node 24301 0 0 0 -1 0.5 0 0 0 0 1 1\nslot 7 1\n",
      "tovek-dock 1\n" + rootLine + "node 24301 0 0 0 -1 0.5 0 0 0 0 1 1\nnode 9 77 0 0 -1 0.5 0 0 0 0 1 1\n",
      "tovek-dock 1\n" + rootLine + "node 24301 0 0 0 -1 0.5 0 0 0 0 1 1\nwindow 24301 A\nwindow 24301 A\n",
      "tovek-dock 1\n" + rootLine + "frob 1\n",
  };
  for (const std::string& text : cases) {
    std::string error;
    EXPECT_FALSE(Dock_FromText(text, &dock, &error)) << text;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(Dock_ToText(dock), good) << text;
  }
  // The smallest whole layout: one leaf.
  std::string error;
  // One root leaf holding one window is enough to be accepted.
  EXPECT_TRUE(Dock_FromText("tovek-dock 1\n" + rootLine + "node 24301 0 0 0 -1 0.5 0 0 0 0 1 1\nwindow 24301 A\n",
                            &dock, &error))
      << error;
}

namespace {

// A chain of `splits` splits below the root, each keeping one leaf and
// splitting the other side again.
std::string split_chain(int splits) {
  std::string text = "tovek-dock 1\nroot " + std::to_string(ROOT) + "\n";
  uint32_t at = ROOT, parent = 0, id = 1;
  for (int i = 0; i < splits; ++i) {
    const uint32_t keep = id++, next = id++;
    text += "node " + std::to_string(at) + " " + std::to_string(parent) + " " + std::to_string(keep) + " " +
            std::to_string(next) + " 0 0.5 0 0 0 0 100 100\n";
    text += "node " + std::to_string(keep) + " " + std::to_string(at) + " 0 0 -1 0.5 0 0 0 0 50 100\n";
    parent = at;
    at = next;
  }
  text += "node " + std::to_string(at) + " " + std::to_string(parent) + " 0 0 -1 0.5 0 0 0 0 50 100\n";
  return text;
}

}  // namespace

TEST(DockLayout, LayoutTextIsBoundedInNodesDepthAndSizes) {
  Dock_Editor dock;
  Dock_Update(&dock, ROOT, work_1600x900(), false, nullptr);
  const std::string good = Dock_ToText(dock);
  const std::string rootLine = "root " + std::to_string(ROOT) + "\n";
  struct Row {
    std::string text;
    const char* error;
  };
  const Row rows[] = {
      {"tovek-dock 1\n" + rootLine + "node 24301 0 0 0 -1 0.5 0 0 0 0 1e39 1\n",
       "Dock layout line 3: a node's position or size is out of range"},
      {"tovek-dock 1\n" + rootLine + "node 24301 0 0 0 -1 0.5 0 0 -2e6 0 1 1\n",
       "Dock layout line 3: a node's position or size is out of range"},
      // About 1.4 MB of splits: refused at the node past the limit.
      {split_chain(20000), "Dock layout line 1027: too many nodes"},
      {split_chain(DOCK_MAX_DEPTH + 1), "Dock layout line 69: the tree is too deep"},
  };
  for (const Row& r : rows) {
    std::string error;
    EXPECT_FALSE(Dock_FromText(r.text, &dock, &error)) << r.text.substr(0, 200);
    EXPECT_EQ(error, r.error);
    EXPECT_EQ(Dock_ToText(dock), good);
  }
  std::string error;
  // Exactly DOCK_MAX_DEPTH splits is still accepted.
  EXPECT_TRUE(Dock_FromText(split_chain(DOCK_MAX_DEPTH), &dock, &error)) << error;
}

TEST(DockLayout, ABadSavedLayoutFallsBackToTheBuiltInOneWithAMessage) {
  const Dock_Editor saved = GlobalDock;
  // Reset so the update takes its tree from the loaded settings, or builds one if they were not
  // read.
  Dock_Reset(&GlobalDock);
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  Dock_RegisterSettings(&GlobalDock);
  const std::string ini = "[TovekDock][Main]\ntovek-dock 1\nroot " + std::to_string(ROOT) +
                          "\nnode 24301 0 0 0 -1 0.5 0 0 0 0 1e39 1\n\n";
  ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());
  EditorState state;
  // The saved text was refused, so the update builds the built-in layout, returns true and logs
  // why.
  EXPECT_TRUE(Dock_Update(&GlobalDock, ROOT, work_1600x900(), false, &state));
  EXPECT_NE(GlobalDock.space.leaf_of(WINDOW_CONSOLE), nullptr);
  ASSERT_FALSE(state.log.empty());
  EXPECT_EQ(state.log.back().message,
            "Saved dock layout not read (Dock layout line 3: a node's position or size is out of range); using the "
            "built-in layout");
  Dock_Update(&GlobalDock, ROOT, work_1600x900(), false, &state);
  // A later update logs nothing more: the message is given once.
  EXPECT_EQ(state.log.size(), 1u);  // said once
  ImGui::DestroyContext(context);
  GlobalDock = saved;
}

TEST(DockLayout, BuilderOperationsWorkOnTheMainDockSpace) {
  // The builder calls work on GlobalDock.space, so it starts here from an empty node map.
  GlobalDock.space.nodes.clear();
  const uint32_t root = TovekDock_AddNode(ROOT, 0);
  EXPECT_EQ(root, ROOT);
  TovekDock_SetNodePos(root, 10, 20);
  TovekDock_SetNodeSize(root, 400, 300);
  uint32_t left = 0, right = 0;
  const uint32_t got = TovekDock_SplitNode(root, DOCK_LEFT, 0.25f, &left, &right);
  EXPECT_EQ(got, left);
  EXPECT_NE(left, right);
  uint32_t down = 0, up = 0;
  EXPECT_EQ(TovekDock_SplitNode(right, DOCK_DOWN, 0.5f, &down, &up), down);
  // The root is already a split, and only a leaf can be split, so 0 comes back.
  EXPECT_EQ(TovekDock_SplitNode(root, DOCK_UP, 0.5f, nullptr, nullptr), 0u);  // a split is no leaf
  EXPECT_EQ(TovekDock_SplitNode(left, 9, 0.5f, nullptr, nullptr), 0u);       // no such direction
  TovekDock_DockWindow("One", left);
  TovekDock_DockWindow("Two", down);
  TovekDock_Finish(root);
  ASSERT_NE(TovekDock_GetNode(left), nullptr);
  // A 0.25 left split of a 400-wide node at x 10 gives a 100-wide left leaf; the right 300 splits
  // in half so down sits at y 20 + 150 = 170 and up at y 20.
  EXPECT_EQ(TovekDock_GetNode(left)->rect, (Dock_Rect{10, 20, 100, 300}));
  EXPECT_EQ(TovekDock_GetNode(down)->rect, (Dock_Rect{110, 170, 300, 150}));
  EXPECT_EQ(TovekDock_GetNode(up)->rect, (Dock_Rect{110, 20, 300, 150}));
  // Removing the root removes every node below it, leaving the map empty.
  TovekDock_RemoveNode(root);
  EXPECT_EQ(TovekDock_GetNode(root), nullptr);
  EXPECT_EQ(TovekDock_GetNode(down), nullptr);
  EXPECT_TRUE(GlobalDock.space.nodes.empty());
}
