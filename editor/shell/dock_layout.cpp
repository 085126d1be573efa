/*
 * Keeps the editor's panel layout as a binary tree of nodes in a map keyed by id. A split holds
 * two children, an axis and its first child's share; a leaf holds the window names shown as tabs
 * and which one is selected. lay_out passes rectangles down from the root, so Dock_Update must fit
 * the tree to the work area before Dock_Draw and Dock_BeginPanel read leaf rects that frame.
 * Dock_Draw keeps the dragged splitter's id in the Dock_Editor across frames. The tree is stored
 * as text in a section of the GUI's settings file, and Dock_FromText validates a whole tree before
 * replacing anything.
 */
#include "editor/shell/dock_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "editor/drive/test_drive.h"

Dock_Editor GlobalDock;
// Gives the pixel height for the bottom row of the Default preset. When it is null, or the GUI has
// no font, Dock_BuildLayout uses DOCK_DEFAULT_BOTTOM_PX instead.
float (*dockBottomHeight)() = nullptr;

void Dock_Reset(Dock_Editor* dock) {
  // Swapped rather than assigned from a temporary: GCC 12 warns falsely of the
  // temporary map's header being read uninitialized.
  Dock_Editor fresh;
  std::swap(*dock, fresh);
}

namespace {

// The layout changed: the GUI writes its settings file soon.
void mark_settings_changed() {
  // Without a GUI context, as with a layout built outside the GUI, nothing is marked.
  if (ImGui::GetCurrentContext() != nullptr) ImGui::MarkIniSettingsDirty();
}

}  // namespace

// --- The split tree -------------------------------------------------------

Dock_Node* Dock_Space::get(uint32_t id) {
  // Returns nullptr for an unknown id, including 0, which add never hands out.
  auto it = nodes.find(id);
  return it == nodes.end() ? nullptr : &it->second;
}

const Dock_Node* Dock_Space::get(uint32_t id) const {
  auto it = nodes.find(id);
  return it == nodes.end() ? nullptr : &it->second;
}

// With id 0 a fresh id is chosen, skipping 0 and every taken id. For example, nextId 5 with 5 and
// 6 taken yields 7 and leaves nextId at 8. A given id is used as is and overwrites any node
// already there with a childless default node, without removing that node's old children.
uint32_t Dock_Space::add(uint32_t id, uint32_t flags) {
  if (id == 0) {
    while (nextId == 0 || nodes.count(nextId)) ++nextId;
    id = nextId++;
  }
  Dock_Node node;
  node.id = id;
  node.flags = flags;
  nodes[id] = node;
  return id;
}

// Kids and parent are copied first because erase destroys the node. The whole subtree goes, and
// the parent's slot that named this node is set to 0 so that no split points at a missing child.
void Dock_Space::remove(uint32_t id) {
  Dock_Node* node = get(id);
  if (!node) return;
  const uint32_t kids[2] = {node->child[0], node->child[1]};
  const uint32_t parent = node->parent;
  nodes.erase(id);
  for (uint32_t kid : kids)
    if (kid) remove(kid);
  if (Dock_Node* p = get(parent)) {
    for (uint32_t& c : p->child)
      if (c == id) c = 0;
  }
}

void Dock_Space::set_pos(uint32_t id, float x, float y) {
  if (Dock_Node* n = get(id)) n->rect.x = x, n->rect.y = y;
}

void Dock_Space::set_size(uint32_t id, float w, float h) {
  if (Dock_Node* n = get(id)) n->rect.w = w, n->rect.h = h;
}

// Only a leaf can be split, with dir in DOCK_LEFT..DOCK_DOWN and ratio strictly between 0 and 1;
// otherwise both outputs and the result are 0. The leaf becomes a split, its tabs move to the
// child opposite dir, and the new empty child on the dir side is returned.
uint32_t Dock_Space::split(uint32_t id, Dock_Dir dir, float ratio, uint32_t* atDir, uint32_t* opposite) {
  Dock_Node* node = get(id);
  if (!node || !node->leaf() || dir < DOCK_LEFT || dir > DOCK_DOWN || !(ratio > 0 && ratio < 1)) {
    if (atDir) *atDir = 0;
    if (opposite) *opposite = 0;
    return 0;
  }
  const uint32_t first = add(0, 0);
  const uint32_t second = add(0, 0);
  node = get(id);  // the map may have moved nothing, but stay safe
  const bool dirFirst = dir == DOCK_LEFT || dir == DOCK_UP;
  const uint32_t at = dirFirst ? first : second;
  const uint32_t other = dirFirst ? second : first;
  Dock_Node& keep = nodes[other];
  keep.windows = std::move(node->windows);
  keep.selected = node->selected;
  node->windows.clear();
  node->selected = 0;
  // Axis 0 places the children side by side (left and right); axis 1 stacks them (up and down).
  node->axis = (dir == DOCK_LEFT || dir == DOCK_RIGHT) ? 0 : 1;
  // ratio stores the first (left or top) child's share. DOCK_RIGHT with 0.25 stores 0.75, so the
  // new right child gets a quarter and the old tabs keep three quarters.
  node->ratio = dirFirst ? ratio : 1.0f - ratio;
  node->child[0] = first;
  node->child[1] = second;
  nodes[first].parent = id;
  nodes[second].parent = id;
  if (atDir) *atDir = at;
  if (opposite) *opposite = other;
  return at;
}

