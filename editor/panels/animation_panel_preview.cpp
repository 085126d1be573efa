// Preview playback in the scene with the values put back afterwards, the side
// preview with its own clock, and the onion-skin settings.

#include <algorithm>
#include <cmath>

#include "editor/drive/test_drive.h"
#include "editor/panels/animation_panel_parts.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/base/ticker.h"
#include "engine/scene_files/node_property.h"
#include "engine/sprites/animation_tracks.h"

namespace {

// Fills out with a property's four-float track value. Returns false when the node has no such
// track property or the value cannot be read.
bool read_value(Node* node, std::string_view name, float out[4]) {
  Node_Property property;
  if (!Node_TrackProperty(node, name, &property)) return false;
  return Property_GetTrackValue(property, out);
}

// A property the node doesn't have is skipped without any report.
void write_value(Node* node, std::string_view name, const float value[4]) {
  Node_Property property;
  if (!Node_TrackProperty(node, name, &property)) return;
  Property_SetTrackValue(property, value);
}

}  // namespace

// Saves each track property's current value so that preview playback can be undone later. Nothing
// is done when this player is already captured and has saved values. A different player first gets
// the earlier player's values written back. Tracks whose target or value cannot be found are
// skipped, so saved may hold fewer entries than there are tracks.
void preview_capture(EditorState* state, AnimationPlayerNode* player) {
  if (!player) return;
  if (animPanel.node.ptr && NodeRef_Resolve(&animPanel.node) == player && !animPanel.saved.empty()) return;
  preview_restore(state);
  animPanel.node = NodeRef_Make(player);
  Animation* animation = anim_current(player);
  if (!animation) return;
  for (const Property_Track& track : animation->tracks) {
    Node* target = anim_track_target(state, player, track);
    if (!target) continue;
    Preview_Saved entry;
    if (!read_value(target, track.property, entry.value)) continue;
    entry.node = NodeRef_Make(target);
    entry.property = std::string(track.property);
    animPanel.saved.push_back(std::move(entry));
  }
}

// Writes each saved value back in saved order, skipping nodes that no longer resolve. It then
// rewinds the player to its animation's first frame, stops playback and forgets the player, so the
// next capture starts fresh.
void preview_restore(EditorState*) {
  for (Preview_Saved& entry : animPanel.saved) {
    if (Node* node = NodeRef_Resolve(&entry.node)) write_value(node, entry.property, entry.value);
  }
  animPanel.saved.clear();
  if (animPanel.node.ptr) {
    if (auto* player = Node_As<AnimationPlayerNode>(NodeRef_Resolve(&animPanel.node))) {
      if (Animation* animation = anim_current(player)) player->currentFrame = animation->startFrame;
    }
  }
  animPanel.playing = false;
  animPanel.node = NodeRef{};
}

// Briefly shows the unanimated scene. It records the values shown now, writes the saved originals
// back and rewinds the player, returning what preview_resume needs to undo all of it. Nothing is
// touched when no values are captured.
Preview_Hold preview_hold() {
  Preview_Hold hold;
  if (animPanel.saved.empty()) return hold;
  // Every value is read before any is written: entries may share a property.
  for (const Preview_Saved& entry : animPanel.saved) {
    Preview_Saved shown;
    shown.node = entry.node;
    shown.property = entry.property;
    // An entry whose node is gone or whose value cannot be read is left out of the hold, so
    // preview_resume doesn't write it.
    if (Node* node = NodeRef_Resolve(&shown.node); node && read_value(node, entry.property, shown.value))
      hold.shown.push_back(std::move(shown));
  }
  for (Preview_Saved& entry : animPanel.saved) {
    if (Node* node = NodeRef_Resolve(&entry.node)) write_value(node, entry.property, entry.value);
  }
  // The player and its frame go into the hold only when the player and its current animation still
  // resolve.
  if (auto* player = Node_As<AnimationPlayerNode>(NodeRef_Resolve(&animPanel.node))) {
    if (Animation* animation = anim_current(player)) {
      hold.player = animPanel.node;
      hold.frame = player->currentFrame;
      player->currentFrame = animation->startFrame;
    }
  }
  return hold;
}

// The reverse of preview_hold: it writes back the values that were shown and returns the player to
// the frame it held. Local NodeRef copies are used because NodeRef_Resolve takes a non-const
// pointer.
void preview_resume(const Preview_Hold& hold) {
  for (const Preview_Saved& entry : hold.shown) {
    NodeRef ref = entry.node;
    if (Node* node = NodeRef_Resolve(&ref)) write_value(node, entry.property, entry.value);
  }
  NodeRef ref = hold.player;
  if (auto* player = Node_As<AnimationPlayerNode>(NodeRef_Resolve(&ref))) player->currentFrame = hold.frame;
}

