/*
 * Manages the lifetime of a skeleton model and of the poses built from it. The model's tables are
 * allocated in its own arena, reserved when the model is created. Destroying the model releases
 * its page textures, then drops the whole arena at once. Poses are sized from a model's bone and
 * slot counts using a caller-given memory resource, and must be freed with that same resource.
 */
#include "engine/skeleton/skeleton_data.h"

#include <cstring>

#include "engine/resources/resource_manager.h"

// Blocks of the size the arena keeps for reuse once released: loading and
// unloading skeletons then touches no fresh pages.
constexpr size_t SKELETON_BLOCK = 1024 * 1024;

Skeleton_Data* Skeleton_DataCreate() {
  auto* data = new Skeleton_Data();
  // When the reservation fails the record is deleted at once, so callers only ever see a model
  // with a usable arena.
  if (!Arena_Reserve(&data->arena, SKELETON_BLOCK)) {
    delete data;
    return nullptr;
  }
  return data;
}

void Skeleton_DataDestroy(Skeleton_Data* data, ResourceManager* resources) {
  if (!data) return;
  // Textures go before the arena; null entries, or a null resource manager, skip the release but
  // the list is still cleared.
  for (SharedTexture* texture : data->textures) {
    if (texture && resources) ResourceManager_ReleaseTexture(resources, texture);
  }
  data->textures.clear();
  // The attachment tables live in the arena: their memory goes with it.
  Arena_Destroy(&data->arena);
  delete data;
}

// The copy is not null-terminated; empty text allocates nothing.
std::string_view Skel_CopyText(Skeleton_Data* data, std::string_view text) {
  if (text.empty()) return {};
  void* at = Arena_Alloc(&data->arena, text.size(), 1);
  if (!at) return {};
  std::memcpy(at, text.data(), text.size());
  return {static_cast<const char*>(at), text.size()};
}

std::string_view u32_str(uint32_t n, char (&buffer)[16]) {
  char digits[16];
  int count = 0;
  // The do-while writes one digit even for 0, giving "0"; digits come out lowest first, so 305 is
  // gathered as "503" and reversed into "305". The largest value has 10 digits, well inside 16.
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  for (int i = 0; i < count; ++i) buffer[i] = digits[count - 1 - i];
  return {buffer, static_cast<size_t>(count)};
}

// Slot 3 with name "arm" gives "3/arm", 5 bytes, with no terminator.
std::string_view skel_attach_key(uint32_t slot, std::string_view name, std::pmr::memory_resource* memory) {
  char buffer[16];
  std::string_view digits = u32_str(slot, buffer);
  size_t size = digits.size() + 1 + name.size();
  char* out = static_cast<char*>(memory->allocate(size, 1));
  std::memcpy(out, digits.data(), digits.size());
  out[digits.size()] = '/';
  if (!name.empty()) std::memcpy(out + digits.size() + 1, name.data(), name.size());
  return {out, size};
}

namespace {

template <typename T>
std::span<T> pose_array(std::pmr::memory_resource* memory, size_t count) {
  if (count == 0) return {};
  T* items = nullptr;
  // Both a zero count and a failed allocation give an empty span, never an exception.
  try {
    items = static_cast<T*>(memory->allocate(count * sizeof(T), alignof(T)));
  } catch (const std::bad_alloc&) {
    return {};
  }
  for (size_t i = 0; i < count; ++i) new (&items[i]) T();
  return {items, count};
}

template <typename T>
void pose_free(std::pmr::memory_resource* memory, std::span<T>& items) {
  // The size and alignment match what pose_array allocated, and the span is emptied so a second
  // free does nothing.
  if (!items.empty()) memory->deallocate(items.data(), items.size() * sizeof(T), alignof(T));
  items = {};
}

}  // namespace

void Skeleton_PoseInit(Skeleton_Pose* pose, const Skeleton_Data* data, std::pmr::memory_resource* memory) {
  // Bones are sized by the model's bone count and the other four slices by its slot count.
  pose->bones = pose_array<Skel_BonePose>(memory, data->bones.size());
  pose->attachments = pose_array<std::string_view>(memory, data->slots.size());
  pose->colors = pose_array<Skel_Color>(memory, data->slots.size());
  pose->drawOrder = pose_array<int64_t>(memory, data->slots.size());
  pose->drawn = pose_array<Skel_DrawnAttachment>(memory, data->slots.size());
}

void Skeleton_PoseDestroy(Skeleton_Pose* pose, std::pmr::memory_resource* memory) {
  pose_free(memory, pose->bones);
  pose_free(memory, pose->attachments);
  pose_free(memory, pose->colors);
  pose_free(memory, pose->drawOrder);
  pose_free(memory, pose->drawn);
  *pose = Skeleton_Pose{};
}
