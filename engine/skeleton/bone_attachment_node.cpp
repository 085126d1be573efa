/*
 * Defines the bone attachment node kind. It declares the recorded fields marked for the GUI, and a
 * constructor that sets the follow defaults and places the node under its parent. It also provides
 * the registry row whose factory, search keywords and script type name expose the kind.
 */
#include "engine/skeleton/bone_attachment_node.h"

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

// Records bone, followRotation and followScale with gui set, alongside the base Node record.
TOVEK_RECORD(BoneAttachmentNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(bone, R"(gui:"true")"),
             TOVEK_FIELD(followRotation, R"(gui:"true")"),
             TOVEK_FIELD(followScale, R"(gui:"true")"));

// Returns null when Kind_New fails. Otherwise the bone starts empty, rotation is followed and
// scale is not.
BoneAttachmentNode* BoneAttachmentNode_Create(Scene* scene, std::string_view name, Node* parent) {
  auto* attachment = Kind_New<BoneAttachmentNode>(scene, name);
  if (!attachment) return nullptr;
  attachment->bone = {};
  attachment->followRotation = true;
  attachment->followScale = false;
  // No procedures of its own: the parent skeleton moves it.
  Kind_Place(scene, attachment, parent);
  return attachment;
}

// --- Registry row -------------------------------------------------------------

namespace {

// Every node made through the registry gets the name BoneAttachment.
Node* factory_bone_attachment(Scene* scene, Node* parent) {
  return BoneAttachmentNode_Create(scene, "BoneAttachment", parent);
}

constexpr std::string_view BONE_ATTACHMENT_KEYWORDS[] = {"bone attachment", "attach to bone"};

}  // namespace

constexpr Node_KindHooks BONE_ATTACHMENT_NODE_KIND{
    .factory = factory_bone_attachment,
    .keywords = BONE_ATTACHMENT_KEYWORDS,
    .scriptTypeName = "BoneAttachmentNode",
};
