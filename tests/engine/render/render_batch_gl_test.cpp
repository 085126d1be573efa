// The engine's render batch in a hidden window: its size, that it is made
// once, and that drawing goes on through it and after it is gone.
#include <gtest/gtest.h>

#include <raylib.h>

#include "engine/render/render_batch.h"

namespace {

class RenderBatchGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetTraceLogLevel(LOG_WARNING);
    SetConfigFlags(FLAG_WINDOW_HIDDEN);
    InitWindow(64, 64, "render batch test");
  }
  static void TearDownTestSuite() {
    RenderBatch_Shutdown();
    CloseWindow();
  }

  // Many small rectangles (more than one buffer holds) then a red one at the
  // centre; the centre pixel as read back.
  static Color DrawFrame() {
    BeginDrawing();
    ClearBackground(BLACK);
    for (int i = 0; i < 3 * RENDER_BATCH_ELEMENTS; ++i) DrawRectangle(i % 60, 0, 1, 1, GREEN);
    DrawRectangle(24, 24, 16, 16, RED);
    rlDrawRenderBatchActive();
    Image shot = LoadImageFromScreen();
    EndDrawing();
    const Color centre = GetImageColor(shot, 32, 32);
    UnloadImage(shot);
    return centre;
  }
};

TEST_F(RenderBatchGl, EightBuffersOf8192AreMadeOnceAndDrawingGoesOn) {
  ASSERT_TRUE(IsWindowReady());
  EXPECT_EQ(renderBatch.bufferCount, 0);
  ASSERT_TRUE(RenderBatch_Startup());
  EXPECT_EQ(renderBatch.bufferCount, RENDER_BATCH_BUFFERS);
  EXPECT_EQ(renderBatch.vertexBuffer[0].elementCount, RENDER_BATCH_ELEMENTS);
  const unsigned vao = renderBatch.vertexBuffer[0].vaoId;
  ASSERT_TRUE(RenderBatch_Startup());
  EXPECT_EQ(renderBatch.vertexBuffer[0].vaoId, vao);  // not made again
  EXPECT_EQ(ColorToInt(DrawFrame()), ColorToInt(RED));

  RenderBatch_Shutdown();
  EXPECT_EQ(renderBatch.bufferCount, 0);
  EXPECT_EQ(ColorToInt(DrawFrame()), ColorToInt(RED));  // raylib's own batch draws again
}

}  // namespace
