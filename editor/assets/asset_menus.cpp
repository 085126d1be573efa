/*
 * Gives each Assets panel entry its behaviour and builds the panel's context menus with ImGui.
 * asset_events runs right after an entry's selectable. It opens the entry menu, starts a drag
 * unless the entry is a package, selects the asset on click, paints the import highlight, handles
 * a double click by kind and shows a tooltip for that kind. The entry menu is entry_menu: the
 * items of the kind from kind_items, then the items every entry shares. Nearly every item goes
 * through Asset_MenuItem, which registers it with the test driver right after drawing it. Deleting
 * a package takes two steps: the package menu only stores the path in pendingPackageDelete, and
 * AssetPackageDelete_Render, called each frame, shows the confirmation modal until Delete, Cancel
 * or Escape clears that path.
 */
#include "editor/assets/asset_menus.h"

#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "editor/assets/asset_actions.h"
#include "editor/assets/asset_browser.h"
#include "editor/assets/asset_globals.h"
#include "editor/shell/icons.h"
#include "editor/assets/asset_move.h"
#include "editor/assets/aseprite_editor.h"
#include "editor/assets/file_drops.h"
#include "editor/assets/import_dialog.h"
#include "editor/assets/preview_panel.h"
#include "editor/assets/sprite_slicer.h"
#include "editor/code/code_docs.h"
#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_material.h"
#include "editor/playtest/playtest.h"
#include "editor/scene/components.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "editor/scene/scene_tabs.h"
#include "editor/services/native_dialog.h"
#include "editor/services/system_run.h"
#include "editor/settings/file_ops.h"
#include "editor/settings/project_files.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/audio/music_node.h"
#include "engine/audio/sound_node.h"
#include "engine/core/game.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/sprites/aseprite_node.h"
#include "engine/project/project_apply.h"
#include "engine/render/material.h"
#include "engine/render/tile_map_node.h"
#include "engine/sprites/texture_node.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

// Empty while no package deletion is waiting; while it holds a path, AssetPackageDelete_Render
// keeps the confirmation modal up.
std::string pendingPackageDelete;

