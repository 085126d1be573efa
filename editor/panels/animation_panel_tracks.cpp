// The timeline's track rows (property, method and sound tracks with their
// keys, eased segment previews and the key menu) and the Add Track popup.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory_resource>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/panels/animation_panel_parts.h"
#include "editor/scene/scene_history.h"
#include "editor/services/node_catalog.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/signals.h"
#include "engine/scene_files/node_property.h"
#include "engine/script/script_manager.h"
#include "engine/script/script_text.h"
#include "engine/skeleton/timing_curve.h"
#include "engine/sprites/animation_tracks.h"

// Draws the animation timeline's track rows and the Add Track popup with Dear ImGui immediate-mode
// calls, so each function draws and handles input in the same frame. track_rows walks an
// animation's tracks and draws each row: its label, a key button, a remove button, eased previews
// between property keys and the keys in view. It returns the index of a clicked remove button
// rather than erasing inside the loop. A right-clicked key is remembered only as a track index and
// frame in keyMenu, and key_menu finds the key again by frame through key_at. Edits record undo
// before changing data, and key_value keeps animPanel.saved in step with newly keyed values.
std::vector<std::string> Script_ListMethods(EditorState* state, Node* node) {
  if (!node || !node->scriptInstance) return {};
  const auto* instance = static_cast<const ScriptInstance*>(node->scriptInstance);
  if (instance->modulePath.empty()) return {};
  std::string path(asset_rel_editor(state, instance->modulePath));
  if (!state->projectDir.empty()) path = state->projectDir + "/" + path;
  return Script_ListMethodsInFile(path);
}

// Reads up to four floats of the target's current property value and keys them at frame; returns
// false if the track or target is null, the property can't be resolved or read, or Track_SetKey
// fails.
bool key_value(EditorState*, AnimationPlayerNode*, Property_Track* track, Node* target, float frame) {
  if (!track || !target) return false;
  Node_Property property;
  float value[4] = {};
  if (!Node_TrackProperty(target, track->property, &property) || !Property_GetTrackValue(property, value)) return false;
  if (!Track_SetKey(track, frame, value)) return false;
  // Stopping the preview keeps what was keyed.
  for (Preview_Saved& entry : animPanel.saved) {
    // Every matching saved entry is overwritten, not just the first one found.
    if (NodeRef_Resolve(&entry.node) == target && entry.property == track->property)
      std::copy(value, value + 4, entry.value);
  }
  return true;
}

void remove_track(EditorState* state, Animation* animation, int64_t index) {
  // Negative or out-of-range indices return before any undo is recorded; otherwise the snapshot
  // comes first, then preview_restore, then the erase shifts later tracks down by one.
  if (!animation || index < 0 || index >= int64_t(animation->tracks.size())) return;
  Editor_RecordUndo(state, "Remove track");
  preview_restore(state);
  animation->tracks.erase(animation->tracks.begin() + index);
}

namespace {

std::string ease_name(Ease ease) {
  const int i = int(ease);
  // Values at or past EASE_COUNT fall back to the name linear instead of indexing past EASE_NAMES.
  return i < EASE_COUNT ? EASE_NAMES[i] : "linear";
}

float eased(const Track_Key& key, float t) {
  // A custom curve overrides the key's named ease; t runs from 0 to 1 across the segment to the
  // next key.
  return key.hasCurve ? Curve_Eval(key.curve[0], key.curve[1], key.curve[2], key.curve[3], t) : Ease_Apply(key.ease, t);
}

std::vector<std::string_view> sound_files(EditorState* state) {
  return Editor_ListProjectFiles(state, "", {".wav", ".ogg", ".mp3"});
}

// One row of the node tree and its children.
void tree_row(Node* node, int depth) {
  // A transient node is skipped together with its whole subtree.
  if (!node || node->transient) return;
  const std::string name(node->name);
  const std::string icon(Editor_NodeIcon(node));
  // Indent is three spaces per depth level, so depth 2 gives six spaces; the ### suffix makes the
  // ImGui ID the node's address, so nodes with the same name stay distinct.
  const std::string text = Text_Format("%*s%s  %s###tn%p", depth * 3, "", icon.c_str(), name.c_str(), (void*)node);
  // DontClosePopups keeps the popup open, so a property can be picked below after choosing the
  // node.
  if (ImGui::Selectable(text.c_str(), NodeRef_Resolve(&animPanel.trackTarget) == node, ImGuiSelectableFlags_DontClosePopups))
    animPanel.trackTarget = NodeRef_Make(node);
  Drive_Item("anim.track-node:" + name);
  for (Node* child : node->children) tree_row(child, depth + 1);
}

}  // namespace

