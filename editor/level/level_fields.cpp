/*
 * Draws and edits the custom field instances of a level or an entity in an LDtk document, and lets
 * Point and entity-reference fields be set by clicking in the canvas. A Field_Rows value carries
 * the field instances, an optional parallel list of mirror instances in an external level file,
 * and the owning entity (null for level fields). Most edits end in field_changed, which copies the
 * value keys into the mirror, refreshes the entity and marks the active level dirty. Picking keeps
 * its state in the global levelPick: level_pick_start fills it, level_pick_input consumes a click
 * and either ends the pick or, with Shift on an array, keeps appending, and level_pick_sync drops
 * it once the field has left the document. LevelFields_Query answers text queries about the pick
 * and about field values.
 */
#include "editor/level/level_fields.h"

#include <imgui.h>

#include <cmath>

#include "editor/drive/test_drive.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_project.h"
#include "editor/level/level_reference.h"
#include "editor/level/level_selection.h"
#include "editor/level/level_state.h"
#include "editor/level/level_steps.h"
#include "editor/level/level_topics.h"
#include "editor/shell/console_log.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_json.h"

// Shared pick state; a default-constructed Level_Pick has active false. An index of -1 means the
// next pick appends a new array element instead of overwriting one.
Level_Pick levelPick;

namespace {

constexpr const char* ICON_INFO = "\uF05A";

// Resolves the definition through the instance's "defUid"; with no open document there is nothing
// to look up, so the result is null.
const LdtkJson* field_def_of(const LdtkJson* field) {
  return GlobalLevel.doc ? Ldtk_Doc_FieldDef(GlobalLevel.doc, ldtk_int(field, "defUid", -1)) : nullptr;
}

std::string identifier_of(const LdtkJson* field) { return std::string(ldtk_text(field, "__identifier")); }

bool is_entity_ref(const LdtkJson* def) { return Ldtk_FieldKindOf(def) == Ldtk_FieldKind::EntityRef; }

// The first element of "realEditorValues" without clearing the array.
void remove_first(LdtkJson* field) {
  // LdtkJson_Get hands back a const pointer, hence the cast. A missing key, a non-array value or
  // an empty array leaves the field untouched.
  LdtkJson* values = const_cast<LdtkJson*>(LdtkJson_Get(field, "realEditorValues"));
  if (!values || values->kind != LdtkJson_Kind::Array || values->items.size() == 0) return;
  values->items.erase(values->items.begin());
}

// Level fields belong to the Project tab, entity fields to their entity's
// definition on the Entities tab.
void edit_definition(const Field_Rows& rows) {
  // Entity rows also select the entity's definition, but only when the LevelDefs_Select hook is
  // set; the tab switch happens either way.
  Level_State& lv = GlobalLevel;
  if (rows.entity) {
    if (LevelDefs_Select) LevelDefs_Select(Level_Panel_Tab::Entities, ldtk_int(rows.entity, "defUid", -1));
    Level_RequestPanelTab(Level_Panel_Tab::Entities);
  } else {
    Level_RequestPanelTab(Level_Panel_Tab::Project);
  }
  (void)lv;
}

// One checkpoint covers the whole loop, so a single undo restores every removed value. Each pass
// removes element 0 and rebuilds the field, stopping once the length no longer shrinks so a field
// that refuses removal cannot loop forever.
void clear_array(const Field_Rows& rows, int64_t position, const LdtkJson* def) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  LdtkJson* field = rows.fields[size_t(position)];
  Ldtk_Doc_Checkpoint(doc, GlobalLevel.level, "Clear Array");
  while (Ldtk_Doc_FieldArrayLen(doc, field) > 0) {
    // On an entity, a reference element is first set to an empty iid through Ldtk_Doc_SetFieldRef
    // so the reference is dropped through the document, not just erased from the JSON.
    if (rows.entity && is_entity_ref(def)) Ldtk_Doc_SetFieldRef(doc, field, 0, rows.entity, "");
    const int64_t before = Ldtk_Doc_FieldArrayLen(doc, field);
    remove_first(field);
    Ldtk_Doc_FieldRebuild(doc, field);
    Ldtk_Doc_Mark(doc);
    if (Ldtk_Doc_FieldArrayLen(doc, field) >= before) break;  // nothing more to remove
  }
  field_changed(rows, position);
}

