/*
 * Runs the scene viewport panel each frame. Viewport_UpdateAndRender sizes the render texture to
 * the panel and advances the scene. It then renders the scene into the texture, culled to the
 * visible world rectangle, and applies lighting, post effects and the colour-vision filter. The
 * result is shown as an ImGui image. After the image it records hover, focus and the dock id,
 * accepts asset drops, shows the shape-edit button, and finally hands input to the gizmo code.
 * viewportSize and viewportOrigin are written before anything that reads them, Viewport_Camera
 * included.
 */
#include "editor/scene/view_helpers.h"
#include "editor/scene/viewport.h"

#include "engine/render/scene_draw.h"
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "editor/assets/file_drops.h"
#include "editor/drive/test_drive.h"
#include "editor/panels/ldtk_panel.h"
#include "editor/scene/guides.h"
#include "editor/scene/overlays.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "editor/scene/scene_tab_bar.h"
#include "editor/scene/shape_editor.h"
#include "editor/scene/viewport_tools.h"
#include "editor/shell/dock_layout.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/scene_run.h"
#include "engine/input/accessibility.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/physics/physics_shape.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/visibility_notifier_node.h"
#include "engine/render/lighting.h"
#include "engine/render/particle_emitter_node.h"
#include "engine/render/post_effect_node.h"
#include "engine/render/tile_cache.h"
#include "engine/sprites/tween.h"

bool viewportLighting = true;
bool particlePreview = true;
// Zero means no colour-vision filter. Other values go through Colorblind_Mode.
uint8_t viewportVision = 0;

