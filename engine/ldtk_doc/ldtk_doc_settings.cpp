/*
 * Applies two project settings to an open document: moving levels between the project file and
 * separate level files, and switching the identifier style. Switching to separate files splits
 * each level node into a project entry plus a tree of its own, and switching back merges them. The
 * style change rewrites every identifier and calls the document's own rename functions so
 * references stay consistent, then refreshes definitions and the table of contents and marks all
 * levels dirty.
 */
#include "engine/ldtk_doc/ldtk_doc_settings.h"

#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entity_defs.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_project.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_json.h"

namespace {

LdtkJson* null_node(Ldtk_Doc* doc) { return LdtkJson_New(LdtkJson_Kind::Null, &doc->allocator); }

// Splits level `index` into a project entry with null "layerInstances" and a separate tree that
// `external` and `data` then both point to.
void to_external(Ldtk_Doc* doc, int64_t index) {
  std::pmr::memory_resource* a = &doc->allocator;
  Ldtk_DocLevel& level = doc->levels[(size_t)index];
  LdtkJson* layers = LdtkJson_Get(level.level, "layerInstances");
  if (!layers || layers->kind != LdtkJson_Kind::Array) layers = LdtkJson_New(LdtkJson_Kind::Array, a);
  // The layers are nulled before the clone so that the project entry keeps null and the original
  // array is attached only to the new tree.
  LdtkJson_Set(level.level, "layerInstances", null_node(doc), a);
  LdtkJson* tree = LdtkJson_Clone(level.level, a);
  LdtkJson_Set(tree, "layerInstances", layers, a);
  // When the project has a header, a clone of it becomes the tree's first key, replacing any
  // header already there.
  if (const LdtkJson* header = LdtkJson_Get(doc->root, "__header__")) {
    LdtkJson_Remove(tree, "__header__");
    tree->keys.insert(tree->keys.begin(), LdtkJson_CopyText("__header__", a), a);
    tree->items.insert(tree->items.begin(), LdtkJson_Clone(header, a), a);
  }
  LdtkJson_Set(tree, "externalRelPath", null_node(doc), a);
  // The project entry stores the level file's relative path, and the tree stores null in that key.
  LdtkJson_SetStr(level.level, "externalRelPath", Ldtk_Doc_LevelFileRel(doc, index), a);
  level.external = tree;
  level.data = tree;
  level.dirty = true;
}

// Moves the layers and field instances of the external tree back into the project entry, then
// drops the tree.
void to_project(Ldtk_Doc* doc, int64_t index) {
  std::pmr::memory_resource* a = &doc->allocator;
  Ldtk_DocLevel& level = doc->levels[(size_t)index];
  const std::string_view rel = ldtk_text(level.level, "externalRelPath");
  // The old level file's path is queued in `staleFiles`.
  if (!rel.empty()) doc->staleFiles.emplace_back(rel);
  LdtkJson* layers = LdtkJson_Get(level.external, "layerInstances");
  if (!layers || layers->kind != LdtkJson_Kind::Array) layers = LdtkJson_New(LdtkJson_Kind::Array, a);
  LdtkJson_Set(level.level, "layerInstances", layers, a);
  LdtkJson_Set(level.level, "externalRelPath", null_node(doc), a);
  if (LdtkJson* fields = LdtkJson_Get(level.external, "fieldInstances")) LdtkJson_Set(level.level, "fieldInstances", fields, a);
  level.external = nullptr;
  level.data = level.level;
  level.dirty = true;
}

}  // namespace