// The index a pick writes: its own, or a new element when it appends.
int64_t pick_target(Ldtk_Doc* doc) {
  // A negative result from Ldtk_Doc_FieldArrayAdd means no element could be added; callers skip
  // the write then.
  if (levelPick.index >= 0) return levelPick.index;
  return Ldtk_Doc_FieldArrayAdd(doc, levelPick.field);
}

// A level field's copy in the external level file follows a pick.
void pick_mirror(Ldtk_Doc* doc) {
  // Only level fields have mirrors: entity picks, out-of-range levels, levels without an external
  // file and levels whose external JSON is the same object return at once.
  if (levelPick.entity || levelPick.level < 0 || size_t(levelPick.level) >= doc->levels.size()) return;
  const Ldtk_DocLevel& level = doc->levels[size_t(levelPick.level)];
  if (!level.external || level.external == level.level) return;
  const std::span<LdtkJson* const> own = LdtkJson_Arr(level.level, "fieldInstances");
  const std::span<LdtkJson* const> mirrors = LdtkJson_Arr(level.external, "fieldInstances");
  // The field's position in the level's own "fieldInstances" is used as its position in the
  // external list; field_changed ignores positions past the end of the mirror list.
  for (size_t i = 0; i < own.size(); ++i)
    if (own[i] == levelPick.field) {
      const LdtkJson* field[] = {levelPick.field};
      (void)field;
      // No entity here, so field_changed only copies into the mirror and marks the level dirty.
      const Field_Rows rows{own, mirrors, nullptr, -1};
      field_changed(rows, int64_t(i));
      return;
    }
}

// The topmost entity under a world point on the active level's visible
// Entities layers.
Ldtk_EntityFound entity_under(Ldtk_Doc* doc, float x, float y) {
  // Expects GlobalLevel.level to be a valid index; it is used without a bounds check.
  const int64_t levelIndex = GlobalLevel.level;
  const Ldtk_DocLevel& level = doc->levels[size_t(levelIndex)];
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(doc, levelIndex);
  // Layers are tried in order and the first hit wins. Layers with an unknown definition,
  // non-Entities layers and hidden ones are skipped.
  for (size_t i = 0; i < level.layers.size(); ++i) {
    const Ldtk_DocLayer& layer = level.layers[i];
    if (layer.defIndex < 0 || size_t(layer.defIndex) >= doc->layerDefs.size()) continue;
    if (doc->layerDefs[size_t(layer.defIndex)].type != LdtkLayerType::Entities) continue;
    if (!ldtk_bool(layer.instance, "visible", true)) continue;
    // The world point becomes layer-local pixels by subtracting the level position plus the
    // layer's total offset, truncated to whole pixels. For a level at x 256 with offset 8 and a
    // mouse at 300.7, the local x is floor(300.7 - 264) = 36.
    const double ox = double(pos.x) + double(int64_t(ldtk_num(layer.instance, "__pxTotalOffsetX", 0)));
    const double oy = double(pos.y) + double(int64_t(ldtk_num(layer.instance, "__pxTotalOffsetY", 0)));
    LdtkJson* hit = Ldtk_Doc_EntityAt(doc, levelIndex, int64_t(i), int64_t(std::floor(double(x) - ox)),
                                      int64_t(std::floor(double(y) - oy)));
    if (hit) return {true, levelIndex, int64_t(i), hit};
  }
  return {};
}

}  // namespace

