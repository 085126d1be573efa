/*
 * Draws the Scene window: a title row with add, duplicate and delete buttons and a filter field,
 * then the node tree as ImGui tree rows. The rows support selection, drag-and-drop reordering and
 * reparenting, script drops from Assets, context menus and trailing toggle buttons. Node edits
 * started from rows are queued with Hier_Defer as closures holding NodeRefs, and SceneWindow_Draw
 * runs them after the tree is drawn, so the children arrays stay unchanged while being iterated
 * and deleted nodes resolve to null. With no filter, rows out of view are replaced by dummy space
 * sized from the open states ImGui stores, and their rectangles are still registered while the
 * test drive runs. The filter splits into lowercase terms that must all match; a node is listed
 * when it or a descendant matches.
 */
#include "editor/scene/hierarchy.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/assets/asset_import.h"
#include "editor/assets/file_drops.h"
#include "editor/drive/test_drive.h"
#include "editor/scene/hierarchy_menu.h"
#include "editor/scene/node_refs.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "editor/scene/scene_tabs.h"
#include "editor/scene/view_helpers.h"
#include "editor/services/node_catalog.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/osx/files.h"
#include "engine/script/script_manager.h"

// Holds the node and mouse point of a left press on a row. Selection waits for the release, and
// SceneWindow_Draw clears this on any left release.
Hier_Press hierPress;
// Counts the rows actually drawn this frame; rows skipped as out of view are not counted.
int hierRowsDrawn = 0;

