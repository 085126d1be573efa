// The LDtk tab's Layers page (editor-only visibility, solo, per-layer facts,
// an IntGrid layer's value colours) and Collision page (what each IntGrid
// value builds when the level runs).

#include <cstdio>
#include <string>
#include <vector>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/panels/ldtk_panel.h"
#include "editor/panels/ldtk_panel_internal.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/arena.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"

namespace {

// Draws two pages of the LDtk tab. The Layers page lists the current level's layers, each with an
// editor-only eye and solo button and its own facts. It shows a legend of values when the selected
// layer is IntGrid, and each frame it copies the hovered layer's name to node->editorHighlight.
// The Collision page gives each value of each IntGrid layer definition a collision type, plus
// friction and bounce for Solid and One-way. Collision edits record undo, store the rule and
// rebuild; visibility edits only change the node's editor fields.
constexpr const char* ICON_SOLO = "\uF140";

// A type outside the four cases gets the generic layers icon.
const char* type_icon(LdtkLayerType type) {
  switch (type) {
    case LdtkLayerType::IntGrid: return LDTK_ICON_INTGRID;
    case LdtkLayerType::Entities: return LDTK_ICON_ENTITIES;
    case LdtkLayerType::Tiles: return LDTK_ICON_TABLE;
    case LdtkLayerType::AutoLayer: return LDTK_ICON_AUTOLAYER;
  }
  return LDTK_ICON_LAYERS;
}

const char* type_name(LdtkLayerType type) {
  switch (type) {
    case LdtkLayerType::IntGrid: return "IntGrid";
    case LdtkLayerType::Entities: return "Entities";
    case LdtkLayerType::Tiles: return "Tiles";
    case LdtkLayerType::AutoLayer: return "AutoLayer";
  }
  return "";
}

// Tiles and AutoLayer count grid and auto-layer tiles together. IntGrid shows its cells and, when
// it has auto-layer tiles, appends them after the text already in the buffer, e.g. "120 cells, 40
// tiles".
std::string content_text(LdtkLevelNode* node, const LdtkLayerInstance& layer) {
  char text[96];
  switch (layer.type) {
    case LdtkLayerType::Tiles:
    case LdtkLayerType::AutoLayer:
      std::snprintf(text, sizeof text, "%zu tiles", layer.gridTiles.size() + layer.autoLayerTiles.size());
      break;
    case LdtkLayerType::Entities: std::snprintf(text, sizeof text, "%zu entities", layer.entities.size()); break;
    case LdtkLayerType::IntGrid:
      std::snprintf(text, sizeof text, "%lld cells", (long long)LdtkPanel_LayerCells(node, &layer));
      if (!layer.autoLayerTiles.empty())
        std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), ", %zu tiles",
                      layer.autoLayerTiles.size());
      break;
  }
  return text;
}

// The eye and solo buttons of one row.
void visibility_buttons(EditorState* state, LdtkLevelNode* node, const LdtkLayerInstance& layer, bool drawn) {
  const std::string name(layer.identifier);
  // The eye changes only what the editor draws, and it clears any solo. The map holds overrides
  // only: when the new state equals LDtk's visible flag the entry is erased, otherwise the key is
  // copied into the node's memory and set.
  if (UI_IconButton(drawn ? ICON_EYE : ICON_EYE_SLASH, "ldtk.layer.eye:" + name,
                    drawn ? "Hide in the editor" : "Show in the editor", 22)) {
    Editor_RecordUndo(state, "Toggle layer");
    node->editorSoloLayer = {};
    const bool shown = !drawn;
    if (shown == layer.visible) node->layerVisibility.erase(layer.identifier);
    else node->layerVisibility[Node_CopyString(node, layer.identifier)] = shown;
  }
  ImGui::SameLine(0, 2);
  // Pressing solo on the soloed layer clears it; on another layer it replaces it. Neither records
  // an undo step.
  const bool solo = node->editorSoloLayer == layer.identifier;
  if (UI_IconButton(ICON_SOLO, "ldtk.layer.solo:" + name, solo ? "Show all layers" : "Show only this layer", 22, solo))
    node->editorSoloLayer = solo ? std::string_view() : Node_CopyString(node, layer.identifier);
}

// Reads the value legend from the layer definition whose uid matches; the break stops after the
// first match. Items share one line through SameLine until NewLine.
void intgrid_values(LdtkLevelNode* node, const LdtkLayerInstance& layer) {
  ImGui::Dummy(ImVec2(0, 4));
  UI_DimText(std::string(layer.identifier) + " values");
  for (const LdtkLayerDef& def : node->project->layerDefs) {
    if (def.uid != layer.layerDefUid) continue;
    for (const LdtkIntGridValueDef& value : def.intGridValues) {
      swatch("lg" + std::to_string(value.value), color_of(value.color), 14);
      ImGui::SameLine(0, 4);
      const std::string text = std::to_string(value.value) + "  " +
                               (value.identifier.empty() ? std::string("(unnamed)") : std::string(value.identifier));
      ImGui::TextUnformatted(text.c_str());
      ImGui::SameLine(0, 8);
    }
    break;
  }
  ImGui::NewLine();
}

}  // namespace