// Fills in the world-space origin and cell size of the layer a Point pick snaps to: the pick's own
// layer when set, else the active layer. An invalid layer index leaves the level origin and a 16
// pixel grid; a grid below 1 is clamped to 1 so floor_div never divides by zero.
void pick_grid(Ldtk_Doc* doc, int64_t* grid, double origin[2]) {
  const int64_t levelIndex = GlobalLevel.level;
  const Ldtk_DocLevel& level = doc->levels[size_t(levelIndex)];
  int64_t index = levelPick.layer >= 0 ? levelPick.layer : GlobalLevel.layer;
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(doc, levelIndex);
  origin[0] = double(pos.x);
  origin[1] = double(pos.y);
  *grid = 16;
  if (index < 0 || size_t(index) >= level.layers.size()) return;
  const Ldtk_DocLayer& layer = level.layers[size_t(index)];
  origin[0] += double(int64_t(ldtk_num(layer.instance, "__pxTotalOffsetX", 0)));
  origin[1] += double(int64_t(ldtk_num(layer.instance, "__pxTotalOffsetY", 0)));
  if (layer.defIndex >= 0 && size_t(layer.defIndex) < doc->layerDefs.size())
    *grid = doc->layerDefs[size_t(layer.defIndex)].gridSize;
  if (*grid < 1) *grid = 1;
}

namespace {

// Rounds the quotient toward negative infinity, unlike C++ division, so points left of or above
// the origin get negative cells. floor_div(-1, 16): -1 / 16 is 0, the remainder is non-zero and
// the signs differ, giving -1; floor_div(17, 16) gives 1. The divisor must not be zero.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Whether the field instance is still in the document: in its entity, or
// among the level's fields.
bool pick_alive(const Ldtk_Doc* doc) {
  // For entity fields the entity is found again by its iid and must be the same object, so a
  // deleted entity ends the pick. The field itself must still be one of the owner's
  // "fieldInstances", compared by pointer.
  if (!levelPick.field || levelPick.level < 0 || size_t(levelPick.level) >= doc->levels.size()) return false;
  const LdtkJson* owner = levelPick.entity;
  if (owner) {
    const LdtkJson* iid = LdtkJson_Get(owner, "iid");
    const Ldtk_EntityFound found = Ldtk_Doc_FindEntity(doc, iid ? iid->text : std::string_view());
    if (!found.found || found.entity != owner) return false;
  } else {
    owner = doc->levels[size_t(levelPick.level)].level;
  }
  for (const LdtkJson* field : LdtkJson_Arr(owner, "fieldInstances"))
    if (field == levelPick.field) return true;
  return false;
}

}  // namespace

// An empty string means no problem; otherwise a short message for the row. A null value is only an
// error ("required") when the definition is not nullable and not an array, and the kind is not
// Point, Path, EntityRef or Tile.
std::string field_error(const Ldtk_Doc* doc, const LdtkJson* def, const LdtkJson* field, int64_t index,
                        const LdtkJson* entity) {
  if (!doc || !def || !field) return {};
  const Ldtk_FieldText value = Ldtk_Doc_FieldText(doc, field, index);
  const Ldtk_FieldKind kind = Ldtk_FieldKindOf(def);
  if (value.null) {
    const bool optional = ldtk_bool(def, "canBeNull", false) || ldtk_bool(def, "isArray", false) ||
                          kind == Ldtk_FieldKind::Point || kind == Ldtk_FieldKind::Path ||
                          kind == Ldtk_FieldKind::EntityRef || kind == Ldtk_FieldKind::Tile;
    return optional ? std::string() : std::string("required");
  }
  switch (kind) {
    case Ldtk_FieldKind::String:
      if (!Ldtk_FieldRegexMatch(def, value.text)) return "doesn't match the regex";
      break;
    case Ldtk_FieldKind::Path:
      if (!Ldtk_FieldPathAccepted(def, value.text)) return "not an accepted file type";
      break;
    // A reference must resolve to an entity; with an owner entity it must also pass
    // Ldtk_Doc_RefAllowed, which is given GlobalLevel.level as the owner's level.
    case Ldtk_FieldKind::EntityRef: {
      const Ldtk_EntityFound target = Ldtk_Doc_FindEntity(doc, value.text);
      if (!target.found) return "lost reference";
      if (entity) {
        const Ldtk_RefCheck check =
            Ldtk_Doc_RefAllowed(doc, def, entity, GlobalLevel.level, target.entity, target.level);
        if (!check.allowed) return std::string(check.reason);
      }
      break;
    }
    default:
      break;
  }
  return {};
}