namespace {

// The text before the last '/', and empty for a top-level path: "textures/hero.png" gives
// "textures" and "hero.png" gives "". Paste and Duplicate use it as the target folder.
std::string folder_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// True only while three things hold: the highlight list is not empty, the system clock in
// nanoseconds has not passed `until`, and the path appears in the list with exactly the same text.
bool highlighted(const std::string& path) {
  if (importHighlight.paths.empty()) return false;
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  if (now > importHighlight.until) return false;
  return std::find(importHighlight.paths.begin(), importHighlight.paths.end(), path) != importHighlight.paths.end();
}

// The result is a printf format with exactly one %s, for the project-relative path. Shader, Other
// and Package fall to the default and show only the path.
const char* tooltip_format(Asset_Kind kind) {
  switch (kind) {
    case Asset_Kind::Scene: return "%s - double-click to open";
    case Asset_Kind::Component: return "%s - double-click or drag into the viewport to add";
    case Asset_Kind::Script: return "%s - drag onto a node in the viewport to attach (or right-click > Make Global)";
    case Asset_Kind::Texture: return "%s - drag into the viewport to add a sprite";
    case Asset_Kind::Audio: return "%s - drag into the viewport to add a sound";
    case Asset_Kind::Level: return "%s - LDtk project: double-click or drag into the viewport to add a level";
    case Asset_Kind::Sprite:
      return "%s - Aseprite: drag into the viewport to add (its tags play); double-click to edit in Aseprite";
    default: return "%s";
  }
}

// Goes through the addLevel seam when it is set; otherwise the level is placed like any dropped
// asset, at the same point.
void add_level(EditorState* state, const std::string& path, Vector2 at) {
  if (actionSeams.addLevel) actionSeams.addLevel(state, path, at);
  else dropsPlaceAsset(state, path, at);
}

// Scenes and components take the project-relative path, while scripts, shaders and Aseprite files
// take the absolute one. Components and levels are placed at the view centre. A double click on
// Texture, Audio, Other or Package does nothing.
void double_click(EditorState* state, const std::string& path, Asset_Kind kind, const std::string& absolute) {
  switch (kind) {
    case Asset_Kind::Scene: Editor_OpenScene(state, path); break;
    case Asset_Kind::Component: Editor_InstantiateComponentFile(state, path, state->viewTarget); break;
    case Asset_Kind::Script:
    case Asset_Kind::Shader: Editor_OpenScript(state, absolute); break;
    case Asset_Kind::Level: add_level(state, path, state->viewTarget); break;
    case Asset_Kind::Sprite: Aseprite_Edit(state, absolute); break;
    default: break;
  }
}

void open_external(EditorState* state, const std::string& target) { System_Open(state, target); }

// Whether an item is enabled depends on the editor's state: an open scene, the selected node, and
// the type of that node as found by Node_As.
void kind_items(EditorState* state, const std::string& path, Asset_Kind kind, const std::string& absolute) {
  const bool sceneOpen = state->scene != nullptr;
  Node* selected = state->selected;
  switch (kind) {
    case Asset_Kind::Other:
    case Asset_Kind::Package:
      if (Asset_MenuItem(ICON_FOLDER_OPEN, "Open With Default App", "open-external", true))
        open_external(state, absolute);
      break;
    case Asset_Kind::Scene:
      if (Asset_MenuItem(ICON_FOLDER_OPEN, "Open", "open-scene", true)) Editor_OpenScene(state, path);
      // The && chain plays only when the item is chosen, the scene opened, and the playRequest
      // seam is set; the item is disabled while the game runs.
      if (Asset_MenuItem(ICON_PLAY, "Play This Scene", "play-scene", !state->gameRunning) &&
          Editor_OpenScene(state, path) && actionSeams.playRequest)
        actionSeams.playRequest(state, true);
      // Disabled when this scene is already the startup scene. The scene is also added to the
      // project's scene list if it is missing there, before the config is saved.
      if (Asset_MenuItem(ICON_FLAG, "Set as Startup Scene", "startup-scene", path != state->project.initial_scene)) {
        state->project.initial_scene = path;
        auto& scenes = state->project.scenes;
        if (std::find(scenes.begin(), scenes.end(), path) == scenes.end()) scenes.push_back(path);
        Project_SaveConfigToFile(state->projectDir, &state->project);
        Editor_Log(state, Editor_LogLevel::Info, "Startup scene: %s", path.c_str());
      }
      break;
    case Asset_Kind::Component:
      if (Asset_MenuItem(ICON_CUBES, "Edit Component", "edit-component", true)) Editor_OpenComponent(state, path);
      if (Asset_MenuItem(ICON_ADD, "Add to Scene", "add-component", sceneOpen))
        Editor_InstantiateComponentFile(state, path, state->viewTarget);
      if (Asset_MenuItem(ICON_ADD, "Add as Child of Selected", "add-component-child", sceneOpen && selected))
        Editor_InstantiateComponentFile(state, path, selected->globalPosition);
      break;
    case Asset_Kind::Script: {
      if (Asset_MenuItem(ICON_CODE, "Edit Script", "edit-script", true)) Editor_OpenScript(state, absolute);
      const bool attachable = selected && !(state->scene && selected == state->scene->rootNode);
      if (Asset_MenuItem(ICON_ADD, "Attach to Selected Node", "attach-script", attachable))
        for (Node* node : Editor_SelectionRoots(state)) Editor_AttachScript(state, node, path);
      // The global's name is taken from the first global whose script is this path; a non-empty
      // name turns the item into Remove Global.
      std::string global;
      for (const Global_Script& g : state->project.globals)
        if (g.script == path) {
          global = g.name;
          break;
        }
      if (!global.empty()) {
        if (Asset_MenuItem(ICON_GLOBE, "Remove Global (" + global + ")", "remove-global", true))
          Editor_SetScriptGlobal(state, path, false);
      } else if (Asset_MenuItem(ICON_GLOBE, "Make Global", "make-global", true)) {
        Editor_SetScriptGlobal(state, path, true);
      }
      break;
    }
    case Asset_Kind::Texture:
      if (Asset_MenuItem(ICON_ADD, "Add Sprite to Scene", "add-sprite", sceneOpen))
        dropsPlaceAsset(state, path, state->viewTarget);
      // Enabled only when the selection is a TextureNode. The undo step is recorded before the
      // texture is loaded, and the load receives both the project path and the resolved path.
      if (Asset_MenuItem(ICON_IMAGE, "Use on Selected Sprite", "use-texture", Node_As<TextureNode>(selected))) {
        Editor_RecordUndo(state, "Set texture");
        TextureNode_Load(Node_As<TextureNode>(state->selected), &state->game->resourceManager, path,
                         Project_ResolveAssetPath(Editor_GameContext(state), path));
      }
      if (Asset_MenuItem(ICON_TABLE_CELLS, "Slice Sprite Sheet...", "slice-sheet", true)) {
        Slicer_Open();
        // The slicer opens even when the path is empty; only a non-empty path is handed to it as
        // the texture.
        if (!path.empty()) slicer_set_texture(state, path);
      }
      if (Asset_MenuItem(ICON_TABLE_CELLS, "Use as Tileset of Selected Tile Map", "use-tileset",
                         Node_As<TileMapNode>(selected))) {
        Editor_RecordUndo(state, "Set tileset");
        TileMapNode_SetTileset(Node_As<TileMapNode>(state->selected), path, Editor_GameContext(state));
      }
      break;
    case Asset_Kind::Audio:
      if (Asset_MenuItem(ICON_ADD, "Add Sound to Scene", "add-sound", sceneOpen))
        dropsPlaceAsset(state, path, state->viewTarget);
      // viewTarget is saved and put back around node creation, so the view stays where it was. The
      // node is named by the file's stem: "audio/theme.ogg" gives "theme".
      if (Asset_MenuItem(ICON_ADD, "Add Music to Scene", "add-music", sceneOpen)) {
        const Vector2 centre = state->viewTarget;
        if (Node* node = Editor_CreateNode(state, "MusicNode", fs::path(path).stem().string()))
          set_audio(state, node, path);
        state->viewTarget = centre;
      }
      // Enabled only for a SoundNode or a MusicNode; set_audio then loads the file into that node.
      if (Asset_MenuItem(ICON_MUSIC, "Use on Selected Sound/Music", "use-audio",
                         Node_As<SoundNode>(selected) || Node_As<MusicNode>(selected)))
        set_audio(state, selected, path);
      break;
    case Asset_Kind::Level:
      // The item is disabled when the openLevel seam is null, so the call below only runs when the
      // seam is set.
      if (Asset_MenuItem(ICON_MAP, "Edit in Level Tab", "edit-level", actionSeams.openLevel != nullptr))
        actionSeams.openLevel(state, path);
      if (Asset_MenuItem(ICON_ADD, "Add Level to Scene", "add-level", sceneOpen))
        add_level(state, path, state->viewTarget);
      if (Asset_MenuItem(ICON_TABLE_CELLS, "Open in LDtk", "open-ldtk", true)) open_external(state, absolute);
      if (Asset_MenuItem(ICON_TABLE_CELLS, "Use on Selected Level", "use-level", Node_As<LdtkLevelNode>(selected))) {
        Editor_RecordUndo(state, "Set LDtk project");
        // Takes the resolved path, not the project-relative one, and an empty second argument.
        LdtkLevelNode_SetProject(Node_As<LdtkLevelNode>(state->selected),
                                 Project_ResolveAssetPath(Editor_GameContext(state), path), "");
      }
      break;
    case Asset_Kind::Shader:
      if (Asset_MenuItem(ICON_CODE, "Edit Shader", "edit-shader", true)) Editor_OpenScript(state, absolute);
      // Enabled for any selected node. The shader is set by its project-relative path after the
      // undo step is recorded.
      if (Asset_MenuItem(ICON_SPARKLES_TAB, "Use on Selected Node", "use-shader", selected != nullptr)) {
        Editor_RecordUndo(state, "Set shader");
        Material_SetShader(state->selected, path);
      }
      break;
    case Asset_Kind::Sprite:
      if (Asset_MenuItem(ICON_ADD, "Add Sprite to Scene", "add-aseprite", sceneOpen))
        dropsPlaceAsset(state, path, state->viewTarget);
      if (Asset_MenuItem(ICON_RUNNING, "Use on Selected Aseprite Node", "use-aseprite",
                         Node_As<AsepriteNode>(selected))) {
        Editor_RecordUndo(state, "Set Aseprite file");
        AsepriteNode* node = Node_As<AsepriteNode>(state->selected);
        // Only the node's file field is set here, to a copy held by the node; no load call follows
        // in this menu.
        node->file = Node_CopyString(node, path);
      }
      if (Asset_MenuItem(ICON_PEN_TO_SQUARE, "Edit in Aseprite", "edit-aseprite", true)) Aseprite_Edit(state, absolute);
      break;
  }
}

// Shows the entry's base name dimmed, then the kind's items, then the shared items. Paste Here and
// Duplicate work in the entry's own folder, and Show in Folder opens the directory holding the
// absolute path.
void entry_menu(EditorState* state, const std::string& path, Asset_Kind kind, const std::string& absolute) {
  ImGui::TextColored(UI_TEXT_DIM, "%s", std::string(Path_Base(path)).c_str());
  ImGui::Separator();
  kind_items(state, path, kind, absolute);
  ImGui::Separator();
  const std::string folder = folder_of(path);
  if (Asset_MenuItem(ICON_COPY, "Copy", "copy-asset", true)) Asset_Copy(path);
  if (Asset_MenuItem(ICON_PASTE, "Paste Here", "paste-asset", !assetClipboard.empty())) Asset_Paste(state, folder);
  if (Asset_MenuItem(ICON_CLONE, "Duplicate", "duplicate-asset", true)) Asset_Duplicate(state, path, folder);
  if (Asset_MenuItem(ICON_PEN, "Rename...", "rename-asset", true)) Asset_BeginRename(path);
  if (Asset_MenuItem(ICON_MAGNIFIER, "Find Usages", "find-usages", true)) Asset_ShowUsages(state, path, false);
  if (Asset_MenuItem(ICON_TRASH, "Delete...", "delete-asset", true)) Asset_BeginDelete(path);
  ImGui::Separator();
  if (Asset_MenuItem(ICON_LINK, "Copy Path", "copy-path", true)) ImGui::SetClipboardText(path.c_str());
  if (Asset_MenuItem(ICON_FOLDER_OPEN, "Show in Folder", "reveal", true))
    open_external(state, Path_Dir(absolute));
}

}  // namespace

