/*
 * Holds the built-in Lua script templates as raw string constants, with a table describing each
 * one and lookups by id and by node kind. Each table row pairs an id, a display name, a one-line
 * description, the Lua source and the node kinds it is made for. ScriptTemplate_Find maps an id to
 * its row index, and ScriptTemplate_MadeFor tests a row's kinds. ScriptTemplate_DefaultFor picks
 * the first row made for a kind and falls back to row 0, the Empty template. The sources use
 * $CLASS$ as the name of the script's class table and $NAME$ in their header comments and
 * messages.
 */
#include "editor/dialogs/script_templates.h"

#include <algorithm>
#include <array>

namespace {

using namespace std::string_view_literals;

// Node-kind lists for the kinds field of the rows, each holding one kind name; rows not tied to a
// kind pass an empty list. MOVER is shared by the platformer and top-down rows, AREA by the pickup
// and door rows, and CONTAINER is used only by the controls menu row.
constexpr std::array<std::string_view, 1> MOVER = {"CharacterMoverNode"sv};
constexpr std::array<std::string_view, 1> AREA = {"AreaNode"sv};
constexpr std::array<std::string_view, 1> CONTAINER = {"UIContainerNode"sv};

// The smallest template: a class table typed as ScriptInstanceBase, one exported float property
// shown in the Inspector, and empty ready and update(dt). Like every template here, it ends by
// returning the class table.
constexpr std::string_view EMPTY = R"LUA(-- $NAME$
---@class $CLASS$ : ScriptInstanceBase
local $CLASS$ = {}

-- Exported properties appear in the Inspector.
$CLASS$.properties = {
    speed = { type = "float", default = 100.0, label = "Speed" },
}

function $CLASS$:ready()
end

---@param dt number
function $CLASS$:update(dt)
end

return $CLASS$
)LUA";

