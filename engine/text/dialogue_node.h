#pragma once
// The dialogue node: a box (or subtitles) showing queued lines one after
// another, typed out and advanced by an input action.

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/audio/sound_node.h"
#include "engine/widgets/ui_element.h"

struct AudioSound;

struct Dialogue_Line {
  std::string_view speaker;
  std::string_view text;   // a locale key when the node is localized
  std::string_view voice;  // project audio path, may be empty
};

enum class Dialogue_Mode : uint8_t { Box, Subtitles };
TOVEK_DECLARE_TYPE(Dialogue_Mode);

struct DialogueNode : UIElement {
  std::string_view font;  // empty: the engine font
  float fontSize = 0;
  Color textColor{};
  Color speakerColor{};
  Color panelColor{};
  Color borderColor{};
  float padding = 0;
  float revealSpeed = 0;  // characters per second; 0 shows whole lines
  std::string_view advanceAction;
  bool localized = false;
  Dialogue_Mode mode = Dialogue_Mode::Box;
  std::pmr::vector<Dialogue_Line> lines{&allocator};
  int64_t current = 0;  // shown line; -1 closed
  float revealed = 0;
  bool lineDone = false;
  float time = 0;
  bool started = false;
  float lineTime = 0;  // Subtitles mode: seconds left for the line
  int64_t subId = 0;   // subtitle of the line; 0 none
  Mixer_Voice_Handle voice;
  AudioSound* voiceSound = nullptr;
  EventSubject onLineShown;  // "line_shown"
  EventSubject onFinished;   // "finished"
  // One buffer of the node's memory holding every line's strings, reused
  // while the next queue fits, so that showing dialogues over and over does
  // not grow the node's memory.
  char* linesBuffer = nullptr;
  size_t linesCapacity = 0;
};
TOVEK_DECLARE_TYPE(DialogueNode);

// Replaces the queue with copies of the lines and opens it at the first one
// (closed when there are none). Whatever the old line had going (voice,
// subtitle) stops; no event is raised.
void DialogueNode_Show(DialogueNode* d, std::span<const Dialogue_Line> lines);
// The advance action: completes a line still typing out (raising
// "line_shown"), else goes to the next line, or closes with "finished" after
// the last. Nothing while closed. ctx nil: the node's own context.
void DialogueNode_Advance(DialogueNode* d, GameContext* ctx);
// Closes an open dialogue with "finished"; nothing while closed.
void DialogueNode_Close(DialogueNode* d, GameContext* ctx);
bool DialogueNode_IsOpen(const DialogueNode* d);

// The current line's text and speaker, through the locale tables when the
// node is localized and a game exists (an empty speaker stays empty). Empty
// while closed.
struct Dialogue_Shown {
  std::string text;
  std::string speaker;
};
Dialogue_Shown DialogueNode_LineText(DialogueNode* d, GameContext* ctx);

void DialogueNode_Update(Node* node, GameContext* ctx, float dt);
void DialogueNode_Render(Node* node, GameContext* ctx);
void DialogueNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks DIALOGUE_NODE_KIND;
