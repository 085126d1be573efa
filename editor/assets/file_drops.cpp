/*
 * Collects dropped paths from raylib and from the test driver's driveDrop, imports them into the
 * project and, when the drop point lies on the viewport, turns the placeable results into scene
 * nodes. Editor_HandleFileDrops gathers the paths and the frame number and passes them to
 * Drops_Handle. Drops_Handle tells the viewport from the Assets panel using the rectangles those
 * panels recorded in recent frames, and converts the screen point to world units. Placement goes
 * through the dropsPlaceAsset pointer, Editor_DropAsset by default, which builds a one-node scene
 * record with drop_record and instantiates it under an undo step.
 */
#include "editor/assets/file_drops.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "editor/assets/asset_import.h"
#include "editor/drive/test_drive.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/viewport_tools.h"
#include "editor/shell/editor_state.h"
#include "engine/base/json_writer.h"
#include "engine/render/material.h"

int64_t viewportShownFrame = -1;
Asset_PanelRect assetPanelRect;
Drops_PlaceProc dropsPlaceAsset = Editor_DropAsset;

namespace {

constexpr float PLACE_STEP = 24.0f;

// A panel's rectangle counts only if it was recorded in this frame or the one before, so a panel
// that has not been drawn for longer no longer catches drops. The value -1 never counts.
bool recent(int64_t shown, int64_t frame) { return shown >= 0 && (shown == frame || shown == frame - 1); }

bool inside(Vector2 p, Vector2 min, Vector2 max) { return p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y; }

bool placeable(Asset_Kind kind) {
  return kind == Asset_Kind::Component || kind == Asset_Kind::Texture || kind == Asset_Kind::Audio ||
         kind == Asset_Kind::Level || kind == Asset_Kind::Sprite;
}

}  // namespace

void Editor_HandleFileDrops(EditorState* state) {
  std::vector<std::string> paths;
  Vector2 point{};
  if (IsWindowReady() && IsFileDropped()) {
    FilePathList dropped = LoadDroppedFiles();
    for (unsigned i = 0; i < dropped.count; ++i) paths.emplace_back(dropped.paths[i]);
    UnloadDroppedFiles(dropped);
    point = GetMousePosition();
  }
  // When both sources have paths in the same frame, the driver's position is used for all of them.
  if (!driveDrop.paths.empty()) {
    for (std::string& p : driveDrop.paths) paths.push_back(std::move(p));
    driveDrop.paths.clear();
    point = Vector2{driveDrop.pos.x, driveDrop.pos.y};
  }
  if (paths.empty()) return;
  Drops_Handle(state, paths, point, ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0);
}

void Drops_Handle(EditorState* state, const std::vector<std::string>& paths, Vector2 point, int64_t frame) {
  if (paths.empty()) return;
  if (state->projectDir.empty()) {
    Editor_Log(state, Editor_LogLevel::Error, "Open a project before importing assets");
    return;
  }
  const std::vector<std::string> imported = Asset_ImportFiles(state, paths);
  const Vector2 vpMin = state->viewportOrigin;
  const Vector2 vpMax{vpMin.x + state->viewportSize.x, vpMin.y + state->viewportSize.y};
  const bool onViewport = recent(viewportShownFrame, frame) && inside(point, vpMin, vpMax);
  const bool onAssets = recent(assetPanelRect.frame, frame) && inside(point, assetPanelRect.min, assetPanelRect.max);
  // A drop over the Assets panel only imports, even where the panel overlaps the viewport. A zero
  // zoom returns here, before the division below.
  if (!onViewport || onAssets || !state->scene || state->viewZoom == 0) return;
  // The viewport centre maps to viewTarget and one screen pixel is 1/viewZoom units. For example,
  // with zoom 2 and a viewport at x 100 that is 800 wide, point x 600 gives (600 - 100 - 400) / 2
  // = 50 units right of the target.
  const Vector2 world{(point.x - vpMin.x - state->viewportSize.x * 0.5f) / state->viewZoom + state->viewTarget.x,
                      (point.y - vpMin.y - state->viewportSize.y * 0.5f) / state->viewZoom + state->viewTarget.y};
  int placed = 0;
  for (const std::string& path : imported) {
    if (!placeable(Asset_KindOf(path))) continue;
    // placed counts only placeable files, so skipped ones leave no gap; the third placed asset
    // lands 48 units right and down.
    const float offset = PLACE_STEP * float(placed++);
    // Placement waits for the scene-editing work: without it the files are only imported.
    if (dropsPlaceAsset) dropsPlaceAsset(state, path, Vector2{world.x + offset, world.y + offset});
  }
}

