#include "engine/core/node_origin.h"

#include <algorithm>
#include <cstdint>

#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/frame_animation_node.h"
#include "engine/render/nine_slice_node.h"
#include "engine/core/node.h"
#include "engine/resources/shared_texture.h"
#include "engine/sprites/texture_node.h"

namespace {

Vector2 texture_size(const SharedTexture* texture) { return texture ? SharedTexture_Size(texture) : Vector2{0, 0}; }

// The cell of a sheet as drawing cuts it: the sheet less its margins and the
// spacing between cells, divided among the columns and rows.
Vector2 sheet_cell_size(const SpriteSheetAnimation* sheet) {
  Vector2 size = SharedTexture_Size(sheet->sheet);
  int64_t columns = std::max<int64_t>(sheet->grid[0], 1), rows = std::max<int64_t>(sheet->grid[1], 1);
  return Vector2{(size.x - 2 * (float)sheet->margin[0] - (float)(columns - 1) * (float)sheet->spacing[0]) / (float)columns,
                 (size.y - 2 * (float)sheet->margin[1] - (float)(rows - 1) * (float)sheet->spacing[1]) / (float)rows};
}

Vector2 player_size(AnimationPlayerNode* player) {
  Animation* current = AnimationPlayerNode_GetAnimation(player);
  if (FrameAnimation* list = Animation_AsFrameList(current)) {
    if (list->frames.empty()) return Vector2{0, 0};
    int64_t frame = std::clamp<int64_t>(player->currentFrame, 0, (int64_t)list->frames.size() - 1);
    return texture_size(list->frames[(size_t)frame]);
  }
  if (SpriteSheetAnimation* sheet = Animation_AsSheet(current); sheet && sheet->sheet) return sheet_cell_size(sheet);
  return Vector2{0, 0};
}

}  // namespace

Vector2 Node_OriginSize(Node* node, GameContext*) {
  if (auto* texture = Node_As<TextureNode>(node)) return texture->size;
  if (auto* slice = Node_As<NineSliceNode>(node)) return slice->size;
  if (auto* frames = Node_As<FrameAnimationNode>(node)) {
    if (frames->frames.empty()) return Vector2{0, 0};
    uint32_t frame = (uint32_t)frames->currentFrame;
    return texture_size(frames->frames[frame % frames->frames.size()]);
  }
  if (auto* player = Node_As<AnimationPlayerNode>(node)) return player_size(player);
  // Text layout and Aseprite documents come with their own subsystems.
  return Vector2{0, 0};
}