// Each update pulls gravity into both velocity components and caps vy at max_fall_speed; with
// wall_slide, touching a wall off the floor also caps vy. coyote is refilled on the floor and
// counts down in the air, and buffered does the same after a jump press. A jump fires while both
// are positive, or from a wall pushed out along the wall normal's x. Horizontal speed eases toward
// dir * speed with acceleration scaled by air_control in the air; for example, 1800 * 0.6 at 60
// frames per second is 18 px/s per frame. After moving, it emits "landed" on the frame the floor
// is regained and zeroes upward speed under a ceiling.
constexpr std::string_view PLATFORMER = R"LUA(-- $NAME$: platformer movement for a CharacterMover.
-- The script owns the movement: the node's control mode is "Script". The
-- character mover's methods on self.node:
--   character_move_and_slide([dt]) -> collided
--   character_get_velocity() -> vx, vy          (pixels per second, +y down)
--   character_set_velocity(vx, vy)
--   character_get_gravity() -> gx, gy           (world gravity times the node's gravity scale)
--   character_set_gravity_scale(scale)
--   character_is_on_floor() -> bool
--   character_is_on_wall() -> bool
--   character_is_on_ceiling() -> bool
--   character_get_floor_normal() -> nx, ny      ((0, -1) on flat ground)
--   character_get_wall_normal() -> nx, ny       (pointing away from the wall)
--   character_get_last_motion() -> dx, dy
--   character_set_control_mode("script" | "builtin")
-- Input actions: move_left, move_right, jump. Events: "jumped", "landed".
---@class $CLASS$ : ScriptInstanceBase
local $CLASS$ = {}

$CLASS$.properties = {
    speed            = { type = "float", default = 240.0,  label = "Run Speed" },        -- px/s
    acceleration     = { type = "float", default = 1800.0, label = "Acceleration" },     -- px/s^2
    friction         = { type = "float", default = 2400.0, label = "Friction" },         -- px/s^2
    air_control      = { type = "float", default = 0.6,    label = "Air Control" },      -- 0..1
    jump_velocity    = { type = "float", default = 420.0,  label = "Jump Velocity" },    -- px/s
    jump_cut         = { type = "float", default = 0.5,    label = "Jump Cut" },         -- factor on release
    coyote_time      = { type = "float", default = 0.1,    label = "Coyote Time" },      -- s
    jump_buffer      = { type = "float", default = 0.1,    label = "Jump Buffer" },      -- s
    max_fall_speed   = { type = "float", default = 900.0,  label = "Max Fall Speed" },   -- px/s
    wall_slide       = { type = "bool",  default = false,  label = "Wall Slide & Jump" },
    wall_slide_speed = { type = "float", default = 120.0,  label = "Wall Slide Speed" }, -- px/s
}

-- Steps value towards target by at most delta.
local function move_toward(value, target, delta)
    if value < target then
        return math.min(value + delta, target)
    end
    return math.max(value - delta, target)
end

function $CLASS$:ready()
    self.coyote = 0
    self.buffered = 0
    self.was_on_floor = false
    self.facing = 1
end

---@param dt number
function $CLASS$:update(dt)
    local node = self.node
    local vx, vy = node:character_get_velocity()
    local on_floor = node:character_is_on_floor()

    -- Gravity, also on the floor, so the body stays pressed to it.
    local gx, gy = node:character_get_gravity()
    vx = vx + gx * dt
    vy = math.min(vy + gy * dt, self.max_fall_speed)

    -- Sliding down a wall in the air.
    local on_wall = self.wall_slide and node:character_is_on_wall() and not on_floor
    if on_wall then
        vy = math.min(vy, self.wall_slide_speed)
    end

    -- Coyote time after leaving a ledge; a jump press is remembered a moment.
    if on_floor then
        self.coyote = self.coyote_time
    else
        self.coyote = self.coyote - dt
    end
    if Input.is_action_pressed("jump") then
        self.buffered = self.jump_buffer
    else
        self.buffered = self.buffered - dt
    end

    if self.buffered > 0 then
        if self.coyote > 0 then
            vy = -self.jump_velocity
            self.coyote = 0
            self.buffered = 0
            node:emit("jumped")
        elseif on_wall then
            local nx = node:character_get_wall_normal()
            vx = nx * self.speed
            vy = -self.jump_velocity
            self.buffered = 0
            node:emit("jumped")
        end
    end

    -- Releasing jump early makes a shorter jump.
    if Input.is_action_released("jump") and vy < 0 then
        vy = vy * self.jump_cut
    end

    local dir = Input.get_axis("move_left", "move_right")
    local control = on_floor and 1.0 or self.air_control
    if dir ~= 0 then
        vx = move_toward(vx, dir * self.speed, self.acceleration * control * dt)
        self.facing = dir > 0 and 1 or -1
    else
        vx = move_toward(vx, 0, self.friction * control * dt)
    end

    node:character_set_velocity(vx, vy)
    node:character_move_and_slide()

    local now_on_floor = node:character_is_on_floor()
    if now_on_floor and not self.was_on_floor then
        node:emit("landed")
    end
    self.was_on_floor = now_on_floor

    -- A rise stopped by the ceiling.
    if node:character_is_on_ceiling() then
        local cx, cy = node:character_get_velocity()
        if cy < 0 then
            node:character_set_velocity(cx, 0)
        end
    end
end

return $CLASS$
)LUA";

// ready switches the mover to script control with gravity scale 0. Each frame, both velocity axes
// ease separately toward the input vector times speed, using acceleration while any input is held
// and friction otherwise. For example, 1600 px/s^2 at 60 frames per second adds about 26.7 px/s
// per frame, so it reaches 220 px/s in about nine frames. With flip on, the x scale is set to its
// absolute value times the facing sign only when the sign changes, so holding a direction does not
// flip it again each frame.
constexpr std::string_view TOP_DOWN = R"LUA(-- $NAME$: top-down (eight-way) movement for a CharacterMover.
-- Input actions: move_left, move_right, move_up, move_down. The node moves by
-- script without gravity and slides along walls.
---@class $CLASS$ : ScriptInstanceBase
local $CLASS$ = {}

