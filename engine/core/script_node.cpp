/*
 * Registers the script node kind: its record, based on Node and adding scriptPath, and a registry
 * row whose factory makes a new ScriptNode for the keyword "script".
 */
#include "engine/core/script_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

TOVEK_RECORD(ScriptNode, TOVEK_BASE(Node), TOVEK_FIELD(scriptPath, ""));

// --- Registry row -------------------------------------------------------------

namespace {

// The factory ignores its second Node* argument and builds the node from the scene alone.
Node* factory_script(Scene* scene, Node*) { return Kind_New<ScriptNode>(scene); }

constexpr std::string_view SCRIPT_KEYWORDS[] = {"script"};

}  // namespace

constexpr Node_KindHooks SCRIPT_NODE_KIND{
    .factory = factory_script,
    .keywords = SCRIPT_KEYWORDS,
    .scriptTypeName = "ScriptNode",
};
