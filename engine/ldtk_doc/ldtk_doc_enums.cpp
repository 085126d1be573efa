#include "engine/ldtk_doc/ldtk_doc_enums.h"

#include "engine/ldtk_doc/ldtk_doc.h"

LdtkJson* Ldtk_Doc_EnumDef(const Ldtk_Doc* doc, int64_t uid) {
  const LdtkJson* defs = LdtkJson_Get(doc->root, "defs");
  for (const char* key : {"enums", "externalEnums"}) {
    for (LdtkJson* def : LdtkJson_Arr(defs, key)) {
      const LdtkJson* id = LdtkJson_Get(def, "uid");
      if (id && id->kind == LdtkJson_Kind::Number && ldtk_int(def, "uid", 0) == uid) return def;
    }
  }
  return nullptr;
}
