#pragma once
// The text node: a block of text in the world, with colour markup, wrapping,
// localisation and a typewriter reveal.

#include <string_view>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/core/node.h"
#include "engine/text/rich_text.h"

enum class Text_Align : uint8_t { Left, Center, Right };
TOVEK_DECLARE_TYPE(Text_Align);

struct TextNode : Node {
  std::string_view text;  // markup when richText, a locale key when localized
  std::string_view font;  // project font path; empty: the engine font
  float fontSize = 0;
  Color color{};
  Text_Align align = Text_Align::Left;
  float maxWidth = 0;  // wrap width; 0 wraps only at line breaks
  float lineSpacing = 0;
  bool richText = false;
  bool localized = false;
  bool sdf = false;
  float revealSpeed = 0;  // characters per second; 0 shows all at once
  float revealed = 0;
  float time = 0;  // clock of the wave and shake effects
  EventSubject onRevealed;  // "revealed"
  bool revealDone = false;
  // The node's own copy of the text set by TextNode_SetText, reused while
  // new texts fit so that setting a label every frame does not grow the
  // node's memory.
  char* textBuffer = nullptr;
  size_t textCapacity = 0;
};
TOVEK_DECLARE_TYPE(TextNode);

// The node's font and its text laid out (temporary memory) with the block's
// extent. ctx nil: the node's own context.
struct TextNode_LayoutResult {
  Text_Font* font = nullptr;
  Text_LayoutResult layout;
};
TextNode_LayoutResult TextNode_Layout(TextNode* t, GameContext* ctx);
// Replaces the text and starts the reveal over (the effects clock runs on).
void TextNode_SetText(TextNode* t, std::string_view text);

void TextNode_Update(Node* node, GameContext* ctx, float dt);
void TextNode_Render(Node* node, GameContext* ctx);
void TextNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks TEXT_NODE_KIND;
