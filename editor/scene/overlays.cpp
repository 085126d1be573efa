/*
 * Draws the scene viewport's editor overlays in world coordinates, on top of the scene.
 * Viewport_DrawOverlays calls the draw helpers in a fixed order, so later ones paint over earlier
 * ones. Each helper walks either the node manager's full node list or one of its type-specific
 * lists. The view zoom z divides widths, radii and font sizes so they keep a steady on-screen
 * size. Onion_Ghosts picks the frames and alphas that draw_onion_skin renders, and draw_paths also
 * moves path followers outside simulation as a preview.
 */
#include "editor/scene/overlays.h"

#include <raymath.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "editor/panels/animation_panel.h"
#include "editor/panels/ldtk_panel.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/view_helpers.h"
#include "editor/scene/viewport_tools.h"
#include "editor/scene/view_framing.h"
#include "editor/shell/editor_state.h"
#include "engine/base/text_format.h"
#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/base/arena.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/physics/area_node.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/navigation_agent_node.h"
#include "engine/physics/navigation_region_node.h"
#include "engine/physics/physics_shape.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body_node.h"
#include "engine/physics/visibility_notifier_node.h"
#include "engine/render/advanced_camera_node.h"
#include "engine/render/camera_node.h"
#include "engine/render/light_node.h"
#include "engine/render/path_follow_node.h"
#include "engine/render/path_node.h"
#include "engine/resources/shared_texture.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/animation_tracks.h"

