#pragma once
// The Entities tab: the entity definitions' list, the selected definition's
// settings and its fields (side by side in a wide panel, as sub-tabs in a
// narrow one), and the field panel the project's level fields share.

#include <cstdint>

struct LdtkJson;

// The Entities tab's state: the selected field definition and the sub-tab
// of a narrow panel (0 Settings, 1 Fields).
struct Level_Entities_State {
  int64_t fieldUid = 0;
  uint8_t subTab = 0;
};
extern Level_Entities_State ent;

void LevelDefs_EntitiesPage();
void entity_form(int64_t uid);
// The field definitions of an entity definition, or of the levels for a
// negative owner: list, type chooser, Add, and the selected field's form.
void LevelDefs_FieldsPanel(int64_t owner);
void field_form(LdtkJson* def);
// The uid of the field definition selected in the field panel.
int64_t LevelDefs_SelectedFieldUid();
