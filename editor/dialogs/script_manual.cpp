/*
 * Builds the editor's scripting manual as one Markdown string. Three fixed prose pieces are
 * joined, and a reference generated from the engine's registered Lua API replaces the marker in
 * the middle piece. The reference lists node methods first, sorted into families by how their
 * names start. Then come the global tables, grouped into numbered parts, with the global functions
 * placed after the part whose first table is Save. Each function's entry is formatted from its
 * registered signature text, parsed into call forms and results, plus its doc line.
 * ScriptManual_Text does the whole build once, on its first call, and returns the same string on
 * every later call.
 */
#include "editor/dialogs/script_manual.h"

#include <string_view>
#include <vector>

#include "editor/code/lua_project_stub.h"
#include "engine/lua54/script_api.h"

namespace {

// The manual's prose, in three pieces; "$API" in the second marks where the
// reference of every function goes.
constexpr std::string_view MANUAL_OPENING = R"MD(This is the scripting manual of the editor. Pick a topic on the left or type into the search field to find every topic that mentions a word. In the code editor, F1 on a name opens this window at the card of that engine function and at the topic that speaks most about it.

# Lua 5.4 Scripting Subsystem

Game logic is written in Lua 5.4. A script is a text file of the project (usually under `scripts/`) that returns a class table. The engine makes one instance of that class for every node the script is attached to, gives it the node as `self.node`, fills in the values the scene saved for its exported properties, and calls its methods while the game runs: once when the node is ready, every frame, when the node raises an event, and when it goes away.

Scripts call into the engine through node handles (every node the scripts see is a handle with methods such as `set_position`) and through a small set of global tables: `Engine`, `Input`, `Audio`, `Camera`, `Physics`, `Scene`, `Tween`, `Pool`, `Accessibility`, `Subtitles`, `Save`, `Crash`, `Navigation`, `Locale`, `Log` and `Project`, plus the functions `tr` and `print` and the vector types `Vec2`, `Vec3` and `Vec4`.

The same Lua state runs every script of a game, so scripts can share plain Lua modules through `require`. The standard libraries of Lua 5.4 are open. Read project files with `Project.read_file` rather than `io.open`: it finds them the same way in the editor and inside an exported game's package.

A complete script:

```lua
---@class Coin : ScriptInstanceBase
local Coin = {
  properties = {
    value = { type = "int", default = 1, min = 1, max = 100, tooltip = "Points given" },
    spin = { type = "float", default = 90, label = "Spin (deg/s)" },
  },
}

function Coin:ready()
  self.node:add_tag("pickup")
end

function Coin:update(dt)
  self.node:rotate(self.spin * dt)
end

function Coin:on_body_entered(other)
  if other and other:has_tag("player") then
    Save.set("coins", Save.get("coins", 0) + self.value)
    Audio.play_sound("sounds/coin.wav")
    self.node:queue_free()
  end
end

return Coin
```

## Table of Contents

- **Architecture & Lifecycle**: one Lua state per game, instances per node, the order of the callbacks.
- **Script Format & Exported Properties**: the shape of a script file and the `properties` table the Inspector shows.
- **Properties as fields**: reading and writing node properties and exported values as plain fields.
- **Global scripts**: scripts that live for the whole game without a node.
- **Vectors**: `Vec2`, `Vec3` and `Vec4` values, their operators and methods.
- **Completion of project names**: how the code editor knows your scenes, nodes, actions and files.
- **Events**: `on_<event>` methods, `connect`, `disconnect` and `emit`.
- **Input actions**: actions, axes, rebinding, players and gamepads.
- **Simulate and Lua state**: scripts running inside the editor and the Lua console.
- **Debugging**: logs, errors, breakpoints and the crash reports.
- **Hot Reload**: changing a script while the game runs.
- **Editing Scripts in the Editor**: the code editor's help for scripts.
- **Language Server (LSP) & EmmyLua Support**: completion and checks from the language server.
- **Engine Lua API Reference**: every node method and every function of the global tables.
- **Release Packaging & Virtual File System (VFS)**: how scripts run in an exported game.
- **Demo Game Integration**: the demo project's scripts, read line by line.

## Architecture & Lifecycle

Every game has one script manager with one Lua state. The editor's own game (the one Simulate runs) has one, the player process of Play has one, and every editor plugin has a separate one of its own that game scripts never see.

### Modules and instances

A script file is loaded once per Lua state, the first time a node needs it; the loaded module is kept under its normalised project-relative path (`scripts/player.lua`). Attaching the script to a node then makes an instance: a new table whose metatable's `__index` is the module's class table, so the instance sees the class's methods and defaults while holding its own fields. The engine sets two fields on it before anything else runs:

- `self.node`, the node handle of the node the script is attached to;
- `self.properties`, the exported property values of this instance, also copied onto the instance as plain fields (`self.speed`).

Two nodes with the same script get two instances of the same class: fields written by one never show in the other, while a field written on the class table (`Player.count = 0`) is shared by all.

### The callbacks

All callbacks are optional. The engine looks them up on the instance (and so on the class) each time it calls them:

| Callback | When it runs |
|---|---|
| `ready(self)` | once, after the node is in the running scene |
| `update(self, dt)` | every frame while the node is enabled and not paused, with the frame time in seconds |
| `on_destroy(self)` | once, when the node leaves the game (destroyed, or its scene unloaded) |
| `on_<event>(self, ...)` | each time the node raises the event (see Events) |
| `on_gamepad_connected(self, id)` | a gamepad was plugged in |
| `on_gamepad_disconnected(self, id)` | a gamepad went away |

Each frame reads input first, then updates the global scripts, then the scene's nodes (a node's own behaviour and its script's `update`), steps physics (which raises the body and area events), and draws. A node created during a frame gets its `ready` before its first `update`.

### Handles

A node handle is a small userdata that refers to its node without owning it. When the node is destroyed the handle goes stale: every method on it does nothing and answers its neutral value (`false`, `0`, `nil` or an empty table), so a script that keeps a handle across frames never crashes the game. `tostring(node)` gives `Node "Name" (Kind)`, or `Node (freed)` for a stale handle.

### Errors

An error in a callback is caught by the engine: the message, with the script's path and line, goes to the log, and the game goes on with the next callback. A script that fails while it loads is not attached; the node works without it.

## Script Format & Exported Properties

A script returns its class table on its last line that begins with `return`. The editor's tools depend on this shape: the Signals section adds handler methods above that line, the state-machine panel adds callbacks there, and the New Script templates are written this way. Methods are written as `function Class:method(...) ... end`; a class written as one table constructor (`return { ready = function(self) ... end }`) works too, but the tools cannot add methods to it.

### The properties table

The field `properties` of the class lists the values the Inspector shows for each node that carries the script and that the scene file saves. Each entry is a table keyed by the property's name:

```lua
local Enemy = {
  properties = {
    speed = { type = "float", default = 80, min = 0, max = 400 },
    health = { type = "int", default = 3 },
    name = { type = "string", default = "Grunt" },
    aggressive = { type = "bool", default = true },
    tint = { type = "color", default = {1, 0.5, 0.5, 1} },
    patrol = { type = "vector2", default = {64, 0} },
    mode = { type = "enum", values = {"idle", "patrol", "chase"}, default = "patrol" },
    target = { type = "node" },
    death_sound = { type = "audio", default = "sounds/die.wav" },
    next_level = { type = "scene" },
  },
}
```

### Property types

| `type` | Lua value | Inspector |
|---|---|---|
| `float`, `number` | number | a number field; `min` and `max` bound it |
| `range` | number | a slider from `min` to `max` |
| `int`, `integer` | integer | an integer field |
| `bool`, `boolean` | boolean | a check box |
| `string` | string | a text field |
| `color` | `{r, g, b, a}` with components 0..1 | a colour picker |
| `vector2`, `vec2` | `Vec2` | two number fields |
| `enum` | string, one of `values` | a drop-down list |
| `array` | a Lua list (its elements of the type `of`, strings by default) | a list editor |
| `curve` | a list of `{t, value}` points | a curve editor; read it with `Curve.sample` |
| `gradient` | a list of `{t, r, g, b, a}` stops | a gradient editor; read it with `Gradient.sample` |
| `texture`, `audio`, `scene`, `script`, `component`, `level`, `file` | a project-relative path | a file picker filtered to that kind |
| `node` | a node handle, or nil | a picker over the scene tree; saved as a path from the script's node |

### Entry fields

- `default`: the value a new node gets; without it numbers are 0, texts are empty and booleans false.
- `min`, `max`: bounds of a number field or slider.
- `slider = true`: shows a number as a slider.
- `label`: the text the Inspector shows instead of the name.
- `group`: properties with the same group are shown under one foldable header.
- `tooltip`: the help text shown when the pointer rests on the field. A `---` comment on the line above the entry serves too.
- `values`: the choices of an `enum`.
- `of`: the element type of an `array`.

### Saved values

The scene file stores the values of each node's exported properties under the property names. When a script gains a property, nodes saved before get its default; a saved value whose property the script no longer lists does not reach the script. Renaming a property is losing one and gaining another.

## Properties as fields

Exported properties are plain fields of the instance: `self.speed` reads the value the scene saved for this node, or the default, and `self.speed = 10` changes it for this instance only. The Inspector shows the live values while a scene is simulated.

Node properties work the same way on handles. Every property the Inspector shows for a node is a field of its handle, read and written by its name:

```lua
local sprite = self.node:get_node("Sprite")
sprite.position = Vec2(10, 20)     -- a Vec2, a {x, y} table or a pair of numbers
sprite.rotation = sprite.rotation + 5
sprite.modulate = {1, 1, 1, 0.5}   -- colours are {r, g, b, a} from 0 to 1
print(sprite.name, sprite.position.x)
```

The same is possible with `node:get_property(name)` and `node:set_property(name, value)`, which also accept names that are not valid Lua identifiers and vectors given as two numbers (`node:set_property("scale", 2, 2)`). Reading an unknown name gives `nil`; writing one does nothing. Numbers are checked against the property's limits; an enumeration takes the name of one of its members.

Field access is fast: a property name resolved once for a node kind is remembered, so `node.rotation = node.rotation + 1` in `update` costs about as much as a method call.

The language server knows these fields too: the generated project types give every script whose node kind is known a typed `self.node`, so `self.node.` completes that kind's properties with their documentation.

## Global scripts

Scripts listed under Global Scripts in the project settings are loaded in their listed order before the first scene starts, and stay loaded for the whole game, across scene changes. Each gets a name: its module table becomes a Lua global of that name, visible to every script.

A global script has no node. Its `ready(self)` and `update(self, dt)` are called with its own module table as `self`: `ready` once after loading, `update` every frame before the scene's nodes update (and not while the game is paused). Use them for state that outlives a scene: scores, the music that keeps playing, a dialogue history.

```lua
-- scripts/game_state.lua, listed as the global GameState
local GameState = { score = 0, lives = 3 }

function GameState:ready()
  self.best = Save.get("best", 0)
end

function GameState:add(points)
  self.score = self.score + points
  if self.score > self.best then
    self.best = self.score
    Save.set("best", self.best)
  end
end

return GameState
```

Any script can then write `GameState:add(10)`. The generated project types declare each global with its class, so calls on it complete.

## Vectors

`Vec2`, `Vec3` and `Vec4` are small value types made in Lua. `Vec2(x, y)` makes a two-component vector (missing components are 0); its fields are `x` and `y`, also readable as `v[1]` and `v[2]`. `Vec3` adds `z` and `Vec4` adds `w`.

### Operators

- `a + b`, `a - b`: component by component.
- `a * b`, `a / b`: component by component; either side may be a number (`v * 2`, `2 * v`).
- `-a`: the vector reversed.
- `a == b`: true when every component is equal.
- `#a`: the number of components.
- `tostring(a)`: `Vec2(1, 2)`.

### Methods

| Method | Gives |
|---|---|
| `a:dot(b)` | the dot product |
| `a:length()` | the length |
| `a:length_squared()` | the length squared (cheaper, good for comparisons) |
| `a:normalized()` | the vector scaled to length 1 (the zero vector stays zero) |
| `a:distance(b)` | the distance between two points |
| `a:lerp(b, t)` | the point a fraction `t` of the way from `a` to `b` |
| `a:unpack()` | the components as separate values: `local x, y = v:unpack()` |
| `a:copy()` | a new vector with the same components |
| `a:angle()` | (`Vec2`) the direction in degrees, 0 pointing right, 90 pointing down |
| `a:rotated(degrees)` | (`Vec2`) the vector turned by an angle |

### Constants

`Vec2.ZERO`, `Vec2.ONE`, `Vec2.UP` (0, -1), `Vec2.DOWN` (0, 1), `Vec2.LEFT` (-1, 0) and `Vec2.RIGHT` (1, 0). The y axis points down, as on the screen.

### Vectors and the engine

Every engine function that takes a point accepts a `Vec2`, a `{x = .., y = ..}` table, a `{x, y}` list or two separate numbers: `node:set_position(Vec2(10, 20))`, `node:set_position({10, 20})` and `node:set_position(10, 20)` do the same. Functions that give a point back give two numbers (`local x, y = node:get_position()`), except the node field `position`, which is a `Vec2`:

```lua
local dir = (target.position - self.node.position):normalized()
self.node.position = self.node.position + dir * self.speed * dt
```

### Curves and gradients

`Curve.sample(points, t)` reads a `curve` property (a list of `{t, value}` points) at `t`, interpolating linearly between points and holding the end values outside them. `Gradient.sample(stops, t)` reads a `gradient` property the same way and gives four numbers `r, g, b, a`.

## Completion of project names

The editor writes a second annotation file beside the engine's, `project_types.lua` in `.tovek/definitions`, rebuilt half a second after the project changes. It lists the project's own names as string types, so completion inside quotes offers what the project really has:

| Type | Offered where | Comes from |
|---|---|---|
| `SceneName`, `ScenePath` | `Scene.change_scene`, `Scene.preload` | the scene files |
| `NodeName` | `node:get_node`, `Scene.find_node` | every node name of every scene and component |
| `NodeTag` | `has_tag`, `Scene.find_by_tag` | the tags used in scenes |
| `InputAction` | `Input.is_action_pressed` and its kin | Project Settings > Input |
| `ComponentPath` | `Scene.instantiate`, `Pool.take` | the component files |
| `TexturePath`, `AudioPath`, `LevelPath`, `ScriptPath` | the functions that load such files | the project's files by ending |
| `SaveKey` | `Save.get`, `Save.set` | the keys the scripts already use |
| `LocaleKey`, `Language` | `tr`, `Locale.set` | the tables under `locale/` |
| `AnimationName`, `StateMachineParam`, `StateMachineState` | the animation and state-machine methods | the nodes of the scenes |
| `CollisionLayer` | `set_collision_layer`, `set_collision_mask` | Project Settings > Physics |
| `ProjectEvent` | `connect`, `emit` | the events the scripts emit |
| `LdtkLevel`, `LdtkLayer`, `LdtkEntity`, `LdtkEnumName` | the `ldtk_` methods | the LDtk projects |

The file also gives every script a class named after its script (its first `---@class` annotation, or the local its last `return` line returns) whose `node` field has the kind of the nodes it is attached to, and typed overloads of `get_node` for the relative paths its scenes contain: `self.node:get_node("Gun")` is known to be a `TextureNode` when the scenes say so.

Every type also accepts any string: completion helps, but a name the project does not have yet is not an error.
)MD";

