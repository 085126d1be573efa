#pragma once
// The Level tab's state between frames: one record, GlobalLevel, read and
// written by every part of the level editor on the main thread. Which root
// tab shows is not copied here: it is the shell's rootTabs.levelActive.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/ldtk_doc/ldtk_doc_select.h"

struct Ldtk_Doc;
struct LdtkJson;

enum class Level_Tool : uint8_t { Brush = 0, Rect, Erase, Fill, Pick, Select, Move_Level };
inline constexpr int LEVEL_TOOL_COUNT = 7;
// Rule runs over more cells than this are made over several frames, each
// frame spending about this long on them.
inline constexpr int64_t LEVEL_RULES_DEFER_CELLS = 4096;
inline constexpr double LEVEL_RULES_SLICE_SECONDS = 0.008;

// One tool's row for the toolbar and the canvas: icon (UTF-8), name, key,
// tooltip, reference topic.
struct Level_ToolInfo {
  const char* icon;
  const char* name;
  const char* key;
  const char* tooltip;
  const char* topic;
};
extern const Level_ToolInfo LEVEL_TOOL_INFO[LEVEL_TOOL_COUNT];
// "Brush", "Rect", ... "Move_Level".
std::string_view Level_ToolName(Level_Tool tool);

// The resize handles around a level or an entity, in hit-test order.
enum class Level_Handle : uint8_t { None = 0, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight };
// Every handle, in the order they are hit-tested.
inline constexpr Level_Handle LEVEL_HANDLES[] = {Level_Handle::Top,        Level_Handle::Bottom,     Level_Handle::Left,
                                                 Level_Handle::Right,      Level_Handle::TopLeft,    Level_Handle::TopRight,
                                                 Level_Handle::BottomLeft, Level_Handle::BottomRight};

// The Level Panel's tabs, in the order they are shown.
enum class Level_Panel_Tab : uint8_t { World = 0, Level, Tilesets, Entities, Enums, Layers, Rules, Project };
inline constexpr int LEVEL_PANEL_TAB_COUNT = 8;
extern const char* const LEVEL_TAB_NAME[LEVEL_PANEL_TAB_COUNT];
extern const char* const LEVEL_TAB_TOPIC[LEVEL_PANEL_TAB_COUNT];
extern const char* const LEVEL_TAB_TIP[LEVEL_PANEL_TAB_COUNT];

struct Level_State {
  Ldtk_Doc* doc = nullptr;  // the open project; nil when none
  int64_t layerDefUid = 0;
  std::string path;  // the open file, relative to the game project's folder
  int64_t level = 0;
  int64_t layer = 0;
  int64_t world = 0;
  Level_Tool tool = Level_Tool::Brush;
  int64_t intGridValue = 0;
  std::vector<int32_t> tileSel;
  int64_t stampWid = 0, stampHei = 0;
  bool tileRandom = false;
  bool tileStack = false;
  uint8_t tileFlip = 0;  // bit 0 X, bit 1 Y
  int64_t entityDefUid = 0;
  bool showGrid = true;
  bool intGridOverAuto = true;
  bool singleLayer = false;
  bool autoTilesHidden = false;
  bool detailsHidden = false;
  bool selectEmpty = false;
  bool zen = false;
  bool addingLevel = false;
  // The last refusal (Level_Notice), shown in the status line until the
  // next click on the canvas or until the project closes.
  std::string notice;
  std::array<float, 4> tabRect{};  // x, y, width, height of this frame
  std::array<float, 2> camera{};
  float zoom = 2;
  RenderTexture2D canvasTarget{};
  std::array<float, 2> canvasPos{};
  std::array<float, 2> canvasSize{};
  bool canvasHovered = false;
  bool fitPending = false;
  // Tileset uid -> its loaded image; `texturesRev` is the definitions'
  // version at the last sync (0 forces one).
  std::map<int64_t, Texture2D> tilesetTextures;
  int64_t texturesRev = 0;
  std::map<std::string, Texture2D, std::less<>> bgTextures;  // by "bgRelPath"
  // Texture ids whose unloading was asked for during a frame: they are
  // unloaded at the next frame's start, when no draw list still uses them.
  std::vector<Texture2D> unloadLater;
  bool stroke = false;
  bool strokeErase = false;
  int64_t strokeLastX = 0, strokeLastY = 0;
  int64_t rectStartX = 0, rectStartY = 0;
  bool rectActive = false;
  bool panning = false;
  LdtkJson* inspectedEntity = nullptr;
  int64_t inspectedEntityLayer = 0;
  Ldtk_Selection selection;
  Ldtk_Clipboard clipboard;
  bool selMoveDrag = false;
  bool selMoveDragged = false;  // went far enough for the release to move
  bool selMoveCopy = false;
  std::array<float, 2> selMoveFrom{};  // world point where the drag began
  bool selRectDrag = false;
  std::array<float, 2> selRectFrom{};
  bool entityResizing = false;
  bool entityResized = false;  // this resize drag made its undo step
  Level_Handle entityHandle = Level_Handle::None;
  bool movingLevel = false;
  bool levelMoved = false;  // the move drag has its undo step
  int64_t moveGrabX = 0, moveGrabY = 0;
  Level_Handle resizeHandle = Level_Handle::None;
  float resizeStartX = 0, resizeStartY = 0;
  int64_t renameLevel = -1;
  bool renamePrompt = false;
  std::array<char, 128> renameBuf{};
  bool layoutDone = false;
  float paletteZoom = 2;
  bool paletteDrag = false;
  std::array<int64_t, 2> paletteDragStart{};
  Level_Panel_Tab panelTab = Level_Panel_Tab::World;
  Level_Panel_Tab panelTabRequest = Level_Panel_Tab::World;
  bool panelTabPending = false;
  LdtkJson* lastInspected = nullptr;
  int64_t layerDrag = -1;
  bool newPrompt = false;
  bool closePrompt = false;
  std::string pendingPath;  // opened once the unsaved-changes prompt is answered
  std::array<char, 128> newPathBuf{};
};

extern Level_State GlobalLevel;

// The level editor's state, as the level files reach it.
inline Level_State& lv() { return GlobalLevel; }

// Whether a document is open with a valid level chosen.
inline bool has_level() {
  const Level_State& l = lv();
  return l.doc && l.level >= 0 && l.level < int64_t(l.doc->levels.size());
}

// Display names of the layer types, by type number.
extern const char* const LAYER_TYPE_NAME[4];

// A whole number with an optional sign and "0x", "0o" or "0b" base prefix,
// after leading blanks; reading stops at the first other character (0 when
// nothing reads or the number does not fit).
int64_t level_read_int(std::string_view text);

// Whether the Level root tab is the one shown (the shell's flag).
bool Level_TabShown();
// Asks the Level Panel for `tab` at its next open frame.
void Level_RequestPanelTab(Level_Panel_Tab tab);