// --- Writing ------------------------------------------------------------------

void field_changed(const Field_Rows& rows, int64_t position) {
  // Without a document or with an out-of-range position nothing happens. Keys missing from the
  // field are left as they were in the mirror; present ones are cloned into the document allocator
  // so the mirror never shares nodes with the field.
  Level_State& lv = GlobalLevel;
  Ldtk_Doc* doc = lv.doc;
  if (!doc || position < 0 || size_t(position) >= rows.fields.size()) return;
  const LdtkJson* field = rows.fields[size_t(position)];
  if (size_t(position) < rows.mirrors.size()) {
    LdtkJson* mirror = rows.mirrors[size_t(position)];
    for (const char* key : {"__value", "__tile", "realEditorValues"}) {
      const LdtkJson* value = LdtkJson_Get(field, key);
      if (value) LdtkJson_Set(mirror, key, LdtkJson_Clone(value, &doc->allocator), &doc->allocator);
    }
  }
  // The entity is refreshed after the mirror copy, and the active level, not necessarily the
  // owner's, is marked dirty.
  if (rows.entity) Ldtk_Doc_EntitySmart(doc, rows.entity);
  if (lv.level >= 0 && size_t(lv.level) < doc->levels.size()) doc->levels[size_t(lv.level)].dirty = true;
}

// With coalesce, repeated edits of one field merge into a single undo step: while doc->mergeKey is
// this field and the redo list is empty, the text is written with no new step. Otherwise the write
// runs inside an "Edit Field" step through level_step_if, and a successful coalescing write claims
// mergeKey for later edits.
void field_set(EditorState* state, const Field_Rows& rows, int64_t position, int64_t index, std::string_view text,
               bool coalesce) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  if (!doc || position < 0 || size_t(position) >= rows.fields.size()) return;
  LdtkJson* field = rows.fields[size_t(position)];
  const bool merged = coalesce && doc->mergeKey == field && doc->redo.empty();
  bool accepted = false;
  if (merged) {
    accepted = Ldtk_Doc_SetFieldRaw(doc, field, index, text, false);
  } else {
    accepted = level_step_if(doc, GlobalLevel.level, "Edit Field",
                             [&] { return Ldtk_Doc_SetFieldRaw(doc, field, index, text, false); });
    if (accepted && coalesce) doc->mergeKey = field;
  }
  if (accepted) {
    field_changed(rows, position);
    return;
  }
  // Text the field rejects is not stored; the user gets a warning naming the field instead.
  Level_Notice(state, Editor_LogLevel::Warn, "\"%.*s\" doesn't fit field %s", int(text.size()), text.data(),
             identifier_of(field).c_str());
}

