/*
 * Draws the fields editor shared by level fields and entity fields: a list of one owner's field
 * definitions beside a form for the selected one. LevelDefs_FieldsPanel picks the owner's array
 * (defs.levelFields when owner is negative, otherwise that entity def's fieldDefs), lists it
 * through field_rows, offers an add box fed by field_types, and hands the chosen definition to
 * field_form. The selection lives in ent.fieldUid, which the Entities page shares, and typeIdx
 * keeps the add box's choice across frames. Each edit checkpoints the document before writing the
 * JSON node, and field_form refreshes the field's instances once when a property row reports a
 * change.
 */
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/level/level_topics.h"
#include "editor/level_defs/level_defs.h"
#include "editor/level_defs/level_defs_entities.h"
#include "editor/level_defs/level_defs_widgets.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_def_objects.h"
#include "engine/ldtk_doc/ldtk_doc_field_defs.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_field_values.h"

namespace {

constexpr const char* FIELDS_TOPIC = "fields";
constexpr const char* DISPLAY = "fields.display";
constexpr const char* ICON_EDIT = "\uF044";

// Stored values and their labels are parallel arrays: index i of one matches index i of the other,
// and the empty first value stands for plain text.
constexpr std::string_view FIELD_LANGS[] = {"",       "LangPython",   "LangRuby", "LangJS",  "LangLua", "LangC",
                                            "LangHaxe", "LangMarkdown", "LangJson", "LangXml", "LangLog"};
constexpr std::string_view FIELD_LANG_LABELS[] = {"plain text", "Python",   "Ruby", "JavaScript", "Lua", "C",
                                                  "Haxe",       "Markdown", "JSON", "XML",        "log"};
// Parallel to FIELD_REF_LABELS by index; prop_enum stores the value and shows the label.
constexpr std::string_view FIELD_REF_TARGETS[] = {"Any", "OnlySame", "OnlyTags", "OnlySpecificEntity"};
constexpr std::string_view FIELD_REF_LABELS[] = {"any entity", "the same entity", "entities with tags", "one entity"};
// Used both as stored values and as labels, since the names read well as they are.
constexpr std::string_view FIELD_DISPLAY_POS[] = {"Above", "Center", "Beneath"};
constexpr std::string_view FIELD_LINK_STYLES[] = {"StraightArrow", "CurvedArrow", "ArrowsLine", "DashedLine",
                                                  "ZigZag"};
constexpr std::string_view FIELD_LINK_LABELS[] = {"Straight arrow", "Curved arrow", "Arrows line", "Dashed line",
                                                  "Zig zag"};

// The add box's chosen index into field_types. It lasts across frames, so it is clamped every
// frame because project enums, and with them entries at the end of the list, can disappear.
int64_t typeIdx = 0;

// ASCII-only lowercasing: A to Z become a to z, every other byte passes through unchanged.
std::string fields_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

struct Field_Type {
  std::string label, type;
};

// Built-in types come first, then one entry per project enum whose key embeds the enum's uid. For
// example an enum named Item with uid 12 gives the label "Enum Item" and the type key
// "F_Enum(12)".
std::vector<Field_Type> field_types(Ldtk_Doc* doc) {
  std::vector<Field_Type> types;
  for (const Ldtk_FieldType& t : LDTK_FIELD_TYPES) types.push_back({std::string(t.exportName), std::string(t.key)});
  for (const LdtkJson* e : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "enums"))
    types.push_back({Text_Format("Enum %s", std::string(ldtk_text(e, "identifier")).c_str()),
                     Text_Format("F_Enum(%lld)", static_cast<long long>(ldtk_int(e, "uid", 0)))});
  return types;
}

struct Display_Mode {
  std::string_view value, label;
};