// --- Placing a dropped asset -----------------------------------------------------------

namespace {

// The scene-file record that builds the asset's node, and the node's kind.
bool drop_record(Asset_Kind kind, const std::string& path, std::string* record, std::string* kindName) {
  // The node's name is the file name without its folder or last extension. Both strings pass
  // through Json_String, so quotes in them keep the record valid JSON.
  const std::string stem = std::filesystem::path(path).stem().string();
  std::string name, file;
  Json_String(&name, stem);
  Json_String(&file, path);
  switch (kind) {
    case Asset_Kind::Texture:
      *kindName = "TextureNode";
      *record = "{\"type\": \"TextureNode\", \"name\": " + name + ", \"texture\": " + file + "}";
      return true;
    case Asset_Kind::Audio:
      *kindName = "SoundNode";
      *record = "{\"type\": \"SoundNode\", \"name\": " + name + ", \"audio\": " + file + "}";
      return true;
    case Asset_Kind::Sprite:
      *kindName = "AsepriteNode";
      *record = "{\"type\": \"AsepriteNode\", \"name\": " + name + ", \"properties\": {\"file\": " + file + "}}";
      return true;
    case Asset_Kind::Level:
      *kindName = "LdtkLevelNode";
      *record = "{\"type\": \"LdtkLevelNode\", \"name\": " + name + ", \"ldtk\": " + file + "}";
      return true;
    case Asset_Kind::Component:
      *kindName = stem;
      *record = "{\"type\": \"Node\", \"name\": " + name + ", \"component\": " + file + "}";
      return true;
    default: return false;
  }
}

}  // namespace

void Editor_DropAsset(EditorState* state, const std::string& assetPath, Vector2 world) {
  if (!state->scene) return;
  const Asset_Kind kind = Asset_KindOf(assetPath);
  // Scripts and shaders make no node. They go to the node under the point, else to the primary
  // selection.
  if (kind == Asset_Kind::Script) {
    Node* target = Viewport_PickNode(state, world);
    if (!target) target = state->selected;
    if (!target) {
      Editor_Log(state, Editor_LogLevel::Warn, "Drop the script onto a node to attach it");
      return;
    }
    Editor_AttachScript(state, target, assetPath);
    return;
  }
  if (kind == Asset_Kind::Shader) {
    Node* target = Viewport_PickNode(state, world);
    if (!target) target = state->selected;
    if (!target) {
      Editor_Log(state, Editor_LogLevel::Warn, "Drop the shader onto a node to apply it");
      return;
    }
    Editor_RecordUndo(state, "Set shader");
    Material_SetShader(target, assetPath);
    const std::string name(target->name);
    Editor_Log(state, Editor_LogLevel::Info, "%s uses %s", name.c_str(), assetPath.c_str());
    return;
  }
  std::string record, kindName;
  if (!drop_record(kind, assetPath, &record, &kindName)) return;
  Editor_RecordUndo(state, "Add " + kindName);
  // The record is wrapped as a one-element array, with one position for its one node; a result of
  // zero means no node was made.
  if (Editor_InstantiateNodes(state, "[" + record + "]", {world}, Vector2{}) == 0) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not place %s", assetPath.c_str());
    return;
  }
  // A new node lands on the grid, in its parent's space, as nodes added from
  // the Add Node dialog do; a component instance keeps the exact point.
  Node* placed = state->selected;
  if (kind != Asset_Kind::Component && placed != nullptr && state->snapToGrid && state->gridSize > 0) {
    const float grid = state->gridSize;
    // Example: with grid 16, x 37 gives 37 / 16 = 2.3125, which rounds to 2, so x becomes 32.
    placed->position = Vector2{std::round(placed->position.x / grid) * grid, std::round(placed->position.y / grid) * grid};
    Editor_FlushScene(state);
  }
  if (kind == Asset_Kind::Level) Editor_Log(state, Editor_LogLevel::Info, "Added LDtk level %s", assetPath.c_str());
}

std::string Drops_AssetPayloadPath(const void* data, int size) {
  // The payload must hold 512 path bytes plus the 8-byte length at offset 512. The length is
  // clamped to 0..512, so a negative or oversized value cannot read past the path area.
  if (data == nullptr || size < 520) return {};
  const auto* bytes = static_cast<const char*>(data);
  int64_t length = 0;
  std::memcpy(&length, bytes + 512, sizeof length);
  return std::string(bytes, size_t(std::clamp<int64_t>(length, 0, 512)));
}