// Drive_Item runs after ImGui::MenuItem so that it registers the item just drawn. The item is
// registered even when disabled. The visible text is the icon, two spaces, then the label.
bool Asset_MenuItem(const char* icon, std::string_view label, std::string_view id, bool enabled) {
  const std::string text = std::string(icon) + "  " + std::string(label);
  const bool chosen = ImGui::MenuItem(text.c_str(), nullptr, false, enabled);
  Drive_Item("ctx:" + std::string(id));
  return chosen;
}

void Asset_OpenNewScript(EditorState* state) {
  // Does nothing when the newScriptDialog seam is unset.
  if (actionSeams.newScriptDialog) actionSeams.newScriptDialog(state, "new_script");
}

void asset_events(EditorState* state, const std::string& path, Asset_Kind kind, const std::string& absolute,
                  bool clicked, const std::string& display, const char* icon) {
  Drive_Item("asset:" + path);
  // The rectangle and hover state are read first, while the entry's selectable is still ImGui's
  // last item, before the menu and the drag preview draw anything.
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  const bool doubleClicked = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0);
  const bool hovered = ImGui::IsItemHovered();
  // The popup id "ctx_" plus the path is unique per entry, so each entry gets its own menu.
  if (ImGui::BeginPopupContextItem(("ctx_" + path).c_str())) {
    entry_menu(state, path, kind, absolute);
    ImGui::EndPopup();
  }
  // Packages cannot be dragged. Other entries carry Asset_DragPayload under the type
  // "TOVEK_ASSET", and the preview shows the icon and the display name.
  if (kind != Asset_Kind::Package && ImGui::BeginDragDropSource()) {
    const auto payload = Asset_DragPayload(path);
    ImGui::SetDragDropPayload("TOVEK_ASSET", payload.data(), payload.size());
    ImGui::Text("%s  %s", icon, display.c_str());
    ImGui::EndDragDropSource();
  }
  if (clicked) Editor_SelectAsset(state, absolute);
  if (highlighted(path)) {
    ImGui::GetWindowDrawList()->AddRectFilled(min, max, ImGui::GetColorU32(UI_ACCENT_SOFT), 4);
    // The scroll is one-shot: the first highlighted entry drawn centres itself and clears the
    // flag, so later highlighted entries do not scroll the panel again.
    if (importHighlight.scroll) {
      ImGui::SetScrollHereY(0.5f);
      importHighlight.scroll = false;
    }
  }
  if (doubleClicked) double_click(state, path, kind, absolute);
  if (hovered) {
    char text[1024];
    // snprintf cuts the tooltip to 1023 characters plus the terminator when a long path would
    // overflow the buffer.
    std::snprintf(text, sizeof text, tooltip_format(kind), path.c_str());
    UI_Tooltip(text);
  }
}