namespace {

constexpr const char* ICON_FILE_CODE = "\uF1C9";

// The width of one trailing-button slot in pixels; buttons are 2 px narrower, which leaves a gap.
constexpr float BUTTON_STEP = 22;
// The top and bottom 28% of a row mean "before" and "after"; the middle means "into".
constexpr float DROP_EDGE = 0.28f;

const ImVec4 INSTANCE_ROOT{0.75f, 0.62f, 1.0f, 1.0f};
const ImVec4 INSIDE_INSTANCE{0.75f, 0.62f, 1.0f, 0.55f};

// Filled by Hier_Defer and emptied by Hier_RunDeferred.
std::vector<std::function<void()>> deferred;

// The Scene window's filter field and its parsed form.
char hierarchyFilter[256] = {};
// Kept across frames so Hier_FilterSet can skip reparsing when the text has not changed.
Hier_Filter frameFilter;

bool has_tag_with(const Node* node, std::string_view text) {
  for (std::string_view tag : node->tags) {
    if (Text_ContainsFold(tag, text)) return true;
  }
  return false;
}

// "#x" matches a tag containing x, "t:x" or "type:x" matches the kind name or its catalog label,
// and any other term matches the name. All comparisons ignore case.
bool term_matches(const Node* node, std::string_view term) {
  if (term.starts_with('#')) {
    if (node->tags.empty()) return false;
    return has_tag_with(node, term.substr(1));
  }
  if (term.starts_with("t:") || term.starts_with("type:")) {
    const std::string_view rest = term.substr(term.find(':') + 1);
    const std::string_view kind = Node_KindName(node);
    return Text_ContainsFold(kind, rest) || Text_ContainsFold(NodeCatalog_Label(kind), rest);
  }
  return Text_ContainsFold(node->name, term);
}

// Marks the node shown when it or a descendant passes; true when it is.
bool collect(const Node* node, Hier_Filter* filter) {
  // The recursion is written before `|| any` so it is never short-circuited, and every matching
  // descendant gets marked, not only the first.
  bool any = Hier_NodeMatches(node, *filter);
  for (const Node* child : node->children) any = collect(child, filter) || any;
  if (any) filter->shown.insert(node);
  return any;
}

bool shown(const Node* node, const Hier_Filter& filter) {
  return filter.text.empty() || filter.shown.contains(node);
}

ImVec4 row_colour(const Node* node) {
  // The checks run in order: instance root first, then a node inside an instance, then disabled,
  // non-renderable or editor-hidden nodes in faint text.
  if (!node->componentPath.empty()) return INSTANCE_ROOT;
  if (Editor_InsideComponent(node)) return INSIDE_INSTANCE;
  if (!node->enabled || !node->renderable || node->editorHidden) return UI_TEXT_FAINT;
  return UI_TEXT;
}

// A small trailing button of a row, placed `slot` steps left of the right
// edge; true when clicked.
// The automation id is `drivePrefix` and the row's path.
bool trailing_button(const char* icon, const char* idPrefix, const Node* node, int32_t parentRow, float rightEdge,
                     int slot, std::string_view drivePrefix, const std::string& tooltip,
                     const ImVec4& colour = UI_TEXT_FAINT) {
  // Slot 0 is rightmost. With rightEdge 300, slot 0 starts at 278 and slot 1 at 256.
  ImGui::SameLine(rightEdge - BUTTON_STEP * float(slot + 1));
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  // The hidden ID combines the prefix and the node pointer, so each row's buttons stay distinct;
  // only the icon is shown.
  const std::string label = Text_Format("%s##%s%p", icon, idPrefix, static_cast<const void*>(node));
  const bool clicked = ImGui::Button(label.c_str(), ImVec2(BUTTON_STEP - 2, 0));
  ImGui::PopStyleColor(3);
  Drive_TreeItem(drivePrefix, parentRow, node->name);
  if (!tooltip.empty() && ImGui::IsItemHovered()) UI_Tooltip(tooltip);
  return clicked;
}

// Flips one flag of a node under an undo step, after the rows are drawn.
void defer_flag(EditorState* state, Node* node, bool Node::*flag, bool value, const char* label) {
  // A NodeRef lets the queued closure detect a node deleted before it runs. In that case no undo
  // step is recorded and nothing changes.
  NodeRef ref = NodeRef_Make(node);
  Hier_Defer([state, ref, flag, value, label]() mutable {
    Node* target = NodeRef_Resolve(&ref);
    if (!target) return;
    Editor_RecordUndo(state, label);
    target->*flag = value;
  });
}

void row_buttons(EditorState* state, Node* node, int32_t parentRow, float rightEdge) {
  int slot = 0;
  // slot only advances for buttons actually shown, so the visible ones pack against the right
  // edge.
  if (trailing_button(node->renderable ? ICON_EYE : ICON_EYE_SLASH, "vis", node, parentRow, rightEdge, slot++,
                      "hier.vis:", "")) {
    defer_flag(state, node, &Node::renderable, !node->renderable, "Toggle visibility");
  }
  if (node->editorHidden &&
      trailing_button(ICON_LOW_VISION, "ehid", node, parentRow, rightEdge, slot++, "hier.ehidden:",
                      "Hidden in the editor (the game shows it). Click to show")) {
    defer_flag(state, node, &Node::editorHidden, false, "Show in editor");
  }
  if (node->editorLocked &&
      trailing_button(ICON_LOCK, "lock", node, parentRow, rightEdge, slot++, "hier.lock:",
                      "Locked: can't be picked or moved in the viewport. Click to unlock")) {
    defer_flag(state, node, &Node::editorLocked, false, "Unlock");
  }
  const auto* script = static_cast<const ScriptInstance*>(node->scriptInstance);
  if (script && trailing_button(ICON_FILE_CODE, "script", node, parentRow, rightEdge, slot, "hier.script:",
                                "Script: " + script->modulePath + " - click to open it", UI_ACCENT)) {
    Hier_OpenScript(state, script->modulePath);
  }
}

// A node dragged onto a row: a line before or after it, or the default
// rectangle for into; on delivery the move is queued.
void node_drop(EditorState* state, Node* node, bool open, ImVec2 rmin, ImVec2 rmax) {
  // AcceptBeforeDelivery lets the drop zone be drawn while hovering; the default rectangle is
  // suppressed so only the chosen marker shows.
  const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(
      "TOVEK_NODE", ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect);
  // Rejects payloads whose size is not a NodeRef's.
  if (!payload || payload->DataSize != int(sizeof(NodeRef))) return;
  // At the bottom edge of an open row with children, the drop goes into the row instead of after
  // it.
  const Hier_Drop zone = Hier_DropZone(ImGui::GetIO().MousePos.y, rmin.y, rmax.y - rmin.y, node->parent != nullptr,
                                       open && node->children.len > 0);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 accent = ImGui::GetColorU32(UI_ACCENT);
  if (zone == Hier_Drop::Before) draw->AddLine(ImVec2(rmin.x, rmin.y), ImVec2(rmax.x, rmin.y), accent, 2);
  else if (zone == Hier_Drop::After) draw->AddLine(ImVec2(rmin.x, rmax.y), ImVec2(rmax.x, rmax.y), accent, 2);
  else draw->AddRect(rmin, rmax, ImGui::GetColorU32(ImGuiCol_DragDropTarget), 0, 0, 2);
  if (!payload->IsDelivery()) return;
  // The payload's memory belongs to ImGui, so the reference is copied before it is queued.
  NodeRef dragged = *static_cast<const NodeRef*>(payload->Data);
  NodeRef row = NodeRef_Make(node);
  Hier_Defer([state, dragged, row, zone]() mutable {
    Hier_DropNode(state, NodeRef_Resolve(&dragged), NodeRef_Resolve(&row), zone);
  });
}

// A script dragged from the Assets panel onto a row other than the root.
void asset_drop(EditorState* state, Node* node, ImVec2 rmin, ImVec2 rmax) {
  const ImGuiPayload* peek = ImGui::GetDragDropPayload();
  // Peeking first means only script assets are accepted, so other asset drags do not highlight
  // rows. The scene's root is excluded.
  if (!peek || !peek->IsDataType("TOVEK_ASSET") || !state->scene || node == state->scene->rootNode) return;
  const std::string path = Drops_AssetPayloadPath(peek->Data, peek->DataSize);
  if (path.empty() || Asset_KindOf(path) != Asset_Kind::Script) return;
  const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(
      "TOVEK_ASSET", ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect);
  if (!payload) return;
  ImGui::GetWindowDrawList()->AddRect(rmin, rmax, ImGui::GetColorU32(UI_ACCENT), 0, 0, 2);
  // A terminated copy for the %s format.
  const std::string name(node->name);
  UI_Tooltip(Text_Format("%s  %s %s", ICON_CODE, node->scriptInstance ? "Replace the script of" : "Attach to",
                         name.c_str()));
  if (!payload->IsDelivery()) return;
  NodeRef row = NodeRef_Make(node);
  Hier_Defer([state, row, path]() mutable {
    Node* target = NodeRef_Resolve(&row);
    // The node is selected only when attaching the script succeeded.
    if (target && Editor_AttachScript(state, target, path)) Editor_SelectNode(state, target, false);
  });
}

// The rows of childless siblings from `first` on that lie outside the
// visible part: how many, none when the first is visible or has children.
int32_t hidden_run(const Node_Children& nodes, int32_t first, float rowHeight) {
  const float top = ImGui::GetCursorPosY();
  const float scroll = ImGui::GetScrollY();
  const float height = ImGui::GetWindowHeight();
  int32_t count = 0;
  for (int32_t i = first; i < nodes.len; ++i) {
    // The run stops at a node with children, because its height depends on its open state;
    // render_rows handles that case separately.
    if (nodes[i]->children.len > 0) break;
    // Each skipped row would start a whole rowHeight below the previous one, counting from the
    // cursor.
    const float rowTop = top + float(count) * rowHeight;
    // A row is outside when it ends more than one row above the scroll position or starts below
    // the window's visible bottom; the extra row is a margin.
    const bool outside = rowTop + rowHeight < scroll - rowHeight || rowTop > scroll + height;
    if (!outside) break;
    ++count;
  }
  return count;
}

// The GUI identifier of a node's row under the row identifier `seed`.
ImGuiID row_id(const Node* node, ImGuiID seed) {
  char label[40];
  // Uses the same "###n%p" suffix as the row label in draw_row, so the ID equals the one
  // TreeNodeEx derives under the same seed.
  std::snprintf(label, sizeof label, "###n%p", static_cast<const void*>(node));
  return ImGui::GetIDWithSeed(label, nullptr, seed);
}

// How many rows a node with children takes when drawn: itself and, while
// open (rows with children open by default), its children's rows. Reads the
// open states the GUI keeps without drawing anything.
int32_t subtree_rows(const Node* node, ImGuiID seed, ImGuiStorage* storage) {
  const ImGuiID id = row_id(node, seed);
  int32_t rows = 1;
  // Rows never toggled read as open (default 1), matching the DefaultOpen flag; 0 means closed.
  if (storage->GetInt(id, 1) == 0) return rows;
  // Leaves count as one row without recursing. For example, an open node with two leaf children
  // takes 3 rows.
  for (const Node* child : node->children) rows += child->children.len > 0 ? subtree_rows(child, id, storage) : 1;
  return rows;
}

// Whether a row starting at the cursor lies wholly outside the visible part.
bool row_outside(float rowHeight) {
  const float top = ImGui::GetCursorPosY();
  const float scroll = ImGui::GetScrollY();
  return top + rowHeight < scroll - rowHeight || top > scroll + ImGui::GetWindowHeight();
}

// Registers the rows of an unseen subtree for a running script, top down,
// from `y` on; gives the y after them.
float register_subtree(const Node* node, int32_t parentRow, ImGuiID seed, ImGuiStorage* storage, float x, float y,
                       float right, float rowHeight) {
  // Registers this row, then recurses into open children indented by IndentSpacing, and returns
  // the y just below the last registered row.
  const int32_t row = Drive_TreeRect("hier:", parentRow, node->name, true, ImVec2(x, y),
                                     ImVec2(right, y + ImGui::GetFrameHeight()));
  y += rowHeight;
  const ImGuiID id = row_id(node, seed);
  if (node->children.len == 0 || storage->GetInt(id, 1) == 0) return y;
  const float indent = ImGui::GetStyle().IndentSpacing;
  for (const Node* child : node->children) {
    y = register_subtree(child, row, id, storage, x + indent, y, right, rowHeight);
  }
  return y;
}

// Skipped rows still name their rectangles while a script runs.
void register_skipped(const Node_Children& nodes, int32_t first, int32_t count, int32_t parentRow, float rowHeight) {
  // Only while an automation script runs; otherwise skipped rows cost nothing.
  if (!GlobalDrive.active) return;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowWidth();
  const float frame = ImGui::GetFrameHeight();
  for (int32_t k = 0; k < count; ++k) {
    const float y = at.y + float(k) * rowHeight;
    // Each skipped leaf is registered where it would have been drawn.
    Drive_TreeRect("hier:", parentRow, nodes[first + k]->name, true, ImVec2(at.x, y), ImVec2(right, y + frame));
  }
}

void draw_row(EditorState* state, Node* node, int32_t parentRow, const Hier_Filter& filter, float rightEdge) {
  ++hierRowsDrawn;
  const bool hasChildren = node->children.len > 0;
  ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_OpenOnDoubleClick |
                             ImGuiTreeNodeFlags_SpanAvailWidth | ImGuiTreeNodeFlags_AllowOverlap;
  // Leaves push no tree level, so only rows with children need a TreePop.
  if (hasChildren) flags |= ImGuiTreeNodeFlags_DefaultOpen;
  else flags |= ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen;
  if (is_selected(state, node)) flags |= ImGuiTreeNodeFlags_Selected;
  // An active filter forces rows open, so matches inside collapsed rows show.
  if (!filter.text.empty()) ImGui::SetNextItemOpen(true);
  const std::string icon(Editor_NodeIcon(node));
  const std::string name(node->name);
  // The "###" part makes the ID depend only on the pointer, so renaming a node keeps its open
  // state.
  const std::string label = Text_Format("%s   %s###n%p", icon.c_str(), name.c_str(), static_cast<const void*>(node));
  ImGui::PushStyleColor(ImGuiCol_Text, row_colour(node));
  const bool open = ImGui::TreeNodeEx(label.c_str(), flags);
  ImGui::PopStyleColor();
  // The returned row index serves as the parent row for its children and trailing buttons.
  const int32_t row = Drive_TreeItem("hier:", parentRow, node->name);
  const ImVec2 rmin = ImGui::GetItemRectMin(), rmax = ImGui::GetItemRectMax();
  const ImGuiIO& io = ImGui::GetIO();

  // Selection on release, so that a press can start a drag instead.
  if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    // A press on the expand arrow is not recorded, so expanding or collapsing does not select.
    const bool onArrow = hasChildren && io.MousePos.x < rmin.x + ImGui::GetTreeNodeToLabelSpacing();
    if (!onArrow) hierPress = Hier_Press{NodeRef_Make(node), io.MousePos.x, io.MousePos.y};
  }
  // The pointer check is cheap; resolving confirms the pressed node still exists. 36 is 6², so the
  // release must land within 6 px of the press.
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && hierPress.node.ptr == node &&
      NodeRef_Resolve(&hierPress.node) == node) {
    const float dx = io.MousePos.x - hierPress.x, dy = io.MousePos.y - hierPress.y;
    if (dx * dx + dy * dy < 36) {
      // Ctrl, Super or Shift adds to the selection instead of replacing it.
      Editor_SelectNode(state, node, io.KeyCtrl || io.KeySuper || io.KeyShift);
      if (actionSeams.nodePicked) actionSeams.nodePicked(state, node);
    }
    hierPress = Hier_Press{};
  }
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    // A double-click centres the view on the node's global position.
    state->viewTarget = node->globalPosition;
  }

  if (ImGui::BeginDragDropSource()) {
    const NodeRef ref = NodeRef_Make(node);
    // ImGui copies the NodeRef into its payload storage.
    ImGui::SetDragDropPayload("TOVEK_NODE", &ref, sizeof ref);
    ImGui::Text("%s  %s", icon.c_str(), name.c_str());
    ImGui::EndDragDropSource();
  }
  if (ImGui::BeginDragDropTarget()) {
    // Both handlers run; each accepts only its own payload type.
    node_drop(state, node, open, rmin, rmax);
    asset_drop(state, node, rmin, rmax);
    ImGui::EndDragDropTarget();
  }

  // The popup ID includes the node pointer, so each row has its own menu.
  const std::string menuId = Text_Format("ctx%p", static_cast<const void*>(node));
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
    Hier_OpenNodeMenu(state, node);
    ImGui::OpenPopup(menuId.c_str());
  }
  if (ImGui::BeginPopup(menuId.c_str())) {
    Node_ContextMenu(state, node);
    ImGui::EndPopup();
  }

  // Drawn after the label and its popup, on the same line, at the right edge.
  row_buttons(state, node, parentRow, rightEdge);

  if (open && hasChildren) {
    // TreePop pairs with the level TreeNodeEx pushed for an open row with children.
    render_rows(state, node->children, row, filter);
    ImGui::TreePop();
  }
}

}  // namespace

