#include "engine/render/render_target.h"

#include <raylib.h>
#include <rlgl.h>

Render_OuterTarget Render_SaveTarget() {
  const unsigned int fbo = rlGetActiveFramebuffer();
  // raylib notes a texture target's size when it begins one and leaves the
  // note behind when it ends it: the screen's own size is asked for.
  if (fbo == 0) return Render_OuterTarget{0, GetRenderWidth(), GetRenderHeight()};
  return Render_OuterTarget{fbo, rlGetFramebufferWidth(), rlGetFramebufferHeight()};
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
