/*
 * Writes the simplified export: one folder per level, named after the level identifier, inside
 * "simplified" in the project's external folder. Each folder holds a "data.json" level description
 * and one CSV file per IntGrid layer. Ldtk_Doc_ExportSimplified drives the export. It builds each
 * level's JSON with Ldtk_Doc_SimplifiedJson in an arena made for that level alone, writes it, then
 * destroys the arena. Level and layer names that fail ldtk_export_name_ok are reported and not
 * written.
 */
#include <filesystem>
#include <string>

#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_export.h"
#include "engine/ldtk_doc/ldtk_doc_export_simplified.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "lib/text/paths.h"

namespace {

// Adds the key and value to the object through jadd, in the given allocator.
void jkv(LdtkJson* object, std::string_view key, LdtkJson* value, std::pmr::memory_resource* a) { jadd(object, key, value, a); }

// Maps each "fieldInstances" entry's "__identifier" to a copy of its "__value", or to a null node
// when "__value" is missing, keeping the order of the entries.
LdtkJson* custom_fields(const LdtkJson* owner, std::pmr::memory_resource* a) {
  LdtkJson* fields = LdtkJson_New(LdtkJson_Kind::Object, a);
  for (const LdtkJson* field : LdtkJson_Arr(owner, "fieldInstances")) {
    const LdtkJson* value = LdtkJson_Get(field, "__value");
    jkv(fields, ldtk_text(field, "__identifier"), value ? LdtkJson_Clone(value, a) : LdtkJson_New(LdtkJson_Kind::Null, a), a);
  }
  return fields;
}

// Truncates toward zero; gives 0 when the array is shorter than n + 1 or the element is not a
// number, e.g. px [40, 16] with n = 1 gives 16.
int64_t nth_int(const LdtkJson* object, std::string_view key, size_t n) {
  const std::span<LdtkJson* const> list = LdtkJson_Arr(object, key);
  return n < list.size() && list[n]->kind == LdtkJson_Kind::Number ? (int64_t)list[n]->number : 0;
}

}  // namespace

LdtkJson* Ldtk_Doc_SimplifiedJson(const Ldtk_Doc* doc, int64_t level, std::pmr::memory_resource* a) {
  const Ldtk_DocLevel& lv = doc->levels[(size_t)level];
  LdtkJson* out = LdtkJson_New(LdtkJson_Kind::Object, a);
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(doc, level), size = Ldtk_Doc_LevelSize(doc, level);
  jkv(out, "identifier", jstr(ldtk_text(lv.level, "identifier"), a), a);
  jkv(out, "uniqueIdentifer", jstr(ldtk_text(lv.level, "iid"), a), a);
  jkv(out, "x", LdtkJson_NewInt(pos.x, a), a);
  jkv(out, "y", LdtkJson_NewInt(pos.y, a), a);
  jkv(out, "width", LdtkJson_NewInt(size.x, a), a);
  jkv(out, "height", LdtkJson_NewInt(size.y, a), a);
  const LdtkJson* bg = LdtkJson_Get(lv.level, "__bgColor");
  // The colour falls back to "#696A79" when "__bgColor" is absent or is not a string.
  jkv(out, "bgColor", jstr(bg && bg->kind == LdtkJson_Kind::String ? bg->text : "#696A79", a), a);
  const LdtkJson* neighbours = LdtkJson_Get(lv.level, "__neighbours");
  jkv(out, "neighbourLevels", neighbours ? LdtkJson_Clone(neighbours, a) : LdtkJson_New(LdtkJson_Kind::Array, a), a);
  // Custom fields come from lv.data, while the other level values come from lv.level.
  jkv(out, "customFields", custom_fields(lv.data, a), a);
  LdtkJson* layers = LdtkJson_New(LdtkJson_Kind::Array, a);
  // Walks the layers from last to first, so the first document layer ends the list. Only layers
  // that draw tiles are listed: Tiles, AutoLayer, and IntGrid with a tileset. Layers whose
  // definition index is out of range are skipped.
  for (size_t k = lv.layers.size(); k-- > 0;) {
    const int64_t index = lv.layers[k].defIndex;
    if (index < 0 || (size_t)index >= doc->layerDefs.size()) continue;
    const Ldtk_LayerDefCache& def = doc->layerDefs[(size_t)index];
    if (def.type == LdtkLayerType::Tiles || def.type == LdtkLayerType::AutoLayer ||
        (def.type == LdtkLayerType::IntGrid && def.tilesetDefUid >= 0)) {
      layers->items.push_back(jstr(std::string(def.identifier) + ".png", a), a);
    }
  }
  jkv(out, "layers", layers, a);
  // Groups entities by identifier: the first entity with an identifier creates its array, and
  // later ones are appended in layer order, then instance order.
  LdtkJson* entities = LdtkJson_New(LdtkJson_Kind::Object, a);
  for (const Ldtk_DocLayer& layer : lv.layers) {
    if (layer.defIndex < 0 || (size_t)layer.defIndex >= doc->layerDefs.size()) continue;
    const Ldtk_LayerDefCache& def = doc->layerDefs[(size_t)layer.defIndex];
    if (def.type != LdtkLayerType::Entities) continue;
    for (const LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
      const std::string_view id = ldtk_text(entity, "__identifier");
      LdtkJson* list = LdtkJson_Get(entities, id);
      if (!list) {
        list = LdtkJson_New(LdtkJson_Kind::Array, a);
        jkv(entities, id, list, a);
      }
      const Color c = Ldtk_ParseHexColor(ldtk_text(entity, "__smartColor", "#FFFFFF"), BLACK);
      LdtkJson* e = LdtkJson_New(LdtkJson_Kind::Object, a);
      jkv(e, "id", jstr(id, a), a);
      jkv(e, "iid", jstr(ldtk_text(entity, "iid"), a), a);
      jkv(e, "layer", jstr(def.identifier, a), a);
      jkv(e, "x", LdtkJson_NewInt(nth_int(entity, "px", 0), a), a);
      jkv(e, "y", LdtkJson_NewInt(nth_int(entity, "px", 1), a), a);
      jkv(e, "width", LdtkJson_NewInt(ldtk_int(entity, "width", 0), a), a);
      jkv(e, "height", LdtkJson_NewInt(ldtk_int(entity, "height", 0), a), a);
      // Packs the colour as one 0xRRGGBB integer, e.g. r 255, g 128, b 0 gives 255*65536 + 128*256
      // = 16744448.
      jkv(e, "color", LdtkJson_NewInt((int64_t)c.r * 65536 + c.g * 256 + c.b, a), a);
      jkv(e, "customFields", custom_fields(entity, a), a);
      list->items.push_back(e, a);
    }
  }
  jkv(out, "entities", entities, a);
  return out;
}

