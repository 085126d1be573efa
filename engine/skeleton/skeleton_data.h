#pragma once
// The skeleton model shared by every skeleton node that shows one file: setup
// bones, slots, skins of attachments, IK constraints and keyed animations, and
// the pose one node animates. Skeleton space: x right, y down, angles in
// degrees turning +x towards +y, times in seconds.
//
// A loaded model is immutable. Everything hanging off it lives in its own
// arena and goes at once; only `textures` is a list in the general allocator,
// one resource-manager reference per page texture.

#include <array>
#include <cstdint>
#include <memory_resource>
#include <new>
#include <span>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/base/arena.h"

struct SharedTexture;
struct ResourceManager;

using Skel_Color = std::array<float, 4>;  // red, green, blue, alpha, 0 to 1
using Skel_Vec2 = std::array<float, 2>;

struct Skel_Bone {
  std::string_view name;
  int64_t parent = -1;  // smaller than the bone's own index; -1 for a root
  float x = 0, y = 0;
  float rotation = 0;
  float scaleX = 1, scaleY = 1;
  float shearX = 0, shearY = 0;
  float length = 0;
  bool inheritRotation = true;  // false: ignores the parent's rotation and scale
  bool inheritScale = true;
};

struct Skel_Slot {
  std::string_view name;
  int64_t bone = 0;
  Skel_Color color{1, 1, 1, 1};
  std::string_view attachment;  // setup attachment; empty shows nothing
  bool additive = false;
};

// Fields every attachment starts with: the atlas page and the image on it.
struct Skel_AttachmentImage {
  SharedTexture* texture = nullptr;  // none: not drawn
  float uv[4] = {0, 0, 0, 0};        // x, y, width, height in page pixels, as on the page
  bool rotated = false;              // turned by 90 degrees on the page
};

struct Skel_Region : Skel_AttachmentImage {
  float x = 0, y = 0;
  float rotation = 0;
  float scaleX = 1, scaleY = 1;
  float width = 0, height = 0;
};

// Textured triangles. Weighted exactly when `bonesOf` is not empty; then the
// three per-vertex lists have one entry per vertex with equal inner lengths.
// Every triangle index is below the number of vertices (readers drop the
// triangles that are not).
struct Skel_Mesh : Skel_AttachmentImage {
  std::span<Skel_Vec2> uvs;
  std::span<uint32_t> triangles;
  std::span<Skel_Vec2> vertices;
  std::span<std::span<int64_t>> bonesOf;
  std::span<std::span<Skel_Vec2>> offsets;
  std::span<std::span<float>> weights;
};

using Skel_Attachment = std::variant<std::monostate, Skel_Region, Skel_Mesh>;

// Attachments are keyed by skel_attach_key(slot, name).
using Skel_AttachmentTable = std::pmr::unordered_map<std::string_view, Skel_Attachment>;

struct Skel_Skin {
  std::string_view name;
  Skel_AttachmentTable* attachments = nullptr;  // in the model's arena
};

struct Skel_IK {
  std::string_view name;
  std::span<int64_t> bones;  // -1 for a name the file did not match
  int64_t target = -1;
  float mix = 1;
  bool bendPositive = false;
};

enum class Skel_Curve_Kind : uint8_t { Linear = 0, Stepped = 1, Bezier = 2 };

struct Skel_Curve {
  Skel_Curve_Kind kind = Skel_Curve_Kind::Linear;
  float c[4] = {0, 0, 0, 0};  // x1, y1, x2, y2 of a Bezier
};

struct Skel_Key {
  float time = 0;
  float v[4] = {0, 0, 0, 0};
  Skel_Curve curve;
  std::string_view name;     // attachment or event name
  std::span<int64_t> order;  // draw-order key; empty: the setup order
  int32_t ivalue = 0;
  float fvalue = 0;
  std::string_view svalue;
};

// (The scoped `Color` would be taken for a shadow of raylib's Color type.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class Skel_Timeline_Kind : uint8_t { Rotate = 0, Translate = 1, Scale = 2, Shear = 3, Attachment = 4, Color = 5 };
#pragma GCC diagnostic pop

struct Skel_Timeline {
  Skel_Timeline_Kind kind = Skel_Timeline_Kind::Rotate;
  int64_t target = 0;  // bone, or slot for Attachment and Color
  std::span<Skel_Key> keys;
};

struct Skel_Animation {
  std::string_view name;
  float duration = 0;
  std::span<Skel_Timeline> timelines;
  std::span<Skel_Key> drawOrder;
  std::span<Skel_Key> events;
};

struct Skeleton_Data {
  Arena arena;
  ArenaResource memory{&arena};
  std::string_view name;
  std::span<Skel_Bone> bones;
  std::span<Skel_Slot> slots;
  std::span<Skel_Skin> skins;  // the first is the fallback skin
  std::span<Skel_Animation> animations;
  std::span<Skel_IK> ik;
  float fps = 0;
  std::vector<SharedTexture*> textures;
};

struct Skel_BonePose {
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  float a = 0, b = 0, c = 0, d = 0, wx = 0, wy = 0;
};

// The attachment a slot was last drawn with, under which name (a view into
// the skeleton data, as every pose attachment name is) and skin.
struct Skel_DrawnAttachment {
  std::string_view name;
  int64_t skin = -1;
  const Skel_Attachment* attachment = nullptr;
};

struct Skeleton_Pose {
  std::span<Skel_BonePose> bones;
  std::span<std::string_view> attachments;
  std::span<Skel_Color> colors;
  std::span<int64_t> drawOrder;
  int64_t skin = 0;
  // One per slot: drawing looks a slot's attachment up again only when its
  // name or the skin changed.
  std::span<Skel_DrawnAttachment> drawn;
};

// A new model with its arena reserved (blocks of at least 1 MiB); nullptr when
// the arena cannot be reserved.
Skeleton_Data* Skeleton_DataCreate();
// Releases the page textures (skipping empty entries), the arena and the record.
void Skeleton_DataDestroy(Skeleton_Data* data, ResourceManager* resources);

// Arena copies for readers; empty on a failed allocation.
std::string_view Skel_CopyText(Skeleton_Data* data, std::string_view text);
template <typename T>
std::span<T> Skel_NewArray(Skeleton_Data* data, size_t count) {
  if (count == 0) return {};
  if (count > (SIZE_MAX / 2) / sizeof(T)) return {};
  void* at = Arena_Alloc(&data->arena, count * sizeof(T), alignof(T));
  if (!at) return {};
  T* items = static_cast<T*>(at);
  for (size_t i = 0; i < count; ++i) new (&items[i]) T();
  return {items, count};
}

// The index of the first item called `name` (bones, slots, skins,
// animations…); -1 when none is.
template <typename Item>
int64_t Skel_IndexNamed(std::span<Item> items, std::string_view name) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].name == name) return static_cast<int64_t>(i);
  }
  return -1;
}

// The decimal digits of n into a 16-byte buffer; gives the written text.
std::string_view u32_str(uint32_t n, char (&buffer)[16]);
// "<slot>/<name>", allocated with the given allocator.
std::string_view skel_attach_key(uint32_t slot, std::string_view name, std::pmr::memory_resource* memory);

// Sizes the pose's slices for the model (a failed allocation leaves that slice
// empty) and frees them again.
void Skeleton_PoseInit(Skeleton_Pose* pose, const Skeleton_Data* data, std::pmr::memory_resource* memory);
void Skeleton_PoseDestroy(Skeleton_Pose* pose, std::pmr::memory_resource* memory);