// Modes for the Display combo: three always, two more for arrays, then those of the field's kind.
// For example an array of points gets nine: Hidden, ValueOnly, NameAndValue, both array counts,
// Points, PointPath, PointPathLoop and PointStar.
std::vector<Display_Mode> field_display_modes(Ldtk_Doc* doc, const LdtkJson* def) {
  std::vector<Display_Mode> modes{{"Hidden", "Hidden"}, {"ValueOnly", "Value only"}, {"NameAndValue", "Name and value"}};
  const LdtkJson* arr = LdtkJson_Get(def, "isArray");
  const bool isArray = arr && arr->kind == LdtkJson_Kind::Bool && arr->boolean;
  if (isArray) {
    modes.push_back({"ArrayCountWithLabel", "Array count (with label)"});
    modes.push_back({"ArrayCountNoLabel", "Array count"});
  }
  bool levelField = false;
  // Matched by pointer, not by uid: the def counts as a level field only when it is one of the
  // nodes in defs.levelFields, which picks LevelTile over EntityTile for enum and tile fields.
  for (const LdtkJson* f : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "levelFields"))
    if (f == def) levelField = true;
  switch (Ldtk_FieldKindOf(def)) {
    case Ldtk_FieldKind::Int:
    case Ldtk_FieldKind::Float:
      modes.push_back({"RadiusPx", "Radius (pixels)"});
      modes.push_back({"RadiusGrid", "Radius (grid cells)"});
      break;
    case Ldtk_FieldKind::Enum:
    case Ldtk_FieldKind::Tile:
      modes.push_back(levelField ? Display_Mode{"LevelTile", "Level tile"} : Display_Mode{"EntityTile", "Entity tile"});
      break;
    case Ldtk_FieldKind::Point:
      modes.push_back({"Points", "Points"});
      if (isArray) {
        modes.push_back({"PointPath", "Path"});
        modes.push_back({"PointPathLoop", "Loop"});
        modes.push_back({"PointStar", "Star"});
      }
      break;
    case Ldtk_FieldKind::EntityRef:
      modes.push_back({"RefLinkBetweenPivots", "Link (pivots)"});
      modes.push_back({"RefLinkBetweenCenters", "Link (centres)"});
      break;
    default: break;
  }
  return modes;
}

// The list of one owner's fields; true when a row action changed it.
bool field_rows(Ldtk_Doc* doc, std::span<LdtkJson* const> list) {
  // The else-if chain lets at most one context action run per row; after one runs the function
  // returns true at once, because the span being walked may no longer match the document.
  for (const LdtkJson* def : list) {
    const int64_t uid = ldtk_int(def, "uid", 0);
    const std::string id(ldtk_text(def, "identifier")), type(ldtk_text(def, "__type"));
    // A narrow list ends a long row in "…"; the tooltip names it whole.
    const std::string row = UI_FitTitle(id + "  " + type, ImGui::GetContentRegionAvail().x);
    // The uid after ## keeps ImGui ids distinct when two fields show the same text.
    if (ImGui::Selectable(Text_Format("%s##fl%lld", row.c_str(), static_cast<long long>(uid)).c_str(),
                          uid == ent.fieldUid, 0, ImVec2(0, 20)))
      ent.fieldUid = uid;
    Drive_Item("defs.field:" + id);
    level_tip(Text_Format("%s (%s). Right-click for more.", id.c_str(), type.c_str()), FIELDS_TOPIC);
    // Rows whose context menu is not open need nothing more this frame.
    if (!ImGui::BeginPopupContextItem(Text_Format("##flctx%lld", static_cast<long long>(uid)).c_str())) continue;
    bool changed = false;
    if (ctx_item(DEFS_ICON_CLONE, "Duplicate", "A copy of the field", true)) {
      Ldtk_Doc_Checkpoint(doc, -1, "Duplicate Field");
      // The copy's uid comes back from the document call and becomes the selection, so the form
      // shows the new field.
      ent.fieldUid = Ldtk_Doc_DuplicateFieldDef(doc, uid);
      changed = true;
    } else if (ctx_item(DEFS_ICON_UP, "Move up", "Earlier (the order in forms and the file)", true)) {
      Ldtk_Doc_Checkpoint(doc, -1, "Reorder Fields");
      Ldtk_Doc_MoveFieldDef(doc, uid, -1);
      changed = true;
    } else if (ctx_item(DEFS_ICON_DOWN, "Move down", "Later", true)) {
      Ldtk_Doc_Checkpoint(doc, -1, "Reorder Fields");
      Ldtk_Doc_MoveFieldDef(doc, uid, 1);
      changed = true;
    } else {
      ImGui::Separator();
      if (ctx_item(DEFS_ICON_TRASH, "Delete", "Delete the field and its values (undo brings them back)", true)) {
        Ldtk_Doc_Checkpoint(doc, -1, "Delete Field");
        Ldtk_Doc_RemoveFieldDef(doc, uid);
        changed = true;
      } else {
        ImGui::Separator();
        if (ctx_item(DEFS_ICON_HELP, "Help", "Fields in the reference", true)) defs_ref_open(FIELDS_TOPIC);
      }
    }
    // The popup is ended before the early return below so ImGui's begin/end pairs stay balanced.
    ImGui::EndPopup();
    if (changed) return true;
  }
  return false;
}

