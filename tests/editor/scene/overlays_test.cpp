/*
 * Checks the onion-skin ghosts of an animation. It tests which frames are ghosted before and after
 * the current one, that they wrap in a looping animation and stop at the range's ends otherwise,
 * and how their alpha fades with distance.
 */
#include <gtest/gtest.h>

#include <memory_resource>
#include <vector>

#include "editor/panels/animation_panel.h"
#include "editor/scene/overlays.h"
#include "engine/sprites/animation_player_node.h"

namespace {

// The ghosts' frames in the order Onion_Ghosts returns them: the ones before, nearest first, then
// the ones after.
std::vector<int64_t> frames_of(const std::vector<Onion_Ghost>& ghosts) {
  std::vector<int64_t> out;
  for (const Onion_Ghost& g : ghosts) out.push_back(g.frame);
  return out;
}

}  // namespace

TEST(OnionSkin, LoopingAnimationsWrapAndOthersStopAtTheirEnds) {
  Animation animation(std::pmr::get_default_resource());
  animation.startFrame = 0;
  animation.endFrame = 3;
  Onion_Settings settings;  // two before, one after, 0.25
  animation.loop = true;
  // For frames 0 to 3 at frame 0, the two frames before wrap to 3 and 2 and the one after is 1.
  // Without looping there is nothing before 0.
  EXPECT_EQ(frames_of(Onion_Ghosts(&animation, 0, settings)), (std::vector<int64_t>{3, 2, 1}));
  animation.loop = false;
  EXPECT_EQ(frames_of(Onion_Ghosts(&animation, 0, settings)), (std::vector<int64_t>{1}));
  // A two-frame loop never ghosts the current frame.
  animation.endFrame = 1;
  animation.loop = true;
  settings.before = 3;
  settings.after = 0;
  EXPECT_EQ(frames_of(Onion_Ghosts(&animation, 0, settings)), (std::vector<int64_t>{1, 1}));
}

TEST(OnionSkin, GhostsFadeWithDistance) {
  Animation animation(std::pmr::get_default_resource());
  animation.startFrame = 10;
  animation.endFrame = 20;
  Onion_Settings settings;
  settings.before = 2;
  settings.after = 1;
  settings.opacity = 1;
  const std::vector<Onion_Ghost> ghosts = Onion_Ghosts(&animation, 15, settings);
  ASSERT_EQ(ghosts.size(), 3u);
  EXPECT_EQ(ghosts[0].frame, 14);
  EXPECT_TRUE(ghosts[0].before);
  EXPECT_EQ(ghosts[0].alpha, 255);
  EXPECT_EQ(ghosts[1].alpha, 170);  // (1 - 1/3) x 255
  EXPECT_EQ(ghosts[2].frame, 16);
  EXPECT_FALSE(ghosts[2].before);
  EXPECT_EQ(ghosts[2].alpha, 255);
  animation.endFrame = 9;  // an empty range has no ghosts
  EXPECT_TRUE(Onion_Ghosts(&animation, 15, settings).empty());
}
