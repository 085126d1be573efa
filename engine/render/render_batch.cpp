#include "engine/render/render_batch.h"

#include <raylib.h>

rlRenderBatch renderBatch{};

bool RenderBatch_Startup() {
  if (renderBatch.bufferCount > 0) return true;
  if (!IsWindowReady()) return false;
  rlDrawRenderBatchActive();  // what the default batch holds is drawn first
  renderBatch = rlLoadRenderBatch(RENDER_BATCH_BUFFERS, RENDER_BATCH_ELEMENTS);
  if (renderBatch.bufferCount <= 0) {
    renderBatch = rlRenderBatch{};
    return false;
  }
  rlSetRenderBatchActive(&renderBatch);
  return true;
}

void RenderBatch_Shutdown() {
  if (renderBatch.bufferCount <= 0) return;
  rlSetRenderBatchActive(nullptr);  // draws what is left, then the default batch is back
  rlUnloadRenderBatch(renderBatch);
  renderBatch = rlRenderBatch{};
}
