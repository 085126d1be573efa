/*
 * Draws the Assets panel once a frame: a toolbar, a search box, and then one of three layouts. The
 * layouts are type sections, a flat filtered list, or a collapsible folder tree.
 * AssetBrowser_Render lower-cases the search text into filterText before anything else is drawn,
 * and every section and row that frame filters with matches. State kept across frames lives in
 * assetView (view mode, grid flag, filter buffer, open and closed maps) and in the cached package
 * list. Rows and tiles pass clicks to asset_events. Folder rows are drag sources and drop targets
 * for "TOVEK_ASSET" payloads built by Asset_DragPayload, and a drop moves the file through
 * Asset_Move.
 */
#include "editor/assets/asset_browser.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "editor/shell/icons.h"
#include "editor/assets/asset_menus.h"
#include "editor/assets/asset_move.h"
#include "editor/assets/asset_thumbs.h"
#include "editor/assets/file_drops.h"
#include "editor/code/code_docs.h"
#include "editor/drive/test_drive.h"
#include "editor/scene/components.h"
#include "editor/scene/scene_tabs.h"
#include "editor/settings/file_ops.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/core/game_api.h"
#include "engine/project/tovek_package.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

// Panel state that persists between frames: layout toggles, the search buffer, and the per-title
// and per-folder open flags.
Asset_View assetView;