// A text box over the strings of an array, committed on Enter.
bool list_box(const char* guiId, const char* hint, LdtkJson* def, const char* key, std::string* text) {
  *text = defs_join_tags(def, key);
  // The box is refilled from the stored array each frame; the caller splits and stores the text
  // only when this returns true, which happens on Enter.
  return ImGui::InputTextWithHint(guiId, hint, text, ImGuiInputTextFlags_EnterReturnsTrue);
}

// Builds a new JSON array in the document's allocator holding one string node per piece, in the
// given order.
LdtkJson* string_array(Ldtk_Doc* doc, const std::vector<std::string>& pieces) {
  LdtkJson* list = LdtkJson_New(LdtkJson_Kind::Array, &doc->allocator);
  for (const std::string& p : pieces) list->items.push_back(LdtkJson_NewString(p, &doc->allocator), &doc->allocator);
  return list;
}

}  // namespace

int64_t LevelDefs_SelectedFieldUid() { return ent.fieldUid; }

// owner is negative for level fields or an entity def uid; nothing is drawn without a document or
// when that entity def no longer exists.
void LevelDefs_FieldsPanel(int64_t owner) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  if (!doc) return;
  // The owner's fields, read again after a row action changed them.
  auto owner_fields = [&]() -> std::span<LdtkJson* const> {
    if (owner < 0) return LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "levelFields");
    const Ldtk_EntityDefCache* def = Ldtk_Doc_EntityDef(doc, owner);
    return def ? LdtkJson_Arr(def->json, "fieldDefs") : std::span<LdtkJson* const>();
  };
  const char* title = owner < 0 ? "Level fields" : "Fields";
  const char* tip = owner < 0 ? "Values every level carries" : "Values each instance carries";
  if (owner >= 0 && !Ldtk_Doc_EntityDef(doc, owner)) return;
  const std::span<LdtkJson* const> list = owner_fields();
  ImGui::BeginChild("##field_list", ImVec2(190, 0), ImGuiChildFlags_Borders);
  UI_DimText(title);
  level_tip(tip, FIELDS_TOPIC);
  const bool changed = field_rows(doc, list);
  // When a row action changed the list this frame the stale span isn't scanned. Otherwise a
  // selection missing from the list falls back to the first field, so the form shows a field
  // whenever the list has one.
  if (!changed && !list.empty()) {
    const bool found = std::any_of(list.begin(), list.end(),
                                   [](const LdtkJson* d) { return ldtk_int(d, "uid", 0) == ent.fieldUid; });
    if (!found) ent.fieldUid = ldtk_int(list.front(), "uid", 0);
  }
  ImGui::Separator();
  const std::vector<Field_Type> types = field_types(doc);
  std::vector<std::string> labels;
  for (const Field_Type& t : types) labels.push_back(t.label);
  // Keeps the remembered index inside the current list, which shrinks when enums are deleted.
  typeIdx = std::clamp<int64_t>(typeIdx, 0, int64_t(types.size()) - 1);
  ImGui::SetNextItemWidth(-1);
  bool picked = false;
  typeIdx = UI_Combo("defs.field.type", int(typeIdx), labels, false, &picked);
  level_tip("The new field's type", FIELDS_TOPIC);
  if (UI_Button(Text_Format("%s  Add field", DEFS_ICON_PLUS), "defs.field.add")) {
    Ldtk_Doc_Checkpoint(doc, -1, "Add Field");
    const Field_Type& t = types[size_t(typeIdx)];
    // The new field's proposed identifier is the type label in lower case, e.g. "Enum Item"
    // becomes "enum item"; the returned uid becomes the selection.
    ent.fieldUid = Ldtk_Doc_AddFieldDef(doc, owner, t.type, fields_lower(t.label));
  }
  level_tip("Add a field of that type (instances get its default)", FIELDS_TOPIC);
  ImGui::EndChild();
  ImGui::SameLine(0, 8);
  ImGui::BeginChild("##field_form", ImVec2(0, 0));
  // Only a field of the list beside it: the selection may name a field of
  // another owner (an entity's, seen on the Entities page).
  LdtkJson* shown = nullptr;
  // owner_fields() is read again rather than reusing list, because Add field above may have grown
  // the array this frame.
  for (LdtkJson* def : owner_fields()) {
    if (ldtk_int(def, "uid", 0) != ent.fieldUid) continue;
    shown = def;
    break;
  }
  if (shown)
    field_form(shown);
  else
    UI_DimText("Add a field: pick a type on the left.");
  ImGui::EndChild();
}

