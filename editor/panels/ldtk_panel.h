#pragma once
// The bottom panel's LDtk tab: configures one LDtk level node of the open
// scene (world, level, world mode, editor-only layer visibility, entity
// spawning, what each IntGrid value builds, EntityRef links) and shows the
// project's level fields, enums and world map on seven pages. The panel never
// edits the .ldtk file: it edits the node's settings, each change preceded by
// a scene undo step, and from the Entities page writes component and script
// files. The viewport reads the panel's state every frame for its preview.
// Main thread only.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <raylib.h>

struct EditorState;
struct LdtkLevelNode;
struct LdtkLevel;
struct LdtkEntityInstance;
struct LdtkEntityDef;
struct LdtkLayerInstance;

inline constexpr int LDTK_PAGE_COUNT = 7;
// The pages in navigation order; the names are shown and used in the ids.
extern const char* const LDTK_PAGE_NAMES[LDTK_PAGE_COUNT];

struct Ldtk_Panel_State {
  int page = 0;                   // 0..6, LDTK_PAGE_NAMES
  LdtkLevelNode* node = nullptr;  // the node shown last; none when the scene has none
  std::string selectedEntity;     // entity definition selected on the Entities page
  std::string selectedLayer;      // layer selected on the Layers page
  std::string focusIid;           // entity instance framed last
  int64_t focusUntil = 0;         // wall-clock nanoseconds until which it is highlighted
  bool showIntGrid = false;       // the preview draws IntGrid cells in their colours
  bool parallaxOff = false;       // the preview does not apply layer parallax
};
extern Ldtk_Panel_State lp;
// Back to the state at start, with no cell counts kept (tests).
void LdtkPanel_Reset();

// The wall clock in nanoseconds that the focus highlight reads; tests put in
// their own.
extern int64_t (*ldtkPanelNow)();

// The node the panel shows: the nearest level node at or above the primary
// selection, else the node shown last while it lives and has a parent, else
// the scene's first level node; none without a scene.
LdtkLevelNode* LdtkPanel_FindNode(EditorState* state);
// The tab's content, once per frame while the tab is open.
void LdtkPanel_Render(EditorState* state);
// The driver's "ldtk." queries; false for a key it does not know (with a
// node). "ldtk.page" is answered always, every other key "<no level>"
// without a node.
bool LdtkPanel_DriveQuery(EditorState* state, std::string_view key, std::string* answer);

// Adds a level node for an .ldtk file at a world position, named after the
// file's stem, under the selection or the root, as one undo step; nothing
// without a scene.
void Editor_AddLevel(EditorState* state, std::string_view path, Vector2 position);
// Frames an entity instance (level: its level in world mode, may be none) and
// highlights it for two seconds.
void Ldtk_FocusEntity(EditorState* state, LdtkLevelNode* node, const LdtkLevel* level,
                      const LdtkEntityInstance* entity);
// Centres and zooms the viewport on the levels' rectangles; nothing when
// their box has no size.
void LdtkPanel_Fit(EditorState* state, LdtkLevelNode* node, std::span<LdtkLevel* const> levels);
// The highlighted iid while its time has not passed at `nowNs`, else "".
std::string_view Ldtk_HighlightedIid(int64_t nowNs);

// --- Entity component generation ----------------------------------------------

// Whether an entity identifier may name files and appear in generated text:
// [A-Za-z_][A-Za-z0-9_]*.
bool Ldtk_SafeIdentifier(std::string_view identifier);
// The script file's name for an entity: DoorKey gives door_key, XMLParser
// xml_parser, Big-Chest big_chest.
std::string Ldtk_SnakeName(std::string_view identifier);
// The class inside the script: door_key gives DoorKey, XMLParser Xmlparser.
std::string Ldtk_ClassName(std::string_view identifier);
// The generated Lua script and component file of an entity definition.
std::string Ldtk_EntityScriptText(const LdtkEntityDef& def);
std::string Ldtk_EntityComponentText(std::string_view identifier, std::string_view scriptPath);
// Writes components/<E>.component.json and scripts/<e>.lua (each only when
// missing) into the project folder, loads the script and maps the entity to
// the component as one undo step. An identifier that is not safe is refused
// with an Error line and nothing written.
void Ldtk_CreateEntityComponent(EditorState* state, LdtkLevelNode* node, const LdtkEntityDef& def);
// The property names the script of the entity's component exports, when the
// component names a loaded module; none otherwise.
std::vector<std::string> Ldtk_EntityScriptProperties(EditorState* state, LdtkLevelNode* node,
                                                     std::string_view identifier);

// --- Cell counts ----------------------------------------------------------------

// The cells per IntGrid value of a layer over the node's active levels (the
// first layer of that identifier in each level), and the non-zero cells of
// one layer. Kept until the node's levels, project or build change.
int64_t LdtkPanel_CellCount(LdtkLevelNode* node, std::string_view layer, int64_t value);
int64_t LdtkPanel_LayerCells(LdtkLevelNode* node, const LdtkLayerInstance* layer);
// How many times the counts were taken since start (tests and benchmarks).
extern int64_t ldtkCellRecounts;
