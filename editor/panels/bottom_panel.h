#pragma once
// The bottom panel: the docked console host's row of tabs (Console, Profiler,
// Game, Animation, Particles, LDtk, State Machine, Mixer, Search). It decides
// which tab is shown, from other panels' requests and from the kind of the
// selected node, and hands each open tab to its own drawing procedure.
// Main thread only.

#include <cstdint>
#include <span>
#include <string>

#include "editor/shell/editor_state.h"

// A request for a tab, taken on the panel's next visible frame; any editor
// code sets it with BottomPanel_Request.
struct BottomTab_Request {
  BottomTab tab = BottomTab::Console;
  bool pending = false;
};
extern BottomTab_Request bottomTabRequest;
void BottomPanel_Request(BottomTab tab);

// One-shot requests of the inspector's buttons (the Animation one is
// GlobalDock.animTabRequest, which the Animation layout also sets).
extern bool particleTabRequest;
extern bool ldtkTabRequest;

// Set while the animation timeline or the state-machine graph has the
// keyboard; cleared at the start of every panel frame and set again by those
// tabs while they are focused.
extern bool animTimelineFocused;
extern bool stateGraphFocused;

// The panel's memory for following the selection.
struct BottomPanel_Follow {
  const Node* lastNode = nullptr;     // the selection seen last
  bool switched = false;              // moved to a node's tab by itself, and may move back
  BottomTab autoTab = BottomTab::Console;    // the tab it moved to
  BottomTab returnTab = BottomTab::Console;  // the tab to go back to
};
extern BottomPanel_Follow bottomFollow;

// The height a tab of fixed content is laid out in at least; a lower panel
// scrolls it.
inline constexpr float BOTTOM_CONTENT_MIN_H = 260;
// The padding above and below the panel's content (its host window's), kept
// small for the panel's low default height.
inline constexpr float BOTTOM_PANEL_PADDING_Y = 4;

// A tab's content, drawn inside its tab item.
using BottomTab_Draw = void (*)(EditorState* state);
// The height a tab whose lists shrink needs for its rows that stay in view
// (input lines, buttons); measured inside the GUI frame.
using BottomTab_MinHeight = float (*)(const EditorState& state);

// One tab of the strip, in drawing order.
struct BottomPanel_Tab {
  BottomTab tab;
  const char* id;     // automation id, "bottom:console"
  const char* icon;   // the glyph before the text
  const char* text;   // "Console"
  const char* stable; // what follows "###" in the label
  BottomTab_Draw draw; // nil: the tab shows that its editor is not built in
  // Nil: fixed content, laid out at least BOTTOM_CONTENT_MIN_H high. Else the
  // content is laid out in the panel's height, its lists shrinking, and
  // scrolls only in a panel lower than this height.
  BottomTab_MinHeight minHeight = nullptr;
};
// The panel's height (its host window's) at which the Console and a stopped
// debugger in the Game tab show their rows readably: the height the Default
// layout gives it.
float BottomPanel_ReadableHeight();
// The height a row's content is laid out in at least.
float BottomPanel_ContentMinHeight(const EditorState& state, const BottomPanel_Tab& row);
std::span<const BottomPanel_Tab> BottomPanel_Tabs();

// The tab a selected node's kind asks for, or false for none (a plain node,
// or no node).
bool BottomPanel_TabForNode(const Node* node, BottomTab* tab);

// The tab label of a row this frame: the Console's carries the number of
// Error lines, the Game tab's icon tells a connected game. A compact label
// leaves out the text (the tab then names itself in a tooltip).
std::string BottomPanel_TabLabel(const EditorState& state, const BottomPanel_Tab& row, bool compact = false);

// Whether every tab label fits whole in a row `width` pixels wide, measured
// with the current GUI font and style; when not, the strip shows compact
// labels, so a larger UI scale gives up the texts (never the row's tabs, and
// never only some texts, which would move the tabs on every switch).
bool BottomPanel_TabTextsFit(const EditorState& state, float width);

// What a tab without its editor says: with a node of its kind selected, that
// the Inspector edits that node; else which node to select.
std::string BottomPanel_EmptyText(const EditorState& state, const BottomPanel_Tab& row);

// Draws the panel's content inside the console host window: follows the
// selection, takes the requests, draws the tab strip and the shown tab.
void BottomPanel_Render(EditorState* state);
