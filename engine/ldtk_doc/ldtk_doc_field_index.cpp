/*
 * Keeps, per document, a cache from each field definition's uid to the sites of its instances,
 * stamped with the tree's root pointer, change counter and level count. Both look-ups create the
 * index on demand and rebuild it whenever the stamp no longer matches the document. When it
 * rebuilds, the visiting look-up reports sites during that same walk, so the tree is walked once.
 * `ldtk_field_index_keep` moves the stamp on after a values-only edit, and
 * `ldtk_field_index_forget` drops one definition's entry without touching the stamp. A global
 * reference flag forces a rebuild on every look-up.
 */
#include "engine/ldtk_doc/ldtk_doc_field_index.h"

#include <absl/container/flat_hash_map.h>

#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_def_objects.h"

// The first three fields are the stamp that `field_index_matches` compares against the document;
// `byDef` keeps each definition's sites in walk order.
struct Ldtk_FieldIndex {
  const LdtkJson* root = nullptr;
  int64_t changes = -1;
  size_t levels = 0;
  absl::flat_hash_map<int64_t, std::vector<Ldtk_FieldSite>> byDef;
};

void Ldtk_FieldIndexFree::operator()(Ldtk_FieldIndex* index) const { delete index; }

namespace {

bool field_index_reference_mode = false;

// All three parts of the stamp must agree: a new tree, any mark, or a level added or removed makes
// the index stale.
bool field_index_matches(const Ldtk_Doc* doc) {
  const Ldtk_FieldIndex* index = doc->fieldIndex.get();
  return index && index->root == doc->root && index->changes == doc->changes && index->levels == doc->levels.size();
}

// One walk over every list of field instances, in the order the operations
// visit them; `visit` (when given) sees each instance of `want` as the walk
// meets it.
void field_index_build(const Ldtk_Doc* doc, Ldtk_FieldIndex* index, int64_t want = -1,
                       Ldtk_FieldSiteVisit visit = nullptr, void* user = nullptr) {
  index->byDef.clear();
  // `last` caches the vector of the previous instance's uid, so a run of instances with the same
  // defUid costs one hash look-up. A new key may rehash the map, but `last` is then pointed at
  // that new key's vector, so it never outlives a rehash.
  int64_t lastUid = -1;
  std::vector<Ldtk_FieldSite>* last = nullptr;
  auto take = [&](LdtkJson* owner, int32_t level, Ldtk_FieldSiteKind kind) {
    for (LdtkJson* field : LdtkJson_Arr(owner, "fieldInstances")) {
      if (field->kind != LdtkJson_Kind::Object) continue;
      const int64_t uid = ldtk_uid_of(field, "defUid");  // -1 also for a missing one
      // `!last` covers the first instance, whose uid may equal the starting `lastUid` of -1.
      if (uid != lastUid || !last) {
        last = &index->byDef[uid];
        lastUid = uid;
      }
      const Ldtk_FieldSite site{field, owner, level, kind};
      last->push_back(site);
      // The visit comes after the push, so the callback sees the site already indexed; the
      // const_cast gives the callback the writable document it expects.
      if (visit && uid == want) visit(const_cast<Ldtk_Doc*>(doc), site, user);
    }
  };
  for (size_t l = 0; l < doc->levels.size(); ++l) {
    const Ldtk_DocLevel& level = doc->levels[l];
    take(level.level, (int32_t)l, Ldtk_FieldSiteKind::Level);
    // The level file's list is walked only when it is a separate object, so a shared object is not
    // indexed twice.
    if (level.data != level.level) take(level.data, (int32_t)l, Ldtk_FieldSiteKind::LevelFile);
    for (const Ldtk_DocLayer& layer : level.layers) {
      for (LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
        if (entity->kind == LdtkJson_Kind::Object) take(entity, (int32_t)l, Ldtk_FieldSiteKind::Entity);
      }
    }
  }
  // The lists keep their order: a map of vectors only moves the vectors.
  index->root = doc->root;
  // The stamp is written after the walk, so a walk that is cut short leaves an index that does not
  // match.
  index->changes = doc->changes;
  index->levels = doc->levels.size();
}

}  // namespace

std::span<const Ldtk_FieldSite> ldtk_field_sites(const Ldtk_Doc* doc, int64_t defUid) {
  if (!doc->fieldIndex) doc->fieldIndex.reset(new Ldtk_FieldIndex);
  Ldtk_FieldIndex* index = doc->fieldIndex.get();
  // Reference mode rebuilds on every call, so tests can compare it against the cached path.
  if (field_index_reference_mode || !field_index_matches(doc)) field_index_build(doc, index);
  const auto found = index->byDef.find(defUid);
  // A uid with no instances gives an empty span.
  if (found == index->byDef.end()) return {};
  return found->second;
}

void ldtk_each_field_site(Ldtk_Doc* doc, int64_t defUid, Ldtk_FieldSiteVisit visit, void* user) {
  if (!doc->fieldIndex) doc->fieldIndex.reset(new Ldtk_FieldIndex);
  Ldtk_FieldIndex* index = doc->fieldIndex.get();
  if (field_index_reference_mode || !field_index_matches(doc)) {
    // The rebuilding walk has already called `visit` for each matching site, so walking the list
    // again would visit every site twice.
    field_index_build(doc, index, defUid, visit, user);
    return;
  }
  const auto found = index->byDef.find(defUid);
  if (found == index->byDef.end()) return;
  for (const Ldtk_FieldSite& site : found->second) visit(doc, site, user);
}

void ldtk_field_index_keep(Ldtk_Doc* doc, int64_t changesBefore) {
  Ldtk_FieldIndex* index = doc->fieldIndex.get();
  // Only an index that matched the tree at `changesBefore` is carried forward; a stale one stays
  // stale, since its lists may not match the tree.
  if (!index || index->root != doc->root || index->levels != doc->levels.size() || index->changes != changesBefore) return;
  index->changes = doc->changes;
}

void ldtk_field_index_forget(Ldtk_Doc* doc, int64_t defUid) {
  // The stamp is left alone here; the caller's later keep is what makes the trimmed index current
  // again.
  if (Ldtk_FieldIndex* index = doc->fieldIndex.get()) index->byDef.erase(defUid);
}

bool ldtk_field_index_current(const Ldtk_Doc* doc) { return field_index_matches(doc); }

void ldtk_field_index_set_reference(bool on) { field_index_reference_mode = on; }

bool ldtk_field_index_reference() { return field_index_reference_mode; }
