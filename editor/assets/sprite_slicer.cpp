/*
 * Runs the Sprite Sheet Slicer window, which lays a grid over one project texture so its cells can
 * become animations. The user picks cells into an ordered selection, turns selections into named
 * animations, and finally adds those to an AnimationPlayerNode. All of its state lives in the
 * global `slicer`. Each frame, Slicer_Render draws a side column (texture picker, grid fields,
 * animation list) and the sheet view (zoom bar, canvas, looping preview strip). Cell i sits at
 * column i % columns and row i / columns, with sizes from Slicer_CellSize. Slicer_Open must set
 * `open` first, slicer_set_texture loads a sheet with any saved grid, and Slicer_CreateAnimations
 * uses up the animation list.
 */
#include "editor/assets/sprite_slicer.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "editor/assets/preview_panel.h"
#include "editor/drive/test_drive.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/ticker.h"
#include "engine/core/game.h"
#include "engine/osx/files.h"
#include "engine/project/project_apply.h"
#include "engine/sprites/animation_player_node.h"
#include "lib/text/paths.h"

Slicer_State slicer;

namespace {

constexpr const char* ICON_BARS = "\uF0C9";
constexpr const char* ICON_MINUS = "\uF068";

// Columns and rows count as at least 1 for geometry, so a zero grid gives one cell while the
// stored values stay untouched.
int cols() { return std::max(slicer.columns, 1); }
int rows() { return std::max(slicer.rows, 1); }
int cell_count() { return cols() * rows(); }

// The selection is an ordered list, whose order is the frame order, not a set; lookups are linear.
bool selected(int cell) { return std::find(slicer.selection.begin(), slicer.selection.end(), cell) != slicer.selection.end(); }

// Null without a running game; callers then fall back to reading files directly.
ResourceManager* slicer_resources(EditorState* state) { return state->game ? &state->game->resourceManager : nullptr; }

bool flat_button(const char* icon, const std::string& id, float size, const char* tooltip) {
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  const bool hit = ImGui::Button((std::string(icon) + "##" + id).c_str(), ImVec2(size, size));
  ImGui::PopStyleColor(3);
  Drive_Item(id);
  UI_Tooltip(tooltip);
  return hit;
}

// A new zoom keeping the sheet point under `anchor` (canvas pixels) in place.
void set_zoom(float effective, float next, ImVec2 anchor) {
  next = std::clamp(next, 0.05f, 32.0f);
  const float sx = std::max(0.0f, (ImGui::GetScrollX() + anchor.x) / effective * next - anchor.x);
  const float sy = std::max(0.0f, (ImGui::GetScrollY() + anchor.y) / effective * next - anchor.y);
  ImGui::SetScrollX(sx);
  ImGui::SetScrollY(sy);
  slicer.zoom = next;
}

// Draws the side column: the texture picker, the grid fields, the animation list and the create
// button.
void side(EditorState* state) {
  const std::string preview =
      slicer.texturePath.empty() ? std::string("Pick a texture") : std::string(ICON_IMAGE) + "  " + slicer.texturePath;
  ImGui::SetNextItemWidth(-1);
  if (ImGui::BeginCombo("##slicer_tex", preview.c_str())) {
    for (std::string_view path : Editor_ListProjectFiles(state, "", {".png", ".jpg", ".jpeg", ".bmp", ".tga"})) {
      const std::string p(path);
      // Picking a texture reloads the sheet and drops the current selection and animations.
      if (ImGui::Selectable(p.c_str(), p == slicer.texturePath)) slicer_set_texture(state, p);
      Drive_Item("pick:" + p);
    }
    ImGui::EndCombo();
  }
  Drive_Item("slicer.texture");
  // A texture id of 0 means no sheet is loaded, so the rest of the column stays hidden.
  if (slicer.texture.id == 0) return;
  const int tw = slicer.texture.width, th = slicer.texture.height;
  ImGui::TextColored(UI_TEXT_DIM, "%d x %d px", tw, th);
  bool changed = false;
  if (UI_BeginProps("##slicer_props")) {
    auto row = [&](const char* label, const char* id, int* v, int n, int lo, int hi, float speed) {
      UI_PropLabel(label);
      ImGui::SetNextItemWidth(-1);
      const bool c = n == 1 ? ImGui::DragInt((std::string("##") + id).c_str(), v, speed, lo, hi, "%d")
                            : ImGui::DragInt2((std::string("##") + id).c_str(), v, speed, lo, hi, "%d");
      Drive_Item(id);
      return c;
    };
    changed |= row("Columns", "slicer.cols", &slicer.columns, 1, 1, 256, 0.1f);
    changed |= row("Rows", "slicer.rows", &slicer.rows, 1, 1, 256, 0.1f);
    // Cell size is derived from the counts, and editing it recomputes the counts. On a 256-pixel
    // sheet with no margin or spacing, dragging the cell size from 64 to 70 gives 3 columns, and
    // the field then shows 85.
    int cell[2] = {int(Slicer_CellSize(tw, cols(), slicer.margin[0], slicer.spacing[0])),
                   int(Slicer_CellSize(th, rows(), slicer.margin[1], slicer.spacing[1]))};
    if (row("Cell Size", "slicer.cell-size", cell, 2, 1, 4096, 0.2f)) {
      slicer.columns = Slicer_CountForCellSize(tw, cell[0], slicer.margin[0], slicer.spacing[0]);
      slicer.rows = Slicer_CountForCellSize(th, cell[1], slicer.margin[1], slicer.spacing[1]);
      changed = true;
    }
    changed |= row("Margin", "slicer.margin", slicer.margin, 2, 0, 512, 0.1f);
    changed |= row("Spacing", "slicer.spacing", slicer.spacing, 2, 0, 512, 0.1f);
    ImGui::EndTable();
  }
  // Any grid change clears the selection, since cell indices no longer point to the same pixels.
  if (changed) slicer.selection.clear();
  if (UI_Button(std::string(ICON_SAVE) + "  Save Preset", "slicer.save-preset")) Slicer_SavePreset(state);
  UI_Tooltip("Remember this grid with the sheet (its import settings): the slicer opens it like this next time");
  ImGui::Separator();
  ImGui::TextColored(UI_TEXT_DIM, "Selected: %d cell(s)", int(slicer.selection.size()));
  ImGui::SetNextItemWidth(-1);
  ImGui::InputTextWithHint("##slicer_name", "Animation name", slicer.nameBuf, sizeof slicer.nameBuf);
  Drive_Item("slicer.name");
  ImGui::Checkbox("Loop##slicer", &slicer.loop);
  Drive_Item("slicer.loop");
  ImGui::SameLine();
  if (UI_Button(std::string(ICON_ADD) + "  Add Animation", "slicer.add")) Slicer_AddAnimation();
  if (UI_Button(std::string(ICON_BARS) + "  One Animation per Row", "slicer.per-row")) Slicer_AddPerRow();
  ImGui::Separator();
  int remove = -1;
  for (size_t i = 0; i < slicer.anims.size(); ++i) {
    const Slicer_Anim& a = slicer.anims[i];
    if (flat_button(ICON_CLOSE, "slicer.anim" + std::to_string(i) + ".remove", 22, "Remove")) remove = int(i);
    ImGui::SameLine();
    ImGui::Text("%s  ", a.name.c_str());
    ImGui::SameLine();
    ImGui::TextColored(UI_TEXT_DIM, "%d frames%s", int(a.frames.size()), a.loop ? ", loop" : "");
  }
  // The removal waits until the loop has finished, so the vector is not shifted while it is being
  // drawn.
  if (remove >= 0) slicer.anims.erase(slicer.anims.begin() + remove);
  if (slicer.anims.empty()) return;
  ImGui::SetNextItemWidth(90);
  ImGui::DragFloat("FPS##slicer", &slicer.fps, 0.2f, 1, 60, "%.0f");
  Drive_Item("slicer.fps");
  // With an AnimationPlayerNode selected, the animations are added to it; otherwise a new player
  // is created.
  const auto* player = Node_As<AnimationPlayerNode>(state->selected);
  const std::string label = player ? std::string(ICON_FILM) + "  Add to " + std::string(player->name)
                                   : std::string(ICON_FILM) + "  Create Animation Player";
  if (UI_PrimaryButton(label, "slicer.create", ImVec2(-1, 0))) Slicer_CreateAnimations(state);
}

void canvas(float effective) {
  const float tw = float(slicer.texture.width), th = float(slicer.texture.height);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // 96 pixels are left below the canvas for the preview strip. Mouse scrolling is turned off so
  // the wheel can be handled by hand below.
  ImGui::BeginChild("##slicer_canvas", ImVec2(avail.x, std::max(avail.y - 96, 60.0f)), ImGuiChildFlags_None,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  const ImGuiIO& io = ImGui::GetIO();
  const bool hovered = ImGui::IsWindowHovered();
  const ImVec2 winPos = ImGui::GetWindowPos(), winSize = ImGui::GetWindowSize();
  if (hovered) {
    const ImVec2 anchor(io.MousePos.x - winPos.x, io.MousePos.y - winPos.y);
    if (io.MouseWheel != 0 && (io.KeyCtrl || io.KeySuper)) {
      // Each wheel notch multiplies the zoom by 1.15 about the mouse, so one notch from 1.0 gives
      // 1.15.
      set_zoom(effective, effective * std::pow(1.15f, io.MouseWheel), anchor);
    } else if (io.MouseWheel != 0 || io.MouseWheelH != 0) {
      // Shift with a plain vertical wheel scrolls sideways; a real horizontal wheel is used as it
      // is. Each notch moves 40 pixels.
      const bool sideways = io.MouseWheelH == 0 && io.KeyShift;
      const float h = io.MouseWheelH != 0 ? io.MouseWheelH : sideways ? io.MouseWheel : 0;
      if (h != 0) ImGui::SetScrollX(std::max(0.0f, ImGui::GetScrollX() - h * 40));
      if (!sideways && io.MouseWheel != 0) ImGui::SetScrollY(std::max(0.0f, ImGui::GetScrollY() - io.MouseWheel * 40));
    }
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0)) {
      ImGui::SetScrollX(std::max(0.0f, ImGui::GetScrollX() - io.MouseDelta.x));
      ImGui::SetScrollY(std::max(0.0f, ImGui::GetScrollY() - io.MouseDelta.y));
    }
  }
  (void)winSize;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // A dark backdrop sits under the image so transparent pixels show against a solid colour.
  draw->AddRectFilled(origin, ImVec2(origin.x + tw * effective, origin.y + th * effective), IM_COL32(30, 34, 44, 255));
  ImGui::Image(ImTextureRef(ImTextureID(slicer.texture.id)), ImVec2(tw * effective, th * effective));
  const bool sheetHovered = ImGui::IsItemHovered();
  const float cw = Slicer_CellSize(slicer.texture.width, cols(), slicer.margin[0], slicer.spacing[0]);
  const float ch = Slicer_CellSize(slicer.texture.height, rows(), slicer.margin[1], slicer.spacing[1]);
  for (int i = 0; i < cell_count(); ++i) {
    const int c = i % cols(), r = i / cols();
    // A cell's top left is margin + index * (cell + spacing) in sheet pixels, then scaled by the
    // zoom.
    const ImVec2 a(origin.x + ((cw + float(slicer.spacing[0])) * float(c) + float(slicer.margin[0])) * effective,
                   origin.y + ((ch + float(slicer.spacing[1])) * float(r) + float(slicer.margin[1])) * effective);
    const ImVec2 b(a.x + cw * effective, a.y + ch * effective);
    Drive_ItemRect("slicer.cell:" + std::to_string(i), true, a, b);
    const auto at = std::find(slicer.selection.begin(), slicer.selection.end(), i);
    if (at != slicer.selection.end()) {
      ImVec4 fill = UI_ACCENT;
      fill.w = 0.3f;
      draw->AddRectFilled(a, b, ImGui::GetColorU32(fill));
      // The number drawn is the cell's 1-based place in the selection, which is its frame order.
      draw->AddText(ImVec2(a.x + 3, a.y + 2), ImGui::GetColorU32(UI_ACCENT),
                    std::to_string(at - slicer.selection.begin() + 1).c_str());
    }
    draw->AddRect(a, b, IM_COL32(0, 206, 201, 160));
    const ImVec2 m = io.MousePos;
    if (sheetHovered && m.x >= a.x && m.x <= b.x && m.y >= a.y && m.y <= b.y) {
      draw->AddRect(a, b, IM_COL32(255, 255, 255, 230), 0, 0, 2);
      // A press toggles the cell or adds a range; holding the button while moving over other cells
      // adds them, as long as dragSelect is on.
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) Slicer_Click(i, io.KeyShift);
      else if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) Slicer_DragOver(i);
    }
  }
  // Releasing the left button anywhere ends a drag selection.
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) slicer.dragSelect = false;
  ImGui::EndChild();
}