$CLASS$.properties = {
    ---Top speed in pixels per second.
    speed = { type = "float", default = 220.0, min = 0, group = "Movement" },
    ---How quickly it reaches the top speed (px/s^2).
    acceleration = { type = "float", default = 1600.0, min = 0, group = "Movement" },
    ---How quickly it stops without input (px/s^2).
    friction = { type = "float", default = 2000.0, min = 0, group = "Movement" },
    ---Mirror the node to face where it moves.
    flip = { type = "bool", default = true, group = "Look" },
}

local function move_toward(value, target, delta)
    if value < target then
        return math.min(value + delta, target)
    end
    return math.max(value - delta, target)
end

function $CLASS$:ready()
    self.node:character_set_control_mode("script")
    self.node:character_set_gravity_scale(0)
    self.facing = 1
end

---@param dt number
function $CLASS$:update(dt)
    local node = self.node
    local x, y = Input.get_vector("move_left", "move_right", "move_up", "move_down")
    local rate = (x ~= 0 or y ~= 0) and self.acceleration or self.friction
    local vx, vy = node:character_get_velocity()
    vx = move_toward(vx, x * self.speed, rate * dt)
    vy = move_toward(vy, y * self.speed, rate * dt)
    node:character_set_velocity(vx, vy)
    node:character_move_and_slide(dt)

    if self.flip and x ~= 0 then
        local sign = x > 0 and 1 or -1
        if sign ~= self.facing then
            self.facing = sign
            local sx, sy = node:get_scale()
            node:set_scale(math.abs(sx) * self.facing, sy)
        end
    end
end

return $CLASS$
)LUA";

// With a target set, the chase test runs first each frame: "spotted" or "lost" is emitted once per
// change of the in-range state, and while in range the node steps straight at the target by
// chase_speed * dt and skips the patrol. Otherwise a pending wait counts down. Patrol projects the
// offset from start onto the axis, advances it by dir * speed * dt, and at either end clamps it to
// 0..distance, reverses and waits. The position is rebuilt as start plus the off-axis part of the
// offset plus the clamped along value. With the defaults, 160 px at 80 px/s takes two seconds each
// way, then 0.6 s of waiting.
constexpr std::string_view ENEMY_PATROL = R"LUA(-- $NAME$: walks back and forth, waits at the ends, chases a target
-- that comes within range. Events: "spotted" and "lost" (with the target).
---@class $CLASS$ : ScriptInstanceBase
local $CLASS$ = {}

$CLASS$.properties = {
    ---Walking speed in pixels per second.
    speed = { type = "float", default = 80.0, min = 0, group = "Patrol" },
    ---How far it walks from where it starts (pixels).
    distance = { type = "float", default = 160.0, min = 0, group = "Patrol" },
    ---Patrol up and down instead of left and right.
    vertical = { type = "bool", default = false, group = "Patrol" },
    ---Seconds it waits at each end.
    wait_time = { type = "float", default = 0.6, min = 0, group = "Patrol" },
    ---What it chases (e.g. the player). Leave empty to only patrol.
    target = { type = "node", group = "Chase" },
    ---It chases the target inside this distance (pixels).
    chase_range = { type = "float", default = 140.0, min = 0, group = "Chase" },
    ---Chasing speed in pixels per second.
    chase_speed = { type = "float", default = 130.0, min = 0, group = "Chase" },
}

function $CLASS$:ready()
    self.start = self.node.position
    self.dir = 1
    self.wait = 0
    self.chasing = false
end

-- Mirrors the node towards the sign of dx (nothing for 0).
function $CLASS$:face(dx)
    if dx == 0 then
        return
    end
    local sx, sy = self.node:get_scale()
    self.node:set_scale(math.abs(sx) * (dx > 0 and 1 or -1), sy)