// --- Filter ---------------------------------------------------------------------

void Hier_FilterSet(Hier_Filter* filter, std::string_view text) {
  const std::string lower = Text_Lower(Text_Trim(text));
  // Cleared on every call, even for unchanged text, because Hier_FilterCollect refills it each
  // frame.
  filter->shown.clear();
  // Same text as before: the parsed terms are kept.
  if (lower == filter->text) return;
  filter->text = lower;
  filter->terms.clear();
  size_t at = 0;
  // Splits on spaces and tabs: "#enemy t:sprite" gives the two terms "#enemy" and "t:sprite".
  while (at < lower.size()) {
    const size_t start = lower.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    // The min turns npos into the string's end for the last term.
    const size_t end = std::min(lower.find_first_of(" \t", start), lower.size());
    filter->terms.push_back(lower.substr(start, end - start));
    at = end;
  }
}

bool Hier_NodeMatches(const Node* node, const Hier_Filter& filter) {
  // Terms combine with AND; with no terms every node matches.
  for (const std::string& term : filter.terms) {
    if (!term_matches(node, term)) return false;
  }
  return true;
}

void Hier_FilterCollect(Hier_Filter* filter, const Node* root) {
  filter->shown.clear();
  // The root itself is never marked, since the rows start at its children.
  if (filter->text.empty() || !root) return;
  for (const Node* child : root->children) collect(child, filter);
}

