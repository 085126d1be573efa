#pragma once
// Collision shapes in the viewport: the outline points a body's shapes span
// (for bounds and picking) and the convex hull that tells a polygon that
// collides as its outline.

#include <raylib.h>

#include <cstddef>
#include <vector>

struct PhysicsShape;

// A node's global scale made usable as a divisor: each component smaller
// than 0.0001 in magnitude becomes 0.0001, and (0, 0) becomes (1, 1).
Vector2 ShapeEdit_SafeScale(Vector2 scale);
// Appends the outline points of one shape, in the body's local space scaled
// by `scale` (ShapeEdit_SafeScale of the node's global scale): a circle's
// four extreme points keeping its radius on both axes, a capsule's and a
// box's rectangle, a polygon's vertices, a segment's ends, a chain's points.
void ShapeEdit_LocalBounds(const PhysicsShape& shape, Vector2 scale, std::vector<Vector2>* out);
// The number of points of the convex hull of at most 8 points (monotone
// chain; collinear points are not hull points). Fewer than 3 distinct
// points give 0.
size_t ShapeEdit_HullCount(const Vector2* points, size_t count);
