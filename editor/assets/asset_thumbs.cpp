/*
 * Decodes image and Aseprite files into downscaled GPU textures on first request and keeps them in
 * a path-keyed map until assetThumbsStale empties it. Asset_Thumbnail does all the work: it clears
 * the map when stale, answers cached entries, refills a per-frame budget when the frame number
 * from thumbFrameProc changes, then decodes, shrinks with Thumb_Size and uploads. The entry is
 * stored before decoding, so a file that fails stays as a not-ok entry and is not decoded again.
 */
#include "editor/assets/asset_thumbs.h"

#include <imgui.h>

#include <algorithm>
#include <memory>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "editor/settings/project_files.h"
#include "engine/base/text_case.h"
#include "engine/sprites/aseprite_resource.h"

namespace {

// Without an ImGui context every call reports frame 0, so such calls all draw on one shared
// budget.
int gui_frame() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0; }

absl::flat_hash_map<std::string, std::unique_ptr<Thumb>> thumbs;
int thumbFrame = -1;
int thumbBudget = 0;

void empty_cache() {
  for (auto& [path, thumb] : thumbs)
    if (thumb->ok) UnloadTexture(thumb->texture);
  thumbs.clear();
}

Image decode(std::string_view path) {
  const std::string lower = Text_Lower(path);
  if (lower.ends_with(".aseprite") || lower.ends_with(".ase")) return Ase_LoadFileImage(path);
  return LoadImage(std::string(path).c_str());
}

}  // namespace

int (*thumbFrameProc)() = gui_frame;

void Thumb_Size(int w, int h, int* outW, int* outH) {
  *outW = std::max(w, 1);
  *outH = std::max(h, 1);
  // Example: 512x256 gives s = 0.25 and 128x64. A 0x10 image stays 1x10 because it is not over the
  // limit.
  if (w <= THUMB_MAX_SIZE && h <= THUMB_MAX_SIZE) return;
  const double s = double(THUMB_MAX_SIZE) / std::max(w, h);
  *outW = std::max(1, int(w * s));
  *outH = std::max(1, int(h * s));
}

int64_t Thumb_CachedCount() { return int64_t(thumbs.size()); }

const Thumb* Asset_Thumbnail(std::string_view path) {
  if (assetThumbsStale) {
    empty_cache();
    assetThumbsStale = false;
  }
  if (auto it = thumbs.find(std::string(path)); it != thumbs.end()) return it->second->ok ? it->second.get() : nullptr;
  const int frame = thumbFrameProc();
  if (frame != thumbFrame) {
    thumbFrame = frame;
    thumbBudget = THUMB_FRAME_BUDGET;
  }
  // The budget is spent before decoding, so a file that fails to decode still uses one of the
  // frame's slots.
  if (thumbBudget <= 0) return nullptr;
  --thumbBudget;
  Thumb* thumb = thumbs.emplace(std::string(path), std::make_unique<Thumb>()).first->second.get();
  Image image = decode(path);
  if (!image.data) return nullptr;
  int w = 0, h = 0;
  Thumb_Size(image.width, image.height, &w, &h);
  if (w != image.width || h != image.height) ImageResize(&image, w, h);
  // Without a window there is no graphics context to upload into.
  if (IsWindowReady()) thumb->texture = LoadTextureFromImage(image);
  UnloadImage(image);
  thumb->ok = thumb->texture.id != 0;
  if (!thumb->ok) return nullptr;
  SetTextureFilter(thumb->texture, TEXTURE_FILTER_BILINEAR);
  return thumb;
}
