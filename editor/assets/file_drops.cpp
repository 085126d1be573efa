#include "editor/assets/file_drops.h"

#include <imgui.h>

#include "editor/assets/asset_import.h"
#include "editor/shell/editor_state.h"
#include "editor/drive/test_drive.h"

int64_t viewportShownFrame = -1;
Asset_PanelRect assetPanelRect;
Drops_PlaceProc dropsPlaceAsset = nullptr;

namespace {

constexpr float PLACE_STEP = 24.0f;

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
  if (!onViewport || onAssets || !state->scene || state->viewZoom == 0) return;
  const Vector2 world{(point.x - vpMin.x - state->viewportSize.x * 0.5f) / state->viewZoom + state->viewTarget.x,
                      (point.y - vpMin.y - state->viewportSize.y * 0.5f) / state->viewZoom + state->viewTarget.y};
  int placed = 0;
  for (const std::string& path : imported) {
    if (!placeable(Asset_KindOf(path))) continue;
    const float offset = PLACE_STEP * float(placed++);
    // Placement waits for the scene-editing work: without it the files are only imported.
    if (dropsPlaceAsset) dropsPlaceAsset(state, path, Vector2{world.x + offset, world.y + offset});
  }
}
