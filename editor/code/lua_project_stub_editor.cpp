// The plugin API annotation text (editor_api.lua), written by hand beside
// the plugin API it describes.
#include "editor/code/lua_project_stub.h"

namespace {

// The whole editor_api.lua text, written verbatim without generation. The LUA delimiter lets its
// quotes and brackets stand unescaped, so the sequence )LUA" must never appear inside it. The text
// runs from the ---@meta tag through the Editor, ui and on_load/on_unload declarations.
constexpr std::string_view EDITOR_API = R"LUA(---@meta
-- Editor plugin API: these globals exist only in an editor plugin's Lua state,
-- not in game scripts. This file is written to the definitions folder while
-- the project has a "plugins" folder.

---@class EditorPluginInfo
---@field id string The plugin's id (its folder's name)
---@field name string The name from plugin.json
---@field version string The version from plugin.json
---@field dir string The plugin's folder (absolute)

---@class EditorCommand
---@field id string Unique within the plugin
---@field label string Shown in menus and the command palette
---@field run fun() Called when the command runs
---@field menu? string A main menu to list it in ("Tools", "Edit", ...)
---@field shortcut? string A key chord, e.g. "Ctrl+Shift+H"
---@field scope? "global"|"scene" "scene": only while a scene is edited
---@field enabled? fun(): boolean Greys the command out while false
---@field checked? fun(): boolean Shows a check mark while true

---@class EditorPanel
---@field id string Unique within the plugin
---@field title string The window title
---@field dock? "right"|"left"|"bottom"|"center"|"float" Where it opens first
---@field open? boolean Open at once (default true)
---@field draw fun(ui: EditorUI) Draws the panel's widgets every frame

---@class EditorScene
---@field name string The scene's name
---@field path string The scene file, project-relative
---@field root Node The scene's root node

---@class EditorProject
---@field name string The project's name
---@field path string The project folder (absolute)

---@class EditorPickFile
---@field fn fun(paths: string[]) Called with the chosen paths (empty when cancelled)
---@field title? string The dialog's title
---@field exts? string[] File endings to offer, e.g. {"png", "jpg"}
---@field folders? boolean Pick folders instead of files
---@field multiple? boolean Allow several files

---@alias EditorEvent
---| "project_opened" # fun(name: string) -- the project's name, once when the plugin starts
---| "selection_changed" # fun(nodes: Node[])
---| "scene_saved" # fun(path: string)
---| "asset_imported" # fun(path: string)
---| "before_play" # fun(scene: string): boolean?, string? -- the scene about to play; return false and a reason to cancel Play
---| "after_export" # fun(preset: string, folder: string) -- the export preset's name and its output folder

--- Files below the project folder or the plugin's own folder.
---@class EditorFS
local EditorFS = {}

--- The file's bytes, or nil and an error text.
--- Example: `local text = Editor.fs.read("data/items.json")`
---@param path string
---@return string|nil
---@return string? error
function EditorFS.read(path) end

--- Writes the text as the whole file, making missing folders.
--- Never written (an error): plugin.json, other plugins' folders, `.git`, files named HEAD, `.luarc.json`, the editor's settings.
--- Example: `Editor.fs.write("out/report.txt", text)`
---@param path string
---@param text string
---@return boolean ok
function EditorFS.write(path, text) end

--- Whether a file or folder is there.
---@param path string
---@return boolean
function EditorFS.exists(path) end

--- Entry names of a folder, sorted; folders end with "/" (empty when unreadable).
---@param path string
---@return string[]
function EditorFS.list(path) end

--- Makes a folder and its missing parents.
---@param path string
---@return boolean ok
function EditorFS.mkdir(path) end

---@class EditorInspector
---@field id string Unique within the plugin
---@field title string The section's header
---@field type? string Only nodes of this kind (e.g. "TextureNode")
---@field draw fun(ui: EditorUI, node: Node) Draws the section for a node

