#pragma once
// The shader the engine draws a scene with where nothing else asks for one:
// raylib's default shader with the diffuse colour multiplied once per vertex
// instead of once per pixel. The pictures are the same; a software rasteriser
// spends noticeably less on every sprite pixel.

#include <raylib.h>

// Makes the shader current for what is drawn next (compiled the first time,
// with a window open). False without a window or when it does not compile:
// drawing then goes on with raylib's default shader.
bool SpriteShader_Begin();
// Makes it current again after a node's drawing put another shader in place
// (a material, a text effect); nothing when it is current or not in use.
void SpriteShader_Keep();
// Back to raylib's default shader.
void SpriteShader_End();
// The compiled shader (id 0 before the first SpriteShader_Begin).
const Shader& SpriteShader_Get();