// Parses a one-off filter; true when it is empty, else whether the node or a descendant matches.
bool subtree_matches(const Node* node, std::string_view filter) {
  Hier_Filter parsed;
  Hier_FilterSet(&parsed, filter);
  if (parsed.text.empty()) return true;
  return collect(node, &parsed);
}

// --- Drops ----------------------------------------------------------------------

Hier_Drop Hier_DropZone(float mouseY, float rowTop, float rowHeight, bool rowHasParent, bool rowOpenWithChildren) {
  // A zero-height row counts as hit in the middle. With rowHeight 20, a mouse 4 px below the top
  // gives t 0.2, which is Before; 18 px gives 0.9, which is After or Into.
  const float t = rowHeight > 0 ? (mouseY - rowTop) / rowHeight : 0.5f;
  // A row without a parent never takes Before.
  if (t < DROP_EDGE && rowHasParent) return Hier_Drop::Before;
  if (t > 1 - DROP_EDGE) return rowOpenWithChildren ? Hier_Drop::Into : Hier_Drop::After;
  return Hier_Drop::Into;
}

bool Editor_InsertNodeAt(EditorState* state, Node* dragged, Node* row, bool after) {
  // The row needs a parent, because the dragged node is placed among the row's siblings.
  if (!state->scene || !dragged || !row || !row->parent) return false;
  // Refuses when the dragged node is the row or one of its ancestors; the move would put a node
  // inside itself.
  for (const Node* up = row; up; up = up->parent) {
    if (up == dragged) return false;
  }
  if (Editor_InsideComponent(dragged) || Editor_InsideComponent(row)) {
    Editor_Log(state, Editor_LogLevel::Warn, "Nodes inside a component keep their place: move them in the component");
    return false;
  }
  // The undo step is recorded before anything changes.
  Editor_RecordUndo(state, Text_Format("Move %.*s", int(dragged->name.size()), dragged->name.data()));
  Node* parent = row->parent;
  // Across parents, node references are captured before the move and updated after it.
  if (dragged->parent != parent) {
    NodeRefs_Record references;
    NodeRefs_Capture(state, &references);
    Editor_MoveUnder(state, dragged, parent);
    NodeRefs_AfterChange(state, references);
  }
  // The dragged node is removed first so the row's index is found without it; otherwise the index
  // would be one too high when it sat before the row.
  RemoveChild(parent, dragged);
  int32_t index = 0;
  while (index < parent->children.len && parent->children[index] != row) ++index;
  if (after) ++index;
  index = std::clamp<int32_t>(index, 0, parent->children.len);
  // The parent pointer is set only when the insert succeeded.
  if (children_insert(state->scene->manager, parent, index, dragged)) dragged->parent = parent;
  Editor_UpdateTransforms(state);
  return true;
}