// Starts with a newline. MANUAL_OPENING ends with one, so once they are joined a blank line
// separates the opening's last paragraph from the Events heading, and the heading stays on a line
// of its own. ScriptManual_Text looks for the single "$API" marker in this piece, so the marker
// must stay here exactly as written.
constexpr std::string_view MANUAL_MIDDLE = R"MD(
## Events

Nodes raise events: a timer its `timeout`, an area `body_entered` and `body_exited`, a button `clicked`, an animation player `animation_finished`, and every node the six tree events `entered_tree`, `exited_tree`, `child_added`, `child_removed`, `parent_added` and `parent_removed`. Each event carries one value (a number, a text, a boolean or a node) or none. The annotation file lists every event with the kinds that raise it and the meaning of its value (the `NodeEvent` type); completion of `connect` on a node of a known kind offers that kind's own events.

### Methods named after events

The simplest way to react is a method named `on_` followed by the event's name on the node's own script. It is called with the instance and the event's value:

```lua
function Door:on_body_entered(other)
  if other and other:has_tag("player") then
    self.node:emit("opened")
  end
end

function Door:on_timeout()
  self.node:set_visible(false)
end
```

### Connections made in the editor

The Signals section of the Inspector connects an event of one node to a method of another node's script. The connection is saved in the scene and made when the scene loads; the editor writes the handler method into the target script when it is missing, as `function Class:on_<source>_<event>(value)` above the script's last `return` line, and can remove it again.