namespace {

std::string filterText;  // this frame's filter, lower-cased

// A case-insensitive substring test, because filterText is already lower-case. An empty filter
// matches everything.
bool matches(std::string_view path) { return filterText.empty() || Text_Lower(path).find(filterText) != std::string::npos; }

// For example, "a/b/c.png" gives "a/b", and a top-level "c.png" gives "", which is the key of the
// project root folder.
std::string parent_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// Returns the name of the global whose script is this path, or empty when there is none, in which
// case no globe badge is drawn.
std::string global_name(const EditorState* state, std::string_view path) {
  for (const Global_Script& g : state->project.globals)
    if (g.script == path) return g.name;
  return {};
}

bool scene_modified(EditorState* state, const std::string& path) {
  // Without a running game no scene is loaded, so none can be modified.
  if (!state->game) return false;
  Scene* scene = Game_FindSceneByFile(state->game, path);
  return scene && Editor_SceneIsModified(state, scene);
}

bool script_modified(const std::string& absolute) {
  // The first open code document with this absolute path decides whether the script counts as
  // modified.
  for (const auto& doc : GlobalCode.docs)
    if (doc->path == absolute) return code_doc_modified(*doc);
  return false;
}

void drag_source(const std::string& path, const std::string& preview) {
  if (!ImGui::BeginDragDropSource()) return;
  const auto payload = Asset_DragPayload(path);
  ImGui::SetDragDropPayload("TOVEK_ASSET", payload.data(), payload.size());
  ImGui::TextUnformatted(preview.c_str());
  ImGui::EndDragDropSource();
}

void asset_row(EditorState* state, const std::string& path, const std::string& display) {
  const Asset_Kind kind = Asset_KindOf(path);
  const std::string absolute = Path_Join(state->projectDir, path);
  // selectedAsset holds an absolute path, so it is compared with the joined path rather than the
  // relative one.
  const bool selected = absolute == state->selectedAsset;
  // The scene being edited is highlighted like a selection.
  const bool current = kind == Asset_Kind::Scene && path == state->scenePath;
  std::string marker;
  if ((kind == Asset_Kind::Scene && scene_modified(state, path)) ||
      (kind == Asset_Kind::Script && script_modified(absolute)))
    marker = std::string("  ") + ICON_CIRCLE;
  const std::string global = kind == Asset_Kind::Script ? global_name(state, path) : std::string();
  const float x = ImGui::GetCursorPosX();
  ImGui::PushStyleColor(ImGuiCol_Text, Asset_KindColor(kind));
  // The selectable shows only the icon. "##a_" plus the path gives it a unique ID, and the name is
  // drawn separately after it.
  const std::string label = std::string(Asset_KindIcon(kind)) + "##a_" + path;
  const bool clicked = ImGui::Selectable(label.c_str(), selected || current, ImGuiSelectableFlags_AllowDoubleClick,
                                         ImVec2(0, 24));
  ImGui::PopStyleColor();
  asset_events(state, path, kind, absolute, clicked, display, Asset_KindIcon(kind));
  // The name starts 32 pixels right of the row's start, past the icon, on the same line.
  ImGui::SameLine(x + 32);
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(current ? UI_ACCENT : UI_TEXT, "%s%s", display.c_str(), marker.c_str());
  if (!global.empty()) {
    ImGui::SameLine(0, 8);
    ImGui::TextColored(UI_ACCENT, "%s %s", ICON_GLOBE, global.c_str());
    Drive_Item("asset.global:" + path);
    UI_Tooltip("Global script: every script can use " + global + " (Project Settings > Globals)");
  }
}

void asset_tile(EditorState* state, const std::string& path) {
  const Asset_Kind kind = Asset_KindOf(path);
  const std::string absolute = Path_Join(state->projectDir, path);
  const bool selected = absolute == state->selectedAsset;
  const bool current = kind == Asset_Kind::Scene && path == state->scenePath;
  const std::string display = Asset_DisplayName(path, true);
  const ImVec2 tile = ImGui::GetCursorScreenPos();
  const std::string label = "##t_" + path;
  const bool clicked =
      ImGui::Selectable(label.c_str(), selected || current, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(76, 94));
  asset_events(state, path, kind, absolute, clicked, display, Asset_KindIcon(kind));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The tile is 76 by 94 pixels, with a 64-pixel picture box at (6, 4) and the name near the
  // bottom edge.
  const ImVec2 box(tile.x + 6, tile.y + 4);
  const Thumb* thumb =
      kind == Asset_Kind::Texture || kind == Asset_Kind::Sprite ? Asset_Thumbnail(absolute) : nullptr;
  if (thumb) {
    const float w = float(thumb->texture.width), h = float(thumb->texture.height);
    // Scales the picture to fit the box and centres it. For example, a 128x32 texture gives s =
    // min(0.5, 2) = 0.5, so it is drawn 64x16 at a 24-pixel vertical offset.
    const float s = std::min(64 / w, 64 / h);
    const ImVec2 a(box.x + (64 - w * s) / 2, box.y + (64 - h * s) / 2);
    draw->AddImage(ImTextureRef(ImTextureID(thumb->texture.id)), a, ImVec2(a.x + w * s, a.y + h * s));
  } else {
    ImFont* font = ImGui::GetFont();
    // Converts the icon's width at the current font size to its width at size 30, so the icon can
    // be centred in the 64-pixel box.
    const float iconW = ImGui::CalcTextSize(Asset_KindIcon(kind)).x * 30 / ImGui::GetFontSize();
    draw->AddText(font, 30, ImVec2(box.x + (64 - iconW) / 2, box.y + 17), ImGui::GetColorU32(Asset_KindColor(kind)),
                  Asset_KindIcon(kind));
  }
  const float textW = ImGui::CalcTextSize(display.c_str()).x;
  // The name is centred but never closer than 2 pixels to the tile's left edge. The clip rectangle
  // cuts a long name off at 74 pixels.
  const ImVec2 at(tile.x + std::max(2.0f, (76 - textW * 0.8f) / 2), tile.y + 94 - 16);
  const ImVec4 clip(tile.x + 2, tile.y, tile.x + 74, tile.y + 94);
  draw->AddText(ImGui::GetFont(), 12, at, ImGui::GetColorU32(current ? UI_ACCENT : UI_TEXT), display.c_str(), nullptr,
                0, &clip);
  // Global scripts get a globe badge in the tile's top-right corner.
  if (kind == Asset_Kind::Script && !global_name(state, path).empty())
    draw->AddText(ImGui::GetFont(), 16, ImVec2(tile.x + 76 - 20, box.y), ImGui::GetColorU32(UI_ACCENT), ICON_GLOBE);
}

void Asset_Items(EditorState* state, const std::vector<std::string>& files, bool fileNames) {
  if (!assetView.grid) {
    for (const std::string& path : files) asset_row(state, path, Asset_DisplayName(path, fileNames));
    return;
  }
  // Each tile takes 76 pixels plus 6 of spacing. Every item whose index is not a multiple of the
  // column count stays on the current line; with 3 columns, items 0, 3 and 6 start rows.
  const int columns = Asset_GridColumns(ImGui::GetContentRegionAvail().x);
  for (size_t i = 0; i < files.size(); ++i) {
    if (i % size_t(columns)) ImGui::SameLine(0, 6);
    asset_tile(state, files[i]);
  }
}

// The closed flag is stored per title and seeded from defaultOpen the first time a title is seen.
// Clicking the header toggles it, and the return value says whether the section is open.
bool asset_folder_header(EditorState* state, const std::string& title, int64_t count, bool defaultOpen,
                         bool sceneButton, bool scriptButton) {
  auto [it, added] = assetView.sectionClosed.try_emplace(title, !defaultOpen);
  ImGui::Dummy(ImVec2(0, 2));
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const std::string id = "##folder_" + title;
  // AllowOverlap lets the add button drawn on top of the header receive clicks.
  if (ImGui::Selectable(id.c_str(), false, ImGuiSelectableFlags_AllowOverlap, ImVec2(0, 26))) it->second = !it->second;
  Drive_Item("section:" + title);
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  // Passing a null state, as the Packages section does, leaves the header without a context menu
  // or an add button.
  if (state && ImGui::BeginPopupContextItem(("ctx_folder_" + title).c_str())) {
    Asset_SectionMenu(state, title);
    ImGui::EndPopup();
  }
  const bool open = !it->second;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 icon(start.x + 2, start.y + 4);
  draw->AddText(icon, ImGui::GetColorU32(UI_WARNING), open ? ICON_FOLDER_OPEN : ICON_FOLDER);
  const float iconW = ImGui::CalcTextSize(ICON_FOLDER_OPEN).x;
  std::string upper = title;
  // Upper-cases byte by byte, so only ASCII letters change.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  ImFont* bold = GlobalFonts[1] ? GlobalFonts[1] : ImGui::GetFont();
  const ImVec2 titleAt(icon.x + iconW + 8, icon.y);
  draw->AddText(bold, ImGui::GetFontSize(), titleAt, ImGui::GetColorU32(UI_TEXT_DIM), upper.c_str());
  const float titleW = bold->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0, upper.c_str()).x;
  draw->AddText(ImVec2(titleAt.x + titleW + 6, icon.y), ImGui::GetColorU32(UI_TEXT_DIM), std::to_string(count).c_str());
  if (state && (sceneButton || scriptButton)) {
    // Places a 26-pixel button flush with the header's right edge.
    ImGui::SetCursorScreenPos(ImVec2(max.x - 26, min.y));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
    ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    const char* bid = sceneButton ? "asset.new-scene" : "asset.new-script";
    if (ImGui::Button((std::string(ICON_ADD) + "##" + bid).c_str(), ImVec2(26, 26))) {
      if (sceneButton) Toolbar_NewScene(state);
      else Asset_OpenNewScript(state);
    }
    ImGui::PopStyleColor(3);
    Drive_Item(bid);
    UI_Tooltip(sceneButton ? "New scene (Ctrl+N)" : "New Lua script (from a template)");
  }
  // The cursor is moved back to just below the header, because the drawing above moved it around.
  ImGui::SetCursorScreenPos(ImVec2(min.x, max.y + 2));
  ImGui::Dummy(ImVec2(0, 0));
  return open;
}