bool Hier_InEditedScene(const EditorState* state, const Node* node) {
  // Walks up to the top ancestor; true only when that is the edited scene's root.
  if (!node || !state->scene) return false;
  while (node->parent) node = node->parent;
  return node == state->scene->rootNode;
}

void Hier_DropNode(EditorState* state, Node* dragged, Node* row, Hier_Drop zone) {
  // Gone meanwhile (an undo rebuilt the scene), or dragged from a scene that
  // is no longer the edited one.
  if (!Hier_InEditedScene(state, dragged) || !Hier_InEditedScene(state, row)) return;
  if (zone == Hier_Drop::Into) {
    // Logs only when the reparent succeeded.
    if (Editor_ReparentNode(state, dragged, row)) {
      Editor_Log(state, Editor_LogLevel::Info, "Moved %.*s under %.*s", int(dragged->name.size()),
                 dragged->name.data(), int(row->name.size()), row->name.data());
    }
    return;
  }
  // Before and After place the node among the row's siblings.
  Editor_InsertNodeAt(state, dragged, row, zone == Hier_Drop::After);
}

// --- Deferred changes --------------------------------------------------------------

void Hier_Defer(std::function<void()> change) { deferred.push_back(std::move(change)); }

void Hier_RunDeferred() {
  std::vector<std::function<void()>> now;
  // Swapping means closures that queue more changes add them to the fresh list, kept for the next
  // call, and the list being run is never resized.
  now.swap(deferred);
  for (auto& change : now) change();
}

