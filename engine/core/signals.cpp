/*
 * Wires node events to script methods, keeps a global version number for node paths, looks nodes
 * up by path and builds paths between nodes, and lists the events a node can raise. Connections
 * are kept on the source node in `signalConnections`, and each text is passed through
 * Node_CopyString before it is stored. Node_ResolvePath is lenient, while GetNodeByPath fails and
 * logs on any odd part. Node_EventNames merges the standard names with the EventSubject fields
 * found by walking the node's reflected type, describing each one from the catalogue below.
 */
#include "engine/core/signals.h"

#include <algorithm>
#include <cstring>

#include "engine/base/log.h"
#include "engine/core/node.h"

bool Node_AddConnection(Node* node, std::string_view signal, std::string_view target, std::string_view method) {
  if (!node) return false;
  for (const Signal_Connection& c : node->signalConnections) {
    // A duplicate must match on all three texts. The same signal wired to another method, or to
    // another target, is a new connection.
    if (c.signal == signal && c.target == target && c.method == method) return false;
  }
  Signal_Connection c;
  c.signal = Node_CopyString(node, signal);
  c.target = Node_CopyString(node, target);
  c.method = Node_CopyString(node, method);
  node->signalConnections.push_back(c);
  return true;
}

namespace {
// Starts at 1 and only grows, so a cached version of 0 never matches the current one. A holder of
// a resolved node compares its saved value with Node_PathsVersion to know whether to resolve
// again.
uint64_t pathsVersion = 1;
}  // namespace

void Node_PathsChanged() { ++pathsVersion; }
uint64_t Node_PathsVersion() { return pathsVersion; }

// `manager` is only checked for null. Example: with start A, child B and grandchild C, "B/../B/C"
// goes A→B→A→B→C. A leading "/" is only an empty segment here, so it stays relative to `start`.
// ".." above the root, or a missing child, makes `current` null, which ends the loop and gives
// null.
Node* Node_ResolvePath(NodeManager* manager, Node* start, std::string_view path) {
  if (!manager || !start) return nullptr;
  Node* current = start;
  while (!path.empty() && current) {
    size_t slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    // When there is no slash, the remaining path becomes empty, so this segment is the last one
    // handled.
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // Empty segments come from doubled, leading or trailing slashes and are skipped, so "B//C/"
    // resolves like "B/C".
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      current = current->parent;
      continue;
    }
    Node* found = nullptr;
    for (Node* child : current->children) {
      if (child->name == segment) {
        found = child;
        break;
      }
    }
    current = found;
  }
  return current;
}

// A null `start` with a non-empty path skips the loop and gives null with nothing logged. "/"
// alone and a trailing slash such as "B/" both reach an empty part and fail.
Node* GetNodeByPath(Node* start, std::string_view path) {
  if (path.empty()) {
    Log_Error("Path is empty. Cannot get node by path");
    return nullptr;
  }
  Node* current = start;
  // The climb stops at the node whose parent is null, so a node outside any scene counts as its
  // own top.
  if (path.front() == '/') {
    while (current && current->parent) current = current->parent;
    path.remove_prefix(1);
  }
  while (current) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (part.empty() || part == "." || part == "..") {
      Log_Error("Path part is empty, relative, or parent. Cannot get node by path");
      return nullptr;
    }
    Node* found = nullptr;
    for (Node* child : current->children) {
      if (child->name == part) {
        found = child;
        break;
      }
    }
    if (!found) {
      Log_Error("Child node not found: %.*s", (int)part.size(), part.data());
      return nullptr;
    }
    current = found;
    // Without a further slash this part was the last, so `current` is the answer. Otherwise the
    // consumed part and its slash are cut off and the loop continues.
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return current;
}

// Example: from A/B/C to A/D. The ancestors of `from` are C, B, A. The climb from D pushes D onto
// `down` and stops at A, the common node. C→B→A adds "../..", then `down` reversed adds "D",
// giving "../../D". When `to` is an ancestor of `from`, `down` stays empty and only ".." steps are
// written.
std::pmr::string Node_RelativePath(const Node* from, const Node* to, std::pmr::memory_resource* memory) {
  std::pmr::string out(memory);
  if (!from || !to) return out;
  if (from == to) {
    out = ".";
    return out;
  }
  // Both scratch lists use Temp_Allocator and are never returned. Only `out` lives in the caller's
  // `memory`.
  std::pmr::vector<const Node*> ancestors(Temp_Allocator());
  for (const Node* n = from; n; n = n->parent) ancestors.push_back(n);
  std::pmr::vector<const Node*> down(Temp_Allocator());
  const Node* common = nullptr;
  for (const Node* n = to; n; n = n->parent) {
    // This is a linear search in the ancestor list, so the cost grows with the product of the two
    // depths.
    if (std::find(ancestors.begin(), ancestors.end(), n) != ancestors.end()) {
      common = n;
      break;
    }
    down.push_back(n);
  }
  // No shared ancestor means separate trees, and the empty string is returned as documented.
  if (!common) return out;
  for (const Node* n = from; n != common; n = n->parent) {
    if (!out.empty()) out += '/';
    out += "..";
  }
  for (auto it = down.rbegin(); it != down.rend(); ++it) {
    if (!out.empty()) out += '/';
    out += (*it)->name;
  }
  // This is only reached with nothing written when `from` is the common node and `down` is empty,
  // which the `from == to` case already returned for.
  if (out.empty()) out = ".";
  return out;
}

