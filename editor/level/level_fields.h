#pragma once
// Field instances of entities and levels: validation and the editor rows of
// the entity inspector and the Level page.

#include <cstdint>
#include <string>

struct Ldtk_Doc;
struct LdtkJson;

// Why the value at `index` of the field instance is invalid; empty when it
// is valid. `entity` is the owning entity instance, or nil for level fields.
std::string field_error(const Ldtk_Doc* doc, const LdtkJson* def, const LdtkJson* field, int64_t index,
                        const LdtkJson* entity);