void Asset_SectionMenu(EditorState* state, const std::string& title) {
  // The project folder is the title in lower case: "Textures" gives "textures". Paste and Show in
  // Folder use it.
  std::string folder = title;
  for (char& c : folder) c = char(std::tolower(static_cast<unsigned char>(c)));
  auto import_here = [&](const char* label, const char* id, std::vector<std::string> exts, const char* dialogTitle) {
    // Import items are disabled while a native dialog job is running. Extensions are given without
    // the dot.
    if (Asset_MenuItem(ICON_APPLY, label, id, !nativeDialog.job))
      Asset_OpenImportDialog(state, exts, dialogTitle);
  };
  // A section not named here gets only Paste and Show in Folder.
  if (title == "Scenes") {
    if (Asset_MenuItem(ICON_ADD, "New Scene", "new-scene", true)) Toolbar_NewScene(state);
    import_here("Import Scenes...", "import-here", {"json"}, "Import Scenes");
  } else if (title == "Components") {
    import_here("Import Components...", "import-here", {"json"}, "Import Components");
  } else if (title == "Scripts") {
    if (Asset_MenuItem(ICON_ADD, "New Script...", "new-script", true)) Asset_OpenNewScript(state);
    import_here("Import Scripts...", "import-here", {"lua"}, "Import Scripts");
  } else if (title == "Textures") {
    import_here("Import Textures...", "import-here", {"png", "jpg", "jpeg", "bmp", "tga"}, "Import Textures");
  } else if (title == "Audio") {
    import_here("Import Audio...", "import-here", {"wav", "ogg", "mp3"}, "Import Audio");
  } else if (title == "Levels") {
    import_here("Import LDtk Project...", "import-level", {"ldtk"}, "Import LDtk Project");
  }
  if (Asset_MenuItem(ICON_PASTE, "Paste", "paste-folder", !assetClipboard.empty())) Asset_Paste(state, folder);
  if (Asset_MenuItem(ICON_FOLDER_OPEN, "Show in Folder", "reveal-folder", true)) {
    const std::string full = Path_Join(state->projectDir, folder);
    std::error_code ec;
    // The folder is created first so the file browser has something to open; a failure is ignored
    // through ec.
    fs::create_directories(full, ec);
    open_external(state, full);
  }
}