void section_files(EditorState* state, const std::string& title, std::string_view folder,
                   std::initializer_list<std::string_view> suffixes) {
  std::vector<std::string> shown;
  for (std::string_view path : Editor_ListProjectFiles(state, folder, suffixes))
    if (matches(path)) shown.emplace_back(path);
  // While filtering, a section with no matches is hidden entirely. Without a filter, an empty
  // section still shows with a count of 0.
  if (!filterText.empty() && shown.empty()) return;
  // Only the sections titled "Scenes" and "Scripts" get an add button.
  if (asset_folder_header(state, title, int64_t(shown.size()), true, title == "Scenes", title == "Scripts"))
    Asset_Items(state, shown, false);
}

void section_components(EditorState* state) {
  std::vector<std::string> files;
  for (std::string_view path : Editor_ListProjectFiles(state, "components", {".component.json"}))
    if (matches(path)) files.emplace_back(path);
  std::vector<int> templates;
  for (size_t i = 0; i < state->componentTemplates.size(); ++i)
    if (matches(state->componentTemplates[i].name)) templates.push_back(int(i));
  const int64_t count = int64_t(files.size() + templates.size());
  if (!filterText.empty() && count == 0) return;
  if (!asset_folder_header(state, "Components", count, true, false, false)) return;
  for (const std::string& path : files) asset_row(state, path, Asset_DisplayName(path, false));
  const ImVec4 colour = Asset_KindColor(Asset_Kind::Component);
  for (int i : templates) {
    const ComponentTemplate& t = state->componentTemplates[size_t(i)];
    const float x = ImGui::GetCursorPosX();
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    const std::string label = std::string(ICON_CUBES) + "##tpl" + std::to_string(i);
    if (ImGui::Selectable(label.c_str(), state->selectedTemplate == i, ImGuiSelectableFlags_AllowDoubleClick,
                          ImVec2(0, 24)))
      state->selectedTemplate = i;
    ImGui::PopStyleColor();
    Drive_Item("asset:component:" + t.name);
    // A double-click adds the template only while a scene is open, at state->viewTarget.
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0) && state->scene)
      Component_Instantiate(state, &t, state->viewTarget);
    if (ImGui::BeginPopupContextItem(("ctx_tpl" + std::to_string(i)).c_str())) {
      Asset_TemplateMenu(state, i);
      ImGui::EndPopup();
    }
    UI_Tooltip(t.name + " - built-in template. Double-click to add.");
    ImGui::SameLine(x + 32);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(t.name.c_str());
    ImGui::SameLine(0, 6);
    ImGui::TextColored(UI_TEXT_DIM, "%s", t.category.c_str());
  }
}