namespace {

// A node counts as hidden when it or any ancestor is hidden in the editor, so hiding a parent
// hides the overlays of its whole subtree.
bool hidden(const Node* node) {
  for (const Node* at = node; at; at = at->parent) {
    if (at->editorHidden) return true;
  }
  return false;
}

Color alpha(Color c, unsigned char a) { return Color{c.r, c.g, c.b, a}; }

void rect_lines(Rectangle r, float thick, Color color) { DrawRectangleLinesEx(r, thick, color); }

// Joins consecutive points; fewer than two points draw nothing.
void polyline(const std::vector<Vector2>& points, float thick, Color color) {
  for (size_t i = 1; i < points.size(); ++i) DrawLineEx(points[i - 1], points[i], thick, color);
}

// Each enabled light gets a dot and a ring whose radii are divided by z to stay the same size on
// screen; only selected lights show their reach.
void draw_lights(EditorState* state, float z) {
  for (Node* node : state->scene->manager->nodes) {
    auto* light = Node_As<LightNode>(node);
    if (!light || !node->enabled) continue;
    const Vector2 at = node->globalPosition;
    DrawCircleV(at, 6 / z, alpha(light->color, 255));
    DrawCircleLinesV(at, 9 / z, Color{255, 255, 255, 200});
    if (!is_selected(state, node)) continue;
    // The reach uses the larger absolute axis of the global scale, so a light scaled by (2, -3)
    // shows three times its radius.
    const float reach = light->radius * std::max(std::fabs(node->globalScale.x), std::fabs(node->globalScale.y));
    const Color c = alpha(light->color, 160);
    if (light->kind == Light_Kind::Point) {
      DrawCircleLinesV(at, reach, c);
    } else {
      // Non-point lights draw a sector spanning spread degrees on either side of the node's
      // rotation, in 32 segments.
      DrawCircleSectorLines(at, reach, node->globalRotation - light->spread, node->globalRotation + light->spread, 32,
                            c);
    }
  }
}

void draw_notifiers(EditorState* state, float z) {
  for (Node* node : state->scene->manager->notifiers) {
    auto* notifier = Node_As<VisibilityNotifierNode>(node);
    if (!notifier || hidden(node)) continue;
    // The rectangle is centred on the node and sized by the absolute global scale; rotation is not
    // applied.
    const Vector2 size{notifier->size.x * std::fabs(node->globalScale.x),
                       notifier->size.y * std::fabs(node->globalScale.y)};
    const Rectangle r{node->globalPosition.x - size.x / 2, node->globalPosition.y - size.y / 2, size.x, size.y};
    // Bright (alpha 220) while the notifier is on screen during simulation or is the primary
    // selection, otherwise 110; the fill uses an eighth of that, 27 or 13.
    const int a = (state->simulating && notifier->onScreen) || node == state->selected ? 220 : 110;
    DrawRectangleRec(r, Color{250, 204, 21, (unsigned char)(a / 8)});
    rect_lines(r, 1.5f / z, Color{250, 204, 21, (unsigned char)a});
  }
}

// One pass over the nodes: a path follower is placed first, then, if the node is itself a path,
// the path is drawn.
void draw_paths(EditorState* state, float z) {
  for (Node* node : state->scene->manager->nodes) {
    if (!node || !node->enabled) continue;
    // Outside simulation, the follower is moved onto its parent path at its progress so the editor
    // previews where it sits; this writes node->position on every draw.
    if (auto* follower = Node_As<PathFollowNode>(node); follower && !state->simulating) {
      if (auto* path = Node_As<PathNode>(node->parent)) {
        Vector2 p{}, t{};
        PathNode_SampleLocal(path, follower->progress, &p, &t);
        // The offset runs along the path's left normal (-t.y, t.x). With tangent (1, 0) and
        // sideOffset 5, the node sits 5 units along +y from the sampled point.
        node->position = Vector2{p.x - t.y * follower->sideOffset, p.y + t.x * follower->sideOffset};
        if (follower->rotate) {
          // A negative speed flips the facing so the node faces the way it travels; atan2 gives
          // radians, which are converted to degrees.
          const float s = follower->speed < 0 ? -follower->direction : follower->direction;
          node->rotation = float(std::atan2(s * t.y, s * t.x) * RAD2DEG);
        }
      }
    }
    auto* path = Node_As<PathNode>(node);
    if (!path || hidden(node)) continue;
    // Baking is requested before every draw; fewer than two baked points give no line.
    PathNode_Bake(path);
    if (path->baked.size() < 2) continue;
    std::vector<Vector2> world;
    world.reserve(path->baked.size());
    for (Vector2 p : path->baked) {
      // Baked points are local: they are scaled, then rotated by the global rotation in degrees,
      // then moved to the global position.
      Vector2 q{p.x * node->globalScale.x, p.y * node->globalScale.y};
      if (node->globalRotation != 0) q = Vector2Rotate(q, node->globalRotation * DEG2RAD);
      world.push_back(Vector2Add(q, node->globalPosition));
    }
    const bool primary = node == state->selected;
    // The primary selection gets a thicker, opaque line.
    polyline(world, (primary ? 2.5f : 1.5f) / z, alpha(path->color, primary ? 255 : 140));
  }
}

// One ghost of the player's animation at a source frame, tinted.
void draw_ghost(AnimationPlayerNode* player, Animation* animation, int64_t frame, Color tint) {
  // A frame list uses the whole texture of the chosen frame, while a sprite sheet cuts one grid
  // cell out of the sheet; any other animation kind draws nothing.
  SharedTexture* texture = nullptr;
  Rectangle source{};
  if (FrameAnimation* list = Animation_AsFrameList(animation)) {
    // Out-of-range frames are skipped rather than clamped.
    if (frame < 0 || frame >= int64_t(list->frames.size())) return;
    texture = list->frames[size_t(frame)];
    if (!texture) return;
    const Vector2 size = SharedTexture_Size(texture);
    source = Rectangle{0, 0, size.x, size.y};
  } else if (SpriteSheetAnimation* sheet = Animation_AsSheet(animation)) {
    texture = sheet->sheet;
    if (!texture) return;
    int64_t index = frame;
    // When the sheet has a cell list, the frame picks an entry of it, clamped to its ends, and
    // that entry is the grid index; otherwise the frame itself is the grid index.
    if (!sheet->cells.empty()) index = sheet->cells[size_t(std::clamp<int64_t>(index, 0, int64_t(sheet->cells.size()) - 1))];
    // Grid sizes below one are treated as one, which keeps the divisions below away from zero.
    const int64_t columns = std::max<int64_t>(sheet->grid[0], 1), rows = std::max<int64_t>(sheet->grid[1], 1);
    const Vector2 sheetSize = SharedTexture_Size(texture);
    // Cell size is what remains after the two margins and the gaps between cells, shared evenly. A
    // 256-pixel-wide sheet with margin 2, spacing 4 and 4 columns gives (256 - 4 - 12) / 4 = 60.
    const Vector2 cell{(sheetSize.x - 2 * float(sheet->margin[0]) - float(columns - 1) * float(sheet->spacing[0])) /
                           float(columns),
                       (sheetSize.y - 2 * float(sheet->margin[1]) - float(rows - 1) * float(sheet->spacing[1])) /
                           float(rows)};
    // The index is row-major: index 5 with 4 columns is column 1, row 1, so x is margin + 1 *
    // (cell + spacing).
    source = Rectangle{float(sheet->margin[0]) + float(index % columns) * (cell.x + float(sheet->spacing[0])),
                       float(sheet->margin[1]) + float(index / columns) * (cell.y + float(sheet->spacing[1])), cell.x,
                       cell.y};
  } else {
    return;
  }
  // Nothing is drawn without an uploaded texture or a ready window.
  if (texture->gpu.id == 0 || !IsWindowReady()) return;
  Node* node = player;
  Vector2 position = node->globalPosition, scale = node->globalScale;
  float rotation = node->globalRotation;
  // Tracks are sampled at the frame's offset from the animation's start frame.
  const float at = float(frame - animation->startFrame);
  for (const Property_Track& track : animation->tracks) {
    // Only tracks aimed at the player itself (empty target or ".") move the ghost.
    if (!track.target.empty() && track.target != ".") continue;
    float v[4] = {};
    if (!Track_Sample(&track, at, v)) continue;
    if (track.property == "position") {
      // Animated position and rotation are local values, so the difference between the node's
      // global and local values is added to carry them into world space; scale is used as sampled.
      position = Vector2{v[0] + node->globalPosition.x - node->position.x, v[1] + node->globalPosition.y - node->position.y};
    } else if (track.property == "rotation") {
      rotation = v[0] + node->globalRotation - node->rotation;
    } else if (track.property == "scale") {
      scale = Vector2{v[0], v[1]};
    }
  }
  // The source rectangle is shifted by the texture's own source position before drawing, and the
  // pivot is given as a fraction of the cell size.
  const Vector2 corner = SharedTexture_SourcePosition(texture);
  const Vector2 size{source.width, source.height};
  Texture_DrawScaled(texture->gpu, tint, Vector2{source.x + corner.x, source.y + corner.y}, size, position, size, scale,
                     Vector2{node->pivot.x * size.x, node->pivot.y * size.y}, rotation);
}

// Ghosts of the frames before (reddish) and after (bluish) the current one
// of the primary selected animation player.
void draw_onion_skin(EditorState* state) {
  // Uses only the primary selection, and only when it is an animation player with a valid current
  // animation.
  if (!onion.enabled) return;
  auto* player = Node_As<AnimationPlayerNode>(state->selected);
  if (!player || player->animationIndex < 0 || player->animationIndex >= int64_t(player->animations.size())) return;
  Animation* animation = player->animations[size_t(player->animationIndex)];
  if (!animation) return;
  for (const Onion_Ghost& ghost : Onion_Ghosts(animation, player->currentFrame, onion)) {
    // Ghosts before the current frame are reddish and those after are bluish, each with its own
    // alpha from Onion_Ghosts.
    const Color rgb = ghost.before ? Color{255, 90, 90, 255} : Color{90, 190, 255, 255};
    draw_ghost(player, animation, ghost.frame, Color{rgb.r, rgb.g, rgb.b, ghost.alpha});
  }
}

// Outlines every visible region; only the primary selection is baked on demand and shows its
// blocked cells.
void draw_nav_regions(EditorState* state) {
  for (Node* node : state->scene->manager->navRegions) {
    auto* region = Node_As<NavigationRegionNode>(node);
    if (!region || hidden(node)) continue;
    const bool primary = node == state->selected;
    if (primary && !region->baked) NavRegion_Bake(region, Editor_GameContext(state));
    // The outline starts at the global position and uses the unscaled size.
    rect_lines(Rectangle{node->globalPosition.x, node->globalPosition.y, region->size.x, region->size.y}, 1,
               Color{96, 165, 250, 200});
    if (!primary || !region->baked || !region->blocked) continue;
    // blocked holds cells[0] by cells[1] values in row-major order. Zero cells are left clear, a
    // value of one is drawn red and any other value yellow, each square placed from bakedAt.
    for (int64_t row = 0; row < region->cells[1]; ++row) {
      for (int64_t col = 0; col < region->cells[0]; ++col) {
        const uint8_t value = region->blocked[row * region->cells[0] + col];
        if (value == 0) continue;
        DrawRectangleRec(Rectangle{region->bakedAt.x + float(col) * region->cellSize,
                                   region->bakedAt.y + float(row) * region->cellSize, region->cellSize,
                                   region->cellSize},
                         value == 1 ? Color{239, 68, 68, 60} : Color{250, 204, 21, 90});
      }
    }
  }
}

void draw_nav_agents(EditorState* state, float z) {
  // Shown only while simulating, and only for agents that have a target.
  if (!state->simulating) return;
  const Color green{52, 211, 153, 220};
  for (Node* node : state->scene->manager->navAgents) {
    auto* agent = Node_As<NavigationAgentNode>(node);
    if (!agent || !agent->hasTarget) continue;
    // The line starts at the parent's position when there is a parent. It then follows the path
    // points from pathIndex on, with a negative index counting as zero.
    std::vector<Vector2> points{node->parent ? node->parent->globalPosition : node->globalPosition};
    for (size_t i = size_t(std::max<int64_t>(agent->pathIndex, 0)); i < agent->path.size(); ++i) {
      points.push_back(agent->path[i]);
    }
    polyline(points, 2 / z, green);
    DrawCircleV(agent->target, 4 / z, Color{52, 211, 153, 255});
  }
}

void draw_advanced_cameras(EditorState* state, float z) {
  const Vector2 virtualSize = Editor_VirtualSize(state);
  // Without a virtual size, a 1280 by 720 screen is assumed for the frame size.
  const Vector2 screen = virtualSize.x > 0 ? virtualSize : Vector2{1280, 720};
  for (Node* node : state->scene->manager->advCameras) {
    auto* camera = Node_As<AdvancedCameraNode>(node);
    if (!camera || hidden(node)) continue;
    Vector2 lookAt{};
    float zoom = 1;
    float limit[4] = {};
    bool hasLimit = false;
    // A camera that has started during simulation shows its live look-at, zoom and limits;
    // otherwise AdvCam_Preview supplies them.
    if (state->simulating && camera->started) {
      lookAt = camera->lookAt;
      zoom = camera->curZoom;
      std::copy(std::begin(camera->limitCur), std::end(camera->limitCur), limit);
      hasLimit = camera->hasLimit;
    } else {
      const AdvCam_PreviewResult preview = AdvCam_Preview(camera, Editor_GameContext(state));
      lookAt = preview.lookAt;
      zoom = preview.zoom;
      std::copy(std::begin(preview.bounds), std::end(preview.bounds), limit);
      hasLimit = preview.hasLimit;
    }
    // Zoom is floored at 0.01 so the view size stays finite; at zoom 2, a 1280 by 720 screen
    // frames 640 by 360 world units.
    zoom = zoom <= 0.01f ? 0.01f : zoom;
    const Vector2 view{screen.x / zoom, screen.y / zoom};
    const bool primary = node == state->selected;
    // Active or primary cameras are nearly opaque (230), others faint (90).
    const Color k{167, 139, 250, (unsigned char)(camera->active || primary ? 230 : 90)};
    const Rectangle frame{lookAt.x - view.x / 2, lookAt.y - view.y / 2, view.x, view.y};
    rect_lines(frame, (camera->active ? 2.5f : 1.5f) / z, k);
    DrawCircleLinesV(lookAt, 6 / z, k);
    if (node->enabled) {
      const std::string label = Text_Format("%.*s  p%d%s", (int)node->name.size(), node->name.data(),
                                            (int)camera->priority, camera->active ? " (active)" : "");
      DrawTextEx(GetFontDefault(), label.c_str(), Vector2{frame.x + 4 / z, frame.y + 4 / z}, 14 / z, 1 / z, k);
    }
    // The dead zone and limits are drawn only for the primary selection.
    if (!primary) continue;
    if (camera->followMode == AdvCam_Follow::Framed) {
      // The dead zone is a fraction of the view: 0.2 by 0.1 on a 640 by 360 view is 128 by 36.
      const Vector2 dead{camera->deadZone.x * view.x, camera->deadZone.y * view.y};
      rect_lines(Rectangle{lookAt.x - dead.x / 2, lookAt.y - dead.y / 2, dead.x, dead.y}, 1 / z,
                 Color{167, 139, 250, 160});
    }
    if (hasLimit) {
      // limit holds left, top, right and bottom, so width and height are differences.
      rect_lines(Rectangle{limit[0], limit[1], limit[2] - limit[0], limit[3] - limit[1]}, 2 / z,
                 Color{244, 114, 182, 200});
    }
  }
}

// Every node but the root and plain cameras shows its bounds when the bounds toggle is on;
// selected nodes always do, drawn thicker.
void draw_bounds(EditorState* state, float z) {
  for (Node* node : state->scene->manager->nodes) {
    if (!node || node == state->scene->rootNode || Node_As<CameraNode>(node)) continue;
    const bool selected = is_selected(state, node);
    if ((!selected && !state->showBounds) || hidden(node)) continue;
    bool placeholder = false;
    const Bounds_Quad q = Node_Bounds(state, node, &placeholder);
    const Color color = selected ? Color{92, 141, 255, 255} : Color{140, 150, 170, 90};
    for (int k = 0; k < 4; ++k) DrawLineEx(q.p[k], q.p[(k + 1) % 4], (selected ? 2 : 1) / z, color);
    // Corner dots are skipped when Node_Bounds sets placeholder.
    if (selected && !placeholder) {
      for (const Vector2& p : q.p) DrawCircleV(p, 3 / z, color);
    }
  }
}

void draw_colliders(EditorState* state) {
  // Off unless the show-all toggle is on.
  if (!state->showAllColliders) return;
  // Left to the physics world's own drawing while its debug flag is set.
  if (state->game && state->game->physicsWorld.drawPhysicsDebug) return;
  for (Node* node : state->scene->manager->nodes) {
    if (!node || !node->enabled) continue;
    Color color;
    // Static bodies and character movers share green, dynamic bodies are blue and areas yellow;
    // other nodes are skipped.
    if (Node_As<StaticBodyNode>(node) || Node_As<CharacterMoverNode>(node)) color = Color{74, 222, 128, 220};
    else if (Node_As<DynamicBodyNode>(node)) color = Color{96, 165, 250, 220};
    else if (Node_As<AreaNode>(node)) color = Color{250, 204, 21, 200};
    else continue;
    const Node_TypeInfo* info = Node_TypeInfoOf(node);
    // Shapes come from the type's body callback; a type without one, or a body without shapes,
    // draws nothing.
    const Node_Body body = info && info->body ? info->body(node) : Node_Body{};
    if (!body.shapes) continue;
    for (const PhysicsShape& shape : *body.shapes) {
      PhysicsShape_DrawDebug(shape, color, node->globalPosition, node->globalRotation, node->globalScale);
    }
  }
}

// A filled arrow head at `tip` pointing along `d`, drawn in both windings so
// that it shows whichever way it turns.
void arrow_head(Vector2 tip, Vector2 d, float length, float halfWidth, Color color) {
  // The base sits length back from the tip along d, and the two corners sit halfWidth away on
  // either side along the perpendicular; d is expected to be unit length.
  const Vector2 base = Vector2Subtract(tip, Vector2Scale(d, length));
  const Vector2 side{-d.y * halfWidth, d.x * halfWidth};
  const Vector2 a = Vector2Add(base, side), b = Vector2Subtract(base, side);
  DrawTriangle(tip, a, b, color);
  DrawTriangle(tip, b, a, color);
}

// The entities of the scene's LDtk level nodes, with their names and the
// references between them; the panel's highlighted one white and thick.
void Viewport_DrawLdtkEntities(EditorState* state, float z) {
  // Not drawn during simulation.
  if (state->simulating) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // The highlighted entity is requested with the current time in nanoseconds; an empty result
  // highlights none.
  const std::string_view highlighted =
      Ldtk_HighlightedIid(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  // The font size follows 11 / z, clamped to 6 through 48 and truncated to whole pixels.
  const float fontSize = float(int(std::clamp(11 / z, 6.0f, 48.0f)));
  for (Node* node : state->scene->manager->nodes) {
    auto* levelNode = Node_As<LdtkLevelNode>(node);
    if (!levelNode || !node->enabled || !levelNode->project || !levelNode->level) continue;
    const Vector2 s = node->globalScale, n = node->globalPosition;
    // centre_of moves from the pivot point to the box centre. With px 100 and size 16, pivot 0
    // gives 108 before scaling and pivot 0.5 gives 100.
    auto centre_of = [&](const LdtkEntityInstance& e, Vector2 o) {
      return Vector2{(e.px.x + o.x + e.size.x * (0.5f - e.pivot.x)) * s.x + n.x,
                     (e.px.y + o.y + e.size.y * (0.5f - e.pivot.y)) * s.y + n.y};
    };
    auto offset_of = [&](const LdtkLevel* level) {
      // In world mode each level is offset by its world coordinates; otherwise all levels share
      // the node's origin.
      return levelNode->worldMode ? Vector2{float(level->worldX), float(level->worldY)} : Vector2{0, 0};
    };
    for (LdtkLevel* level : levelNode->activeLevels) {
      if (!level) continue;
      const Vector2 o = offset_of(level);
      for (LdtkLayerInstance& layer : level->layers) {
        if (!LdtkLevelNode_LayerVisible(levelNode, &layer)) continue;
        for (const LdtkEntityInstance& e : layer.entities) {
          // The box corner is the pivot point moved back by pivot times size, then scaled and
          // placed relative to the node.
          const Vector2 corner{(e.px.x + o.x - e.size.x * e.pivot.x) * s.x + n.x,
                               (e.px.y + o.y - e.size.y * e.pivot.y) * s.y + n.y};
          const Rectangle r{corner.x, corner.y, e.size.x * s.x, e.size.y * s.y};
          if (!highlighted.empty() && e.iid == highlighted) {
            rect_lines(r, 3.5f / z, Color{255, 255, 255, 255});
          } else {
            rect_lines(r, 1.5f / z, alpha(e.smartColor, 200));
          }
          const std::string name(e.identifier);
          DrawText(name.c_str(), int(corner.x), int(corner.y - fontSize - 2 / z), int(fontSize), alpha(e.smartColor, 200));
          for (const LdtkFieldRef& ref : Ldtk_EntityRefs(&e, Temp_Allocator())) {
            const LdtkFoundEntity found = Ldtk_FindEntity(levelNode->project, ref.ref.entityIid);
            // A reference is drawn only when its target was found and lies in one of this node's
            // active levels.
            if (!found.entity || std::find(levelNode->activeLevels.begin(), levelNode->activeLevels.end(), found.level) ==
                                     levelNode->activeLevels.end()) {
              continue;
            }
            const Vector2 from = centre_of(e, o), to = centre_of(*found.entity, offset_of(found.level));
            DrawLineEx(from, to, 1.5f / z, alpha(e.smartColor, 170));
            const float length = Vector2Distance(from, to);
            // Links shorter than one unit get no arrow head, which also keeps the division below
            // away from zero.
            if (length < 1) continue;
            const Vector2 d = Vector2Scale(Vector2Subtract(to, from), 1 / length);
            // The tip is pulled back from the target's centre by half the target's smaller side,
            // scaled by the node's x scale, so the head stops short of the centre.
            const Vector2 tip = Vector2Subtract(
                to, Vector2Scale(d, std::min(found.entity->size.x, found.entity->size.y) * 0.5f * s.x));
            arrow_head(tip, d, 1.6f * 7 / z, 7 / z, alpha(e.smartColor, 170));
          }
        }
      }
    }
  }
}

// Draws a dashed line from each selected camera to the node its followTarget path resolves to,
// with a ring at that node.
void draw_follow_links(EditorState* state, float z) {
  const Color yellow{250, 204, 21, 220};
  for (Node* node : state->selection) {
    if (!Node_IsAlive(node)) continue;
    auto* camera = Node_As<CameraNode>(node);
    if (!camera || camera->followTarget.empty()) continue;
    Node* target = Node_ResolvePath(state->scene->manager, node, camera->followTarget);
    if (!target) continue;
    const Vector2 a = node->globalPosition, b = target->globalPosition;
    const float length = Vector2Distance(a, b);
    if (length < 1) continue;
    // Each period is a dash plus a gap, about 20 / z long, capped at 400 periods. Length 200 at z
    // 1 gives 11 periods of about 18.2, each drawing its first half.
    const int periods = std::min(int(length / (2 * 10 / z)), 399) + 1;
    const float period = length / float(periods);
    const Vector2 dir = Vector2Scale(Vector2Subtract(b, a), 1 / length);
    for (int i = 0; i < periods; ++i) {
      const float from = float(i) * period, to = std::min(from + period / 2, length);
      DrawLineEx(Vector2Add(a, Vector2Scale(dir, from)), Vector2Add(a, Vector2Scale(dir, to)), 1.5f / z, yellow);
    }
    DrawCircleLinesV(b, 12 / z, yellow);
  }
}

}  // namespace

// Lists the ghost frames on each side of current, nearest first, with the before side first.
// Frames past the animation's ends are dropped unless it loops; then they wrap around, and any
// that land on current are skipped.
std::vector<Onion_Ghost> Onion_Ghosts(const Animation* animation, int64_t current, const Onion_Settings& settings) {
  std::vector<Onion_Ghost> ghosts;
  if (!animation || animation->endFrame < animation->startFrame) return ghosts;
  const int64_t n = animation->endFrame - animation->startFrame + 1;
  auto side = [&](int64_t count, int64_t direction) {
    for (int64_t i = 1; i <= count; ++i) {
      int64_t f = current + direction * i;
      if (f < animation->startFrame || f > animation->endFrame) {
        if (!animation->loop) continue;
        // Wraps into the range even for negative offsets. With frames 0 to 9 and current 1, the
        // third frame before is -2, giving ((-2 % 10) + 10) % 10 = 8.
        f = ((f - animation->startFrame) % n + n) % n + animation->startFrame;
        if (f == current) continue;
      }
      // Alpha falls off linearly with distance: count 3 and opacity 0.5 give 128, 96 and 64 for i
      // = 1, 2 and 3.
      const float a = (1 - float(i - 1) / float(count + 1)) * settings.opacity * 255;
      ghosts.push_back(Onion_Ghost{f, (unsigned char)std::lround(std::clamp(a, 0.0f, 255.0f)), direction < 0});
    }
  };
  side(settings.before, -1);
  side(settings.after, 1);
  return ghosts;
}

// Draws one camera's view rectangle around centre, with width and height divided by its zoom, plus
// corner brackets, a crosshair and a label. Line widths and label sizes use the editor view zoom
// vz so they stay constant on screen. When a camera is given, its limits and margins are drawn
// too.
void draw_camera_frustum(EditorState* state, CameraNode* camera, std::string_view name, bool active, Vector2 centre,
                         float width, float height, float zoom) {
  const float vz = zoom_of(state);
  const float t = (active ? 2 : 1) / vz;
  const Rectangle f{centre.x - width / zoom / 2, centre.y - height / zoom / 2, width / zoom, height / zoom};
  const Color outline = active ? Color{255, 195, 18, 220} : Color{130, 145, 170, 140};
  const Color corners = active ? Color{255, 230, 80, 255} : Color{160, 175, 200, 180};
  if (active) DrawRectangleRec(f, Color{255, 195, 18, 10});
  rect_lines(f, t, outline);
  // Corner brackets are 15% of the frame's smaller side, at most 36 units, and sx and sy point
  // each one inward from its corner.
  const float l = std::min(std::min(f.width, f.height) * 0.15f, 36.0f);
  const Vector2 c[4] = {{f.x, f.y}, {f.x + f.width, f.y}, {f.x + f.width, f.y + f.height}, {f.x, f.y + f.height}};
  const float sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
  for (int i = 0; i < 4; ++i) {
    DrawLineEx(c[i], Vector2{c[i].x + sx[i] * l, c[i].y}, 1.5f * t, corners);
    DrawLineEx(c[i], Vector2{c[i].x, c[i].y + sy[i] * l}, 1.5f * t, corners);
  }
  const Vector2 mid{std::trunc(centre.x), std::trunc(centre.y)};
  DrawCircleLinesV(mid, 5 / vz, outline);
  DrawLineEx(Vector2{centre.x - 14 / vz, centre.y}, Vector2{centre.x + 14 / vz, centre.y}, 0.75f * t, outline);
  DrawLineEx(Vector2{centre.x, centre.y - 14 / vz}, Vector2{centre.x, centre.y + 14 / vz}, 0.75f * t, outline);
  const int fontSize = int(std::clamp(11 / vz, 8.0f, 32.0f));
  // The label box sits just above the frame, 230 by 18 units at view zoom 1.
  const Rectangle box{f.x, f.y - 18 / vz, 230 / vz, 18 / vz};
  DrawRectangleRec(box, Color{18, 22, 30, 220});
  rect_lines(box, 1 / vz, outline);
  const std::string label =
      Text_Format("%.*s (%.0fx%.0f | %.2fx)", (int)name.size(), name.data(), double(width), double(height), double(zoom));
  DrawText(label.c_str(), int(f.x + 4 / vz), int(f.y - 18 / vz + 3 / vz), fontSize, Color{240, 243, 248, 255});
  if (!camera) return;
  // Limits are drawn only when they are enabled and form a box of positive area.
  if (camera->hasLimits && camera->rightLimit > camera->leftLimit && camera->bottomLimit > camera->topLimit) {
    const Color red{235, 77, 75, 200};
    rect_lines(Rectangle{camera->leftLimit, camera->topLimit, camera->rightLimit - camera->leftLimit,
                         camera->bottomLimit - camera->topLimit},
               1.2f * t, red);
    const Rectangle tag{camera->leftLimit, camera->topLimit - 16 / vz, 100 / vz, 16 / vz};
    DrawRectangleRec(tag, Color{30, 15, 15, 220});
    rect_lines(tag, 1 / vz, red);
    DrawText("Camera Limits", int(camera->leftLimit + 4 / vz), int(camera->topLimit - 16 / vz + 2 / vz), fontSize,
             Color{255, 120, 120, 255});
  }
  if (camera->useHMargins || camera->useVMargins) {
    // Margins are read from the left and top values and applied on both sides; a margin of 0.2
    // leaves an inner box 60% of the frame. Nothing is drawn if the margins use up the frame.
    const Vector2 m{camera->useHMargins ? 2 * camera->leftMargin : 0, camera->useVMargins ? 2 * camera->topMargin : 0};
    const Vector2 size{f.width * (1 - m.x), f.height * (1 - m.y)};
    if (size.x > 0 && size.y > 0) {
      rect_lines(Rectangle{centre.x - size.x / 2, centre.y - size.y / 2, size.x, size.y}, 0.8f * t,
                 Color{255, 255, 255, 110});
    }
  }
}

// Draws a frame for every camera node. With no cameras, it draws a single Default Viewport frame
// whose top-left corner sits at the origin.
void Viewport_DrawCameraBounds(EditorState* state) {
  Scene* scene = state->scene;
  const Vector2 virtualSize = Editor_VirtualSize(state);
  std::vector<CameraNode*> cameras;
  for (Node* node : scene->manager->nodes) {
    if (auto* camera = Node_As<CameraNode>(node)) cameras.push_back(camera);
  }
  if (cameras.empty()) {
    const Vector2 view{virtualSize.x > 0 ? virtualSize.x : 1280, virtualSize.y > 0 ? virtualSize.y : 720};
    draw_camera_frustum(state, nullptr, "Default Viewport", true, Vector2{view.x / 2, view.y / 2}, view.x, view.y, 1);
    return;
  }
  // The current camera is the scene's own, else the first camera flagged isCurrent.
  CameraNode* current = scene->camera;
  if (!current) {
    for (CameraNode* camera : cameras) {
      if (camera->isCurrent) {
        current = camera;
        break;
      }
    }
  }
  for (CameraNode* camera : cameras) {
    // A camera is highlighted when it is current, flagged current or the primary selection.
    const bool active = camera == current || camera->isCurrent || camera == state->selected;
    // Sizes fall back from the camera's viewport size to the virtual size, then to 1280 by 720.
    const float width = camera->viewportSize.x > 0 ? camera->viewportSize.x : virtualSize.x > 0 ? virtualSize.x : 1280;
    const float height = camera->viewportSize.y > 0 ? camera->viewportSize.y : virtualSize.y > 0 ? virtualSize.y : 720;
    // Zoom falls back from the current zoom to the target zoom, then the configured zoom, then 1;
    // tiny positive values also become 1.
    float zoom = camera->currentZoom > 0 ? camera->currentZoom
                 : camera->targetZoom > 0 ? camera->targetZoom
                 : camera->zoom > 0       ? camera->zoom
                                          : 1;
    if (zoom <= 0.001f) zoom = 1;
    Vector2 centre = camera->globalPosition;
    // The centre is the live position while simulating. Otherwise it is the target's position plus
    // offset, then a nonzero targetPosition, then the node's own position.
    if (state->simulating) {
      centre = camera->currentPosition;
    } else if (Node* target = NodeRef_Resolve(&camera->target)) {
      centre = Vector2Add(target->globalPosition, camera->offset);
    } else if (camera->targetPosition.x != 0 || camera->targetPosition.y != 0) {
      centre = camera->targetPosition;
    }
    draw_camera_frustum(state, camera, camera->name, active, centre, width, height, zoom);
  }
}

void Viewport_DrawOverlays(EditorState* state) {
  Scene* scene = state->scene;
  // Nothing is drawn without a scene, a root node and a manager, which the helpers rely on.
  if (!scene || !scene->rootNode || !scene->manager) return;
  const float z = zoom_of(state);
  // The call order sets the stacking: later overlays paint over earlier ones, with camera frames
  // on top when shown.
  draw_lights(state, z);
  draw_notifiers(state, z);
  draw_paths(state, z);
  draw_onion_skin(state);
  draw_nav_regions(state);
  draw_nav_agents(state, z);
  draw_advanced_cameras(state, z);
  draw_bounds(state, z);
  draw_colliders(state);
  Viewport_DrawLdtkEntities(state, z);
  draw_follow_links(state, z);
  if (state->showCameraFrames) Viewport_DrawCameraBounds(state);
}