void Asset_FolderMenu(EditorState* state, const std::string& folder) {
  // An empty folder is the project root. The root shows only New Folder, Paste Here and Show in
  // Folder; Rename, Find Usages and Delete are hidden for it.
  ImGui::TextColored(UI_TEXT_DIM, "%s", folder.empty() ? "Project folder" : folder.c_str());
  ImGui::Separator();
  if (Asset_MenuItem(ICON_FOLDER_PLUS, "New Folder", "new-folder", true)) Asset_NewFolder(state, folder);
  if (Asset_MenuItem(ICON_PASTE, "Paste Here", "paste-into-folder", !assetClipboard.empty()))
    Asset_Paste(state, folder);
  if (!folder.empty()) {
    ImGui::Separator();
    if (Asset_MenuItem(ICON_PEN, "Rename...", "rename-folder", true)) Asset_BeginRename(folder);
    if (Asset_MenuItem(ICON_MAGNIFIER, "Find Usages", "folder-usages", true)) Asset_ShowUsages(state, folder, true);
    if (Asset_MenuItem(ICON_TRASH, "Delete...", "delete-folder", true)) Asset_BeginDelete(folder);
  }
  ImGui::Separator();
  if (Asset_MenuItem(ICON_FOLDER_OPEN, "Show in Folder", "reveal-dir", true))
    open_external(state, Path_Join(state->projectDir, folder));
}

// Uses ImGui::MenuItem directly, so only the first item registers with the test driver, as
// "ctx:add-template". Add as Child is disabled when nothing is selected and places the copy at the
// selection's global position.
void Asset_TemplateMenu(EditorState* state, int index) {
  const ComponentTemplate* t = &state->componentTemplates[size_t(index)];
  const std::string add = std::string(ICON_ADD) + "  Add to Scene";
  if (ImGui::MenuItem(add.c_str(), nullptr, false, state->scene != nullptr))
    Component_Instantiate(state, t, state->viewTarget);
  Drive_Item("ctx:add-template");
  const std::string child = std::string(ICON_ADD) + "  Add as Child of Selected";
  if (ImGui::MenuItem(child.c_str(), nullptr, false, state->selected != nullptr))
    Component_Instantiate(state, t, state->selected->globalPosition);
}

