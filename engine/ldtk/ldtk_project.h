#pragma once
// A loaded LDtk project: the run-time records read once from a ".ldtk" file
// (and its ".ldtkl" level files), their loading and the lookups into them.
// Everything reachable from an `LdtkProject` lives in the project's own arena
// and is released at once by `Ldtk_DestroyProject`; texts are views into that
// arena, never into the file or its JSON tree.

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <raylib.h>

#include "engine/base/arena.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_tile_anim.h"

enum class LdtkLayerType : int64_t { IntGrid, Entities, Tiles, AutoLayer };

struct LdtkIntPair {
  int64_t x = 0;
  int64_t y = 0;
};

// A rectangle of a tileset image.
struct LdtkTileRect {
  int64_t tilesetUid = 0;  // -1 when the object had no number under "tilesetUid"
  Rectangle rect{};
  bool has = false;  // the value was an object
};

// One placed tile.
struct LdtkTileInstance {
  Vector2 px{};    // top-left in the layer, without the layer's offset
  Vector2 src{};   // top-left of the picture in the tileset image
  Vector2 size{};  // the layer's grid size both ways
  bool flipX = false;
  bool flipY = false;
  int64_t tileId = 0;
  float alpha = 1;
};

// Where an EntityRef value points.
struct LdtkEntityRef {
  std::string_view entityIid;
  std::string_view layerIid;
  std::string_view levelIid;
  std::string_view worldIid;
};

// One custom field value of a level or an entity, or one element of an array
// field. Which value fields are set follows the JSON kind of the value.
struct LdtkFieldInstance {
  std::string_view identifier;
  std::string_view typeName;
  std::string_view enumName;
  std::string_view valueString;
  float valueFloat = 0;
  int64_t valueInt = 0;
  bool valueBool = false;
  Color valueColor{};
  Vector2 valuePoint{};  // cells
  std::string_view entityRef;
  LdtkEntityRef ref;
  LdtkTileRect tile;
  std::pmr::vector<LdtkFieldInstance> values;
  bool isArray = false;
  bool isNull = false;
};

struct LdtkEntityInstance {
  std::string_view identifier;
  std::string_view iid;
  int64_t defUid = 0;
  Vector2 px{};  // pivot point in the level
  LdtkIntPair grid;  // the same in cells of its layer
  Vector2 worldPos{};
  Vector2 size{};
  Vector2 pivot{};  // fractions of the size
  Color smartColor{};
  LdtkTileRect tile;
  std::pmr::vector<std::string_view> tags;
  std::pmr::vector<LdtkFieldInstance> fields;
  std::string_view layerIid;
};

// One layer of one level. The first fields are the ones the navigation code
// builds by hand; the rest follow them.
// What drawing learns about a layer's tiles on its first draw
// (engine/ldtk/ldtk_draw.cpp).
struct LdtkTileOrder {
  bool known = false;
  bool autoByRow = false;  // px.y never decreases and every tile has one height
  bool gridByRow = false;
  std::vector<uint32_t> animatedAuto;  // indices of the tiles whose id animates
  std::vector<uint32_t> animatedGrid;
};

struct LdtkLayerInstance {
  std::string_view identifier;
  LdtkLayerType type = LdtkLayerType::IntGrid;
  int64_t cWid = 0;  // size in cells
  int64_t cHei = 0;
  int64_t gridSize = 0;  // cell size in pixels
  Vector2 offset{};      // total pixel offset of the layer
  std::pmr::vector<int64_t> intGrid;  // row by row from the top-left; 0 is empty
  std::string_view iid;
  float opacity = 1;
  int64_t tilesetDefUid = -1;
  std::string_view tilesetRelPath;
  int64_t layerDefUid = -1;
  bool visible = true;
  Vector2 parallax{};
  bool parallaxScaling = false;
  std::pmr::vector<LdtkTileInstance> gridTiles;
  std::pmr::vector<LdtkTileInstance> autoLayerTiles;
  std::pmr::vector<LdtkEntityInstance> entities;
  mutable LdtkTileOrder drawOrder;
};

struct LdtkBgPos {
  Vector2 topLeft{};
  Vector2 scale{};
  Rectangle crop{};
  bool has = false;
};

struct LdtkNeighbour {
  std::string_view levelIid;
  std::string_view dir;  // "n", "s", "e", "w", ...
};

