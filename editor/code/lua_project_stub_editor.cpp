// The plugin API annotation text (editor_api.lua), written by hand beside
// the plugin API it describes.
#include "editor/code/lua_project_stub.h"

namespace {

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
---| "project_opened" # fun(project: EditorProject)
---| "selection_changed" # fun(nodes: Node[])
---| "scene_saved" # fun(path: string)
---| "asset_imported" # fun(path: string)
---| "before_play" # fun(): boolean?, string? -- return false and a reason to cancel Play
---| "after_export" # fun(preset: string, path: string)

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
--- Example: `Editor.fs.write("out/report.txt", text)`
---@param path string
---@param text string
---@return boolean ok
function EditorFS.write(path, text) end

--- Whether a file or folder is there.
---@param path string
---@return boolean
function EditorFS.exists(path) end

--- Entry names of a folder, sorted; folders end with "/".
---@param path string
---@return string[]|nil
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
---@field ext string The file ending it claims, e.g. "csv"
---@field import fun(path: string): boolean?, string? Imports one file

--- Drawing over the scene viewport, in world coordinates.
---@class EditorOverlayDraw
local EditorOverlayDraw = {}

---@param x1 number
---@param y1 number
---@param x2 number
---@param y2 number
---@param color? number[] r, g, b, a (0..1)
---@param thickness? number
function EditorOverlayDraw.line(x1, y1, x2, y2, color, thickness) end

---@param x number
---@param y number
---@param radius number
---@param color? number[]
---@param filled? boolean
function EditorOverlayDraw.circle(x, y, radius, color, filled) end

---@param x number
---@param y number
---@param w number
---@param h number
---@param color? number[]
---@param filled? boolean
function EditorOverlayDraw.rect(x, y, w, h, color, filled) end

---@param x number
---@param y number
---@param text string
---@param color? number[]
function EditorOverlayDraw.text(x, y, text, color) end

--- A draggable handle: gives its new position while it is dragged.
--- Example: `local x, y = g.handle("end", node.position.x, node.position.y)`
---@param id string
---@param x number
---@param y number
---@return number x
---@return number y
---@return boolean dragging
function EditorOverlayDraw.handle(id, x, y) end

---@class EditorAPI
---@field fs EditorFS Files below the project or the plugin folder
---@field plugin EditorPluginInfo This plugin
local EditorAPI = {}

--- Writes a line to the console and the plugin's log.
---@param text string
function EditorAPI.log(text) end

--- Writes a warning line.
---@param text string
function EditorAPI.warn(text) end

--- Writes an error line (the plugin keeps running).
---@param text string
function EditorAPI.error(text) end

--- Adds a command to the command palette and, with `menu`, to a main menu.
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

--- Runs a function that changes the scene as one undo step.
--- Example: `Editor.edit("Align", function() node.position = Vec2(0, 0) end)`
---@param label string
---@param fn fun()
function EditorAPI.edit(label, fn) end

--- Creates a node of a kind under a parent (the scene's root by default).
---@param type string
---@param parent? Node
---@param name? string
---@return Node
function EditorAPI.create_node(type, parent, name) end

--- Deletes a node of the edited scene.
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

--- Asks a yes/no question; the answer goes to the callback.
---@param text string
---@param fn fun(yes: boolean)
function EditorAPI.confirm(text, fn) end

--- Asks for a line of text; nil when cancelled.
---@param text string
---@param default? string
---@param fn fun(text: string|nil)
function EditorAPI.prompt(text, default, fn) end

--- Opens the system's file dialog.
---@param options EditorPickFile
function EditorAPI.pick_file(options) end

--- Runs a program with arguments (no shell); needs the "process" permission.
--- Example: `Editor.run("git", {"status"}, function(ok, output, code) end)`
---@param program string
---@param args? string[]
---@param fn fun(ok: boolean, output: string, code: integer)
function EditorAPI.run(program, args, fn) end

--- Fetches an http(s) address; needs the "network" permission.
---@param url string
---@param fn fun(ok: boolean, body: string, code: integer)
function EditorAPI.http(url, fn) end

---@type EditorAPI
Editor = {}

--- Widgets of a plugin panel or inspector section.
---@class EditorUI
local EditorUI = {}

---@param text string
function EditorUI.text(text) end

---@param text string
function EditorUI.dim(text) end

function EditorUI.separator() end

function EditorUI.same_line() end

---@param pixels? number
function EditorUI.spacing(pixels) end

--- The width of the next widget (negative: up to the right edge less that).
---@param width number
function EditorUI.width(width) end

---@param label string
---@return boolean clicked
function EditorUI.button(label) end

---@param label string
---@param selected boolean
---@return boolean clicked
function EditorUI.selectable(label, selected) end

---@param label string
---@param value boolean
---@return boolean value
---@return boolean changed
function EditorUI.checkbox(label, value) end

---@param label string
---@param text string
---@return string text
---@return boolean changed
function EditorUI.input(label, text) end

---@param label string
---@param value number
---@param min number
---@param max number
---@return number value
---@return boolean changed
function EditorUI.slider(label, value, min, max) end

---@param label string
---@param value number
---@param speed? number
---@return number value
---@return boolean changed
function EditorUI.drag(label, value, speed) end

---@param label string
---@param index integer 1-based
---@param items string[]
---@return integer index
---@return boolean changed
function EditorUI.combo(label, index, items) end

--- Pair every opened node with ui.tree_pop().
---@param label string
---@return boolean open
function EditorUI.tree_node(label) end

function EditorUI.tree_pop() end

--- A tooltip for the last widget while it is hovered.
---@param text string
function EditorUI.tooltip(text) end

--- Starts a table of 1 to 512 columns; end it with ui.end_table().
---@param id string
---@param columns integer
---@return boolean visible
function EditorUI.begin_table(id, columns) end

function EditorUI.next_cell() end

function EditorUI.end_table() end

---@type EditorUI
ui = {}

--- Called once when the plugin starts.
function on_load() end

--- Called once when the plugin stops or is reloaded.
function on_unload() end
)LUA";

}  // namespace

std::string_view LuaStub_EditorApi() { return EDITOR_API; }
