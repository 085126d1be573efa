#include <cctype>
#include <cstdlib>
#include <string>

#include "engine/ldtk/ldtk_project.h"

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace((unsigned char)text.front())) text.remove_prefix(1);
  while (!text.empty() && std::isspace((unsigned char)text.back())) text.remove_suffix(1);
  return text;
}

// A signed integer with an optional base prefix ("0x", a leading 0), the
// whole piece taken.
bool parse_value(std::string_view piece, int64_t* out) {
  std::string text(trim(piece));
  if (text.empty()) return false;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 0);
  if (end != text.c_str() + text.size()) return false;
  *out = value;
  return true;
}

}  // namespace

LdtkCollisionRule LdtkLevelNode_CollisionRule(LdtkLevelNode* node, std::string_view layer, int64_t value) {
  LdtkCollisionRule none{layer, value, LdtkCollisionType::None, 0, 0};
  if (!node || value == 0) return none;
  if (!node->collisionRules.empty()) {
    for (const LdtkCollisionRule& rule : node->collisionRules) {
      if (rule.layer == layer && rule.value == value) return rule;
    }
    return none;
  }
  if (layer != node->collisionLayer) return none;
  std::string_view values = node->solidValues.empty() ? std::string_view("1") : node->solidValues;
  while (true) {
    size_t comma = values.find(',');
    int64_t parsed = 0;
    if (parse_value(values.substr(0, comma), &parsed) && parsed == value) {
      return LdtkCollisionRule{layer, value, LdtkCollisionType::Solid, 0.5f, 0.2f};
    }
    if (comma == std::string_view::npos) return none;
    values.remove_prefix(comma + 1);
  }
}
