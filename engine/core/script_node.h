#pragma once
// The script node: a plain node meant to carry a script, with nothing of its own.

#include "engine/core/node.h"

struct ScriptNode : Node {
  std::string_view scriptPath;  // the script's path, as the scene file gives it
};
TOVEK_DECLARE_TYPE(ScriptNode);
