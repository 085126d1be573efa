#pragma once
// The nine templates of new game scripts. A template text holds "$CLASS$"
// (the script's class name) and "$NAME$" (its name); Editor_NewScript fills
// them in.

#include <cstddef>
#include <span>
#include <string_view>

struct Script_Template {
  std::string_view id;
  std::string_view label;
  std::string_view description;
  std::string_view text;
  std::span<const std::string_view> kinds;  // node kinds (NODE_TYPES names) it is made for
};

inline constexpr size_t SCRIPT_TEMPLATE_COUNT = 9;
extern const Script_Template script_templates[SCRIPT_TEMPLATE_COUNT];

// The index of the template with that id; -1 when none has it.
int ScriptTemplate_Find(std::string_view id);
// Whether the template is made for the node kind.
bool ScriptTemplate_MadeFor(const Script_Template& t, std::string_view kind);
// The first template made for the kind; 0 ("empty") when none is.
int ScriptTemplate_DefaultFor(std::string_view kind);
