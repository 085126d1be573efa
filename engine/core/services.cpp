#include "engine/core/services.h"

#include <algorithm>
#include <vector>

namespace {

// Start order. The game ends in the reverse: the stops from the tweens down
// to the locale while the scenes and Lua live, then the shutdowns from the
// scripts down to the component caches. Within one frame hook the rows run
// in this order too: input polls before the mixer, the tile cache prepares
// before the lighting, the visibility notifiers run before the subtitles
// advance, and the open drop-down list is drawn under the subtitles.
const Engine_Service* const ENGINE_SERVICES[] = {
    &COMPONENTS_SERVICE,
    &NODES_SERVICE,
    &LOCALE_SERVICE,
    &FONTS_SERVICE,
    &SAVE_SERVICE,
    &DECODER_SERVICE,
    &SCENE_FLOW_SERVICE,
    &TWEENS_SERVICE,
    &VISIBILITY_SERVICE,
    &WIDGETS_SERVICE,
    &SUBTITLES_SERVICE,
    &INPUT_SERVICE,
    &ACCESSIBILITY_SERVICE,
    &PHYSICS_SERVICE,
    &MIXER_SERVICE,
    &RESOURCES_SERVICE,
    &SKELETONS_SERVICE,
    &PIXEL_SNAP_SERVICE,
    &TILE_CACHE_SERVICE,
    &POST_EFFECTS_SERVICE,
    &PICTURE_SERVICE,
    &SCENE_DRAW_SERVICE,
    &SPRITE_SHADER_SERVICE,
    &LIGHTING_SERVICE,
    &MATERIALS_SERVICE,
    &ASSETS_SERVICE,
    &SCRIPTS_SERVICE,
};

std::vector<const Engine_Service*>& rows() {
  static std::vector<const Engine_Service*> list(std::begin(ENGINE_SERVICES), std::end(ENGINE_SERVICES));
  return list;
}

}  // namespace

std::span<const Engine_Service* const> Services_Rows() { return rows(); }

void Services_AddRow(const Engine_Service* row) {
  auto& list = rows();
  if (row && std::find(list.begin(), list.end(), row) == list.end()) list.push_back(row);
}

void Services_RemoveRow(const Engine_Service* row) {
  auto& list = rows();
  // The engine's own rows stay.
  auto first = list.begin() + (ptrdiff_t)std::size(ENGINE_SERVICES);
  list.erase(std::remove(first, list.end(), row), list.end());
}

uint64_t Services_BeginMaterial(Node* node, GameContext* ctx) {
  std::span<const Engine_Service* const> list = rows();
  uint64_t began = 0;
  for (size_t i = 0; i < list.size() && i < 64; ++i) {
    if (list[i]->beginMaterial && list[i]->beginMaterial(node, ctx)) began |= (uint64_t)1 << i;
  }
  return began;
}

void Services_EndMaterial(Node* node, uint64_t began) {
  std::span<const Engine_Service* const> list = rows();
  for (size_t i = std::min<size_t>(list.size(), 64); i-- > 0;) {
    if (began >> i & 1u && list[i]->endMaterial) list[i]->endMaterial(node);
  }
}
