// Drawing a skeleton node: its slots in draw order as textured quads and
// triangles sent straight to rlgl inside the node's transform, additive slots
// blended additively, the bones as lines when asked, and the bounding box.

#include <algorithm>
#include <cmath>

#include <raylib.h>
#include <rlgl.h>

#include "engine/base/arena.h"
#include "engine/resources/shared_texture.h"
#include "engine/skeleton/skeleton_draw.h"
#include "engine/skeleton/skeleton_node.h"
#include "engine/skeleton/skeleton_pose.h"

namespace {

struct PageRect {
  float ux, uy, uw, uh;  // the image on the page, in pixels
  float W, H;            // the page's size, at least 1
};

// The texture rectangle of an attachment, or false when it cannot be drawn.
bool page_rect(const Skel_AttachmentImage& image, PageRect* out, unsigned* id) {
  const SharedTexture* texture = image.texture;
  if (!texture || texture->gpu.id == 0) return false;
  out->ux = image.uv[0];
  out->uy = image.uv[1];
  out->uw = image.uv[2];
  out->uh = image.uv[3];
  if (texture->region.width > 0) {
    out->ux += texture->region.x;
    out->uy += texture->region.y;
  }
  out->W = static_cast<float>(std::max(texture->gpu.width, 1));
  out->H = static_cast<float>(std::max(texture->gpu.height, 1));
  *id = texture->gpu.id;
  return true;
}

// Whether the triangle a, b, c (in skeleton space) would be culled as a back
// face; `facing` is the sign the current transforms give to areas.
bool back_facing(Vector2 a, Vector2 b, Vector2 c, float facing) {
  float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  return area * facing < 0;
}

float det2(const Matrix& m) { return m.m0 * m.m5 - m.m4 * m.m1; }

Vector2 by_bone(const Skel_BonePose& b, float x, float y) {
  return Vector2{b.a * x + b.b * y + b.wx, b.c * x + b.d * y + b.wy};
}

void draw_region(const Skel_Region& region, const Skel_BonePose& bone, Color colour, float facing) {
  PageRect p;
  unsigned id = 0;
  if (!page_rect(region, &p, &id)) return;
  float hw = region.scaleX * region.width / 2, hh = region.scaleY * region.height / 2;
  float turn = region.rotation * DEG2RAD;
  float c = std::cos(turn), s = std::sin(turn);
  const float offsets[4][2] = {{-hw, -hh}, {-hw, hh}, {hw, hh}, {hw, -hh}};
  float R = region.rotated ? 1.0f : 0.0f;
  const float uvs[4][2] = {
      {(p.ux + R * p.uw) / p.W, p.uy / p.H},
      {p.ux / p.W, (p.uy + (1 - R) * p.uh) / p.H},
      {(p.ux + (1 - R) * p.uw) / p.W, (p.uy + p.uh) / p.H},
      {(p.ux + p.uw) / p.W, (p.uy + R * p.uh) / p.H},
  };
  Vector2 corners[4];
  for (int i = 0; i < 4; ++i) {
    float ox = offsets[i][0], oy = offsets[i][1];
    corners[i] = by_bone(bone, region.x + ox * c - oy * s, region.y + ox * s + oy * c);
  }
  // A quad that would face away is sent the other way round.
  bool reversed = back_facing(corners[0], corners[1], corners[2], facing);
  rlCheckRenderBatchLimit(4);
  rlBegin(RL_QUADS);
  rlSetTexture(id);
  rlColor4ub(colour.r, colour.g, colour.b, colour.a);
  for (int k = 0; k < 4; ++k) {
    int i = reversed ? (4 - k) % 4 : k;
    rlTexCoord2f(uvs[i][0], uvs[i][1]);
    rlVertex2f(corners[i].x, corners[i].y);
  }
  rlEnd();
  rlSetTexture(0);
}

// The attachment slot `s` shows under `name`: the chosen skin's, else the
// first skin's; nullptr when neither has one. The answer is kept in the pose
// and given again while the slot's name and the skin stay the same.
const Skel_Attachment* slot_attachment(const Skeleton_Pose& pose, size_t s, std::string_view name,
                                       const Skel_Skin* chosen, const Skel_Skin* first) {
  Skel_DrawnAttachment* drawn = s < pose.drawn.size() ? &pose.drawn[s] : nullptr;
  if (drawn && drawn->name.data() == name.data() && drawn->name.size() == name.size() && drawn->skin == pose.skin)
    return drawn->attachment;
  std::string_view key = skel_attach_key(static_cast<uint32_t>(s), name, Temp_Allocator());
  const Skel_Attachment* attachment = nullptr;
  for (const Skel_Skin* skin : {chosen, first}) {
    if (!skin || !skin->attachments) continue;
    auto found = skin->attachments->find(key);
    if (found != skin->attachments->end()) {
      attachment = &found->second;
      break;
    }
  }
  if (drawn) *drawn = Skel_DrawnAttachment{name, pose.skin, attachment};
  return attachment;
}

// A channel of the pose colour times the tint, as a byte.
unsigned char tinted_byte(float pose, float tint) {
  return static_cast<unsigned char>(std::clamp(pose * tint, 0.0f, 1.0f) * 255.0f);
}

}  // namespace