// Moves the window: it is first taken out of whichever nodes list it, then appended as the
// target's last tab. A missing or split target leaves the window where it was. Docking a window
// into its own leaf moves its tab to the end.
void Dock_Space::dock_window(const std::string& name, uint32_t id) {
  Dock_Node* target = get(id);
  if (!target || !target->leaf()) return;
  for (auto& [nid, n] : nodes) {
    auto it = std::find(n.windows.begin(), n.windows.end(), name);
    if (it == n.windows.end()) continue;
    const int index = int(it - n.windows.begin());
    n.windows.erase(it);
    // Keeps the same tab selected when an earlier tab goes, and otherwise falls back one. With
    // tabs [A,B,C] and C selected (2), losing A gives selected 1, still C. Losing C itself gives
    // 1, now B.
    if (n.selected > index || n.selected >= int(n.windows.size())) n.selected = std::max(0, n.selected - 1);
  }
  target->windows.push_back(name);
}

namespace {

// Pixels of the first child along the split's axis.
float first_share(const Dock_Node& n) {
  const float size = n.axis == 0 ? n.rect.w : n.rect.h;
  // Rounded to whole pixels: width 1001 at ratio 0.25 gives floor(250.25 + 0.5) = 250.
  return std::floor(size * n.ratio + 0.5f);
}

// Both children get their rects before the recursion. The second child takes the remainder, so the
// two fill the parent with no gap. The depth limit stops a malformed tree from recursing without
// end.
void lay_out(Dock_Space* space, uint32_t id, int depth) {
  Dock_Node* n = space->get(id);
  if (!n || n->leaf() || depth > 64) return;
  Dock_Node* a = space->get(n->child[0]);
  Dock_Node* b = space->get(n->child[1]);
  if (!a || !b) return;
  const float s0 = first_share(*n);
  a->rect = b->rect = n->rect;
  if (n->axis == 0) {
    a->rect.w = s0;
    b->rect.x = n->rect.x + s0;
    b->rect.w = n->rect.w - s0;
  } else {
    a->rect.h = s0;
    b->rect.y = n->rect.y + s0;
    b->rect.h = n->rect.h - s0;
  }
  lay_out(space, a->id, depth + 1);
  lay_out(space, b->id, depth + 1);
}

}  // namespace

// Lays out the subtree from the root's own rect, so set_pos and set_size on the root come first.
void Dock_Space::finish(uint32_t root) { lay_out(this, root, 0); }

// A linear scan over all nodes that returns the first node listing the window, or nullptr when the
// window is not docked.
const Dock_Node* Dock_Space::leaf_of(const std::string& window) const {
  for (const auto& [id, n] : nodes)
    if (std::find(n.windows.begin(), n.windows.end(), window) != n.windows.end()) return &n;
  return nullptr;
}

bool Dock_Space::visible(const std::string& window) const {
  const Dock_Node* leaf = leaf_of(window);
  // An undocked window counts as visible; a docked one counts only while it is its leaf's selected
  // tab.
  if (!leaf) return true;
  return leaf->selected >= 0 && leaf->selected < int(leaf->windows.size()) && leaf->windows[leaf->selected] == window;
}

void Dock_Space::select(const std::string& window) {
  // Makes the window the selected tab of its leaf; a window that is not docked is ignored.
  Dock_Node* leaf = const_cast<Dock_Node*>(leaf_of(window));
  if (!leaf) return;
  leaf->selected = int(std::find(leaf->windows.begin(), leaf->windows.end(), window) - leaf->windows.begin());
}

bool Dock_Space::drag_splitter(uint32_t splitId, float delta) {
  Dock_Node* n = get(splitId);
  if (!n || n->leaf()) return false;
  const float size = n->axis == 0 ? n->rect.w : n->rect.h;
  // Rejects zero, negative and NaN sizes, which the division below could not use.
  if (!(size > 0)) return false;
  // lo keeps each side at least DOCK_MIN_NODE_PX wide, or half the size when the split is smaller
  // than twice that, so the clamp range never inverts. For example, width 1000 at ratio 0.2
  // dragged by +30 gives share 230 and ratio 0.23, and then the subtree is laid out again.
  const float lo = std::min(DOCK_MIN_NODE_PX, size * 0.5f);
  const float s0 = std::clamp(first_share(*n) + delta, lo, size - lo);
  n->ratio = s0 / size;
  lay_out(this, splitId, 0);
  return true;
}

Dock_Rect Dock_Space::splitter_rect(uint32_t splitId) const {
  const Dock_Node* n = get(splitId);
  if (!n || n->leaf()) return {};
  // A band DOCK_SPLITTER_PX wide, centred on the boundary between the children and spanning the
  // split's full other extent.
  const float at = first_share(*n) - DOCK_SPLITTER_PX * 0.5f;
  if (n->axis == 0) return {n->rect.x + at, n->rect.y, DOCK_SPLITTER_PX, n->rect.h};
  return {n->rect.x, n->rect.y + at, n->rect.w, DOCK_SPLITTER_PX};
}

// Children are tried first, so where splitter bands overlap the innermost one wins. The edges are
// half-open, and 0 means no splitter is under the point.
uint32_t Dock_Space::splitter_at(uint32_t root, float x, float y) const {
  const Dock_Node* n = get(root);
  if (!n || n->leaf()) return 0;
  for (uint32_t kid : n->child)
    if (uint32_t found = splitter_at(kid, x, y)) return found;
  const Dock_Rect r = splitter_rect(root);
  return (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) ? root : 0;
}