void Asset_PackageMenu(EditorState* state, const std::string& name, const std::string& path) {
  const std::string run = std::string(ICON_PLAY) + "  Run Game From Package";
  // Running is disabled while the game runs. Of this menu's items, only Run and Delete register
  // with the test driver.
  if (ImGui::MenuItem(run.c_str(), nullptr, false, !state->gameRunning)) Editor_RunPackage(state, path);
  Drive_Item("ctx:run-package");
  if (ImGui::MenuItem((std::string(ICON_FOLDER_OPEN) + "  Reveal in Finder").c_str()))
    open_external(state, Path_Dir(path));
  if (ImGui::MenuItem((std::string(ICON_LINK) + "  Copy Path").c_str())) ImGui::SetClipboardText(path.c_str());
  ImGui::Separator();
  // Deleting a package asks first, like every other deletion.
  if (ImGui::MenuItem((std::string(ICON_TRASH) + "  Delete Package").c_str())) pendingPackageDelete = path;
  Drive_Item("ctx:delete-package");
  (void)name;
}

// Called each frame. The modal opens when it is not already open; while BeginPopupModal returns
// false, the pending path is kept and nothing else happens.
void AssetPackageDelete_Render(EditorState* state) {
  if (pendingPackageDelete.empty()) return;
  if (!ImGui::IsPopupOpen("Delete Package?")) ImGui::OpenPopup("Delete Package?");
  if (!ImGui::BeginPopupModal("Delete Package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  const std::string name(Path_Base(pendingPackageDelete));
  ImGui::Text("Delete %s? This cannot be undone.", name.c_str());
  bool close = false;
  if (UI_PrimaryButton("Delete", "package-delete.ok")) {
    std::error_code ec;
    // fs::remove returns false with no error when there was nothing to delete, which is why that
    // case is logged as "no such file".
    if (fs::remove(pendingPackageDelete, ec) && !ec) {
      Editor_Log(state, Editor_LogLevel::Info, "Deleted %s", name.c_str());
    } else {
      Editor_Log(state, Editor_LogLevel::Error, "Could not delete %s: %s", name.c_str(),
                 ec ? ec.message().c_str() : "no such file");
    }
    // The project file list is invalidated whether or not the deletion worked.
    Editor_InvalidateProjectFiles();
    close = true;
  }
  ImGui::SameLine();
  if (UI_Button("Cancel", "package-delete.cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape)) close = true;
  if (close) {
    // Clearing the path makes the next frame return at the top, so the modal is not opened again.
    pendingPackageDelete.clear();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void Asset_AddPopup(EditorState* state) {
  const bool idle = !nativeDialog.job;
  // An empty extension list is passed for a general import. Both import items are disabled while a
  // native dialog job runs.
  if (Asset_MenuItem(ICON_APPLY, "Import Assets...", "add-import", idle))
    Asset_OpenImportDialog(state, {}, "Import Assets");
  UI_Tooltip("Pick one or more files (images, audio, Lua, scenes, components, LDtk)");
  if (Asset_MenuItem(ICON_FOLDER_PLUS, "Import Folder...", "add-import-folder", idle))
    Asset_OpenImportFolderDialog(state);
  UI_Tooltip("Imports every supported file in a folder, keeping its layout");
  ImGui::Separator();
  if (Asset_MenuItem(ICON_CLAPPERBOARD, "New Scene", "add-new-scene", true)) Toolbar_NewScene(state);
  if (Asset_MenuItem(ICON_FILE_SCRIPT, "New Script...", "add-new-script", true)) Asset_OpenNewScript(state);
  if (Asset_MenuItem(ICON_SPARKLES_TAB, "New Shader", "add-new-shader", true)) Editor_NewShader(state, "new_shader");
}

// Does nothing without a node or a running game instance. The path is resolved, the undo step is
// recorded, and then the file loads into the node, with MusicNode checked before SoundNode.
void set_audio(EditorState* state, Node* node, const std::string& path) {
  if (!node || !state->game) return;
  const std::string resolved = Project_ResolveAssetPath(Editor_GameContext(state), path);
  Editor_RecordUndo(state, "Set audio");
  ResourceManager* rm = &state->game->resourceManager;
  if (MusicNode* music = Node_As<MusicNode>(node)) {
    MusicNode_Load(music, rm, resolved);
  } else if (SoundNode* sound = Node_As<SoundNode>(node)) {
    SoundNode_Load(sound, rm, resolved);
  }
}
