/*
 * Turns a list of cubic Bezier points into a cached polyline with cumulative arc lengths and
 * answers distance queries on it. Bake rebuilds `baked` and `bakedLen` only when a hash of the
 * points, interval and closed flag changes. Every query (length, sampling, nearest offset,
 * drawing) bakes first, so it never reads stale samples. The registry row supplies a default
 * two-point arch, drawing, cleanup and a scene-file block storing each point as six numbers.
 */
#include "engine/render/path_node.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include <raymath.h>

#include "engine/render/visual_support.h"

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"

TOVEK_RECORD(Path_Point, TOVEK_FIELD(pos, ""), TOVEK_FIELD(in_, ""), TOVEK_FIELD(out, ""));

TOVEK_RECORD(PathNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(points, ""),
             TOVEK_FIELD(closed, R"(gui:"true")"),
             TOVEK_FIELD(bakeInterval, R"(gui:"true" min:"1" max:"64")"),
             TOVEK_FIELD(lineWidth, R"(gui:"true" min:"0" max:"64")"),
             TOVEK_FIELD(color, R"(gui:"true")"),
             TOVEK_FIELD(baked, ""),
             TOVEK_FIELD(bakedLen, ""),
             TOVEK_FIELD(bakedHash, ""),
             TOVEK_FIELD(bakeAlloc, ""));

namespace {

// FNV-1a over raw bytes, continuing from `hash`.
uint64_t fnv1a(uint64_t hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

}  // namespace

void PathNode_Bake(PathNode* path) {
  // Starting value for FNV-1a; the points' raw bytes, the interval and the closed flag all feed
  // the hash, so any edit to them forces a rebake on the next query.
  uint64_t hash = 0xCBF29CE484222325ull;
  if (!path->points.empty()) hash = fnv1a(hash, path->points.data(), path->points.size() * sizeof(Path_Point));
  hash = fnv1a(hash, &path->bakeInterval, sizeof path->bakeInterval);
  hash = fnv1a(hash, &path->closed, sizeof path->closed);
  // An empty result is rebaked even when the hash matches, so a path without points recomputes
  // each call.
  if ((int64_t)hash == path->bakedHash && !path->baked.empty()) return;
  path->bakedHash = (int64_t)hash;
  if (!path->bakeAlloc) path->bakeAlloc = path->baked.get_allocator().resource();
  path->baked.clear();
  path->bakedLen.clear();
  size_t n = path->points.size();
  if (n == 0) return;
  try {
    path->baked.push_back(path->points[0].pos);
    path->bakedLen.push_back(0);
    // Point i joins point i+1 through the controls pos+out and next pos+in_; a closed path with at
    // least two points adds a last segment back to point 0.
    size_t segments = path->closed && n >= 2 ? n : n - 1;
    float interval = std::max(path->bakeInterval, 0.5f);
    float length = 0;
    for (size_t i = 0; i < segments; ++i) {
      const Path_Point& a = path->points[i];
      const Path_Point& b = path->points[(i + 1) % n];
      Vector2 p0 = a.pos, p1 = Vector2Add(a.pos, a.out), p2 = Vector2Add(b.pos, b.in_), p3 = b.pos;
      float estimate =
          (Vector2Distance(p0, p1) + Vector2Distance(p1, p2) + Vector2Distance(p2, p3)) / interval;
      // Steps come from the control polygon's length over the interval. A polygon length of 100
      // with interval 6 gives ceil(16.7) = 17 samples, never fewer than one. The interval is
      // floored at 0.5, so tiny values cannot inflate the count without bound.
      int steps = std::max(1, (int)std::ceil(estimate));
      for (int k = 1; k <= steps; ++k) {
        float t = (float)k / (float)steps, u = 1 - t;
        Vector2 p = Vector2Add(Vector2Add(Vector2Scale(p0, u * u * u), Vector2Scale(p1, 3 * u * u * t)),
                               Vector2Add(Vector2Scale(p2, 3 * u * t * t), Vector2Scale(p3, t * t * t)));
        // Lengths are chord sums between samples, so bakedLen[i] is the polyline distance from the
        // start to baked[i].
        length += Vector2Distance(path->baked.back(), p);
        path->baked.push_back(p);
        path->bakedLen.push_back(length);
      }
    }
  } catch (const std::bad_alloc&) {
    // A path that cannot grow keeps what it baked; the next change rebakes.
    path->bakedLen.resize(std::min(path->bakedLen.size(), path->baked.size()));
    // Both lists are cut to the shorter one, so each baked point keeps its matching length after a
    // failed push.
    path->baked.resize(path->bakedLen.size());
  }
}

float PathNode_Length(PathNode* path) {
  PathNode_Bake(path);
  return path->bakedLen.empty() ? 0.0f : path->bakedLen.back();
}

void PathNode_SampleLocal(PathNode* path, float offset, Vector2* position, Vector2* tangent) {
  PathNode_Bake(path);
  *tangent = Vector2{1, 0};
  if (path->baked.empty()) {
    *position = Vector2{0, 0};
    return;
  }
  if (path->baked.size() == 1) {
    *position = path->baked[0];
    return;
  }
  // Offsets outside 0..length clamp to the ends, and halving finds lo and hi with bakedLen[lo] <=
  // d <= bakedLen[hi]; with bakedLen {0, 10, 25} and d 12, lo is 1, hi is 2 and f is 2/15.
  float d = std::clamp(offset, 0.0f, path->bakedLen.back());
  size_t lo = 0, hi = path->baked.size() - 1;
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    if (d >= path->bakedLen[mid]) lo = mid;
    else hi = mid;
  }
  float span = path->bakedLen[hi] - path->bakedLen[lo];
  // Repeated points give a zero span, which samples the lower point instead of dividing by zero.
  float f = span > 0 ? (d - path->bakedLen[lo]) / span : 0.0f;
  Vector2 step = Vector2Subtract(path->baked[hi], path->baked[lo]);
  *position = Vector2Add(path->baked[lo], Vector2Scale(step, f));
  float length = Vector2Length(step);
  // A zero-length step keeps the default tangent (1, 0).
  if (length > 0) *tangent = Vector2Scale(step, 1 / length);
}

