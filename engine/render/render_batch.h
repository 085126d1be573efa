#pragma once
// The engine's own rlgl render batch: 8 buffers of 8192 quads, larger than
// raylib's default, so a busy frame flushes less often. Main thread, with the
// window open.

#include <raylib.h>
#include <rlgl.h>

inline constexpr int RENDER_BATCH_BUFFERS = 8;
inline constexpr int RENDER_BATCH_ELEMENTS = 8192;

// The batch while it exists (bufferCount 0 before RenderBatch_Startup).
extern rlRenderBatch renderBatch;

// Creates the batch once and makes it the active one; does nothing without a
// window or when it exists. True when it is active.
bool RenderBatch_Startup();
// Makes raylib's default batch active again and unloads the engine's (before
// the window closes).
void RenderBatch_Shutdown();
