#pragma once
// Property help: what a hovered inspector row is, gathered into a tooltip and
// kept for the help pane under the inspector. Main thread only.

#include <string>
#include <string_view>

#include "engine/scene_files/node_property.h"

struct EditorState;
struct Node;

// The help last gathered; `key` ("<node address>/<property>") tells whose.
struct Inspector_Help {
  std::string key;
  std::string title;
  std::string doc;
  std::string meta;
  std::string path;
};
extern Inspector_Help inspectorHelp;

// The facts of a property: its kind of value, range, default (from the
// kind's default node when `node` is given) and "runtime state (not saved)",
// joined by "  ·  ".
std::string prop_help_meta(const Node_Property& prop, const Node* node);
// A default value as the help shows it ("on", "#ff8000ff", "\"menu\"", ...).
std::string prop_default_text(const Node_Property& def);
// Gathers the help of a hovered property; the tooltip when `rested`.
void prop_help(Node* node, const Node_Property& prop, bool hovered, bool rested);
// Stores the help when it belongs to another node or property than the
// stored one, and draws the tooltip when asked.
void help_show(const Node* node, std::string_view keyName, std::string_view title, bool showTooltip,
               std::string_view doc, std::string_view meta, std::string_view path);
// While the inspector shows the running game's node instead of the edited
// scene's (the play-test link installs it): true, with that node's kind
// name ("" while none is selected there); false otherwise.
extern bool (*inspectorRemoteKind)(std::string* kind);
// The entry the help pane shows: while the inspector shows the running
// game, its selected node's kind (or a hint); else the stored help of the
// selected node, else the selected node's kind, else a hint.
Inspector_Help Inspector_HelpEntry(const EditorState* state);
// The pane's contents, inside the help region of the inspector window.
void Inspector_HelpPane(EditorState* state);