float PathNode_ClosestOffset(PathNode* path, Vector2 worldPoint) {
  PathNode_Bake(path);
  if (path->baked.size() < 2) return 0;
  // Undoes the node's translation, rotation and scale to bring the point into the path's local
  // space, where the baked points live; a zero scale axis is left undivided.
  Vector2 p = Vector2Rotate(Vector2Subtract(worldPoint, path->globalPosition), -path->globalRotation * DEG2RAD);
  if (path->globalScale.x != 0) p.x /= path->globalScale.x;
  if (path->globalScale.y != 0) p.y /= path->globalScale.y;
  float best = std::numeric_limits<float>::max(), offset = 0;
  for (size_t i = 0; i + 1 < path->baked.size(); ++i) {
    Vector2 o = Vector2Subtract(path->baked[i + 1], path->baked[i]);
    float r = Vector2DotProduct(o, o);
    // Projects the point onto each segment, clamped to its ends. The squared distance to that
    // projection picks the best segment, and its lengths are interpolated; for example, u 0.5
    // between 10 and 30 gives 20.
    float u = r > 0 ? std::clamp(Vector2DotProduct(Vector2Subtract(p, path->baked[i]), o) / r, 0.0f, 1.0f) : 0.0f;
    float distance = Vector2DistanceSqr(p, Vector2Add(path->baked[i], Vector2Scale(o, u)));
    if (distance < best) {
      best = distance;
      offset = path->bakedLen[i] + u * (path->bakedLen[i + 1] - path->bakedLen[i]);
    }
  }
  return offset;
}

void PathNode_Render(Node* node, GameContext*) {
  auto* path = static_cast<PathNode*>(node);
  // A zero or negative width draws nothing and skips baking.
  if (path->lineWidth <= 0) return;
  PathNode_Bake(path);
  for (size_t i = 0; i + 1 < path->baked.size(); ++i) {
    DrawLineEx(Visual_LocalToWorld(path, path->baked[i]), Visual_LocalToWorld(path, path->baked[i + 1]),
               path->lineWidth, path->color);
  }
}

void PathNode_Destroy(Node* node, GameContext*) {
  auto* path = static_cast<PathNode*>(node);
  // Swapping with empty lists of the same allocator hands the memory back.
  std::pmr::vector<Vector2> baked(path->baked.get_allocator());
  std::pmr::vector<float> bakedLen(path->bakedLen.get_allocator());
  path->baked.swap(baked);
  path->bakedLen.swap(bakedLen);
  // Clearing the hash makes any later bake rebuild.
  path->bakedHash = 0;
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_path(Scene* scene, Node* parent) {
  auto* node = Kind_New<PathNode>(scene, "Path");
  if (!node) return nullptr;
  // Default arch of two points 200 apart whose handles lean toward each other; an allocation
  // failure leaves the node with fewer points.
  try {
    node->points.push_back(Path_Point{Vector2{-100, 0}, Vector2{0, 0}, Vector2{50, -60}});
    node->points.push_back(Path_Point{Vector2{100, 0}, Vector2{-50, -60}, Vector2{0, 0}});
  } catch (const std::bad_alloc&) {
  }
  node->bakeInterval = 6;
  node->color = Color{125, 211, 252, 255};
  node->bakeAlloc = node->baked.get_allocator().resource();
  node->render = PathNode_Render;
  node->onDestroy = PathNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view PATH_KEYWORDS[] = {"path", "curve", "bezier", "route", "rail"};

}  // namespace

// --- Scene-file block -----------------------------------------------------------
// "points": each point as [x, y, in x, in y, out x, out y].

namespace {

void write_path(Json_Writer* w, Node* node, bool* first) {
  auto* path = static_cast<PathNode*>(node);
  Json_Key(w, "points", first);
  w->builder.push_back('[');
  for (size_t i = 0; i < path->points.size(); ++i) {
    const Path_Point& point = path->points[i];
    if (i > 0) w->builder.append(", ");
    w->builder.push_back('[');
    // Order matches read_path: position, then the in handle, then the out handle.
    const float numbers[6] = {point.pos.x, point.pos.y, point.in_.x, point.in_.y, point.out.x, point.out.y};
    for (int k = 0; k < 6; ++k) {
      if (k > 0) w->builder.append(", ");
      Json_Float(w, numbers[k]);
    }
    w->builder.push_back(']');
  }
  w->builder.push_back(']');
}

void read_path(Node* node, const JsonValue* record, GameContext*) {
  auto* path = static_cast<PathNode*>(node);
  const JsonValue* list = sj_arr(record, "points");
  // Without a points array the existing points stay; otherwise the list is replaced, skipping
  // entries that are not arrays of at least two elements.
  if (!list) return;
  try {
    path->points.clear();
    for (const JsonValue& item : *list) {
      if (item.kind != JsonKind::Array || item.count < 2) continue;
      auto at = [&](uint32_t i) { return Float_Narrow(sb_number_at(&item, i)); };
      path->points.push_back(Path_Point{Vector2{at(0), at(1)}, Vector2{at(2), at(3)}, Vector2{at(4), at(5)}});
    }
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

constexpr Node_KindHooks PATH_NODE_KIND{
    .factory = factory_path,
    .keywords = PATH_KEYWORDS,
    .writeBlock = write_path,
    .readBlock = read_path,
    .scriptTypeName = "PathNode",
};