bool Dock_TabBarShown(const Dock_Node& leaf, bool showTabBars) {
  // Forcing the tab bars on overrides both hiding flags; otherwise either flag hides the strip.
  return showTabBars || (leaf.flags & (DOCK_NODE_NO_TAB_BAR | DOCK_NODE_HIDDEN_TAB_BAR)) == 0;
}

namespace {

constexpr int DOCK_WALK_MAX_DEPTH = 32;
constexpr uint32_t TAB_BAR_FLAGS = DOCK_NODE_NO_TAB_BAR | DOCK_NODE_HIDDEN_TAB_BAR;

// Showing clears both tab bar flags on every leaf with windows. Hiding sets the hidden flag only
// on leaves with exactly one window, so a leaf with several tabs keeps its strip. Returns how many
// leaves changed: hiding over two single-tab leaves and one three-tab leaf gives 2.
int apply_tab_bars(Dock_Space* space, uint32_t id, bool show, int depth) {
  Dock_Node* n = space->get(id);
  if (!n || depth > DOCK_WALK_MAX_DEPTH) return 0;
  if (!n->leaf()) {
    const uint32_t kids[2] = {n->child[0], n->child[1]};
    int changed = 0;
    for (uint32_t kid : kids) changed += apply_tab_bars(space, kid, show, depth + 1);
    return changed;
  }
  if (n->windows.empty()) return 0;
  uint32_t flags = n->flags;
  if (show) flags &= ~TAB_BAR_FLAGS;
  else if (n->windows.size() == 1) flags |= DOCK_NODE_HIDDEN_TAB_BAR;
  if (flags == n->flags) return 0;
  n->flags = flags;
  return 1;
}

int hidden_tab_bars(const Dock_Space& space, uint32_t id, int depth) {
  const Dock_Node* n = space.get(id);
  if (!n || depth > DOCK_WALK_MAX_DEPTH) return 0;
  // Counts each node with windows whose flags hide its strip, whether or not showTabBars would
  // force the strip on.
  int count = !n->windows.empty() && (n->flags & TAB_BAR_FLAGS) ? 1 : 0;
  if (!n->leaf()) {
    for (uint32_t kid : n->child) count += hidden_tab_bars(space, kid, depth + 1);
  }
  return count;
}

}  // namespace

int Dock_ApplyTabBars(Dock_Space* space, uint32_t root, bool show) { return apply_tab_bars(space, root, show, 0); }

int Dock_HiddenTabBars(const Dock_Space& space, uint32_t root) { return hidden_tab_bars(space, root, 0); }

Dock_Rect Dock_ContentRect(const Dock_Node& leaf, bool showTabBars) {
  Dock_Rect r = leaf.rect;
  if (Dock_TabBarShown(leaf, showTabBars)) {
    // The strip is capped at the leaf's height, so a very short leaf gets a zero-height content
    // rect rather than a negative one.
    const float strip = std::min(DOCK_TAB_STRIP_PX, r.h);
    r.y += strip;
    r.h -= strip;
  }
  return r;
}

// --- Presets ----------------------------------------------------------------

Dock_Ratios Dock_PresetRatios(Layout_Preset preset, float workHeight, float bottomPx) {
  // The three values are the left column's share of the width, the inspector's share of what is
  // left, and the bottom row's share of the height. The fixed presets ignore the pixel inputs.
  // Default derives the bottom share from pixels (200 of 800 gives 0.25), clamps it to 0.05..0.5,
  // and uses 0.28 when the height is not positive.
  switch (preset) {
    case Layout_Preset::LevelDesign: return {0.15f, 0.21f, 0.18f};
    case Layout_Preset::Scripting: return {0.17f, 0.22f, 0.30f};
    case Layout_Preset::Animation: return {0.16f, 0.22f, 0.46f};
    case Layout_Preset::Default: break;
  }
  const float bottom = workHeight > 0 ? std::clamp(bottomPx / workHeight, 0.05f, 0.5f) : 0.28f;
  return {0.20f, 0.25f, bottom};
}

Dock_Rect Editor_WorkArea(float displayW, float displayH, float menuH) {
  // A 1280x720 display with a 20-pixel menu gives top 94 and, after the 28-pixel status bar, an
  // area 598 pixels high.
  const float top = menuH + 44 + 30;  // toolbar, root tabs
  return {0, top, displayW, displayH - top - 28};  // status bar
}

