// Blocks of the world kinds: particles, lines, paths, cameras and timers.

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/scene_blocks_support.h"
#include "engine/physics/timer_node.h"
#include "engine/render/camera_node.h"
#include "engine/render/line_node.h"
#include "engine/render/particle_emitter_node.h"
#include "engine/render/path_node.h"

namespace {

using WorldBlockTest = BlockTest;

// A new emitter writes its three factory stops, and an empty ramp in a record leaves them as they
// were.
TEST_F(WorldBlockTest, ColorRamp) {
  auto* particles = Make<ParticleEmitterNode>("ParticleEmitterNode");
  std::string factory = Write(particles);
  EXPECT_EQ(factory, "{\n  \"color_ramp\": [[0, 255, 230, 100, 255], [0.5, 230, 50, 40, 255], [1, 40, 40, 40, 0]]\n}");
  Read(particles, R"({"color_ramp": []})");
  EXPECT_EQ(Write(particles), factory);

  // Stops are sorted by position on read. Channels are clamped to 0..255 and truncated, and a
  // non-number reads as 0. An entry with fewer than five items is dropped, and so is the string
  // "no", which leaves two stops.
  Read(particles, R"({"color_ramp": [[0.8, 1, 2, 3, 4], [0.2, 300, -5, 7.9, "x"], [0.5, 1, 2, 3], "no"]})");
  ColorRamp& ramp = particles->emitter.colorRamp;
  ASSERT_EQ(ramp.count, 2);
  EXPECT_FLOAT_EQ(ramp.stops[0].position, 0.2f);
  EXPECT_EQ(ramp.stops[0].color.r, 255);
  EXPECT_EQ(ramp.stops[0].color.g, 0);
  EXPECT_EQ(ramp.stops[0].color.b, 7);
  EXPECT_EQ(ramp.stops[0].color.a, 0);
  EXPECT_FLOAT_EQ(ramp.stops[1].position, 0.8f);
  RoundTrip(particles, "ParticleEmitterNode");

  std::string ten = R"({"color_ramp": [)";
  // Ten stops are built at positions 0.9 down to 0.0, in falling order. The first ones in file
  // order fill the ramp before sorting, so the lowest position kept is 0.2.
  for (int i = 0; i < 10; ++i) ten += std::string(i ? ", " : "") + "[" + std::to_string(0.1 * (9 - i)) + ", 1, 1, 1, 1]";
  Read(particles, ten + "]}");
  EXPECT_EQ(ramp.count, COLOR_RAMP_MAX_STOPS);
  EXPECT_NEAR(ramp.stops[0].position, 0.2f, 1e-6);  // the ninth and tenth stops were left out

  // An empty ramp is still written, as an empty array, rather than being left out.
  ramp.count = 0;
  EXPECT_EQ(Write(particles), "{\n  \"color_ramp\": []\n}");
}

TEST_F(WorldBlockTest, LinesAndPaths) {
  auto* line = Make<LineNode>("LineNode");
  line->points.assign({Vector2{1.5f, -2}, Vector2{0, 0}, Vector2{1e6f, 3}});
  EXPECT_EQ(RoundTrip(line, "LineNode"), "{\n  \"points\": [[1.5, -2], [0, 0], [1000000, 3]]\n}");
  // [1] and "z" are dropped, while [2, "y"] is kept with x 2, so one point remains.
  Read(line, R"({"points": [[1], [2, "y"], "z"]})");
  ASSERT_EQ(line->points.size(), 1u);
  EXPECT_FLOAT_EQ(line->points[0].x, 2);
  line->points.clear();
  // An empty point list is written as an empty array.
  EXPECT_EQ(Write(line), "{\n  \"points\": []\n}");

  auto* path = Make<PathNode>("PathNode");
  // A point of two numbers gets zero handles. A point of seven numbers keeps the first six, as
  // position, in handle and out handle.
  Read(path, R"({"points": [[10, 20], [1, 2, 3, 4, 5, 6, 7]]})");
  ASSERT_EQ(path->points.size(), 2u);
  EXPECT_FLOAT_EQ(path->points[0].in_.x, 0);
  EXPECT_FLOAT_EQ(path->points[0].out.y, 0);
  EXPECT_FLOAT_EQ(path->points[1].out.y, 6);
  EXPECT_EQ(RoundTrip(path, "PathNode"), "{\n  \"points\": [[10, 20, 0, 0, 0, 0], [1, 2, 3, 4, 5, 6]]\n}");
  Read(path, R"({"points": {}})");
  EXPECT_EQ(path->points.size(), 2u);  // not an array: unchanged
}

// Reading a camera sets its current zoom and position straight to its targets, so it starts at
// rest. Of the cameras marked current, the last one read becomes the scene's camera; other is not
// current and leaves it alone. The follow path is kept unresolved and is the only key that first
// writes.
TEST_F(WorldBlockTest, CameraStartsAtRestAndTheLastCurrentOneWins) {
  auto* first = Make<CameraNode>("CameraNode");
  auto* second = Make<CameraNode>("CameraNode");
  auto* other = Make<CameraNode>("CameraNode");
  for (CameraNode* camera : {first, second, other}) {
    camera->targetZoom = 2;
    camera->targetPosition = Vector2{100, 50};
  }
  other->isCurrent = false;
  scene.camera = nullptr;
  Read(first, R"({"follow": "../Player"})", &ctx);
  Read(second, "{}", &ctx);
  Read(other, "{}", &ctx);
  EXPECT_EQ(scene.camera, second);
  EXPECT_FLOAT_EQ(first->zoom, 2);
  EXPECT_FLOAT_EQ(first->currentZoom, 2);
  EXPECT_FLOAT_EQ(first->currentPosition.x, 100);
  EXPECT_EQ(first->followTarget, "../Player");
  EXPECT_FALSE(first->followResolved);
  EXPECT_EQ(RoundTrip(first, "CameraNode"), "{\n  \"follow\": \"../Player\"\n}");
  EXPECT_EQ(Write(second), "{\n}");
}

TEST_F(WorldBlockTest, Timer) {
  auto* timer = Make<TimerNode>("TimerNode");
  // The duration is set in seconds and written as 2.5, and running is written as auto_start.
  timer->setDuration(timer, 2.5f);
  timer->running = true;
  timer->loop = true;
  EXPECT_EQ(RoundTrip(timer, "TimerNode"),
            "{\n  \"timer\": {\"duration\": 2.5, \"auto_start\": true, \"loop\": true}\n}");

  // An empty timer block resets the duration to the 1000000000 default and turns running and loop
  // off.
  Read(timer, R"({"timer": {}})");
  EXPECT_EQ(timer->duration, 1000000000);
  EXPECT_FALSE(timer->running);
  EXPECT_FALSE(timer->loop);

  // A huge duration saturates at INT64_MAX, and a huge negative one at INT64_MIN. A string loop
  // value reads as false.
  Read(timer, R"({"timer": {"duration": 1e300}})");
  EXPECT_EQ(timer->duration, INT64_MAX);
  Read(timer, R"({"timer": {"duration": -1e300, "loop": "yes"}})");
  EXPECT_EQ(timer->duration, INT64_MIN);
  EXPECT_FALSE(timer->loop);
  Read(timer, R"({"timer": [5]})");
  EXPECT_EQ(timer->duration, INT64_MIN);  // not an object: unchanged
}

}  // namespace
