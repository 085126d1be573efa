#pragma once
// The editor's dock layer: a split tree of rectangles whose leaves hold panel
// windows as tabs. The tree math (splits, rectangles, splitter drags, layout
// text) is pure; Dock_Draw and the panel calls draw it with the GUI.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct EditorState;

// Split directions, numbered like the GUI's ImGuiDir.
enum Dock_Dir : int { DOCK_LEFT = 0, DOCK_RIGHT = 1, DOCK_UP = 2, DOCK_DOWN = 3 };
enum class Dock_Slot : int { Float = 0, Right = 1, Left = 2, Bottom = 3, Center = 4 };
inline constexpr int DOCK_SLOT_COUNT = 5;
enum class Layout_Preset : int64_t { Default = 0, LevelDesign = 1, Scripting = 2, Animation = 3 };

// Node flags: the leaf draws no tab strip / its tab strip is hidden by the user.
inline constexpr uint32_t DOCK_NODE_NO_TAB_BAR = 1u << 12;
inline constexpr uint32_t DOCK_NODE_HIDDEN_TAB_BAR = 1u << 13;

inline constexpr float DOCK_SPLITTER_PX = 8.0f;  // grab width of a splitter
inline constexpr float DOCK_MIN_NODE_PX = 32.0f;  // a drag leaves each side this big
inline constexpr float DOCK_TAB_STRIP_PX = 24.0f;
// What layout text may hold: nodes (and docked windows), split depth below
// the root, and the magnitude of a node's position and size in pixels.
inline constexpr int DOCK_MAX_NODES = 1024;
inline constexpr int DOCK_MAX_DEPTH = 32;
inline constexpr double DOCK_MAX_COORD = 1e6;
inline constexpr float EDITOR_MENU_BAR_PX = 22.0f;  // the menu bar's height when it is not drawn

inline constexpr const char* WINDOW_ASSETS = "Assets###AssetBrowserWindow";
inline constexpr const char* WINDOW_PREVIEW = "Preview###PreviewPanelWindow";
inline constexpr const char* WINDOW_CONSOLE = "Console###BottomPanelWindow";
inline constexpr const char* WINDOW_SCENE = "Scene###SceneHierarchyWindow";
inline constexpr const char* WINDOW_INSPECTOR = "Inspector###InspectorWindow";
inline constexpr const char* WINDOW_VIEWPORT = "Viewport###ViewportWindow";
inline constexpr const char* WINDOW_CODE = "Code###CodeEditorWindow";

struct Dock_Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Dock_Rect&) const = default;
};

struct Dock_Node {
  uint32_t id = 0;
  uint32_t parent = 0;
  uint32_t child[2] = {0, 0};  // left/top, right/bottom
  int axis = -1;               // -1 leaf, 0 side by side, 1 stacked
  float ratio = 0.5f;          // child[0]'s share of this node
  uint32_t flags = 0;
  std::vector<std::string> windows;  // tabs, in order
  int selected = 0;                  // index into windows
  Dock_Rect rect;
  bool leaf() const { return axis < 0; }
};

struct Dock_Space {
  std::map<uint32_t, Dock_Node> nodes;
  uint32_t nextId = 1;

  Dock_Node* get(uint32_t id);
  const Dock_Node* get(uint32_t id) const;
  // Adds a leaf (a fresh id when `id` is 0); gives its id.
  uint32_t add(uint32_t id, uint32_t flags);
  // Removes the node and everything below it.
  void remove(uint32_t id);
  void set_pos(uint32_t id, float x, float y);
  void set_size(uint32_t id, float w, float h);
  // Splits a leaf in two; the new node at `dir` gets `ratio` of it, the
  // other side keeps the leaf's windows. Gives the id at `dir` (0: no leaf).
  uint32_t split(uint32_t id, Dock_Dir dir, float ratio, uint32_t* atDir, uint32_t* opposite);
  // Docks a window as the last tab of a leaf (leaving any other leaf).
  void dock_window(const std::string& name, uint32_t id);
  // Lays out the rectangles below `root` from its position and size.
  void finish(uint32_t root);
  const Dock_Node* leaf_of(const std::string& window) const;
  // A docked window is visible only as its leaf's selected tab; an undocked
  // one always is.
  bool visible(const std::string& window) const;
  void select(const std::string& window);
  // Moves a split's boundary by `delta` pixels (each side keeps at least
  // DOCK_MIN_NODE_PX) and lays out again; false when it is no split.
  bool drag_splitter(uint32_t splitId, float delta);
  // The grab rectangle of a split's boundary, centred on it.
  Dock_Rect splitter_rect(uint32_t splitId) const;
  // The innermost split under a point below `root`, or 0.
  uint32_t splitter_at(uint32_t root, float x, float y) const;
};

// Whether a leaf draws its tab strip: always with `show_tab_bars`; else
// unless its no-tab-bar or hidden flag is set.
bool Dock_TabBarShown(const Dock_Node& leaf, bool showTabBars);
// Walks the tree below `root` (the root at depth 0, nothing deeper than 32):
// with `show` clears the no-tab-bar and hidden flags of every leaf holding
// windows; without, hides the strip of every leaf holding exactly one window.
// Leaves without windows and splits are left alone. Gives the number of
// nodes whose flags changed.
int Dock_ApplyTabBars(Dock_Space* space, uint32_t root, bool show);
// The nodes below `root` (same bounds) that hold windows and have the
// no-tab-bar or hidden flag.
int Dock_HiddenTabBars(const Dock_Space& space, uint32_t root);
// The leaf's area below its tab strip.
Dock_Rect Dock_ContentRect(const Dock_Node& leaf, bool showTabBars);