// Rebuilds the tree under root from scratch. The left column holds the scene on top, then assets
// above preview; the inspector is on the right; the console sits below the centre, which holds the
// viewport and code tabs in that order. Default on a 1000-wide area gives a 200-pixel left column
// and a 200-pixel inspector (0.25 of the remaining 800).
void Dock_BuildLayout(Dock_Editor* dock, uint32_t root, Layout_Preset preset, Dock_Rect area, EditorState* state) {
  Dock_Space& s = dock->space;
  // The panel measures with the GUI's font: without a frame's font (a layout
  // built outside the GUI) the fallback height stands.
  const ImGuiContext* gui = ImGui::GetCurrentContext();
  const bool measurable = dockBottomHeight != nullptr && gui != nullptr && gui->Font != nullptr;
  const float bottomPx = measurable ? dockBottomHeight() : DOCK_DEFAULT_BOTTOM_PX;
  const Dock_Ratios r = Dock_PresetRatios(preset, area.h, bottomPx);
  // Removing and re-adding the root drops the earlier tree and every window's place in it, while
  // the root keeps its id.
  s.remove(root);
  s.add(root, 0);
  s.set_pos(root, area.x, area.y);
  s.set_size(root, area.w, area.h);
  uint32_t leftCol = 0, leftRest = 0, rest = 0, assets = 0, preview = 0, inspector = 0, centre = 0, console = 0,
           scene = 0;
  s.split(root, DOCK_LEFT, r.left, &leftCol, &rest);
  s.split(leftCol, DOCK_UP, DOCK_SCENE_SHARE, &scene, &leftRest);
  s.split(leftRest, DOCK_DOWN, 0.36f, &preview, &assets);
  // The Inspector has the whole height of the right column for its rows.
  s.split(rest, DOCK_RIGHT, r.right, &inspector, &rest);
  // rest now names the middle column, because the previous split wrote the part opposite the
  // inspector back into it.
  s.split(rest, DOCK_DOWN, r.bottom, &console, &centre);
  s.dock_window(WINDOW_ASSETS, assets);
  s.dock_window(WINDOW_PREVIEW, preview);
  s.dock_window(WINDOW_CONSOLE, console);
  s.dock_window(WINDOW_VIEWPORT, centre);
  s.dock_window(WINDOW_CODE, centre);
  s.dock_window(WINDOW_SCENE, scene);
  s.dock_window(WINDOW_INSPECTOR, inspector);
  s.finish(root);
  // The Animation and Scripting presets build the same tree as the others; they differ only in
  // raising a request flag on the dock.
  if (preset == Layout_Preset::Animation) dock->animTabRequest = true;
  if (preset == Layout_Preset::Scripting) {
    dock->codeTabRequest = true;
    // No script can be open until the code editor exists.
    if (state) Editor_Log(state, Editor_LogLevel::Info, "Scripting layout: open a script to fill the Code tab");
  }
}

// Each slot gets the id of the node listing its owner window, or 0 when that window is not docked;
// the Float slot is always 0.
void Dock_RecordSlots(Dock_Editor* dock) {
  const std::pair<Dock_Slot, const char*> owners[] = {{Dock_Slot::Left, WINDOW_ASSETS},
                                                      {Dock_Slot::Right, WINDOW_INSPECTOR},
                                                      {Dock_Slot::Bottom, WINDOW_CONSOLE},
                                                      {Dock_Slot::Center, WINDOW_VIEWPORT}};
  dock->dockIds[int(Dock_Slot::Float)] = 0;
  for (const auto& [slot, window] : owners) {
    const Dock_Node* leaf = dock->space.leaf_of(window);
    dock->dockIds[int(slot)] = leaf ? leaf->id : 0;
  }
}

bool Dock_Update(Dock_Editor* dock, uint32_t root, Dock_Rect area, bool showTabBars, EditorState* state) {
  Dock_Space& s = dock->space;
  // A missing root (the first frame, or a layout that failed to read) or a pending request
  // triggers a rebuild. A request outside the preset range is clamped, and a missing root with no
  // pending request builds preset 0.
  const bool rebuild = !s.get(root) || dock->layoutRequest >= 0;
  if (rebuild) {
    const int64_t preset = std::clamp<int64_t>(dock->layoutRequest, 0, int64_t(Layout_Preset::Animation));
    // Reset to -1 so that one request rebuilds only once.
    dock->layoutRequest = -1;
    Dock_BuildLayout(dock, root, Layout_Preset(preset), area, state);
    // Without tab bars, the single-tab leaves of the new tree are flagged hidden here, once.
    if (!showTabBars) Dock_ApplyTabBars(&s, root, false);
    mark_settings_changed();
  } else {
    // Otherwise the kept tree is refitted to the current area each frame with its ratios
    // unchanged.
    s.set_pos(root, area.x, area.y);
    s.set_size(root, area.w, area.h);
    s.finish(root);
  }
  dock->editorDockspaceID = root;
  // With tab bars on, the hiding flags are cleared on every call, so switching them on takes
  // effect at once.
  if (showTabBars) Dock_ApplyTabBars(&s, root, true);
  Dock_RecordSlots(dock);
  // A layout read error is reported at the first update that has an editor state, then cleared so
  // it shows once.
  if (!dock->layoutError.empty() && state != nullptr) {
    Editor_Log(state, Editor_LogLevel::Warn, "Saved dock layout not read (%s); using the built-in layout",
               dock->layoutError.c_str());
    dock->layoutError.clear();
  }
  return rebuild;
}

// --- Layout text --------------------------------------------------------------

std::string Dock_ToText(const Dock_Editor& dock) {
  // Node lines come before window lines because Dock_FromText needs a window's node already read.
  // %.9g keeps each float exact across a write and a read, and window names run to the end of
  // their line.
  std::string out = "tovek-dock 1\n";
  char line[512];
  std::snprintf(line, sizeof line, "root %u\nnext %u\n", dock.editorDockspaceID, dock.space.nextId);
  out += line;
  for (const auto& [id, n] : dock.space.nodes) {
    std::snprintf(line, sizeof line, "node %u %u %u %u %d %.9g %u %d %.9g %.9g %.9g %.9g\n", id, n.parent,
                  n.child[0], n.child[1], n.axis, double(n.ratio), n.flags, n.selected, double(n.rect.x),
                  double(n.rect.y), double(n.rect.w), double(n.rect.h));
    out += line;
  }
  for (const auto& [id, n] : dock.space.nodes)
    for (const std::string& w : n.windows) out += "window " + std::to_string(id) + " " + w + "\n";
  for (int slot = 0; slot < DOCK_SLOT_COUNT; ++slot)
    out += "slot " + std::to_string(slot) + " " + std::to_string(dock.dockIds[slot]) + "\n";
  return out;
}

