#pragma once
// The player's end of the live link with the editor ("--editor-link"): one
// command per line on standard input, read without ever stalling a frame,
// answered by "@tovek:" reply lines on standard output. The commands are rows
// of a verb table (editor_link.cpp); each row answers in the formats the
// editor reads. A frame runs a bounded number of commands (the rest wait for
// the next frames), and replies queue up and go out only as far as the
// output takes them without waiting.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct Game;
struct Node;
struct Scene;

struct Player_Link {
  Game* game = nullptr;
  int inputFd = -1;          // standard input while linked; -1: no input is read
  std::string pending;       // bytes after the last line feed
  std::string held;          // input read but not run yet (after a reload or a full frame)
  bool heldBack = false;     // a scene was reloaded: later commands wait for its first frame
  bool skippingLine = false; // a line longer than the cap is being dropped
  bool inputEnded = false;
  int64_t frame = 0;         // frames run since the start
  bool paused = false;       // paused by the editor ("pause"/"resume")
  int stepsLeft = 0;         // frames still to run while paused ("step")
  bool stepping = false;     // this frame is a step
  bool picking = false;      // the next click in the window picks a node
  std::string highlight;     // path of the node outlined in the window; empty: none
  int commandsLeft = 0;      // this poll's budget: commands, and reply bytes below
  size_t replyBytes = 0;
  int outputFd = 1;          // where queued replies go (standard output)
  int outputCopy = -1;       // the same output opened again without waiting (a pipe's)
  std::string out;           // reply lines not yet written
  bool outDropped = false;   // a reply was dropped as the queue was full
  // Where the replies go instead of the queue, when set (tests).
  std::function<void(std::string_view line)> write;
  // Lines read while a script was stopped that are not the debugger's: they
  // run, in order, once the game goes on.
  std::string stopHeld;
  // When the script stopped in the debugger (monotonic ns); 0: not stopped.
  int64_t stoppedSince = 0;
  // Whether the process is asked to stop (a stopped script lets go then).
  std::function<bool()> stopRequested;
};

// After its hello, the player waits at most this long for the editor's first
// lines (the breakpoints), so that they are set before the first script runs.
inline constexpr int PLAYER_LINK_FIRST_LINE_MS = 1000;

// A poll runs at most this many commands, and stops early once the replies
// of the poll reach PLAYER_LINK_REPLY_BYTES.
inline constexpr int PLAYER_LINK_COMMANDS_PER_POLL = 64;
inline constexpr size_t PLAYER_LINK_REPLY_BYTES = 1 << 20;
// Replies queued beyond this are dropped (the editor has stopped reading).
inline constexpr size_t PLAYER_LINK_QUEUE_LIMIT = 32u << 20;
// "step <n>": n from 1 to this, and at most this many steps pending.
inline constexpr int64_t PLAYER_LINK_MAX_STEPS = 1'000'000;

// A pending line longer than this is dropped up to its line feed.
inline constexpr size_t PLAYER_LINK_MAX_LINE = 1 << 20;

// Starts the link on a descriptor (made non-blocking) and says "hello"; with
// a game, before its project loads, so that the editor's breakpoints are set
// before the first script runs.
void PlayerLink_Start(Player_Link* link, Game* game, int fd);
// Reads what the input holds now and runs every complete command. A scene
// reload ends the poll: the commands after it run at the next one, once the
// reloaded scene has had a frame (its nodes readied and updated).
void PlayerLink_Poll(Player_Link* link);
// Runs one command line.
void PlayerLink_Handle(Player_Link* link, std::string_view line);
// Queues "@tovek:<verb> <payload>" (no blank for an empty payload) and
// writes what the output takes now.
void PlayerLink_Reply(Player_Link* link, std::string_view verb, std::string_view payload);
// Writes as much of the queued reply lines as the output takes now, through
// a descriptor of its own that never waits (or, lacking one, only into an
// emptied pipe and no more than it holds). Polls call it; true while bytes
// are still queued.
bool PlayerLink_Flush(Player_Link* link);
// Around each frame: before, whether the frame runs frozen (the editor paused
// it and no step is due); after, a step's reply.
void PlayerLink_BeginFrame(Player_Link* link);
void PlayerLink_EndFrame(Player_Link* link);
// Draws the highlighted node's outline and takes a picking click; inside the
// frame's drawing.
void PlayerLink_Draw(Player_Link* link);

// The node at a path of names below the scene's root ("" is the root).
Node* PlayerLink_FindNode(Scene* scene, std::string_view path);