end

---@param dt number
function $CLASS$:update(dt)
    local node = self.node
    if self.target then
        local pos = node.position
        local goal = self.target.position
        local near = pos:distance(goal) <= self.chase_range
        if near ~= self.chasing then
            self.chasing = near
            node:emit(near and "spotted" or "lost", self.target)
        end
        if near then
            local step = (goal - pos):normalized() * (self.chase_speed * dt)
            node.position = pos + step
            self:face(goal.x - pos.x)
            return
        end
    end

    if self.wait > 0 then
        self.wait = self.wait - dt
        return
    end

    local axis = self.vertical and Vec2(0, 1) or Vec2(1, 0)
    local offset = node.position - self.start
    local along = offset:dot(axis) + self.dir * self.speed * dt
    if along >= self.distance or along <= 0 then
        along = math.max(0, math.min(along, self.distance))
        self.dir = -self.dir
        self.wait = self.wait_time
    end
    local across = offset - axis * offset:dot(axis)
    node.position = self.start + across + axis * along
    if not self.vertical then
        self:face(self.dir)
    end
end

return $CLASS$
)LUA";

// ready hides the options panel and connects each button's "clicked" signal to start or
// show_options; any of these node properties may be unset, and each is checked before use. start
// logs a warning and does nothing without a scene. Otherwise it changes scene, passing an options
// table with the chosen transition, or nil when the transition is "none".
constexpr std::string_view UI_MENU = R"LUA(-- $NAME$: a menu - Start loads a scene, Options shows a panel, Back
-- hides it again. Point the properties at UI Button nodes; any may stay empty.
---@class $CLASS$ : ScriptInstanceBase
local $CLASS$ = {}

$CLASS$.properties = {
    ---The scene Start opens.
    start_scene = { type = "scene", group = "Start" },
    ---The button that starts the game.
    start_button = { type = "node", group = "Start" },
    ---The button that shows the options panel.
    options_button = { type = "node", group = "Options" },
    ---The options panel (hidden until Options is pressed).
    options_panel = { type = "node", group = "Options" },
    ---The button that hides the options panel again.
    back_button = { type = "node", group = "Options" },
    ---Scene transition ("none" switches at once).
    transition = { type = "enum", default = "fade",
                   values = { "fade", "wipe_left", "wipe_right", "wipe_up", "wipe_down", "circle", "none" } },
}

function $CLASS$:ready()
    if self.options_panel then
        self.options_panel:set_visible(false)
    end
    if self.start_button then
        self.start_button:connect("clicked", function() self:start() end)
    end
    if self.options_button then
        self.options_button:connect("clicked", function() self:show_options(true) end)
    end
    if self.back_button then
        self.back_button:connect("clicked", function() self:show_options(false) end)
    end
end

function $CLASS$:start()
    if self.start_scene == nil or self.start_scene == "" then
        Log.warn("$NAME$: set Start Scene in the Inspector")
        return
    end
    local options = nil
    if self.transition ~= "none" then
        options = { transition = self.transition }
    end
    Scene.change_scene(self.start_scene, options)
end

---@param show boolean
function $CLASS$:show_options(show)
    if self.options_panel then
        self.options_panel:set_visible(show)
    end
end

return $CLASS$
)LUA";