void add_track_popup(EditorState* state, AnimationPlayerNode* player, Animation* animation) {
  // Shows nothing unless the popup was opened elsewhere under this ID.
  if (!ImGui::BeginPopup("##anim_add_track")) return;
  UI_DimText("Animate a property of:");
  tree_row(player, 0);
  ImGui::Separator();
  Node* target = NodeRef_Resolve(&animPanel.trackTarget);
  if (target) {
    // The arena backs the relative path and the collected properties, so neither is valid outside
    // this block.
    std::pmr::monotonic_buffer_resource scratch;
    const std::pmr::string path = Node_RelativePath(player, target, &scratch);
    // P is the frame shown in the panel; a new property track gets its first key there.
    const float P = float(animPanel.shown);
    // The three transform names always come first; other properties are added only if saved and of
    // float, int, vec2 or colour kind.
    std::vector<std::string> names = {"position", "rotation", "scale"};
    for (const Node_Property& p : Node_CollectProperties(target, &scratch)) {
      if (p.noSave) continue;
      if (p.kind == Property_Kind::Float || p.kind == Property_Kind::Int || p.kind == Property_Kind::Vec2 ||
          p.kind == Property_Kind::Color)
        names.emplace_back(p.name);
    }
    for (const std::string& name : names) {
      if (ImGui::MenuItem(name.c_str())) {
        Editor_RecordUndo(state, "Add track");
        Property_Track* track = Animation_AddTrack(player, animation, path, name);
        // key_value returns false on a null track, so a failed add leaves no key.
        key_value(state, player, track, target, P);
      }
      Drive_Item("anim.track-prop:" + name);
    }
    ImGui::SeparatorText("Events");
    if (ImGui::MenuItem(Text_Format("%s  Call Script Methods", ANIM_ICON_CODE).c_str())) {
      Editor_RecordUndo(state, "Add track");
      // The names @call and @audio mark event tracks; the kind is set only if the add succeeded.
      if (Property_Track* track = Animation_AddTrack(player, animation, path, "@call")) track->kind = Track_Kind::Method;
    }
    Drive_Item("anim.track-methods");
    UI_Tooltip("Keys call a method on this node's script when playback reaches them");
    if (ImGui::MenuItem(Text_Format("%s  Play Sounds", ANIM_ICON_MUSIC).c_str())) {
      Editor_RecordUndo(state, "Add track");
      if (Property_Track* track = Animation_AddTrack(player, animation, path, "@audio")) track->kind = Track_Kind::Audio;
    }
    Drive_Item("anim.track-sounds");
  }
  ImGui::EndPopup();
}