// Draws nothing without a current level; rows keep the level's layer order.
void page_layers(EditorState* state, LdtkLevelNode* node) {
  LdtkLevel* level = node->level;
  if (!level) return;
  hint("Layers as in LDtk (top first). The eye hides a layer in the editor only; the game uses LDtk's visibility.");
  // Reset appears only while an override or solo exists, and it clears both as one undo step.
  if (!node->layerVisibility.empty() || !node->editorSoloLayer.empty()) {
    if (UI_Button(std::string(ICON_RESET) + "  Reset to LDtk", "ldtk.layers.reset")) {
      Editor_RecordUndo(state, "Reset layer visibility");
      node->layerVisibility.clear();
      node->editorSoloLayer = {};
    }
  }
  std::string hovered;
  if (ImGui::BeginTable("##ldtk_layers", 8,
                        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 52);
    ImGui::TableSetupColumn("Layer", ImGuiTableColumnFlags_WidthStretch, 0.24f);
    ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthStretch, 0.12f);
    ImGui::TableSetupColumn("Grid", ImGuiTableColumnFlags_WidthStretch, 0.07f);
    ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthStretch, 0.09f);
    ImGui::TableSetupColumn("Parallax", ImGuiTableColumnFlags_WidthStretch, 0.13f);
    ImGui::TableSetupColumn("Opacity", ImGuiTableColumnFlags_WidthStretch, 0.09f);
    ImGui::TableSetupColumn("Content", ImGuiTableColumnFlags_WidthStretch, 0.26f);
    ImGui::TableHeadersRow();
    for (const LdtkLayerInstance& layer : level->layers) {
      const std::string name(layer.identifier);
      ImGui::PushID(name.c_str());
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      // drawn includes overrides and solo and dims the name; layer.visible is LDtk's own flag and
      // drives the tooltip.
      const bool drawn = LdtkLevelNode_LayerVisible(node, &layer);
      visibility_buttons(state, node, layer, drawn);
      ImGui::TableSetColumnIndex(1);
      ImGui::PushStyleColor(ImGuiCol_Text, drawn ? UI_TEXT : UI_TEXT_FAINT);
      const std::string label = std::string(type_icon(layer.type)) + "  " + name;
      if (ImGui::Selectable(label.c_str(), lp.selectedLayer == name,
                            ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap))
        lp.selectedLayer = name;
      ImGui::PopStyleColor();
      Drive_Item("ldtk.layer:" + name);
      if (ImGui::IsItemHovered()) {
        hovered = name;
        if (!layer.visible) ImGui::SetTooltip("Hidden in LDtk: the game doesn't draw it");
      }
      ImGui::TableSetColumnIndex(2);
      UI_DimText(type_name(layer.type));
      ImGui::TableSetColumnIndex(3);
      ImGui::Text("%lld", (long long)layer.gridSize);
      ImGui::TableSetColumnIndex(4);
      ImGui::Text("%lldx%lld", (long long)layer.cWid, (long long)layer.cHei);
      ImGui::TableSetColumnIndex(5);
      // A parallax of 0, 0 counts as none and shows a dash.
      if (layer.parallax.x != 0 || layer.parallax.y != 0) {
        ImGui::Text("%.2f, %.2f%s", layer.parallax.x, layer.parallax.y, layer.parallaxScaling ? " \u2922" : "");
        UI_Tooltip(layer.parallaxScaling ? "Parallax factor (x, y) with scaling" : "Parallax factor (x, y)");
      } else {
        UI_DimText("-");
      }
      ImGui::TableSetColumnIndex(6);
      // Opacity 0..1 is rounded to a percent: 0.555 gives 56%.
      ImGui::Text("%d%%", int(layer.opacity * 100 + 0.5f));
      ImGui::TableSetColumnIndex(7);
      UI_DimText(content_text(node, layer));
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  // Set every frame, so the highlight clears once no row is hovered.
  node->editorHighlight = hovered.empty() ? std::string_view() : Node_CopyString(node, hovered);
  if (const LdtkLayerInstance* selected = Ldtk_GetLayer(level, lp.selectedLayer);
      selected && selected->type == LdtkLayerType::IntGrid)
    intgrid_values(node, *selected);
}