Color Skeleton_SlotColour(const Skel_Color& pose, Color tint) {
  return Color{tinted_byte(pose[0], tint.r / 255.0f), tinted_byte(pose[1], tint.g / 255.0f),
               tinted_byte(pose[2], tint.b / 255.0f), tinted_byte(pose[3], tint.a / 255.0f)};
}

void Skeleton_MeshPositions(const Skel_Mesh& mesh, const Skeleton_Pose& pose, const Skel_BonePose& bone,
                            std::span<Vector2> out) {
  if (!mesh.bonesOf.empty()) {
    for (size_t j = 0; j < out.size(); ++j) {
      Vector2 v{0, 0};
      if (j < mesh.bonesOf.size() && j < mesh.offsets.size() && j < mesh.weights.size()) {
        std::span<const int64_t> bones = mesh.bonesOf[j];
        size_t count = std::min({bones.size(), mesh.offsets[j].size(), mesh.weights[j].size()});
        for (size_t k = 0; k < count; ++k) {
          int64_t at = bones[k];
          if (at < 0 || static_cast<size_t>(at) >= pose.bones.size()) continue;  // a bone the pose lacks
          Vector2 w = by_bone(pose.bones[at], mesh.offsets[j][k][0], mesh.offsets[j][k][1]);
          v.x += mesh.weights[j][k] * w.x;
          v.y += mesh.weights[j][k] * w.y;
        }
      }
      out[j] = v;
    }
  } else {
    for (size_t j = 0; j < out.size(); ++j) {
      out[j] = j < mesh.vertices.size() ? by_bone(bone, mesh.vertices[j][0], mesh.vertices[j][1]) : Vector2{0, 0};
    }
  }
}

