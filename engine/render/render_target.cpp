#include "engine/render/render_target.h"

#include <raylib.h>
#include <rlgl.h>

Render_OuterTarget Render_SaveTarget() {
  return Render_OuterTarget{rlGetActiveFramebuffer(), rlGetFramebufferWidth(), rlGetFramebufferHeight()};
}

void Render_RestoreTarget(const Render_OuterTarget& outer) {
  if (outer.fbo == 0) return;
  // BeginTextureMode reads only the framebuffer id and the texture size.
  RenderTexture2D target{};
  target.id = outer.fbo;
  target.texture.width = outer.width;
  target.texture.height = outer.height;
  BeginTextureMode(target);
}
