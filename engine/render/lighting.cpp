/*
 * Builds a light map each drawn frame and multiplies it over the scene. Lighting_Prepare clears
 * the map to the scene's ambient, or white when the ambient is unset. Then, for each enabled light
 * in view, it draws a shaded quad into a scratch texture, blacks out shadow triangles cast by the
 * non-sensor shapes of physics bodies, and adds the scratch into the map. Lighting_Composite
 * multiplies that map over the current target once and clears `active`, so Prepare has to run
 * before Composite in a frame. Textures are remade when the surface size changes, the shader
 * compiles on first use, and the lighting service frees both at shutdown.
 */
#include "engine/render/lighting.h"

#include <algorithm>
#include <cmath>

#include <rlgl.h>

#include "engine/base/arena.h"
#include "engine/core/game_context.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/physics_shape.h"
#include "engine/physics/static_body_node.h"
#include "engine/render/light_node.h"
#include "engine/render/render_target.h"
#include "engine/render/render_kinds.h"
#include "engine/core/services.h"

// The single state shared by Prepare, Composite, Shutdown and the lighting service.
Lighting_State lighting;

namespace {

// Fragments of the light's quad: a disc fading towards its rim as
// (1 - r)^falloff, cut to a cone along +x for spot lights.
constexpr const char* LIGHT_SHADER = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform float falloff;
uniform float spread;
void main() {
  vec2 d = fragTexCoord * 2.0 - 1.0;
  float r = length(d);
  if (r > 1.0) discard;
  float a = pow(1.0 - r, falloff);
  if (spread > -1.0) {
    float c = r <= 0.0001 ? 1.0 : d.x / r;
    a *= smoothstep(spread, mix(spread, 1.0, 0.15), c);
  }
  finalColor = vec4(fragColor.rgb * a * fragColor.a, 1.0);
}
)";

// Degrees-to-radians factor, used for rotations and for the spot cone angle.
constexpr float LIGHT_DEG = (float)(M_PI / 180.0);

// Rotates p about the origin by `degrees`; a zero angle returns p without calling cos or sin.
Vector2 rotate(Vector2 p, float degrees) {
  if (degrees == 0) return p;
  float c = std::cos(degrees * LIGHT_DEG), s = std::sin(degrees * LIGHT_DEG);
  return Vector2{p.x * c - p.y * s, p.x * s + p.y * c};
}

// All four channels zero counts as "no ambient set". This is distinct from opaque black
// {0,0,0,255}, which darkens everything the lights do not reach.
bool is_unset(Color c) { return c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0; }
bool is_white(Color c) { return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255; }

// The world rectangle a camera shows on a width x height surface.
Rectangle view_rectangle(const Camera2D& camera, float width, float height) {
  // A near-zero zoom falls back to 1 so the divisions below cannot blow up.
  float zoom = camera.zoom > 0.0001f ? camera.zoom : 1.0f;
  // All four screen corners are unprojected because a rotated view is not axis-aligned, and the
  // bounding box of the results covers it. Example: zoom 2, offset (640,360), target (0,0), no
  // rotation, on a 1280x720 surface: corner (0,0) becomes (-320,-180), corner (1280,720) becomes
  // (320,180), and the result is {-320,-180,640,360}.
  Vector2 corners[4] = {{0, 0}, {width, 0}, {0, height}, {width, height}};
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (Vector2 p : corners) {
    // Inverts the camera transform: subtract the offset, divide by zoom, undo the rotation, then
    // add the target.
    Vector2 q = rotate(Vector2{(p.x - camera.offset.x) / zoom, (p.y - camera.offset.y) / zoom}, -camera.rotation);
    q.x += camera.target.x;
    q.y += camera.target.y;
    x0 = std::min(x0, q.x);
    y0 = std::min(y0, q.y);
    x1 = std::max(x1, q.x);
    y1 = std::max(y1, q.y);
  }
  return Rectangle{x0, y0, x1 - x0, y1 - y0};
}

// Returns at once once the shader is valid. The uniform locations are looked up only after a
// successful load.
bool compile_shader() {
  if (lighting.shader.Valid()) return true;
  if (!lighting.shader.LoadFragment(LIGHT_SHADER)) return false;  // tried again next frame
  lighting.falloffLoc = GetShaderLocation(lighting.shader.Get(), "falloff");
  lighting.spreadLoc = GetShaderLocation(lighting.shader.Get(), "spread");
  return true;
}

// Both textures are remade together when the requested size differs or the light map is missing.
// The size is recorded even when a load fails.
bool fit_textures(int width, int height) {
  if (lighting.size[0] == width && lighting.size[1] == height && lighting.lightMap.id != 0) return true;
  if (lighting.lightMap.id != 0) UnloadRenderTexture(lighting.lightMap);
  if (lighting.scratch.id != 0) UnloadRenderTexture(lighting.scratch);
  lighting.lightMap = LoadRenderTexture(width, height);
  lighting.scratch = LoadRenderTexture(width, height);
  lighting.size[0] = width;
  lighting.size[1] = height;
  return lighting.lightMap.id != 0 && lighting.scratch.id != 0;
}