// The package files beside the project, re-read at most once a second.
struct Package_List {
  std::string folder;
  std::vector<std::string> names;
  int64_t readAt = 0;
};
// Rebuilt by package_names; readAt is a steady-clock time in nanoseconds.
Package_List packages;

const std::vector<std::string>& package_names(EditorState* state) {
  // Packages are looked for in the folder that contains the project folder.
  const std::string folder = Path_Dir(Path_Clean(state->projectDir));
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch()).count();
  // The list is rescanned when the project's parent folder changed, more than a second has passed,
  // or projectFiles marks packages as invalid.
  if (folder != packages.folder || now - packages.readAt > 1'000'000'000 || !projectFiles.packagesValid) {
    // readAt is set before the scan, so even a failed scan waits a second before the next try.
    packages = {folder, {}, now};
    std::error_code ec;
    // Iterating with an error_code means an unreadable folder just leaves the list short instead
    // of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!it->is_directory(ec) && Is_PackagePath(name)) packages.names.push_back(name);
    }
    std::sort(packages.names.begin(), packages.names.end());
  }
  return packages.names;
}

void section_packages(EditorState* state) {
  std::vector<std::string> shown;
  for (const std::string& name : package_names(state))
    if (matches(name)) shown.push_back(name);
  if (shown.empty()) return;
  if (!asset_folder_header(nullptr, "Packages", int64_t(shown.size()), false, false, false)) return;
  for (const std::string& name : shown) {
    const float x = ImGui::GetCursorPosX();
    ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    ImGui::Selectable((std::string(ICON_BOX_ARCHIVE) + "##pkg_" + name).c_str(), false, 0, ImVec2(0, 24));
    ImGui::PopStyleColor();
    Drive_Item("asset:package:" + name);
    if (ImGui::BeginPopupContextItem(("ctx_pkg_" + name).c_str())) {
      // The full path is built from packages.folder, the same folder that was scanned.
      Asset_PackageMenu(state, name, Path_Join(packages.folder, name));
      ImGui::EndPopup();
    }
    UI_Tooltip("Exported game package. Run it with: tovek --project <file>.tovek");
    ImGui::SameLine(x + 32);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(name.c_str());
  }
}

bool folder_row(EditorState* state, const std::string& folder, const std::string& display) {
  // A folder seen for the first time starts closed, except the root "", which starts open.
  auto [it, added] = assetView.folderOpen.try_emplace(folder, folder.empty());
  const ImVec2 start = ImGui::GetCursorScreenPos();
  if (ImGui::Selectable(("##dir_" + folder).c_str(), false, ImGuiSelectableFlags_AllowOverlap, ImVec2(0, 24)))
    it->second = !it->second;
  Drive_Item("folder:" + folder);
  // Every folder except the root can be dragged.
  if (!folder.empty()) drag_source(folder, std::string(ICON_FOLDER) + "  " + display);
  if (ImGui::BeginDragDropTarget()) {
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("TOVEK_ASSET")) {
      const std::string source = Drops_AssetPayloadPath(payload->Data, payload->DataSize);
      // A drop is ignored when the item already sits directly in this folder. For example,
      // dragging "a/b.png" onto "c" moves it to "c/b.png" and then opens "c".
      if (!source.empty() && parent_of(source) != folder &&
          Asset_Move(state, source, Path_Join(folder, Path_Base(source))))
        assetView.folderOpen[folder] = true;
    }
    ImGui::EndDragDropTarget();
  }
  if (ImGui::BeginPopupContextItem(("ctx_dir_" + folder).c_str())) {
    Asset_FolderMenu(state, folder);
    ImGui::EndPopup();
  }
  const bool open = assetView.folderOpen[folder];
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 icon(start.x + 2, start.y + 4);
  draw->AddText(icon, ImGui::GetColorU32(UI_WARNING), open ? ICON_FOLDER_OPEN : ICON_FOLDER);
  draw->AddText(ImVec2(icon.x + ImGui::CalcTextSize(ICON_FOLDER_OPEN).x + 8, icon.y), ImGui::GetColorU32(UI_TEXT),
                display.c_str());
  return open;
}

