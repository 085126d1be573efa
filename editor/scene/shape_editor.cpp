#include "editor/scene/shape_editor.h"

#include <raymath.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_shape.h"

namespace {

constexpr float MIN_SCALE = 0.0001f;

// Turns a point about the origin by degrees (none for exactly 0).
Vector2 rotate_deg(Vector2 p, float degrees) { return degrees == 0 ? p : Vector2Rotate(p, degrees * DEG2RAD); }

double cross(Vector2 o, Vector2 a, Vector2 b) {
  return double(a.x - o.x) * double(b.y - o.y) - double(a.y - o.y) * double(b.x - o.x);
}

}  // namespace

Vector2 ShapeEdit_SafeScale(Vector2 scale) {
  if (scale.x == 0 && scale.y == 0) return Vector2{1, 1};
  auto safe = [](float v) { return std::fabs(v) < MIN_SCALE ? MIN_SCALE : v; };
  return Vector2{safe(scale.x), safe(scale.y)};
}

void ShapeEdit_LocalBounds(const PhysicsShape& shape, Vector2 scale, std::vector<Vector2>* out) {
  std::vector<Vector2> points;
  switch (shape.type) {
    case PhysicsShapeType::Circle: {
      const float kx = std::max(std::fabs(scale.x), MIN_SCALE), ky = std::max(std::fabs(scale.y), MIN_SCALE);
      const float r = shape.radius * std::max(kx, ky);
      points = {{-r / kx, 0}, {r / kx, 0}, {0, -r / ky}, {0, r / ky}};
      break;
    }
    case PhysicsShapeType::Capsule: {
      const float r = shape.radius, h = shape.size.y / 2 + r;
      points = {{-r, -h}, {r, -h}, {r, h}, {-r, h}};
      break;
    }
    case PhysicsShapeType::Box:
    case PhysicsShapeType::RoundedBox: {
      const float hx = shape.size.x / 2, hy = shape.size.y / 2;
      points = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
      break;
    }
    case PhysicsShapeType::Polygon: {
      const int64_t n = std::clamp<int64_t>(shape.vertexCount, 3, PHYSICS_SHAPE_MAX_VERTICES);
      points.assign(shape.vertices, shape.vertices + n);
      break;
    }
    case PhysicsShapeType::Segment: points = {shape.point1, shape.point2}; break;
    case PhysicsShapeType::Chain: points.assign(shape.chainPoints.begin(), shape.chainPoints.end()); break;
    default: break;
  }
  for (Vector2 p : points) {
    const Vector2 q = rotate_deg(p, shape.rotation);
    out->push_back(Vector2{(q.x + shape.offset.x) * scale.x, (q.y + shape.offset.y) * scale.y});
  }
}

size_t ShapeEdit_HullCount(const Vector2* points, size_t count) {
  std::vector<Vector2> p(points, points + std::min<size_t>(count, PHYSICS_SHAPE_MAX_VERTICES));
  std::sort(p.begin(), p.end(), [](Vector2 a, Vector2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  p.erase(std::unique(p.begin(), p.end(), [](Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }), p.end());
  if (p.size() < 3) return 0;
  std::vector<Vector2> hull(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {  // lower chain
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
    hull[k++] = p[i];
  }
  for (size_t i = p.size() - 1, lower = k + 1; i-- > 0;) {  // upper chain
    while (k >= lower && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
    hull[k++] = p[i];
  }
  const size_t n = k - 1;  // the last point is the first again
  return n >= 3 ? n : 0;
}
