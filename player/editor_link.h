#pragma once
// The player's end of the live link with the editor ("--editor-link"): one
// command per line on standard input, read without ever stalling a frame,
// answered by "@tovek:" reply lines on standard output. The commands are rows
// of a verb table (editor_link.cpp); each row answers in the formats the
// editor reads.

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
  std::string held;          // input read after a scene reload, run at the next poll
  bool heldBack = false;     // a scene was reloaded: later commands wait for its first frame
  bool skippingLine = false; // a line longer than the cap is being dropped
  bool inputEnded = false;
  int64_t frame = 0;         // frames run since the start
  bool paused = false;       // paused by the editor ("pause"/"resume")
  int stepsLeft = 0;         // frames still to run while paused ("step")
  bool stepping = false;     // this frame is a step
  bool picking = false;      // the next click in the window picks a node
  std::string highlight;     // path of the node outlined in the window; empty: none
  // Where the replies go; standard output when unset.
  std::function<void(std::string_view line)> write;
};

// A pending line longer than this is dropped up to its line feed.
inline constexpr size_t PLAYER_LINK_MAX_LINE = 1 << 20;

// Starts the link on a descriptor (made non-blocking) and says "hello".
void PlayerLink_Start(Player_Link* link, Game* game, int fd);
// Reads what the input holds now and runs every complete command. A scene
// reload ends the poll: the commands after it run at the next one, once the
// reloaded scene has had a frame (its nodes readied and updated).
void PlayerLink_Poll(Player_Link* link);
// Runs one command line.
void PlayerLink_Handle(Player_Link* link, std::string_view line);
// Writes "@tovek:<verb> <payload>" (no blank for an empty payload).
void PlayerLink_Reply(Player_Link* link, std::string_view verb, std::string_view payload);
// Around each frame: before, whether the frame runs frozen (the editor paused
// it and no step is due); after, a step's reply.
void PlayerLink_BeginFrame(Player_Link* link);
void PlayerLink_EndFrame(Player_Link* link);
// Draws the highlighted node's outline and takes a picking click; inside the
// frame's drawing.
void PlayerLink_Draw(Player_Link* link);

// The node at a path of names below the scene's root ("" is the root).
Node* PlayerLink_FindNode(Scene* scene, std::string_view path);