---@class EditorOverlayView
---@field zoom number Screen pixels per world pixel
---@field mouse Vec2 The mouse in world coordinates

---@class EditorOverlay
---@field id string Unique within the plugin
---@field title? string
---@field draw fun(g: EditorOverlayDraw, view: EditorOverlayView) Draws over the viewport, in world coordinates

---@class EditorImporter
---@field ext string The file ending it claims, e.g. "csv" or ".tmx" (any case)
---@field import fun(name: string, data: string): table<string, string>|nil, string? Gets the file's base name and bytes; returns the files to write (project-relative path = bytes), or nil and a reason

--- A point: an `Engine.Vec2`, a table `{x = 1, y = 2}` or a pair `{1, 2}`, in world units.
---@alias EditorPoint Vec2|{x: number, y: number}|number[]

--- A colour as hexadecimal text: "RRGGBB" or "RRGGBBAA", with or without a leading "#".
---@alias EditorColor string

--- Drawing over the scene viewport, in world coordinates.
---@class EditorOverlayDraw
local EditorOverlayDraw = {}

--- A line between two points (1.5 pixels thick unless given).
--- Example: `g.line({x = 0, y = 0}, node:get_position(), "#ff8800")`
---@param a EditorPoint
---@param b EditorPoint
---@param color? EditorColor Default: the theme's accent colour
---@param thickness? number In screen pixels
function EditorOverlayDraw.line(a, b, color, thickness) end

--- A ring 1.5 pixels thick, or a filled disc.
--- Example: `g.circle(view.mouse, 16, "00ff0080", true)`
---@param center EditorPoint
---@param radius number In world units
---@param color? EditorColor Default: the theme's accent colour
---@param filled? boolean
function EditorOverlayDraw.circle(center, radius, color, filled) end

--- The rectangle between two opposite corners, outlined or filled.
--- Example: `g.rect({0, 0}, {64, 32}, "#ffffff", false)`
---@param a EditorPoint
---@param b EditorPoint
---@param color? EditorColor Default: the theme's accent colour
---@param filled? boolean
function EditorOverlayDraw.rect(a, b, color, filled) end

--- A text with its top-left corner at the point.
--- Example: `g.text(node:get_position(), node.name)`
---@param point EditorPoint
---@param text any Shown as tostring shows it
---@param color? EditorColor Default: the theme's text colour
function EditorOverlayDraw.text(point, text, color) end

--- A round handle the user can drag. While it is dragged it gives true and
--- the point under the mouse (plus where it was grabbed); otherwise false
--- and the given point. The first move of a drag records one undo step
--- named after the overlay's title; move your nodes while it is dragged.
--- Example: `local dragging, at = g.handle("end", node:get_position())`
---@param id string Unique within the overlay
---@param point EditorPoint
---@param color? EditorColor Default: the theme's accent colour
---@return boolean dragging
---@return Vec2 point
function EditorOverlayDraw.handle(id, point, color) end

---@class EditorAPI
---@field fs EditorFS Files below the project or the plugin folder
---@field plugin EditorPluginInfo This plugin
local EditorAPI = {}

--- Writes a line to the console and the plugin's log: the values as
--- tostring shows them, separated by tabs. Example: `Editor.log("found", n)`
--- A line keeps at most 8 KiB; past 32 KiB in one frame a plugin's lines are dropped.
---@param ... any
function EditorAPI.log(...) end

--- Writes a warning line. Example: `Editor.warn("no tile set")`
---@param ... any
function EditorAPI.warn(...) end

--- Writes an error line (the plugin keeps running). Example: `Editor.error("bad file", path)`
---@param ... any
function EditorAPI.error(...) end

--- Adds a command to the command palette and, with `menu`, to a main menu
--- (at most 256 commands a plugin; 32 panels, inspectors, overlays and
--- importers, and 64 event handlers).
--- Example: `Editor.add_command({id = "hello", label = "Say Hello", menu = "Tools", run = function() end})`
---@param command EditorCommand
function EditorAPI.add_command(command) end