namespace {

// Neither side of the render texture drops below this, even in a collapsed panel.
constexpr int MIN_TEXTURE = 64;
constexpr const char* ICON_SHAPES = "\xee\x8b\x8a";  // U+E2CA
constexpr Color VIEW_BACKGROUND{23, 26, 33, 255};

// The texture kept at the image's size.
void fit_texture(EditorState* state, int w, int h) {
  RenderTexture2D& texture = state->viewportTexture;
  // The texture is recreated only when the size changes, so a steady panel reuses one texture.
  if (texture.id != 0 && texture.texture.width == w && texture.texture.height == h) return;
  // Before the window is ready the old texture, or none, is kept. A texture id of 0 later skips
  // rendering.
  if (!IsWindowReady()) return;
  if (texture.id != 0) UnloadRenderTexture(texture);
  texture = LoadRenderTexture(w, h);
}

// Every level node previews with the LDtk tab's switches; only the tab's
// node keeps its solo layer and highlighted layer.
void preview_levels(EditorState* state) {
  LdtkLevelNode* focused = LdtkPanel_FindNode(state);
  for (Node* node : state->scene->manager->nodes) {
    auto* level = Node_As<LdtkLevelNode>(node);
    if (!level) continue;
    level->editorPreview = true;
    level->editorCamera = state->viewTarget;
    level->editorParallax = !lp.parallaxOff;
    level->editorShowIntGrid = lp.showIntGrid;
    // Solo layer and highlight are cleared on every other level node each frame, so switching the
    // tab's level drops the previous one's layer focus.
    if (level != focused) {
      level->editorSoloLayer = {};
      level->editorHighlight = {};
    }
  }
}

// Node queues, transforms, the LDtk preview and, while simulating and not
// paused, one step of the world; particle emitters preview otherwise.
void advance_scene(EditorState* state, GameContext* ctx, float dt) {
  Scene* scene = state->scene;
  ProcessNodeQueues(scene->manager, ctx);
  // Transforms are computed before the level preview, and again after a simulated step so drawing
  // sees the positions the step moved.
  Node_SetGlobalPositions(scene->rootNode, {0, 0}, {1, 1}, 0);
  preview_levels(state);
  if (state->simulating && !state->simPaused && state->game) {
    PhysicsWorld_Step(&state->game->physicsWorld, ctx, dt);
    Scene_UpdateNodeHirearchy(scene, scene->rootNode, ctx, dt);
    Tween_Update(&state->game->tweens, &state->game->scriptManager, dt);
    Node_SetGlobalPositions(scene->rootNode, {0, 0}, {1, 1}, 0);
    Visibility_Update(scene, ctx);
  } else if (!state->simulating && particlePreview) {
    for (Node* node : scene->manager->nodes) {
      // Removing emitters are skipped. The step is capped at 0.1 s, so a long frame gap never
      // advances particles by more than that at once.
      if (Node_As<ParticleEmitterNode>(node) && !node->removing) ParticleEmitterNode_Update(node, ctx, std::min(dt, 0.1f));
    }
  }
}

// The world rectangle the image shows.
Rectangle visible_world(const EditorState* state, Vector2 size) {
  const float z = zoom_of(state);
  // At zoom 2, an 800x600 image around (100, 50) shows x from -100 to 300 and y from -100 to 200.
  return Rectangle{state->viewTarget.x - size.x / 2 / z, state->viewTarget.y - size.y / 2 / z, size.x / z, size.y / z};
}

void render_scene(EditorState* state, GameContext* ctx, Rectangle visible, bool lit) {
  Scene* scene = state->scene;
  const bool hasScene = scene && scene->rootNode;
  RenderTexture2D& texture = state->viewportTexture;
  BeginTextureMode(texture);
  // A scene background with zero alpha falls back to the editor's own colour.
  ClearBackground(hasScene && scene->backgroundColor.a != 0 ? scene->backgroundColor : VIEW_BACKGROUND);
  BeginMode2D(Viewport_Camera(state));
  if (state->showGrid) Viewport_DrawGridAndAxes(state);
  if (hasScene) {
    // Editor-hidden nodes are skipped only during this draw. The flag is reset afterwards.
    Render_HideEditorHidden = 1;
    // The cull rectangle grows by 16 units on each side, so nodes just past the edge still draw.
    renderView.rect = Rectangle{visible.x - 16, visible.y - 16, visible.width + 32, visible.height + 32};
    renderView.culling = true;
    renderStats = Render_Stats{};
    const Render_Buckets buckets = Scene_CollectRenderables(scene);
    for (const auto& bucket : buckets) render_bucket(scene, bucket, ctx, ImGui::GetIO().DeltaTime);
    renderView.culling = false;
    Render_HideEditorHidden = 0;
  }
  // The lighting composite is drawn outside camera mode. The camera is then restored, so the
  // overlays draw on top of the lit image.
  if (lit) {
    EndMode2D();
    Lighting_Composite();
    BeginMode2D(Viewport_Camera(state));
  }
  if (hasScene) Viewport_DrawOverlays(state);
  EndMode2D();
  EndTextureMode();
}

void draw_empty_hint(const EditorState* state) {
  const std::string text = std::string(ICON_SHAPES) + "  Empty scene: Ctrl+A adds a node, or drop images, components and levels here";
  const ImVec2 size = ImGui::CalcTextSize(text.c_str());
  const ImVec2 centre(state->viewportOrigin.x + state->viewportSize.x / 2,
                      state->viewportOrigin.y + state->viewportSize.y / 2);
  ImGui::GetWindowDrawList()->AddText(ImVec2(centre.x - size.x / 2, centre.y - 8), ImGui::GetColorU32(UI_TEXT_DIM),
                                      text.c_str());
}

// An asset dragged from the Assets panel and dropped on the image goes into
// the scene at the drop point.
void accept_asset_drop(EditorState* state) {
  if (!ImGui::BeginDragDropTarget()) return;
  if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("TOVEK_ASSET");
      payload && payload->DataSize >= 520) {
    const std::string path = Drops_AssetPayloadPath(payload->Data, payload->DataSize);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const Vector2 world = Viewport_ScreenToWorld(state, Vector2{mouse.x, mouse.y});
    // If dropsPlaceAsset is unset, the drop is accepted and nothing is placed.
    if (dropsPlaceAsset) dropsPlaceAsset(state, path, world);
  }
  ImGui::EndDragDropTarget();
}