// Clipboard text for the whole "__value": empty for missing or null, true/false, JS-style numbers,
// raw strings. A point object such as {cx: 3, cy: 5} becomes "3,5", the same form a Point pick
// writes; a reference becomes its "entityIid"; other objects and arrays become minified JSON.
std::string field_copy_text(const LdtkJson* field) {
  const LdtkJson* value = LdtkJson_Get(field, "__value");
  if (!value) return {};
  switch (value->kind) {
    case LdtkJson_Kind::Null: return {};
    case LdtkJson_Kind::Bool: return value->boolean ? "true" : "false";
    case LdtkJson_Kind::Number: return ldtk_js_number(value->number);
    case LdtkJson_Kind::String: return std::string(value->text);
    case LdtkJson_Kind::Object:
      if (LdtkJson_Get(value, "cx"))
        return Text_Format("%d,%d", int(ldtk_int(value, "cx", 0)), int(ldtk_int(value, "cy", 0)));
      if (!ldtk_text(value, "entityIid").empty()) return std::string(ldtk_text(value, "entityIid"));
      return LdtkJson_ToString(value, LdtkJson_Style::Minified);
    case LdtkJson_Kind::Array: return LdtkJson_ToString(value, LdtkJson_Style::Minified);
  }
  return {};
}

// --- Menu ---------------------------------------------------------------------

void field_menu(EditorState* state, const Field_Rows& rows, int64_t position, const LdtkJson* def, bool arrayMode) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  // The popup opens on a right-click of the last ImGui item, so this must be called right after
  // the widget it belongs to.
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##fieldctx");
  if (!ImGui::BeginPopup("##fieldctx")) return;
  LdtkJson* field = rows.fields[size_t(position)];
  const Ldtk_FieldKind kind = Ldtk_FieldKindOf(def);
  if (arrayMode) {
    // Arrays get only the bulk clear besides the shared Copy, Edit definition and Help items.
    if (ctx_item(ICON_TRASH, "Remove all values", "Empty the array", true)) clear_array(rows, position, def);
  } else {
    const std::span<LdtkJson* const> values = LdtkJson_Arr(field, "realEditorValues");
    // Reset is enabled only when a first stored value exists and is not Null.
    const bool stored = !values.empty() && values[0]->kind != LdtkJson_Kind::Null;
    if (ctx_item(ICON_RESET, "Reset to default", "Use the definition's default value", stored)) {
      Ldtk_Doc_Checkpoint(doc, GlobalLevel.level, "Reset Field");
      // Reset and Clear both write an empty text to element 0; they differ in the final argument.
      Ldtk_Doc_SetFieldRaw(doc, field, 0, "", true);
      field_changed(rows, position);
    }
    // Clear is enabled only for definitions with "canBeNull".
    if (ctx_item(ICON_ERASER, "Clear", "Make it empty (nullable fields)", ldtk_bool(def, "canBeNull", false))) {
      Ldtk_Doc_Checkpoint(doc, GlobalLevel.level, "Clear Field");
      if (rows.entity && kind == Ldtk_FieldKind::EntityRef) Ldtk_Doc_SetFieldRef(doc, field, 0, rows.entity, "");
      else Ldtk_Doc_SetFieldRaw(doc, field, 0, "", false);
      field_changed(rows, position);
    }
    // Picking is offered only for Point and EntityRef kinds, and always targets element 0.
    if ((kind == Ldtk_FieldKind::Point || kind == Ldtk_FieldKind::EntityRef) &&
        ctx_item(ICON_CROSSHAIRS, "Pick in the level", "Click the point / entity in the canvas", true))
      level_pick_start(rows, position, 0, kind);
  }
  if (ctx_item(ICON_COPY, "Copy value", "Copy the value as text", true))
    ImGui::SetClipboardText(Text_Format("%s", field_copy_text(field).c_str()).c_str());
  ImGui::Separator();
  if (ctx_item(ICON_SLIDERS, "Edit definition",
               rows.entity ? "The field in the Entities tab" : "Level fields in the Project tab", true))
    edit_definition(rows);
  if (ctx_item(ICON_HELP, "Help", "Fields in the reference", true)) LevelRef_Open(state, "fields");
  ImGui::EndPopup();
}

// --- Rows ---------------------------------------------------------------------

