#pragma once
// What the canvas draws of entities and over the levels: entity shapes and
// tiles, field shapes (points, paths, radii) and reference links, the
// highlights (rule preview, selection, rectangle selection, hover preview)
// and the resize handles of the inspected entity.

#include <raylib.h>

#include <array>
#include <string_view>
#include <vector>

struct Ldtk_DocLayer;

// A link's drawing in world pixels: its line segments and filled triangles.
struct Link_Shape {
  std::vector<std::array<Vector2, 2>> lines;
  std::vector<std::array<Vector2, 3>> triangles;  // each in the winding the renderer fills
};
// The link from `a` to `b` in the field's "editorLinkStyle".
void level_link_shape(Vector2 a, Vector2 b, std::string_view style, Link_Shape* out);
// The three points in the winding the renderer fills (negative signed area
// with y pointing down).
std::array<Vector2, 3> level_triangle_winding(Vector2 a, Vector2 b, Vector2 c);

// The entities of an Entities layer (inside the canvas texture pass), at the
// layer origin with the layer's opacity.
void level_draw_entities(const Ldtk_DocLayer& layer, std::array<float, 2> origin, float opacity);
// The field shapes and links of the active level's entities.
void level_draw_field_geometry();
// The rule preview, the selection and the hover preview.
void level_draw_highlights();
// The inspected entity's resize handles on the overlay.
void level_draw_entity_handles();