// Plays the current selection or, when nothing is selected, the last added animation.
void preview_strip() {
  const std::vector<int>* frames = !slicer.selection.empty() ? &slicer.selection
                                   : !slicer.anims.empty()    ? &slicer.anims.back().frames
                                                              : nullptr;
  if (!frames || frames->empty()) return;
  ImGui::Dummy(ImVec2(0, 6));
  // previewTime counts frames. At 12 fps and 1/60 s per frame it grows by 0.2, so each cell shows
  // for five frames, and the index wraps with % n.
  slicer.previewTime += std::max(slicer.fps, 1.0f) * previewFrameTime();
  const int n = int(frames->size());
  const int cell = (*frames)[size_t(int(slicer.previewTime) % n)];
  const float tw = float(slicer.texture.width), th = float(slicer.texture.height);
  const float cw = Slicer_CellSize(slicer.texture.width, cols(), slicer.margin[0], slicer.spacing[0]);
  const float ch = Slicer_CellSize(slicer.texture.height, rows(), slicer.margin[1], slicer.spacing[1]);
  // Scales the cell to 90 pixels tall, at most 3x: 16-pixel cells show at 48 pixels, 45-pixel
  // cells at 2x.
  const float s = std::min(90 / std::max(ch, 1.0f), 3.0f);
  const float x = (cw + float(slicer.spacing[0])) * float(cell % cols()) + float(slicer.margin[0]);
  const float y = (ch + float(slicer.spacing[1])) * float(cell / cols()) + float(slicer.margin[1]);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(p, ImVec2(p.x + cw * s, p.y + ch * s), IM_COL32(30, 34, 44, 255));
  // UVs are the cell's pixel rectangle divided by the texture size.
  draw->AddImage(ImTextureRef(ImTextureID(slicer.texture.id)), p, ImVec2(p.x + cw * s, p.y + ch * s),
                 ImVec2(x / tw, y / th), ImVec2((x + cw) / tw, (y + ch) / th));
  ImGui::Dummy(ImVec2(std::max(cw * s, 1.0f), std::max(ch * s, 1.0f)));
}