namespace {

// Fills the error with the line number and returns false, so each failing check is a single return
// statement.
bool bad(std::string* error, int lineNo, const char* what) {
  if (error) *error = "Dock layout line " + std::to_string(lineNo) + ": " + what;
  return false;
}

// The tree is whole: children point back at their parents, splits have two
// children and proper ratios, leaves none, every node is reached from the
// root and none lies deeper than DOCK_MAX_DEPTH. Linear in the nodes.
const char* check_tree(const Dock_Space& s, uint32_t root) {
  const Dock_Node* top = s.get(root);
  if (!top) return "the root node is missing";
  for (const auto& [id, n] : s.nodes) {
    if (n.axis < -1 || n.axis > 1) return "a node has an unknown split axis";
    if (n.leaf()) {
      if (n.child[0] || n.child[1]) return "a leaf has children";
      if (!n.windows.empty() && (n.selected < 0 || n.selected >= int(n.windows.size())))
        return "a selected tab is out of range";
    } else {
      if (!(n.ratio > 0 && n.ratio < 1)) return "a split ratio is outside (0, 1)";
      if (!n.windows.empty()) return "a split holds windows";
      for (uint32_t kid : n.child) {
        const Dock_Node* c = s.get(kid);
        if (!c || c->parent != id || kid == root) return "a split's child is missing or has another parent";
      }
    }
  }
  // Every child has exactly one parent (checked above), so a walk down from
  // the root meets each node at most once.
  std::vector<std::pair<const Dock_Node*, int>> stack{{top, 0}};
  size_t reached = 0;
  while (!stack.empty()) {
    const auto [n, depth] = stack.back();
    stack.pop_back();
    if (depth > DOCK_MAX_DEPTH) return "the tree is too deep";
    if (++reached > s.nodes.size()) return "a node is not under the root";
    if (!n->leaf())
      for (uint32_t kid : n->child) stack.push_back({s.get(kid), depth + 1});
  }
  if (reached != s.nodes.size()) return "a node is not under the root";
  return nullptr;
}

// Rejects infinities, NaN and any value beyond DOCK_MAX_COORD in either sign.
bool in_range(double v) { return std::isfinite(v) && std::fabs(v) <= DOCK_MAX_COORD; }

}  // namespace

// Everything is parsed into a local space, and only a tree that passes check_tree replaces the
// dock's space, root and slots; a failed read leaves the dock as it was. The first non-blank line
// must be exactly "tovek-dock 1", and blank lines are skipped anywhere.
bool Dock_FromText(const std::string& text, Dock_Editor* dock, std::string* error) {
  Dock_Space space;
  uint32_t root = 0, slots[DOCK_SLOT_COUNT] = {};
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  bool header = false;
  std::set<std::string> seenWindows;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty()) continue;
    char word[16] = {};
    int used = 0;
    // %15s reads the entry word into the 16-byte buffer, and %n stores how far the word and the
    // spaces after it reach, so rest points at the fields.
    if (std::sscanf(line.c_str(), "%15s %n", word, &used) < 1) return bad(error, lineNo, "unreadable");
    const std::string kind = word;
    const char* rest = line.c_str() + used;
    if (!header) {
      if (line != "tovek-dock 1") return bad(error, lineNo, "not a dock layout (version 1)");
      header = true;
    } else if (kind == "root" || kind == "next") {
      unsigned value = 0;
      if (std::sscanf(rest, "%u", &value) != 1) return bad(error, lineNo, "expected a number");
      (kind == "root" ? root : space.nextId) = value;
    } else if (kind == "node") {
      Dock_Node n;
      double ratio = 0, x = 0, y = 0, w = 0, h = 0;
      // The node cap here and the window cap below bound how much an oversized file can make this
      // read.
      if (space.nodes.size() >= size_t(DOCK_MAX_NODES)) return bad(error, lineNo, "too many nodes");
      // All 12 fields must parse, and ids must be nonzero and unique. Parents and children are
      // checked later, by check_tree, since they may name nodes still to come.
      if (std::sscanf(rest, "%u %u %u %u %d %lf %u %d %lf %lf %lf %lf", &n.id, &n.parent, &n.child[0], &n.child[1],
                      &n.axis, &ratio, &n.flags, &n.selected, &x, &y, &w, &h) != 12 ||
          n.id == 0 || space.nodes.count(n.id))
        return bad(error, lineNo, "expected a node's 12 fields with a new id");
      if (!std::isfinite(ratio) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return bad(error, lineNo, "a number is not finite");
      if (!in_range(x) || !in_range(y) || !in_range(w) || !in_range(h))
        return bad(error, lineNo, "a node's position or size is out of range");
      n.ratio = float(ratio);
      n.rect = {float(x), float(y), float(w), float(h)};
      space.nodes[n.id] = n;
    } else if (kind == "window") {
      unsigned id = 0;
      int nameAt = 0;
      // The name is everything after the id and the spaces that follow it, so it may hold spaces
      // and "###"; an empty name is rejected.
      if (std::sscanf(rest, "%u %n", &id, &nameAt) < 1 || rest[nameAt] == '\0')
        return bad(error, lineNo, "expected a node id and a window name");
      Dock_Node* leaf = space.get(id);
      if (!leaf) return bad(error, lineNo, "the window's node comes later or is missing");
      if (seenWindows.size() >= size_t(DOCK_MAX_NODES)) return bad(error, lineNo, "too many windows");
      // A window may be listed only once in the whole layout, as dock_window keeps each window in
      // one node.
      if (!seenWindows.insert(rest + nameAt).second) return bad(error, lineNo, "the window is docked twice");
      leaf->windows.emplace_back(rest + nameAt);
    } else if (kind == "slot") {
      int slot = -1;
      unsigned id = 0;
      // Slot ids are stored as read and are not looked up in the tree.
      if (std::sscanf(rest, "%d %u", &slot, &id) != 2 || slot < 0 || slot >= DOCK_SLOT_COUNT)
        return bad(error, lineNo, "expected a slot 0-4 and a node id");
      slots[slot] = id;
    } else {
      return bad(error, lineNo, "unknown entry");
    }
  }
  // Text with no lines, or only blank ones, never reaches the header check and ends here.
  if (!header) return bad(error, lineNo, "empty layout");
  if (const char* what = check_tree(space, root)) return bad(error, lineNo, what);
  dock->space = std::move(space);
  dock->editorDockspaceID = root;
  std::copy(slots, slots + DOCK_SLOT_COUNT, dock->dockIds);
  return true;
}

