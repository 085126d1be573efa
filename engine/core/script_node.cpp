#include "engine/core/script_node.h"

TOVEK_RECORD(ScriptNode, TOVEK_BASE(Node), TOVEK_FIELD(scriptPath, ""));
