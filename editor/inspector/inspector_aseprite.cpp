/*
 * Draws the inspector sections of an Aseprite node: the file with an external edit button, the tag
 * and frame with a viewport preview, the pivot slice, the file's sizes, per-layer visibility and a
 * read-only slice list. The node's document is reloaded when it has no resource or its loaded path
 * differs from its file, and every row reads that document. A file-level record holds a handle to
 * the previewed node and whether it plays. frame_row advances that node by the frame time while it
 * is drawn. Layer choices are stored as two comma-separated name lists, hide and show, which
 * Ase_SetLayer rewrites.
 */
#include "editor/inspector/inspector_aseprite.h"

#include <algorithm>
#include <vector>

#include <imgui.h>

#include "editor/assets/aseprite_editor.h"
#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/scene/scene_history.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/project/project_apply.h"
#include "engine/sprites/aseprite_file.h"
#include "engine/sprites/aseprite_node.h"
#include "engine/sprites/aseprite_resource.h"

namespace {

// The node the viewport previews (a handle: the node may be deleted) and
// whether it plays.
struct Aseprite_Preview {
  NodeRef node;
  bool playing = false;
};
Aseprite_Preview asePreview;

// The handle is resolved on every call, so it is compared as it stands now, not as a kept pointer.
bool preview_is(Node* node) { return NodeRef_Resolve(&asePreview.node) == node; }

const char* direction_name(Ase_Direction direction) {
  switch (direction) {
    case Ase_Direction::Forward: return "Forward";
    case Ase_Direction::Reverse: return "Reverse";
    case Ase_Direction::Ping_Pong: return "Ping_Pong";
    case Ase_Direction::Ping_Pong_Reverse: return "Ping_Pong_Reverse";
  }
  // Reached only for a value outside the four cases, which falls back to "Forward".
  return "Forward";
}

bool ase_previewing(Node* node) { return preview_is(node) && asePreview.playing; }

void file_row(EditorState* state, AsepriteNode* ase) {
  UI_PropLabel("File");
  // The field is 30 pixels narrower, leaving space for the 26-pixel edit button and its 4-pixel
  // gap on the same line.
  ImGui::SetNextItemWidth(field_width() - 30);
  const Picked picked =
      asset_picker("insp.ase.file", ase->file, Editor_ListProjectFiles(state, "", {".aseprite", ".ase"}), true);
  UI_Tooltip("An Aseprite file (.aseprite / .ase) in the project");
  if (picked.changed) {
    Editor_RecordUndo(state, "Aseprite file");
    ase->file = Node_CopyString(ase, picked.path);
  }
  ImGui::SameLine(0, 4);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  const bool edit = ImGui::Button((std::string(ICON_PEN_TO_SQUARE) + "##insp.ase.edit").c_str(), ImVec2(26, 26));
  ImGui::PopStyleColor(3);
  Drive_Item("insp.ase.edit");
  UI_Tooltip("Edit in Aseprite (saving there updates it here)");
  // Does nothing for an empty file. Otherwise it resolves the project path against the hosted
  // game's context, or against none when no game is loaded.
  if (edit && !ase->file.empty())
    Aseprite_Edit(state, Project_ResolveAssetPath(state->game ? &state->game->gameContext : nullptr, ase->file));
}

void choose_tag(EditorState* state, AsepriteNode* ase, std::string_view name) {
  Editor_RecordUndo(state, "Aseprite animation");
  ase->animation = Node_CopyString(ase, name);
  AsepriteNode_Play(ase, ase->animation);
  // After the switch the node plays only if it is the playing preview, so picking a tag outside
  // the preview leaves it still.
  ase->playing = ase_previewing(ase);
}

void tag_row(EditorState* state, AsepriteNode* ase, const Ase_Document* doc) {
  UI_PropLabel("Animation");
  ImGui::SetNextItemWidth(field_width());
  // The preview text stays "(every frame)" unless a tag matches the stored name, so a name missing
  // from the file also shows this way.
  std::string preview = "(every frame)";
  for (const Ase_Tag& tag : doc->tags)
    if (tag.name == ase->animation) preview = std::string(tag.name);
  if (ImGui::BeginCombo("##ase_tag", preview.c_str(), ImGuiComboFlags_HeightLarge)) {
    // The empty name stands for playing no particular tag.
    if (ImGui::Selectable("(every frame)", ase->animation.empty())) choose_tag(state, ase, "");
    for (const Ase_Tag& tag : doc->tags) {
      const std::string name(tag.name);
      if (ImGui::Selectable(Ase_TagLabel(doc, tag).c_str(), tag.name == ase->animation)) choose_tag(state, ase, name);
      Drive_Item("insp.ase.tag:" + name);
    }
    if (doc->tags.empty()) UI_DimText("No tags in this file (Aseprite: Frame > Tags)");
    ImGui::EndCombo();
  }
  Drive_Item("insp.ase.tag");
  UI_Tooltip("The tag played: its direction and repeat count are Aseprite's");
}

void frame_row(EditorState* state, AsepriteNode* ase, const Ase_Document* doc) {
  // The row is hidden entirely while simulating.
  if (state->simulating) return;
  UI_PropLabel("Frame");
  const bool playing = ase_previewing(ase);
  if (UI_IconButton(playing ? ICON_PAUSE : ICON_PLAY, "insp.ase.preview",
                    playing ? "Pause" : "Play the tag in the viewport", 26, playing)) {
    if (preview_is(ase)) {
      asePreview = {};
      ase->playing = false;
    } else {
      asePreview = {NodeRef_Make(ase), true};
      AsepriteNode_Play(ase, ase->animation);
    }
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  // last is the highest frame index, or 0 for a file with no frames. shown clamps the node's frame
  // into that range before indexing, so frame 7 of a 5-frame file reads frame 4's duration.
  const int64_t last = std::max<int64_t>(doc->frames.size() - 1, 0);
  int frame = int(ase->frame);
  const int64_t shown = std::clamp<int64_t>(ase->frame, 0, last);
  const int64_t ms = doc->frames.empty() ? 0 : doc->frames[shown].duration;
  // The doubled percent comes out as "%d". The slider receives a format such as "%d  (100 ms)" and
  // fills in the frame number itself.
  const std::string format = Text_Format("%%d  (%d ms)", int(ms));
  if (ImGui::SliderInt("##ase_frame", &frame, 0, int(last), format.c_str())) ase->frame = frame;
  Drive_Item("insp.ase.frame");
  if (!ase_previewing(ase)) return;
  // While previewing, advances the node by this frame's delta time. It replays the tag whenever
  // the node's playing flag has dropped, so the preview keeps going.
  AsepriteNode_Update(ase, state->game ? &state->game->gameContext : nullptr, ImGui::GetIO().DeltaTime);
  if (!ase->playing) AsepriteNode_Play(ase, ase->animation);
}

void pivot_row(EditorState* state, AsepriteNode* ase, const Ase_Document* doc) {
  UI_PropLabel("Pivot Slice");
  ImGui::SetNextItemWidth(field_width());
  const std::string preview = ase->pivotSlice.empty() ? "(the node's pivot)" : std::string(ase->pivotSlice);
  if (ImGui::BeginCombo("##ase_pivot", preview.c_str())) {
    std::string chosen;
    bool choose = false;
    // The default entry leaves chosen empty, which clears pivotSlice and falls back to the node's
    // own pivot.
    if (ImGui::Selectable("(the node's pivot)", ase->pivotSlice.empty())) choose = true;
    for (const Ase_Slice& slice : doc->slices) {
      // Only slices that carry a pivot are offered.
      if (!slice.has_pivot) continue;
      const std::string name(slice.name);
      if (ImGui::Selectable(name.c_str(), slice.name == ase->pivotSlice)) {
        choose = true;
        chosen = name;
      }
      Drive_Item("insp.ase.pivot:" + name);
    }
    if (choose) {
      Editor_RecordUndo(state, "Aseprite pivot");
      ase->pivotSlice = Node_CopyString(ase, chosen);
    }
    ImGui::EndCombo();
  }
  Drive_Item("insp.ase.pivot");
  UI_Tooltip("A slice with a pivot (Aseprite: Slice tool, then the slice's properties): the origin follows it frame "
             "by frame");
}

void layers_section(EditorState* state, AsepriteNode* ase, const Ase_Document* doc) {
  if (!UI_SectionHeader("Aseprite Layers", false)) return;
  // overrides is either empty, meaning the file's own visibility applies, or holds one flag per
  // layer indexed like doc->layers.
  const std::span<bool> overrides = Ase_LayerOverrides(doc, ase->hideLayers, ase->showLayers, Temp_Allocator());
  for (int64_t i = 0; i < doc->layers.size(); ++i) {
    const Ase_Layer& layer = doc->layers[i];
    int depth = 0;
    // Counts parents for indentation, stopping at an index outside the layer list or after 64
    // steps, so a looping parent chain cannot hang the loop.
    for (int64_t p = layer.parent; p >= 0 && p < doc->layers.size() && depth < 64; p = doc->layers[p].parent) ++depth;
    const char* suffix = layer.kind == Ase_Layer_Kind::Group     ? " (group)"
                         : layer.kind == Ase_Layer_Kind::Tilemap ? " (tilemap)"
                         : (layer.flags & 64) != 0              ? " (reference)"
                                                                : "";
    const bool inFile = (layer.flags & 1) != 0;
    // The checkbox starts from the override when there is one, else from the visibility the file's
    // flags give.
    bool visible = overrides.empty() ? inFile : overrides[size_t(i)];
    const std::string name(layer.name);
    const float indent = 14.0f * float(depth) + 1;
    ImGui::Indent(indent);
    // The index after ## keeps checkbox IDs distinct when two layers share a name.
    if (ImGui::Checkbox(Text_Format("%s%s##ase_layer_%d", name.c_str(), suffix, int(i)).c_str(), &visible)) {
      Editor_RecordUndo(state, "Aseprite layer");
      std::string hide(ase->hideLayers), show(ase->showLayers);
      // Edits copies of both lists, then stores them back as strings owned by the node.
      Ase_SetLayer(&hide, &show, name, visible, inFile);
      ase->hideLayers = Node_CopyString(ase, hide);
      ase->showLayers = Node_CopyString(ase, show);
    }
    Drive_Item("insp.ase.layer:" + name);
    if (!layer.user.text.empty()) UI_Tooltip(layer.user.text);
    ImGui::Unindent(indent);
  }
}

void data_section(const AsepriteNode* ase, const Ase_Document* doc) {
  // Skips the section when the file has neither slices nor sprite text.
  if ((doc->slices.empty() && doc->user.text.empty()) || !UI_SectionHeader("Aseprite Data", false)) return;
  if (!doc->user.text.empty()) UI_DimText("Sprite: " + std::string(doc->user.text));
  for (const Ase_Slice& slice : doc->slices) {
    // Shows slice geometry and pivot as keyed for the node's current frame.
    const Ase_Slice_Key key = Ase_SliceKeyAt(slice, ase->frame);
    std::string suffix;
    if (slice.nine_patch) suffix += ", 9-patch";
    if (slice.has_pivot) suffix += Text_Format(", pivot %d,%d", int(key.pivot[0]), int(key.pivot[1]));
    ImGui::Text("%s  %d,%d %dx%d%s", std::string(slice.name).c_str(), int(key.x), int(key.y), int(key.w), int(key.h),
                suffix.c_str());
    if (!slice.user.text.empty()) UI_Tooltip(slice.user.text);
  }
  UI_DimText("Scripts: node:aseprite_slice(name), aseprite_layer_data, aseprite_cel_data, aseprite_info");
}

// Removes every entry equal to `name` from a comma-separated list.
void drop(std::string* list, std::string_view name) {
  std::string out;
  size_t start = 0;
  // Reads the items between commas. The <= lets the item after the last comma be read. Example:
  // removing "a" from "a,b,a" gives "b". Empty items are dropped too, so removing "c" from "a,,b"
  // gives "a,b".
  while (start <= list->size()) {
    size_t end = list->find(',', start);
    if (end == std::string::npos) end = list->size();
    const std::string_view item = std::string_view(*list).substr(start, end - start);
    if (!item.empty() && item != name) out.append(out.empty() ? "" : ",").append(item);
    start = end + 1;
  }
  *list = out;
}

void append(std::string* list, std::string_view name) {
  // Joins with a bare comma, the same separator drop splits on.
  if (!list->empty()) list->push_back(',');
  list->append(name);
}

}  // namespace

std::string Ase_TagLabel(const Ase_Document* doc, const Ase_Tag& tag) {
  int64_t ms = 0;
  // Sums durations from the tag's first frame (raised to 0) through its last, stopping at the
  // file's frame count. Frames 0-3 at 100 ms each give 400 ms. A repeat count of 0 is shown as
  // "loops".
  for (int64_t f = std::max<int64_t>(tag.from, 0); f <= tag.to && f < doc->frames.size(); ++f) ms += doc->frames[f].duration;
  const std::string repeats = tag.repeats == 0 ? std::string("loops") : Text_Format("x%d", int(tag.repeats));
  return Text_Format("%s  (frames %d-%d, %s, %s, %d ms)", std::string(tag.name).c_str(), int(tag.from), int(tag.to),
                     direction_name(tag.direction), repeats.c_str(), int(ms));
}

void Ase_SetLayer(std::string* hide, std::string* show, std::string_view name, bool visible, bool visibleInFile) {
  drop(hide, name);
  drop(show, name);
  // Example: a layer visible in the file that the user hides lands in hide. Showing it again
  // leaves it in neither list, because it then matches the file.
  if (!visible && visibleInFile) append(hide, name);
  if (visible && !visibleInFile) append(show, name);
}

Ase_Slice_Key Ase_SliceKeyAt(const Ase_Slice& slice, int64_t frame) {
  Ase_Slice_Key found{};
  // Scans keys in list order and keeps the last one whose frame is at most the given frame. With
  // keys at frames 0 and 5, frame 7 gets the frame-5 key and frame 3 the frame-0 key.
  for (const Ase_Slice_Key& key : slice.keys)
    if (key.frame <= frame) found = key;
  return found;
}

void Inspector_Aseprite(EditorState* state, Node* node) {
  auto* ase = Node_As<AsepriteNode>(node);
  if (!ase || !UI_SectionHeader("Aseprite", true) || !UI_BeginProps("##ase")) return;
  file_row(state, ase);
  // Reloads when nothing is loaded or the file was changed since the last load, such as just now
  // in file_row.
  if (ase->res == nullptr || ase->loadedPath != ase->file) ase_ensure(ase);
  const Ase_Document* doc = ase->res ? ase->res->doc : nullptr;
  if (doc == nullptr) {
    // Closes the properties table opened above before the early return.
    ImGui::EndTable();
    UI_DimText(ase->file.empty() ? "Pick an Aseprite file, or drag one from Assets into the viewport."
                                 : "Could not load the file (see the console).");
    return;
  }
  tag_row(state, ase, doc);
  frame_row(state, ase, doc);
  pivot_row(state, ase, doc);
  UI_PropLabel("Size");
  const std::string slices = doc->slices.empty() ? std::string() : Text_Format(", %d slices", int(doc->slices.size()));
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  ImGui::TextWrapped("%dx%d, %d frames, %d tags, %d layers%s", int(doc->width), int(doc->height),
                     int(doc->frames.size()), int(doc->tags.size()), int(doc->layers.size()), slices.c_str());
  ImGui::PopStyleColor();
  ImGui::EndTable();
  layers_section(state, ase, doc);
  data_section(ase, doc);
}
