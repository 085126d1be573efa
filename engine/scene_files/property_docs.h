#pragma once
// One-sentence help texts of the properties the inspector shows (its help
// pane and tooltips, and the editor's --dump-docs listing).
//
// PROPERTY_DOCS is keyed by the declaring record's name and the field name
// ("CameraNode.isCurrent", "ParticleEmitter.amount", "Node.position");
// PROPERTY_DOCS_SHARED by a bare field name, for fields that many kinds share
// with the same meaning ("tint", "value"). No key is in both tables.

#include <cstddef>
#include <string_view>

#include "engine/scene_files/node_property.h"

struct Property_DocRow {
  std::string_view key;
  std::string_view text;
};

inline constexpr size_t PROPERTY_DOCS_COUNT = 444;
inline constexpr size_t PROPERTY_DOCS_SHARED_COUNT = 36;
extern const Property_DocRow PROPERTY_DOCS[PROPERTY_DOCS_COUNT];
extern const Property_DocRow PROPERTY_DOCS_SHARED[PROPERTY_DOCS_SHARED_COUNT];

// The help text of a property: the row of its owner type and short name (the
// part of the name after the last "."), else the shared row of the short
// name, else the empty text. The text is a constant of the table.
std::string_view Property_Doc(const Node_Property& prop);