// Shadows are drawn as solid black triangles over the light already in the scratch texture, so
// they cut it away before the scratch is added to the map.
void draw_shadows(const std::pmr::vector<Lighting_Polygon>& polygons, Vector2 light, float reach) {
  for (const Lighting_Polygon& polygon : polygons) {
    std::pmr::vector<Vector2> triangles = Lighting_ShadowTriangles(polygon, light, reach);
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
      DrawTriangle(triangles[i], triangles[i + 1], triangles[i + 2], BLACK);
    }
  }
}

// Turns each non-sensor shape into a world-space outline. Circles and capsules become 12-gons.
// Boxes and rounded boxes become their plain rectangle, polygons take their vertices, segments
// give one edge, and chains give nothing.
template <typename Body>
void add_body_polygons(Body* body, std::pmr::vector<Lighting_Polygon>& out) {
  for (const PhysicsShape& stored : body->shapes) {
    if (stored.isSensor) continue;
    PhysicsShape shape = PhysicsShape_Scaled(stored, body->globalScale);
    Lighting_Polygon local(Temp_Allocator());
    switch (shape.type) {
      case PhysicsShapeType::Circle:
      case PhysicsShapeType::Capsule:
        for (int k = 0; k < 12; ++k) {
          float angle = (float)k / 12.0f * 2.0f * (float)M_PI;
          Vector2 p{std::cos(angle) * shape.radius, std::sin(angle) * shape.radius};
          // Points in the lower half of a capsule move down by half of size.y and the rest move
          // up. Example: radius 10 and size.y 20 turn the point (0,10) into (0,20), stretching the
          // circle to a capsule.
          if (shape.type == PhysicsShapeType::Capsule) p.y += p.y > 0 ? shape.size.y / 2 : -shape.size.y / 2;
          local.push_back(p);
        }
        break;
      case PhysicsShapeType::Box:
      case PhysicsShapeType::RoundedBox: {
        float w = shape.size.x / 2, h = shape.size.y / 2;
        local.assign({{-w, -h}, {w, -h}, {w, h}, {-w, h}});
        break;
      }
      case PhysicsShapeType::Polygon: {
        // A vertex count below 4 is read as 3, and a count above PHYSICS_SHAPE_MAX_VERTICES is
        // capped at that maximum.
        int64_t n = shape.vertexCount >= 4 ? std::min<int64_t>(shape.vertexCount, PHYSICS_SHAPE_MAX_VERTICES) : 3;
        local.assign(shape.vertices, shape.vertices + n);
        break;
      }
      case PhysicsShapeType::Segment:
        local.assign({shape.point1, shape.point2});
        break;
      case PhysicsShapeType::Chain:
        break;
    }
    // Outlines with fewer than two points, which covers chains, cast no shadow.
    if (local.size() < 2) continue;
    for (Vector2& p : local) {
      // Transforms in order: the shape's own rotation, its offset, the body's rotation, then the
      // body's position.
      Vector2 q = rotate(p, shape.rotation);
      q = rotate(Vector2{q.x + shape.offset.x, q.y + shape.offset.y}, body->globalRotation);
      p = Vector2{q.x + body->globalPosition.x, q.y + body->globalPosition.y};
    }
    out.push_back(std::move(local));
  }
}

}  // namespace

// Walks every node of the scene's manager, and only enabled static, dynamic and character bodies
// contribute. The list is allocated from Temp_Allocator and is empty without a scene or a manager.
std::pmr::vector<Lighting_Polygon> occluder_polygons(Scene* scene) {
  std::pmr::vector<Lighting_Polygon> out(Temp_Allocator());
  if (!scene || !scene->manager) return out;
  for (Node* node : scene->manager->nodes) {
    if (!node || !node->enabled) continue;
    if (auto* body = Node_As<StaticBodyNode>(node)) add_body_polygons(body, out);
    else if (auto* dynamic = Node_As<DynamicBodyNode>(node)) add_body_polygons(dynamic, out);
    else if (auto* mover = Node_As<CharacterMoverNode>(node)) add_body_polygons(mover, out);
  }
  return out;
}