### Connections made in code

```lua
local id = self.node:get_node("Timer"):connect("timeout", function(value, source)
  print("timer", source.name, "fired")
end)
-- later
self.node:disconnect(id)
```

`node:connect(event, fn)` calls `fn(value, source)` each time the node raises the event and gives the connection's id; `node:disconnect(id)` removes it again. Connections made by a script are removed when that script's node goes away, so a destroyed listener is never called.

### Custom events

`node:emit(event, value)` raises any event on a node: its script's `on_<event>` method runs, then the scene's connections, then the Lua connections, in that order, all before `emit` returns. The value may be a boolean, a number, a text or a node handle. The events the project's scripts emit are collected into the `ProjectEvent` type, so they complete like the built-in ones; event names are plain identifiers (letters, digits and `_`).

```lua
-- player.lua
self.node:emit("health_changed", self.health)

-- hud.lua
function Hud:ready()
  local player = Scene.find_node("Player")
  player:connect("health_changed", function(hp) self.node:get_node("Bar").value = hp end)
end
```

### Order and safety

Events raised while a handler runs are delivered at once, nested. A handler that destroys the node raising the event ends the delivery: the remaining connections of the dead node are skipped. Errors inside a handler are logged with the script and line; the other handlers still run.

## Input actions

An action is a name bound to keys, mouse buttons and gamepad buttons or axes, set in Project Settings > Input (`move_left`, `jump`, `pause`). Scripts ask about actions rather than keys, so players can rebind them and gamepads work without extra code.

