// The level editor's built-in manual: Markdown cut into sections at its
// "#" headings, each named by the "<!-- topic: ... -->" lines under it.

#include "editor/level/level_reference.h"

namespace {

// The raw-string delimiter lets the manual hold quotes, backticks and parentheses without escapes.
// Its first line is the top heading, so lref_parse_text emits no untitled leading section.
// Headings without a marker, such as "# Tools" or "# Panels", become titled sections with no
// topics: listed in the contents, never reached by a topic. One marker may name two topics, e.g.
// "tool.select, selection". The "# runs in the project's folder" line sits inside a ``` fence, so
// it stays body text of "Custom commands" instead of starting a section.
constexpr std::string_view LEVEL_MANUAL = R"LEVEL_MANUAL(# Level Editor
<!-- topic: overview -->
The **Level** tab edits the level projects of a game: files ending in `.ldtk` inside the game's project folder. A level project holds one or more **worlds**, each world holds **levels**, and each level is a stack of **layers**. The layers are painted with the tools of the canvas toolbar, and the definitions behind them (layers, entities, enums, tilesets, auto-layer rules) are edited in the **Level Panel** under the canvas.

The tab is split into four windows that can be moved and docked like every other window of the editor:

- **Level**: the canvas, where the active level and its neighbours are drawn and painted.
- **Levels**: the list of levels of the active world, with buttons to add, rename and remove levels.
- **Layers**: the layers of the active level and, under them, the palette of the active layer.
- **Level Panel**: tabs for the world, the level (or the selected entity), tilesets, entities, enums, layers, rules and project settings.

While no project is open, the canvas shows the start page: one button per level project file of the game, and the new-project button, which creates a small project with one level and an IntGrid layer.

Every button and field of the tab has a tooltip. When a tooltip ends with **F1: more**, pressing `F1` while the mouse is over it opens this reference at the matching section. Over an empty part of a window, `F1` opens the section of that window.

## Canvas
<!-- topic: canvas -->
The canvas draws the levels of the active world. The **active level** is drawn at full strength, the other levels of the same world depth are dimmed, and levels of other depths are hidden unless the view mode says otherwise.

**Moving around**

- Drag with the middle mouse button to pan.
- Turn the mouse wheel to zoom in and out about the mouse position.
- `Home` frames the active level; `Shift+W` frames the whole world.
- Click another level to make it active.

**The toolbar** at the top of the canvas holds the tools (Brush, Rectangle, Erase, Fill, Pick, Select and Move levels) and the view toggles: grid, single layer, auto-layer tiles and details. The name of the active level and layer, the mouse's cell and its pixel position are shown at the bottom left of the canvas.

**Painting** always goes to the active layer (chosen in the Layers panel). Each stroke, rectangle or fill is one undo step, however many cells it touches.

# Tools

## Brush
<!-- topic: tool.brush -->
The Brush (`B`) paints what the palette holds under the mouse:

- on an **IntGrid** layer, the picked value;
- on a **Tiles** layer, the picked tile or stamp of tiles;
- on an **Entities** layer, a new entity of the picked definition at the click.

Hold the left button and move to paint a line; fast movements leave no gaps. The right button erases along the same path. Hold `Shift` to place an entity at the exact pixel instead of snapping it to the grid.

An entity definition with a **max count** either refuses a new entity once the count is reached or removes the oldest one, depending on its limit behaviour (see **Entity palette**).

## Rectangle
<!-- topic: tool.rect -->
The Rectangle tool (`R`) fills a rectangle of cells. Press the left button at one corner, drag to the opposite corner and release: every cell inside gets the picked value or tile. Drag with the right button to erase the rectangle instead.

On a Tiles layer with a stamp of several tiles picked, the stamp is repeated across the rectangle from its top-left corner. In **Random** mode, each cell gets one of the picked tiles at random.

## Erase
<!-- topic: tool.erase -->
The Erase tool (`E`) removes values and tiles under the mouse: IntGrid cells become empty (value 0), tiles are removed, and on an Entities layer the entity under the mouse is deleted. Hold the button and move to erase along a line.

When **tile stacking** is on, Erase removes only the top tile of a stacked cell.

## Fill
<!-- topic: tool.fill -->
The Fill tool (`F`) fills the connected area of equal cells under the mouse: every cell reachable through its four neighbours that holds the same value (or the same tile) as the clicked one gets the picked value or tile. The area stops at the level's edges.

The right button fills the area with emptiness, which erases it. A fill is one undo step.

## Pick
<!-- topic: tool.pick -->
The Pick tool (`I`) takes what is under the mouse into the palette: the IntGrid value of the cell, the tile of the cell, or the definition of the entity under the mouse. After picking, the tool stays Pick so that you can pick again; press `B` to paint with what you picked.

Holding `Alt` while clicking with the Brush picks too, without changing tool.

## Select
<!-- topic: tool.select, selection -->
The Select tool (`V`) selects cells and entities so that they can be moved, copied, pasted or deleted.

- Click an entity to select it; its fields show in the Level Panel's **Level** tab.
- Drag on empty space to select a rectangle of cells (and the entities inside it) of the active layer.
- Hold `Shift` to add to the selection.
- Drag a selected entity or cell block to move the selection; it moves by whole grid steps. A very short drag is ignored, so a click never moves anything by mistake.
- The arrow keys move the selection by one grid step.

Keys that work on the selection:

- `Ctrl+A` selects all of the active layer; `Ctrl+Shift+A` selects all of every layer.
- `Ctrl+C` copies, `Ctrl+X` cuts, `Ctrl+V` pastes at the mouse, `Ctrl+D` duplicates one grid step to the right.
- `Delete` or `Backspace` deletes the selection; `Escape` empties it.

When **select empty** is on (`Shift+E`), a rectangle selection also takes the empty cells, so that pasting it clears the cells it covers.

Holding `Alt` with any other tool works as Select for as long as it is held.

## Move levels
<!-- topic: tool.movelevel -->
The Move levels tool (`M`) drags whole levels around the world. Press on a level and drag it: it follows the mouse and snaps to the world grid in a grid-based layout, or to the neighbouring levels' edges in a free layout. Release to drop it; if it would overlap another level, it goes back to where it was and nothing changes.

Levels can also be resized on the canvas: see **Resizing levels**.

In a linear layout the levels are placed one after another by the editor and cannot be dragged; change their order in the Levels panel instead.

# Panels

## Levels panel
<!-- topic: panel.levels -->
The Levels panel lists the levels of the active world in their order.

- Click a level to make it active; the canvas frames it.
- Double-click a level, or use **Rename** in its context menu, to rename it. Names must be unique in the project and may hold letters, digits and underscores.
- Drag a level up or down to change the order.
- The **+** button adds a level next to the active one, with the default size of the project.
- The context menu also offers **Duplicate** and **Delete**; deleting asks first.

The filter box at the top keeps only the levels whose name contains its text.

## Layers panel
<!-- topic: panel.layers -->
The Layers panel lists the layers of the active level, from the top-most to the bottom-most. The active layer is highlighted: painting goes to it.

- Click a layer to make it active. The number keys `1` to `9` pick IntGrid values of the active layer.
- The eye button hides or shows a layer in the canvas only; hidden layers are still saved and exported.
- The **+** button opens **New layer**.
- Under the list, the palette of the active layer's kind is shown: IntGrid values, tiles, entities or auto-layer rules.

A layer can be reordered in the **Layers** tab of the Level Panel, which changes its order for every level of the project.

## New layer
<!-- topic: layer.new -->
**New layer** adds a layer definition to the project and a layer of it to every level.

1. Choose the layer type: **IntGrid** (a grid of integer values, optionally with auto-layer rules), **Entities** (free objects with fields), **Tiles** (hand-placed tiles) or **Auto-layer** (tiles made from another layer's IntGrid values by rules).
2. Give it a name; the editor proposes a unique one.
3. For Tiles and Auto-layers, choose the tileset; for Auto-layers also the IntGrid layer whose values the rules read.

The grid size is taken from the project's default; change it later in the **Layers** tab.

## IntGrid palette
<!-- topic: palette.intgrid -->
The IntGrid palette lists the values of the active IntGrid layer, each with its colour, number and name. Click a value to pick it; the number keys `1` to `9` pick the first nine values.

Values can be grouped in the **Layers** tab; groups show as headings in the palette. Value 0 is always the empty cell and is painted by erasing.

## Tile palette
<!-- topic: palette.tiles -->
The Tile palette shows the tileset image of the active Tiles layer.

- Click a tile to pick it; drag to pick a rectangle of tiles.
- `Ctrl`-click adds or removes single tiles from the picked set.
- The zoom slider above the palette scales the image; the mouse wheel over the palette scrolls it.
- `X` and `Y` flip the picked tiles horizontally and vertically while painting.

What the picked tiles do when painting depends on the **Stamp** and **Random** modes.

## Stamp and Random modes
<!-- topic: tile.modes -->
The two tile modes decide how a set of picked tiles is painted. `Shift+R` switches between them.

- **Stamp** paints the picked tiles as one block, in the same arrangement as in the tileset. This is the way to paint a tree or a house made of several tiles.
- **Random** paints one of the picked tiles per cell, chosen at random. This is the way to scatter grass or cracks over a floor.

The mode is kept per layer while the project is open.

## Tile stacking
<!-- topic: tile.stacking -->
Normally painting a tile replaces the tile already in the cell. With **stacking** on (`Shift+T`), a new tile is put on top of the cell's existing tiles, so that one cell can show, for example, a floor and a plant over it.

Erasing a stacked cell removes its top tile first. The tile under the mouse in the Pick tool is the top one.

## Saved tile groups
<!-- topic: tile.saved -->
A set of picked tiles can be saved under the tileset, so that it can be picked again with one click. Pick the tiles, then press `Shift+S` or the save button above the palette.

Saved groups show as small thumbnails above the tileset image. Click one to pick its tiles; its context menu renames or deletes it. The groups are stored with the tileset and are shared by every layer that uses it.

## Tileset per level
<!-- topic: layer.tileset.override -->
A Tiles layer uses the tileset of its definition, but each level can override it: in the Layers panel, the layer's context menu offers **Use another tileset in this level**. The tiles keep their numbers, so the other tileset should have the same layout (for example a winter version of the same tiles).

The override is stored in the level; removing it goes back to the definition's tileset.

## Entity palette
<!-- topic: palette.entities -->
The Entity palette lists the entity definitions that the active Entities layer accepts, each with its colour or tile. Click one to pick it; the Brush then places it.

Next to each definition, the palette shows how many of it are in the level or world when it has a **max count**. When the count is reached, a new entity is either refused (with a message naming the limit) or the oldest one is removed, as set in the **Entities** tab.

Definitions can be limited to some layers by their tags: the layer's **required tags** and **excluded tags** in the Layers tab decide which definitions it accepts.

## Auto-layer rules (palette)
<!-- topic: palette.auto -->
On an Auto-layer, or an IntGrid layer with rules, the palette lists the layer's rule groups. Each group has an eye button that turns it on or off, and the rules of a group can be shown as small patterns.

Click a rule to see where it matches: the matching cells are outlined in the canvas. Edit the rules themselves in the **Rules** tab of the Level Panel.

# Bottom panel

## World tab
<!-- topic: tab.world -->
The **World** tab shows the settings of the active world and a small map of its levels.

- **Layout**: how levels are placed. **Free** lets you place levels anywhere; **Grid-based** snaps them to a world grid; **Linear horizontal** and **Linear vertical** place them one after another in the order of the Levels panel.
- **World grid**: the size of a cell of the world grid in a grid-based layout.
- **Default level size**: the size of new levels.

Click a level on the map to make it active.

## Worlds
<!-- topic: worlds -->
A project can hold several worlds when **multi-worlds** is on in the Project tab. Each world has its own levels and layout; the definitions (layers, entities, enums, tilesets) are shared by all worlds.

The world selector above the Levels panel switches the active world. Adding a world creates one empty level in it; removing a world removes its levels too, after asking.

## Resizing levels
<!-- topic: level.resize -->
A level can be resized in two ways:

- In the canvas, with the Move levels tool, drag one of the level's edges or corners. The size snaps to the grid of the level's layers.
- In the **Level** tab, type a new width and height and press **Resize Level**.

Growing a level adds empty cells at the right and bottom (or at the side dragged); shrinking it removes the cells and entities that fall outside, after the tab warns about them. Resizing is one undo step, and it updates the neighbour lists of the levels around it.

## Level background image
<!-- topic: level.bg -->
Each level can show an image behind its layers: in the **Level** tab, choose **Background image** and pick an image file of the game project. The image can be placed in several ways: **unscaled**, **contain** (fit inside), **cover** (fill the level) or **cover dirty** (stretch), and its anchor point decides which part stays in view.

The background colour is used under and around the image. The image path is stored relative to the project file.

## Level tab
<!-- topic: tab.level -->
The **Level** tab shows the active level: its name, size, world position, background colour and image, and the values of the level fields defined in the Project tab.

When an entity is selected in the canvas, the tab shows that entity instead: its definition, position, size, pivot, and the values of its fields. Editing a field changes the entity at once; each edit is one undo step.

## Tilesets tab
<!-- topic: tab.tilesets -->
The **Tilesets** tab lists the tilesets of the project. Select one to edit:

- its name and its image;
- the tile size, the spacing between tiles and the padding around the image;
- per-tile custom data, enum tags and animations (see the sections below).

The **+** button adds a tileset from an image; removing a tileset that layers still use asks first.

## Tileset images
<!-- topic: tileset.image -->
A tileset reads one image file of the game project (PNG and other common formats). The path is stored relative to the project file, so the project can move with the game.

When the image changes on disk, the tileset is reloaded. When it cannot be read, the tileset shows a warning and its tiles are drawn as placeholders; nothing is lost from the layers that use it.

## Tile tags
<!-- topic: tileset.tags -->
Tiles can be tagged with the values of one enum chosen for the tileset: pick the enum in the tileset's settings, choose a value, then click or drag over the tiles in the image to tag them. A tile can carry several values.

Tags are exported with the project, so that the game can ask, for example, which tiles are water. Each tile can also hold a free text of **custom data**.

## Animated tiles
<!-- topic: tile.animation -->
A tile can be animated: select it in the tileset and add frames (other tiles of the same tileset) with a duration each. The canvas plays the animation, and the frames are exported so that the game can play it the same way.

Removing a frame or the whole animation is one undo step.

## Entities tab
<!-- topic: tab.entities -->
The **Entities** tab lists the entity definitions. Select one to edit:

- its name, colour, size and whether instances may be resized;
- its look in the canvas: a rectangle, an ellipse, a cross or a tile from a tileset;
- its pivot (the point of the entity that snaps to the grid);
- its **max count** and what happens when it is reached (refuse new ones, or remove the oldest), counted per level, per world or for the whole project;
- its tags, which layers use to accept or exclude it;
- its fields (see **Field definitions**).

## Field definitions
<!-- topic: fields.defs -->
Fields add data to entities and levels. Each field has a name, a type and a default value. Types:

- **Int** and **Float**, optionally with a minimum and a maximum;
- **Bool**;
- **String** and **Multilines**, optionally checked against a regular expression;
- **Color**;
- **Enum** (a value of one enum);
- **Point** (a cell of the level);
- **Entity reference** (another entity, optionally limited in reach);
- **Tile** (a tile of a tileset);
- **File path**.

Any type can also be an **array** of values. A field can be optional (it may be empty) or required. Changing a field's type converts the existing values where it can.

## Fields
<!-- topic: fields -->
The values of an entity's or level's fields are edited in the **Level** tab. Each field shows a widget fitting its type: a number box, a check box, a text box, a colour button, a drop-down of enum values, or a **pick** button.

Point and entity reference fields are set by picking: press the pick button, then click a cell or an entity in the canvas. `Escape` ends the pick without changing the value. Array fields have a **+** button that adds a value (for points and references, then pick it; hold `Shift` while picking to keep adding); each value has buttons that move it up or down or remove it, and the field's right-click menu removes them all.

A value that breaks its field's rules (a required field left empty, a number out of range, a text not matching its expression) is marked in red, in the Level tab and on the canvas.

## Field display in the canvas
<!-- topic: fields.display -->
Each field definition chooses how its values appear in the canvas:

- **hidden**;
- the **value only** or **name and value**, above, beside or under the entity;
- as **geometry**: a point field draws a line or path to its points, a number field can draw a circle of that radius, and an entity reference draws an arrow to the entity it refers to.

Labels can be turned off for the whole canvas with `Shift+H` (hide details).

## Enums tab
<!-- topic: tab.enums -->
The **Enums** tab lists the enums of the project: named lists of values, such as the kinds of items or the types of doors. Each value has an identifier, and may have a colour and a tile, shown by fields and palettes.

- The **+** button adds an enum; select it to add, rename and reorder values.
- Renaming a value updates every field that uses it; deleting a value that is in use asks what to do with those fields.
- Enums can be used as field types and to tag tiles.

## External enums
<!-- topic: enums.external -->
Enums can also be read from files of the game: a JSON file, or another text file listing one value per line. Import the file in the Enums tab; its enums are shown with a link icon and cannot be edited in the editor.

When the file changes, **Sync** reads it again and shows what changed: values added, removed or renamed. Fields holding a removed value are reported before the sync is applied.

## Layers tab
<!-- topic: tab.layers -->
The **Layers** tab lists the layer definitions of the project, in drawing order (top of the list is drawn on top). Drag them to reorder; the order is the same in every level.

Select a layer to edit its name, type, grid size, opacity, offsets and, by type, its tileset, its IntGrid values, the entity tags it accepts and the IntGrid layer its rules read.

## Layer display
<!-- topic: layers.display -->
Each layer has display settings that change only how it looks in the canvas:

- **opacity** of the whole layer;
- **hidden in the editor**, for layers that only carry data;
- whether its IntGrid values are drawn **over** the auto-layer tiles made from them (`Alt+R` hides every auto-layer tile for a while);
- the pixel **offset** of the layer in its level.

## Parallax
<!-- topic: layers.parallax -->
A layer can scroll at another speed than the level, to suggest depth. Set its **parallax factor** (x and y) in the Layers tab: a factor below 0 moves the layer slower than the camera, above 0 faster. **Parallax scaling** also scales the layer with the factor.

The canvas shows the parallax as you pan. The factors are exported for the game to apply.

## IntGrid values
<!-- topic: layers.values -->
An IntGrid layer holds a number per cell. Its values are listed in the Layers tab: each value has a number (1 and up), a name and a colour. Add, rename and recolour them there, and drag them into **groups**.

Removing a value that is painted in levels asks first and clears those cells. The palette and the number keys follow the order of the list.

## Baking
<!-- topic: layers.bake -->
An Auto-layer can be **baked** into a Tiles layer: the layer's current tiles become plain painted tiles that no rule changes any more. Use it when you want to retouch an area by hand.

Baking makes a new Tiles layer with the same tiles in every level and keeps or deletes the auto-layer, as you choose. It is one undo step.

## Rules tab
<!-- topic: tab.rules, rules -->
The **Rules** tab edits the auto-layer rules of the layer chosen at its top. A rule is a small pattern of IntGrid values around a cell; where the pattern matches, the rule places its tiles. Rules are kept in **groups** that can be turned on and off together.

- Add a rule with the **+** button of a group, then click the cells of its pattern: each click cycles between **must be this value**, **must not be this value** and **anything**.
- Pick the tiles the rule places; several tiles are chosen from at random.
- Set the rule's **chance** (percent of matching cells it applies to) and whether it **stops** the rules after it when it applies.
- Flip options let a rule also match its mirrored pattern.

Other options are explained in the next sections: modulo and checker, perlin noise and tile offsets. The canvas updates as rules change.

## Rule groups: duplicate and remap
<!-- topic: rules.groups, rules.remap -->
A whole group can be **duplicated**, for example to make a second set of walls. The copy can be **remapped** at the same time: choose which IntGrid values the copy reads in place of the original ones, and shift its tiles by a number of tiles in the tileset. This turns rules made for one wall type into rules for another in one step.

Groups can be renamed, reordered, turned off, and given a colour that marks their rules in the list.

## Modulo and checker
<!-- topic: rules.modulo -->
**Modulo** limits a rule to every Nth column and row: with a modulo of 2 and 2, the rule applies only on one cell of each 2×2 block. An offset chooses which cell.

**Checker** shifts every other row (or column) by half the modulo, so that the rule lays a checkered pattern, for example brick joints.

## Perlin noise
<!-- topic: rules.perlin -->
A rule can be gated by **perlin noise**: it then applies only where a smooth noise is above a threshold. Turn it on in the rule's options and set its **seed**, **scale** and number of **octaves**.

Perlin noise makes natural-looking patches (flowers, moss) instead of the uniform scatter of the chance setting.

## Tile offsets
<!-- topic: rules.offsets -->
A rule's tiles can be drawn shifted by a fixed number of pixels (**offset X** and **Y**), or by a random offset within a range for each placed tile. Use it to break up grids of decoration, or to align tiles larger than the grid.

## The Rules Assistant
<!-- topic: rules.wizard -->
The **Rules Assistant** makes a complete group of rules for a common case, such as walls or platforms drawn from one IntGrid value. Open it from the Rules tab, choose the IntGrid value and the kind of shape, then click the tiles of the tileset that play each role (inner corner, top edge, and so on).

The assistant shows its rules before it creates them. The new group can be edited like any other; opening the assistant on that group again changes its tiles.

## Terrains
<!-- topic: rules.terrain -->
A **terrain** describes, for a set of tiles, which corners and sides are inside the terrain. From a terrain the editor makes the rules that join the tiles correctly around any painted shape.

Define a terrain in the Rules tab by marking, on each tile, the parts that belong to it. A terrain can then be applied to an IntGrid value as a new rule group.

## Project tab
<!-- topic: tab.project -->
The **Project** tab holds the settings of the whole project file: where and how it is saved, what is exported next to it, the commands run around saving, how identifiers are written, the defaults of new levels and layers, the level fields, and some advanced flags. The sections below describe each part.

## Project files
<!-- topic: project.file -->
The project is one `.ldtk` file, a JSON text. Large projects can store each level in a separate file next to it (**separate level files**), which keeps the main file small and makes changes easier to merge in version control.

**Minify** writes the JSON without spaces, **backups** keeps a number of earlier copies in a backup folder next to the project each time you save. The paths of tilesets and images are always relative to the project file.

## Exports
<!-- topic: project.exports -->
On each save the project can also be exported:

- **PNG images** of each level, or of each layer of each level;
- a **simplified export**: one folder per level with its layers as images and a small JSON of its fields and entities, for games that do not read the full project;

Exports are written next to the project, into a folder named after it.

## Custom commands
<!-- topic: project.commands -->
The project can run commands of your own: when the project is opened, before or after it is saved, or by hand with `Ctrl+R`. A command runs in the project's folder, without a shell, and its output shows in the command window. Commands run one at a time.

A project with commands asks whether you trust it the first time they would run; the answer is kept per project file and command list. A command that fails before a save holds the save back and says so.

For example, a command that packs the levels after each save:

```
# runs in the project's folder
tools/pack_levels world.ldtk build/levels.bin
```

## Identifiers
<!-- topic: project.names -->
Names of layers, entities, enums, fields and levels are identifiers: letters, digits and underscores, not starting with a digit, and unique among their kind. The **identifier style** of the project chooses how names you type are written: **Capitalize** (`Player_start`), **Uppercase** (`PLAYER_START`), **lowercase** (`player_start`) or **free** (kept as typed, apart from invalid characters).

Level names can follow a **pattern** with the world's position, such as `Level_%idx`.

## Defaults
<!-- topic: project.defaults -->
The defaults of the project: the size of new levels, the grid size of new layers, the background colour of levels, the pivot of new entities, and the default values of level fields. Changing a default does not change what already exists.

## Advanced flags
<!-- topic: project.flags -->
Flags for special needs, off by default:

- **discard pre-CSV IntGrid**: store IntGrid values only in the compact form;
- **export old table of contents**;
- **multi-worlds**: allow more than one world (see **Worlds**);
- **use multilines type** for long texts;
- **ignore backup suggestion**.

Each flag says in its tooltip what it changes in the saved file.

# Saving

## Saving and the file format
<!-- topic: saving -->
`Ctrl+S` saves the project. While there are unsaved changes the project is marked as modified, and closing the project or the editor asks first.

Saving writes the whole project file (and the separate level files, when they are on) with the editor's version, then the exports chosen in the Project tab. The file is written safely: into a temporary file first, which then replaces the old one, so a failed save never leaves a half-written project.

The file is JSON that the game reads at run time; the parts the game needs most (layer instances with their tiles, entity instances with their fields) are stored in a ready-to-use form.

## Undo
<!-- topic: undo -->
`Ctrl+Z` undoes the last change and `Ctrl+Shift+Z` or `Ctrl+Y` redoes it; both repeat while held. Every change to the project is one step: a stroke, a rectangle, a fill, a paste, a move, a field edit, a definition change, a resize.

The history belongs to the open project and is kept until the project is closed. Undoing back to the state of the last save clears the unsaved-changes mark.

## Keyboard shortcuts
<!-- topic: shortcuts -->
These keys work while the Level tab is shown and no text field has the keyboard (`F1` works even then). On a Mac keyboard, `Cmd` works wherever `Ctrl` is written.

| Keys | Action |
|---|---|
| `F1` | open this reference at the hovered widget or panel |
| `Ctrl+S` | save the project |
| `Ctrl+R` | run the project's manual commands |
| `Ctrl+K` or `Ctrl+F` | search the project |
| `Ctrl+PageUp` / `Ctrl+PageDown` | move the active level one world depth up / down |
| `Ctrl+Z` | undo |
| `Ctrl+Shift+Z` or `Ctrl+Y` | redo |
| `Ctrl+A` / `Ctrl+Shift+A` | select all of the active layer / of every layer |
| `Ctrl+C`, `Ctrl+X` | copy the selection, cut it |
| `Ctrl+V` | paste at the mouse |
| `Ctrl+D` | duplicate the selection one grid step to the right |
| `Alt+R` | hide or show auto-layer tiles |
| `Alt`+arrow keys | go to the nearest level in that direction |
| `Shift+PageUp` / `Shift+PageDown` | move the active level one world depth up / down |
| `Shift+A` | single layer mode on / off |
| `Shift+E` | select empty cells on / off |
| `Shift+H` | hide or show details (labels and field geometry) |
| `Shift+W` | fit the whole world and show the World tab |
| `Shift+R` | Random / Stamp tile mode |
| `Shift+T` | tile stacking on / off |
| `Shift+S` | save the picked tiles as a tile group |
| `B` | Brush |
| `R` | Rectangle |
| `E` | Erase |
| `F` | Fill |
| `I` | Pick |
| `V` | Select |
| `M` | Move levels |
| `Tab` | zen mode (the canvas alone) on / off |
| `PageUp` / `PageDown` | go to the nearest level one world depth up / down |
| `P`, `L`, `U`, `T`, `C` | show the Project, Layers, Enums, Tilesets, Level tab |
| `G` | grid on / off |
| `X` / `Y` | flip the painted tiles horizontally / vertically |
| `Home` | frame the active level |
| `Delete` or `Backspace` | delete the selection |
| `Escape` | end a field pick, or empty the selection |
| arrow keys | move the selection one grid step |
| `1` to `9` | pick the 1st to 9th IntGrid value of the active layer |
| `Alt` (held) | select with any tool |

## Search
<!-- topic: search, palette -->
`Ctrl+K` or `Ctrl+F` opens the search box over the canvas. Type part of a name to find:

- **levels** (also by their iid);
- **layers** of the active level;
- **entities** of every level, by name, iid, or the text of one of their text fields;
- **entity definitions**, **enums** (also by their values), **tilesets** (also by their image path), **layer definitions** and **rule groups**.

The first results are listed in that order, up to 60. Use the arrow keys to pick a result and `Enter` to go there; `Escape` or a click outside closes the search. Going to a level makes it active, going to an entity selects it, and going to a definition opens its tab in the Level Panel.

## View modes
<!-- topic: view -->
View modes change what the canvas shows, not the project:

- **Grid** (`G`): the cell grid of the active layer.
- **Single layer** (`Shift+A`): only the active layer is drawn at full strength, the others are faded.
- **Auto-layer tiles** (`Alt+R`): hide the tiles made by rules, to see the IntGrid values under them.
- **Details** (`Shift+H`): entity labels, field values and field geometry.
- **Zen mode** (`Tab`): the canvas takes the whole tab.

## Navigation and world depths
<!-- topic: navigation -->
Levels can be placed at different **depths** of a world, such as the floors of a building. Only the levels of the active level's depth are fully drawn; the depth above is shown faintly.

- `PageUp` and `PageDown` go to the nearest level one depth up or down.
- `Shift+PageUp` and `Shift+PageDown` (or `Ctrl+PageUp` and `Ctrl+PageDown`) move the active level itself one depth up or down.
- `Alt` with an arrow key goes to the nearest level in that direction on the same depth; when there is none, the status bar says so.
- An entity reference field's arrow leads to its target; double-click it to go to the target's level.

## Files changed on disk
<!-- topic: files -->
The editor watches the open project file, its separate level files, and the images of its tilesets. When one of them is changed by another program (a version-control update, a script), a prompt offers to **reload** the project. Reloading drops the unsaved changes and the undo history; keeping the current state leaves the file as it is on disk until you save over it.

A save made by the editor itself does not trigger the prompt. Changed tileset images are reloaded without asking.
)LEVEL_MANUAL";

}  // namespace

// Returns a view of the static constant, so it holds for the whole run and copies nothing. Table
// rows starting with '|' and bold lines such as "**Moving around**" are not headings, so they stay
// in their section's body, and the newline before the closing delimiter adds one empty line to the
// last section, "Files changed on disk". The marker topic "overview" on the first section is the
// fallback LevelRef_F1Topic gives.
std::string_view LevelRef_Text() { return LEVEL_MANUAL; }