--- Adds a panel window drawn with `ui` every frame.
---@param panel EditorPanel
function EditorAPI.add_panel(panel) end

--- Opens or closes one of this plugin's panels.
---@param id string
---@param open? boolean
function EditorAPI.show_panel(id, open) end

--- Adds a section to the Inspector for every node, or every node of one kind.
---@param inspector EditorInspector
function EditorAPI.add_inspector(inspector) end

--- Draws over the scene viewport every frame.
---@param overlay EditorOverlay
function EditorAPI.add_overlay(overlay) end

--- Imports files of one ending when they are added to the project.
---@param importer EditorImporter
function EditorAPI.add_importer(importer) end

--- Calls a function when an editor event happens.
--- Example: `Editor.on("scene_saved", function(path) print("saved " .. path) end)`
---@param event EditorEvent
---@param fn function
function EditorAPI.on(event, fn) end

--- The selected nodes of the edited scene.
---@return Node[]
function EditorAPI.selection() end

--- Selects a node, a list of nodes, or nothing (nil).
---@param nodes Node|Node[]|nil
function EditorAPI.select(nodes) end

--- The edited scene, or nil when no scene is open.
---@return EditorScene|nil
function EditorAPI.scene() end

--- The open project.
---@return EditorProject
function EditorAPI.project() end

--- Runs a function that changes the scene as one undo step. A plugin changes
--- nodes (their fields, set_*, destroy, add_child, ...), the camera and the
--- scene only inside it; elsewhere those calls raise an error.
--- Example: `Editor.edit("Align", function() node.position = Vec2(0, 0) end)`
---@param label string
---@param fn fun()
function EditorAPI.edit(label, fn) end