### Reading actions

```lua
function Player:update(dt)
  local x, y = Input.get_vector("move_left", "move_right", "move_up", "move_down")
  self.node:translate(x * self.speed * dt, y * self.speed * dt)
  if Input.is_action_pressed("jump") then self:jump() end
  if Input.is_action_down("fire") then self:fire() end
end
```

- `Input.is_action_pressed(action)`: true in the frame the action went down.
- `Input.is_action_down(action)`: true while it is held.
- `Input.is_action_released(action)`: true in the frame it went up.
- `Input.get_axis(negative, positive)`: the strength of `positive` minus that of `negative`, from -1 to 1 (analogue sticks give the values between).
- `Input.get_vector(left, right, up, down)`: a direction from four actions, never longer than 1; without names it reads `move_left`, `move_right`, `move_up` and `move_down`.

Keys and mouse buttons can also be read directly (`Input.is_key_down("SPACE")`, `Input.is_mouse_button_pressed("LEFT")`, `Input.get_mouse_position()`), which suits debugging keys better than game controls.

### Players and gamepads

Each of these functions takes an optional player number (1 to 4) as its last argument. Player 1 plays with the keyboard, the mouse and the first gamepad; players 2 to 4 with the gamepads given to them. `Input.set_player_gamepad(player, pad)` gives a player a pad, `Input.gamepads()` lists the connected pads, and `Input.player_count()` counts the players who can play. A script method `on_gamepad_connected(id)` or `on_gamepad_disconnected(id)` hears pads come and go. `Input.vibrate(low, high, seconds, player)` rumbles a player's pad.

### Rebinding

A controls menu lets the player change bindings:

```lua
function Controls:rebind(action)
  Input.listen(action, {
    device = "keyboard",
    on_done = function(result, text)
      self.status = result == "bound" and ("Bound to " .. text) or "Cancelled"
    end,
  })
end
```

`Input.listen` waits for the next key or button of the chosen device kind (Escape cancels), binds it to the action, clears it from any other action that used it (or swaps, or allows both, as the `conflicts` option says) and saves the player's bindings. `Input.binding_text(action)` gives what a menu shows ("Space / Gamepad A"), `Input.glyph(action)` the name of the button picture for the player's device, `Input.reset_bindings()` the project's defaults. The Controls Menu script template builds such a menu.

## Simulate and Lua state

Simulate in Editor (F7) runs the open scene inside the editor: its scripts get a Lua state of their own in the editor's process, `update` runs every frame, physics steps, and the viewport shows the result while the Inspector shows live values. Stopping the simulation puts the scene back as it was, including the Lua globals the scripts changed. Play, by contrast, starts the game in a separate player process, exactly as an exported game runs; the editor talks to it over a live link for the console, the debugger and the live panels.

### The Lua console

The console at the bottom of the Console tab evaluates one line of Lua at a time:

- while a scene is simulated, in the simulation's Lua state;
- while the game plays, in the game's state, through the live link;
- otherwise it says that nothing runs.

A line is tried as an expression first (`= ` in front is optional), so `Scene.get_name()` prints the scene's name and `#Scene.get_nodes()` the node count. Several results are printed separated by commas; tables print their contents. Statements work too: `Engine.set_paused(true)`, `Save.set("coins", 99)`. Up and Down step through the lines entered before.

### State across scenes

The Lua state lives as long as the game: globals and `require`d modules stay when the scene changes; node handles of the old scene go stale. Keep game-wide state in a global script or in `Save`.

## Debugging

Scripts are debugged with the log, the error marks in the code editor, and the debugger of a played game; a shipped game adds crash reports.

### Logging

`print(...)` and `Log.info(...)` write a line to the game's log (the editor's Console while the game runs from the editor); `Log.warn` and `Log.error` write warnings and errors, which the console colours and counts. Values are written as `tostring` shows them, separated by tabs.

### Errors

A runtime error in a script writes the error with the script's path and line to the log. In the code editor the line gets a red mark and the message shows when the pointer rests on it; the mark goes away when the file is saved. Errors while a script loads (syntax errors) are reported the same way and the script is not attached.

