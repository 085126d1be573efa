/*
 * Performs the editor's structural scene edits: creating, duplicating, reparenting and deleting
 * nodes, attaching scripts, and turning node lists into JSON text and back. Most operations record
 * an undo step through Editor_RecordUndo before changing anything. Afterwards they run the node
 * manager's queues and update transforms, so the result is live at once. New and moved nodes are
 * named uniquely among their siblings by appending the lowest free number, from 2, to the name's
 * digit-free stem. Most operations end by selecting the node they made.
 */
#include "editor/scene/scene_edit_ops.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "editor/scene/clipboard.h"
#include "editor/scene/node_refs.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "editor/shell/editor_state.h"
#include "engine/base/json_writer.h"
#include "engine/base/arena.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_pool.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/physics/area_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/physics_shape.h"
#include "engine/physics/static_body_node.h"
#include "engine/scene_files/scene_file.h"
#include "engine/script/script_manager.h"

namespace {

// The offset of a duplicate: the grid size, else 16.
float duplicate_step(const EditorState* state) { return state->gridSize > 0 ? state->gridSize : 16.0f; }

// Rounds to the nearest multiple of `grid`, halves away from zero.
float grid_round(float value, float grid) { return std::round(value / grid) * grid; }

// A new body without shapes gets one box: 64x64 for a dynamic body, a
// 128x128 sensor for an area, 256x32 for a static body.
void give_default_shape(Node* node) {
  std::pmr::vector<PhysicsShape>* shapes = nullptr;
  Vector2 size{};
  bool sensor = false;
  if (auto* body = Node_As<DynamicBodyNode>(node)) {
    shapes = &body->shapes;
    size = {64, 64};
  } else if (auto* area = Node_As<AreaNode>(node)) {
    shapes = &area->shapes;
    size = {128, 128};
    sensor = true;
  } else if (auto* wall = Node_As<StaticBodyNode>(node)) {
    shapes = &wall->shapes;
    size = {256, 32};
  }
  // Only the three body kinds get a shape, and only when they have none, so existing shapes are
  // never touched.
  if (!shapes || !shapes->empty()) return;
  PhysicsShape shape = PhysicsShape_Default(Temp_Allocator(), PhysicsShapeType::Box, size);
  shape.isSensor = sensor;
  PhysicsShape_Append(node, *shapes, shape);
}

// Deletes one selection root: a pooled, enabled node goes back to its pool,
// any other node is removed with its subtree.
void delete_root(EditorState* state, Node* node) {
  // A node already marked removing is skipped.
  if (!node || node->removing) return;
  if (node->pool && node->enabled) {
    // The pool's active count is decremented but never drops below 0.
    node->pool->active = std::max<int64_t>(0, node->pool->active - 1);
    pool_park(node->pool, node, Editor_GameContext(state), false);
  } else {
    // Callers run ProcessNodeQueues after deleting.
    remove_tree(state->scene->manager, node);
  }
}

// A name without its trailing digits; a name of digits only is its own stem.
std::string_view name_stem(std::string_view name) {
  // Example: "Enemy12" gives "Enemy", while "42" stays "42".
  size_t end = name.size();
  while (end > 0 && std::isdigit((unsigned char)name[end - 1])) --end;
  return end == 0 ? name : name.substr(0, end);
}

// n when `other` is `stem` followed by n written plainly (no leading zero,
// at most nine digits), else 0.
int64_t stem_number(std::string_view other, std::string_view stem) {
  // With stem "Enemy", "Enemy3" gives 3, and "Enemy03", "Enemy" and "EnemyX" give 0. The
  // nine-digit cap keeps n below 10^9.
  if (!other.starts_with(stem)) return 0;
  const std::string_view digits = other.substr(stem.size());
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
  int64_t n = 0;
  for (char c : digits) {
    if (!std::isdigit((unsigned char)c)) return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The node's JSON text as written by write_node.
std::string text_of(Node* node, NodeManager* manager) {
  Json_Writer w;
  write_node(&w, node, manager);
  return std::move(w.builder);
}

}  // namespace

// Runs the manager's pending node queues, then recomputes transforms, so freshly added or removed
// nodes take effect and globalPosition is current.
void Editor_FlushScene(EditorState* state) {
  ProcessNodeQueues(state->scene->manager, Editor_GameContext(state));
  Editor_UpdateTransforms(state);
}

std::string Editor_UniqueChildName(EditorState*, const Node* parent, std::string_view name, const Node* self) {
  // Without a parent the name is returned unchanged. self is skipped so a node does not collide
  // with its own name.
  if (!parent) return std::string(name);
  const std::string_view stem = name_stem(name);
  // Whether the name is taken, and which numbers after the stem are: among
  // 2 .. n + 2 one is free for n other children, so larger ones never matter.
  std::vector<bool> used(size_t(parent->children.len) + 3, false);
  bool taken = false;
  for (const Node* child : parent->children) {
    if (child == self) continue;
    const std::string_view other = child->name;
    if (other == name) taken = true;
    if (const int64_t n = stem_number(other, stem); n > 0 && size_t(n) < used.size()) used[size_t(n)] = true;
  }
  // A free name is kept as it is, even one ending in digits.
  if (!taken) return std::string(name);
  // Numbering starts at 2. With "Enemy" taken the result is "Enemy2", and with "Enemy2" also taken
  // it is "Enemy3".
  size_t n = 2;
  while (used[n]) ++n;
  return std::string(stem) + std::to_string(n);
}

Editor_ChildNames::Editor_ChildNames(const Node* parent) {
  if (!parent) return;
  taken_.reserve(size_t(parent->children.len));
  // Seeds the taken set with every current child name, so a batch of new names avoids these and
  // each other.
  for (const Node* child : parent->children) taken_.emplace(child->name);
}

std::string Editor_ChildNames::Take(std::string_view name) {
  // A free name is claimed and returned unchanged.
  if (taken_.emplace(name).second) return std::string(name);
  const std::string stem(name_stem(name));
  // Names are only ever added, so a number found taken stays taken.
  int64_t& n = next_.try_emplace(stem, 2).first->second;
  // next_ keeps, per stem, the next number to try, so a batch of copies of "Box" gets Box2, Box3
  // and so on without rescanning from 2.
  std::string candidate = stem + std::to_string(n);
  while (!taken_.emplace(candidate).second) candidate = stem + std::to_string(++n);
  ++n;
  return candidate;
}

Node* Editor_CreateNode(EditorState* state, std::string_view typeName, std::string_view baseName) {
  if (!state->scene) return nullptr;
  Editor_RecordUndo(state, Text_Format("Add %.*s", (int)typeName.size(), typeName.data()));
  // The new node goes under the selected node, or else under the scene root.
  Node* parent = state->selected ? state->selected : state->scene->rootNode;
  // The engine makes a plain node of a name it does not know; the editor
  // creates only the kinds it names.
  if (typeName != "Node" && !Node_TypeInfoByName(typeName)) return nullptr;
  Node* node = Node_CreateByTypeName(state->scene, typeName, parent);
  if (!node) return nullptr;
  node->gameContext = Editor_GameContext(state);
  // The base name defaults to the type name and loses its spaces.
  std::string name(baseName.empty() ? typeName : baseName);
  std::erase(name, ' ');
  Node_SetName(node, Editor_UniqueChildName(state, parent, name, node));
  // The node is placed at the view target in the parent's local space. With snapping on, that
  // position is rounded to the grid: with grid 16, x 23 becomes 16 and 24 becomes 32.
  Vector2 local = Editor_WorldToLocal(parent, state->viewTarget);
  if (state->snapToGrid && state->gridSize > 0) {
    local = Vector2{grid_round(local.x, state->gridSize), grid_round(local.y, state->gridSize)};
  }
  node->position = local;
  give_default_shape(node);
  // Flushes before selecting so the node's transforms are current.
  Editor_FlushScene(state);
  state->selected = node;
  return node;
}

Node* Editor_DuplicateNode(EditorState* state, Node* node) {
  // The root cannot be duplicated. The copy is a JSON round-trip of the node, instantiated under
  // the same parent and renamed to a free sibling name.
  if (!node || !state->scene || node == state->scene->rootNode) return nullptr;
  Editor_RecordUndo(state, Text_Format("Duplicate %.*s", (int)node->name.size(), node->name.data()));
  const std::string text = text_of(node, state->scene->manager) + "\n";
  Node* copy = Scene_InstantiateNodeFromJSON(state->scene, text, node->parent, Editor_GameContext(state));
  if (!copy) return nullptr;
  Node_SetName(copy, Editor_UniqueChildName(state, node->parent, node->name, copy));
  const float d = duplicate_step(state);
  copy->position.x += d;
  copy->position.y += d;
  Editor_FlushScene(state);
  state->selected = copy;
  return copy;
}

bool Editor_ReparentNode(EditorState* state, Node* node, Node* newParent) {
  // A move is refused for null nodes, a node moved onto itself, a node inside a component, a move
  // under the node's own subtree, and a move to its current parent. Only after these checks is the
  // undo step recorded.
  if (!node || !newParent || node == newParent || !state->scene) return false;
  if (Editor_InsideComponent(node)) {
    Editor_Log(state, Editor_LogLevel::Warn, "'%.*s' belongs to a component: delete it here or move it in the component",
               (int)node->name.size(), node->name.data());
    return false;
  }
  // Walking up from newParent meets node exactly when newParent lies in node's subtree.
  for (const Node* up = newParent; up; up = up->parent) {
    if (up == node) return false;  // a cycle
  }
  if (node->parent == newParent) return false;
  Editor_RecordUndo(state, Text_Format("Move %.*s", (int)node->name.size(), node->name.data()));
  NodeRefs_Record references;
  // References are captured before the move so that NodeRefs_AfterChange runs with the state from
  // before it.
  NodeRefs_Capture(state, &references);
  Editor_MoveUnder(state, node, newParent);
  NodeRefs_AfterChange(state, references);
  return true;
}

void Editor_MoveUnder(EditorState* state, Node* node, Node* newParent) {
  // Keeps the node's world position: the global position is read before detaching and then
  // converted into the new parent's space. It records no undo step itself.
  const Vector2 world = node->globalPosition;
  if (node->parent) RemoveChild(node->parent, node);
  AddChild(state->scene->manager, newParent, node);
  node->position = Editor_WorldToLocal(newParent, world);
  Node_SetName(node, Editor_UniqueChildName(state, newParent, node->name, node));
  Editor_UpdateTransforms(state);
}

int Editor_DeleteSelection(EditorState* state) {
  // Returns the number of roots deleted. With none it returns 0 and records no undo step; the
  // label names the node for one root and counts the nodes otherwise.
  const std::vector<Node*> roots = Editor_SelectionRoots(state);
  if (roots.empty()) return 0;
  if (roots.size() == 1) {
    Editor_RecordUndo(state, Text_Format("Delete %.*s", (int)roots[0]->name.size(), roots[0]->name.data()));
  } else {
    Editor_RecordUndo(state, Text_Format("Delete %d nodes", (int)roots.size()));
  }
  for (Node* node : roots) delete_root(state, node);
  // The queues run once after all roots. The selection is then cleared so it holds no deleted
  // nodes.
  ProcessNodeQueues(state->scene->manager, Editor_GameContext(state));
  state->selection.clear();
  state->selected = nullptr;
  return (int)roots.size();
}

void SceneHierarchy_DeleteSelected(EditorState* state) {
  Node* node = state->selected;
  if (!node || !state->scene) return;
  // With fewer than two nodes selected, the primary node itself is deleted, except the root. Its
  // name is copied first so it can be logged after the deletion.
  if (state->selection.size() < 2) {
    if (node == state->scene->rootNode) {
      Editor_Log(state, Editor_LogLevel::Warn, "Cannot delete the root node");
      return;
    }
    const std::string name(node->name);
    Editor_RecordUndo(state, "Delete " + name);
    state->selected = nullptr;
    state->selection.clear();
    delete_root(state, node);
    ProcessNodeQueues(state->scene->manager, Editor_GameContext(state));
    Editor_Log(state, Editor_LogLevel::Info, "Deleted node '%s'", name.c_str());
    return;
  }
  // Multiple selections go through Editor_DeleteSelection.
  const int deleted = Editor_DeleteSelection(state);
  if (deleted >= 1) Editor_Log(state, Editor_LogLevel::Info, "Deleted %d nodes", deleted);
}

void SceneHierarchy_DuplicateSelected(EditorState* state) {
  // One selected node, or a selection that reduces to a single root, goes through
  // Editor_DuplicateNode. Several roots are serialised together and reinstantiated under one undo
  // step.
  if (state->selection.size() < 2) {
    if (Node* copy = Editor_DuplicateNode(state, state->selected)) {
      Editor_Log(state, Editor_LogLevel::Info, "Duplicated node as '%.*s'", (int)copy->name.size(), copy->name.data());
    }
    return;
  }
  const std::vector<Node*> roots = Editor_SelectionRoots(state);
  if (roots.size() > 1) {
    Editor_RecordUndo(state, Text_Format("Duplicate %d nodes", (int)roots.size()));
    const float d = duplicate_step(state);
    // The empty position list keeps each copy where its original was, plus the diagonal offset.
    const int made = Editor_InstantiateNodes(state, Editor_SerializeNodes(state, roots), {}, Vector2{d, d});
    if (made >= 1) Editor_Log(state, Editor_LogLevel::Info, "Duplicated %d nodes", made);
    return;
  }
  if (Editor_DuplicateNode(state, state->selected)) Editor_Log(state, Editor_LogLevel::Info, "Duplicated %d nodes", 1);
}

bool Editor_AttachScript(EditorState* state, Node* node, std::string_view path) {
  if (!node) return false;
  // The path is trimmed and a leading "./" dropped before comparing it with the current module.
  // Reattaching the same script succeeds with no undo step.
  std::string_view trimmed = Text_Trim(path);
  if (trimmed.starts_with("./")) trimmed.remove_prefix(2);
  const std::string script(trimmed);
  auto* instance = static_cast<ScriptInstance*>(node->scriptInstance);
  if (instance && instance->modulePath == script) return true;
  Editor_RecordUndo(state, "Attach script");
  GameContext* ctx = Editor_GameContext(state);
  ScriptManager* scripts = ctx ? ctx->scriptManager : nullptr;
  // The old instance is destroyed and cleared before the new attach. Without a script manager it
  // stays in place.
  if (instance && scripts) {
    ScriptInstance_Destroy(instance, scripts);
    node->scriptInstance = nullptr;
  }
  node->gameContext = ctx;
  const std::string name(node->name);
  if (scripts && Script_AttachToNode(node, path, {}, scripts)) {
    Editor_Log(state, Editor_LogLevel::Info, "Attached %s to %s", script.c_str(), name.c_str());
    return true;
  }
  Editor_Log(state, Editor_LogLevel::Error, "Could not attach %s to %s (see errors above)", script.c_str(),
             name.c_str());
  return false;
}

// --- Node lists as text -----------------------------------------------------------------

std::string Editor_SerializeNodes(EditorState* state, const std::vector<Node*>& nodes) {
  // Builds a JSON array of the nodes' texts, each element followed by a newline. An empty list
  // gives "[]".
  std::string text = "[";
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) text += ',';
    text += text_of(nodes[i], state->scene ? state->scene->manager : nullptr);
    text += '\n';
  }
  text += ']';
  return text;
}

