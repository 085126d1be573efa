#pragma once
// Enum definitions of an LDtk document.

#include <cstdint>

struct LdtkJson;
struct Ldtk_Doc;

// The enum definition whose "uid" equals `uid`, searched in "defs"."enums"
// and then "defs"."externalEnums", in order; nil when there is none.
LdtkJson* Ldtk_Doc_EnumDef(const Ldtk_Doc* doc, int64_t uid);