// The bob offset is sin(time * bob_speed * 2π) * bob_height around the position stored in ready;
// for example, 1.5 bobs per second and 4 px swing the node between 4 px above and 4 px below it. A
// bob_height of 0 skips update entirely. On entry, taken lets only the first matching body collect
// it and also stops the bobbing. The tag test is skipped when collector_tag is "", and the sound
// plays only when set. "collected" is emitted on the body with value, then the scale tweens to
// zero over 0.2 s and the node is freed on completion.
constexpr std::string_view PICKUP = R"LUA(-- $NAME$: a collectible for an AreaNode. It bobs in place; when a body
-- with the collector tag enters, it plays a sound, raises "collected" on the
-- body (connect it, or give the body's script on_collected) and shrinks away.
---@class $CLASS$ : ScriptInstanceBase
local $CLASS$ = {}

$CLASS$.properties = {
    ---Only bodies with this tag pick it up ("" = any body).
    collector_tag = { type = "string", default = "player" },
    ---What it is worth (sent with "collected").
    value = { type = "int", default = 1 },
    ---Played when it is picked up.
    sound = { type = "audio" },
    ---Bobbing height in pixels (0 = still).
    bob_height = { type = "float", default = 4.0, min = 0, group = "Look" },
    ---Bobs per second.
    bob_speed = { type = "float", default = 1.5, min = 0, group = "Look" },
}

function $CLASS$:ready()
    self.base = self.node.position
    self.time = 0
    self.taken = false
end

---@param dt number
function $CLASS$:update(dt)
    if self.taken or self.bob_height == 0 then
        return
    end
    self.time = self.time + dt
    local dy = math.sin(self.time * self.bob_speed * 2 * math.pi) * self.bob_height
    self.node.position = self.base + Vec2(0, dy)
end

function $CLASS$:on_body_entered(other)
    if self.taken or other == nil then
        return
    end
    if self.collector_tag ~= "" and not other:has_tag(self.collector_tag) then
        return
    end
    self.taken = true
    if self.sound and self.sound ~= "" then
        Audio.play_sound(self.sound)
    end
    other:emit("collected", self.value)
    local node = self.node
    Tween.to(node, "scale", { 0, 0 }, 0.2, "in_back", {
        on_complete = function() node:queue_free() end,
    })
end

return $CLASS$
)LUA";

// inside counts the matching bodies present; only the entry that raises it from 0 to 1 emits
// "triggered" and acts, so further bodies add to the count silently. A set target_scene changes
// scene; otherwise the door tweens from the position stored in ready to that position plus
// open_offset, read through indices 1 and 2. On exit, a nil body counts as leaving, the count
// never drops below 0, and the door closes when it reaches 0 with auto_close on and once off.
constexpr std::string_view DOOR_TRIGGER = R"LUA(-- $NAME$: a trigger for an AreaNode. When a body with the tag enters it
-- slides a door open (closed again when everyone has left) or changes scene,
-- and raises "triggered" with the body.
---@class $CLASS$ : ScriptInstanceBase
local $CLASS$ = {}

$CLASS$.properties = {
    ---Only bodies with this tag trigger it ("" = any body).
    trigger_tag = { type = "string", default = "player" },
    ---Trigger once only.
    once = { type = "bool", default = false },
    ---The door node to move. Leave empty for a scene change only.
    door = { type = "node", group = "Door" },
    ---How far the door moves when it opens (pixels).
    open_offset = { type = "vector2", default = { 0, -96 }, group = "Door" },
    ---Seconds the door takes to open or close.
    open_time = { type = "float", default = 0.4, min = 0, group = "Door" },
    ---Close again when nothing tagged is inside.
    auto_close = { type = "bool", default = true, group = "Door" },
    ---Change to this scene when triggered (empty = stay).
    target_scene = { type = "scene", group = "Scene Change" },
}

function $CLASS$:ready()
    self.inside = 0
    self.used = false
    if self.door then
        self.closed_at = self.door.position
    end
end

function $CLASS$:counts(body)
    return body ~= nil and (self.trigger_tag == "" or body:has_tag(self.trigger_tag))
end

function $CLASS$:move_door(open)
    if not self.door then
        return
    end
    local x, y = self.closed_at.x, self.closed_at.y
    if open then
        x = x + self.open_offset[1]
        y = y + self.open_offset[2]
    end
    Tween.to(self.door, "position", { x, y }, self.open_time, "out_quad")
end

