/*
 * Fallback render hooks: no scene camera, no batch texture, no material and no UI scale.
 */
#include "engine/render_kinds.h"

#include "engine/node.h"

bool Render_SceneCamera(Scene*, Vector2, Render_Camera*) { return false; }
uint32_t Render_BatchTextureId(Node*) { return 0; }
bool Render_MaterialBegin(Node*, GameContext*) { return false; }
void Render_MaterialEnd(Node*) {}
bool Render_BeginUIScale(Node*) { return false; }
