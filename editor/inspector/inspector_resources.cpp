/*
 * Finds the inspector section procedure for a node's kind name by a linear search of a fixed
 * table, and calls it for the node. Several kinds share one procedure: the four body kinds all use
 * the collision-shape section, and text and dialogue nodes both use the font section. A kind that
 * is not in the table gets nothing, and the call draws nothing.
 */
#include "editor/inspector/inspector_resources.h"

#include "editor/inspector/inspector_animation_player.h"
#include "editor/inspector/inspector_aseprite.h"
#include "editor/inspector/inspector_audio.h"
#include "editor/inspector/inspector_camera.h"
#include "editor/inspector/inspector_images.h"
#include "editor/inspector/inspector_ldtk.h"
#include "editor/inspector/inspector_navigation.h"
#include "editor/inspector/inspector_physics.h"
#include "editor/inspector/inspector_points.h"
#include "editor/inspector/inspector_skeleton.h"
#include "editor/inspector/inspector_state_machine.h"
#include "editor/inspector/inspector_tile_map.h"
#include "editor/inspector/inspector_timer.h"
#include "engine/core/node_registry.h"

namespace {

// One table entry: a kind name, compared with Node_KindName, and the procedure that draws that
// kind's section.
struct Kind_Row {
  std::string_view kind;
  Kind_Section section;
};

constexpr Kind_Row KIND_SECTIONS[] = {
    {"JointNode", Inspector_JointBodies},
    {"StaticBodyNode", Inspector_CollisionShapes},
    {"DynamicBodyNode", Inspector_CollisionShapes},
    {"CharacterMoverNode", Inspector_CollisionShapes},
    {"AreaNode", Inspector_CollisionShapes},
    {"CameraNode", Inspector_CameraFollow},
    {"AdvancedCameraNode", Inspector_AdvCamTargets},
    {"TextureNode", Inspector_Sprite},
    {"NineSliceNode", Inspector_TexturePath},
    {"ParallaxNode", Inspector_TexturePath},
    {"FrameAnimationNode", Inspector_FrameAnimation},
    {"TextNode", Inspector_Font},
    {"DialogueNode", Inspector_Font},
    {"LineNode", Inspector_LinePoints},
    {"PathNode", Inspector_PathPoints},
    {"NavigationRegionNode", Inspector_Navigation},
    {"TimerNode", Inspector_Timer},
    {"MusicNode", Inspector_Audio},
    {"SoundNode", Inspector_Audio},
    {"SkeletonNode", Inspector_Skeleton},
    {"AsepriteNode", Inspector_Aseprite},
    {"AnimationPlayerNode", Inspector_AnimationPlayer},
    {"LdtkLevelNode", Inspector_LdtkLevel},
    {"TileMapNode", Inspector_TileMap},
    {"StateMachineNode", inspector_state_machine},
};

}  // namespace

// Returns the procedure of the first exact match, case included; any other name gives nullptr.
Kind_Section Inspector_KindSection(std::string_view kind) {
  for (const Kind_Row& row : KIND_SECTIONS)
    if (row.kind == kind) return row.section;
  return nullptr;
}

void inspector_resources(EditorState* state, Node* node) {
  // The kind's section draws only when the lookup is not null, so kinds without a row fall through
  // silently.
  if (const Kind_Section section = Inspector_KindSection(Node_KindName(node))) section(state, node);
}
