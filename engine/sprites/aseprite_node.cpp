/*
 * Runs a node that shows and animates an Aseprite file. ase_ensure loads the shared resource
 * whenever `file` differs from `loadedPath`. Play picks a tag, its direction and its start frame.
 * Update advances `frame` by scaled milliseconds through the tag's range, and Render draws that
 * frame's cell from a sheet filtered by layer. Update, Render, Ready and the origin-size hook all
 * call ase_ensure first, so a changed `file` is picked up on the next of those calls. Frame
 * changes go through show_frame, and the end of each pass raises "animation_looped" or
 * "animation_finished".
 */
#include "engine/sprites/aseprite_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

#include <algorithm>
#include <string>

#include "engine/core/game.h"
#include "engine/project/project_apply.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/shared_texture.h"
#include "engine/sprites/aseprite_resource.h"

// Lists the node's fields with their tags. The ten editable ones carry gui:"true", with speed kept
// to 0..5 and frame to at least 0; the runtime state after them carries an empty tag.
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

namespace {

// Index of the document's first tag of that name; -1 for none or no name.
int64_t ase_find_tag(const Ase_Document* doc, std::string_view name) {
  return name.empty() ? -1 : Ase_FindTag(doc, name);
}

// Returns 0 for a missing document or one with at most one frame, else clamps into 0..count-1.
// With 8 frames, 10 becomes 7 and -2 becomes 0.
int64_t clamp_frame(const Ase_Document* doc, int64_t frame) {
  int64_t last = doc ? doc->frames.count - 1 : 0;
  return last <= 0 ? 0 : std::clamp<int64_t>(frame, 0, last);
}

// Raises "frame_changed" only on a real change, so re-showing the current frame notifies nobody.
void show_frame(AsepriteNode* node, int64_t frame) {
  if (frame == node->frame) return;
  node->frame = frame;
  Notify(&node->onFrame, node, EventValue{frame}, node->gameContext);
}

// Needs `res` loaded. Gives an empty name while no tag, or an out-of-range tag, is playing.
std::string_view tag_name(const AsepriteNode* node) {
  const Ase_Document* doc = node->res->doc;
  return node->tag >= 0 && node->tag < doc->tags.count ? doc->tags[node->tag].name : std::string_view{};
}

}  // namespace

// Returns true at once while the loaded path still matches and a resource is held. A non-empty
// file whose load failed matches too but holds no resource, so it is tried again on every call.
bool ase_ensure(AsepriteNode* node) {
  if (!node) return false;
  if (node->file == node->loadedPath && node->res) return true;
  if (node->file == node->loadedPath && node->file.empty()) return false;
  // Gives back the old file's reference before loading the new one, so the node never holds two.
  if (node->res) {
    Ase_ReleaseResource(node->res);
    node->res = nullptr;
  }
  // Records the path before loading, so an empty or failed file is not reloaded and then released
  // again on the next call.
  if (node->loadedPath != node->file) node->loadedPath = Node_CopyString(node, node->file);
  GameContext* ctx = node->gameContext;
  if (node->file.empty() || !ctx || !ctx->game) return false;
  std::string path = Project_ResolveAssetPath(ctx, node->file);
  node->res = ResourceManager_LoadAseprite(&ctx->game->resourceManager, path);
  if (!node->res) return false;
  // Tag indices and the frame refer to the old document, so both are resolved again against the
  // new one; the frame is clamped because the new file may be shorter.
  node->tag = ase_find_tag(node->res->doc, node->animation);
  node->frame = clamp_frame(node->res->doc, node->frame);
  return true;
}

// Stores the name in `animation` before loading, so a later reload resolves the same tag.
void AsepriteNode_Play(AsepriteNode* node, std::string_view name) {
  if (!node) return;
  if (name != node->animation) node->animation = Node_CopyString(node, name);
  if (!ase_ensure(node)) return;
  const Ase_Document* doc = node->res->doc;
  int64_t tag = ase_find_tag(doc, name);
  int64_t startFrame = 0;
  node->tag = tag;
  node->dir = 1;
  // A reverse or reverse ping-pong tag starts at its last frame moving backwards. A tag over
  // frames 3..7 in reverse starts at 7 with dir -1.
  if (tag >= 0) {
    const Ase_Tag& t = doc->tags[tag];
    bool reverse = t.direction == Ase_Direction::Reverse || t.direction == Ase_Direction::Ping_Pong_Reverse;
    node->dir = reverse ? -1 : 1;
    startFrame = clamp_frame(doc, reverse ? t.to : t.from);
  }
  // The tag and direction are set before the frame change is announced, so a "frame_changed"
  // handler already sees the new tag.
  show_frame(node, startFrame);
  node->elapsed = 0;
  node->passes = 0;
  node->playing = true;
}