void LevelFields_Editor(EditorState* state, const Field_Rows& rows) {
  // Rows whose definition cannot be found are skipped entirely. Error text is shown only for
  // non-array fields and only for element 0.
  Ldtk_Doc* doc = GlobalLevel.doc;
  if (!doc || !UI_BeginProps("##fields")) return;
  for (size_t i = 0; i < rows.fields.size(); ++i) {
    LdtkJson* field = rows.fields[i];
    const LdtkJson* def = field_def_of(field);
    if (!def) continue;
    const Ldtk_FieldKind kind = Ldtk_FieldKindOf(def);
    const bool isArray = ldtk_bool(def, "isArray", false);
    const int64_t position = int64_t(i);
    const std::string id = identifier_of(field);
    ImGui::PushID(int(i));
    UI_PropLabel(id);
    const std::span<LdtkJson* const> values = LdtkJson_Arr(field, "realEditorValues");
    // A scalar counts as default when it has no stored values or the first raw value is missing;
    // such rows are drawn dimmed and their tip points to Reset.
    const bool isDefault = values.empty() || fraw_of(values[0]).missing;
    const std::string_view docText = ldtk_text(def, "doc");
    const std::string rowTip = Text_Format("%s (%s)%s%s", id.c_str(), std::string(ldtk_text(def, "__type")).c_str(),
                                           docText.empty() ? "" : "\n", std::string(docText).c_str());
    const bool dim = !isArray && isDefault;
    if (dim) ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    if (isArray) {
      const int64_t count = Ldtk_Doc_FieldArrayLen(doc, field);
      ImGui::AlignTextToFramePadding();
      UI_DimText(Text_Format("%d value%s", int(count), count == 1 ? "" : "s"));
      level_tip(rowTip, "fields");
      ImGui::SameLine();
      const bool pickable = kind == Ldtk_FieldKind::Point || kind == Ldtk_FieldKind::EntityRef;
      const bool add = UI_IconButton(ICON_PLUS, "level.field.add:" + id, "", 22);
      level_tip(pickable ? "Add a value (then click in the level to pick it)" : "Add a value", "fields");
      if (add) {
        int64_t added = -1;
        // The append runs as an "Add Value" step; a refused append logs a warning, and
        // field_changed still runs. A new Point or EntityRef element starts a pick for that
        // element straight away.
        level_step_if(doc, GlobalLevel.level, "Add Value", [&] {
          added = Ldtk_Doc_FieldArrayAdd(doc, field);
          return added >= 0;
        });
        if (added < 0) Level_Notice(state, Editor_LogLevel::Warn, "%s can't have more values", id.c_str());
        field_changed(rows, position);
        if (added >= 0 && pickable) level_pick_start(rows, position, added, kind);
      }
      Drive_Item("level.field:" + id);
      field_menu(state, rows, position, def, true);
      // The length is read again after a possible append so the new element is drawn in the same
      // frame.
      const int64_t length = Ldtk_Doc_FieldArrayLen(doc, field);
      for (int64_t j = 0; j < length; ++j) {
        // Element IDs are offset by 1000 inside the field's own ID scope.
        ImGui::PushID(int(1000 + j));
        UI_PropLabel(Text_Format("  [%d]", int(j)));
        value_widget(state, rows, position, def, j, kind, true);
        ImGui::PopID();
      }
    } else {
      value_widget(state, rows, position, def, 0, kind, false);
      level_tip(Text_Format("%s%s", rowTip.c_str(),
                            isDefault ? "\n(the definition's default; right-click > Reset to default)" : ""),
                "fields");
      Drive_Item("level.field:" + id);
      field_menu(state, rows, position, def, false);
    }
    if (dim) ImGui::PopStyleColor();
    if (!isArray) {
      const std::string error = field_error(doc, def, field, 0, rows.entity);
      if (!error.empty()) {
        UI_PropLabel("");
        ImGui::PushStyleColor(ImGuiCol_Text, UI_DANGER);
        ImGui::TextUnformatted(Text_Format("%s  %s", ICON_INFO, error.c_str()).c_str());
        ImGui::PopStyleColor();
      }
    }
    ImGui::PopID();
  }
  // Closes the table begun by UI_BeginProps; reached only when that call returned true.
  ImGui::EndTable();
}

