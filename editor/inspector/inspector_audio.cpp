/*
 * Shows and swaps the audio file of sound and music nodes. The picker shows the loaded resource's
 * path made project-relative. A pick or reset records undo and calls Audio_SetFile, which releases
 * the old resource through the hosted game's resource manager, stores the resolved path and loads
 * the new file.
 */
#include "editor/inspector/inspector_audio.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "editor/inspector/inspector_fields.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/scene/scene_history.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/audio/music_node.h"
#include "engine/audio/sound_node.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/project/project_apply.h"
#include "engine/resources/resource_manager.h"

void Audio_SetFile(EditorState* state, Node* node, std::string_view path) {
  // With no hosted game there is no manager, so the old resource is not released and loading
  // receives a null manager.
  ResourceManager* resources = state->game ? &state->game->resourceManager : nullptr;
  // An empty path stays empty rather than being resolved, which clears the node's file.
  const std::string full = path.empty() ? std::string()
                                        : Project_ResolveAssetPath(state->game ? &state->game->gameContext : nullptr, path);
  // A node matching the sound type is handled as a sound, before the music check.
  if (auto* sound = Node_As<SoundNode>(node)) {
    if (sound->audio && resources) ResourceManager_ReleaseSound(resources, sound->audio);
    sound->audio = nullptr;
    sound->audioPath = Node_CopyString(node, full);
    if (!full.empty()) SoundNode_Load(sound, resources, full);
  } else if (auto* music = Node_As<MusicNode>(node)) {
    if (music->music && resources) ResourceManager_ReleaseMusic(resources, music->music);
    music->music = nullptr;
    music->audioPath = Node_CopyString(node, full);
    if (!full.empty()) MusicNode_Load(music, resources, full);
  }
}

void Inspector_Audio(EditorState* state, Node* node) {
  auto* sound = Node_As<SoundNode>(node);
  auto* music = Node_As<MusicNode>(node);
  if ((!sound && !music) || !UI_SectionHeader("Audio", true) || !UI_BeginProps("##audio")) return;
  // The shown path comes from the loaded resource, not the stored path, so a file that did not
  // load shows as empty.
  const std::string loaded = sound ? (sound->audio ? sound->audio->filePath : std::string())
                                   : (music->music ? music->music->filePath : std::string());
  const std::string current(asset_rel_editor(state, loaded));
  UI_PropLabel("Audio File");
  // Leaves 24 pixels beside the picker, with a minimum field width of 40.
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f));
  const Picked picked =
      asset_picker("insp.audio", current, Editor_ListProjectFiles(state, "audio", {".wav", ".ogg", ".mp3"}), true);
  const bool reset = field_reset("insp.audio", !current.empty());
  if (picked.changed || reset) {
    Editor_RecordUndo(state, "Set audio");
    Audio_SetFile(state, node, reset ? std::string() : picked.path);
  }
  ImGui::EndTable();
}