// The collision-shape button over a lone body's image, with the editor's
// hint and, for a polygon that is not convex, a warning below it.
void shape_edit_button(EditorState* state) {
  Node* primary = state->selected;
  // The button shows only for a lone selected body.
  if (!ShapeEdit_IsBody(primary) || state->selection.size() >= 2) return;
  const bool wasOn = ShapeEdit_Enabled();
  // Inside the rulers' corner, not under them.
  const float inset = state->showRulers ? RULER_THICKNESS + 8 : 10;
  const ImVec2 at(state->viewportOrigin.x + inset, state->viewportOrigin.y + inset);
  ImGui::SetCursorScreenPos(at);
  if (wasOn) ImGui::PushStyleColor(ImGuiCol_Button, UI_ACCENT);
  const bool clicked = ImGui::Button((std::string(ICON_DRAW_POLYGON) + "##edit-shapes").c_str(), ImVec2(28, 28));
  if (wasOn) ImGui::PopStyleColor();
  Drive_Item("viewport.edit-shapes");
  if (ImGui::IsItemHovered()) {
    // Hovering the button clears viewHovered, so the input handling that runs later this frame
    // does not treat the cursor as over the viewport.
    state->viewHovered = false;
    ImGui::SetTooltip("%s", wasOn ? "Stop editing shapes" : "Edit collision shapes in the viewport (Esc to finish)");
  }
  if (clicked) ShapeEdit_Toggle(state);
  // The hint and the convexity warning follow the state at the frame's start, so a click shows
  // them from the next frame.
  if (!wasOn) return;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddText(ImVec2(at.x + 28 + 6, at.y + 6), ImGui::GetColorU32(UI_TEXT),
                "Drag handles \xc2\xb7 + adds a point \xc2\xb7 right-click removes one \xc2\xb7 Shift: resize around the centre");
  const std::pmr::vector<PhysicsShape>* shapes = ShapeEdit_Shapes(primary);
  if (!shapes) return;
  for (const PhysicsShape& shape : *shapes) {
    if (shape.type != PhysicsShapeType::Polygon) continue;
    // The count is clamped to between 3 and PHYSICS_SHAPE_MAX_VERTICES. A polygon whose hull keeps
    // fewer points than it has is not convex, and one warning is shown however many polygons fail.
    const size_t n = size_t(std::clamp<int64_t>(shape.vertexCount, 3, PHYSICS_SHAPE_MAX_VERTICES));
    if (ShapeEdit_HullCount(shape.vertices, n) == n) continue;
    const std::string warning =
        std::string(ICON_TRIANGLE_EXCLAMATION) + "  Polygons must be convex: the red one collides as its outline (convex hull).";
    draw->AddText(ImVec2(at.x, at.y + 34), ImGui::GetColorU32(UI_DANGER),
                  warning.c_str());
    break;
  }
}

}  // namespace

Camera2D Viewport_Camera(const EditorState* state) {
  Camera2D camera{};
  // The offset puts viewTarget at the image's centre. This camera never rotates.
  camera.offset = Vector2{state->viewportSize.x / 2, state->viewportSize.y / 2};
  camera.target = state->viewTarget;
  camera.rotation = 0;
  camera.zoom = zoom_of(state);
  return camera;
}

void Viewport_DrawGridAndAxes(const EditorState* state) {
  const float g = state->gridSize > 0 ? state->gridSize : 32;
  const float z = zoom_of(state);
  const float halfX = state->viewportSize.x * 0.5f / z, halfY = state->viewportSize.y * 0.5f / z;
  const float left = state->viewTarget.x - halfX, right = state->viewTarget.x + halfX;
  const float top = state->viewTarget.y - halfY, bottom = state->viewTarget.y + halfY;
  // A period below one unit (a grid under 0.2) has no major lines.
  const int64_t period = int64_t(5 * g);
  auto color_of = [&](float coordinate) {
    const bool major = period > 0 && int64_t(coordinate) % period == 0;
    return major ? Color{48, 56, 72, 220} : Color{35, 40, 52, 180};
  };
  // This is one screen pixel in world units, so grid lines stay one pixel wide at any zoom.
  const float px = 1 / z;
  // A grid finer than a pixel would draw more lines than the image has
  // columns: such lines are left out until the view shows them apart.
  if (g * z >= 2) {
    // k runs over grid indices just past both edges. With g = 32, left = -100 and right = 300,
    // lines go from x = -128 to x = 320.
    for (double k = std::floor(left / g); k <= std::ceil(right / g); ++k) {
      const float x = float(k * g);
      DrawLineEx({x, top}, {x, bottom}, px, color_of(x));
    }
    for (double k = std::floor(top / g); k <= std::ceil(bottom / g); ++k) {
      const float y = float(k * g);
      DrawLineEx({left, y}, {right, y}, px, color_of(y));
    }
  }
  // The axes are drawn even when the grid lines are too dense to draw, two screen pixels wide.
  DrawLineEx({left, 0}, {right, 0}, 2 / z, Color{235, 77, 75, 220});
  DrawLineEx({0, top}, {0, bottom}, 2 / z, Color{0, 184, 148, 220});
}