// --- Picking ------------------------------------------------------------------

void level_pick_start(const Field_Rows& rows, int64_t position, int64_t index, Ldtk_FieldKind kind) {
  // Level fields get -1 as pick layer, so pick_grid falls back to the active layer. The current
  // level is recorded as the owner's level for the reference checks and dirty marking.
  levelPick = Level_Pick{true,
                         rows.fields[size_t(position)],
                         index,
                         rows.entity,
                         rows.entity ? rows.pickLayer : -1,
                         GlobalLevel.level,
                         kind};
}

// True only for the exact field and element index of an active pick.
bool level_pick_is(const LdtkJson* field, int64_t index) {
  return levelPick.active && levelPick.field == field && levelPick.index == index;
}

void level_pick_end() { levelPick = Level_Pick{}; }

void level_pick_sync() {
  if (!levelPick.active) return;
  // A closed document or a vanished field or owner ends the pick.
  if (!GlobalLevel.doc || !pick_alive(GlobalLevel.doc)) level_pick_end();
}

// Returns false only when no pick is active at entry; otherwise the input is taken by the pick,
// even when it does nothing.
bool level_pick_input(EditorState* state, bool left, bool right, float mouseX, float mouseY) {
  if (!levelPick.active) return false;
  Level_State& lv = GlobalLevel;
  Ldtk_Doc* doc = lv.doc;
  level_pick_sync();
  if (!levelPick.active || !doc) return true;
  if (right) {
    level_pick_end();
    return true;
  }
  if (!left) return true;
  const LdtkJson* def = Ldtk_Doc_FieldDef(doc, ldtk_int(levelPick.field, "defUid", -1));
  if (!def) {
    level_pick_end();
    return true;
  }
  // Shift keeps an array pick open after this click, switching it to append mode.
  const bool keepAdding = ldtk_bool(def, "isArray", false) && ImGui::GetIO().KeyShift;
  const Ldtk_FieldKind kind = Ldtk_FieldKindOf(def);
  if (kind == Ldtk_FieldKind::EntityRef) {
    // A click on another level of the world switches to that level and resets its layer without
    // writing anything; the following click picks there, while levelPick.level still names the
    // owner's level.
    const int64_t at = Ldtk_Doc_LevelAt(doc, lv.world, int64_t(std::floor(mouseX)), int64_t(std::floor(mouseY)));
    if (at >= 0 && at != lv.level) {
      LevelEditor_SetLevel(at);
      lv.layer = 0;
      level_sync_selection();
      return true;
    }
    const Ldtk_EntityFound target = entity_under(doc, mouseX, mouseY);
    if (!target.found) {
      Editor_Log(state, Editor_LogLevel::Info, "Click an entity (Esc cancels)");
      return true;
    }
    if (levelPick.entity) {
      const Ldtk_RefCheck check =
          Ldtk_Doc_RefAllowed(doc, def, levelPick.entity, levelPick.level, target.entity, lv.level);
      if (!check.allowed) {
        Level_Notice(state, Editor_LogLevel::Warn, "This reference allows %.*s", int(check.reason.size()),
                   check.reason.data());
        return true;
      }
    }
    // Reference picks pass -1 to the checkpoint, where Point picks pass the active level.
    Ldtk_Doc_Checkpoint(doc, -1, "Pick Reference");
    const int64_t index = pick_target(doc);
    if (index >= 0) Ldtk_Doc_SetFieldRef(doc, levelPick.field, index, levelPick.entity, ldtk_text(target.entity, "iid"));
  } else if (kind == Ldtk_FieldKind::Point) {
    int64_t grid = 16;
    double origin[2] = {0, 0};
    pick_grid(doc, &grid, origin);
    // Cells are taken relative to the layer origin with floor_div. With origin 256, grid 16 and
    // mouse x 250.5, floor(-5.5) is -6 and floor_div(-6, 16) is -1.
    const int64_t cx = floor_div(int64_t(std::floor(double(mouseX) - origin[0])), grid);
    const int64_t cy = floor_div(int64_t(std::floor(double(mouseY) - origin[1])), grid);
    Ldtk_Doc_Checkpoint(doc, lv.level, "Pick Point");
    const int64_t index = pick_target(doc);
    if (index >= 0) Ldtk_Doc_SetFieldRaw(doc, levelPick.field, index, Text_Format("%d,%d", int(cx), int(cy)), false);
  }
  // Both the active level and the owner's level are marked dirty because a cross-level reference
  // pick leaves them different.
  if (levelPick.entity) Ldtk_Doc_EntitySmart(doc, levelPick.entity);
  pick_mirror(doc);
  if (lv.level >= 0 && size_t(lv.level) < doc->levels.size()) doc->levels[size_t(lv.level)].dirty = true;
  if (levelPick.level >= 0 && size_t(levelPick.level) < doc->levels.size())
    doc->levels[size_t(levelPick.level)].dirty = true;
  // Append mode: the next click adds another element.
  if (keepAdding) levelPick.index = -1;
  else level_pick_end();
  return true;
}