void folder_contents(EditorState* state, const std::string& folder) {
  ImGui::Indent(12);
  // Iterating a copy keeps the loop unaffected if projectFiles.dirs changes while the rows are
  // drawn, for example after a drop.
  const std::vector<std::string> dirs = projectFiles.dirs;
  // Subfolders are drawn first, each recursing into its own contents while open, and then the
  // folder's files.
  for (const std::string& dir : dirs)
    if (parent_of(dir) == folder && folder_row(state, dir, std::string(Path_Base(dir))))
      folder_contents(state, dir);
  std::vector<std::string> files;
  for (const std::string& path : Editor_ProjectFiles(state))
    if (parent_of(path) == folder) files.push_back(path);
  Asset_Items(state, files, true);
  ImGui::Unindent(12);
}

}  // namespace

std::array<unsigned char, ASSET_PAYLOAD_PATH + 8> Asset_DragPayload(std::string_view path) {
  std::array<unsigned char, ASSET_PAYLOAD_PATH + 8> out{};
  // Paths longer than ASSET_PAYLOAD_PATH bytes are truncated, and the remaining bytes stay zero.
  const size_t n = std::min(path.size(), ASSET_PAYLOAD_PATH);
  std::memcpy(out.data(), path.data(), n);
  // The kept length is stored in the last 8 bytes, lowest byte first. For example, 300 (0x12C) is
  // stored as bytes 44, 1, 0, 0, 0, 0, 0, 0.
  for (int i = 0; i < 8; ++i) out[ASSET_PAYLOAD_PATH + size_t(i)] = static_cast<unsigned char>(uint64_t(n) >> (8 * i));
  return out;
}

const char* Asset_KindIcon(Asset_Kind kind) {
  switch (kind) {
    case Asset_Kind::Scene: return ICON_CLAPPERBOARD;
    case Asset_Kind::Component: return ICON_CUBES;
    case Asset_Kind::Script: return ICON_FILE_SCRIPT;
    case Asset_Kind::Texture: return ICON_FILE_IMAGE;
    case Asset_Kind::Audio: return ICON_FILE_AUDIO;
    case Asset_Kind::Level: return ICON_TABLE_CELLS;
    case Asset_Kind::Shader: return ICON_SPARKLES_TAB;
    case Asset_Kind::Package: return ICON_BOX_ARCHIVE;
    case Asset_Kind::Sprite: return ICON_PALETTE;
    case Asset_Kind::Other: break;
  }
  return ICON_FILE;
}

ImVec4 Asset_KindColor(Asset_Kind kind) {
  switch (kind) {
    case Asset_Kind::Scene: return UI_ACCENT;
    case Asset_Kind::Component: return ImVec4(0.70f, 0.52f, 1.00f, 1.00f);
    case Asset_Kind::Script: return ImVec4(0.40f, 0.75f, 1.00f, 1.00f);
    case Asset_Kind::Texture: return ImVec4(0.95f, 0.68f, 0.35f, 1.00f);
    case Asset_Kind::Audio: return UI_SUCCESS;
    case Asset_Kind::Level: return ImVec4(0.35f, 0.82f, 0.86f, 1.00f);
    case Asset_Kind::Shader: return ImVec4(0.92f, 0.55f, 0.95f, 1.00f);
    case Asset_Kind::Sprite: return ImVec4(0.98f, 0.55f, 0.55f, 1.00f);
    case Asset_Kind::Package:
    case Asset_Kind::Other: break;
  }
  return UI_TEXT_DIM;
}