// --- Rows --------------------------------------------------------------------------

void render_rows(EditorState* state, const Node_Children& nodes, int32_t parentRow, const Hier_Filter& filter) {
  // One row's full step: the frame height plus vertical item spacing.
  const float rowHeight = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
  const float rightEdge = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  for (int32_t i = 0; i < nodes.len; ++i) {
    // Skipping happens only without a filter, since filtered and forced-open rows make the heights
    // differ.
    if (filter.text.empty()) {
      if (const int32_t run = hidden_run(nodes, i, rowHeight); run > 0) {
        register_skipped(nodes, i, run, parentRow, rowHeight);
        // One ItemSpacing is subtracted because ImGui adds spacing after the dummy. Three rows of
        // 26 with spacing 4 give a dummy of 74, plus 4, which is 78.
        ImGui::Dummy(ImVec2(1, float(run) * rowHeight - ImGui::GetStyle().ItemSpacing.y));
        // Together with the loop's ++i, this lands on the first row after the run.
        i += run - 1;
        continue;
      }
    }
    Node* node = nodes[i];
    // Rows neither matching nor holding a match are left out entirely.
    if (!shown(node, filter)) continue;
    // A row with children out of view is not drawn either: its subtree's
    // height is reserved from the open states the GUI keeps.
    if (filter.text.empty() && node->children.len > 0 && row_outside(rowHeight)) {
      ImGuiWindow* window = ImGui::GetCurrentWindow();
      // The current ID stack top is the seed TreeNodeEx would use for this row, so the stored open
      // states are found.
      const ImGuiID seed = window->IDStack.back();
      ImGuiStorage* storage = ImGui::GetStateStorage();
      if (GlobalDrive.active) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        register_subtree(node, parentRow, seed, storage, at.x, at.y, window->Pos.x + window->Size.x, rowHeight);
      }
      const int32_t rows = subtree_rows(node, seed, storage);
      // Reserves the height the whole drawn subtree would take.
      ImGui::Dummy(ImVec2(1, float(rows) * rowHeight - ImGui::GetStyle().ItemSpacing.y));
      continue;
    }
    draw_row(state, node, parentRow, filter, rightEdge);
  }
}

