#pragma once
// The Aseprite node: plays the tags of a shared Aseprite file.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/sprites/ase_cache.h"
#include "engine/core/node.h"

struct Ase_Document;
struct Ase_Resource;


// Every frame of a document composed side by side for one combination of
// hidden and shown layers.
struct Ase_Sheet {
  std::string key;      // hidden list + "|" + shown list, as the node wrote them
  Texture2D texture{};  // id 0 until built
  int64_t cols = 1;     // frames per sheet row
  int64_t version = -1;  // the resource version it was built from
};

// One loaded Aseprite file, shared by every node that shows it.
struct Ase_Resource {
  std::string path;
  Ase_Document* doc = nullptr;
  int64_t refs = 0;
  int64_t version = 0;  // raised on every reload
  int64_t modTime = 0;  // file modification time, 0 when unknown
  Ase_Cache* owner = nullptr;  // the table that holds it
  std::vector<Ase_Sheet*> sheets;
};

// Frees a resource record with its sheets (textures only while a window
// exists) and its document.
void ase_resource_free(Ase_Resource* res);
// Gives back one reference; at none left the resource leaves its table and is freed.
void Ase_ReleaseResource(Ase_Resource* res);

struct AsepriteNode : Node {
  std::string_view file;       // project path of the .aseprite/.ase file
  std::string_view animation;  // tag to play; empty: the whole file
  bool autoplay = false;
  bool loop = false;
  float speed = 0;
  int64_t frame = 0;  // displayed frame
  std::string_view hideLayers;  // comma-separated layer names
  std::string_view showLayers;
  std::string_view pivotSlice;
  Color tint{};  // all four 0 means white
  Ase_Resource* res = nullptr;  // one reference held
  std::string_view loadedPath;  // `file` when `res` was loaded
  int64_t tag = 0;              // playing tag, -1 for none
  bool playing = false;
  float elapsed = 0;  // milliseconds towards the next frame
  int64_t dir = 0;    // +1 or -1
  int64_t passes = 0;
  EventSubject onFinished;  // "animation_finished": the tag name
  EventSubject onLooped;    // "animation_looped": the tag name
  EventSubject onFrame;     // "frame_changed": the new frame
};
TOVEK_DECLARE_TYPE(AsepriteNode);

// Loads (or reuses) the resource of `file` when it changed; whether one is there.
bool ase_ensure(AsepriteNode* node);
// Starts playing a tag (the whole file for an empty or unknown name).
void AsepriteNode_Play(AsepriteNode* node, std::string_view name);

void AsepriteNode_Update(Node* node, GameContext* ctx, float dt);
// The node's origin in pixels: the pivot of `pivotSlice` at the current frame
// when it has one, else the node's pivot over the document's size.
Vector2 AsepriteNode_Origin(AsepriteNode* node);
void AsepriteNode_Render(Node* node, GameContext* ctx);
// Makes sure the file is loaded, then plays `animation` when autoplay is set.
void AsepriteNode_Ready(Node* node, GameContext* ctx);
// Gives back the resource and empties the node's events.
void AsepriteNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks ASEPRITE_NODE_KIND;
