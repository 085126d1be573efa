/*
 * Holds the definition pages' shared plumbing: the panel selection, the host table of callbacks,
 * and the frames used by the list pages and modal dialogs. The defs_* wrappers call a host entry
 * only when it is set, so a page drawn before its owner installs anything does nothing.
 * LevelDefs_Install plugs LevelDefs_Draw and select_definition into the panel's seams and fills
 * each unset host entry with a level workspace function, keeping any entry an owner set first. A
 * dialog runs as defs_dialog_request, then defs_dialog_begin, then defs_dialog_buttons, which
 * closes the popup once a choice is made.
 */
#include "editor/level_defs/level_defs.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "editor/drive/test_drive.h"
#include "editor/dialogs/script_reference.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_new_layer.h"
#include "editor/level/level_project.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_topics.h"
#include "editor/level_defs/level_defs_entities.h"
#include "editor/level_defs/level_defs_enums.h"
#include "editor/level_defs/level_defs_layers.h"
#include "editor/level_defs/level_defs_tilesets.h"
#include "editor/level_defs/level_defs_widgets.h"
#include "editor/level_defs/level_defs_world.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"

Level_Defs_Sel defs;
Level_Defs_Host levelDefsHost;

// One glyph per layer type number, 0 to 3; an index outside that range reads past the array.
const char* const LAYER_TYPE_ICON[4] = {"\uF84C", "\uF1B2", "\uF00A", "\uE2CA"};

Defs_Texture defs_texture(int64_t tilesetUid) {
  return levelDefsHost.texture ? levelDefsHost.texture(tilesetUid) : Defs_Texture{};
}

void defs_after_defs() {
  const Ldtk_Doc* doc = GlobalLevel.doc;
  // Runs the host's afterDefs only when a document is open and it has at least one level;
  // otherwise nothing happens.
  if (doc && !doc->levels.empty() && levelDefsHost.afterDefs) levelDefsHost.afterDefs();
}

void defs_ref_open(std::string_view topic) {
  if (levelDefsHost.refOpen) levelDefsHost.refOpen(topic);
}

std::string defs_doc_rel(std::string_view projectPath) {
  const Ldtk_Doc* doc = GlobalLevel.doc;
  if (!doc) return std::string(projectPath);
  // The game-project path is joined to projectDir, normalised, then made relative to the LDtk
  // file's folder. With projectDir "/game", path "art/a.png" and doc dir "/game/maps", the result
  // is "../art/a.png".
  const std::filesystem::path full = std::filesystem::path(GlobalEditor.projectDir) / std::string(projectPath);
  const std::filesystem::path rel =
      full.lexically_normal().lexically_relative(std::filesystem::path(std::string(doc->dir)).lexically_normal());
  // lexically_relative gives an empty path when no relative form exists, and the input is then
  // returned unchanged.
  return rel.empty() ? std::string(projectPath) : rel.generic_string();
}

void defs_sync_palette() {
  if (levelDefsHost.syncPalette) levelDefsHost.syncPalette();
}

void LevelDefs_Draw(Level_Panel_Tab tab) {
  // Comparing as uint8_t treats Project as the last tab, so any larger value draws nothing.
  if (!GlobalLevel.doc || uint8_t(tab) > uint8_t(Level_Panel_Tab::Project)) return;
  switch (tab) {
    case Level_Panel_Tab::World: LevelDefs_WorldPage(); break;
    case Level_Panel_Tab::Level: break;
    case Level_Panel_Tab::Tilesets: LevelTilesets_Page(); break;
    case Level_Panel_Tab::Entities: LevelDefs_EntitiesPage(); break;
    case Level_Panel_Tab::Enums: LevelDefs_EnumsPage(); break;
    case Level_Panel_Tab::Layers: LevelDefs_LayersPage(); break;
    case Level_Panel_Tab::Rules:
      if (levelDefsHost.rulesPage) levelDefsHost.rulesPage();
      break;
    case Level_Panel_Tab::Project:
      if (levelDefsHost.projectPage) levelDefsHost.projectPage();
      break;
  }
}

namespace {

// Selects a definition on its page before the tab is asked for.
void select_definition(Level_Panel_Tab tab, int64_t uid) {
  switch (tab) {
    case Level_Panel_Tab::Layers: defs.layerUid = uid; break;
    case Level_Panel_Tab::Entities: defs.entityUid = uid; break;
    // Only the tileset page's selection is set here; its type is not shown.
    case Level_Panel_Tab::Tilesets: lt.selected = uid; break;
    case Level_Panel_Tab::Rules:
      if (levelDefsHost.setRulesLayer) levelDefsHost.setRulesLayer(uid);
      break;
    // The World, Level, Enums and Project tabs keep their current selection.
    default: break;
  }
}

}  // namespace

