#include "engine/core/node_registry.h"

#include <absl/container/flat_hash_map.h>

#include "engine/audio/music_node.h"
#include "engine/audio/sound_node.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/script_node.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/physics/area_node.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/joint_node.h"
#include "engine/physics/navigation_agent_node.h"
#include "engine/physics/navigation_region_node.h"
#include "engine/physics/raycast_node.h"
#include "engine/physics/static_body_node.h"
#include "engine/physics/timer_node.h"
#include "engine/physics/visibility_notifier_node.h"
#include "engine/render/advanced_camera_node.h"
#include "engine/render/camera_node.h"
#include "engine/render/light_node.h"
#include "engine/render/line_node.h"
#include "engine/render/nine_slice_node.h"
#include "engine/render/parallax_node.h"
#include "engine/render/particle_emitter_node.h"
#include "engine/render/path_follow_node.h"
#include "engine/render/path_node.h"
#include "engine/render/post_effect_node.h"
#include "engine/render/tile_map_node.h"
#include "engine/render/trail_node.h"
#include "engine/skeleton/bone_attachment_node.h"
#include "engine/skeleton/skeleton_node.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/aseprite_node.h"
#include "engine/sprites/frame_animation_node.h"
#include "engine/sprites/state_machine_node.h"
#include "engine/sprites/texture_node.h"
#include "engine/text/dialogue_node.h"
#include "engine/text/text_node.h"
#include "engine/widgets/ui_button_node.h"
#include "engine/widgets/ui_checkbox_node.h"
#include "engine/widgets/ui_container_node.h"
#include "engine/widgets/ui_dropdown_node.h"
#include "engine/widgets/ui_icon_node.h"
#include "engine/widgets/ui_knob_node.h"
#include "engine/widgets/ui_label_node.h"
#include "engine/widgets/ui_list_view_node.h"
#include "engine/widgets/ui_notched_slider_node.h"
#include "engine/widgets/ui_ordered_list_node.h"
#include "engine/widgets/ui_progress_bar_node.h"
#include "engine/widgets/ui_radio_group_node.h"
#include "engine/widgets/ui_separator_node.h"
#include "engine/widgets/ui_slider_node.h"
#include "engine/widgets/ui_tab_container_node.h"
#include "engine/widgets/ui_table_node.h"
#include "engine/widgets/ui_text_input_node.h"
#include "engine/widgets/ui_toggle_switch_node.h"
#include "engine/widgets/ui_toolbar_node.h"
#include "engine/widgets/ui_tree_view_node.h"
#include "engine/widgets/ui_unordered_list_node.h"
#include "engine/widgets/ui_volume_fader_node.h"
#include "engine/widgets/ui_volume_meter_node.h"
#include "engine/widgets/ui_xy_plot_node.h"
#include "engine/base/text_case.h"

#define NODE_TYPE(T, kind) Node_TypeInfo{kind, #T, TypeId_Of<T>()}