// --- GUI settings file --------------------------------------------------------

namespace {

// The section is written as [TovekDock][Main], and the GUI hands that section's lines to the
// callbacks below by this type name.
constexpr const char* SETTINGS_TYPE = "TovekDock";
constexpr const char* SETTINGS_HEADER = "[TovekDock][Main]";

// settingsDock is the dock read into and written from. settingsLines gathers the section's lines,
// and settingsRead marks that the section was seen since the last apply.
Dock_Editor* settingsDock = nullptr;
std::string settingsLines;  // the dock section's lines while the file is read
bool settingsRead = false;

void* settings_open(ImGuiContext*, ImGuiSettingsHandler*, const char* name) {
  // Only the Main entry is taken; returning nullptr makes the GUI skip the lines of any other
  // entry.
  if (std::strcmp(name, "Main") != 0) return nullptr;
  settingsLines.clear();
  settingsRead = true;
  return &settingsLines;
}

void settings_line(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
  auto* lines = static_cast<std::string*>(entry);
  lines->append(line).push_back('\n');
}

// Runs after the whole file is read. settingsRead stops a later apply, one without a Main section,
// from parsing stale lines or overwriting the tree. On failure the space is emptied, so the next
// Dock_Update finds no root, builds the built-in layout and logs layoutError.
void settings_apply(ImGuiContext*, ImGuiSettingsHandler*) {
  if (!settingsRead || settingsDock == nullptr) return;
  settingsRead = false;
  std::string error;
  // A layout that does not read leaves the built-in one to be built; the
  // next dock step says so in the console.
  if (!Dock_FromText(settingsLines, settingsDock, &error)) {
    std::fprintf(stderr, "imgui.ini: %s\n", error.c_str());
    settingsDock->space = Dock_Space{};
    settingsDock->layoutError = error;
  }
  settingsLines.clear();
}

void settings_write(ImGuiContext*, ImGuiSettingsHandler*, ImGuiTextBuffer* out) {
  // Writes nothing while the root node is missing.
  if (settingsDock == nullptr || !settingsDock->space.get(settingsDock->editorDockspaceID)) return;
  out->append(Dock_SettingsText(*settingsDock).c_str());
}

}  // namespace

std::string Dock_SettingsText(const Dock_Editor& dock) {
  // The trailing blank line separates this section from the next one in the file.
  return std::string(SETTINGS_HEADER) + "\n" + Dock_ToText(dock) + "\n";
}

bool Dock_FromSettingsText(const std::string& text, Dock_Editor* dock, std::string* error) {
  // Bare layout text is parsed directly; a whole settings file is searched for the dock section
  // first.
  if (text.starts_with("tovek-dock ")) return Dock_FromText(text, dock, error);
  // The lines between the dock section's header and the next section.
  std::string layout;
  bool inside = false, found = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Any line starting with '[' opens a section. Only lines under the dock's own header are kept,
    // each with any trailing carriage return removed.
    if (!line.empty() && line.front() == '[') {
      inside = line == SETTINGS_HEADER;
      found = found || inside;
      continue;
    }
    if (inside) layout.append(line).push_back('\n');
  }
  if (!found) {
    if (error) *error = "no dock layout in the settings text";
    return false;
  }
  return Dock_FromText(layout, dock, error);
}

// Points the callbacks at dock on every call but adds the handler to the current GUI context only
// once. The layout is read only if this runs before the GUI loads its settings file.
void Dock_RegisterSettings(Dock_Editor* dock) {
  settingsDock = dock;
  if (ImGui::FindSettingsHandler(SETTINGS_TYPE) != nullptr) return;
  ImGuiSettingsHandler handler;
  handler.TypeName = SETTINGS_TYPE;
  handler.TypeHash = ImHashStr(SETTINGS_TYPE);
  handler.ReadOpenFn = settings_open;
  handler.ReadLineFn = settings_line;
  handler.ApplyAllFn = settings_apply;
  handler.WriteAllFn = settings_write;
  ImGui::AddSettingsHandler(&handler);
}