// Draws the form for one field definition as a property table; each row edits one JSON key of def,
// and changed gathers the rows that report an edit so instances are refreshed once at the end.
void field_form(LdtkJson* def) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  const int64_t uid = ldtk_int(def, "uid", 0);
  const Ldtk_FieldKind kind = Ldtk_FieldKindOf(def);
  using K = Ldtk_FieldKind;
  UI_PanelTitle(ICON_EDIT, ldtk_text(def, "identifier"), ldtk_text(def, "__type"),
                ImGui::GetContentRegionAvail().x - 30);
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 26);
  if (UI_IconButton(DEFS_ICON_HELP, "defs.field.help", "", 26)) defs_ref_open("fields.defs");
  level_tip("Field definitions in the reference", "fields.defs");
  if (!UI_BeginProps("##field_t")) return;
  bool changed = false;
  UI_PropLabel("Identifier");
  std::string name;
  if (defs_text_edit("defs.field.name", def, "identifier", &name)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Rename Field");
    // A clash with an existing field name leaves the old identifier and logs a warning naming the
    // rejected one.
    if (!Ldtk_Doc_RenameFieldDef(doc, uid, name))
      Editor_Log(&GlobalEditor, Editor_LogLevel::Warn, "A field is already called %s", name.c_str());
  }
  Drive_Item("defs.field.name");
  level_tip("Its name: in the game, a script property with this name gets the value", FIELDS_TOPIC);
  UI_PropLabel("Type");
  bool converted = false;
  if (ImGui::BeginCombo("##ftype", std::string(ldtk_text(def, "__type")).c_str())) {
    // Only the conversions the document lists for this field are offered; lossy ones carry a "(may
    // lose data)" note.
    const std::vector<int64_t> conversions = Ldtk_Doc_FieldConversions(def);
    if (conversions.empty()) UI_DimText("No conversion for this type");
    for (int64_t k : conversions) {
      const Ldtk_FieldConversion& c = LDTK_FIELD_CONVERSIONS[size_t(k)];
      const std::string label = std::string(c.label) + (c.lossless ? "" : "  (may lose data)");
      if (ImGui::Selectable(label.c_str())) {
        Ldtk_Doc_Checkpoint(doc, -1, "Convert Field");
        Ldtk_Doc_ConvertFieldDef(doc, uid, k);
        converted = true;
      }
      Drive_Item("pick:" + std::string(c.label));
    }
    ImGui::EndCombo();
  }
  Drive_Item("defs.field.convert");
  level_tip("Convert the field (and its values) to a compatible type, or turn it into an array", FIELDS_TOPIC);
  // A conversion can rebuild the definition, so the rest of the form waits for the next frame; the
  // table is still ended to keep ImGui's pairs balanced.
  if (converted) {
    ImGui::EndTable();
    return;
  }
  changed |= prop_text("Doc", "defs.field.doc", def, "doc", "A description, shown as the value's tooltip", FIELDS_TOPIC);
  if (ldtk_bool(def, "isArray", false)) {
    changed |= prop_opt_int("Min values", "defs.field.amin", def, "arrayMinLength", "Fewest values (empty: none)",
                            FIELDS_TOPIC);
    changed |= prop_opt_int("Max values", "defs.field.amax", def, "arrayMaxLength", "Most values (empty: no limit)",
                            FIELDS_TOPIC);
  }
  // Nullable isn't offered for points, paths, entity references or tiles.
  if (kind != K::Point && kind != K::Path && kind != K::EntityRef && kind != K::Tile)
    changed |= prop_bool("Nullable", "defs.field.null", def, false, "canBeNull",
                         "Can be empty (otherwise it always has a value)", FIELDS_TOPIC);
  if (kind != K::Point && kind != K::Path && kind != K::EntityRef) {
    UI_PropLabel("Default");
    const Ldtk_FieldText shown = Ldtk_Doc_FieldDefault(doc, def);
    // A null default shows as an empty box with the "(none)" hint.
    std::string box = shown.null ? std::string() : std::string(shown.text);
    const bool entered = ImGui::InputTextWithHint("##fdefault", shown.null ? "(none)" : "", &box,
                                                  ImGuiInputTextFlags_EnterReturnsTrue);
    Drive_Item("defs.field.default");
    level_tip("The value new instances (and unset values) use; empty: the type's own default", FIELDS_TOPIC);
    if (entered) {
      Ldtk_Doc_Checkpoint(doc, -1, "Field Default");
      // Text of only spaces and tabs counts as blank and clears the override, as does an accepted
      // parse that yields no entry. A rejected parse keeps the stored default and only logs a
      // warning.
      const bool blank = std::all_of(box.begin(), box.end(), [](char c) { return c == ' ' || c == '\t'; });
      bool stored = true;
      if (!blank) {
        const Ldtk_FieldParse parsed = ldtk_field_parse(doc, def, box, &doc->allocator);
        if (!parsed.accepted) {
          Editor_Log(&GlobalEditor, Editor_LogLevel::Warn, "That default doesn't fit the field");
          stored = false;
        } else if (parsed.entry) {
          LdtkJson_Set(def, "defaultOverride", parsed.entry, &doc->allocator);
        } else {
          ldtk_set_null_if(doc, def, "defaultOverride");
        }
      } else {
        ldtk_set_null_if(doc, def, "defaultOverride");
      }
      // Instances are refreshed only when a default was stored or cleared.
      if (stored) {
        Ldtk_Doc_RefreshFieldInstances(doc, uid);
        Ldtk_Doc_Mark(doc);
      }
    }
  }
  if (kind == K::Int || kind == K::Float) {
    changed |= prop_opt_int("Min", "defs.field.min", def, "min", "Smallest value (empty: none)", FIELDS_TOPIC);
    changed |= prop_opt_int("Max", "defs.field.max", def, "max", "Largest value (empty: none)", FIELDS_TOPIC);
  }
  if (kind == K::String)
    changed |= prop_text("Regex", "defs.field.regex", def, "regex",
                         "Values must match it, as /pattern/flags (i: ignore case) - e.g. /^[A-Z]{3}$/", FIELDS_TOPIC);
  if (kind == K::Text)
    changed |= prop_enum("Language", "defs.field.lang", def, "textLanguageMode", FIELD_LANGS, FIELD_LANG_LABELS,
                         "Syntax of the text (for highlighting in LDtk)", FIELDS_TOPIC);
  if (kind == K::Tile) {
    UI_PropLabel("Tileset");
    std::vector<std::string> items{"(none)"};
    int current = 0;
    // Index 0 is "(none)", so tileset i sits at i + 1; a stored uid that matches no tileset leaves
    // the combo on "(none)".
    for (size_t i = 0; i < doc->tilesets.size(); ++i) {
      items.emplace_back(doc->tilesets[i].identifier);
      if (doc->tilesets[i].uid == ldtk_int(def, "tilesetUid", -1)) current = int(i) + 1;
    }
    bool picked = false;
    const int chosen = UI_Combo("defs.field.tileset", current, items, false, &picked);
    level_tip("The tileset its tiles come from", FIELDS_TOPIC);
    if (picked) {
      Ldtk_Doc_Checkpoint(doc, -1, "Field Tileset");
      if (chosen > 0)
        LdtkJson_SetInt(def, "tilesetUid", doc->tilesets[size_t(chosen - 1)].uid, &doc->allocator);
      else
        LdtkJson_SetNull(def, "tilesetUid", &doc->allocator);
      Ldtk_Doc_Mark(doc);
      changed = true;
    }
  }
  if (kind == K::Path) {
    UI_PropLabel("File types");
    std::string box;
    const bool entered = list_box("##ftypes", "any file", def, "acceptFileTypes", &box);
    Drive_Item("defs.field.filetypes");
    level_tip("Comma-separated extensions (png, .ogg); empty: any file", FIELDS_TOPIC);
    if (entered) {
      Ldtk_Doc_Checkpoint(doc, -1, "File Types");
      const std::vector<std::string> pieces = defs_split_list(box);
      // An empty list turns the key to null rather than storing an empty array.
      if (!pieces.empty())
        LdtkJson_Set(def, "acceptFileTypes", string_array(doc, pieces), &doc->allocator);
      else
        ldtk_set_null_if(doc, def, "acceptFileTypes");
      Ldtk_Doc_Mark(doc);
      changed = true;
    }
  }
  if (kind == K::EntityRef) {
    changed |= prop_enum("Can point at", "defs.field.allowedrefs", def, "allowedRefs", FIELD_REF_TARGETS,
                         FIELD_REF_LABELS, "Which entities a reference may point at", FIELDS_TOPIC);
    const std::string_view refs = ldtk_text(def, "allowedRefs");
    if (refs == "OnlyTags") {
      UI_PropLabel("Tags");
      std::string box;
      if (list_box("##reftags", "", def, "allowedRefTags", &box)) {
        Ldtk_Doc_Checkpoint(doc, -1, "Reference Tags");
        // Unlike file types, an empty tag list is stored as an empty array.
        LdtkJson_Set(def, "allowedRefTags", string_array(doc, defs_split_list(box)), &doc->allocator);
        Ldtk_Doc_Mark(doc);
        changed = true;
      }
      level_tip("Comma-separated: it may point at entities with one of these tags", FIELDS_TOPIC);
    }
    if (refs == "OnlySpecificEntity") {
      UI_PropLabel("Entity");
      // With no entity defs there is nothing to pick. A stored uid that matches none shows the
      // first entity, and picking stores the chosen entity's uid.
      if (!doc->entityDefs.empty()) {
        std::vector<std::string> items;
        int current = 0;
        for (size_t i = 0; i < doc->entityDefs.size(); ++i) {
          items.emplace_back(doc->entityDefs[i].identifier);
          if (doc->entityDefs[i].uid == ldtk_int(def, "allowedRefsEntityUid", -1)) current = int(i);
        }
        bool picked = false;
        const int chosen = UI_Combo("defs.field.refentity", current, items, false, &picked);
        if (picked) {
          Ldtk_Doc_Checkpoint(doc, -1, "Reference Target");
          ldtk_set_int_if(doc, def, "allowedRefsEntityUid", doc->entityDefs[size_t(chosen)].uid);
          Ldtk_Doc_Mark(doc);
          changed = true;
        }
      }
      level_tip("The only entity it may point at", FIELDS_TOPIC);
    }
    changed |= prop_bool("Other levels", "defs.field.outoflevel", def, true, "allowOutOfLevelRef",
                         "May point at entities in other levels", FIELDS_TOPIC);
    changed |= prop_bool("Symmetrical", "defs.field.symmetrical", def, false, "symmetricalRef",
                         "Pointing A at B makes B point at A (B needs the same field)", FIELDS_TOPIC);
    changed |= prop_bool("Auto chain", "defs.field.autochain", def, true, "autoChainRef",
                         "After placing an entity, keep picking references (LDtk's chaining)", FIELDS_TOPIC);
  }
  if (kind == K::Color || kind == K::Enum)
    changed |= prop_bool("Smart colour", "defs.field.smartcolor", def, false, "useForSmartColor",
                         "Its colour (an enum value's colour) becomes the entity's / level's colour in the editor",
                         FIELDS_TOPIC);
  // values and labels stay parallel so prop_enum can store the value of the label picked.
  const std::vector<Display_Mode> modes = field_display_modes(doc, def);
  std::vector<std::string_view> values, labels;
  for (const Display_Mode& m : modes) {
    values.push_back(m.value);
    labels.push_back(m.label);
  }
  changed |= prop_enum("Display", "defs.field.display", def, "editorDisplayMode", values, labels,
                       "How the canvas shows it", DISPLAY);
  const LdtkJson* modeNode = LdtkJson_Get(def, "editorDisplayMode");
  // A missing or non-string mode counts as Hidden, which hides the display options below.
  const std::string_view mode = modeNode && modeNode->kind == LdtkJson_Kind::String ? modeNode->text : "Hidden";
  // Position, prefix, suffix and cutting apply only to modes that draw the value as text.
  if (mode == "ValueOnly" || mode == "NameAndValue" || mode == "ArrayCountWithLabel" || mode == "ArrayCountNoLabel") {
    changed |= prop_enum("Position", "defs.field.pos", def, "editorDisplayPos", FIELD_DISPLAY_POS, FIELD_DISPLAY_POS,
                         "Above, at the centre of, or beneath the entity", DISPLAY);
    changed |= prop_text("Prefix", "defs.field.prefix", def, "editorTextPrefix",
                         "Text before the value (e.g. \"x\")", DISPLAY);
    changed |= prop_text("Suffix", "defs.field.suffix", def, "editorTextSuffix",
                         "Text after the value (e.g. \" hp\")", DISPLAY);
    changed |= prop_bool("Cut long values", "defs.field.cut", def, true, "editorCutLongValues",
                         "Shorten long values with ...", DISPLAY);
  }
  if (mode == "RefLinkBetweenPivots" || mode == "RefLinkBetweenCenters")
    changed |= prop_enum("Link style", "defs.field.link", def, "editorLinkStyle", FIELD_LINK_STYLES, FIELD_LINK_LABELS,
                         "How the arrow to the referenced entity looks", DISPLAY);
  if (mode != "Hidden") {
    UI_PropLabel("Display colour");
    // With no stored colour a white swatch stands in; editing it stores the first real colour,
    // after which the regular colour editor and the "Entity's" reset appear.
    if (ldtk_text(def, "editorDisplayColor").empty()) {
      // A missing colour shows white.
      float white[3] = {1, 1, 1};
      if (ImGui::ColorEdit3("##fdcol", white, ImGuiColorEditFlags_NoInputs)) {
        defs_drag_step(doc, def, "Display Colour");
        LdtkJson_SetStr(def, "editorDisplayColor", defs_hex_color(white), &doc->allocator);
        Ldtk_Doc_Mark(doc);
      }
      if (ImGui::IsItemDeactivated()) defs_drag_end(doc, def);
    } else {
      defs_color_edit("fdcol", def, "editorDisplayColor", "Display Colour", def, true);
      ImGui::SameLine();
      if (UI_Button("Entity's", "defs.field.dcol.clear")) {
        Ldtk_Doc_Checkpoint(doc, -1, "Display Colour");
        ldtk_set_null_if(doc, def, "editorDisplayColor");
        Ldtk_Doc_Mark(doc);
      }
    }
    level_tip("The colour it is shown in (default: the entity's)", DISPLAY);
    UI_PropLabel("Display scale");
    float scale = float(ldtk_num(def, "editorDisplayScale", 1));
    const bool moved = ImGui::SliderFloat("##fdscale", &scale, 0.25f, 4, "%.2f");
    const bool released = ImGui::IsItemDeactivated();
    level_tip("Text size in the canvas", DISPLAY);
    // The address of the def's number member serves as the drag key, so defs_drag_step during the
    // drag and defs_drag_end on release refer to the same drag.
    const void* scaleKey = &def->number;
    if (moved) {
      defs_drag_step(doc, scaleKey, "Display Scale");
      // The value is written only when it differs from the stored one.
      if (ldtk_num(def, "editorDisplayScale", 1) != double(scale))
        LdtkJson_SetFloat(def, "editorDisplayScale", double(scale), &doc->allocator);
      Ldtk_Doc_Mark(doc);
    }
    if (released) defs_drag_end(doc, scaleKey);
    changed |= prop_bool("Always show", "defs.field.always", def, false, "editorAlwaysShow",
                         "Also show it while it is still the default / empty", DISPLAY);
    changed |= prop_bool("In world view", "defs.field.world", def, true, "editorShowInWorld",
                         "Also show it when zoomed out on the world", DISPLAY);
  }
  changed |= prop_bool("Table of contents", "defs.field.toc", def, false, "exportToToc",
                       "Include its value in the table of contents (toc) entries", FIELDS_TOPIC);
  changed |= prop_bool("Searchable", "defs.field.search", def, false, "searchable",
                       "Its values can be searched (the Find box)", FIELDS_TOPIC);
  ImGui::EndTable();
  // One refresh for all the property edits of this frame.
  if (changed) Ldtk_Doc_RefreshFieldInstances(doc, uid);
}