void sheet() {
  if (slicer.texture.id == 0) {
    ImGui::TextColored(UI_TEXT_DIM, "Pick a texture to slice.");
    return;
  }
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  float effective = slicer.zoom;
  // A zoom of zero or less means fit: the largest scale showing the whole sheet, with 8 pixels of
  // room and 124 kept for the toolbar and strip, clamped to 0.05..8.
  if (effective <= 0)
    effective = std::clamp(std::min((avail.x - 8) / float(slicer.texture.width),
                                    (avail.y - 124 - 8) / float(slicer.texture.height)),
                           0.05f, 8.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, ImGui::GetStyle().ItemSpacing.y));
  const ImVec2 centre(avail.x / 2, avail.y / 2);
  // The zoom steps of 1.25 start from the effective scale, so zooming out of fit continues from
  // the fitted size.
  if (flat_button(ICON_MINUS, "slicer.zoom-out", 24, "Zoom out (Ctrl+wheel)")) slicer.zoom = std::clamp(effective / 1.25f, 0.05f, 32.0f);
  ImGui::SameLine();
  float percent = effective * 100;
  ImGui::SetNextItemWidth(64);
  if (ImGui::DragFloat("##slicer_zoom", &percent, 1, 5, 3200, "%.0f%%")) slicer.zoom = std::clamp(percent / 100, 0.05f, 32.0f);
  Drive_Item("slicer.zoom");
  ImGui::SameLine();
  if (flat_button(ICON_ADD, "slicer.zoom-in", 24, "Zoom in (Ctrl+wheel)")) slicer.zoom = std::clamp(effective * 1.25f, 0.05f, 32.0f);
  ImGui::SameLine(0, 8);
  if (UI_Button("Fit", "slicer.zoom-fit")) slicer.zoom = 0;
  UI_Tooltip("Fit the whole sheet in the view");
  ImGui::SameLine();
  if (UI_Button("1:1", "slicer.zoom-1")) slicer.zoom = 1;
  UI_Tooltip("One screen pixel per texture pixel");
  ImGui::SameLine(0, 8);
  ImGui::TextColored(UI_TEXT_DIM, "Ctrl+wheel zooms \xC2\xB7 middle-drag pans");
  ImGui::PopStyleVar();
  (void)centre;
  canvas(effective);
  preview_strip();
}

}  // namespace