struct Dock_Ratios {
  float left, right, bottom;
};
// The bottom panel's height in the Default layout when the panel does not
// tell its own (dockBottomHeight).
inline constexpr float DOCK_DEFAULT_BOTTOM_PX = 260;
// The part of the left column the Scene tree takes, above Assets and Preview.
inline constexpr float DOCK_SCENE_SHARE = 0.40f;
// The preset's splits; Default's bottom is `bottomPx` of the work area's
// height clamped to [0.05, 0.5] (0.28 for a height that is not positive).
Dock_Ratios Dock_PresetRatios(Layout_Preset preset, float workHeight, float bottomPx = DOCK_DEFAULT_BOTTOM_PX);

// The screen bands: the work area between the root tabs and the status bar.
Dock_Rect Editor_WorkArea(float displayW, float displayH, float menuH);

// The main dock space's record.
struct Dock_Editor {
  Dock_Space space;
  uint32_t editorDockspaceID = 0;
  int64_t layoutRequest = -1;  // a Layout_Preset to rebuild with, or -1
  bool animTabRequest = false;
  bool codeTabRequest = false;
  uint32_t dockIds[DOCK_SLOT_COUNT] = {};
  uint32_t dragging = 0;  // the split being dragged
  std::string currentWorkspace = "Default";
  // Why the saved layout was not read; the next dock step logs it once and
  // builds the built-in layout.
  std::string layoutError;
};

extern Dock_Editor GlobalDock;
// The height the bottom panel reads well at, measured in the GUI frame (the
// panel's side installs it; nil: DOCK_DEFAULT_BOTTOM_PX); the Default layout
// gives the panel that much.
extern float (*dockBottomHeight)();
// Back to a dock with no layout, as a new editor starts.
void Dock_Reset(Dock_Editor* dock);

// Rebuilds `root` with the preset's split tree at `area` (every panel window
// docked in its place: the Scene tree above Assets and Preview in the left
// column, the Inspector the whole right column, the bottom panel under the
// Viewport and Code tabs); the Animation preset asks for the bottom panel's
// Animation tab, Scripting for the code tab (with a console hint while no
// script is open).
void Dock_BuildLayout(Dock_Editor* dock, uint32_t root, Layout_Preset preset, Dock_Rect area, EditorState* state);
// The frame's dock step: builds when the root is missing or a layout is
// requested (hiding single-window strips when `showTabBars` is off), else
// places the root at `area`; then lays out, shows every strip when
// `showTabBars` is on, and records the slots' dock ids. True when it rebuilt.
bool Dock_Update(Dock_Editor* dock, uint32_t root, Dock_Rect area, bool showTabBars, EditorState* state);
// The leaf each slot's owning window is docked in: Assets (Left), Inspector
// (Right), the bottom panel (Bottom), the viewport (Center); Float is 0.
void Dock_RecordSlots(Dock_Editor* dock);

// Layout text: one line per node, window and slot; read back exactly.
std::string Dock_ToText(const Dock_Editor& dock);
// Replaces the tree and slots with those of `text`; on bad text leaves them
// as they were and gives a one-line error.
bool Dock_FromText(const std::string& text, Dock_Editor* dock, std::string* error);

// The layout as a section of the GUI's settings file ("imgui.ini"): the
// section header "[TovekDock][Main]", the layout text, a blank line.
std::string Dock_SettingsText(const Dock_Editor& dock);
// Applies the dock section of GUI settings text (other sections are
// ignored); plain layout text is taken as well. False with a one-line error,
// and the layout kept, when there is no dock section or it does not read.
bool Dock_FromSettingsText(const std::string& text, Dock_Editor* dock, std::string* error);
// Registers the dock layer with the current GUI context's settings, so the
// layout of `dock` is read from and written to the GUI settings file (and
// to ImGui::SaveIniSettingsToMemory). Call before the first frame.
void Dock_RegisterSettings(Dock_Editor* dock);

// Drawing (GUI frame, main thread). Draws the tab strips and splitters of
// every leaf below `root` and handles tab clicks and splitter drags.
void Dock_Draw(Dock_Editor* dock, uint32_t root, bool showTabBars);
// Begins a panel window in its leaf's content area; false (and nothing to
// end) when the panel is not its leaf's selected tab: skip its work.
bool Dock_BeginPanel(Dock_Editor* dock, const char* title, bool showTabBars);
void Dock_EndPanel();
// The automation name of a panel window ("inspector", ...), or nullptr.
const char* Dock_DriveName(const char* title);

// The dock builder operations, with C linkage, on the main dock space.
extern "C" {
Dock_Node* TovekDock_GetNode(uint32_t id);
uint32_t TovekDock_AddNode(uint32_t id, uint32_t flags);
void TovekDock_RemoveNode(uint32_t id);
void TovekDock_SetNodePos(uint32_t id, float x, float y);
void TovekDock_SetNodeSize(uint32_t id, float w, float h);
uint32_t TovekDock_SplitNode(uint32_t id, int dir, float ratio, uint32_t* outAtDir, uint32_t* outOpposite);
void TovekDock_DockWindow(const char* windowName, uint32_t id);
void TovekDock_Finish(uint32_t rootId);
}
