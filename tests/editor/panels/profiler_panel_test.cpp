// The Profiler tab's counts: nodes by kind (a kind of no registry row counts
// as "Node"), pool lines, and the frame-time ring.

#include <gtest/gtest.h>

#include "editor/panels/profiler_panel.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_pool.h"
#include "engine/core/scene.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/scene/open_scenes_fixture.h"

namespace {

// Hosts one scene "s" with a root Node and four children, giving five nodes: two TextureNodes, one
// CameraNode, and two plain Nodes (the root and Plain).
class Profiler : public HostedScenesTest {
 protected:
  void SetUp() override {
    HostScenes("tovek_profiler_", R"({"name": "s", "root": {"type": "Node", "name": "root", "children": [
                  {"type": "TextureNode", "name": "A"}, {"type": "TextureNode", "name": "B"},
                  {"type": "CameraNode", "name": "Cam"}, {"type": "Node", "name": "Plain"}]}})",
               {"s"});
    ASSERT_NE(Open("s"), nullptr);
  }
  // Sums over every slot whose kind name matches, so the result does not depend on which slot a
  // kind occupies.
  int64_t Count(const Profiler_Counts& counts, std::string_view kind) {
    int64_t n = 0;
    for (size_t slot = 0; slot < counts.byKind.size(); ++slot)
      if (Profiler_KindName(slot) == kind) n += counts.byKind[slot];
    return n;
  }
};

}  // namespace

TEST_F(Profiler, NodesAreCountedByKind) {
  Profiler_Counts counts = Profiler_CountNodes(state.scene->manager);
  EXPECT_EQ(counts.total, 5);
  EXPECT_EQ(Count(counts, "TextureNode"), 2);
  EXPECT_EQ(Count(counts, "CameraNode"), 1);
  EXPECT_EQ(Count(counts, "Node"), 2);
  // A kind missing from the registry counts under "Node".
  static const TypeInfo stranger{"Stranger"};
  Scene_FindNodeByName(state.scene, "A")->typeId = &stranger;
  counts = Profiler_CountNodes(state.scene->manager);
  EXPECT_EQ(Count(counts, "TextureNode"), 1);
  EXPECT_EQ(Count(counts, "Node"), 3);
  Scene_FindNodeByName(state.scene, "A")->typeId = Scene_FindNodeByName(state.scene, "B")->typeId;
  // A null manager gives a total of 0.
  EXPECT_EQ(Profiler_CountNodes(nullptr).total, 0);
}

// The component is shown after its last slash, and a max of 0 leaves out the "(max N)" part; the
// parked count comes from the size of the free list.
TEST(ProfilerLines, PoolLinesShowTheNameAfterTheLastSlashAndAMaximum) {
  struct Case {
    const char* component;
    int64_t active, created, max;
    size_t parked;
    const char* line;
  };
  const Case cases[] = {
      {"components/bullet.component.json", 3, 5, 0, 2, "Pool bullet.component.json  3 taken · 2 parked · 5 made"},
      {"spark", 1, 1, 8, 0, "Pool spark  1 taken · 0 parked · 1 made (max 8)"},
  };
  for (const Case& c : cases) {
    Node_Pool pool;
    pool.component = c.component;
    pool.active = c.active;
    pool.created = c.created;
    pool.max = c.max;
    pool.free.resize(c.parked);
    EXPECT_EQ(Profiler_PoolLine(pool), c.line);
  }
}

// Three drawn frames move the ring index to 3; the 60 pushes made afterwards with no tab frame
// drawn leave it at 3, so the ring is fed only while the tab is drawn.
TEST_F(Profiler, TheTabListsPoolsAndFeedsTheRingOnlyWhileShown) {
  Pool_Get(state.scene, "components/bullet.component.json");
  profPanel = Profiler_State{};
  Gui_Headless gui(1200, 400);
  for (int i = 0; i < 3; ++i) {
    gui.frame([this] {
      ImGui::Begin("prof");
      BottomPanel_RenderProfiler(&state);
      ImGui::End();
    });
  }
  EXPECT_EQ(profPanel.frameTimeIndex, 3);
  EXPECT_NE(Drive_Find("prof.pools"), nullptr);
  for (int i = 0; i < 60; ++i) Profiler_PushFrame(1);
  EXPECT_EQ(profPanel.frameTimeIndex, 3);
}