// --- The Scene window ---------------------------------------------------------------

namespace {

std::string document_title(std::string_view path) {
  std::string_view name = Path_Base(path);
  // At most one suffix is removed.
  for (std::string_view suffix : {".scene.json", ".component.json"}) {
    if (name.ends_with(suffix)) {
      name.remove_suffix(suffix.size());
      break;
    }
  }
  return std::string(name);
}

void header(EditorState* state, Scene* scene) {
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  // An unsaved scene falls back to the editor's scene path for its title.
  UI_PanelTitle(ICON_SITEMAP, document_title(scene->filePath.empty() ? state->scenePath : scene->filePath), "", 0);
  if (Editor_SceneIsModified(state, scene)) {
    ImGui::SameLine();
    ImGui::TextColored(UI_WARNING, "\uF111");  // a dot
    if (ImGui::IsItemHovered()) UI_Tooltip("Unsaved changes (Ctrl+S to save)");
  }
  // The add, duplicate and delete buttons at the right end of the title row.
  ImGui::SameLine(right - 82);
  ImGui::SetCursorPosY(headerRow.y);
  // Adding is requested at once; duplicate and delete are deferred until the rows are drawn.
  if (UI_IconButton(ICON_PLUS, "hier.add", "Add node (Ctrl+A)", 26)) Hier_RequestAddNode(state);
  ImGui::SameLine(0, 2);
  const bool canModify = Editor_CanModify(state);
  // Duplicate and delete are disabled when the scene cannot be modified.
  ImGui::BeginDisabled(!canModify);
  if (UI_IconButton(ICON_CLONE, "hier.duplicate", "Duplicate (Ctrl+D)", 26)) {
    Hier_Defer([state] { SceneHierarchy_DuplicateSelected(state); });
  }
  ImGui::SameLine(0, 2);
  if (UI_IconButton(ICON_TRASH, "hier.delete", "Delete (Del)", 26)) {
    Hier_Defer([state] { SceneHierarchy_DeleteSelected(state); });
  }
  ImGui::EndDisabled();
  ImGui::SetNextItemWidth(-FLT_MIN);
  const std::string hint = std::string(ICON_SEARCH) + "  Filter: name  #tag  t:type";
  ImGui::InputTextWithHint("##hierfilter", hint.c_str(), hierarchyFilter, sizeof hierarchyFilter);
  Drive_Item("hier.filter");
  ImGui::Dummy(ImVec2(0, 2));
}

// The area below the rows: a node dropped there goes under the root, a click
// clears the primary selection, a right-click opens the empty-area menu.
void empty_area(EditorState* state, Scene* scene) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Fills the rest of the window and is at least 40 px tall, so a drop or click target always
  // exists below the rows.
  ImGui::InvisibleButton("##hier_empty", ImVec2(std::max(avail.x, 1.0f), std::max(avail.y, 40.0f)),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  Drive_Item("hier.empty");
  if (ImGui::BeginDragDropTarget()) {
    // Without AcceptBeforeDelivery the payload is returned only on release.
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("TOVEK_NODE");
        payload && payload->DataSize == int(sizeof(NodeRef))) {
      NodeRef dragged = *static_cast<const NodeRef*>(payload->Data);
      Hier_Defer([state, scene, dragged]() mutable {
        // Checked again when the closure runs, in case the edited scene changed or the node was
        // deleted.
        if (Node* node = NodeRef_Resolve(&dragged); state->scene == scene && Hier_InEditedScene(state, node)) {
          Editor_ReparentNode(state, node, scene->rootNode);
        }
      });
    }
    ImGui::EndDragDropTarget();
  }
  // A left click clears only the primary selection; a right click also clears the selection list.
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) state->selected = nullptr;
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
    state->selection.clear();
    state->selected = nullptr;
    ImGui::OpenPopup("##hier_empty_ctx");
  }
  if (ImGui::BeginPopup("##hier_empty_ctx")) {
    HierEmpty_ContextMenu(state);
    ImGui::EndPopup();
  }
}

}  // namespace