### The debugger

Click the gutter of the code editor to set a breakpoint; a breakpoint can carry a condition, written in Lua, that must be true for it to stop. When the played game reaches a breakpoint it pauses: the code editor shows the line, the Debug panel shows the call stack and the local variables of each frame, and the console evaluates in the paused frame. Continue (F8), Step Over (F10), Step Into (F11) and Step Out (Shift+F11) go on from there; Run to Here continues to the caret's line.

### Crash reports

When the game crashes, it writes a report of the crash and the last lines of its log. At the next start `Crash.pending()` lists the reports not yet dismissed, so a game can ask the player to send them, and `Crash.note(text)` adds a line of context to what a future report shows.

## Hot Reload

While a scene is simulated or the game plays from the editor, the script files are checked about twice a second. A changed file is run again and its module table is refilled in place: every instance of the script runs the new methods at once and keeps its own fields (positions, counters, timers). New exported properties appear with their defaults; instances that already have a field of that name keep it.

What hot reload does not do:

- `ready` does not run again, so state set up there stays as it was; if the change needs a fresh start, reload the scene (`Scene.reload()` in the console).
- Code at the top level of the file runs again, so top-level `local` tables are new tables; keep state that must survive on the instances or in a global script.
- A file with a syntax error is not applied: the old code keeps running and the error is logged.

## Editing Scripts in the Editor

Double-clicking a script in the Assets panel, or the script badge of a node in the scene tree, opens it in the code editor.

- **Completion and hover** come from the Lua language server (see the next chapter): engine functions, the project's names in quotes, and your own functions.
- **Parameter hints** show parameter names before the arguments of calls to engine functions and to functions of the same file: `node:set_position(x: 10, y: 20)`. Toggle them with the command Toggle Inlay Hints.
- **Colour swatches** show before colour tables (`{1, 0.5, 0, 1}`); clicking one opens a colour picker that rewrites the table.
- **F1** on a name opens this reference at the card of the engine function and at the topic that speaks most about it.
- **New Script** (in the Inspector's script field, or on a folder in the Assets panel) makes a script from a template: Empty, Platformer Character, Top-Down Character, Enemy Patrol, UI Menu, Pickup, Door / Trigger, Accessibility Menu and Controls Menu (rebinding). The dialog suggests the template that suits the selected node's kind and attaches the new script to it.
- **The Signals section** of the Inspector lists a node's events; connecting one to a method writes the handler into the target script.
- **Dropping a node** from the scene tree into a script writes a reference to it: a typed local that looks it up, or an exported `node` property.
- **Quick fixes** offer corrections for a misspelt node path, add a missing handler method, and more.
- **Find Usages** of a script lists the scenes and nodes that use it.

Saving a script (Ctrl+S) writes the file (formatted first when the setting Format on Save is on), rebuilds the project's types, and a running simulation reloads it.

## Language Server (LSP) & EmmyLua Support

The code editor runs the Lua language server in the background for completion, hover documentation, signature help, diagnostics, go to definition and rename. The editor prepares every project for it:

- `.luarc.json` at the project root sets the language version (Lua 5.4), adds `.tovek/definitions` as a library and declares the engine's global names. The editor writes this file when it is missing and keeps it up to date while it is the editor's own text; once you add a setting of your own the file is yours and is left alone.
- `.tovek/definitions/engine_api.lua` describes every engine function with its parameters, results and a one-line example, every node kind with its properties and events, and the global tables.
- `.tovek/definitions/project_types.lua` holds the project's own names (see Completion of project names) and is rebuilt half a second after the project changes; the server is told at once.
- `.tovek/definitions/editor_api.lua` describes the plugin API while the project has a `plugins` folder.

### Annotating your scripts

The server understands EmmyLua annotations in `---` comments. Annotate the class and its methods and every use of them completes and is checked:

```lua
---@class Turret : ScriptInstanceBase
---@field range number How far it sees, in pixels
local Turret = {
  properties = { range = { type = "float", default = 200 } },
}

---@param target Node
---@return boolean
function Turret:can_see(target)
  local tx, ty = target:get_global_position()
  local x, y = self.node:get_global_position()
  return Vec2(tx - x, ty - y):length() <= self.range
end

return Turret
```

Useful annotations: `---@class Name : Base`, `---@field name type`, `---@param name type`, `---@return type`, `---@type type` on a local, `---@alias Name "a"|"b"` and `---@deprecated`. Deriving a class from `ScriptInstanceBase` gives `self.node`, `self.properties` and the callback names their types.

## Engine Lua API Reference

Every function a game script can call, from the same table the engine registers them with. Parameters marked optional may be left out; a point parameter takes a `Vec2`, a `{x, y}` table or two numbers. Functions that look up something that is not there give `nil` (or `false`, `0`, an empty table) rather than raising an error.

$API
)MD";

// Begins with a newline like the middle piece. The middle piece ends with a newline after its
// marker, so this piece's first heading follows the generated reference after a blank line.
// Nothing in this piece is replaced; it is appended as it stands.
constexpr std::string_view MANUAL_CLOSING = R"MD(
## Release Packaging & Virtual File System (VFS)

An exported game does not read the project folder. Export packs the project into one package file (`.tovek`; packages of the engine's former name, `.qiv`, are still read) next to the player executable: every scene, component, script, image, sound, level and locale file, stored or compressed, with a checksum per file. The player opens the package at start and keeps it in memory; every file the game reads comes from it.

### What scripts see

Scripts do not notice the difference, because every way a script reaches a file goes through the engine's virtual file system:

- `require("ai.steering")` finds `ai/steering.lua` (dots become folders) in the package, as it would in the project folder; `require` also tries the script folders the project lists, then the standard Lua search.
- Script paths in scenes, `Scene.instantiate`, `Pool.take`, `set_texture`, `Audio.play_sound` and every other function that takes a project path read from the package.
- `Project.read_file(path)` gives a file's bytes and `Project.has_file(path)` tells whether it is there, in both settings.

What does change: the standard `io` library reads the real file system, where the project's files are not. Read project files with `Project.read_file`; write player data with `Save` (which writes to the player's save folder, the same in the editor and in a release) and not into the game's folder, which may be read-only.