function $CLASS$:on_body_entered(other)
    if not self:counts(other) or (self.once and self.used) then
        return
    end
    self.inside = self.inside + 1
    if self.inside > 1 then
        return
    end
    self.used = true
    self.node:emit("triggered", other)
    if self.target_scene and self.target_scene ~= "" then
        Scene.change_scene(self.target_scene)
    else
        self:move_door(true)
    end
end

function $CLASS$:on_body_exited(other)
    -- A body that no longer exists (nil) counts as leaving.
    if other ~= nil and not self:counts(other) then
        return
    end
    self.inside = math.max(0, self.inside - 1)
    if self.inside == 0 and self.auto_close and not self.once then
        self:move_door(false)
    end
end

return $CLASS$
)LUA";

// ready builds the rows as children of the script's node, in the order listed. Each helper creates
// a node initialised from Accessibility.get, connects "value_changed" to Accessibility.set, and
// appends a refresh closure to self.rows. Reset calls Accessibility.reset and then every closure,
// so the rows show the restored values. The filter button cycles with i % #FILTERS + 1, so
// "tritanopia" at index 4 wraps to "none". An unrecognised current value moves to FILTERS[1]. The
// Simulate row exists only with show_simulate, and on_destroy saves the settings.
constexpr std::string_view ACCESSIBILITY_MENU = R"LUA(-- $NAME$: an accessibility options menu. Put it on a UI Container (vertical
-- layout). It adds a row per player setting and applies each change at once;
-- the settings are saved for the player when the menu goes away (or on Save).
-- The gamepad's D-pad moves between the rows.
---@class $CLASS$ : ScriptInstanceBase
local $CLASS$ = {}

$CLASS$.properties = {
    ---Width of the rows (px).
    width = { type = "float", default = 420 },
    ---Show the colour-blind filter's Simulate switch (for testing your game, not for players).
    show_simulate = { type = "bool", default = false },
}

local FILTERS = { "none", "protanopia", "deuteranopia", "tritanopia" }
local FILTER_NAMES = {
    none = "Off",
    protanopia = "Protanopia (red)",
    deuteranopia = "Deuteranopia (green)",
    tritanopia = "Tritanopia (blue)",
}