--- Creates a node of a kind under a parent (the scene's root by default);
--- only inside Editor.edit.
---@param type string
---@param parent? Node
---@param name? string
---@return Node
function EditorAPI.create_node(type, parent, name) end

--- Deletes a node of the edited scene; only inside Editor.edit.
---@param node Node
function EditorAPI.delete(node) end

--- Project files, sorted; optionally below a folder and with an ending.
---@param folder? string
---@param ending? string
---@return string[]
function EditorAPI.assets(folder, ending) end

--- Shows a short message in the editor.
---@param text string
function EditorAPI.notify(text) end

--- Asks a yes/no question; the answer goes to the callback. A plugin has one
--- dialog at a time: asking again before the answer is an error.
---@param text string
---@param fn fun(yes: boolean)
function EditorAPI.confirm(text, fn) end

--- Asks for a line of text; the callback gets nil when cancelled (one dialog
--- of a plugin at a time, as with confirm).
---@param text string
---@param default string|nil
---@param fn fun(text: string|nil)
function EditorAPI.prompt(text, default, fn) end

--- Opens the system's file dialog.
---@param options EditorPickFile
function EditorAPI.pick_file(options) end

--- Runs a program with arguments (no shell); needs the "process" permission.
--- Example: `Editor.run("git", {"status"}, function(ok, output, code) end)`
---@param program string
---@param args string[]|nil
---@param fn fun(ok: boolean, output: string, code: integer)
function EditorAPI.run(program, args, fn) end

--- Fetches an http(s) address; needs the "network" permission.
---@param url string
---@param fn fun(ok: boolean, body: string, code: integer)
function EditorAPI.http(url, fn) end

---@type EditorAPI
Editor = {}

--- Widgets of a plugin panel or inspector section. They work only while a
--- panel's or an inspector's draw function runs. A label may carry a hidden
--- part after "##" (as in "Go##1"); widgets with the same visible text need one.
---@class EditorUI
local EditorUI = {}

--- Wrapped text. Example: `ui.text("Nodes: " .. #Editor.selection())`
---@param value any Shown as tostring shows it
function EditorUI.text(value) end

--- Wrapped text in the dim colour. Example: `ui.dim("(nothing selected)")`
---@param value any Shown as tostring shows it
function EditorUI.dim(value) end

--- A horizontal line, with a text set into it when one is given.
--- Example: `ui.separator("Options")`
---@param text? string
function EditorUI.separator(text) end

--- Keeps the next widget on this line. Example: `ui.same_line()`
function EditorUI.same_line() end

--- A little vertical space. Example: `ui.spacing()`
function EditorUI.spacing() end

--- The width of the next widget in pixels (negative: up to the right edge
--- less that much). Example: `ui.width(120)`
---@param width number
function EditorUI.width(width) end

--- A button. Example: `if ui.button("Apply") then apply() end`
---@param label string
---@return boolean clicked
function EditorUI.button(label) end

--- A full-width row that can be highlighted.
--- Example: `if ui.selectable(name, name == current) then current = name end`
---@param label string
---@param selected? boolean
---@return boolean clicked
function EditorUI.selectable(label, selected) end

--- A check box. Example: `local changed, on = ui.checkbox("Snap", snap)`
---@param label string
---@param value boolean
---@return boolean changed
---@return boolean value The value after this frame's click
function EditorUI.checkbox(label, value) end

--- A one-line text field (up to 1023 bytes).
--- Example: `local changed, name = ui.input("Name", name)`
---@param label string
---@param text? string Any other value starts the field empty
---@return boolean changed
---@return string text The text after this frame's typing
function EditorUI.input(label, text) end

--- A slider from min to max. Example: `local changed, v = ui.slider("Speed", speed, 0, 10)`
---@param label string
---@param value number
---@param min number
---@param max number
---@return boolean changed
---@return number value
function EditorUI.slider(label, value, min, max) end

--- A number dragged with the mouse, without bounds.
--- Example: `local changed, v = ui.drag("Offset", offset, 0.5)`
---@param label string
---@param value number
---@param speed? number Change per pixel dragged (default 0.1)
---@return boolean changed
---@return number value
function EditorUI.drag(label, value, speed) end

--- A drop-down list. Example: `local changed, i = ui.combo("Mode", i, {"Fast", "Exact"})`
---@param label string
---@param index integer The chosen item, 1-based (0: none)
---@param items any[] Shown as tostring shows them
---@return boolean changed
---@return integer index
function EditorUI.combo(label, index, items) end

--- A tree node; when it gives true, draw its children and then call ui.tree_pop().
--- Example: `if ui.tree_node("Layers") then ui.text("...") ui.tree_pop() end`
---@param label string
---@return boolean open
function EditorUI.tree_node(label) end

--- Closes the innermost open tree node.
function EditorUI.tree_pop() end

--- A tooltip for the previous widget while it is hovered.
--- Example: `ui.button("Bake") ui.tooltip("Rebuilds the navigation grid")`
---@param value any Shown as tostring shows it
function EditorUI.tooltip(value) end

--- Starts a table of 1 to 512 columns; when it gives true, fill it with
--- ui.next_cell() and end it with ui.end_table().
--- Example: `if ui.begin_table("stats", 2) then ui.next_cell() ui.text("a") ui.end_table() end`
---@param id string
---@param columns integer
---@return boolean visible
function EditorUI.begin_table(id, columns) end

--- Moves to the next cell of the table (the next row after the last column).
function EditorUI.next_cell() end

--- Ends a table that ui.begin_table opened.
function EditorUI.end_table() end

---@type EditorUI
ui = {}

--- Called once when the plugin starts.
function on_load() end

--- Called once when the plugin stops or is reloaded.
function on_unload() end
)LUA";

}  // namespace

// Returns a view of static constexpr data: no allocation, and unlike LuaStub_EngineApi no build or
// cache on first use. The view stays valid for the whole program.
std::string_view LuaStub_EditorApi() { return EDITOR_API; }