// When set and it returns true, that function has drawn the window, and the local tree is skipped.
bool (*hierRemoteView)(EditorState* state) = nullptr;

void SceneWindow_Draw(EditorState* state) {
  if (hierRemoteView && hierRemoteView(state)) return;
  Scene* scene = state->scene;
  if (!scene || !scene->rootNode) {
    UI_DimText("No scene open");
    return;
  }
  header(state, scene);
  // Reset before any rows are drawn, so it counts this frame's rows only.
  hierRowsDrawn = 0;
  if (ImGui::BeginChild("##tree")) {
    // Parsed and collected every frame, so edits to the tree show at once.
    Hier_FilterSet(&frameFilter, hierarchyFilter);
    Hier_FilterCollect(&frameFilter, scene->rootNode);
    render_rows(state, scene->rootNode->children, DRIVE_NO_ROW, frameFilter);
    // The hint shows only for an empty scene with no filter text.
    if (hierarchyFilter[0] == '\0' && scene->rootNode->children.len == 0) {
      ImGui::Dummy(ImVec2(0, 6));
      ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_FAINT);
      ImGui::TextWrapped(
          "This scene is empty. Add a node with %s (Ctrl+A), or drag an image, component or level from Assets into "
          "the viewport.",
          ICON_PLUS);
      ImGui::PopStyleColor();
      Drive_Item("hier.empty-hint");
    }
    empty_area(state, scene);
  }
  ImGui::EndChild();
  // Any left release clears the press, so a press that never got its release on a row cannot
  // select later.
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) hierPress = Hier_Press{};
  // Runs last, after every row and the child window are done.
  Hier_RunDeferred();
}