namespace {

// The last key of the track within the key spacing of `frame`, or nil.
Track_Key* key_at(Property_Track& track, float frame) {
  // Every key is scanned, so when several fall inside the epsilon the later one wins.
  Track_Key* found = nullptr;
  for (Track_Key& key : track.keys) {
    if (std::fabs(key.frame - frame) < TRACK_KEY_EPSILON) found = &key;
  }
  return found;
}

// A text field bound to a key's text: stored on change, recorded on activation.
void key_text_field(EditorState* state, AnimationPlayerNode* player, const char* label, const char* hint,
                    std::string_view id, std::string_view* text) {
  // The zero-filled 128-byte buffer takes at most 127 bytes of text, so it is always terminated.
  char buf[128] = {};
  const size_t n = std::min(text->size(), sizeof buf - 1);
  if (n > 0) std::memcpy(buf, text->data(), n);
  ImGui::SetNextItemWidth(220);
  const bool changed = ImGui::InputTextWithHint(label, hint, buf, sizeof buf, ImGuiInputTextFlags_AutoSelectAll);
  // Undo is recorded once when the field gains focus, not per keystroke, so a whole edit undoes as
  // one step.
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Event key");
  Drive_Item(id);
  // The key's view is repointed to the string Node_CopyString returns for the player.
  if (changed) *text = Node_CopyString(player, buf);
}

// Draws a 120 by 70 tooltip from 40 samples: x spans 108 pixels from a 6 pixel inset and y rises
// 50 pixels per unit, so an eased value of 0.5 at t 0.5 lands at (60, 35) from the corner.
void ease_graph(Ease ease) {
  ImGui::BeginTooltip();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(at, ImVec2(at.x + 120, at.y + 70), ImGui::GetColorU32(UI_BG_APP), 3);
  ImVec2 prev(at.x + 6, at.y + 60);
  for (int i = 1; i <= 40; ++i) {
    const float t = float(i) / 40;
    const ImVec2 p(at.x + 6 + 108 * t, at.y + 60 - 50 * Ease_Apply(ease, t));
    list->AddLine(prev, p, ImGui::GetColorU32(UI_ACCENT), 2);
    prev = p;
  }
  // The Dummy reserves the drawn area so the tooltip is sized to fit it.
  ImGui::Dummy(ImVec2(120, 70));
  ImGui::EndTooltip();
}

void key_menu(EditorState* state, AnimationPlayerNode* player, Property_Track& track, int64_t index) {
  if (!ImGui::BeginPopup("##key_ctx")) return;
  // The key is looked up again each frame by keyMenu.frame; if none lies near it, the popup opens
  // with an empty body.
  Track_Key* key = key_at(track, keyMenu.frame);
  if (key) {
    // Frames are shown one-based: a key at frame 0 reads as frame 1.
    UI_DimText(Text_Format("Key at frame %d", int(key->frame) + 1));
    ImGui::Separator();
    if (track.kind == Track_Kind::Audio) {
      const std::vector<std::string_view> sounds = sound_files(state);
      const Picked picked = asset_picker("anim.event-sound", key->text, sounds, false);
      // Undo is recorded only when the picker reports a change.
      if (picked.changed) {
        Editor_RecordUndo(state, "Event key");
        key->text = Node_CopyString(player, picked.path);
      }
    } else if (track.kind == Track_Kind::Method) {
      key_text_field(state, player, "##method", "method name", "anim.event-method", &key->text);
      Node* target = anim_track_target(state, player, track);
      // The pick combo appears only when the target resolves and its script lists methods; the
      // text field still accepts any name.
      const std::vector<std::string> methods = target ? Script_ListMethods(state, target) : std::vector<std::string>{};
      if (!methods.empty()) {
        ImGui::SameLine(0, 2);
        ImGui::SetNextItemWidth(24);
        if (ImGui::BeginCombo("##method_pick", nullptr, ImGuiComboFlags_NoPreview)) {
          for (const std::string& m : methods) {
            if (ImGui::Selectable(m.c_str(), key->text == m)) {
              Editor_RecordUndo(state, "Event key");
              key->text = Node_CopyString(player, m);
            }
            Drive_Item("pick:" + m);
          }
          ImGui::EndCombo();
        }
        Drive_Item("anim.event-method-pick");
        UI_Tooltip("The target script's methods");
      }
      key_text_field(state, player, "##method_arg", "argument (empty: the frame)", "anim.event-arg", &key->arg);
      UI_DimTextWrapped(
          "Called on the target's script: method(argument) - a number when it reads as one. The player also emits "
          "animation_event(method).");
    } else {
      if (ImGui::BeginMenu(Text_Format("%s  Easing: %s", ANIM_ICON_WAVE, ease_name(key->ease).c_str()).c_str())) {
        for (int i = 0; i < EASE_COUNT; ++i) {
          if (ImGui::MenuItem(EASE_NAMES[i], nullptr, int(key->ease) == i)) {
            Editor_RecordUndo(state, "Key easing");
            key->ease = Ease(i);
          }
          Drive_Item(std::string("anim.ease:") + EASE_NAMES[i]);
          if (ImGui::IsItemHovered()) ease_graph(Ease(i));
        }
        ImGui::EndMenu();
      }
      Drive_Item("anim.key-easing");
      if (ImGui::MenuItem(
              Text_Format("%s  Edit Curve...%s", ANIM_ICON_BEZIER, key->hasCurve ? " (custom)" : "").c_str())) {
        // Only the track index and key frame go to the curve editor, which must find the key again
        // by frame.
        curveEdit.open = true;
        curveEdit.trackIndex = index;
        curveEdit.keyFrame = key->frame;
      }
      Drive_Item("anim.key-curve");
    }
    if (ImGui::MenuItem(Text_Format("%s  Delete Key", ANIM_ICON_TRASH).c_str())) {
      Editor_RecordUndo(state, "Delete key");
      // Only the first key within the epsilon is erased; the break stops the loop from using
      // indices shifted by the erase.
      for (size_t i = 0; i < track.keys.size(); ++i) {
        if (std::fabs(track.keys[i].frame - keyMenu.frame) < TRACK_KEY_EPSILON) {
          track.keys.erase(track.keys.begin() + int64_t(i));
          break;
        }
      }
    }
    Drive_Item("anim.key-delete");
  }
  ImGui::EndPopup();
}

// Event tracks get a key with default text; for sound tracks that is the first listed sound file,
// or empty when there are none. Property tracks first check that the value can be read, so a
// missing target or unreadable property records no undo.
void key_button(EditorState* state, AnimationPlayerNode* player, Property_Track& track, Node* target, float P) {
  const char* tip = track.kind == Track_Kind::Method  ? "Call a method at the playhead (right-click the key to name it)"
                    : track.kind == Track_Kind::Audio ? "Play a sound at the playhead (right-click the key to pick it)"
                                                      : "Key the current value at the playhead";
  const std::string property(track.property);
  if (!UI_IconButton(ANIM_ICON_CIRCLE, "anim.key:" + property, tip, 24, UI_WARNING, false)) return;
  if (track.kind != Track_Kind::Property) {
    Editor_RecordUndo(state, "Add event key");
    std::string text = "on_animation_event";
    if (track.kind == Track_Kind::Audio) {
      const std::vector<std::string_view> sounds = sound_files(state);
      text = sounds.empty() ? std::string() : std::string(sounds.front());
    }
    Track_SetEventKey(player, &track, P, text);
    return;
  }
  Node_Property property_;
  float value[4];
  if (!target || !Node_TrackProperty(target, track.property, &property_) || !Property_GetTrackValue(property_, value))
    return;
  Editor_RecordUndo(state, "Set key");
  key_value(state, player, &track, target, P);
}

}  // namespace