### Save data

`Save` keeps one table of values per slot in memory. `Save.set(key, value)` and `Save.get(key, default)` work on it; `Save.flush()` writes it to disk in the player's save folder (the editor's Game menu opens that folder and can delete its data). Values are texts, numbers, booleans and tables of them; functions, node handles and metatables are not saved. `Save.slot(name)` switches to another slot, so several save games can live side by side.

### Checklist before exporting

- Every scene the game can reach is listed in the project's scenes (Project Settings), or `Scene.change_scene` cannot find it.
- Files loaded by a path built at run time (`"levels/" .. n .. ".json"`) are in the project folder, so they are packed.
- Nothing depends on the editor: `Project.load`, `Project.export_tovek` and the console are tools for the editor and for tools made in Lua, not for a shipped game.
- The game works with the player's bindings and accessibility settings (`Input.save_bindings`, `Accessibility.save`).

## Demo Game Integration

The demo project (`assets/demo_project`) is the smallest complete game: two scenes and two scripts. Many of the editor's own tests open it, and it is a good first read.

### The project

`project.json` names the game, its window (960 by 540), the scenes (`scenes/main.scene.json` and `scenes/second.scene.json`) and the scene to start with, `main`. The main scene holds a sky and a ship, a TextureNode carrying `scripts/ship.lua`; the second scene holds a sky and a planet carrying `scripts/spin.lua`.

### The planet

```lua
-- Turns the planet slowly.
return {
  ready = function(self)
    print("planet ready")
  end,

  update = function(self, dt)
    self.node:rotate(20 * dt)
  end,
}
```

The script returns its class as one table constructor: `ready` prints a line once, `update` turns the node by 20 degrees per second, scaled by the frame time `dt` so the speed does not depend on the frame rate.

### The ship

```lua
return {
  properties = {
    speed = { type = "float", default = 120 },
  },

  ready = function(self)
    self.time = 0
    self.passes = 0
    print("ship ready")
  end,

  update = function(self, dt)
    self.time = self.time + dt
    local x, y = self.node:get_position()
    x = x + self.speed * dt
    if x > 1380 then
      x = -100
      self.passes = self.passes + 1
      if self.passes >= 2 then
        Scene.change_scene("second", { transition = "fade", duration = 0.5 })
      end
    end
    self.node:set_position(x, 360 + math.sin(self.time * 3) * 40)
  end,
}
```

Read it line by line:

1. `properties` exports `speed`, so the Inspector shows it for the ship node and the scene can save another value; the script reads it as `self.speed`.
2. `ready` sets up the instance's own fields `time` and `passes`.
3. `update` moves the ship right by `speed` pixels per second, wraps it around to the left edge past x = 1380, and bobs it up and down with a sine wave.
4. After two passes `Scene.change_scene` moves to the scene named `second` with a half-second fade; the ship's instance goes away with the scene.

### Things to try

- Select the ship, change Speed in the Inspector and press Simulate in Editor: the new value is used at once.
- Open the second scene, simulate it, change `20 * dt` in `spin.lua` to `200 * dt` and save: hot reload turns the planet faster without restarting.
- In the console, type `Scene.find_node("Ship").position` to see the ship's position as a `Vec2`.
- Give the ship a TimerNode child, connect its `timeout` event to the ship's script through the Signals section, and fill in the handler the editor writes.
)MD";

// The families of node methods, by the start of their names, in the order
// the reference shows them; methods matching none are every node's.
struct Manual_Family {
  // prefix is compared with starts_with against a method name. The empty prefix of the first entry
  // would match every name, so the matching loop never tests it. title becomes the "####" heading
  // written above that family's methods.
  std::string_view prefix, title;
};
// The array index is the family number. manual_family returns several indices as literals (1, 3,
// 4, 13, 22), and api_reference sizes its groups by this array. Inserting or reordering entries
// therefore moves those methods under other headings unless the literals are changed with them.
// Entry 1's prefix is never matched, because event methods are picked by exact name.
constexpr Manual_Family NODE_FAMILIES[] = {
    {"", "Every node"},
    {"connect", "Events"},
    {"light_", "LightNode"},
    {"line_", "LineNode and TrailNode"},
    {"text_", "TextNode"},
    {"dialogue_", "DialogueNode"},
    {"nav_", "Navigation grids and agents"},
    {"skeleton_", "SkeletonNode"},
    {"aseprite_", "AsepriteNode"},
    {"sm_", "StateMachineNode"},
    {"ldtk_", "LdtkLevelNode and LDtk entities"},
    {"path_", "PathNode"},
    {"follow_", "PathFollowNode"},
    {"character_", "CharacterMoverNode"},
    {"area_", "AreaNode"},
    {"raycast_", "RaycastNode"},
    {"particle_", "ParticleEmitterNode"},
    {"texture_", "TextureNode"},
    {"animation_", "AnimationPlayerNode"},
    {"timer_", "TimerNode"},
    {"sound_", "SoundNode"},
    {"music_", "MusicNode"},
    {"camera_", "CameraNode"},
};