// For each edge that faces the light and lies within reach, emits a quad from the edge to its
// endpoints pushed 4·reach further from the light. That is long enough to run past the lit disc.
std::pmr::vector<Vector2> Lighting_ShadowTriangles(const Lighting_Polygon& polygon, Vector2 light, float reach) {
  std::pmr::vector<Vector2> out(Temp_Allocator());
  size_t n = polygon.size();
  if (n < 2) return out;
  bool inside = true;
  float area = 0;
  // Three or more points get a ray-crossing point-in-polygon test and twice the signed area, whose
  // sign gives the winding. A two-point segment stays "inside", so its edge is never culled as
  // facing away.
  if (n > 2) {
    inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      Vector2 a = polygon[j], b = polygon[i];
      if ((a.y > light.y) != (b.y > light.y) && light.x < (b.x - a.x) * (light.y - a.y) / (b.y - a.y) + a.x) {
        inside = !inside;
      }
    }
    for (size_t i = 0; i < n; ++i) {
      Vector2 a = polygon[i], b = polygon[(i + 1) % n];
      area += a.x * b.y - a.y * b.x;
    }
  }
  // A segment has one edge; a polygon has n edges, the last wrapping from the final point back to
  // the first.
  size_t edges = n == 2 ? 1 : n;
  for (size_t i = 0; i < edges; ++i) {
    Vector2 a = polygon[i], b = polygon[(i + 1) % n];
    Vector2 ab{b.x - a.x, b.y - a.y}, al{light.x - a.x, light.y - a.y};
    float cross = ab.x * al.y - ab.y * al.x;
    if (!inside && cross * area > 0) continue;  // the light is on the polygon's inner side
    float lengthSq = ab.x * ab.x + ab.y * ab.y;
    // The nearest point on the edge is the light's projection clamped to [0,1]; a zero-length edge
    // uses a.
    float t = lengthSq > 0 ? std::clamp((al.x * ab.x + al.y * ab.y) / lengthSq, 0.0f, 1.0f) : 0.0f;
    Vector2 closest{a.x + ab.x * t, a.y + ab.y * t};
    // Edges whose nearest point is beyond reach cannot shade the lit disc. Example: with reach
    // 100, an edge whose nearest point is 120 away is skipped.
    if (std::hypot(closest.x - light.x, closest.y - light.y) > reach) continue;
    float da = std::hypot(a.x - light.x, a.y - light.y), db = std::hypot(b.x - light.x, b.y - light.y);
    // An endpoint on the light has no direction to extend along, so the edge is skipped rather
    // than divided by zero.
    if (da < 0.001f || db < 0.001f) continue;
    Vector2 a2{a.x + (a.x - light.x) / da * 4 * reach, a.y + (a.y - light.y) / da * 4 * reach};
    Vector2 b2{b.x + (b.x - light.x) / db * 4 * reach, b.y + (b.y - light.y) / db * 4 * reach};
    // The triangles (a,a2,b2) and (a,b2,b) together cover the quad between the edge and its
    // extension.
    out.insert(out.end(), {a, a2, b2, a, b2, b});
  }
  return out;
}

