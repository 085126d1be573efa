#pragma once
// Drawing into an off-screen texture in the middle of a frame. raylib's
// EndTextureMode always goes back to the screen; a frame that is itself drawn
// into a texture (the editor viewport, a test's read-back target) notes its
// target first and binds it again afterwards.

struct Render_OuterTarget {
  unsigned int fbo = 0;  // 0: the screen
  int width = 0;
  int height = 0;
};

// The framebuffer drawing goes to now, with its size (the screen's render
// size, or the bound texture's). Note it before loading a render texture:
// making one unbinds the current framebuffer.
Render_OuterTarget Render_SaveTarget();
// Binds a noted texture target again (with its viewport and projection);
// nothing for the screen, which EndTextureMode has restored already.
void Render_RestoreTarget(const Render_OuterTarget& outer);