// Which family a node method belongs to (0 for every node's).
size_t manual_family(std::string_view name) {
  // The event methods go to family 1 by exact name. The prefix loop below starts at 2, so
  // "connect" is never tried as a prefix, and "disconnect" and "emit" would not start with it
  // anyway.
  if (name == "connect" || name == "disconnect" || name == "emit") return 1;
  // trail_clear does not start with "line_", so it is sent to family 3 (LineNode and TrailNode) by
  // name.
  if (name == "trail_clear") return 3;
  // These two start with "set_" and "get_" rather than "text_", so without this line they would
  // land in family 0 instead of family 4.
  if (name == "set_text" || name == "get_text") return 4;
  // These camera methods carry no "camera_" prefix. 22 is the index of the "camera_" entry, the
  // last one in NODE_FAMILIES.
  if (name == "add_trauma" || name == "make_active" || name == "is_active" || name == "snap") return 22;
  // Name starts of the body methods. Any method beginning with one of them is listed under family
  // 13, the entry titled CharacterMoverNode. "apply_" takes every method with that start, whatever
  // follows it.
  static constexpr std::string_view BODY[] = {"apply_", "get_linear", "set_linear", "get_angular", "set_angular",
                                              "get_gravity", "set_gravity", "is_fixed", "set_fixed", "is_awake",
                                              "set_awake"};
  // Checked before the prefix loop, so a body method never falls through to another family or to
  // 0.
  for (std::string_view start : BODY)
    if (name.starts_with(start)) return 13;
  // Tries the remaining prefixes in array order and takes the first that matches. For example,
  // "timer_start" stops at index 19 and "sound_play" at 20. Starting at 2 skips entry 0, whose
  // empty prefix matches everything, and entry 1, which is handled by exact name above.
  for (size_t i = 2; i < std::size(NODE_FAMILIES); ++i)
    if (name.starts_with(NODE_FAMILIES[i].prefix)) return i;
  // No rule matched, as for "set_position", so the method is listed under "Every node".
  return 0;
}

// The reference of one function: a level-5 heading with the call, its
// description, its parameters, its other forms and its results.
void append_function(std::string* out, std::string_view owner, std::string_view caller, std::string_view sep,
                     std::string_view name) {
  // Looks up the registered row for this owner and name; a null row is allowed. In that case the
  // empty string is parsed in place of a signature and no doc paragraph is written.
  const Lua_ApiSignature* row = ScriptApi_Signature(owner, name);
  // The code reads forms.front() as the main call and forms from index 1 on as further calls, so
  // it expects the parse to give at least one form. It also reads results, which may be empty.
  const Stub_Signature sig = LuaStub_ParseSignature(row ? row->signature : "");
  // Renders one call form as caller, separator, name and parameter list. Caller "node", sep ":",
  // name "set_position" and parameters x and y give "node:set_position(x, y)". For global
  // functions the caller and separator are empty, leaving just "name(...)".
  auto call = [&](const std::vector<Stub_Param>& params) {
    // The open parenthesis is added here and closed after the loop, so a form with no parameters
    // gives "name()".
    std::string text = std::string(caller) + std::string(sep) + std::string(name) + "(";
    // Walks the form's parameters in their parsed order.
    for (size_t i = 0; i < params.size(); ++i) {
      // No separator before the first parameter, and ", " before each later one.
      text += i ? ", " : "";
      // Optional parameters are wrapped in brackets: a required key followed by an optional
      // default gives "(key, [default])".
      text += params[i].optional ? "[" + params[i].name + "]" : params[i].name;
    }
    // Closes the call text; the caller of the lambda adds the surrounding backticks.
    return text + ")";
  };
  // The first form is written as a level-5 Markdown heading in backticks, followed by a blank
  // line.
  out->append("##### `").append(call(sig.forms.front())).append("`\n\n");
  // The doc paragraph appears only when the row was found; a missing row leaves the heading
  // without a description.
  if (row) out->append(row->doc).append("\n\n");
  // One bullet per parameter of the first form, with name and type. ", optional" is appended to
  // optional ones, as in "- `default`: `number`, optional".
  for (const Stub_Param& p : sig.forms.front())
    out->append("- `").append(p.name).append("`: `").append(p.type).append(p.optional ? "`, optional\n" : "`\n");
  // Forms after the first become bullets starting with "also" and their full call, built by the
  // same lambda so they read like the heading.
  for (size_t i = 1; i < sig.forms.size(); ++i) out->append("- also `").append(call(sig.forms[i])).append("`\n");
  // Each result becomes a bullet with its type, for example "- returns `number` (x)" when the
  // signature names it x.
  for (const Stub_Result& r : sig.results) {
    out->append("- returns `").append(r.type).append("`");
    // Unnamed results get only their type, with no parentheses.
    if (!r.name.empty()) out->append(" (").append(r.name).append(")");
    out->append("\n");
  }
  // A blank line closes the bullet list only when at least one bullet was written. Without
  // bullets, the heading or the doc paragraph already ends in a blank line, so the next heading
  // stays separated without a doubled gap.
  if (!sig.forms.front().empty() || sig.forms.size() > 1 || !sig.results.empty()) out->append("\n");
}

// Writes every member of one global table in registration order. Owner and caller are both the
// table's global name and the separator is ".", so headings read like "Save.get(...)".
void append_table(std::string* out, const Lua_ApiTable& table) {
  for (const Lua_ApiRow& row : table.members) append_function(out, table.global, table.global, ".", row.name);
}

// Finds a registered table by its global name with a linear search over ScriptApi_Tables().
const Lua_ApiTable* table_named(std::string_view global) {
  // The first table whose global matches wins, so if two tables shared a name only the first would
  // be shown.
  for (const Lua_ApiTable& table : ScriptApi_Tables())
    if (global == table.global) return &table;
  // No table has that name; api_reference takes nullptr as "leave this table out".
  return nullptr;
}

