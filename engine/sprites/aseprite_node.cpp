#include "engine/sprites/aseprite_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

TOVEK_RECORD(AsepriteNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(file, R"(gui:"true")"),
             TOVEK_FIELD(animation, R"(gui:"true")"),
             TOVEK_FIELD(autoplay, R"(gui:"true")"),
             TOVEK_FIELD(loop, R"(gui:"true")"),
             TOVEK_FIELD(speed, R"(gui:"true" min:"0" max:"5")"),
             TOVEK_FIELD(frame, R"(gui:"true" min:"0")"),
             TOVEK_FIELD(hideLayers, R"(gui:"true")"),
             TOVEK_FIELD(showLayers, R"(gui:"true")"),
             TOVEK_FIELD(pivotSlice, R"(gui:"true")"),
             TOVEK_FIELD(tint, R"(gui:"true")"),
             TOVEK_FIELD(res, ""),
             TOVEK_FIELD(loadedPath, ""),
             TOVEK_FIELD(tag, ""),
             TOVEK_FIELD(playing, ""),
             TOVEK_FIELD(elapsed, ""),
             TOVEK_FIELD(dir, ""),
             TOVEK_FIELD(passes, ""),
             TOVEK_FIELD(onFinished, ""),
             TOVEK_FIELD(onLooped, ""),
             TOVEK_FIELD(onFrame, ""));

void ase_resource_free(Ase_Resource* res) {
  // The document and its frame sheets are released by the Aseprite reader
  // once it exists; the record itself is plain heap memory.
  delete res;
}

void Ase_ReleaseResource(Ase_Resource* res) {
  if (!res) return;
  --res->refs;
  if (res->refs > 0) return;
  if (res->owner) {
    auto it = res->owner->resources.find(res->path);
    if (it != res->owner->resources.end() && it->second == res) res->owner->resources.erase(it);
  }
  ase_resource_free(res);
}

namespace {

// Index of the document's first tag of that name, -1 for none. The document's
// tags come with the Aseprite reader; until then no tag is known.
int64_t ase_find_tag(Ase_Resource*, std::string_view) { return -1; }

}  // namespace

bool ase_ensure(AsepriteNode* node) {
  if (!node) return false;
  if (node->file == node->loadedPath && node->res) return true;
  if (node->file == node->loadedPath && node->file.empty()) return false;
  if (node->res) {
    Ase_ReleaseResource(node->res);
    node->res = nullptr;
  }
  node->loadedPath = Node_CopyString(node, node->file);
  // Loading the file through the game's resource manager comes with the
  // Aseprite resource layer; until then nothing loads.
  return false;
}

void AsepriteNode_Play(AsepriteNode* node, std::string_view name) {
  if (!node) return;
  if (name != node->animation) node->animation = Node_CopyString(node, name);
  if (!ase_ensure(node)) return;
  int64_t tag = name.empty() ? -1 : ase_find_tag(node->res, name);
  int64_t startFrame = 0;
  node->tag = tag;
  node->dir = 1;
  if (startFrame != node->frame) {
    node->frame = startFrame;
    Notify(&node->onFrame, node, EventValue{startFrame}, node->gameContext);
  }
  node->elapsed = 0;
  node->passes = 0;
  node->playing = true;
}

// Stepping through the tag's frames comes with the Aseprite subsystem.
void AsepriteNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the Aseprite subsystem.
void AsepriteNode_Render(Node*, GameContext*) {}

void AsepriteNode_Ready(Node* node, GameContext*) {
  auto* ase = static_cast<AsepriteNode*>(node);
  ase_ensure(ase);
  if (ase->autoplay) AsepriteNode_Play(ase, ase->animation);
}

void AsepriteNode_Destroy(Node* node, GameContext*) {
  auto* ase = static_cast<AsepriteNode*>(node);
  if (ase->res) Ase_ReleaseResource(ase->res);
  ase->res = nullptr;
  ase->loadedPath = {};  // its text goes with the node's arena
  DestroySubject(&ase->onFinished);
  DestroySubject(&ase->onLooped);
  DestroySubject(&ase->onFrame);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_aseprite(Scene* scene, Node* parent) {
  auto* node = Kind_New<AsepriteNode>(scene, "Aseprite");
  if (!node) return nullptr;
  node->autoplay = true;
  node->loop = true;
  node->speed = 1;
  node->tag = -1;
  node->tint = KIND_WHITE;
  node->dir = 1;
  node->update = AsepriteNode_Update;
  node->render = AsepriteNode_Render;
  node->ready = AsepriteNode_Ready;
  node->onDestroy = AsepriteNode_Destroy;
  EventSubject_Init(&node->onFinished, node, "animation_finished");
  EventSubject_Init(&node->onLooped, node, "animation_looped");
  EventSubject_Init(&node->onFrame, node, "frame_changed");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"aseprite", "ase"};

}  // namespace

constexpr Node_KindHooks ASEPRITE_NODE_KIND{
    .factory = factory_aseprite,
    .keywords = KIND_KEYWORDS,
    .hasPivot = true,
    .scriptTypeName = "AsepriteNode",
};
