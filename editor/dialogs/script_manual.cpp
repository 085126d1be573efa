#include "editor/dialogs/script_manual.h"

#include "engine/lua54/script_api.h"

namespace {

constexpr std::string_view SCRIPT_MANUAL = R"MD(# Lua 5.4 Scripting Subsystem

Game logic is written in Lua 5.4. A script is a file in the project (usually under `scripts/`) that returns a class table; the engine makes one instance of it for every node the script is attached to and calls its methods as the game runs.

## Table of Contents

- Architecture & Lifecycle
- Script Format & Exported Properties
- Properties as fields
- Global scripts
- Vectors
- Completion of project names
- Events
- Input actions
- Simulate and Lua state
- Debugging
- Hot Reload
- Editing Scripts in the Editor
- Language Server (LSP) & EmmyLua Support
- Engine Lua API Reference
- Release Packaging & Virtual File System (VFS)
- Demo Game Integration

## Architecture & Lifecycle

Every game has one Lua state owned by its script manager. Attaching a script to a node loads the module once (by its normalised path), creates an instance table whose metatable is the class, stores the node in `self.node` and copies the exported property values into the instance.

The engine then calls, when they exist:

- `ready()` once, after the node and its children entered the scene;
- `update(dt)` every frame, with the frame time in seconds;
- `on_destroy()` when the node leaves the game.

```lua
local Player = {}

function Player:ready()
    self.lives = 3
end

---@param dt number
function Player:update(dt)
    self.node:translate(100 * dt, 0)
end

return Player
```

## Script Format & Exported Properties

A script returns its class on its last line that begins with `return`. The optional `properties` table lists the values the Inspector shows and the scene file saves. Each row has a `type` and a `default`, and may have `min`, `max`, `label`, `group` and, for enums, `values`.

| Type | Lua value | Notes |
|---|---|---|
| `float`, `int` | number | `min` and `max` clamp the Inspector field |
| `bool` | boolean | a check box |
| `string` | string | a text field |
| `node` | node or nil | picked from the scene tree |
| `scene`, `audio` | path string | picked from the project's files |
| `enum` | string | one of `values` |
| `vector2` | `{x, y}` | two fields |

A `---` comment directly above a property row is its tooltip in the Inspector.

### Properties as fields

Exported properties are plain fields of the instance: `self.speed` reads the value the scene saved, or the default.

## Global scripts

Scripts listed as global in the project settings are loaded in project order before the first scene. Their module table is its own `self`; they receive `ready` and `update` like node scripts and stay alive across scene changes.

## Vectors

`Vec2(x, y)` makes a vector value with the fields `x` and `y`. Vectors add and subtract with `+` and `-`, scale by a number with `*`, and have the methods `dot`, `distance` and `normalized`.

## Completion of project names

The code editor completes node names, scene paths, input actions and tags of the open project inside string arguments of the engine's functions.

## Events

Nodes raise events (signals). A script method named `on_<event>` on the node's own script is called for each of its events; scene connections call a method of another node's script. From Lua, `self.node:connect(event, fn)` adds a function, `self.node:emit(event, ...)` raises an event.

```lua
function Door:on_body_entered(other)
    if other:has_tag("player") then
        self.node:emit("opened")
    end
end
```

## Input actions

Actions are named in the project settings and bound to keys, mouse buttons and gamepad buttons. `Input.is_action_pressed(name)` is true on the frame the action went down, `Input.is_action_released(name)` on the frame it went up, and `Input.get_axis(negative, positive)` combines two actions into -1..1.

## Simulate and Lua state

Simulate in Editor runs the scene's scripts in the editor's own game. The Lua console of the bottom panel evaluates lines in that state.

## Debugging

`print` and the `Log` table write to the console; errors show the script and line, and the code editor marks the line. Breakpoints set in the gutter pause a played game.

## Hot Reload

Changed script files are picked up about twice a second; live instances keep their fields and run with the new methods, and new exported properties take their defaults.

## Editing Scripts in the Editor

New Script creates a script from one of nine templates. The Signals section of the Inspector writes handler methods into scripts. Save writes the file; the project's scripts reload at once.

## Language Server (LSP) & EmmyLua Support

The editor writes type stubs of the engine API and the project into `.tovek/definitions`, so the Lua language server completes and checks engine calls. Annotate your own code with EmmyLua comments (`---@param`, `---@class`).

## Engine Lua API Reference

The engine's Lua API: the methods of nodes and the members of the global tables.

$API

## Release Packaging & Virtual File System (VFS)

An exported game reads its scripts from the package's virtual file system; `require` and the file functions see the same paths as in the editor.

## Demo Game Integration

The demo project flies a ship across the screen from `scripts/ship.lua` and moves to the second scene after two passes.
)MD";

void append_rows(std::string* out, std::span<const Lua_ApiRow> rows, std::string_view prefix) {
  for (const Lua_ApiRow& row : rows) {
    if (std::string_view(row.name).starts_with("__")) continue;
    out->append("- `").append(prefix).append(row.name).append("`\n");
  }
}

}  // namespace

const std::string& ScriptManual_Text() {
  static const std::string text = [] {
    std::string api = "### 1. Node Methods (`self.node`)\n\n";
    append_rows(&api, ScriptApi_NodeMethods(), "node:");
    int n = 2;
    for (const Lua_ApiTable& table : ScriptApi_Tables()) {
      api += "\n### " + std::to_string(n++) + ". " + table.global + " Module (`" + table.global + "`)\n\n";
      append_rows(&api, table.members, std::string(table.global) + ".");
    }
    std::string manual(SCRIPT_MANUAL);
    manual.replace(manual.find("$API"), 4, api);
    return manual;
  }();
  return text;
}