// Counts below 1 count as 1. A 100-pixel side with 3 cells, margin 2 and spacing 4 gives (100 - 4
// - 8) / 3 = 29.33 pixels per cell.
float Slicer_CellSize(int size, int count, int margin, int spacing) {
  const int n = std::max(count, 1);
  return float(size - 2 * margin - (n - 1) * spacing) / float(n);
}

int Slicer_CountForCellSize(int size, int cellSize, int margin, int spacing) {
  // Rounds down and gives at least 1: (100 - 4 + 4) / (29 + 4) gives 3 cells back from the example
  // above.
  return std::max(1, (size - 2 * margin + spacing) / std::max(1, cellSize + spacing));
}

void Slicer_Open() {
  slicer.open = true;
  // Defaults apply only when both counts are zero, so a grid left from earlier use is kept.
  if (slicer.columns == 0 && slicer.rows == 0) {
    slicer.columns = 4;
    slicer.rows = 1;
    slicer.loop = true;
    slicer.fps = 12;
  }
}

// The path is project-relative and is joined to the project folder for loading. Without a window
// no texture is loaded and the id stays 0.
void slicer_set_texture(EditorState* state, const std::string& path) {
  if (slicer.texture.id != 0) UnloadTexture(slicer.texture);
  slicer.texture = {};
  slicer.texturePath = path;
  const std::string full = Path_Join(state->projectDir, path);
  if (IsWindowReady()) slicer.texture = LoadTexture(full.c_str());
  if (ResourceManager* rm = slicer_resources(state)) {
    const Asset_Import* settings = Asset_ImportGet(rm, full);
    // A saved grid replaces the counts, margin and spacing only when it is non-zero; otherwise the
    // current grid carries over to the new sheet.
    if (settings->grid[0] || settings->grid[1]) {
      slicer.columns = int(settings->grid[0]);
      slicer.rows = int(settings->grid[1]);
      for (int i = 0; i < 2; ++i) {
        slicer.margin[i] = int(settings->margin[i]);
        slicer.spacing[i] = int(settings->spacing[i]);
      }
    }
  }
  // The selection and animations are cleared because their cell indices belong to the old sheet.
  slicer.selection.clear();
  slicer.anims.clear();
}