void Ldtk_Doc_SetExternalLevels(Ldtk_Doc* doc, bool on) {
  // Returns early when nothing changes, so levels already in the wanted form are never converted
  // twice.
  if (!doc || doc->externalLevels == on) return;
  const LdtkJson* now = LdtkJson_Get(doc->root, "externalLevels");
  if (!now || now->kind != LdtkJson_Kind::Bool || now->boolean != on)
    LdtkJson_SetBool(doc->root, "externalLevels", on, &doc->allocator);
  doc->externalLevels = on;
  for (size_t i = 0; i < doc->levels.size(); ++i) {
    if (on && !doc->levels[i].external) to_external(doc, int64_t(i));
    if (!on && doc->levels[i].external) to_project(doc, int64_t(i));
  }
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_SetIdentifierStyle(Ldtk_Doc* doc, int style) {
  // Only styles 0 to 3 are accepted, because `style` indexes `LDTK_IDENTIFIER_STYLES`.
  if (!doc || style < 0 || style > 3) return;
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson_SetStr(doc->root, "identifierStyle", LDTK_IDENTIFIER_STYLES[style], a);
  LdtkJson* defs = LdtkJson_Get(doc->root, "defs");
  for (LdtkJson* en : LdtkJson_Arr(defs, "enums")) {
    const int64_t uid = ldtk_int(en, "uid", -1);
    LdtkJson_SetStr(en, "identifier", Ldtk_Doc_UniqueEnumName(doc, ldtk_text(en, "identifier"), uid, a), a);
    ldtk_enum_types_changed(doc, uid);
    // The value ids are copied before renaming, because renaming may rewrite the array being read.
    std::vector<std::string> ids;
    for (const LdtkJson* value : LdtkJson_Arr(en, "values")) ids.emplace_back(ldtk_text(value, "id"));
    // Each value is renamed to its own id, which lets the rename apply the new style and update
    // its users.
    for (const std::string& id : ids) Ldtk_Doc_RenameEnumValue(doc, uid, id, id);
  }
  // Uids and names are gathered first, and each layer is then renamed to its own name for the same
  // reason.
  std::vector<std::pair<int64_t, std::string>> layers;
  for (const LdtkJson* layer : LdtkJson_Arr(defs, "layers"))
    layers.emplace_back(ldtk_int(layer, "uid", -1), std::string(ldtk_text(layer, "identifier")));
  for (const auto& [uid, name] : layers) Ldtk_Doc_RenameLayerDef(doc, uid, name);
  for (LdtkJson* entity : LdtkJson_Arr(defs, "entities")) {
    LdtkJson_SetStr(entity, "identifier", Ldtk_Doc_CleanIdentifier(doc, ldtk_text(entity, "identifier"), a), a);
    Ldtk_Doc_EntityDefChanged(doc, ldtk_int(entity, "uid", -1));
  }
  for (LdtkJson* tileset : LdtkJson_Arr(defs, "tilesets"))
    LdtkJson_SetStr(tileset, "identifier", Ldtk_Doc_CleanIdentifier(doc, ldtk_text(tileset, "identifier"), a), a);
  if (Ldtk_Doc_HasFlag(doc, "MultiWorlds"))
    for (LdtkJson* world : LdtkJson_Arr(doc->root, "worlds"))
      LdtkJson_SetStr(world, "identifier", Ldtk_Doc_CleanIdentifier(doc, ldtk_text(world, "identifier"), a), a);
  for (size_t i = 0; i < doc->levels.size(); ++i) {
    LdtkJson* level = doc->levels[i].level;
    const std::string name(ldtk_text(level, "identifier"));
    const std::string_view clean = Ldtk_Doc_CleanIdentifier(doc, name, a);
    if (clean.empty() || clean == name) continue;
    // The flag is read before the rename and written back afterwards, into the external tree too,
    // so renaming cannot clear it.
    const bool autoName = ldtk_bool(level, "useAutoIdentifier", true);
    if (!Ldtk_Doc_RenameLevel(doc, int64_t(i), clean)) continue;
    LdtkJson_SetBool(doc->levels[i].level, "useAutoIdentifier", autoName, a);
    if (doc->levels[i].external) LdtkJson_SetBool(doc->levels[i].external, "useAutoIdentifier", autoName, a);
  }
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_UpdateToc(doc);
  // Every level is marked dirty because any identifier it references may have changed.
  for (Ldtk_DocLevel& level : doc->levels) level.dirty = true;
  Ldtk_Doc_Mark(doc);
}
