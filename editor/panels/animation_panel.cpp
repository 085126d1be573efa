/*
 * Draws the Animation tab's header and transport rows, then hands the rest of the tab to the
 * add-track popup, frame strip, timeline and side preview helpers. AnimationPanel_Render resolves
 * the selected node to an animation player, then runs the picker, the new-animation buttons, the
 * header buttons and the transport row. It re-reads the current animation after each step that can
 * add, delete or reorder animations, so later steps use the one current after it. State kept
 * between frames lives in the globals defined at the top. Edits record an undo step before
 * changing the player, and actions that switch the shown animation restore any running preview
 * first.
 */
#include "editor/panels/animation_panel.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory_resource>

#include "editor/assets/sprite_slicer.h"
#include "editor/code/code_item_drag.h"
#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/panels/animation_panel_parts.h"
#include "editor/panels/bottom_panel.h"
#include "editor/scene/scene_history.h"
#include "editor/settings/project_files.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/base/ticker.h"
#include "engine/core/signals.h"
#include "engine/core/game.h"
#include "engine/core/scene.h"
#include "engine/project/project_apply.h"
#include "engine/sprites/animation_tracks.h"
#include "engine/sprites/state_machine_node.h"

Onion_Settings onion;
// One instance for the whole editor: a single preview, frame selection and rename buffer,
// whichever player is selected.
Anim_Panel_State animPanel;
Key_Menu keyMenu;
Curve_Edit_Request curveEdit;
Frame_Clip frameClip;

// --- Shared rules --------------------------------------------------------------

bool anim_flat_button(const char* glyph, std::string_view id, std::string_view tooltip, ImVec2 size, ImVec4 colour,
                      bool enabled) {
  // The button background is transparent so only the glyph shows until hovered; a colour with zero
  // alpha falls back to the dim text colour. All three colours are popped right after the button.
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.w > 0 ? colour : UI_TEXT_DIM);
  ImGui::BeginDisabled(!enabled);
  // The visible glyph plus a hidden ##id; id is a string_view, so it is printed with an explicit
  // length because it need not end in a zero byte. For id anim.stop the label is the glyph
  // followed by ##anim.stop.
  const std::string label = Text_Format("%s##%.*s", glyph, int(id.size()), id.data());
  const bool pressed = ImGui::Button(label.c_str(), size);
  ImGui::EndDisabled();
  ImGui::PopStyleColor(3);
  Drive_Item(id);
  if (!tooltip.empty()) UI_Tooltip(tooltip);
  // Returns true only for a press on an enabled button.
  return pressed && enabled;
}

ImU32 anim_line(float alpha) {
  // Lines are drawn stronger on the light theme: alpha 0.08 becomes 0.128 there, and the result is
  // capped at 1.
  const float a = std::min(alpha * (UI_THEME_LIGHT ? 1.6f : 1.0f), 1.0f);
  return ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], a));
}

Animation* anim_current(AnimationPlayerNode* player) {
  // Null when there is no player, no animation, or animationIndex is out of range, so a stale
  // index reads as no animation.
  if (!player || player->animations.empty()) return nullptr;
  const int64_t i = player->animationIndex;
  if (i < 0 || i >= int64_t(player->animations.size())) return nullptr;
  return player->animations[size_t(i)];
}

// A value of zero or below means not set: the animation's fps wins, then the player's, then 12.
// For example, animation fps 0 and player fps 24 give 24.
float anim_effective_fps(const AnimationPlayerNode* player, const Animation* animation) {
  if (animation && animation->fps > 0) return animation->fps;
  if (player && player->fps > 0) return player->fps;
  return 12;
}

// At least 1, also for a null animation, so length - 1 is never negative when used as a clamp
// bound.
int64_t anim_length(Animation* animation) { return animation ? std::max<int64_t>(Animation_Length(animation), 1) : 1; }

void anim_select(AnimationPlayerNode* player, int64_t index) {
  // Moves the player to the new animation's startFrame; if the index does not resolve to an
  // animation, only the index call happens.
  AnimationPlayerNode_SetAnimationIndex(player, index);
  if (Animation* a = anim_current(player)) player->currentFrame = a->startFrame;
}

ResourceManager* anim_resources(EditorState* state) {
  // Null when no game is loaded.
  return state->game ? &state->game->resourceManager : nullptr;
}

// Null when no scene is open.
NodeManager* anim_nodes(EditorState* state) { return state->scene ? state->scene->manager : nullptr; }

