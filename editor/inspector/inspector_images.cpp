/*
 * Draws the inspector sections that choose image and font files. Each section returns early unless
 * the node is of a matching kind, its header is open and its property table begins; it then calls
 * ImGui::EndTable itself. File lists come from Editor_ListProjectFiles filtered by extension.
 * Every edit records an undo step before it changes the node, so the step holds the earlier value.
 * Textures are loaded through the running game's ResourceManager when one exists; with no game, a
 * cleared sprite skips the release.
 */
#include "editor/inspector/inspector_images.h"

#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/scene/scene_history.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/project/project_apply.h"
#include "engine/render/nine_slice_node.h"
#include "engine/render/parallax_node.h"
#include "engine/resources/resource_manager.h"
#include "engine/sprites/frame_animation_node.h"
#include "engine/sprites/texture_node.h"
#include "engine/text/dialogue_node.h"
#include "engine/text/text_node.h"

namespace {

// Lists the image files under `folder`. An empty folder lists the whole project, as the "Texture"
// section does.
std::vector<std::string_view> images(EditorState* state, std::string_view folder) {
  return Editor_ListProjectFiles(state, folder, {".png", ".jpg", ".jpeg", ".bmp", ".tga"});
}

// Leaves 24 pixels to the right of the field for its reset button, but never makes the field
// narrower than 40 pixels.
void set_width() { ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f)); }

// Null while no game is loaded; callers must check it before releasing a texture.
ResourceManager* resources_of(EditorState* state) { return state->game ? &state->game->resourceManager : nullptr; }

// A path field of the node: the picked path copied in with the node's
// allocator (empty for None), after the undo step.
void pick_into(EditorState* state, Node* node, std::string_view* field, std::string_view id,
               const std::vector<std::string_view>& candidates, const char* undo) {
  set_width();
  const Picked picked = asset_picker(id, *field, candidates, true);
  if (!picked.changed) return;
  // The undo step comes before the write, so undoing restores the old path.
  Editor_RecordUndo(state, undo);
  *field = Node_CopyString(node, picked.path);
}

}  // namespace

void Editor_SetTexture(EditorState* state, TextureNode* node, std::string_view path) {
  ResourceManager* resources = resources_of(state);
  // An empty path clears the sprite: the texture is released when both it and a resource manager
  // exist, then the pointer and the stored path are dropped.
  if (path.empty()) {
    if (node->texture && resources) ResourceManager_ReleaseTexture(resources, node->texture);
    node->texture = nullptr;
    node->filePath = {};
    return;
  }
  // The project-relative path is kept as the node's path; the resolved path is the one that gets
  // loaded.
  const std::string resolved = Project_ResolveAssetPath(state->game ? &state->game->gameContext : nullptr, path);
  TextureNode_Load(node, resources, path, resolved);
}

// Worked example: a 320×80 texture with 200 px available gives a width of min(200, 160) = 160 and
// a height of 80·160/320 = 40. The max(…, 1) avoids dividing by zero when the width is 0.
Vector2 Sprite_PreviewSize(Vector2 textureSize, float available) {
  const float width = std::min(available, 160.0f);
  return Vector2{width, textureSize.y * width / std::max(textureSize.x, 1.0f)};
}

void FrameAnimation_FramesFrom(EditorState* state, Node* node, std::string_view folder) {
  auto* anim = Node_As<FrameAnimationNode>(node);
  if (!anim) return;
  // Old frames are released through the resource manager of the node's own game when it has one,
  // and through the editor's otherwise.
  ResourceManager* own = node->gameContext && node->gameContext->game ? &node->gameContext->game->resourceManager
                                                                       : resources_of(state);
  for (SharedTexture* texture : anim->frames)
    if (texture && own) ResourceManager_ReleaseTexture(own, texture);
  anim->frames.clear();
  anim->framePaths.clear();
  // Resets the frame range and the playhead so they never point past the new, possibly shorter,
  // frame list.
  anim->end = 0;
  anim->currentFrame = 0;
  GameContext* ctx = state->game ? &state->game->gameContext : nullptr;
  // Only .png files count, taken in the order the file list gives them; an empty folder leaves
  // zero frames.
  for (std::string_view file : Editor_ListProjectFiles(state, folder, {".png"}))
    FrameAnimationNode_AddFrame(anim, resources_of(state), Project_ResolveAssetPath(ctx, file));
  anim->finishedNotified = false;
  // Restarts the ticker when its start hook is set, so the new frames play from the first one.
  if (anim->ticker.start) anim->ticker.start(&anim->ticker, true);
}

