#pragma once
// The script node: a plain node meant to carry a script, with nothing of its own.

#include "engine/core/node.h"

struct ScriptNode : Node {
  std::string_view scriptPath;  // the script's path, as the scene file gives it
};
TOVEK_DECLARE_TYPE(ScriptNode);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks SCRIPT_NODE_KIND;
