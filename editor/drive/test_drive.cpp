// Automation hooks: the two target tables of the test driver and the helpers
// that register the main menu's items.

#include "editor/drive/test_drive.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

Drive_State GlobalDrive;
bool driveNoScroll = false;
Drive_Drop driveDrop;
std::deque<std::vector<std::string>> driveDialogAnswers;

namespace {

// Path of the open main-menu menus, outermost first, kept while active.
std::vector<std::string> menuPath;

// A window drawn hidden (the first frame of a popup or a new window, while
// the GUI measures it before placing it) has its items where they will not
// be: a click aimed at them would land elsewhere, so nothing in it counts
// until it is shown.
bool window_shown() {
  const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
  if (window == nullptr) return true;
  if (window->Hidden) return false;
  return window->RootWindow == nullptr || !window->RootWindow->Hidden;
}

void record(std::string_view id, const Drive_Rect& rect) {
  if (!window_shown()) return;
  Drive_State& d = GlobalDrive;
  Arena* arena = &d.arenas[d.arena_index];
  char* copy = static_cast<char*>(Arena_Alloc(arena, id.size() + 1, 1));
  if (!copy) return;
  std::memcpy(copy, id.data(), id.size());
  copy[id.size()] = '\0';
  // The last registration of a frame wins; the older key stays in the arena
  // until the table is recycled.
  d.recording.insert_or_assign(std::string_view(copy, id.size()), rect);
}

uint16_t tree_prefix(std::string_view prefix) {
  std::vector<std::string>& known = GlobalDrive.tree_prefixes;
  for (size_t i = 0; i < known.size(); ++i) {
    if (known[i] == prefix) return uint16_t(i);
  }
  known.emplace_back(prefix);
  return uint16_t(known.size() - 1);
}

int32_t record_row(std::string_view prefix, int32_t parent, std::string_view name, const Drive_Rect& rect) {
  Drive_State& d = GlobalDrive;
  char* copy = static_cast<char*>(Arena_Alloc(&d.arenas[d.arena_index], name.size() + 1, 1));
  if (!copy) return DRIVE_NO_ROW;
  std::memcpy(copy, name.data(), name.size());
  copy[name.size()] = '\0';
  const int32_t handle = int32_t(d.tree_recording.size());
  if (parent < DRIVE_NO_ROW || parent >= handle) parent = DRIVE_NO_ROW - 1;  // never matches
  d.tree_recording.push_back(Drive_TreeRow{parent, tree_prefix(prefix), std::string_view(copy, name.size()), rect});
  return handle;
}

// The last row of the previous frame whose prefix and path make `id`. One
// pass: a row's path matches the start of the wanted path up to an offset
// when its parent's did up to the offset before its "/" and name.
const Drive_Rect* find_row(std::string_view id) {
  const Drive_State& d = GlobalDrive;
  if (d.tree_previous.empty()) return nullptr;
  static std::vector<int32_t> matched;
  const Drive_Rect* found = nullptr;
  for (size_t p = 0; p < d.tree_prefixes.size(); ++p) {
    if (!id.starts_with(d.tree_prefixes[p])) continue;
    const std::string_view path = id.substr(d.tree_prefixes[p].size());
    matched.assign(d.tree_previous.size(), -1);
    for (size_t i = 0; i < d.tree_previous.size(); ++i) {
      const Drive_TreeRow& row = d.tree_previous[i];
      size_t start = 0;
      if (row.parent < DRIVE_NO_ROW) continue;
      if (row.parent > DRIVE_NO_ROW) {
        const int32_t before = matched[size_t(row.parent)];
        if (before < 0 || size_t(before) >= path.size() || path[size_t(before)] != '/') continue;
        start = size_t(before) + 1;
      }
      if (path.substr(start, row.name.size()) != row.name) continue;
      matched[i] = int32_t(start + row.name.size());
      if (row.prefix == p && size_t(matched[i]) == path.size()) found = &row.rect;
    }
  }
  return found;
}

// The current window's rect; for a child window only the part its parents
// show (a child of a scrolled region may lie partly or wholly outside it).
Drive_Rect window_clip(Drive_Rect rect) {
  const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
  const ImVec2 pos = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  rect.clip_min = pos;
  rect.clip_max = ImVec2(pos.x + size.x, pos.y + size.y);
  rect.has_clip = true;
  rect.window = window ? window->ID : 0;
  rect.root = window && window->RootWindow ? window->RootWindow->ID : rect.window;
  const bool child = window && (window->Flags & ImGuiWindowFlags_ChildWindow) &&
                     !(window->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) && window->ParentWindow;
  if (child) {
    const ImRect& view = window->ParentWindow->ClipRect;
    rect.clip_min = ImVec2(std::max(rect.clip_min.x, view.Min.x), std::max(rect.clip_min.y, view.Min.y));
    rect.clip_max = ImVec2(std::min(rect.clip_max.x, view.Max.x), std::min(rect.clip_max.y, view.Max.y));
  }
  rect.inner = child || (window && (window->Flags & ImGuiWindowFlags_NoTitleBar));
  return rect;
}

// The stable part of a GUI label: after "###" when present, else before "##".
std::string_view label_name(const char* label) {
  std::string_view text(label);
  if (size_t at = text.find("###"); at != std::string_view::npos) return text.substr(at + 3);
  if (size_t at = text.find("##"); at != std::string_view::npos) return text.substr(0, at);
  return text;
}

// The id text is rebuilt in one reused buffer (the table copies it).
std::string_view menu_id(const char* label) {
  static std::string id;
  id.assign("menu:");
  for (const std::string& part : menuPath) id.append(part).push_back('/');
  id.append(label_name(label));
  return id;
}

}  // namespace