// Shows one frame of the played range. frame is relative to startFrame and is clamped to 0..L-1;
// the player's frame is also kept at or below endFrame. Example: startFrame 3 and L 5 with frame 9
// give h 4 and currentFrame 7. Tracks are applied at the relative frame, and the clamped value
// becomes the playhead.
float scrub(EditorState* state, AnimationPlayerNode* player, Animation* animation, int64_t frame) {
  preview_capture(state, player);
  const int64_t L = anim_length(animation);
  const int64_t h = std::clamp<int64_t>(frame, 0, L - 1);
  player->currentFrame = animation->startFrame + std::min(h, std::max<int64_t>(animation->endFrame - animation->startFrame, 0));
  AnimationPlayerNode_ApplyTracks(player, Editor_GameContext(state), float(h));
  animPanel.playhead = float(h);
  return float(h);
}

// Turns a float playhead into a frame index within 0..L-1, treating a length below 1 as 1. A
// non-finite playhead shows frame 0. When mirrored the count runs from the end; for example L 8
// and playhead 2.7 give f 2 and then shown 5.
int64_t playback_shown_frame(float playhead, int64_t length, bool mirrored) {
  const int64_t L = std::max<int64_t>(length, 1);
  // Clamped before the conversion: a float past the integers' range has no
  // integer to become.
  const double p = std::isfinite(playhead) ? std::floor(double(playhead)) : 0.0;
  const int64_t f = p <= 0 ? 0 : p >= double(L - 1) ? L - 1 : int64_t(p);
  const int64_t shown = mirrored ? L - f - 1 : f;
  return std::clamp<int64_t>(shown, 0, L - 1);
}

// Advances the playhead by the real time since lastTick times the effective fps (at least 1). A
// negative time step adds nothing. Playback then wraps or stops at the end, and the tracks are
// applied for the frame shown.
int64_t playback_step(EditorState* state, AnimationPlayerNode* player, Animation* animation) {
  const int64_t now = Time_MonotonicNs();
  const double dt = double(now - animPanel.lastTick) / 1e9;
  animPanel.lastTick = now;
  const int64_t L = anim_length(animation);
  animPanel.playhead += float(std::max(dt, 0.0) * std::max(anim_effective_fps(player, animation), 1.0f));
  // A playhead that became non-finite or negative restarts from 0.
  if (!std::isfinite(animPanel.playhead) || animPanel.playhead < 0) animPanel.playhead = 0;
  // Example: L 10 at 12 fps, with playhead 9.5 and a 1-second step, reaches 21.5. A looping
  // animation wraps to 1.5; any other stops on frame 9 and stops playing.
  if (int64_t(animPanel.playhead) >= L) {
    if (animation->loop) {
      // A stall of several lengths wraps as often as it needs to.
      animPanel.playhead = std::fmod(animPanel.playhead, float(L));
    } else {
      animPanel.playhead = float(L - 1);
      animPanel.playing = false;
    }
  }
  // Reverse on either the player or the animation mirrors playback; set on both, they cancel out.
  const bool mirrored = player->reverse != animation->reverse;
  const int64_t shown = playback_shown_frame(animPanel.playhead, L, mirrored);
  // The same bound as in scrub keeps the player's frame at or below endFrame.
  player->currentFrame =
      animation->startFrame + std::min(shown, std::max<int64_t>(animation->endFrame - animation->startFrame, 0));
  AnimationPlayerNode_ApplyTracks(player, Editor_GameContext(state), float(shown));
  return shown;
}

// --- Side preview ------------------------------------------------------------------