void Slicer_AssetMoved(std::string_view oldPath, std::string_view newPath, bool isFolder) {
  const std::string& p = slicer.texturePath;
  // Matches the exact path, or a path inside a moved folder. Moving "art" to "gfx" turns
  // "art/hero.png" into "gfx/hero.png" but leaves "artwork/x.png" alone.
  if (p == oldPath || (isFolder && p.size() > oldPath.size() && p.starts_with(oldPath) && p[oldPath.size()] == '/'))
    slicer.texturePath = std::string(newPath) + p.substr(oldPath.size());
}

std::string Slicer_Selection() {
  std::string out;
  // Comma-joined in selection order, such as "0,1,5"; empty when nothing is selected.
  for (int cell : slicer.selection) out += (out.empty() ? "" : ",") + std::to_string(cell);
  return out;
}

std::string Slicer_Zoom() {
  char text[32];
  // Two decimals; a fit zoom reads "0.00".
  std::snprintf(text, sizeof text, "%.2f", double(slicer.zoom));
  return text;
}

void Slicer_Click(int cell, bool shift) {
  // Shift walks from the anchor toward the clicked cell, adding cells that are not yet selected in
  // walk order and never the anchor itself. Anchor 2 and a click on 5 add 3, 4 and 5; anchor 5 and
  // a click on 2 add 4, 3 and 2.
  if (shift && slicer.anchor >= 0) {
    const int last = cell_count() - 1;
    const int step = cell > slicer.anchor ? 1 : -1;
    for (int i = slicer.anchor; i != cell;) {
      i += step;
      if (i >= 0 && i <= last && !selected(i)) slicer.selection.push_back(i);
    }
  } else if (selected(cell)) {
    std::erase(slicer.selection, cell);
  } else {
    slicer.selection.push_back(cell);
    // Only a click that adds a cell starts a drag selection; removing a cell does not.
    slicer.dragSelect = true;
  }
  // The anchor moves with every click, so the next shift-click ranges from here; a negative anchor
  // means no range is possible.
  slicer.anchor = cell;
}