namespace {

// Each entry holds the event name, the name of its one argument ("" for none) and a description.
// Event_Describe scans it in order and takes the first match.
const Event_Description EVENT_CATALOGUE[] = {
    {"entered_tree", "", "The node joined the scene"},
    {"exited_tree", "", "The node is being removed"},
    {"child_added", "child", "A child node was added"},
    {"child_removed", "child", "A child node was removed"},
    {"parent_added", "parent", "The node got a parent"},
    {"parent_removed", "parent", "The node lost its parent"},
    {"timeout", "", "The timer's duration elapsed"},
    {"tick", "elapsed", "Every frame while the timer runs"},
    {"body_entered", "other", "A body entered the area"},
    {"body_exited", "other", "A body left the area"},
    {"collision_started", "other", "Contact with another body began"},
    {"collision_ended", "other", "Contact with another body ended"},
    {"hit_started", "other", "The ray started hitting a node"},
    {"hit_ended", "other", "The ray stopped hitting a node"},
    {"animation_finished", "name", "A non-looping animation ended (Aseprite: a tag's repeats are done)"},
    {"animation_looped", "name", "An Aseprite tag started again (a repeat or a ping-pong turn)"},
    {"frame_changed", "frame", "The Aseprite node shows another frame (0-based)"},
    {"state_changed", "state", "The state machine entered a state"},
    {"finished", "", "Playback (or the dialogue) ended"},
    {"revealed", "", "The text finished revealing"},
    {"line_shown", "index", "A dialogue line was fully shown (1-based)"},
    {"clicked", "", "The button was clicked"},
    {"value_changed", "value", "The value changed"},
    {"submitted", "text", "Enter was pressed"},
    {"selected", "index", "The selection changed"},
    {"row_selected", "row", "A table row was selected"},
    {"sorted", "", "The table was sorted"},
    {"item_clicked", "id", "A toolbar item was clicked"},
    {"level_loaded", "identifier", "The LDtk level was built"},
    {"entity_spawned", "node", "An LDtk entity was spawned"},
    {"screen_entered", "", "The camera started seeing it"},
    {"screen_exited", "", "The camera stopped seeing it"},
    {"path_finished", "", "The follower reached the end of its path (loop: Stop)"},
    {"navigation_finished", "", "The agent arrived at its target"},
    {"target_unreachable", "", "No way to the agent's target"},
    {"animation_event", "method", "A Method key of the animation fired (its method name)"},
    {"skeleton_event", "name", "An event key of the skeleton's animation fired (its name)"},
    {"became_active", "", "The host camera switched to this advanced camera"},
    {"became_inactive", "", "Another advanced camera took over"},
    {"path_looped", "", "The follower wrapped round or turned back (Loop / Ping Pong)"},
};

// Recurses into embedded records with `data` advanced by each field offset, so nested offsets add
// up to the field's place in the whole object. The embedded Node record is skipped. Only
// EventSubject fields with a non-empty name are listed, and a name already in `list` is skipped.
// Because the list already holds the standard events, a subject that reuses one of their names is
// not added a second time.
void collect_subjects(std::pmr::vector<Event_Description>& list, const TypeInfo& type, const char* data) {
  if (type.kind != TypeKind::Record) return;
  const TypeInfo& subjectType = TypeOf<EventSubject>();
  for (const FieldInfo& field : type.fields) {
    const TypeInfo& fieldType = field.type();
    if (field.embedded) {
      if (&fieldType != &TypeOf<Node>()) collect_subjects(list, fieldType, data + field.offset);
      continue;
    }
    if (&fieldType != &subjectType) continue;
    // The address comes from the record base plus the reflected offset, so it is only right when
    // `data` really points at an object of `type`.
    auto* subject = reinterpret_cast<const EventSubject*>(data + field.offset);
    if (subject->name.empty()) continue;
    bool seen = false;
    for (const Event_Description& e : list) seen = seen || e.name == subject->name;
    if (seen) continue;
    // A subject name missing from the catalogue is still listed, with argument "value" and no
    // description.
    Event_Description d = Event_Describe(subject->name);
    d.name = subject->name;
    list.push_back(d);
  }
}

}  // namespace

// For an unknown name the returned `name` is the caller's own view. It stays valid only as long as
// the caller's text does.
Event_Description Event_Describe(std::string_view name) {
  for (const Event_Description& e : EVENT_CATALOGUE) {
    if (e.name == name) return e;
  }
  return Event_Description{name, "value", ""};
}

// Without type information (`typeId` null) only the standard events are listed. The result lives
// in `memory`, but its names point into the catalogue or into the node's subjects.
std::pmr::vector<Event_Description> Node_EventNames(const Node* node, std::pmr::memory_resource* memory) {
  std::pmr::vector<Event_Description> list(memory);
  if (!node) return list;
  for (const char* name : NODE_EVENT_NAMES) list.push_back(Event_Describe(name));
  if (node->typeId) collect_subjects(list, *node->typeId, reinterpret_cast<const char*>(node));
  return list;
}