// --- Drawing --------------------------------------------------------------------

namespace {

// Docked windows are placed by the tree each frame. They have no title, resize, move or collapse
// of their own, nothing of theirs is kept in the settings file, and focusing one does not raise it
// above the others.
constexpr ImGuiWindowFlags DOCK_HOST_FLAGS = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

void place_next(const Dock_Rect& r) {
  ImGui::SetNextWindowPos(ImVec2(r.x, r.y));
  // At least 1 pixel each way, since a size of 0 asks the GUI to fit the window to its contents on
  // that axis.
  ImGui::SetNextWindowSize(ImVec2(std::max(r.w, 1.0f), std::max(r.h, 1.0f)));
}

// One window per leaf, named by the leaf id in hex after "##", so its label is empty and its name
// unique.
void draw_tab_strip(Dock_Node* leaf) {
  char name[32];
  std::snprintf(name, sizeof name, "##DockTabs%08X", leaf->id);
  place_next({leaf->rect.x, leaf->rect.y, leaf->rect.w, std::min(DOCK_TAB_STRIP_PX, leaf->rect.h)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 2));
  // A strip that shows again (a plugin's panel docked into a leaf that had
  // one window) leaves the keyboard where it was.
  if (ImGui::Begin(name, nullptr,
                   DOCK_HOST_FLAGS | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoNav |
                       ImGuiWindowFlags_NoFocusOnAppearing)) {
    for (int i = 0; i < int(leaf->windows.size()); ++i) {
      const std::string& w = leaf->windows[i];
      // The tab shows the title before "###", the part the GUI displays.
      const std::string label = w.substr(0, w.find("###"));
      ImGui::PushID(i);
      const ImVec2 size(ImGui::CalcTextSize(label.c_str()).x + 12, 0);
      // Only a change of tab marks the settings dirty; clicking the current tab does nothing.
      if (ImGui::Selectable(label.c_str(), i == leaf->selected, 0, size) && leaf->selected != i) {
        leaf->selected = i;
        mark_settings_changed();
      }
      ImGui::PopID();
      ImGui::SameLine();
    }
  }
  // End is called whether Begin returned true or not, as the GUI requires.
  ImGui::End();
  ImGui::PopStyleVar();
}

// Draws strips only for leaves with windows whose bar is shown; empty leaves draw nothing.
void draw_leaves(Dock_Space* s, uint32_t id, bool showTabBars, int depth) {
  Dock_Node* n = s->get(id);
  if (!n || depth > 64) return;
  if (n->leaf()) {
    if (!n->windows.empty() && Dock_TabBarShown(*n, showTabBars)) draw_tab_strip(n);
    return;
  }
  const uint32_t kids[2] = {n->child[0], n->child[1]};
  for (uint32_t kid : kids) draw_leaves(s, kid, showTabBars, depth + 1);
}

// The automation name of a splitter: "splitter:" and the stable name (after
// "###", else the title) of the first window of the leaf right of or under
// it.
void drive_splitter(const Dock_Space& s, const Dock_Node& split, const Dock_Rect& r) {
  if (!GlobalDrive.active) return;
  const Dock_Node* leaf = s.get(split.child[1]);
  // Descends through first children to the top-left leaf of the second child's subtree.
  for (int depth = 0; leaf && !leaf->leaf() && depth < 64; ++depth) leaf = s.get(leaf->child[0]);
  if (!leaf || leaf->windows.empty()) return;
  const std::string& window = leaf->windows.front();
  const size_t stable = window.find("###");
  Drive_ItemRect("splitter:" + (stable == std::string::npos ? window : window.substr(stable + 3)), false, ImVec2(r.x, r.y),
                 ImVec2(r.x + r.w, r.y + r.h));
}

// A short bar in the middle of every splitter, so that the edges that can
// be dragged can be seen.
void draw_grips(const Dock_Space& s, uint32_t id, int depth) {
  const Dock_Node* n = s.get(id);
  if (!n || n->leaf() || depth > 64) return;
  const Dock_Rect r = s.splitter_rect(id);
  drive_splitter(s, *n, r);
  const float cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f;
  // The grip is 3 by 28 pixels: tall for a side-by-side split, wide for a stacked one.
  const ImVec2 half = n->axis == 0 ? ImVec2(1.5f, 14) : ImVec2(14, 1.5f);
  ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(cx - half.x, cy - half.y), ImVec2(cx + half.x, cy + half.y),
                                                ImGui::GetColorU32(UI_TEXT_FAINT), 1.5f);
  for (uint32_t kid : n->child) draw_grips(s, kid, depth + 1);
}

}  // namespace

