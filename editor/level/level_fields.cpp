#include "editor/level/level_fields.h"

std::string field_error(const Ldtk_Doc*, const LdtkJson*, const LdtkJson*, int64_t, const LdtkJson*) { return {}; }