void Slicer_DragOver(int cell) {
  // Cells are added in the order the drag passes over them, and each move also moves the anchor.
  if (!slicer.dragSelect || selected(cell)) return;
  slicer.selection.push_back(cell);
  slicer.anchor = cell;
}

void Slicer_AddAnimation() {
  if (slicer.selection.empty()) return;
  std::string name(slicer.nameBuf);
  const size_t a = name.find_first_not_of(" \t\r\n\f\v");
  // Surrounding whitespace is trimmed, and an empty name becomes "anim" plus the new count: the
  // third animation is "anim3". Names are not checked for repeats.
  name = a == std::string::npos ? std::string() : name.substr(a, name.find_last_not_of(" \t\r\n\f\v") - a + 1);
  if (name.empty()) name = "anim" + std::to_string(slicer.anims.size() + 1);
  // The animation takes a copy of the selection as its frames, then the selection and the name
  // field are cleared.
  slicer.anims.push_back({name, slicer.selection, slicer.loop});
  slicer.selection.clear();
  std::memset(slicer.nameBuf, 0, sizeof slicer.nameBuf);
}

void Slicer_AddPerRow() {
  // Appends without clearing earlier animations. A 3-by-2 grid adds "row1" with frames 0, 1, 2 and
  // "row2" with 3, 4, 5, all using the current loop flag.
  for (int r = 1; r <= rows(); ++r) {
    Slicer_Anim anim{"row" + std::to_string(r), {}, slicer.loop};
    for (int c = 0; c < cols(); ++c) anim.frames.push_back((r - 1) * cols() + c);
    slicer.anims.push_back(std::move(anim));
  }
}

void Slicer_SavePreset(EditorState* state) {
  const std::string full = Path_Join(state->projectDir, slicer.texturePath);
  Asset_Import settings;
  if (ResourceManager* rm = slicer_resources(state)) {
    // Starting from the current settings keeps every field other than the grid. With no sidecar
    // yet, filter, wrap and mipmaps are taken from the older texture table, so saving does not
    // reset them.
    settings = *Asset_ImportGet(rm, full);
    if (!settings.hasFile) {
      const Texture_Import_Entry legacy = Texture_ImportFor(rm, slicer.texturePath);
      settings.filter = legacy.filter;
      settings.wrap = legacy.wrap;
      settings.mipmaps = legacy.mipmaps;
    }
  } else if (std::string text; File_ReadAll(full + ".import.json", &text)) {
    // Without a resource manager, the sidecar beside the image is read directly.
    Asset_ImportParse(text, &settings);
  }
  settings.grid[0] = slicer.columns;
  settings.grid[1] = slicer.rows;
  for (int i = 0; i < 2; ++i) {
    settings.margin[i] = slicer.margin[i];
    settings.spacing[i] = slicer.spacing[i];
  }
  preview_save_import(state, full, slicer.texturePath, settings);
  Editor_Log(state, Editor_LogLevel::Info, "Slicing preset of %s: %d x %d", slicer.texturePath.c_str(), slicer.columns,
             slicer.rows);
}

