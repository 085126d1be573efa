#pragma once
// The 2D light map: once per drawn frame the scene's ambient colour plus every
// enabled light node, drawn as soft discs or cones (with hard shadows cast by
// physics bodies), into a screen-sized texture that the scene render then
// multiplies over the layers the camera sees.

#include <memory_resource>
#include <vector>

#include <raylib.h>

#include "engine/resources/owned_shader.h"

struct Scene;

struct Lighting_State {
  Owned_Shader shader;  // compiled on the first lit frame
  int falloffLoc = -1;
  int spreadLoc = -1;
  RenderTexture2D lightMap{};
  RenderTexture2D scratch{};
  int size[2] = {0, 0};  // render size the two textures were made for
  bool active = false;   // a light map waits to be composited this frame
  int64_t occluderBuilds = 0;  // frames that gathered occluder polygons (statistics)
};
extern Lighting_State lighting;

// Paints the light map for a frame seen through `camera` (after snapping) on
// a surface of width x height pixels; true when a map was produced. No map
// when the ambient does not darken and no light is enabled, without a window
// or while the light shader does not compile.
bool Lighting_Prepare(Scene* scene, Camera2D camera, int width, int height);
// Multiplies a produced light map over what is drawn so far (at the surface's
// origin) and clears `active`; nothing when no map is waiting.
void Lighting_Composite();
// Unloads the textures and the shader (game termination, window still open).
void Lighting_Shutdown();

// The frame's shadow-casting polygons in world coordinates: the non-sensor
// shapes of enabled static, dynamic and character bodies (temporary memory).
using Lighting_Polygon = std::pmr::vector<Vector2>;
std::pmr::vector<Lighting_Polygon> occluder_polygons(Scene* scene);
// The shadow triangles one polygon casts from a light at `light` reaching
// `reach`, as corner triples (temporary memory).
std::pmr::vector<Vector2> Lighting_ShadowTriangles(const Lighting_Polygon& polygon, Vector2 light, float reach);