void Viewport_ToggleVision(uint8_t mode) { viewportVision = viewportVision == mode ? 0 : mode; }

void Viewport_UpdateAndRender(EditorState* state) {
  SceneTabBar_Draw(state);
  driveNoScroll = true;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Sizes are clamped before they become viewportSize, so the camera and the cull rectangle never
  // see a zero-sized view.
  const int w = std::max(MIN_TEXTURE, int(avail.x)), h = std::max(MIN_TEXTURE, int(avail.y));
  fit_texture(state, w, h);
  state->viewportSize = Vector2{float(w), float(h)};
  viewportShownFrame = ImGui::GetFrameCount();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  state->viewportOrigin = Vector2{origin.x, origin.y};

  Scene* scene = state->scene;
  GameContext* ctx = Editor_GameContext(state);
  const bool hasScene = scene && scene->rootNode && scene->manager;
  const Rectangle visible = visible_world(state, state->viewportSize);
  bool lit = false;
  // If the texture could not be made, the scene neither advances nor renders this frame.
  if (state->viewportTexture.id != 0) {
    if (hasScene) {
      // The GUI clock's frame time: it also counts frames that were not drawn.
      advance_scene(state, ctx, ImGui::GetIO().DeltaTime);
      // lit tells render_scene whether to composite lighting, and Lighting_Prepare can return
      // false.
      if (viewportLighting) lit = Lighting_Prepare(scene, Viewport_Camera(state), w, h);
      TileCache_Prepare(scene, ctx, Vector2{visible.x, visible.y}, Vector2{visible.width, visible.height});
    }
    render_scene(state, ctx, visible, lit);
  }
  Texture2D shown = state->viewportTexture.texture;
  // Post effects and the vision filter may each return a different texture. The colour-vision
  // filter runs last, over the post effects.
  if (viewportLighting && hasScene && shown.id != 0 && IsWindowReady()) shown = Scene_PostEffects(scene, shown, ctx);
  if (viewportVision != 0 && shown.id != 0 && IsWindowReady()) {
    shown = Colorblind_Apply(shown, Colorblind_Mode(viewportVision), 1.0f, true);
  }

  // The V coordinates are flipped because render textures are stored bottom-up.
  ImGui::Image(ImTextureID(shown.id), ImVec2(float(w), float(h)), ImVec2(0, 1), ImVec2(1, 0));
  Drive_Item("viewport");
  accept_asset_drop(state);
  // Hover is read straight after the image so it refers to the image item. shape_edit_button may
  // clear it again.
  state->viewHovered = ImGui::IsItemHovered();
  state->viewFocused = ImGui::IsWindowFocused();
  shape_edit_button(state);
  const Dock_Node* leaf = GlobalDock.space.leaf_of(WINDOW_VIEWPORT);
  state->viewDockId = leaf ? leaf->id : 0;
  // The centre dock slot takes the viewport's leaf id, or 0 when the viewport has no leaf.
  GlobalDock.dockIds[int(Dock_Slot::Center)] = state->viewDockId;
  // Input is handled after the image and the button, so it sees this frame's size, origin and
  // hover state.
  Viewport_HandleInputAndGizmos(state);
  // The hint shows only when the root has no children.
  if (hasScene && scene->rootNode->children.len == 0) draw_empty_hint(state);
  driveNoScroll = false;
}