// Reads intGrid at y * cWid + x, so the layer must hold at least cWid * cHei values. For example,
// a 2x2 layer holding 1,0,2,3 gives "1,0,\n2,3\n".
std::string ldtk_simplified_csv(const Ldtk_DocLayer& layer) {
  std::string out;
  for (int64_t y = 0; y < layer.cHei; ++y) {
    for (int64_t x = 0; x < layer.cWid; ++x) {
      if (x) out += ',';
      out += std::to_string(layer.intGrid[(size_t)(y * layer.cWid + x)]);
    }
    if (y + 1 < layer.cHei) out += ',';
    out += '\n';
  }
  return out;
}

void Ldtk_Doc_ExportSimplified(Ldtk_Doc* doc, Ldtk_ExportResult* result) {
  const std::string folder = Path_Join(Ldtk_Doc_ExternalDir(doc), "simplified");
  // With the flag off, the old export folder is deleted (only when it carries the marker) and
  // nothing is written.
  if (!ldtk_bool(doc->root, "simplifiedExport", false)) {
    ldtk_export_remove_dir(folder);
    return;
  }
  // A false return means the path holds something that is not an export folder; the problem has
  // already been recorded.
  if (!init_dir(folder, ".json", result)) return;
  for (size_t l = 0; l < doc->levels.size(); ++l) {
    const Ldtk_DocLevel& lv = doc->levels[l];
    const std::string name(ldtk_text(lv.level, "identifier"));
    const std::string out = Path_Join(folder, name);
    // The path is built before the check so that the message can name it.
    if (!ldtk_export_name_ok(name)) {
      export_err(result, "Could not write %s", out.c_str());
      continue;
    }
    std::error_code ec;
    // ec is never read, so a failure to make the folder is not reported here.
    std::filesystem::create_directories(out, ec);
    Arena arena{};
    arena.minBlockSize = LDTK_DOC_ARENA_BLOCK;  // kept for reuse when released
    {
      // The resource lives only inside this block, so it is gone before Arena_Destroy frees the
      // tree it allocated.
      ArenaResource memory(&arena);
      ldtk_export_write(result, Path_Join(out, "data.json"),
                        LdtkJson_ToString(Ldtk_Doc_SimplifiedJson(doc, (int64_t)l, &memory), LdtkJson_Style::Full));
    }
    Arena_Destroy(&arena);
    for (const Ldtk_DocLayer& layer : lv.layers) {
      if (layer.defIndex < 0 || (size_t)layer.defIndex >= doc->layerDefs.size()) continue;
      const Ldtk_LayerDefCache& def = doc->layerDefs[(size_t)layer.defIndex];
      // Only IntGrid layers get a CSV, named after the layer identifier, which is checked like the
      // level name.
      if (def.type != LdtkLayerType::IntGrid) continue;
      const std::string file = Path_Join(out, std::string(def.identifier) + ".csv");
      if (!ldtk_export_name_ok(def.identifier)) {
        export_err(result, "Could not write %s", file.c_str());
        continue;
      }
      ldtk_export_write(result, file, ldtk_simplified_csv(layer));
    }
  }
}