int Editor_InstantiateNodes(EditorState* state, std::string_view text, const std::vector<Vector2>& worldPositions,
                            Vector2 offset) {
  if (!state->scene) return 0;
  Node* root = state->scene->rootNode;
  Node* target = root;
  // Pastes under the selected node's parent, or else under the root. If the target or one of its
  // ancestors has a component path, the target becomes the parent of the nearest such node.
  if (state->selected && state->selected != root && state->selected->parent) target = state->selected->parent;
  for (Node* at = target; at; at = at->parent) {
    if (!at->componentPath.empty()) {
      target = at->parent ? at->parent : root;
      break;
    }
  }
  state->selection.clear();
  state->selected = nullptr;
  // Each array element is instantiated on its own, and a failing element is skipped, so the count
  // returned covers only the nodes actually made.
  const std::vector<std::string_view> elements = split_json_array(text);
  Editor_ChildNames names(target);
  for (size_t index = 0; index < elements.size(); ++index) {
    Node* node = Scene_InstantiateNodeFromJSON(state->scene, elements[index], target, Editor_GameContext(state));
    if (!node) continue;
    // One Editor_ChildNames keeps the names unique against the target's children and against each
    // other.
    Node_SetName(node, names.Take(node->name));
    node->position.x += offset.x;
    node->position.y += offset.y;
    // A given world position overrides the offset for that element. Elements beyond the list keep
    // only the offset.
    if (index < worldPositions.size()) node->position = Editor_WorldToLocal(target, worldPositions[index]);
    state->selection.push_back(node);
    // The last node made becomes the primary selection.
    state->selected = node;
  }
  Editor_FlushScene(state);
  return (int)state->selection.size();
}