void skel_draw_mesh(const Skel_Mesh& mesh, const Skeleton_Pose& pose, const Skel_BonePose& bone, Color colour,
                    float facing) {
  PageRect p;
  unsigned id = 0;
  if (!page_rect(mesh, &p, &id) || mesh.triangles.size() < 3) return;
  // Each vertex's position and texture coordinate once: the triangles share
  // their corners.
  size_t n = mesh.uvs.size();
  Vector2* positions = nullptr;
  Vector2* uvs = nullptr;
  if (n > 0) {
    try {
      positions = static_cast<Vector2*>(Temp_Allocator()->allocate(2 * n * sizeof(Vector2), alignof(Vector2)));
      uvs = positions + n;
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  Skeleton_MeshPositions(mesh, pose, bone, std::span<Vector2>(positions, n));
  for (size_t j = 0; j < n; ++j) {
    float u = mesh.uvs[j][0], v = mesh.uvs[j][1];
    uvs[j] = mesh.rotated ? Vector2{(p.ux + (1 - v) * p.uw) / p.W, (p.uy + u * p.uh) / p.H}
                          : Vector2{(p.ux + u * p.uw) / p.W, (p.uy + v * p.uh) / p.H};
  }
  // One primitive run for the whole mesh; rlgl starts a new batch between
  // two triangles when the current one fills up.
  rlBegin(RL_TRIANGLES);
  rlSetTexture(id);
  rlColor4ub(colour.r, colour.g, colour.b, colour.a);
  for (size_t j = 2; j < mesh.triangles.size(); j += 3) {
    uint32_t corners[3] = {mesh.triangles[j - 2], mesh.triangles[j - 1], mesh.triangles[j]};
    if (corners[0] >= n || corners[1] >= n || corners[2] >= n) continue;  // a corner the mesh lacks
    if (back_facing(positions[corners[0]], positions[corners[1]], positions[corners[2]], facing)) {
      std::swap(corners[1], corners[2]);
    }
    for (uint32_t index : corners) {
      rlTexCoord2f(uvs[index].x, uvs[index].y);
      rlVertex2f(positions[index].x, positions[index].y);
    }
  }
  rlEnd();
  rlSetTexture(0);
}

Rectangle Skeleton_PoseBounds(const Skeleton_Pose& pose, const Skeleton_Data& data) {
  if (pose.bones.empty()) return Rectangle{0, 0, 0, 0};
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (size_t i = 0; i < pose.bones.size(); ++i) {
    const Skel_BonePose& b = pose.bones[i];
    float length = i < data.bones.size() ? data.bones[i].length : 0;
    float tx = b.wx + length * b.a, ty = b.wy + length * b.c;
    x0 = std::min({x0, b.wx, tx});
    y0 = std::min({y0, b.wy, ty});
    x1 = std::max({x1, b.wx, tx});
    y1 = std::max({y1, b.wy, ty});
  }
  return Rectangle{x0 - 48, y0 - 48, x1 - x0 + 96, y1 - y0 + 96};
}

void SkeletonNode_Render(Node* base, GameContext*) {
  auto* node = static_cast<SkeletonNode*>(base);
  if (!skel_ensure(node) || !IsWindowReady()) return;
  if (!node->playing) skel_pose(node);
  const Skeleton_Data& data = *node->data;
  const Skeleton_Pose& pose = node->pose;

  // rlgl applies the node's matrix to each vertex as it is sent, so the
  // matrix needs no flush of its own. Mirrored bones, negative scales and meshes wound
  // either way would turn triangles over: each one that would face away is
  // sent the other way round, which draws the same pixels as turning culling
  // off without the flush that switch needs.
  rlPushMatrix();
  rlTranslatef(node->globalPosition.x, node->globalPosition.y, 0);
  rlRotatef(node->globalRotation, 0, 0, 1);
  rlScalef(node->globalScale.x, node->globalScale.y, 1);
  float facing = det2(rlGetMatrixTransform()) * det2(rlGetMatrixModelview()) * det2(rlGetMatrixProjection());

  const Skel_Skin* chosen =
      pose.skin >= 0 && static_cast<size_t>(pose.skin) < data.skins.size() ? &data.skins[pose.skin] : nullptr;
  const Skel_Skin* first = data.skins.empty() ? nullptr : &data.skins[0];
  for (int64_t s : pose.drawOrder) {
    if (s < 0 || static_cast<size_t>(s) >= data.slots.size() || static_cast<size_t>(s) >= pose.attachments.size())
      continue;
    std::string_view name = pose.attachments[s];
    if (name.empty()) continue;
    const Skel_Attachment* attachment = slot_attachment(pose, static_cast<size_t>(s), name, chosen, first);
    if (!attachment) continue;
    const Skel_Slot& slot = data.slots[s];
    if (slot.bone < 0 || static_cast<size_t>(slot.bone) >= pose.bones.size()) continue;
    const Skel_BonePose& bone = pose.bones[slot.bone];
    Color colour = Skeleton_SlotColour(static_cast<size_t>(s) < pose.colors.size() ? pose.colors[s] : Skel_Color{1, 1, 1, 1},
                                       node->tint);
    if (slot.additive) BeginBlendMode(BLEND_ADDITIVE);
    if (const auto* region = std::get_if<Skel_Region>(attachment)) {
      draw_region(*region, bone, colour, facing);
    } else if (const auto* mesh = std::get_if<Skel_Mesh>(attachment)) {
      skel_draw_mesh(*mesh, pose, bone, colour, facing);
    }
    if (slot.additive) EndBlendMode();
  }

  if (node->showBones || node->selectedBone >= 0) {
    float thickness = 1.5f / std::max(std::fabs(node->globalScale.x), 0.01f);
    for (size_t i = 0; i < pose.bones.size(); ++i) {
      const Skel_BonePose& b = pose.bones[i];
      float length = std::max(i < data.bones.size() ? data.bones[i].length : 0.0f, 0.0f);
      Vector2 origin{b.wx, b.wy};
      Vector2 tip{b.wx + length * b.a, b.wy + length * b.c};
      Color colour = static_cast<int64_t>(i) == node->selectedBone ? Color{255, 196, 0, 255} : Color{92, 200, 255, 200};
      DrawLineEx(origin, tip, thickness, colour);
      DrawCircleV(origin, 1.6f * thickness, colour);
    }
  }
  // Sent as one draw per skeleton: the software rasterizer used in testing
  // takes working memory per draw, and draws spanning several skeletons were
  // measured to get it as fresh pages from the system on every frame.
  rlDrawRenderBatchActive();
  rlPopMatrix();
  node->bounds = Skeleton_PoseBounds(pose, data);
}