namespace {

// The rule is a local copy with its layer and value filled in, so whatever the lookup returns is
// stored under this value.
void collision_row(EditorState* state, LdtkLevelNode* node, const LdtkLayerDef& def, const LdtkIntGridValueDef& value) {
  // Keeps the combo and drags apart between values; page_collision scopes by layer name.
  ImGui::PushID(int(value.value));
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  swatch("v", color_of(value.color), 14);
  ImGui::TableSetColumnIndex(1);
  ImGui::AlignTextToFramePadding();
  ImGui::Text("%lld  %s", (long long)value.value, std::string(value.identifier).c_str());
  ImGui::TableSetColumnIndex(2);
  ImGui::AlignTextToFramePadding();
  UI_DimText(std::to_string(LdtkPanel_CellCount(node, def.identifier, value.value)));
  LdtkCollisionRule rule = LdtkLevelNode_CollisionRule(node, def.identifier, value.value);
  rule.layer = def.identifier;
  rule.value = value.value;
  ImGui::TableSetColumnIndex(3);
  ImGui::SetNextItemWidth(-1);
  // The chosen index is cast to LdtkCollisionType, so TYPES must follow that enum's order.
  static const std::vector<std::string> TYPES = {"None", "Solid", "One-way", "Trigger"};
  bool changed = false;
  const std::string id = "ldtk.coll:" + std::string(def.identifier) + ":" + std::to_string(value.value);
  const int chosen = UI_Combo(id, int(rule.type), TYPES, false, &changed);
  if (rule.type == LdtkCollisionType::OneWay) UI_Tooltip("Solid from above, passable from below (platforms)");
  if (rule.type == LdtkCollisionType::Trigger) {
    const std::pmr::string trigger = Ldtk_TriggerName(node, def.identifier, value.value, Temp_Allocator());
    UI_Tooltip("An AreaNode \"" + std::string(trigger) +
               "\": body_entered / body_exited. Lua: level:ldtk_get_triggers()");
  }
  if (changed) {
    Editor_RecordUndo(state, "LDtk collision");
    rule.type = LdtkCollisionType(chosen);
    // When friction and bounce are both 0, a type change sets them to 0.5 and 0.2; a rule with
    // either one set keeps both.
    if (rule.friction == 0 && rule.restitution == 0) {
      rule.friction = 0.5f;
      rule.restitution = 0.2f;
    }
    LdtkLevelNode_SetCollisionRule(node, rule);
    ldtk_rebuild(state, node);
  }
  // Friction runs from 0 to 2 and bounce from 0 to 1, in 0.01 steps, written into rule through
  // each pointer. Undo is recorded when a drag starts and the rule is stored on every edit. The
  // rebuild waits for release, so it doesn't run every frame.
  if (rule.type == LdtkCollisionType::Solid || rule.type == LdtkCollisionType::OneWay) {
    struct Drag {
      int column;
      const char* label;
      float* value;
      float max;
      const char* undo;
    };
    const Drag drags[] = {{4, "##fr", &rule.friction, 2, "LDtk friction"},
                          {5, "##re", &rule.restitution, 1, "LDtk bounce"}};
    for (const Drag& d : drags) {
      ImGui::TableSetColumnIndex(d.column);
      ImGui::SetNextItemWidth(-1);
      const bool edited = ImGui::DragFloat(d.label, d.value, 0.01f, 0, d.max, "%.2f");
      if (ImGui::IsItemActivated()) Editor_RecordUndo(state, d.undo);
      if (edited) LdtkLevelNode_SetCollisionRule(node, rule);
      if (ImGui::IsItemDeactivatedAfterEdit()) ldtk_rebuild(state, node);
    }
  }
  ImGui::PopID();
}

}  // namespace

// The warning doesn't block edits. Only IntGrid definitions with values get a table, and any
// records whether one did.
void page_collision(EditorState* state, LdtkLevelNode* node) {
  if (!node->enablePhysics) {
    ImGui::PushStyleColor(ImGuiCol_Text, UI_WARNING);
    ImGui::Text("%s  Physics is off for this level (Inspector: Enable Physics).", LDTK_ICON_WARNING);
    ImGui::PopStyleColor();
  }
  ImGui::Checkbox("Show colliders while simulating", &node->drawDebugColliders);
  Drive_Item("ldtk.show-colliders");
  hint("What each IntGrid value builds when the level runs. Neighbouring cells with the same setting merge into a few "
       "large boxes.");
  bool any = false;
  for (const LdtkLayerDef& def : node->project->layerDefs) {
    if (def.type != LdtkLayerType::IntGrid || def.intGridValues.empty()) continue;
    any = true;
    const std::string name(def.identifier);
    ImGui::Dummy(ImVec2(0, 2));
    semibold_text(std::string(LDTK_ICON_INTGRID) + "  " + name);
    // Keeps each layer's ##coll table and rows apart from the other layers'.
    ImGui::PushID(name.c_str());
    if (ImGui::BeginTable("##coll", 6,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingFixedFit)) {
      ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 22);
      ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthStretch);
      ImGui::TableSetupColumn("Cells", ImGuiTableColumnFlags_WidthFixed, 50);
      ImGui::TableSetupColumn("Collision", ImGuiTableColumnFlags_WidthFixed, 130);
      ImGui::TableSetupColumn("Friction", ImGuiTableColumnFlags_WidthFixed, 80);
      ImGui::TableSetupColumn("Bounce", ImGuiTableColumnFlags_WidthFixed, 80);
      ImGui::TableHeadersRow();
      for (const LdtkIntGridValueDef& value : def.intGridValues) collision_row(state, node, def, value);
      ImGui::EndTable();
    }
    ImGui::PopID();
  }
  if (!any) UI_DimText("This project has no IntGrid layers.");
}