void anim_preview(EditorState*, AnimationPlayerNode* player, Animation* animation, ImVec2 size) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, UI_BG_APP);
  const bool open = ImGui::BeginChild("##anim_preview", size, ImGuiChildFlags_None,
                                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleColor();
  // EndChild has to be called even when BeginChild returns false.
  if (!open) {
    ImGui::EndChild();
    return;
  }
  // The range's frame count, at least 1. This is the side preview's own length, apart from the
  // timeline's playhead.
  const int64_t l = std::max<int64_t>(animation->endFrame - animation->startFrame + 1, 1);
  const float rate = std::max(anim_effective_fps(player, animation), 1.0f);
  const int64_t now = Time_MonotonicNs();
  if (!animPanel.previewPaused) {
    // The first frame has no previous one to measure from.
    const double dt = animPanel.previewTick == 0 ? 0.0 : std::max(double(now - animPanel.previewTick) / 1e9, 0.0);
    // The step is capped at a quarter second, so a stall advances at most 0.25 × rate frames, for
    // example 3 frames at 12 fps.
    animPanel.previewTime += float(std::min(dt, 0.25) * rate);
    // Past the end, a looping animation restarts at once. Any other holds its last frame for 0.6
    // seconds' worth of frames first; for example l 10 at rate 10 restarts at 16.
    if (animPanel.previewTime >= float(l)) {
      const float hold = animation->loop ? 0 : 0.6f * rate;
      if (animPanel.previewTime >= float(l) + hold) animPanel.previewTime = 0;
    }
  }
  // Updated even while paused, so resuming does not jump by the whole pause.
  animPanel.previewTick = now;
  const bool mirrored = player->reverse != animation->reverse;
  const int64_t n = Animation_SourceCount(animation);
  int64_t shown;
  // While paused, the player's current frame is shown, clamped to the source frames. While
  // playing, the clock's index within the range is used, mirrored if needed, then offset by
  // startFrame.
  if (animPanel.previewPaused) {
    shown = std::clamp<int64_t>(player->currentFrame, 0, std::max<int64_t>(n - 1, 0));
  } else {
    int64_t v = std::min<int64_t>(l - 1, int64_t(animPanel.previewTime));
    if (mirrored) v = l - v - 1;
    shown = v + animation->startFrame;
  }

  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 wmin = ImGui::GetWindowPos();
  const ImVec2 wsize = ImGui::GetWindowSize();
  // The board leaves 26 pixels at the bottom for the controls row, and is never shorter than 10.
  const float boardH = std::max(wsize.y - 26, 10.0f);
  const ImVec2 boardMax(wmin.x + wsize.x, wmin.y + boardH);
  list->PushClipRect(wmin, boardMax, true);
  const ImU32 a = ImGui::GetColorU32(UI_BG_RAISED), b = ImGui::GetColorU32(UI_BG_PANEL);
  // One rectangle in the first colour, then the squares of the second.
  list->AddRectFilled(wmin, boardMax, a);
  // A checkerboard of 10-pixel squares. Each row starts one column later than the one before, and
  // the squares at the edges are cut to the board.
  for (int row = 0; wmin.y + 10 * row < boardMax.y; ++row) {
    for (int col = (row + 1) % 2; wmin.x + 10 * col < boardMax.x; col += 2) {
      const ImVec2 p(wmin.x + 10 * col, wmin.y + 10 * row);
      list->AddRectFilled(p, ImVec2(std::min(p.x + 10, boardMax.x), std::min(p.y + 10, boardMax.y)), b);
    }
  }
  // The frame is fitted inside a 6-pixel inset of the board.
  draw_frame_thumb(list, animation, shown, ImVec2(wmin.x + 6, wmin.y + 6), ImVec2(boardMax.x - 6, boardMax.y - 6));
  list->PopClipRect();
  Drive_ItemRect("anim.preview", true, wmin, boardMax);
  (void)origin;

  ImGui::SetCursorScreenPos(ImVec2(wmin.x + 2, boardMax.y + 2));
  if (UI_IconButton(animPanel.previewPaused ? ANIM_ICON_PLAY : ANIM_ICON_PAUSE, "anim.preview-toggle",
                    animPanel.previewPaused ? "Play the preview" : "Pause the preview (then it shows the timeline's frame)",
                    22, false))
    animPanel.previewPaused = !animPanel.previewPaused;
  ImGui::SameLine(0, 6);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 3);
  const std::string name(animation->name);
  // The frame number is 1-based and counted against the animation's source frame count.
  UI_DimText(Text_Format("%s  %d / %d  \xC2\xB7  %.0f fps%s", name.c_str(), int(shown + 1), int(n),
                         double(anim_effective_fps(player, animation)), mirrored ? "  \xC2\xB7  reverse" : ""));
  ImGui::EndChild();
}

// --- Onion skin ----------------------------------------------------------------------

void onion_toggle() {
  if (UI_IconButton(ANIM_ICON_CLONE, "anim.onion",
                    "Onion skin: show the frames before (red) and after (blue) in the viewport (right-click: how many)",
                    26, onion.enabled))
    onion.enabled = !onion.enabled;
  // A left click toggles the onion skin, and a right click on the same button opens its settings.
  if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##onion_settings");
  if (ImGui::BeginPopup("##onion_settings")) {
    UI_DimText("Onion skin");
    // The sliders edit int copies, limited to 0..5, which are written back only when they change.
    int before = int(onion.before), after = int(onion.after);
    ImGui::SetNextItemWidth(140);
    if (ImGui::SliderInt("Before##onion", &before, 0, 5, "%d")) onion.before = before;
    Drive_Item("anim.onion-before");
    ImGui::SetNextItemWidth(140);
    if (ImGui::SliderInt("After##onion", &after, 0, 5, "%d")) onion.after = after;
    Drive_Item("anim.onion-after");
    ImGui::SetNextItemWidth(140);
    // Opacity is edited in place, between 0.05 and 1.
    ImGui::SliderFloat("Opacity##onion", &onion.opacity, 0.05f, 1, "%.2f");
    ImGui::EndPopup();
  }
}