std::string level_pick_status() {
  if (!levelPick.active) return {};
  const bool point = levelPick.kind == Ldtk_FieldKind::Point;
  // The Shift hint appears only while the pick is in append mode.
  return Text_Format("Picking %s for \"%s\": click %s%s - Esc or right-click cancels", point ? "a point" : "a reference",
                     identifier_of(levelPick.field).c_str(), point ? "a cell" : "an entity",
                     levelPick.index < 0 ? " (Shift: keep adding)" : "");
}

// --- Queries ------------------------------------------------------------------

bool LevelFields_Query(std::string_view key, std::string* answer) {
  // "level.picking" answers "true" or "false"; unknown keys return false so other handlers can
  // answer.
  const Level_State& lv = GlobalLevel;
  if (key == "level.picking") {
    *answer = levelPick.active ? "true" : "false";
    return true;
  }
  if (!key.starts_with("level.fieldvalue:")) return false;
  // 17 is the length of the "level.fieldvalue:" prefix; the rest is a field identifier looked up
  // on the inspected entity, or else on the active level.
  const std::string_view name = key.substr(17);
  const Ldtk_Doc* doc = lv.doc;
  const LdtkJson* owner = lv.inspectedEntity;
  if (!owner && doc && lv.level >= 0 && size_t(lv.level) < doc->levels.size()) owner = doc->levels[size_t(lv.level)].level;
  const LdtkJson* field = nullptr;
  for (const LdtkJson* candidate : LdtkJson_Arr(owner, "fieldInstances"))
    if (ldtk_text(candidate, "__identifier") == name) {
      field = candidate;
      break;
    }
  if (!field || !doc) {
    *answer = "<no field>";
    return true;
  }
  // Non-null elements are joined with ";", with resolvable references replaced by the target
  // entity's "__identifier". An array with no non-null values answers an empty string, while a
  // missing field answers "<no field>".
  const bool refs = is_entity_ref(Ldtk_Doc_FieldDef(doc, ldtk_int(field, "defUid", -1)));
  answer->clear();
  const int64_t count = Ldtk_Doc_FieldArrayLen(doc, field);
  for (int64_t i = 0; i < count; ++i) {
    const Ldtk_FieldText value = Ldtk_Doc_FieldText(doc, field, i);
    if (value.null) continue;
    std::string text(value.text);
    if (refs) {
      const Ldtk_EntityFound found = Ldtk_Doc_FindEntity(doc, value.text);
      if (found.found) text = std::string(ldtk_text(found.entity, "__identifier"));
    }
    if (!answer->empty()) *answer += ";";
    *answer += text;
  }
  return true;
}
