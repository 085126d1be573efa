/*
 * Decides which collision an int grid value on a level node gets, and turns collision types into
 * words for the node config. When the node has explicit rules, only those rules apply; otherwise
 * values from the one collision layer that appear in the solid list are Solid.
 */
#include "engine/ldtk/ldtk_project.h"

LdtkCollisionRule LdtkLevelNode_CollisionRule(LdtkLevelNode* node, std::string_view layer, int64_t value) {
  // Value 0 always gives None, with zero friction and restitution.
  LdtkCollisionRule none{layer, value, LdtkCollisionType::None, 0, 0};
  if (!node || value == 0) return none;
  if (!node->collisionRules.empty()) {
    for (const LdtkCollisionRule& rule : node->collisionRules) {
      if (rule.layer == layer && rule.value == value) return rule;
    }
    return none;
  }
  if (layer != node->collisionLayer) return none;
  // An empty list counts as "1". For example, "1,3" with value 3 fails on "1", drops up to the
  // comma, then matches "3" and gives Solid with friction 0.5 and restitution 0.2.
  std::string_view values = node->solidValues.empty() ? std::string_view("1") : node->solidValues;
  while (true) {
    size_t comma = values.find(',');
    int64_t parsed = 0;
    if (Ldtk_ParseInteger(values.substr(0, comma), &parsed) && parsed == value) {
      return LdtkCollisionRule{layer, value, LdtkCollisionType::Solid, 0.5f, 0.2f};
    }
    if (comma == std::string_view::npos) return none;
    values.remove_prefix(comma + 1);
  }
}

const char* Ldtk_CollisionWord(LdtkCollisionType type) {
  switch (type) {
    case LdtkCollisionType::Solid: return "solid";
    case LdtkCollisionType::OneWay: return "one_way";
    case LdtkCollisionType::Trigger: return "trigger";
    default: return "none";
  }
}
