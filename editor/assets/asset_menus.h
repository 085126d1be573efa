#pragma once
// What can be done to an Assets panel entry besides looking at it: the
// entry's events (click, double click, hover, drag) and the context menus of
// entries, section headers, folder rows, templates, packages and the add
// button. Every item registers "ctx:<id>". Main thread, in the GUI frame.

#include <string>
#include <string_view>

#include "editor/assets/asset_import.h"

struct EditorState;
struct Node;

// A menu item "<icon>  <label>" registered as "ctx:<id>"; true when chosen.
bool Asset_MenuItem(const char* icon, std::string_view label, std::string_view id, bool enabled);
// An entry's events, right after its selectable; `clicked` is what the
// selectable returned.
void asset_events(EditorState* state, const std::string& path, Asset_Kind kind, const std::string& absolute,
                  bool clicked, const std::string& display, const char* icon);
// The section header's menu ("ctx_folder_<title>").
void Asset_SectionMenu(EditorState* state, const std::string& title);
// A folder row's menu ("ctx_dir_<folder>").
void Asset_FolderMenu(EditorState* state, const std::string& folder);
// The template row's menu ("ctx_tpl<index>").
void Asset_TemplateMenu(EditorState* state, int index);
// A package row's menu ("ctx_pkg_<name>") for the package at `path`.
void Asset_PackageMenu(EditorState* state, const std::string& name, const std::string& path);
// The add button's popup "##asset_add".
void Asset_AddPopup(EditorState* state);
// The package deletion waiting for its confirmation, and its dialog.
extern std::string pendingPackageDelete;
void AssetPackageDelete_Render(EditorState* state);
// The node an audio file is given to: sounds and music load it anew.
void set_audio(EditorState* state, Node* node, const std::string& path);
// The New Script dialog with a name (its seam), for the menus and the button.
void Asset_OpenNewScript(EditorState* state);