// `elapsed` collects scaled milliseconds, and each loop step spends one frame's duration. With dt
// 0.016 and speed 1, 16 ms are added; a 100 ms frame needs about seven calls before it advances.
void AsepriteNode_Update(Node* n, GameContext*, float dt) {
  auto* node = static_cast<AsepriteNode*>(n);
  if (!ase_ensure(node)) return;
  const Ase_Document* doc = node->res->doc;
  if (!doc) return;
  // A tag index past the document's tags is looked up again by name.
  if (node->tag >= doc->tags.count) node->tag = ase_find_tag(doc, node->animation);
  if (!node->playing || node->speed <= 0) return;
  int64_t frames = doc->frames.count;
  if (frames <= 0) return;  // nothing to step through
  node->frame = clamp_frame(doc, node->frame);
  node->elapsed += dt * 1000.0f * node->speed;
  // At most 64 frame steps per call bound the work after a very long dt. Any remaining time stays
  // in `elapsed`.
  for (int step = 0; step < 64; ++step) {
    // A duration below 1 ms is treated as 1, so zero-length frames still use up time.
    float d = (float)std::max<int64_t>(doc->frames[clamp_frame(doc, node->frame)].duration, 1);
    if (d > node->elapsed) break;
    node->elapsed -= d;
    int64_t from = 0, to = frames - 1, repeats = 0;
    Ase_Direction direction = Ase_Direction::Forward;
    if (node->tag >= 0) {
      const Ase_Tag& t = doc->tags[node->tag];
      from = clamp_frame(doc, t.from);
      to = clamp_frame(doc, t.to);
      direction = t.direction;
      repeats = t.repeats;
    }
    // A tag with repeats 0 plays forever when `loop` is set, else exactly once. A positive count
    // ends after that many passes whatever `loop` says.
    bool forever = repeats == 0 && node->loop;
    if (repeats == 0 && !node->loop) repeats = 1;
    int64_t next = node->frame + node->dir;
    if (from <= next && next <= to) {
      show_frame(node, next);
      // A "frame_changed" handler may stop playback; the loop then stops stepping.
      if (!node->playing) break;
      continue;
    }
    // A pass ends when the next frame leaves from..to. With repeats 2, the second time this
    // happens raises "animation_finished" and stops.
    ++node->passes;
    std::string_view name = tag_name(node);
    if (!forever && node->passes >= repeats) {
      Notify(&node->onFinished, node, EventValue{name}, node->gameContext);
      node->playing = false;
      node->elapsed = 0;
      break;
    }
    Notify(&node->onLooped, node, EventValue{name}, node->gameContext);
    switch (direction) {
      case Ase_Direction::Reverse: show_frame(node, to); break;
      // Ping-pong flips the direction and steps one frame back inside the range. With frames 0..3
      // at frame 3 moving +1, dir becomes -1 and frame 2 shows; a one-frame tag just stays.
      case Ase_Direction::Ping_Pong:
      case Ase_Direction::Ping_Pong_Reverse:
        node->dir = -node->dir;
        if (from != to) show_frame(node, std::clamp<int64_t>(node->frame + node->dir, from, to));
        break;
      default: show_frame(node, from); break;
    }
    if (!node->playing) break;
  }
}

// A slice key's pivot is relative to the key's own x, y, so both are added. Without it, a 32×16
// document with pivot (0.5, 0.5) gives (16, 8).
Vector2 AsepriteNode_Origin(AsepriteNode* node) {
  if (!node || !node->res || !node->res->doc) return {0, 0};
  const Ase_Document* doc = node->res->doc;
  const Ase_Slice* slice = node->pivotSlice.empty() ? nullptr : Ase_FindSlice(doc, node->pivotSlice);
  if (slice && slice->has_pivot) {
    if (const Ase_Slice_Key* key = Ase_SliceKeyAt(slice, node->frame))
      return {(float)(key->x + key->pivot[0]), (float)(key->y + key->pivot[1])};
  }
  return {(float)doc->width * node->pivot.x, (float)doc->height * node->pivot.y};
}

// The sheet holds frames left to right in rows of `cols` cells. With cols 4 and 16×16 frames,
// frame 5 is read from (16, 16).
void AsepriteNode_Render(Node* n, GameContext*) {
  auto* node = static_cast<AsepriteNode*>(n);
  if (!IsWindowReady() || !ase_ensure(node) || !node->res->doc) return;
  const Ase_Document* doc = node->res->doc;
  // The sheet is chosen by the hide and show lists, so different layer filters of one file use
  // separate sheets.
  Ase_Sheet* sheet = Ase_ResourceSheet(node->res, node->hideLayers, node->showLayers);
  if (!sheet) return;
  int64_t f = clamp_frame(doc, node->frame);
  Vector2 size{(float)doc->width, (float)doc->height};
  Vector2 source{(float)(f % sheet->cols) * size.x, (float)(f / sheet->cols) * size.y};
  Color tint = node->tint;
  if (tint.r == 0 && tint.g == 0 && tint.b == 0 && tint.a == 0) tint = WHITE;
  Texture_DrawScaled(sheet->texture, tint, source, size, node->globalPosition, size, node->globalScale,
                     AsepriteNode_Origin(node), node->globalRotation);
}

// Loading happens before autoplay so that Play's tag lookup has a document. Without autoplay the
// node stays still at `frame`.
void AsepriteNode_Ready(Node* node, GameContext*) {
  auto* ase = static_cast<AsepriteNode*>(node);
  ase_ensure(ase);
  if (ase->autoplay) AsepriteNode_Play(ase, ase->animation);
}

// Releases exactly the one reference ase_ensure took. Clearing `res` and `loadedPath` keeps later
// calls from using a released resource.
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

// Sets the defaults the struct leaves at zero: autoplay, looping, speed 1, no tag and forward
// direction. It also installs the callbacks and names the three events before placing the node in
// the scene.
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

// Names under which the registry can find this kind.
constexpr std::string_view ASEPRITE_KEYWORDS[] = {"aseprite", "ase"};

// The drawable size is the document's.
Vector2 origin_size(Node* node, GameContext*) {
  // Gives zero size while no file can be loaded.
  auto* ase = static_cast<AsepriteNode*>(node);
  if (!ase_ensure(ase) || !ase->res->doc) return {0, 0};
  return {(float)ase->res->doc->width, (float)ase->res->doc->height};
}

}  // namespace

// The registry row: factory, search keywords, origin size from the document, pivot support and the
// type name scripts see.
constexpr Node_KindHooks ASEPRITE_NODE_KIND{
    .factory = factory_aseprite,
    .keywords = ASEPRITE_KEYWORDS,
    .originSize = origin_size,
    .hasPivot = true,
    .scriptTypeName = "AsepriteNode",
};