Node* anim_track_target(EditorState* state, AnimationPlayerNode* player, const Property_Track& track) {
  // An empty target or "." is the player itself; any other target is a path resolved from the
  // player, and without a scene the result is null.
  if (track.target.empty() || track.target == ".") return player;
  NodeManager* nodes = anim_nodes(state);
  return nodes ? Node_ResolvePath(nodes, player, track.target) : nullptr;
}

// --- State-machine references ---------------------------------------------------

namespace {

void rename_refs_below(Node* node, AnimationPlayerNode* player, std::string_view oldName, std::string_view newName) {
  if (!node) return;
  // Only state machines driving this player are changed, so machines driving other players keep
  // states that use the same name.
  if (auto* machine = Node_As<StateMachineNode>(node); machine && StateMachine_Player(machine) == player) {
    for (SM_State& s : machine->states) {
      if (s.animation == oldName) s.animation = Node_CopyString(machine, newName);
    }
  }
  for (Node* child : node->children) rename_refs_below(child, player, oldName, newName);
}

}  // namespace

void rename_state_machine_refs(EditorState* state, AnimationPlayerNode* player, std::string_view oldName,
                               std::string_view newName) {
  // Does nothing without a scene, a root node or a player.
  if (!state->scene || !state->scene->rootNode || !player) return;
  rename_refs_below(state->scene->rootNode, player, oldName, newName);
}

void AnimationPanel_Shutdown() {
  animPanel.saved.clear();
  // shrink_to_fit also gives back the vector's memory; the saved values are dropped, not written
  // into the scene as preview_restore does.
  animPanel.saved.shrink_to_fit();
  animPanel.node = NodeRef{};
  animPanel.trackTarget = NodeRef{};
  animPanel.playing = false;
}

std::string AnimationPanel_PreviewState() { return animPanel.previewPaused ? "paused" : "playing"; }

// --- The header row ---------------------------------------------------------------