// Each frame this continues or ends a drag, draws the tab strips, finds the splitter under the
// mouse, draws the grips and the hover highlight, and starts a drag on a click. A drag lasts until
// the left button is up or its node is gone, applying each frame's mouse movement along the
// split's axis.
void Dock_Draw(Dock_Editor* dock, uint32_t root, bool showTabBars) {
  Dock_Space& s = dock->space;
  const ImGuiIO& io = ImGui::GetIO();
  // A drag that starts on a splitter is the splitter's alone: it holds the
  // GUI's active item, so the panels drawn after (and under the splitter's
  // grab area) neither see the press as theirs nor count as hovered.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // The active item id comes from the dock's address, so it stays the same from frame to frame
  // within the same window.
  const ImGuiID grab = ImGui::GetID(dock);
  if (dock->dragging) {
    const Dock_Node* n = s.get(dock->dragging);
    if (!n || !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      dock->dragging = 0;
      if (g.ActiveId == grab) ImGui::ClearActiveID();
    } else {
      if (g.ActiveId == grab) ImGui::KeepAliveID(grab);
      const float delta = n->axis == 0 ? io.MouseDelta.x : io.MouseDelta.y;
      if (delta != 0 && s.drag_splitter(dock->dragging, delta)) mark_settings_changed();
    }
  }
  draw_leaves(&s, root, showTabBars, 0);
  // An open menu, popup or prompt lies over the splitters: they show no
  // highlight or cursor and take no click under it.
  const bool covered = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  // While a drag runs, the dragged splitter stays the hovered one even after the mouse leaves its
  // band.
  const uint32_t hovered =
      dock->dragging ? dock->dragging : covered ? 0 : s.splitter_at(root, io.MousePos.x, io.MousePos.y);
  if (!covered) draw_grips(s, root, 0);
  // While another item is active, the splitter shows no cursor or highlight and takes no click.
  if (hovered && (!ImGui::IsAnyItemActive() || g.ActiveId == grab)) {
    const Dock_Node* n = s.get(hovered);
    ImGui::SetMouseCursor(n->axis == 0 ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      dock->dragging = hovered;
      ImGui::SetActiveID(grab, ImGui::GetCurrentWindow());
      ImGui::KeepAliveID(grab);
    }
    const Dock_Rect r = s.splitter_rect(hovered);
    ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h),
                                                  ImGui::GetColorU32(ImGuiCol_SeparatorActive));
  }
}

// The automation name a panel window registers as "window:<name>"; nullptr
// for a window without one.
const char* Dock_DriveName(const char* title) {
  // Matched by exact title; the code window has no entry here.
  static const struct {
    const char* title;
    const char* name;
  } names[] = {{WINDOW_ASSETS, "assets"},   {WINDOW_SCENE, "scene"},       {WINDOW_INSPECTOR, "inspector"},
               {WINDOW_CONSOLE, "console"}, {WINDOW_VIEWPORT, "viewport"}, {WINDOW_PREVIEW, "preview"}};
  for (const auto& n : names)
    if (std::strcmp(n.title, title) == 0) return n.name;
  return nullptr;
}

// Returns false without calling Begin for a docked panel whose tab is not selected, and ends the
// window itself when Begin returns false; so Dock_EndPanel follows only a true return. An undocked
// panel keeps the GUI's own placement and flags.
bool Dock_BeginPanel(Dock_Editor* dock, const char* title, bool showTabBars) {
  const Dock_Node* leaf = dock->space.leaf_of(title);
  if (leaf && !dock->space.visible(title)) return false;
  ImGuiWindowFlags flags = 0;
  if (leaf) {
    place_next(Dock_ContentRect(*leaf, showTabBars));
    // A panel that shows again (its tab chosen, or the tab before it gone, as
    // when a plugin's panel reloads) leaves the keyboard where it was.
    flags = DOCK_HOST_FLAGS | ImGuiWindowFlags_NoFocusOnAppearing;
  }
  // A docked panel's border marks its leaf's edges (kept inside its rect).
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, leaf ? 1.0f : ImGui::GetStyle().WindowBorderSize);
  // The border size is pushed only around Begin, where the GUI reads it for this window.
  const bool open = ImGui::Begin(title, nullptr, flags);
  ImGui::PopStyleVar();
  if (!open) {
    ImGui::End();
    return false;
  }
  if (const char* name = Dock_DriveName(title)) Drive_Window(name);
  return true;
}

void Dock_EndPanel() { ImGui::End(); }

// --- Dock builder operations ------------------------------------------------------

extern "C" {
// C-linkage builder calls that act on GlobalDock; a layout built through them needs
// TovekDock_Finish on its root before its rects are set.
Dock_Node* TovekDock_GetNode(uint32_t id) { return GlobalDock.space.get(id); }
uint32_t TovekDock_AddNode(uint32_t id, uint32_t flags) { return GlobalDock.space.add(id, flags); }
void TovekDock_RemoveNode(uint32_t id) { GlobalDock.space.remove(id); }
void TovekDock_SetNodePos(uint32_t id, float x, float y) { GlobalDock.space.set_pos(id, x, y); }
void TovekDock_SetNodeSize(uint32_t id, float w, float h) { GlobalDock.space.set_size(id, w, h); }
uint32_t TovekDock_SplitNode(uint32_t id, int dir, float ratio, uint32_t* outAtDir, uint32_t* outOpposite) {
  // dir is cast as given; split returns 0 for any value outside DOCK_LEFT..DOCK_DOWN.
  return GlobalDock.space.split(id, Dock_Dir(dir), ratio, outAtDir, outOpposite);
}
void TovekDock_DockWindow(const char* windowName, uint32_t id) {
  // A null window name is ignored.
  if (windowName) GlobalDock.space.dock_window(windowName, id);
}
void TovekDock_Finish(uint32_t rootId) { GlobalDock.space.finish(rootId); }
}
