#pragma once
// The bone attachment node: follows one bone of its parent skeleton, carrying
// its children along (a weapon in a hand).

#include <string_view>

#include "engine/core/node.h"

struct Scene;

struct BoneAttachmentNode : Node {
  std::string_view bone;
  bool followRotation = false;
  bool followScale = false;
};
TOVEK_DECLARE_TYPE(BoneAttachmentNode);

// Makes an attachment that follows the bone's rotation and adds it under `parent`.
BoneAttachmentNode* BoneAttachmentNode_Create(Scene* scene, std::string_view name, Node* parent);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks BONE_ATTACHMENT_NODE_KIND;
