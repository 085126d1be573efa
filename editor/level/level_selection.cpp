#include "editor/level/level_selection.h"

#include "editor/level/level_state.h"

void level_sync_selection() {}

void level_select_entity(int64_t layer, LdtkJson* entity) {
  Level_State& lv = GlobalLevel;
  lv.selection = Ldtk_Selection{};
  lv.inspectedEntity = entity;
  lv.inspectedEntityLayer = layer;
  if (entity) lv.selection.entities.push_back({layer, entity});
}
