/*
 * Keeps a list of the node's recent world positions and draws it as a ribbon that narrows and
 * changes colour with each point's age. The update ages the points, trims the expired ones and,
 * while emitting, appends the node's position; the render reads the same list oldest first and
 * builds one quad for each pair of neighbouring points. The factory sets the default look and
 * attaches both functions to the node, and the registry row exposes the kind under its keyword and
 * script name.
 */
#include "engine/render/trail_node.h"

#include <algorithm>
#include <new>

#include <raymath.h>
#include <rlgl.h>

#include "engine/core/game_context.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

// Reflected fields of the node: the tag text marks the tunable values for the GUI with their
// ranges, while `trail` has an empty tag.
TOVEK_RECORD(TrailNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(lifetime, R"(gui:"true" min:"0.05" max:"10")"),
             TOVEK_FIELD(width, R"(gui:"true" min:"0.5" max:"200")"),
             TOVEK_FIELD(color, R"(gui:"true")"),
             TOVEK_FIELD(endColor, R"(gui:"true")"),
             TOVEK_FIELD(minDistance, R"(gui:"true" min:"0.5" max:"100")"),
             TOVEK_FIELD(emitting, R"(gui:"true")"),
             TOVEK_FIELD(trail, ""));

void TrailNode_Update(Node* node, GameContext*, float dt) {
  auto* t = static_cast<TrailNode*>(node);
  for (Trail_Point& point : t->trail) point.age += dt;
  // Every point ages by the same dt and new points go to the back, so ages fall from front to back
  // and the expired points form a prefix that one erase removes.
  size_t old = 0;
  while (old < t->trail.size() && t->trail[old].age >= t->lifetime) ++old;
  t->trail.erase(t->trail.begin(), t->trail.begin() + (ptrdiff_t)old);
  if (!t->emitting) return;
  Vector2 p = t->globalPosition;
  // The first point is always taken; later ones only once the node is minDistance from the newest
  // point, e.g. with minDistance 4 a move of 3 pixels adds nothing and a move of 5 adds a point.
  if (t->trail.empty() || Vector2Distance(t->trail.back().pos, p) >= t->minDistance) {
    // A failed allocation skips this frame's point instead of letting the exception leave the
    // update.
    try {
      t->trail.push_back(Trail_Point{p, 0});
    } catch (const std::bad_alloc&) {
      return;
    }
    // One push adds at most one point, so one erase from the front holds the size at
    // TRAIL_MAX_POINTS.
    if (t->trail.size() > TRAIL_MAX_POINTS) t->trail.erase(t->trail.begin());
  }
}

namespace {

// Colour and half width of the ribbon at a point of the given age.
struct Trail_End {
  Color color;
  float half;
};

// k is the age as a fraction of lifetime, clamped to 0..1; each channel blends linearly and the
// half width shrinks from width/2 to 0. Example: lifetime 0.5, age 0.25, width 12 gives k 0.5,
// half width 3 and alpha 220 + (0 - 220) * 0.5 = 110. A non-positive lifetime draws every point
// fully aged.
Trail_End trail_end(const TrailNode* t, float age) {
  float k = t->lifetime > 0 ? std::clamp(age / t->lifetime, 0.0f, 1.0f) : 1.0f;
  auto mix = [k](unsigned char a, unsigned char b) { return (unsigned char)(a + (b - a) * k); };
  Color c{mix(t->color.r, t->endColor.r), mix(t->color.g, t->endColor.g), mix(t->color.b, t->endColor.b),
          mix(t->color.a, t->endColor.a)};
  return Trail_End{c, (1 - k) * t->width / 2};
}

// The unit normal of the direction from `from` to `to`; none when shorter
// than 0.0001.
Vector2 trail_normal(Vector2 from, Vector2 to) {
  Vector2 d = Vector2Subtract(to, from);
  float length = Vector2Length(d);
  if (length < 0.0001f) return Vector2{0, 0};
  // The unit direction turned a quarter turn, giving the sideways offset for the ribbon's edges.
  return Vector2{-d.y / length, d.x / length};
}

void vertex(Vector2 p, Color c) {
  rlColor4ub(c.r, c.g, c.b, c.a);
  rlVertex2f(p.x, p.y);
}

}  // namespace

void TrailNode_Render(Node* node, GameContext*) {
  auto* t = static_cast<TrailNode*>(node);
  size_t n = t->trail.size();
  if (n < 2 || !Game_HasWindow()) return;
  // Each segment emits 12 vertices, so the batch is flushed first if the whole ribbon would not
  // fit in it.
  rlCheckRenderBatchLimit((int)(n - 1) * 12);
  // Binds raylib's default texture so the triangles show only their vertex colours.
  rlSetTexture(rlGetTextureIdDefault());
  rlBegin(RL_TRIANGLES);
  for (size_t i = 0; i + 1 < n; ++i) {
    const Trail_Point& a = t->trail[i];
    const Trail_Point& b = t->trail[i + 1];
    Trail_End ea = trail_end(t, a.age), eb = trail_end(t, b.age);
    // A shared point gets the same normal and width in both quads that touch it (from its two
    // neighbours, or from the segment itself at the ribbon's ends), so neighbouring quads meet
    // without gaps.
    Vector2 na = trail_normal(i > 0 ? t->trail[i - 1].pos : a.pos, b.pos);
    Vector2 nb = trail_normal(a.pos, i + 2 < n ? t->trail[i + 2].pos : b.pos);
    Vector2 a0 = Vector2Add(a.pos, Vector2Scale(na, ea.half)), a1 = Vector2Subtract(a.pos, Vector2Scale(na, ea.half));
    Vector2 b0 = Vector2Add(b.pos, Vector2Scale(nb, eb.half)), b1 = Vector2Subtract(b.pos, Vector2Scale(nb, eb.half));
    // Both windings of both halves, so the ribbon shows whatever is culled.
    vertex(a0, ea.color), vertex(a1, ea.color), vertex(b1, eb.color);
    vertex(a0, ea.color), vertex(b1, eb.color), vertex(a1, ea.color);
    vertex(a0, ea.color), vertex(b1, eb.color), vertex(b0, eb.color);
    vertex(a0, ea.color), vertex(b0, eb.color), vertex(b1, eb.color);
  }
  rlEnd();
  rlSetTexture(0);
}

// --- Registry row -------------------------------------------------------------

namespace {

// Builds a trail that starts white and fades from alpha 220 to 0 over half a second, wires update
// and render, then places it under the parent; null when the node cannot be made.
Node* factory_trail(Scene* scene, Node* parent) {
  auto* node = Kind_New<TrailNode>(scene, "Trail");
  if (!node) return nullptr;
  node->lifetime = 0.5f;
  node->width = 12;
  node->color = Color{255, 255, 255, 220};
  node->endColor = Color{255, 255, 255, 0};
  node->minDistance = 4;
  node->emitting = true;
  node->update = TrailNode_Update;
  node->render = TrailNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view TRAIL_KEYWORDS[] = {"trail"};

}  // namespace

constexpr Node_KindHooks TRAIL_NODE_KIND{
    .factory = factory_trail,
    .keywords = TRAIL_KEYWORDS,
    .scriptTypeName = "TrailNode",
};