void Drive_Activate() {
  Drive_State& d = GlobalDrive;
  d.recording.clear();
  d.previous.clear();
  d.tree_recording.clear();
  d.tree_previous.clear();
  for (Arena& arena : d.arenas) Arena_FreeAllButFirst(&arena);
  d.arena_index = 0;
  d.active = true;
}

void Drive_Item(std::string_view id) {
  if (!GlobalDrive.active) return;
  Drive_Rect rect;
  rect.min = ImGui::GetItemRectMin();
  rect.max = ImGui::GetItemRectMax();
  rect = window_clip(rect);
  rect.no_scroll = driveNoScroll;
  record(id, rect);
}

void Drive_TableRow() {
  if (!GlobalDrive.active) return;
  const ImGuiTable* table = ImGui::GetCurrentTable();
  if (table == nullptr) return;
  char id[48];
  std::snprintf(id, sizeof id, "row:%08X:%d", table->ID, ImGui::TableGetRowIndex());
  Drive_Item(id);
}

void Drive_ItemRect(std::string_view id, bool clip, ImVec2 min, ImVec2 max) {
  if (!GlobalDrive.active) return;
  Drive_Rect rect;
  rect.min = min;
  rect.max = max;
  if (clip) rect = window_clip(rect);
  rect.no_scroll = driveNoScroll;
  record(id, rect);
}

void Drive_ItemPan(std::string_view id, ImVec2 min, ImVec2 max, ImVec2 viewMin, ImVec2 viewMax,
                   void (*pan)(float dx, float dy)) {
  if (!GlobalDrive.active) return;
  Drive_Rect rect;
  rect.min = min;
  rect.max = max;
  rect.clip_min = viewMin;
  rect.clip_max = viewMax;
  rect.has_clip = true;
  rect.pan = pan;
  record(id, rect);
}

int32_t Drive_TreeItem(std::string_view prefix, int32_t parent, std::string_view name) {
  if (!GlobalDrive.active) return DRIVE_NO_ROW;
  Drive_Rect rect;
  rect.min = ImGui::GetItemRectMin();
  rect.max = ImGui::GetItemRectMax();
  rect = window_clip(rect);
  rect.no_scroll = driveNoScroll;
  return record_row(prefix, parent, name, rect);
}

int32_t Drive_TreeRect(std::string_view prefix, int32_t parent, std::string_view name, bool clip, ImVec2 min,
                       ImVec2 max) {
  if (!GlobalDrive.active) return DRIVE_NO_ROW;
  Drive_Rect rect;
  rect.min = min;
  rect.max = max;
  if (clip) rect = window_clip(rect);
  return record_row(prefix, parent, name, rect);
}

void Drive_Window(std::string_view name) {
  if (!GlobalDrive.active) return;
  static std::string id;  // reused: the table copies it
  id.assign("window:");
  id.append(name);
  const ImVec2 pos = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  Drive_Rect rect;
  rect.min = pos;
  rect.max = ImVec2(pos.x + size.x, pos.y + size.y);
  rect.no_scroll = driveNoScroll;
  // What the panel's own items are counted by (the rows-shown query).
  if (const ImGuiWindow* window = ImGui::GetCurrentWindowRead())
    rect.root = window->RootWindow ? window->RootWindow->ID : window->ID;
  record(id, rect);
}

const Drive_Rect* Drive_Find(std::string_view id) {
  auto it = GlobalDrive.previous.find(id);
  return it == GlobalDrive.previous.end() ? find_row(id) : &it->second;
}

void Drive_Rotate() {
  Drive_State& d = GlobalDrive;
  std::swap(d.recording, d.previous);
  d.recording.clear();  // keeps its buckets
  std::swap(d.tree_recording, d.tree_previous);
  d.tree_recording.clear();
  d.arena_index = 1 - d.arena_index;
  Arena_FreeAllButFirst(&d.arenas[d.arena_index]);
}

bool Drive_BeginMenu(const char* label, bool enabled) {
  if (!GlobalDrive.active) return ImGui::BeginMenu(label, enabled);
  // The header belongs to the window that draws it, not to the popup that
  // BeginMenu may have opened by the time it returns.
  Drive_Rect rect = window_clip(Drive_Rect{});
  const bool open = ImGui::BeginMenu(label, enabled);
  rect.min = ImGui::GetItemRectMin();
  rect.max = ImGui::GetItemRectMax();
  rect.no_scroll = true;  // menus and their popups do not scroll
  record(menu_id(label), rect);
  if (open) menuPath.emplace_back(label_name(label));
  return open;
}

void Drive_EndMenu() {
  if (GlobalDrive.active && !menuPath.empty()) menuPath.pop_back();
  ImGui::EndMenu();
}

void Drive_MenuEntry(const char* label) {
  if (!GlobalDrive.active) return;
  Drive_Rect rect = window_clip(Drive_Rect{});
  rect.min = ImGui::GetItemRectMin();
  rect.max = ImGui::GetItemRectMax();
  rect.no_scroll = true;
  record(menu_id(label), rect);
}

bool Drive_MenuItem(const char* label, const char* shortcut, bool selected, bool enabled) {
  const bool chosen = ImGui::MenuItem(label, shortcut, selected, enabled);
  Drive_MenuEntry(label);
  return chosen;
}
