#pragma once
// Where the field instances of each field definition are: an index from a
// definition's uid to every instance with that "defUid" (in the project
// file's level objects, the level files and the entity instances), so that
// an edit of one definition goes straight to its instances instead of
// walking every entity of every level.
//
// The index is built on first use and belongs to one state of the tree: any
// edit (the document's change counter moving on) or a new tree (undo of a
// project step) makes it stale, and the next use builds it again. An
// operation that changes values only, never adding, removing or moving an
// instance, calls `ldtk_field_index_keep` with the change counter it started
// from after its own marks, so the index serves the next operation too.

#include <cstdint>
#include <span>

struct LdtkJson;
struct Ldtk_Doc;

enum class Ldtk_FieldSiteKind : uint8_t { Level = 0, LevelFile = 1, Entity = 2 };

struct Ldtk_FieldSite {
  LdtkJson* field = nullptr;  // the field instance
  LdtkJson* owner = nullptr;  // the object whose "fieldInstances" holds it
  int32_t level = 0;          // index into doc->levels
  Ldtk_FieldSiteKind kind = Ldtk_FieldSiteKind::Level;
};

struct Ldtk_FieldIndex;

// The instances of the definition, level by level in level order (the
// level's own fields, its level file's, then each layer's entities), as the
// tree is now. The span lasts until the index is built again: do not hold it
// across a call that may edit the tree's lists and then look again.
std::span<const Ldtk_FieldSite> ldtk_field_sites(const Ldtk_Doc* doc, int64_t defUid);
// Calls `visit` for each instance of the definition, in the same order: from
// the index when it matches the tree, else as the one walk that builds it
// meets them. `visit` may change an instance's values but no list.
using Ldtk_FieldSiteVisit = void (*)(Ldtk_Doc* doc, const Ldtk_FieldSite& site, void* user);
void ldtk_each_field_site(Ldtk_Doc* doc, int64_t defUid, Ldtk_FieldSiteVisit visit, void* user);
// After an operation that changed no list of field instances, entity
// instances, layers or levels: an index that matched the tree when the change
// counter was `changesBefore` (the operation's start) stays good; any other
// stays stale.
void ldtk_field_index_keep(Ldtk_Doc* doc, int64_t changesBefore);
// After removing every instance of one definition from its list: forgets
// them (the other definitions' instances stay indexed; the caller then keeps
// the index).
void ldtk_field_index_forget(Ldtk_Doc* doc, int64_t defUid);
// Whether an index is there and matches the tree (for tests).
bool ldtk_field_index_current(const Ldtk_Doc* doc);

// Reference mode for tests: every look-up walks the whole tree anew, and
// field conversions take their general path (each value made anew and each
// instance rebuilt), as they would without the index.
void ldtk_field_index_set_reference(bool on);
bool ldtk_field_index_reference();