// The global tables the reference groups under each of its parts, the part's
// own table first.
struct Manual_Part {
  // Text written after "### " as the part's heading, numbering included.
  std::string_view title;
  // Global names of the tables the part lists, in output order. The first one also decides where
  // the global functions go (see api_reference).
  std::vector<std::string_view> tables;
  // One paragraph written under the part's heading, before any of its tables.
  std::string_view intro;
};

// Generates the text that replaces "$API": part 1 for node methods, then parts 2 to 9 from PARTS,
// each followed by the entries of its tables.
std::string api_reference() {
  // Level 3 puts the parts under the manual's "## Engine Lua API Reference" chapter. Families and
  // tables use level 4 and single functions use level 5.
  std::string out = "### 1. Node Methods (`self.node`)\n\n";
  // This sentence about calls on other node kinds is fixed text, not derived from the API rows.
  out +=
      "Methods every node handle has. A method meant for one kind of node does nothing (and answers its neutral "
      "value) on a node of another kind, so `node:timer_start()` on a plain node is harmless.\n\n";
  // One list of method names per family, indexed like NODE_FAMILIES. The output therefore follows
  // the array's order rather than the registration order, while within a family the registration
  // order is kept.
  std::vector<std::vector<std::string_view>> families(std::size(NODE_FAMILIES));
  // Names beginning with two underscores are left out of the reference; every other method is
  // added to the list of its family.
  for (const Lua_ApiRow& row : ScriptApi_NodeMethods())
    if (!std::string_view(row.name).starts_with("__")) families[manual_family(row.name)].push_back(row.name);
  // Walks the families in array order, so "Every node" comes first and CameraNode last.
  for (size_t i = 0; i < families.size(); ++i) {
    // A family that received no method gets no heading at all.
    if (families[i].empty()) continue;
    // Level-4 family heading, using the title from NODE_FAMILIES at the same index.
    out.append("#### ").append(NODE_FAMILIES[i].title).append("\n\n");
    // Node methods use owner "Node" for the signature lookup and "node" with ":" for display, so a
    // heading reads like "node:timer_start()".
    for (std::string_view name : families[i]) append_function(&out, "Node", "node", ":", name);
  }
  // Each part's heading, the global tables it lists and its intro paragraph. The order of this
  // array is the order of the output.
  const Manual_Part PARTS[] = {
      {"2. Engine Module (`Engine`)", {"Engine", "Log", "Crash"},
       "The running game: time, window, pause and quitting; the log; crash reports."},
      {"3. Scene Module (`Scene`)", {"Scene", "Pool", "Tween"},
       "The current scene and its nodes, scene changes, node pools and tweens."},
      {"4. Input Module (`Input`)", {"Input", "Accessibility"},
       "Actions, keys, the mouse, gamepads, rebinding and the player's accessibility settings."},
      {"5. Audio Module (`Audio`)", {"Audio", "Subtitles"}, "Sounds, music, the mixer's buses and subtitles."},
      {"6. Camera Module (`Camera`)", {"Camera"}, "The scene's camera: following, zoom, shake and limits."},
      {"7. Physics Module (`Physics`)", {"Physics", "Navigation"}, "Gravity, ray casts, collision layers and paths."},
      {"8. Save Module (`Save`)", {"Save", "Locale"},
       "The player's saved data, and the language of the game's texts (with the global function `tr`)."},
      {"9. Project Module (`Project`)", {"Project"}, "Project files and packages."},
  };
  for (const Manual_Part& part : PARTS) {
    // The heading and intro are written before any table is checked. A part whose tables are all
    // unregistered therefore still shows its heading and paragraph.
    out.append("### ").append(part.title).append("\n\n").append(part.intro).append("\n\n");
    // Tables come out in the listed order, the part's own table first.
    for (std::string_view global : part.tables) {
      const Lua_ApiTable* table = table_named(global);
      // A name with no registered table is skipped silently, and the rest of the part is still
      // written.
      if (!table) continue;
      // Level-4 heading with the table's global name in backticks; its functions follow.
      out.append("#### `").append(global).append("`\n\n");
      append_table(&out, *table);
    }
    // The global functions (such as `tr`, named in that part's intro) go at the end of the part
    // whose first table is Save. Renaming or reordering that entry moves or drops this section.
    if (part.tables.front() == "Save") {
      // The heading is written even if no global function is registered.
      out += "#### Global functions\n\n";
      // Owner "_G" is only the lookup key. Caller and separator are empty, so the headings are
      // plain "name(...)" calls.
      for (const Lua_ApiRow& row : ScriptApi_GlobalFunctions()) append_function(&out, "_G", "", "", row.name);
    }
  }
  return out;
}

}  // namespace

// Returns the whole manual. The reference is generated only on the first call, and the same string
// object is returned afterwards, so callers may keep the reference for the rest of the program.
const std::string& ScriptManual_Text() {
  // A function-local static initialised by an immediately invoked lambda. C++ guarantees it runs
  // once, even when the first calls arrive from several threads at the same time.
  static const std::string text = [] {
    // Built in a local and returned by value from the lambda into the static.
    std::string manual;
    // Joined in order. Each later piece begins with a newline, so its first heading stays on a
    // line of its own after a blank line.
    manual.append(MANUAL_OPENING).append(MANUAL_MIDDLE).append(MANUAL_CLOSING);
    // Replaces the first "$API" (four characters) with the generated reference. Only the first
    // occurrence is replaced, so the marker must appear once and not earlier, in the opening. If
    // it were missing, find would return npos and replace would throw std::out_of_range.
    manual.replace(manual.find("$API"), 4, api_reference());
    return manual;
  }();
  return text;
}