// Each kind's factory, keywords and hooks are defined in the kind's own source.
const Node_TypeInfo NODE_TYPES[NODE_TYPE_COUNT] = {
    NODE_TYPE(Node, NODE_KIND),
    NODE_TYPE(CameraNode, CAMERA_NODE_KIND),
    NODE_TYPE(TimerNode, TIMER_NODE_KIND),
    NODE_TYPE(ScriptNode, SCRIPT_NODE_KIND),
    NODE_TYPE(TextureNode, TEXTURE_NODE_KIND),
    NODE_TYPE(FrameAnimationNode, FRAME_ANIMATION_NODE_KIND),
    NODE_TYPE(AnimationPlayerNode, ANIMATION_PLAYER_NODE_KIND),
    NODE_TYPE(AsepriteNode, ASEPRITE_NODE_KIND),
    NODE_TYPE(StateMachineNode, STATE_MACHINE_NODE_KIND),
    NODE_TYPE(ParticleEmitterNode, PARTICLE_EMITTER_NODE_KIND),
    NODE_TYPE(SoundNode, SOUND_NODE_KIND),
    NODE_TYPE(MusicNode, MUSIC_NODE_KIND),
    NODE_TYPE(StaticBodyNode, STATIC_BODY_NODE_KIND),
    NODE_TYPE(DynamicBodyNode, DYNAMIC_BODY_NODE_KIND),
    NODE_TYPE(CharacterMoverNode, CHARACTER_MOVER_NODE_KIND),
    NODE_TYPE(AreaNode, AREA_NODE_KIND),
    NODE_TYPE(RaycastNode, RAYCAST_NODE_KIND),
    NODE_TYPE(VisibilityNotifierNode, VISIBILITY_NOTIFIER_NODE_KIND),
    NODE_TYPE(SkeletonNode, SKELETON_NODE_KIND),
    NODE_TYPE(BoneAttachmentNode, BONE_ATTACHMENT_NODE_KIND),
    NODE_TYPE(AdvancedCameraNode, ADVANCED_CAMERA_NODE_KIND),
    NODE_TYPE(PathNode, PATH_NODE_KIND),
    NODE_TYPE(NavigationRegionNode, NAVIGATION_REGION_NODE_KIND),
    NODE_TYPE(NavigationAgentNode, NAVIGATION_AGENT_NODE_KIND),
    NODE_TYPE(PathFollowNode, PATH_FOLLOW_NODE_KIND),
    NODE_TYPE(LdtkLevelNode, LDTK_LEVEL_NODE_KIND),
    NODE_TYPE(TileMapNode, TILE_MAP_NODE_KIND),
    NODE_TYPE(LightNode, LIGHT_NODE_KIND),
    NODE_TYPE(JointNode, JOINT_NODE_KIND),
    NODE_TYPE(TextNode, TEXT_NODE_KIND),
    NODE_TYPE(DialogueNode, DIALOGUE_NODE_KIND),
    NODE_TYPE(NineSliceNode, NINE_SLICE_NODE_KIND),
    NODE_TYPE(ParallaxNode, PARALLAX_NODE_KIND),
    NODE_TYPE(LineNode, LINE_NODE_KIND),
    NODE_TYPE(TrailNode, TRAIL_NODE_KIND),
    NODE_TYPE(PostEffectNode, POST_EFFECT_NODE_KIND),
    NODE_TYPE(UIContainerNode, UI_CONTAINER_NODE_KIND),
    NODE_TYPE(UILabelNode, UI_LABEL_NODE_KIND),
    NODE_TYPE(UIButtonNode, UI_BUTTON_NODE_KIND),
    NODE_TYPE(UISliderNode, UI_SLIDER_NODE_KIND),
    NODE_TYPE(UICheckboxNode, UI_CHECKBOX_NODE_KIND),
    NODE_TYPE(UIProgressBarNode, UI_PROGRESS_BAR_NODE_KIND),
    NODE_TYPE(UITextInputNode, UI_TEXT_INPUT_NODE_KIND),
    NODE_TYPE(UIDropdownNode, UI_DROPDOWN_NODE_KIND),
    NODE_TYPE(UIRadioGroupNode, UI_RADIO_GROUP_NODE_KIND),
    NODE_TYPE(UIToggleSwitchNode, UI_TOGGLE_SWITCH_NODE_KIND),
    NODE_TYPE(UIKnobNode, UI_KNOB_NODE_KIND),
    NODE_TYPE(UINotchedSliderNode, UI_NOTCHED_SLIDER_NODE_KIND),
    NODE_TYPE(UIVolumeFaderNode, UI_VOLUME_FADER_NODE_KIND),
    NODE_TYPE(UIVolumeMeterNode, UI_VOLUME_METER_NODE_KIND),
    NODE_TYPE(UISeparatorNode, UI_SEPARATOR_NODE_KIND),
    NODE_TYPE(UIXYPlotNode, UI_XY_PLOT_NODE_KIND),
    NODE_TYPE(UIListViewNode, UI_LIST_VIEW_NODE_KIND),
    NODE_TYPE(UITreeViewNode, UI_TREE_VIEW_NODE_KIND),
    NODE_TYPE(UIUnorderedListNode, UI_UNORDERED_LIST_NODE_KIND),
    NODE_TYPE(UIOrderedListNode, UI_ORDERED_LIST_NODE_KIND),
    NODE_TYPE(UITableNode, UI_TABLE_NODE_KIND),
    NODE_TYPE(UIIconNode, UI_ICON_NODE_KIND),
    NODE_TYPE(UIToolbarNode, UI_TOOLBAR_NODE_KIND),
    NODE_TYPE(UITabContainerNode, UI_TAB_CONTAINER_NODE_KIND),
};

#undef NODE_TYPE

namespace {

// The rows by type identifier, made on first use (after static initialisation).
const absl::flat_hash_map<TypeId, const Node_TypeInfo*>& rows_by_type() {
  static const auto* rows = [] {
    auto* map = new absl::flat_hash_map<TypeId, const Node_TypeInfo*>();
    for (const Node_TypeInfo& row : NODE_TYPES) map->emplace(row.typeId, &row);
    return map;
  }();
  return *rows;
}

}  // namespace

const Node_TypeInfo* Node_TypeInfoOf(const Node* node) {
  if (!node || !node->typeId) return nullptr;
  const auto& rows = rows_by_type();
  auto it = rows.find(node->typeId);
  return it == rows.end() ? nullptr : it->second;
}

const Node_TypeInfo* Node_TypeInfoByName(std::string_view text) {
  for (const Node_TypeInfo& row : NODE_TYPES) {
    if (Text_EqualFold(text, row.name)) return &row;
    for (std::string_view keyword : row.keywords) {
      if (Text_EqualFold(text, keyword)) return &row;
    }
  }
  return nullptr;
}

Node* Node_CreateByTypeName(Scene* scene, std::string_view typeName, Node* parent) {
  if (!scene || !scene->manager) return nullptr;
  if (!parent) parent = scene->rootNode;
  const Node_TypeInfo* row = Node_TypeInfoByName(typeName);
  Node* node = nullptr;
  if (!row) {
    // Not an error: an unknown kind is a plain node, without a message.
    node = CreateNode<Node>(scene->manager);
    if (!node) return nullptr;
  } else {
    node = row->factory(scene, parent);
    if (!node) return nullptr;
    if (!node->typeId || node->typeId != row->typeId) node->typeId = row->typeId;
  }
  if (node->inTree) {
    // The factory placed it itself, possibly under the root.
    if (node->parent != parent) {
      if (node->parent) RemoveChild(node->parent, node);
      if (parent && parent != node) AddChild(scene->manager, parent, node);
    }
  } else {
    SceneAddNode(scene, node, parent);
  }
  Node* root = scene->rootNode;
  if (root && root->gameContext && !node->gameContext) node->gameContext = root->gameContext;
  return node;
}

std::string_view Node_KindName(const Node* node) {
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  return row ? row->name : "Node";
}
