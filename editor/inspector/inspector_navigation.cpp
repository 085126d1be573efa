/*
 * Shows a navigation region's walk grid in the inspector. It bakes the grid at once when it is
 * unbaked, reports the cell counts, and bakes again on the button, logging the result.
 */
#include "editor/inspector/inspector_navigation.h"

#include <string>

#include <imgui.h>

#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/physics/navigation_region_node.h"

int64_t NavRegion_BlockedCount(const NavigationRegionNode* region) {
  // Zero when there is no blocked array or either dimension is not positive. Otherwise it counts
  // nonzero bytes over cells[0] × cells[1]; a 4 × 3 grid with two nonzero entries gives 2.
  if (region->blocked == nullptr || region->cells[0] <= 0 || region->cells[1] <= 0) return 0;
  int64_t count = 0;
  for (int64_t i = 0; i < region->cells[0] * region->cells[1]; ++i) count += region->blocked[i] != 0;
  return count;
}

void Inspector_Navigation(EditorState* state, Node* node) {
  auto* region = Node_As<NavigationRegionNode>(node);
  if (!region || !UI_SectionHeader("Navigation", true)) return;
  // Without a game the bake gets a null context.
  GameContext* ctx = state->game ? &state->game->gameContext : nullptr;
  // Baking before the text means the counts shown below always come from a baked grid.
  if (!region->baked) NavRegion_Bake(region, ctx);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  ImGui::TextWrapped("%d x %d cells, %d blocked (red in the viewport). The game bakes it when the scene starts.",
                     int(region->cells[0]), int(region->cells[1]), int(NavRegion_BlockedCount(region)));
  ImGui::PopStyleColor();
  if (UI_Button(std::string(ICON_ROTATE) + "  Bake", "insp.nav.bake")) {
    NavRegion_Bake(region, ctx);
    Editor_Log(state, Editor_LogLevel::Info, "Baked %s: %d x %d cells", std::string(node->name).c_str(),
               int(region->cells[0]), int(region->cells[1]));
  }
  UI_Tooltip("Rebuild the cells from the scene now (after moving walls or painting tiles)");
}
