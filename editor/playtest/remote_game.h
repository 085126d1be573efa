#pragma once
// The live link to the running game: commands go to the player's standard
// input one per line, and the "@tovek:" lines of its output are replies that
// update the link state below. Writes never block the frame: they go into a
// bounded queue that each frame hands on as far as the game takes it, and a
// game that lets the queue overflow loses its link. Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct EditorState;

// One node of the game's scene tree, in pre-order. A row keeps its parent's
// index, not its path: RemoteGame_RowPath builds a path when one is needed.
struct Remote_Row {
  int depth = 0;       // 0 for the scene root
  int32_t parent = -1; // index of the parent row; -1 for the root
  std::string name;
  std::string type;    // the node kind's name
  bool enabled = true;
  bool visible = true;
  bool hasChildren = false;
  bool collapsed = false;  // folded shut in the tree (kept by path in `collapsed`)
};

// One live property of the selected node: kinds "bool", "int", "float",
// "vec2", "color", "color01", "enum", "ro" and "string"; `extra` holds
// "min|max" of a number or the "|"-separated choices of an enumeration.
struct Remote_Prop {
  std::string name;
  std::string value;
  std::string kind;
  std::string extra;
};

struct Remote_Game {
  int writer = -1;             // the game's standard input; -1 while detached
  std::string queue;           // command bytes the game has not taken yet
  std::vector<Remote_Row> rows;
  std::string scene;           // file of the scene the game runs
  std::string hash;            // hash of the last full tree
  int64_t frame = 0;
  bool frozen = false;
  bool paused = false;
  std::string selected;        // the selected remote node's path; empty: none
  std::string highlighted;     // the path last sent with "highlight"
  std::vector<Remote_Prop> props;
  std::map<std::string, std::string> editBuffers;  // live text typed but not entered
  std::string dragging;        // the live property whose widget is held
  int64_t lastSet = 0;         // monotonic times of the last "set", "tree" and "inspect"
  int64_t lastTree = 0;
  int64_t lastInspect = 0;
  int64_t steps = 0;           // "stepped" replies
  int64_t reloads = 0;         // "reloaded" replies
  std::string debugDraw;       // the last "debug-draw" reply
  bool connected = false;      // the game said hello or sent a status
  bool picking = false;        // the game picks the node under its next click
  std::map<std::string, bool> collapsed;  // remote tree rows folded shut, by path
  char filter[64] = {};        // the remote tree's filter text
};

extern Remote_Game remote;
// The Scene panel shows the running game's tree instead of the edited scene.
extern bool remoteView;

// The queue holds at most this much; a game that lets it overflow is dropped.
inline constexpr size_t REMOTE_QUEUE_LIMIT = 4 << 20;

// Puts the link's hooks into the frame's process polls.
void RemoteGame_Install();
// Attaches the link to the game's standard input (after a launch).
void RemoteGame_Attach(int writer);
// Queues the command and a line feed and hands on what the game takes now;
// nothing while detached. A failed write or an overflowing queue drops the link.
void RemoteGame_Send(std::string_view command);
// Hands queued bytes on without waiting; false when that dropped the link.
bool RemoteGame_Flush();
// Drops the link: closes the writer and forgets what the game told (the
// selection, counters, debug-draw text, folds and filter stay).
void RemoteGame_Detach();
// Selects a remote node (empty: none); its properties are asked for at once.
void RemoteGame_Select(std::string_view path);
// Handles one reply.
void RemoteGame_HandleLine(EditorState* state, std::string_view verb, std::string_view payload);
// Reads a reply line of the game's output; false for a log line.
bool RemoteGame_TakeLine(EditorState* state, std::string_view line);
// Whether a link is attached and the game has spoken.
bool RemoteGame_Connected();
// The frame's polls: queued bytes, "tree" at most twice a second, "inspect"
// at most four times a second and "highlight" when the wanted one changed;
// drops a link whose game has ended.
void RemoteGame_Update(EditorState* state);

// A row's path: the names below the root joined with "/" ("" for the root).
std::string RemoteGame_RowPath(size_t index);
// The rows whose path is `path`, in order (one pass over the rows).
std::vector<int32_t> RemoteGame_RowsAt(std::string_view path);
// Folds a row shut or open, for this tree and the trees after it.
void RemoteGame_SetCollapsed(size_t index, bool collapsed);

// Reply readers (exposed for tests). A number out of range is refused with
// one log line (to `state`'s console when given).
void remote_parse_status(std::string_view payload, EditorState* state = nullptr);
void remote_parse_tree(std::string_view payload, EditorState* state = nullptr);
void remote_parse_node(std::string_view payload, EditorState* state = nullptr);

// A reply verb read by another part of the editor (the debugger, the
// state-machine graph, the mixer, the Lua console): its handler gets the payload.
using Remote_ReplyProc = void (*)(EditorState* state, std::string_view payload);
void RemoteGame_OnReply(std::string_view verb, Remote_ReplyProc proc);
// Called when the link drops (nil: nothing), after the link state is cleared.
extern void (*remoteOnDetach)();

// The test driver's "remote-" queries and "remote-prop:<name>"; false for any
// other query.
bool RemoteGame_Query(std::string_view query, std::string* answer);
