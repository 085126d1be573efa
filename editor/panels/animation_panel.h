#pragma once
// The bottom panel's Animation tab: the animations of the selected animation
// player (new, from a folder or a sheet, renamed, duplicated, deleted), a
// timeline with a frame strip and keyed property and event tracks, preview
// playback that writes into the scene and is put back on Stop, a side
// preview with its own clock, onion-skin settings the viewport reads and a
// key curve editor. Every change is one scene undo step. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/node.h"
#include "engine/sprites/animation_edit.h"

struct EditorState;

struct Onion_Settings {
  bool enabled = false;
  int64_t before = 2;  // frames drawn before the current one
  int64_t after = 1;   // frames drawn after it
  float opacity = 0.25f;
};
extern Onion_Settings onion;

// One property value saved before the preview first wrote it.
struct Preview_Saved {
  NodeRef node;
  std::string property;
  float value[4] = {};
};

struct Anim_Panel_State {
  NodeRef node;  // the player whose values are saved; empty when none
  std::vector<Preview_Saved> saved;
  bool playing = false;
  int64_t lastTick = 0;  // monotonic ns of the previous playback step
  float playhead = 0;    // frames from the animation's first played frame
  NodeRef trackTarget;   // the node picked in the Add Track popup
  char renameBuf[64] = {};
  std::vector<int64_t> selection;  // selected source frames, in clicking order
  const Animation* selectionAnim = nullptr;  // compared only
  int64_t anchor = 0;
  int rangeDrag = 0;  // 0 none, 1 start handle, 2 end handle
  bool rangeRecorded = false;
  bool previewPaused = false;
  float previewTime = 0;    // frames
  int64_t previewTick = 0;  // monotonic ns
  int64_t shown = 0;        // the playhead drawn this frame
  float scrollX = 0;        // the timeline's horizontal scroll of the last frame
};
extern Anim_Panel_State animPanel;

// The key whose menu is open: its track and frame.
struct Key_Menu {
  int64_t track = -1;
  float frame = 0;
};
extern Key_Menu keyMenu;

struct Curve_Edit_Request {
  bool open = false;
  int64_t trackIndex = -1;
  float keyFrame = 0;
};
extern Curve_Edit_Request curveEdit;

// The frames copied last; lives as long as the editor.
extern Frame_Clip frameClip;

// Draws the tab for this frame.
void AnimationPanel_Render(EditorState* state);
// At editor exit: forgets the saved values without writing them back.
void AnimationPanel_Shutdown();
// After an animation of `player` was renamed: every state of every state
// machine of the edited scene that drives that player and plays the old name
// plays the new one.
void rename_state_machine_refs(EditorState* state, AnimationPlayerNode* player, std::string_view oldName,
                               std::string_view newName);
// The driver's "anim-preview": "paused" or "playing".
std::string AnimationPanel_PreviewState();

// --- Preview (animation_panel_preview.cpp) -------------------------------------

// Saves the values the current animation's tracks will overwrite, once per
// preview.
void preview_capture(EditorState* state, AnimationPlayerNode* player);
// Writes the saved values back (to nodes still alive) and ends the preview.
void preview_restore(EditorState* state);
// The values a preview shows, taken off the scene while it is saved.
struct Preview_Hold {
  std::vector<Preview_Saved> shown;  // the preview's values, in saved order
  NodeRef player;                    // the previewed player
  int64_t frame = 0;                 // its frame in the preview
};
// Puts the nodes' own values (those saved before the preview) back into the
// scene for a while, so that a save writes them and not the preview's;
// `preview_resume` shows the preview again. Nothing happens without a
// preview.
Preview_Hold preview_hold();
void preview_resume(const Preview_Hold& hold);
// Shows `frame` (clamped to the length) and writes the tracks there; gives
// the frame used.
float scrub(EditorState* state, AnimationPlayerNode* player, Animation* animation, int64_t frame);
// One step of timeline playback at the clock's time; gives the frame shown.
int64_t playback_step(EditorState* state, AnimationPlayerNode* player, Animation* animation);
// The frame shown for a playhead: the integer part wrapped into 0..length-1
// (a looping playhead of any size, also after a long stall), mirrored when
// exactly one of the two reverse flags is set.
int64_t playback_shown_frame(float playhead, int64_t length, bool mirrored);

// --- Frames (animation_panel_strip.cpp) ----------------------------------------

void frames_copy(EditorState* state, Animation* animation, std::vector<int64_t> indices);
void frames_paste(EditorState* state, AnimationPlayerNode* player, Animation* animation);
void frames_delete(EditorState* state, AnimationPlayerNode* player, Animation* animation,
                   std::vector<int64_t> indices);
// A left click on frame m (Shift: a span from the anchor; Ctrl or Cmd: on
// or off).
void frame_select(int64_t m, bool shift, bool toggle);

// --- Tracks (animation_panel_tracks.cpp) ---------------------------------------

// The method names of the node's script (cached by the file's modification
// time); empty without a script.
std::vector<std::string> Script_ListMethods(EditorState* state, Node* node);
// Keys the target's current value at `frame`; false when it cannot be read.
bool key_value(EditorState* state, AnimationPlayerNode* player, Property_Track* track, Node* target, float frame);