void LevelDefs_Install() {
  LevelDefs_Page = LevelDefs_Draw;
  LevelDefs_Select = select_definition;
  // The workspace's services, each installed only when not set already.
  Level_Defs_Host& host = levelDefsHost;
  if (!host.texture)
    host.texture = [](int64_t uid) {
      const Texture2D* texture = level_texture_ptr(uid);
      return texture ? Defs_Texture{texture->id, texture->width, texture->height} : Defs_Texture{};
    };
  if (!host.reloadTexture) host.reloadTexture = level_reload_texture;
  if (!host.afterDefs) host.afterDefs = level_after_defs;
  if (!host.refOpen) host.refOpen = [](std::string_view topic) { LevelRef_Open(&GlobalEditor, topic); };
  if (!host.setLevel) host.setLevel = LevelEditor_SetLevel;
  if (!host.newLayerRequest) host.newLayerRequest = Level_OpenNewLayer;
  if (!host.syncPalette) host.syncPalette = level_sync_palette;
  // The enum sync seam follows the same rule as the host entries and is filled only when unset.
  if (!LevelEditor_EnumSync) LevelEditor_EnumSync = LevelEnums_QuietSync;
}

void defs_list_begin(const char* id, float width) {
  ImGui::BeginChild(id, ImVec2(width, 0), ImGuiChildFlags_Borders);
}

bool defs_list_end(const char* backgroundMenu) {
  // The invisible filler takes the list's remaining height, at least 20 px, so empty space below
  // the rows is an item that can be right-clicked.
  const float rest = std::max(ImGui::GetContentRegionAvail().y, 20.0f);
  ImGui::InvisibleButton("##list_rest", ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), rest));
  bool open = false;
  if (backgroundMenu && *backgroundMenu) open = ImGui::BeginPopupContextItem(backgroundMenu);
  // While the menu is open the child is left open, so the caller ends the popup and then the
  // child.
  if (open) return true;
  ImGui::EndChild();
  return false;
}

void defs_props_begin(const char* id) {
  ImGui::SameLine(0, 8);
  ImGui::BeginChild(id, ImVec2(0, 0));
}

void defs_props_end() { ImGui::EndChild(); }

bool defs_add_button(std::string_view text, std::string_view id, std::string_view tip, std::string_view topic,
                     float width) {
  const std::string label = Text_Format("%s  %s", DEFS_ICON_PLUS, std::string(text).c_str());
  const bool clicked = UI_Button(label, id, ImVec2(width, 0));
  level_tip(tip, topic);
  return clicked;
}

bool defs_row(std::string_view label, std::string_view listPrefix, int64_t uid, bool selected, float height,
              std::string_view autoId, std::string_view tip, std::string_view topic) {
  // The uid after "##" gives each row its own ImGui id even when labels repeat: label "Player",
  // prefix "edl", uid 12 gives "Player##edl12".
  const std::string name = Text_Format("%s##%s%lld", std::string(label).c_str(), std::string(listPrefix).c_str(),
                                       static_cast<long long>(uid));
  const bool clicked = ImGui::Selectable(name.c_str(), selected, 0, ImVec2(0, height));
  Drive_Item(autoId);
  level_tip(tip, topic);
  return clicked;
}

void defs_help_item(std::string_view topic) {
  ImGui::Separator();
  if (ctx_item(DEFS_ICON_HELP, "Help", "", true)) defs_ref_open(topic);
}

void defs_dialog_request(bool* request, const char* title) {
  if (!*request) return;
  *request = false;
  ImGui::OpenPopup(title);
}

bool defs_dialog_begin(const char* title) {
  const ImGuiViewport* view = ImGui::GetMainViewport();
  // The window is centred only when it appears, so the user can move it afterwards.
  ImGui::SetNextWindowPos(view->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  return ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

int defs_dialog_buttons(std::string_view okLabel, std::string_view okId, std::string_view cancelId,
                        std::string_view topic) {
  int result = 0;
  if (UI_PrimaryButton(okLabel, okId)) result = 1;
  ImGui::SameLine();
  if (UI_Button("Cancel", cancelId)) result = -1;
  level_tip("Close without changing anything", topic);
  // Escape counts as cancel only when neither button was clicked this frame.
  if (result == 0 && ImGui::IsKeyPressed(ImGuiKey_Escape)) result = -1;
  // Must run inside the popup begun by defs_dialog_begin, because it closes the current popup.
  if (result != 0) ImGui::CloseCurrentPopup();
  return result;
}