struct LdtkLevel {
  std::string_view identifier;
  int64_t worldX = 0;  // top-left corner in the world, pixels
  int64_t worldY = 0;
  std::pmr::vector<LdtkLayerInstance> layers;  // top-most first, as stored
  std::string_view iid;
  int64_t uid = 0;
  int64_t worldDepth = 0;
  int64_t world = 0;  // index into the project's worlds
  int64_t pxWid = 0;
  int64_t pxHei = 0;
  Color bgColor{};
  std::string_view bgRelPath;
  LdtkBgPos bgPos;
  Texture2D bgTexture{};
  bool bgLoaded = false;
  std::string_view externalRelPath;
  std::pmr::vector<LdtkNeighbour> neighbours;
  std::pmr::vector<LdtkFieldInstance> fields;
};

struct LdtkWorld {
  std::string_view iid;
  std::string_view identifier;
  std::string_view layout;
  LdtkIntPair gridSize{256, 256};  // world grid cell, pixels
  std::pmr::vector<int64_t> levels;  // ascending indices into the project's levels
};

struct LdtkTilesetDef {
  int64_t uid = 0;
  std::string_view identifier;
  std::string_view relPath;
  int64_t pxWid = 0;
  int64_t pxHei = 0;
  int64_t tileGridSize = 16;
  int64_t spacing = 0;
  int64_t padding = 0;
  Texture2D texture{};
  bool textureLoaded = false;
  std::pmr::unordered_map<int64_t, std::string_view> customData;
  int64_t tagsSourceEnumUid = -1;
  std::pmr::unordered_map<int64_t, std::pmr::vector<std::string_view>> enumTags;
  std::pmr::unordered_map<int64_t, Ldtk_TileAnim> anims;
};

struct LdtkIntGridValueDef {
  int64_t value = 0;
  std::string_view identifier;
  Color color{};
  int64_t groupUid = 0;
  LdtkTileRect tile;
};

struct LdtkLayerDef {
  int64_t uid = 0;
  std::string_view identifier;
  LdtkLayerType type = LdtkLayerType::IntGrid;
  int64_t gridSize = 16;
  float opacity = 1;
  Vector2 parallax{};
  bool parallaxScaling = true;
  int64_t tilesetUid = -1;
  std::pmr::vector<LdtkIntGridValueDef> intGridValues;
};

struct LdtkFieldDef {
  std::string_view identifier;
  std::string_view typeName;
  bool isArray = false;
  std::string_view enumName;
};

struct LdtkEntityDef {
  int64_t uid = 0;
  std::string_view identifier;
  Color color{};
  Vector2 size{};
  std::pmr::vector<std::string_view> tags;
  LdtkTileRect tile;
  std::pmr::vector<LdtkFieldDef> fields;
};

struct LdtkEnumValue {
  std::string_view id;
  Color color{};
  LdtkTileRect tile;
};

struct LdtkEnumDef {
  int64_t uid = 0;
  std::string_view identifier;
  std::pmr::vector<LdtkEnumValue> values;
  std::pmr::vector<std::string_view> tags;
  bool external = false;
  std::string_view externalPath;
};

struct LdtkProject;

// Reads one file of a project: its bytes in the frame's temporary memory
// (the loader never frees them) and true, or false.
using Ldtk_FileReader = bool (*)(std::string_view path, void* readerData, std::string_view* bytes);

// The project's arena, released when the project goes.
struct LdtkArena {
  Arena arena{};
  ArenaResource resource{&arena};
  LdtkArena() { arena.minBlockSize = 1024 * 1024; }
  LdtkArena(const LdtkArena&) = delete;
  LdtkArena& operator=(const LdtkArena&) = delete;
  ~LdtkArena() { Arena_Destroy(&arena); }
};

struct LdtkProject {
  int64_t loadId = 0;  // changes on every load
  // Declared before every list so that it outlives them.
  LdtkArena memory;
  std::pmr::memory_resource* allocator = &memory.resource;
  std::pmr::memory_resource* ownerAllocator = nullptr;
  std::string_view filePath;
  std::string_view basePath;
  std::string_view iid;
  std::string_view jsonVersion;
  std::string_view worldLayout;
  Color bgColor{};
  Color defaultLevelBgColor{};
  std::pmr::vector<LdtkTilesetDef> tilesets{allocator};
  std::pmr::vector<LdtkLevel> levels{allocator};
  std::pmr::vector<LdtkWorld> worlds{allocator};
  std::pmr::vector<LdtkLayerDef> layerDefs{allocator};
  std::pmr::vector<LdtkEntityDef> entityDefs{allocator};
  std::pmr::vector<LdtkEnumDef> enums{allocator};
  std::pmr::vector<LdtkFieldDef> levelFieldDefs{allocator};
  bool externalLevels = false;
  bool multiWorlds = false;
  Ldtk_FileReader reader = nullptr;
  void* readerData = nullptr;
};