namespace {

// Gives a view into text without its leading and trailing whitespace; it is valid only while
// text's buffer is. The unsigned char cast keeps isspace defined for bytes above 127.
std::string_view trimmed(const char* text) {
  std::string_view s(text);
  while (!s.empty() && std::isspace((unsigned char)s.front())) s.remove_prefix(1);
  while (!s.empty() && std::isspace((unsigned char)s.back())) s.remove_suffix(1);
  return s;
}

// Null entries are skipped, and `except` lets an animation keep its own name while it is being
// renamed.
bool name_taken(const AnimationPlayerNode* player, std::string_view name, const Animation* except) {
  for (const Animation* a : player->animations) {
    if (a && a != except && a->name == name) return true;
  }
  return false;
}

// The picked animation, or -1.
void animation_picker(EditorState* state, AnimationPlayerNode* player) {
  std::vector<std::string> names;
  names.reserve(player->animations.size());
  // Null entries become empty names, so the combo's indices stay aligned with player->animations.
  for (const Animation* a : player->animations) names.emplace_back(a ? a->name : std::string_view{});
  bool changed = false;
  ImGui::SetNextItemWidth(170);
  // -1 when there are no animations; otherwise animationIndex narrowed to int.
  const int current = player->animations.empty() ? -1 : int(player->animationIndex);
  const int picked = UI_Combo("anim.select", current, names, false, &changed);
  // Any running preview is restored before the undo step is recorded, so the scene holds its own
  // values again before the step is taken.
  if (changed) {
    preview_restore(state);
    Editor_RecordUndo(state, "Set animation");
    anim_select(player, picked);
  }
}

void new_animation(EditorState* state, AnimationPlayerNode* player) {
  Editor_RecordUndo(state, "New animation");
  std::pmr::monotonic_buffer_resource scratch;
  // The base counts from the current size: with 2 animations it tries anim_3, and
  // AnimationPlayerNode_UniqueAnimationName settles a clash with an existing name.
  const std::string base = Text_Format("anim_%d", int(player->animations.size() + 1));
  const std::string name(AnimationPlayerNode_UniqueAnimationName(player, base, &scratch));
  // On success selects the last entry; unlike anim_select, this does not move currentFrame.
  if (AnimationPlayerNode_AddFrameAnimation(player, anim_resources(state), name, {}, true))
    AnimationPlayerNode_SetAnimationIndex(player, int64_t(player->animations.size()) - 1);
}

// Drops trailing slashes, then keeps the part after the last slash: "frames/run/" gives "run",
// while "/" or "" gives ".".
std::string path_last_element(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return ".";
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Cuts the last extension unless its dot comes first: "hero.sheet.png" gives "hero.sheet", and
// ".png" stays ".png".
std::string stem_of(std::string_view path) {
  std::string name = path_last_element(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

void new_from_popup(EditorState* state, AnimationPlayerNode* player) {
  if (!ImGui::BeginPopup("##anim_new_from")) return;
  // Set inside either submenu but acted on only after EndPopup, so selection and preview restore
  // run once per frame.
  bool added = false;
  GameContext* ctx = Editor_GameContext(state);
  std::pmr::monotonic_buffer_resource scratch;
  if (ImGui::BeginMenu(Text_Format("%s  From a Folder of Frames", ANIM_ICON_FOLDER).c_str())) {
    for (const std::string& dir : Editor_ListProjectDirs(state)) {
      if (ImGui::MenuItem(dir.c_str())) {
        Editor_RecordUndo(state, "Add animation");
        std::vector<std::string> resolved;
        // Each .png listed in the folder becomes a resolved asset path, in listing order; resolved
        // owns the strings and paths only views them, so resolved must outlive the
        // AddFrameAnimation call.
        for (std::string_view file : Editor_ListProjectFiles(state, dir, {".png"}))
          resolved.push_back(Project_ResolveAssetPath(ctx, file));
        std::vector<std::string_view> paths(resolved.begin(), resolved.end());
        // Named after the folder's last element: "sprites/walk" gives "walk", made unique if
        // taken.
        const std::string name(AnimationPlayerNode_UniqueAnimationName(player, path_last_element(dir), &scratch));
        added = AnimationPlayerNode_AddFrameAnimation(player, anim_resources(state), name, paths, true) != nullptr;
      }
      Drive_Item("pick:" + dir);
    }
    ImGui::EndMenu();
  }
  Drive_Item("anim.new-folder");
  if (ImGui::BeginMenu(Text_Format("%s  From a Sprite Sheet", ANIM_ICON_TABLE_CELLS).c_str())) {
    for (std::string_view file : Editor_ListProjectFiles(state, "textures", {".png"})) {
      const std::string path(file);
      if (ImGui::MenuItem(path.c_str())) {
        Editor_RecordUndo(state, "Add animation");
        // Named after the file's stem, for example "textures/hero.png" gives "hero"; the numeric
        // sheet arguments below are fixed, not asked of the user.
        const std::string name(AnimationPlayerNode_UniqueAnimationName(player, stem_of(path), &scratch));
        added = AnimationPlayerNode_AddSheetAnimation(player, anim_resources(state), name,
                                                      Project_ResolveAssetPath(ctx, path), 4, 1, 0, 3,
                                                      true) != nullptr;
      }
      Drive_Item("pick:" + path);
    }
    ImGui::EndMenu();
  }
  Drive_Item("anim.new-sheet");
  ImGui::Separator();
  if (ImGui::MenuItem(Text_Format("%s  Slice a Sprite Sheet...", ANIM_ICON_SCISSORS).c_str())) Slicer_Open();
  Drive_Item("anim.new-slicer");
  ImGui::EndPopup();
  // The added animation is taken to be the last entry; anim_select also moves the player to its
  // start frame.
  if (added) {
    preview_restore(state);
    anim_select(player, int64_t(player->animations.size()) - 1);
  }
}

void rename_popup(EditorState* state, AnimationPlayerNode* player, Animation* animation) {
  if (!ImGui::BeginPopup("##anim_rename")) return;
  UI_DimText("Rename animation");
  // Focus is set only on the popup's first frame, so typing can start at once without focus being
  // forced every frame.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(200);
  // Enter commits; AutoSelectAll selects the old name so typing replaces it.
  bool commit = ImGui::InputText("##anim_new_name", animPanel.renameBuf, sizeof animPanel.renameBuf,
                                 ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
  Drive_Item("anim.rename-field");
  ImGui::SameLine();
  commit |= UI_Button("Rename", "anim.rename-ok");
  // Compared trimmed, so spaces around a name neither make it new nor avoid a clash.
  const std::string_view name = trimmed(animPanel.renameBuf);
  // The warning shows while typing; the same clash check runs again on commit.
  if (name != animation->name && name_taken(player, name, animation)) {
    ImGui::TextColored(UI_WARNING, "%s  Another animation is named \"%.*s\"", ANIM_ICON_WARNING, int(name.size()),
                       name.data());
  }
  if (commit) {
    // An unchanged name just closes the popup; an empty or taken name logs a warning and leaves
    // the popup open for another try.
    if (name == animation->name) {
      ImGui::CloseCurrentPopup();
    } else if (name.empty()) {
      Editor_Log(state, Editor_LogLevel::Warn, "An animation needs a name");
    } else if (name_taken(player, name, animation)) {
      Editor_Log(state, Editor_LogLevel::Warn, "There is already an animation named \"%.*s\"", int(name.size()),
                 name.data());
    } else {
      Editor_RecordUndo(state, "Rename animation");
      // The old name is copied first because the rename replaces animation->name, which is then
      // passed as the new name to the state machines.
      const std::string oldName(animation->name);
      const std::string newName(name);
      AnimationPlayerNode_RenameAnimation(player, player->animationIndex, newName);
      rename_state_machine_refs(state, player, oldName, animation->name);
      ImGui::CloseCurrentPopup();
    }
  }
  // Escape closes without renaming.
  if (ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Steps 7 to 10; false when the frame ends here.
bool header_buttons(EditorState* state, AnimationPlayerNode* player, Animation* animation) {
  // Returns false right after a duplicate or a delete, so the caller stops drawing this frame;
  // true lets the transport row follow.
  ImGui::SameLine(0, 4);
  if (anim_flat_button(ANIM_ICON_PEN, "anim.rename", "Rename animation", ImVec2(26, 26))) {
    // Cleared first so no bytes of an earlier name remain, then filled with the current name cut
    // to 63 bytes, which always leaves a terminating zero.
    std::memset(animPanel.renameBuf, 0, sizeof animPanel.renameBuf);
    const size_t n = std::min(animation->name.size(), sizeof animPanel.renameBuf - 1);
    std::memcpy(animPanel.renameBuf, animation->name.data(), n);
    ImGui::OpenPopup("##anim_rename");
  }
  rename_popup(state, player, animation);

  ImGui::SameLine(0, 2);
  if (anim_flat_button(ANIM_ICON_CLONE, "anim.duplicate", "Duplicate animation (frames, range, settings and tracks)",
                       ImVec2(26, 26))) {
    preview_restore(state);
    Editor_RecordUndo(state, "Duplicate animation");
    if (Animation* copy = AnimationPlayerNode_DuplicateAnimation(player, anim_resources(state), player->animationIndex)) {
      // The copy's position is found by searching the list for the returned pointer.
      const int64_t index = std::find(player->animations.begin(), player->animations.end(), copy) -
                            player->animations.begin();
      anim_select(player, index);
      const std::string name(copy->name);
      Editor_Log(state, Editor_LogLevel::Info, "Duplicated animation as %s", name.c_str());
    }
    return false;
  }

  ImGui::SameLine(0, 2);
  {
    // The button itself is the drag source, so it is drawn here.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
    ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    ImGui::Button(Text_Format("%s##anim.drag", ANIM_ICON_HAND).c_str(), ImVec2(26, 26));
    ImGui::PopStyleColor(3);
    Drive_Item("anim.drag");
    code_item_drag(CODE_ITEM_ANIMATION, animation->name, player);
    UI_Tooltip("Drag into a script: animation_play(\"name\") on this player");
  }

  ImGui::SameLine(0, 2);
  if (anim_flat_button(ANIM_ICON_TRASH, "anim.delete-animation", "Delete animation (Ctrl+Z brings it back)",
                       ImVec2(26, 26))) {
    preview_restore(state);
    Editor_RecordUndo(state, "Delete animation");
    const std::string name(animation->name);
    // The old index keeps the selection near the deleted entry: deleting index 2 of 3 selects
    // index 1.
    const int64_t index = player->animationIndex;
    AnimationPlayerNode_DeleteAnimation(player, anim_resources(state), index);
    // With nothing left, index and frame are reset to 0.
    if (player->animations.empty()) {
      player->animationIndex = 0;
      player->currentFrame = 0;
    } else {
      anim_select(player, std::min<int64_t>(index, int64_t(player->animations.size()) - 1));
    }
    // The frame selection belonged to the deleted animation, so it is cleared.
    animPanel.selection.clear();
    animPanel.selectionAnim = nullptr;
    Editor_Log(state, Editor_LogLevel::Info, "Deleted animation %s", name.c_str());
    return false;
  }
  return true;
}

// --- The transport row ------------------------------------------------------------

void separator_line() {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // A vertical divider 20 px tall, starting 5 px below the cursor, inside a 30 px dummy that
  // reserves the space.
  ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + 5), ImVec2(p.x, p.y + 25), anim_line(0.08f));
  ImGui::Dummy(ImVec2(1, 30));
}

void fps_field(EditorState* state, AnimationPlayerNode* player, Animation* animation) {
  // Without its own fps, the field shows the inherited value (the player's, else 12) dimmed, and
  // editing it gives the animation its own.
  const bool own = animation->fps > 0;
  float value = own ? animation->fps : (player->fps > 0 ? player->fps : 12);
  ImGui::SetNextItemWidth(96);
  if (!own) ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  const bool changed = ImGui::DragFloat("##anim_fps", &value, 0.2f, 1, 120, "%.0f fps");
  if (!own) ImGui::PopStyleColor();
  // Recorded when the drag starts, so a whole drag is one undo step and not one per frame.
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Edit FPS");
  Drive_Item("anim.fps");
  if (changed) {
    // Kept at least 1, because 0 means the animation inherits the player's fps.
    animation->fps = std::max(value, 1.0f);
    AnimationPlayerNode_SetAnimationIndex(player, player->animationIndex);
  }
  if (own) {
    UI_Tooltip("This animation's frames per second (right-click: use the player's)");
    if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
      Editor_RecordUndo(state, "Edit FPS");
      // Right-click sets 0, so the animation goes back to the player's fps.
      animation->fps = 0;
      AnimationPlayerNode_SetAnimationIndex(player, player->animationIndex);
    }
  } else {
    UI_Tooltip("Frames per second: the player's (set in the Inspector) until you change it here");
  }
}

void transport_row(EditorState* state, AnimationPlayerNode* player, Animation* animation) {
  const int64_t L = anim_length(animation);
  ImGui::SameLine(0, 8);
  separator_line();
  ImGui::SameLine(0, 8);
  if (UI_IconButton(animPanel.playing ? ANIM_ICON_PAUSE : ANIM_ICON_PLAY, "anim.play",
                    animPanel.playing ? "Pause preview" : "Play preview", 26, animPanel.playing)) {
    // Pause keeps the saved values; play captures them first and starts the playhead at the
    // player's offset, so frame 14 with startFrame 10 gives playhead 4.
    if (animPanel.playing) {
      animPanel.playing = false;
    } else {
      preview_capture(state, player);
      animPanel.playing = true;
      animPanel.lastTick = Time_MonotonicNs();
      animPanel.playhead = float(player->currentFrame - animation->startFrame);
    }
  }
  ImGui::SameLine(0, 2);
  if (anim_flat_button(ANIM_ICON_STOP, "anim.stop", "Stop (restore the scene)", ImVec2(26, 26))) preview_restore(state);

  ImGui::SameLine(0, 8);
  bool loop = animation->loop;
  const bool loopChanged = ImGui::Checkbox("Loop##anim_loop", &loop);
  // The checkbox changes only a local copy; the undo step is recorded before that copy is written
  // to the animation.
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Toggle loop");
  Drive_Item("anim.loop");
  if (loopChanged) animation->loop = loop;

  ImGui::SameLine(0, 8);
  bool reverse = animation->reverse;
  const bool reverseChanged = ImGui::Checkbox("Reverse##anim_rev", &reverse);
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Toggle reverse");
  Drive_Item("anim.reverse");
  UI_Tooltip("Play this animation from its last frame to its first");
  if (reverseChanged) animation->reverse = reverse;

  ImGui::SameLine(0, 8);
  onion_toggle();

  ImGui::SameLine(0, 8);
  fps_field(state, player, animation);

  ImGui::SameLine(0, 2);
  // An unnamed animation never counts as the default, so an empty defaultAnimation does not match
  // it.
  const bool isDefault = !animation->name.empty() && player->defaultAnimation == animation->name;
  if (UI_IconButton(ANIM_ICON_STAR, "anim.default",
                    isDefault ? "Played first when the scene loads (click to clear)"
                              : "Make this the animation played when the scene loads",
                    26, isDefault)) {
    Editor_RecordUndo(state, "Default animation");
    // Clicking the current default clears it to an empty view; otherwise the name is stored
    // through Node_CopyString on the player.
    player->defaultAnimation = isDefault ? std::string_view{} : Node_CopyString(player, animation->name);
  }

  ImGui::SameLine(0, 8);
  // Wraps to a new line when less than 80 px remain, so the frame counter is not clipped.
  if (ImGui::GetContentRegionAvail().x < 80) ImGui::NewLine();
  ImGui::AlignTextToFramePadding();
  // Shown 1-based from startFrame: currentFrame 10 with startFrame 10 reads "Frame 1 / L".
  UI_DimText(Text_Format("Frame %d / %d", int(player->currentFrame - animation->startFrame + 1), int(L)));

  ImGui::SameLine(0, 8);
  if (ImGui::GetContentRegionAvail().x < 110) ImGui::NewLine();
  if (UI_Button(Text_Format("%s  Add Track", ANIM_ICON_PLUS), "anim.add-track")) {
    // The popup's target starts as the player itself; the popup is drawn later by add_track_popup
    // in AnimationPanel_Render.
    animPanel.trackTarget = NodeRef_Make(player);
    ImGui::OpenPopup("##anim_add_track");
  }
  UI_Tooltip("Scrub the header \xC2\xB7 drag frames to reorder \xC2\xB7 drop textures on + \xC2\xB7 right-click a key to delete");
}

}  // namespace

void AnimationPanel_Render(EditorState* state) {
  // Cleared every frame and set again only while the tab's window or a child has focus, so it
  // never carries over from an earlier frame.
  animTimelineFocused = false;
  // The selection is used only while its node is alive.
  Node* selected = state->selected && Node_IsAlive(state->selected) ? state->selected : nullptr;
  auto* player = selected ? Node_As<AnimationPlayerNode>(selected) : nullptr;
  // Selecting another node, or none, while values are saved for a player restores the scene first.
  if (animPanel.node.ptr && NodeRef_Resolve(&animPanel.node) != player) preview_restore(state);
  if (!player) {
    ImGui::Dummy(ImVec2(0, 8));
    UI_DimText("   Select an AnimationPlayer node to edit its animations and keyframes.");
    return;
  }
  if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) animTimelineFocused = true;
  ImGui::Dummy(ImVec2(0, 2));
  animation_picker(state, player);
  ImGui::SameLine(0, 4);
  if (anim_flat_button(ANIM_ICON_PLUS, "anim.new", "New animation", ImVec2(26, 26))) new_animation(state, player);
  ImGui::SameLine(0, 0);
  if (anim_flat_button(ANIM_ICON_CHEVRON_DOWN, "anim.new-from",
                       "New animation from a folder of frames or a sprite sheet", ImVec2(20, 20)))
    ImGui::OpenPopup("##anim_new_from");
  new_from_popup(state, player);

  Animation* animation = anim_current(player);
  if (!animation) {
    ImGui::SameLine(0, 8);
    ImGui::AlignTextToFramePadding();
    UI_DimText("No animations yet: add one with +");
    return;
  }
  // Stops here when a header button already changed the animation list this frame.
  if (!header_buttons(state, player, animation)) return;
  // Re-read because the rename popup and the other header actions run before this point.
  animation = anim_current(player);
  if (!animation) return;
  transport_row(state, player, animation);

  // Measured before the add-track popup and the strip draw; it decides whether the side preview
  // fits.
  const float regionWidth = ImGui::GetContentRegionAvail().x;
  add_track_popup(state, player, animation);
  strip_before(state, player, animation);
  // Re-read because strip_before can change the player's animations.
  animation = anim_current(player);
  if (!animation) return;
  // Clamped into 0..length-1 from the player's offset: currentFrame 25, startFrame 10 and length
  // 12 give 11; while playing, playback_step's frame replaces it.
  animPanel.shown = std::clamp<int64_t>(player->currentFrame - animation->startFrame, 0, anim_length(animation) - 1);
  if (animPanel.playing) animPanel.shown = playback_step(state, player, animation);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // The timeline is given at least 40 px of height.
  const float height = std::max(avail.y, 40.0f);
  // From 640 px up, the timeline gives up 208 px: 200 for the side preview and 8 for the spacing
  // before it.
  const bool side = regionWidth >= 640;
  timeline_draw(state, player, animation, side ? avail.x - 208 : avail.x, height);
  if (side) {
    ImGui::SameLine(0, 8);
    anim_preview(state, player, animation, ImVec2(200, height));
  }
}