void Inspector_Sprite(EditorState* state, Node* node) {
  auto* sprite = Node_As<TextureNode>(node);
  if (!sprite || !UI_SectionHeader("Sprite", true) || !UI_BeginProps("##sprite")) return;
  UI_PropLabel("Texture");
  set_width();
  const Picked picked = asset_picker("insp.texture", sprite->filePath, images(state, "textures"), true);
  if (picked.changed) {
    Editor_RecordUndo(state, "Set texture");
    Editor_SetTexture(state, sprite, picked.path);
  }
  // The reset button is offered only while a path is set, and it clears the image through the same
  // path as an empty pick.
  if (field_reset("insp.texture", !sprite->filePath.empty())) {
    Editor_RecordUndo(state, "Clear texture");
    Editor_SetTexture(state, sprite, "");
  }
  // A texture counts as loaded only when it has a GPU id. A failed load hides both the size row
  // and the preview.
  const bool loaded = sprite->texture != nullptr && sprite->texture->gpu.id != 0;
  if (loaded) {
    UI_PropLabel("Size");
    UI_DimText(Text_Format("%.0f \u00D7 %.0f px", sprite->size.x, sprite->size.y));
  }
  // The table is closed before the preview, so the image spans the full width instead of one
  // column.
  ImGui::EndTable();
  if (!loaded) return;
  const Vector2 size = Sprite_PreviewSize(sprite->size, ImGui::GetContentRegionAvail().x);
  ImGui::Image(ImTextureID(uintptr_t(sprite->texture->gpu.id)), ImVec2(size.x, size.y));
}

void Inspector_TexturePath(EditorState* state, Node* node) {
  std::string_view* field = nullptr;
  const char* tip = "";
  // Nine-slice and parallax nodes store only a path and load it themselves, so the picker writes
  // the field through pick_into instead of loading a texture here.
  if (auto* nine = Node_As<NineSliceNode>(node)) {
    field = &nine->texturePath;
    tip = "The borders (Margins) keep their size; the middle stretches";
  } else if (auto* parallax = Node_As<ParallaxNode>(node)) {
    field = &parallax->texturePath;
    tip = "Factor 1 moves with the world, 0 stays on screen; repeat to tile it";
  }
  if (!field || !UI_SectionHeader("Texture", true) || !UI_BeginProps("##texpath")) return;
  UI_PropLabel("Texture");
  pick_into(state, node, field, "insp.texture-path", images(state, ""), "Texture");
  UI_Tooltip(tip);
  ImGui::EndTable();
}

void Inspector_FrameAnimation(EditorState* state, Node* node) {
  auto* anim = Node_As<FrameAnimationNode>(node);
  if (!anim || !UI_SectionHeader("Animation", true) || !UI_BeginProps("##anim")) return;
  UI_PropLabel("Frames");
  UI_DimText(Text_Format("%d frame(s)", int(anim->frames.size())));
  UI_PropLabel("Frames From");
  set_width();
  if (ImGui::BeginCombo("##framesdir", "Choose folder...")) {
    for (const std::string& dir : Editor_ListProjectDirs(state)) {
      if (ImGui::Selectable(dir.c_str(), false)) {
        Editor_RecordUndo(state, "Set animation frames");
        // The undo step is recorded before the frames are replaced, so undoing restores the
        // earlier frame list.
        FrameAnimation_FramesFrom(state, anim, dir);
      }
      Drive_Item("pick:" + dir);
    }
    ImGui::EndCombo();
  }
  Drive_Item("insp.frames");
  UI_PropLabel("FPS");
  set_width();
  float fps = anim->ticker.framesPerSecond;
  // The rate changes only through the ticker's setFPS hook; without the hook, dragging has no
  // effect.
  if (ImGui::DragFloat("##fps", &fps, 0.2f, 1, 120, "%.0f") && anim->ticker.setFPS) anim->ticker.setFPS(&anim->ticker, fps);
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Edit FPS");
  Drive_Item("insp.fps");
  // Reads the rate back from the ticker so the reset button compares against the stored value, not
  // the dragged one; 12 is the default it resets to.
  fps = anim->ticker.framesPerSecond;
  if (reset_after(state, "insp.fps", &fps, 12, "FPS") && anim->ticker.setFPS) anim->ticker.setFPS(&anim->ticker, fps);
  UI_PropLabel("Loop");
  ImGui::Checkbox("##loop", &anim->loop);
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Toggle loop");
  Drive_Item("insp.loop");
  // Loop resets to on.
  reset_after(state, "insp.loop", &anim->loop, true, "loop");
  ImGui::EndTable();
}

void Inspector_Font(EditorState* state, Node* node) {
  std::string_view* field = nullptr;
  // Text and dialogue nodes share the picker; any other kind leaves `field` null and draws
  // nothing.
  if (auto* text = Node_As<TextNode>(node)) field = &text->font;
  else if (auto* dialogue = Node_As<DialogueNode>(node)) field = &dialogue->font;
  if (!field || !UI_SectionHeader("Font", true) || !UI_BeginProps("##font")) return;
  UI_PropLabel("Font");
  pick_into(state, node, field, "insp.font", Editor_ListProjectFiles(state, "", {".ttf", ".otf", ".fnt"}), "Font");
  UI_Tooltip("None: the engine font. .ttf / .otf (any size; SDF for scaling), .fnt (BMFont)");
  ImGui::EndTable();
}