// With fileName true the name is the base name. Otherwise the first folder is dropped:
// "scenes/level1.scene.json" becomes "level1", and "scenes/sub/a.scene.json" becomes "sub/a".
std::string Asset_DisplayName(std::string_view path, bool fileName) {
  std::string name;
  if (fileName) {
    name = std::string(Path_Base(path));
  } else {
    const size_t slash = path.find('/');
    name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  }
  for (std::string_view suffix : {".scene.json", ".component.json"})
    if (name.ends_with(suffix)) name.resize(name.size() - suffix.size());
  return name;
}

// 82 is one tile plus its spacing, and the extra 6 allows for the last tile having no trailing
// gap. For example, a width of 240 gives int(246 / 82) = 3 columns, and the result is never below
// 1.
int Asset_GridColumns(float width) { return std::max(1, int((width + 6) / 82)); }

bool AssetBrowser_FolderOpen(std::string_view folder) {
  const auto it = assetView.folderOpen.find(std::string(folder));
  // Unknown folders follow the same default as folder_row: only the root counts as open.
  return it == assetView.folderOpen.end() ? folder.empty() : it->second;
}

void AssetBrowser_Render(EditorState* state) {
  const float right = ImGui::GetWindowContentRegionMax().x;
  UI_PanelTitle(ICON_FOLDER_OPEN, "Assets", "", 0);
  ImGui::SameLine();
  // Leaves room for three 26-pixel buttons with 2-pixel gaps at the right edge.
  ImGui::SetCursorPosX(right - 82);
  if (UI_IconButton(ICON_FOLDER_TREE, "asset.view-folders", "Folders view (else by type)", 26, assetView.view == 1))
    assetView.view = assetView.view == 0 ? 1 : 0;
  ImGui::SameLine(0, 2);
  if (UI_IconButton(ICON_TABLE_CELLS, "asset.view-grid", "Thumbnail grid (else a list)", 26, assetView.grid))
    assetView.grid = !assetView.grid;
  ImGui::SameLine(0, 2);
  if (UI_IconButton(ICON_ADD, "asset.add", "Import assets or create new", 26, ImGui::IsPopupOpen("##asset_add")))
    ImGui::OpenPopup("##asset_add");
  if (ImGui::BeginPopup("##asset_add")) {
    Asset_AddPopup(state);
    ImGui::EndPopup();
  }
  const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  // Records the panel's screen rectangle together with the current frame number.
  assetPanelRect = {Vector2{pos.x, pos.y}, Vector2{pos.x + size.x, pos.y + size.y}, ImGui::GetFrameCount()};
  ImGui::SetNextItemWidth(-1);
  const std::string hint = std::string(ICON_MAGNIFIER) + "  Search assets";
  ImGui::InputTextWithHint("##AssetFilter", hint.c_str(), assetView.filter, sizeof assetView.filter);
  Drive_Item("asset.search");
  // Set before any section is drawn, so every matches call this frame uses the current text.
  filterText = Text_Lower(assetView.filter);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 2));
  ImGui::BeginChild("##assets", ImVec2(0, 0), ImGuiChildFlags_None);
  // View 0 groups files by type into sections, and view 1 shows folders.
  if (assetView.view != 1) {
    section_files(state, "Scenes", "scenes", {".scene.json"});
    section_components(state);
    section_files(state, "Scripts", "scripts", {".lua"});
    section_files(state, "Textures", "textures", {".png", ".jpg", ".jpeg", ".bmp", ".tga"});
    section_files(state, "Aseprite", "", {".aseprite", ".ase"});
    section_files(state, "Audio", "audio", {".wav", ".ogg", ".mp3"});
    section_files(state, "Levels", "", {".ldtk"});
    section_files(state, "Shaders", "", {".fs", ".glsl", ".frag"});
    section_packages(state);
  } else if (!filterText.empty()) {
    std::vector<std::string> shown;
    for (const std::string& path : Editor_ProjectFiles(state))
      if (matches(path)) shown.push_back(path);
    Asset_Items(state, shown, false);
  } else {
    const std::string name = state->project.name.empty() ? std::string("Project") : state->project.name;
    // The root row is labelled with the project's name, or "Project" when it has none.
    if (folder_row(state, "", name)) folder_contents(state, "");
  }
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::TextColored(UI_TEXT_DIM, "%s  Drop files or folders here to import", ICON_APPLY);
  ImGui::EndChild();
  ImGui::PopStyleVar();
}