bool Lighting_Prepare(Scene* scene, Camera2D camera, int width, int height) {
  lighting.active = false;
  if (!scene || !scene->manager) return false;
  std::vector<Node*>& nodes = scene->manager->nodes;
  auto is_light = [](Node* node) { return node && node->enabled && Node_As<LightNode>(node); };
  Color ambient = scene->ambient;
  // The pass is skipped only when the ambient leaves the picture unchanged (unset or opaque white)
  // and no enabled light exists. A tinted ambient still needs a map even without lights.
  if ((is_unset(ambient) || is_white(ambient)) && std::none_of(nodes.begin(), nodes.end(), is_light)) return false;
  if (!Game_HasWindow() || width <= 0 || height <= 0) return false;
  if (!compile_shader()) return false;
  // The caller's target is saved because the texture-mode calls below leave it unbound. Both later
  // exits restore it.
  Render_OuterTarget outer = Render_SaveTarget();
  if (!fit_textures(width, height)) {
    Render_RestoreTarget(outer);
    return false;
  }
  Rectangle view = view_rectangle(camera, (float)width, (float)height);
  // Render textures are stored bottom-up, so the scratch is copied into the map with a negative
  // height.
  Rectangle flipped{0, 0, (float)width, -(float)height};

  BeginTextureMode(lighting.lightMap);
  // The ambient is the base every light adds onto; an unset ambient means full brightness.
  ClearBackground(is_unset(ambient) ? WHITE : ambient);
  EndTextureMode();

  bool gathered = false;
  std::pmr::vector<Lighting_Polygon> polygons(Temp_Allocator());
  // rlgl's 1x1 default texture, stretched over each light's quad so the shader sees texture
  // coordinates from 0 to 1 across it.
  Texture2D white{rlGetTextureIdDefault(), 1, 1, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!is_light(nodes[i])) continue;
    auto* light = static_cast<LightNode*>(nodes[i]);
    // The light's reach in world units: its radius times the larger absolute scale. Example:
    // radius 256 with scale (1,-2) gives 512.
    float m = light->radius * std::max(std::fabs(light->globalScale.x), std::fabs(light->globalScale.y));
    Vector2 at = light->globalPosition;
    if (m <= 0 || light->energy <= 0) continue;
    // Lights whose bounding square misses the view rectangle are skipped.
    if (at.x + m < view.x || at.x - m > view.x + view.width || at.y + m < view.y || at.y - m > view.y + view.height) {
      continue;
    }
    BeginTextureMode(lighting.scratch);
    ClearBackground(BLACK);
    BeginMode2D(camera);
    BeginShaderMode(lighting.shader.Get());
    float falloff = std::max(light->falloff, 0.1f);
    // Spot lights pass the cosine of their clamped spread as the cone threshold. Example: 35°
    // gives about 0.819, lighting fragments within 35° of +x with a soft edge up to about 0.846.
    // -1 marks a point light, which the shader's `spread > -1.0` test skips, and a 180° spot also
    // yields -1.
    float spread =
        light->kind == Light_Kind::Spot ? std::cos(std::clamp(light->spread, 1.0f, 180.0f) * LIGHT_DEG) : -1.0f;
    SetShaderValue(lighting.shader.Get(), lighting.falloffLoc, &falloff, SHADER_UNIFORM_FLOAT);
    SetShaderValue(lighting.shader.Get(), lighting.spreadLoc, &spread, SHADER_UNIFORM_FLOAT);
    // Energy is clamped to 0..8 and multiplies each channel, capped at 255. Example: red 200 at
    // energy 2 gives 255.
    float energy = std::clamp(light->energy, 0.0f, 8.0f);
    auto channel = [energy](unsigned char c) { return (unsigned char)std::min((float)c * energy, 255.0f); };
    Color colour{channel(light->color.r), channel(light->color.g), channel(light->color.b), 255};
    // A quad of side 2m centred on the light through the origin (m,m). It is rotated with the
    // node, so a spot cone points along the light's own +x.
    DrawTexturePro(white, Rectangle{0, 0, 1, 1}, Rectangle{at.x, at.y, 2 * m, 2 * m}, Vector2{m, m},
                   light->globalRotation, colour);
    EndShaderMode();
    if (light->shadows) {
      // Occluders are gathered at most once per Prepare, and only when some light casts shadows.
      // occluderBuilds counts those gatherings.
      if (!gathered) {
        polygons = occluder_polygons(scene);
        gathered = true;
        ++lighting.occluderBuilds;
      }
      // Flushes the batch so the light quad draws with culling still on. Culling is then disabled
      // so shadow triangles of either winding appear, and the batch is flushed again before
      // culling is restored.
      rlDrawRenderBatchActive();
      rlDisableBackfaceCulling();
      draw_shadows(polygons, at, m);
      rlDrawRenderBatchActive();
      rlEnableBackfaceCulling();
    }
    EndMode2D();
    EndTextureMode();
    BeginTextureMode(lighting.lightMap);
    BeginBlendMode(BLEND_ADDITIVE);
    // Additive blending sums each light's scratch into the map, so overlapping lights brighten
    // each other.
    DrawTextureRec(lighting.scratch.texture, flipped, Vector2{0, 0}, WHITE);
    EndBlendMode();
    EndTextureMode();
  }
  Render_RestoreTarget(outer);
  // Tells Composite a map is waiting for this frame.
  lighting.active = true;
  return true;
}

// Multiplied blending scales the frame by the map: white leaves a pixel as it is and black blacks
// it out. `active` is cleared first, so a map is multiplied at most once.
void Lighting_Composite() {
  if (!lighting.active) return;
  lighting.active = false;
  if (lighting.lightMap.id == 0) return;
  BeginBlendMode(BLEND_MULTIPLIED);
  DrawTextureRec(lighting.lightMap.texture, Rectangle{0, 0, (float)lighting.size[0], -(float)lighting.size[1]},
                 Vector2{0, 0}, WHITE);
  EndBlendMode();
}

void Lighting_Shutdown() {
  bool window = Game_HasWindow();
  if (window) {
    if (lighting.lightMap.id != 0) UnloadRenderTexture(lighting.lightMap);
    if (lighting.scratch.id != 0) UnloadRenderTexture(lighting.scratch);
  }
  lighting = Lighting_State{};  // the shader with the rest
}

// The light map covers the surface drawn into (the render size).
const Engine_Service LIGHTING_SERVICE{
    .name = "lighting",
    .shutdown = [](Game*) { Lighting_Shutdown(); },
    .prepareDraw =
        [](Scene* scene, GameContext*, const Render_Camera& camera, bool lit) {
          // Prepares a map only for frames marked lit, sized to the current framebuffer.
          if (lit) Lighting_Prepare(scene, camera.view, rlGetFramebufferWidth(), rlGetFramebufferHeight());
        },
    .composite = Lighting_Composite,
};