// Returns the index of the track whose remove button was clicked this frame, or -1; the track is
// not erased here, so the track references held by the loop stay valid.
int64_t track_rows(EditorState* state, AnimationPlayerNode* player, Animation* animation, const Anim_Timeline& t) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  int64_t removal = -1;
  // labelRight is where the key area begins after the label column, moved by the horizontal
  // scroll.
  const float labelRight = t.x0 + t.scroll + ANIM_LABEL_W;
  const ImVec2 winMin = ImGui::GetWindowPos();
  const ImVec2 winMax(winMin.x + ImGui::GetWindowWidth(), winMin.y + ImGui::GetWindowHeight());
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool windowHovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                             ImGui::IsWindowHovered();
  const float start = float(animation->startFrame);
  const float right = t.X0 + ANIM_CELL * float(t.columns);
  for (int64_t ti = 0; ti < int64_t(animation->tracks.size()); ++ti) {
    Property_Track& track = animation->tracks[size_t(ti)];
    // Rows are ANIM_TRACK_H apart below the header; rows outside the window skip drawing, input
    // and their popup.
    const float Y = t.y0 + ANIM_TRACKS_TOP + ANIM_TRACK_H * float(ti);
    if (Y > winMax.y || Y + ANIM_TRACK_H < winMin.y) continue;  // rows out of view are not drawn
    list->AddRectFilled(ImVec2(t.x0 + t.scroll, Y), ImVec2(right, Y + 28), anim_line(0.025f), 3);
    Node* target = anim_track_target(state, player, track);
    std::string text = track.kind == Track_Kind::Method  ? std::string("calls()")
                       : track.kind == Track_Kind::Audio ? std::string("sounds")
                                                         : std::string(track.property);
    // Empty and . targets get no prefix; other targets read as target.property.
    if (!track.target.empty() && track.target != ".") text = std::string(track.target) + "." + text;
    // An unresolved target draws the label in the danger colour.
    list->AddText(ImVec2(t.x0 + t.scroll + 8, Y + 6), ImGui::GetColorU32(target ? UI_TEXT : UI_DANGER), text.c_str());

    // Each row gets its own ID scope, so the ##key_ctx popup opened and begun inside it belongs to
    // that row.
    ImGui::PushID(int(ti + 1000));
    ImGui::SetCursorScreenPos(ImVec2(t.x0 + t.scroll + 134, Y + 2));
    key_button(state, player, track, target, t.P);
    ImGui::SameLine(0, 2);
    const std::string property(track.property);
    if (anim_flat_button(ANIM_ICON_XMARK, "anim.remove-track:" + property, "Remove track", ImVec2(24, 24)))
      removal = ti;

    list->PushClipRect(ImVec2(labelRight, winMin.y), winMax, true);
    const float viewLeft = labelRight - 12, viewRight = winMax.x + 12;
    const size_t keyCount = track.keys.size();
    // Eased segment previews.
    const ImU32 segmentColour = ImGui::GetColorU32(ImVec4(0.45f, 0.65f, 1.0f, 0.55f));
    if (track.kind == Track_Kind::Property && keyCount >= 2) {
      for (size_t k = 0; k + 1 < keyCount; ++k) {
        const Track_Key& key = track.keys[k];
        // Linear keys without a curve draw no segment preview.
        if (key.ease == Ease::Linear && !key.hasCurve) continue;
        // As an example, with X0 100, a cell of 10 and start 0, a key at frame 3 sits at x 147.
        const float x1 = t.X0 + ANIM_CELL * (key.frame + start) + 17;
        const float x2 = t.X0 + ANIM_CELL * (track.keys[k + 1].frame + start) + 17;
        // Segments narrower than 6 pixels, or wholly outside the view, are skipped.
        if (x2 - x1 < 6 || x2 < viewLeft || x1 > viewRight) continue;
        ImVec2 points[17];
        points[0] = ImVec2(x1, Y + 23);
        for (int i = 1; i <= 16; ++i) {
          const float s = float(i) / 16;
          // Overshooting eases are clamped to -0.2..1.2 so the line stays near its 18 pixel band.
          const float v = std::clamp(eased(key, s), -0.2f, 1.2f);
          points[i] = ImVec2(x1 + (x2 - x1) * s, Y + 23 - 18 * v);
        }
        list->AddPolyline(points, 17, segmentColour, ImDrawFlags_None, 1.5f);
      }
    }
    // Keys in view only: the first at or after the left edge is found by halving.
    const float leftFrame = (viewLeft - 17 - t.X0) / ANIM_CELL - start - 1;
    auto firstKey = std::lower_bound(track.keys.begin(), track.keys.end(), leftFrame,
                                     [](const Track_Key& k, float f) { return k.frame < f; });
    bool openMenu = false;
    for (auto it = firstKey; it != track.keys.end(); ++it) {
      Track_Key& key = *it;
      const float x = t.X0 + ANIM_CELL * (key.frame + start) + 17, y = Y + 14;
      if (x > viewRight) break;
      const bool hovered = windowHovered && mouse.x > labelRight && std::fabs(mouse.x - x) <= 6 &&
                           std::fabs(mouse.y - y) <= 6;
      if (track.kind == Track_Kind::Property) {
        const ImU32 c = hovered ? ImGui::GetColorU32(ImVec4(1.0f, 0.85f, 0.5f, 1.0f)) : ImGui::GetColorU32(UI_WARNING);
        list->AddQuadFilled(ImVec2(x, y - 6), ImVec2(x + 6, y), ImVec2(x, y + 6), ImVec2(x - 6, y), c);
      } else {
        const ImU32 c = ImGui::GetColorU32(hovered ? ImVec4(0.75f, 0.88f, 1.0f, 1.0f) : ImVec4(0.55f, 0.75f, 1.0f, 1.0f));
        if (track.kind == Track_Kind::Method) list->AddRectFilled(ImVec2(x - 5, y - 5), ImVec2(x + 5, y + 5), c, 2);
        else list->AddCircleFilled(ImVec2(x, y), 5, c);
      }
      // The small dot marks a key whose outgoing segment is not plain linear.
      if (key.ease != Ease::Linear || key.hasCurve) list->AddCircleFilled(ImVec2(x, y + 10), 2, ImGui::GetColorU32(UI_ACCENT));
      if (GlobalDrive.active)
        Drive_ItemRect(Text_Format("anim.keyframe:%s:%d", property.c_str(), int(key.frame) + 1), true,
                       ImVec2(x - 6, y - 6), ImVec2(x + 6, y + 6));
      if (!hovered) continue;
      const int shownFrame = int(key.frame) + 1;
      if (track.kind == Track_Kind::Audio) {
        ImGui::SetTooltip("Frame %d: plays %s  (right-click: edit, delete)", shownFrame, std::string(key.text).c_str());
      } else if (track.kind == Track_Kind::Method) {
        ImGui::SetTooltip("Frame %d: calls %s:%s(%s)  (right-click: edit, delete)", shownFrame,
                          std::string(track.target).c_str(), std::string(key.text).c_str(),
                          key.arg.empty() ? "frame" : std::string(key.arg).c_str());
      } else {
        const std::string next = key.hasCurve ? Text_Format("custom curve (%.2f, %.2f, %.2f, %.2f)", double(key.curve[0]),
                                                             double(key.curve[1]), double(key.curve[2]), double(key.curve[3]))
                                              : ease_name(key.ease);
        ImGui::SetTooltip("Frame %d: %.2f %.2f %.2f %.2f\nTo the next key: %s  (right-click: easing, curve, delete)",
                          shownFrame, double(key.value[0]), double(key.value[1]), double(key.value[2]),
                          double(key.value[3]), next.c_str());
      }
      // Left-click stops playback and scrubs to the key's frame, truncated to an integer.
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        animPanel.playing = false;
        scrub(state, player, animation, int64_t(key.frame));
      } else if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        // Only the track index and frame survive to the next frame; key_menu finds the key from
        // them.
        keyMenu.track = ti;
        keyMenu.frame = key.frame;
        openMenu = true;
      }
    }
    list->PopClipRect();
    // Opened after the clip rect is popped but still inside the row's ID scope, so it pairs with
    // key_menu's BeginPopup.
    if (openMenu) ImGui::OpenPopup("##key_ctx");
    // key_menu keeps being called for the last right-clicked track and returns at once while its
    // popup is closed.
    if (keyMenu.track == ti) key_menu(state, player, track, ti);
    ImGui::PopID();
  }
  return removal;
}
