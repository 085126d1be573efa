#pragma once
// Entity instances of an LDtk document as placed objects: their rectangle,
// hit test, moves, resizes around the pivot, removal, lookup by iid, the
// cached keys that follow their position and fields ("__grid", "__worldX",
// "__worldY", "__smartColor", "__tile"), and which entities an EntityRef
// field may point at. Nothing here records undo; the caller checkpoints.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct LdtkJson;
struct Ldtk_Doc;

struct Ldtk_EntityRect {
  int64_t x = 0, y = 0, w = 16, h = 16;
  bool operator==(const Ldtk_EntityRect&) const = default;
};

// The entity's rectangle in level pixels, its pivot placed at "px".
Ldtk_EntityRect Ldtk_Doc_EntityRect(const LdtkJson* entity);
// Refreshes "__grid" and, except for linear worlds that never had them,
// "__worldX" and "__worldY".
void ldtk_entity_cached(Ldtk_Doc* doc, int64_t level, int64_t layer, LdtkJson* entity);
void Ldtk_Doc_MoveEntity(Ldtk_Doc* doc, int64_t level, int64_t layer, LdtkJson* entity, int64_t x, int64_t y);
// Sets the size (at least 1 x 1); "px" moves only when the dragged handle is
// on the pivot's side (negative: left/top, positive: right/bottom, 0: none).
void Ldtk_Doc_ResizeEntityAround(Ldtk_Doc* doc, int64_t level, int64_t layer, LdtkJson* entity, int64_t width,
                                 int64_t height, int64_t handleX, int64_t handleY);
// Removes the node from the layer's "entityInstances"; nothing when absent.
void Ldtk_Doc_RemoveEntity(Ldtk_Doc* doc, int64_t level, int64_t layer, LdtkJson* entity);
// The topmost entity under the point; hollow entities only near their
// outline. Nil when none.
LdtkJson* Ldtk_Doc_EntityAt(const Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t x, int64_t y);

struct Ldtk_EntityFound {
  bool found = false;
  int64_t level = 0, layer = 0;
  LdtkJson* entity = nullptr;
};
// The first entity with the iid in document order.
Ldtk_EntityFound Ldtk_Doc_FindEntity(const Ldtk_Doc* doc, std::string_view iid);
// Refreshes "__smartColor" and "__tile" from the definition and the fields.
void Ldtk_Doc_EntitySmart(Ldtk_Doc* doc, LdtkJson* entity);
// What Ldtk_Doc_EntitySmart reads of the definitions, read once for many
// entities: the uids of the field definitions that can change the keys (used
// for the smart colour, or shown as the entity's tile) and, for the entity
// definition met last, the keys an entity without such fields gets.
struct Ldtk_EntitySmartDefs {
  std::vector<int64_t> fieldUids;
  const void* entityDef = nullptr;
  char color[8] = {};
  const LdtkJson* tile = nullptr;
};
Ldtk_EntitySmartDefs Ldtk_Doc_EntitySmartDefs(const Ldtk_Doc* doc);
// Ldtk_Doc_EntitySmart with those definitions given (valid while the
// definitions do not change).
void Ldtk_Doc_EntitySmartWith(Ldtk_Doc* doc, LdtkJson* entity, Ldtk_EntitySmartDefs* defs);

struct Ldtk_RefCheck {
  bool allowed = true;
  std::string_view reason;  // empty when allowed
};
// Whether an EntityRef field of `source` may point at `target`.
Ldtk_RefCheck Ldtk_Doc_RefAllowed(const Ldtk_Doc* doc, const LdtkJson* fieldDef, const LdtkJson* source,
                                  int64_t sourceLevel, const LdtkJson* target, int64_t targetLevel);
