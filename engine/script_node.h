#pragma once
// The script node: a plain node meant to carry a script, with nothing of its own.

#include "engine/node.h"

struct ScriptNode : Node {};
TOVEK_DECLARE_TYPE(ScriptNode);
