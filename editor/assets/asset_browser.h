#pragma once
// The Assets panel: the project's files by kind (one section per kind) or as
// the folder tree, as list rows or thumbnail tiles, narrowed by a filter; each
// entry selectable, openable, draggable ("TOVEK_ASSET") and with its context
// menu (asset_menus.h). Main thread, inside the GUI frame.

#include <array>
#include <map>
#include <string>
#include <string_view>

#include <imgui.h>

#include "editor/assets/asset_import.h"

struct EditorState;

// The panel's view state for the editor run.
struct Asset_View {
  int view = 0;       // 0 by kind, 1 folders
  bool grid = false;  // thumbnail tiles, else list rows
  char filter[64] = {};
  std::map<std::string, bool> sectionClosed;  // by section title
  std::map<std::string, bool> folderOpen;     // by project-relative folder ("" the project)
};
extern Asset_View assetView;

// The drag payload every panel reads: 512 bytes of path (cut there), then the
// used length as a little-endian 64-bit integer.
inline constexpr size_t ASSET_PAYLOAD_PATH = 512;
std::array<unsigned char, ASSET_PAYLOAD_PATH + 8> Asset_DragPayload(std::string_view path);

// The kind's icon glyph and colour.
const char* Asset_KindIcon(Asset_Kind kind);
ImVec4 Asset_KindColor(Asset_Kind kind);
// An entry's name: its file name (`fileName`) or the path without its first
// folder, without a ".scene.json" or ".component.json" ending.
std::string Asset_DisplayName(std::string_view path, bool fileName);
// Grid columns in an available width: (width + 6) / 82, at least 1.
int Asset_GridColumns(float width);

// The window's contents, inside the docked "Assets###AssetBrowserWindow".
void AssetBrowser_Render(EditorState* state);
// The test driver's "folder-open:<folder>": "true" or "false".
bool AssetBrowser_FolderOpen(std::string_view folder);