function $CLASS$:slider(label, key, min, max)
    local s = Scene.create_node("UISliderNode", key .. "_slider", self.node)
    s.label = label
    s.minValue = min
    s.maxValue = max
    s.value = Accessibility.get(key)
    s.defaultValue = Accessibility.get(key)
    s.size = Vec2(self.width, 36)
    s:connect("value_changed", function(v) Accessibility.set(key, v) end)
    self.rows[#self.rows + 1] = function() s.value = Accessibility.get(key) end
end

function $CLASS$:check(label, key)
    local c = Scene.create_node("UICheckboxNode", key .. "_check", self.node)
    c.label = label
    c.checked = Accessibility.get(key)
    c.size = Vec2(self.width, 32)
    c:connect("value_changed", function(v) Accessibility.set(key, v) end)
    self.rows[#self.rows + 1] = function() c.checked = Accessibility.get(key) end
end

function $CLASS$:filter_button()
    local b = Scene.create_node("UIButtonNode", "colorblind_button", self.node)
    b.size = Vec2(self.width, 36)
    local function show()
        b.text = "Colour filter: " .. (FILTER_NAMES[Accessibility.get("colorblind")] or "Off")
    end
    b:connect("clicked", function()
        local current = Accessibility.get("colorblind")
        local next_filter = FILTERS[1]
        for i, name in ipairs(FILTERS) do
            if name == current then
                next_filter = FILTERS[i % #FILTERS + 1]
            end
        end
        Accessibility.set("colorblind", next_filter)
        show()
    end)
    show()
    self.rows[#self.rows + 1] = show
end

function $CLASS$:ready()
    self.rows = {}
    self:slider("UI scale", "ui_scale", 0.75, 2)
    self:filter_button()
    self:slider("Filter strength", "colorblind_strength", 0, 1)
    if self.show_simulate then
        self:check("Simulate (testing)", "colorblind_simulate")
    end
    self:check("Subtitles", "subtitles")
    self:check("Sound captions", "captions")
    self:slider("Subtitle size", "subtitle_scale", 0.75, 2)
    self:slider("Subtitle backdrop", "subtitle_background", 0, 1)
    self:slider("Screen shake", "screen_shake", 0, 1)

    local save = Scene.create_node("UIButtonNode", "SaveAccessibility", self.node)
    save.text = "Save"
    save.size = Vec2(self.width, 36)
    save:connect("clicked", function() Accessibility.save() end)

    local reset = Scene.create_node("UIButtonNode", "ResetAccessibility", self.node)
    reset.text = "Reset to defaults"
    reset.size = Vec2(self.width, 36)
    reset:connect("clicked", function()
        Accessibility.reset()
        for _, refresh in ipairs(self.rows) do
            refresh()
        end
    end)
end

function $CLASS$:on_destroy()
    Accessibility.save()
end

return $CLASS$
)LUA";

// ready splits hide with the pattern "[^,%s]+", so "confirm, cancel" hides two actions, and adds a
// horizontal row of label and button for each remaining action. pretty turns underscores into
// spaces and capitalises a leading lowercase letter; its parentheses keep only gsub's string.
// binding_text returns the first binding of the chosen device class, where "button" and "axis"
// count as gamepad, or "-" when there is none. A click is ignored while Input is already
// listening; otherwise the button shows a prompt and every row is refreshed when listening ends.
constexpr std::string_view CONTROLS_MENU = R"LUA(-- $NAME$: a controls menu. Put it on a UI Container (vertical layout):
-- it adds a row per input action with the action's name and a button showing
-- its keys. Clicking a button waits for the key or gamepad button to use
-- (Escape cancels). Changes are saved for the player and loaded when the game
-- starts. The D-pad moves between rows and A rebinds.
---@class $CLASS$ : ScriptInstanceBase
local $CLASS$ = {}

$CLASS$.properties = {
    ---Which binding the buttons change: keyboard / mouse, gamepad, or the first one.
    device = { type = "enum", default = "keyboard", values = { "keyboard", "gamepad", "any" } },
    ---Actions to leave out (comma separated, e.g. "pause, confirm, cancel").
    hide = { type = "string", default = "confirm, cancel" },
    ---Width of the action name column (px).
    label_width = { type = "float", default = 180 },
    ---Width of the key buttons (px).
    button_width = { type = "float", default = 220 },
}

-- "move_left" -> "Move left".
local function pretty(name)
    local text = name:gsub("_", " ")
    return (text:gsub("^%l", string.upper))
end

function $CLASS$:binding_text(action)
    for _, b in ipairs(Input.get_bindings(action)) do
        local pad = b.device == "button" or b.device == "axis"
        if self.device == "any" or (self.device == "gamepad") == pad then
            return b.text
        end
    end
    return "-"
end

function $CLASS$:refresh()
    for action, button in pairs(self.buttons) do
        button.text = self:binding_text(action)
    end
end

function $CLASS$:add_row(action)
    local row = Scene.create_node("UIContainerNode", action .. "_row", self.node)
    row:set_property("direction", "Horizontal")
    row.size = Vec2(self.label_width + self.button_width + 8, 40)
    local label = Scene.create_node("UILabelNode", action .. "_label", row)
    label.text = pretty(action)
    label.size = Vec2(self.label_width, 36)
    local button = Scene.create_node("UIButtonNode", action .. "_keys", row)
    button.size = Vec2(self.button_width, 36)
    button.text = self:binding_text(action)
    button:connect("clicked", function()
        if Input.is_listening() then
            return
        end
        button.text = "Press a key..."
        Input.listen(action, {
            device = self.device,
            -- Another action may have lost that key: every row is shown again.
            on_done = function() self:refresh() end,
        })
    end)
    self.buttons[action] = button
end

function $CLASS$:ready()
    self.buttons = {}
    local hidden = {}
    for word in self.hide:gmatch("[^,%s]+") do
        hidden[word] = true
    end
    for _, action in ipairs(Input.get_actions()) do
        if not hidden[action] then
            self:add_row(action)
        end
    end
    local reset = Scene.create_node("UIButtonNode", "ResetControls", self.node)
    reset.text = "Reset to defaults"
    reset.size = Vec2(self.label_width + self.button_width, 36)
    reset:connect("clicked", function()
        Input.reset_bindings()
        self:refresh()
    end)
end

return $CLASS$
)LUA";

}  // namespace

// Row order matters to the lookups. Row 0, Empty, is the fallback of ScriptTemplate_DefaultFor.
// Platformer comes before Top-Down, so "CharacterMoverNode" defaults to Platformer. "AreaNode"
// defaults to Pickup and "UIContainerNode" to Controls Menu. The array holds SCRIPT_TEMPLATE_COUNT
// rows, with nine written here.
const Script_Template script_templates[SCRIPT_TEMPLATE_COUNT] = {
    {"empty", "Empty", "ready() and update(dt) with one property.", EMPTY, {}},
    {"platformer", "Platformer Character",
     "Run, jump (coyote time, jump buffer), wall slide - for a CharacterMover.", PLATFORMER, MOVER},
    {"top_down", "Top-Down Character", "Eight-way movement with acceleration and friction - for a CharacterMover.",
     TOP_DOWN, MOVER},
    {"enemy_patrol", "Enemy Patrol", "Walks back and forth, waits at the ends, chases a target that comes close.",
     ENEMY_PATROL, {}},
    {"ui_menu", "UI Menu", "Start / options / back buttons: starts a scene, shows and hides a panel.", UI_MENU, {}},
    {"pickup", "Pickup",
     "Bobs in place; a body with the collector tag picks it up (sound, shrink, gone) - for an AreaNode.", PICKUP,
     AREA},
    {"door_trigger", "Door / Trigger",
     "When a tagged body enters: opens a door node or changes scene - for an AreaNode.", DOOR_TRIGGER, AREA},
    {"accessibility_menu", "Accessibility Menu",
     "Builds the player's accessibility options - UI scale, colour filter, subtitles, captions, subtitle size and "
     "backdrop, screen shake - applied at once and saved for the player. For a UI Container.",
     ACCESSIBILITY_MENU, {}},
    {"controls_menu", "Controls Menu (rebinding)",
     "Builds a row per input action - click one, press a key or button to rebind it; Reset to defaults. Saved for "
     "the player - for a UI Container.",
     CONTROLS_MENU, CONTAINER},
};

// Linear scan comparing ids exactly; "pickup" gives 5, and an unknown id gives -1.
int ScriptTemplate_Find(std::string_view id) {
  for (size_t i = 0; i < SCRIPT_TEMPLATE_COUNT; ++i)
    if (script_templates[i].id == id) return static_cast<int>(i);
  return -1;
}

// Exact, case-sensitive comparison of the kind names; a row with an empty kinds list is made for
// no kind.
bool ScriptTemplate_MadeFor(const Script_Template& t, std::string_view kind) {
  return std::find(t.kinds.begin(), t.kinds.end(), kind) != t.kinds.end();
}

// Returns the first row whose kinds include the kind, for example 5 for "AreaNode"; any other kind
// gets row 0, the Empty template.
int ScriptTemplate_DefaultFor(std::string_view kind) {
  for (size_t i = 0; i < SCRIPT_TEMPLATE_COUNT; ++i)
    if (ScriptTemplate_MadeFor(script_templates[i], kind)) return static_cast<int>(i);
  return 0;
}
