#include "editor/level/level_fields.h"

#include "editor/level/level_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_field_values.h"

std::string field_error(const Ldtk_Doc* doc, const LdtkJson* def, const LdtkJson* field, int64_t index,
                        const LdtkJson* entity) {
  if (!doc || !def || !field) return {};
  const Ldtk_FieldText value = Ldtk_Doc_FieldText(doc, field, index);
  const Ldtk_FieldKind kind = Ldtk_FieldKindOf(def);
  if (value.null) {
    const bool optional = ldtk_bool(def, "canBeNull", false) || ldtk_bool(def, "isArray", false) ||
                          kind == Ldtk_FieldKind::Point || kind == Ldtk_FieldKind::Path ||
                          kind == Ldtk_FieldKind::EntityRef || kind == Ldtk_FieldKind::Tile;
    return optional ? std::string() : std::string("required");
  }
  switch (kind) {
    case Ldtk_FieldKind::String:
      if (!Ldtk_FieldRegexMatch(def, value.text)) return "doesn't match the regex";
      break;
    case Ldtk_FieldKind::Path:
      if (!Ldtk_FieldPathAccepted(def, value.text)) return "not an accepted file type";
      break;
    case Ldtk_FieldKind::EntityRef: {
      const Ldtk_EntityFound target = Ldtk_Doc_FindEntity(doc, value.text);
      if (!target.found) return "lost reference";
      if (entity) {
        const Ldtk_RefCheck check =
            Ldtk_Doc_RefAllowed(doc, def, entity, GlobalLevel.level, target.entity, target.level);
        if (!check.allowed) return std::string(check.reason);
      }
      break;
    }
    default:
      break;
  }
  return {};
}