// --- Loading (engine/ldtk/ldtk_load.cpp) ---------------------------------------

// Loads a project file with everything it names; the record comes from
// `allocator`. Nothing is logged: the caller reports a failure. Gives none
// for an unreadable file, a syntax error (told in `error` when given, as
// "line L, column C: ...") or a root that is not an object.
LdtkProject* Ldtk_LoadProjectFromFile(std::string_view path, std::pmr::memory_resource* allocator,
                                      Ldtk_FileReader reader = nullptr, void* readerData = nullptr,
                                      std::string* error = nullptr);
// Frees a project whole, with its textures when a window exists.
void Ldtk_DestroyProject(LdtkProject* project);
// "#RRGGBB" or "#RRGGBBAA" (the "#" optional, spaces around ignored), else
// the fallback.
Color Ldtk_ParseHexColor(std::string_view text, Color fallback);
// The enum identifier inside a field type text ("LocalEnum.X",
// "ExternEnum.X", either inside "Array<...>"); empty when it names no enum.
std::string_view Ldtk_EnumNameOf(std::string_view typeName);
// The image at a project-relative path as a texture; id 0 when it cannot be
// read or decoded. Needs a window.
Texture2D Ldtk_LoadTexture(LdtkProject* project, std::string_view relPath);

// The index of cell (cx, cy) in a layer's IntGrid: false outside the layer or
// beyond the cells the file stored. The size product is overflow-checked.
bool Ldtk_CellIndex(const LdtkLayerInstance* layer, int64_t cx, int64_t cy, size_t* index);
// cWid times cHei, or -1 when either is negative or the product overflows.
int64_t Ldtk_CellCount(const LdtkLayerInstance* layer);

// --- Queries (engine/ldtk/ldtk_queries.cpp) -------------------------------------
// Lookups walk the stored lists in order; the first match wins. Results are
// views into the project unless said otherwise.

// One EntityRef value held by an entity's fields.
struct LdtkFieldRef {
  std::string_view field;
  LdtkEntityRef ref;
  int64_t index = -1;  // position in an array field, -1 for a single value
};

// "Layer_valueName", or "Layer_value" when the value has no name.
std::pmr::string Ldtk_TriggerName(LdtkLevelNode* node, std::string_view layer, int64_t value,
                                  std::pmr::memory_resource* allocator);
LdtkWorld* Ldtk_GetWorld(LdtkProject* project, std::string_view identifierOrIid);
LdtkLevel* Ldtk_GetLevelInWorld(LdtkProject* project, LdtkWorld* world, std::string_view identifier);
LdtkLayerInstance* Ldtk_GetLayer(LdtkLevel* level, std::string_view identifier);
LdtkIntGridValueDef* Ldtk_GetIntGridValueDef(LdtkProject* project, const LdtkLayerInstance* layer, int64_t value);
// The tile drawn on top at level point (x, y): hand-placed tiles before rule
// tiles, later before earlier.
bool Ldtk_GetTileAt(const LdtkLayerInstance* layer, float x, float y, LdtkTileInstance* tile);
std::span<const std::string_view> Ldtk_GetTileEnumTags(LdtkProject* project, int64_t tilesetUid, int64_t tileId);
struct LdtkFoundEntity {
  LdtkEntityInstance* entity = nullptr;
  LdtkLevel* level = nullptr;
};
LdtkFoundEntity Ldtk_FindEntity(LdtkProject* project, std::string_view iid);
std::pmr::vector<LdtkFieldRef> Ldtk_EntityRefs(const LdtkEntityInstance* entity, std::pmr::memory_resource* allocator);
// One line showing a value: "null", "[1, 2]", "(4, 7)", "-> iid", "tile x,y", ...
std::pmr::string Ldtk_FieldValueText(const LdtkFieldInstance* field, std::pmr::memory_resource* allocator);

// The rule for one IntGrid value of one layer: the node's explicit rules when
// it has any, else the older `collisionLayer` / `solidValues` setting. Value 0
// is never a collider.
LdtkCollisionRule LdtkLevelNode_CollisionRule(LdtkLevelNode* node, std::string_view layer, int64_t value);
// The word of a collision type in settings and scripts: "solid", "one_way",
// "trigger" or "none".
const char* Ldtk_CollisionWord(LdtkCollisionType type);