bool Slicer_CreateAnimations(EditorState* state) {
  // Fails without animations, a texture, a scene or a running game.
  if (slicer.anims.empty() || slicer.texturePath.empty() || !state->scene || !state->game) return false;
  AnimationPlayerNode* player = Node_As<AnimationPlayerNode>(state->selected);
  const bool created = player == nullptr;
  if (created) {
    const std::string stem = std::filesystem::path(slicer.texturePath).stem().string();
    // A new player is named after the texture's file stem.
    player = Node_As<AnimationPlayerNode>(Editor_CreateNode(state, "AnimationPlayerNode", stem));
    if (!player) return false;
  } else {
    // An existing player gets an undo record first; the player is then read again from the
    // selection.
    Editor_RecordUndo(state, "Add sliced animations");
    player = Node_As<AnimationPlayerNode>(state->selected);
  }
  const std::string resolved = Project_ResolveAssetPath(Editor_GameContext(state), slicer.texturePath);
  for (const Slicer_Anim& anim : slicer.anims) {
    SpriteSheetAnimation* sheet = AnimationPlayerNode_AddSheetAnimation(
        player, &state->game->resourceManager, anim.name, resolved, cols(), rows(), 0, 0, anim.loop);
    // An animation the player could not add is skipped, and the rest still go in.
    if (!sheet) continue;
    for (int i = 0; i < 2; ++i) {
      sheet->margin[i] = slicer.margin[i];
      sheet->spacing[i] = slicer.spacing[i];
    }
    // Each animation's cells are the picked frames, and its start and end frames span that list:
    // four picked cells give frames 0 to 3.
    sheet->cells.assign(anim.frames.begin(), anim.frames.end());
    if (!anim.frames.empty()) {
      sheet->startFrame = 0;
      sheet->endFrame = int64_t(anim.frames.size()) - 1;
    }
  }
  // The player's fps is at least 0.1.
  player->fps = std::max(slicer.fps, 0.1f);
  float rate = player->fps;
  if (player->animationIndex >= 0 && size_t(player->animationIndex) < player->animations.size() &&
      player->animations[size_t(player->animationIndex)]->fps > 0)
    rate = player->animations[size_t(player->animationIndex)]->fps;
  if (player->ticker.framesPerSecond != rate) Ticker_SetFPS(&player->ticker, rate);
  // Only a newly created player is moved to its first animation; an existing one keeps the
  // animation it was on.
  if (created && !player->animations.empty()) {
    player->animationIndex = 0;
    player->currentFrame = player->animations[0]->startFrame;
  }
  const std::string name(player->name);
  Editor_Log(state, Editor_LogLevel::Info, "Added %d animation(s) from %s to %s", int(slicer.anims.size()),
             slicer.texturePath.c_str(), name.c_str());
  Editor_SelectNode(state, player, false);
  // The animation list is used up on success; the texture and grid stay for further slicing.
  slicer.anims.clear();
  return true;
}

void Slicer_Render(EditorState* state) {
  if (!slicer.open) return;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Centred at 760 by 520 only the first time; later the window keeps where the user left it.
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(760, 520), ImGuiCond_FirstUseEver);
  const std::string title = std::string(ICON_TABLE_CELLS) + "  Sprite Sheet Slicer###SpriteSlicer";
  // The window's close button clears slicer.open. ImGui needs End even when Begin returns false.
  if (!ImGui::Begin(title.c_str(), &slicer.open, ImGuiWindowFlags_NoCollapse)) {
    ImGui::End();
    return;
  }
  Drive_Window("slicer");
  ImGui::BeginChild("##slicer_side", ImVec2(250, 0));
  side(state);
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("##slicer_sheet", ImVec2(0, 0), ImGuiChildFlags_Borders, ImGuiWindowFlags_HorizontalScrollbar);
  sheet();
  ImGui::EndChild();
  ImGui::End();
}
