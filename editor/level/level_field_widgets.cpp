// The editing widget of one field value, by the field's kind, and the
// buttons of an array element. Text boxes hold growable strings, so a long
// stored text is edited and written back whole.

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_fields.h"
#include "editor/level/level_navigation.h"
#include "editor/level/level_project.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_topics.h"
#include "editor/level_defs/level_defs_widgets.h"
#include "editor/settings/project_files.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_defs.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_json.h"

namespace {

constexpr const char* ICON_POINT = "\uF601";
constexpr const char* ICON_GOTO = "\uF35D";
// Caps how many accepted files the picker lists.
constexpr size_t FILE_LIST_LIMIT = 400;

// The kind's part of a value's tooltip. Numbers add the definition's numeric "min" and "max" as
// written by ldtk_js_number; kinds not listed get an empty string.
std::string base_tip(const LdtkJson* def, Ldtk_FieldKind kind) {
  using K = Ldtk_FieldKind;
  switch (kind) {
    case K::Int:
    case K::Float: {
      std::string text = "A number (Enter applies)";
      const LdtkJson* min = LdtkJson_Get(def, "min");
      const LdtkJson* max = LdtkJson_Get(def, "max");
      if (min && min->kind == LdtkJson_Kind::Number) text += ", from " + ldtk_js_number(min->number);
      if (max && max->kind == LdtkJson_Kind::Number) text += ", up to " + ldtk_js_number(max->number);
      return text;
    }
    case K::Bool: return "On / off";
    case K::String: return "Text (Enter applies)";
    case K::Text: return "Several lines of text";
    case K::Color: return "A colour";
    case K::Enum: return "One of the enum's values";
    case K::Point: return "A cell of the level: cx,cy (or pick it)";
    case K::Path: return "A file of the project (relative to the .ldtk)";
    default: return {};
  }
}

void pick_button(const Field_Rows& rows, int64_t position, int64_t index, Ldtk_FieldKind kind, const char* icon,
                 const std::string& name, const char* tip) {
  const LdtkJson* field = rows.fields[size_t(position)];
  const bool active = level_pick_is(field, index);
  if (UI_IconButton(icon, Text_Format("level.field.pick:%s:%d", name.c_str(), int(index)), "", 24, active)) {
    if (active) level_pick_end();
    else level_pick_start(rows, position, index, kind);
  }
  level_tip(tip, "fields");
}

// Swaps two elements of "realEditorValues" when both exist.
void swap_values(Ldtk_Doc* doc, LdtkJson* field, int64_t a, int64_t b) {
  LdtkJson* values = const_cast<LdtkJson*>(LdtkJson_Get(field, "realEditorValues"));
  // Checks only a >= 0 and b < size, since its callers pass two neighbouring indexes with a < b.
  // Out of range, nothing changes and the document is not marked.
  if (!values || values->kind != LdtkJson_Kind::Array || a < 0 || b >= int64_t(values->items.size())) return;
  std::swap(values->items[size_t(a)], values->items[size_t(b)]);
  Ldtk_Doc_FieldRebuild(doc, field);
  Ldtk_Doc_Mark(doc);
}

void element_buttons(const Field_Rows& rows, int64_t position, const LdtkJson* def, int64_t index,
                     const std::string& name) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  LdtkJson* field = rows.fields[size_t(position)];
  ImGui::SameLine(0, 2);
  if (UI_IconButton(ICON_UP, Text_Format("level.field.up:%s:%d", name.c_str(), int(index)), "", 22)) {
    // The checkpoint and field_changed run even for the first element, where no swap happens.
    Ldtk_Doc_Checkpoint(doc, GlobalLevel.level, "Reorder Values");
    if (index > 0) swap_values(doc, field, index - 1, index);
    field_changed(rows, position);
  }
  level_tip("Move up", "fields");
  ImGui::SameLine(0, 2);
  if (UI_IconButton(ICON_DOWN, Text_Format("level.field.down:%s:%d", name.c_str(), int(index)), "", 22)) {
    Ldtk_Doc_Checkpoint(doc, GlobalLevel.level, "Reorder Values");
    // On the last element, index + 1 is past the end, so swap_values leaves the values as they
    // are.
    swap_values(doc, field, index, index + 1);
    field_changed(rows, position);
  }
  level_tip("Move down", "fields");
  ImGui::SameLine(0, 2);
  if (UI_IconButton(ICON_TRASH, Text_Format("level.field.remove:%s:%d", name.c_str(), int(index)), "", 22)) {
    Ldtk_Doc_Checkpoint(doc, GlobalLevel.level, "Remove Value");
    // For an entity reference, the link is first set to empty through Ldtk_Doc_SetFieldRef while
    // the index still names this value.
    if (rows.entity && Ldtk_FieldKindOf(def) == Ldtk_FieldKind::EntityRef)
      Ldtk_Doc_SetFieldRef(doc, field, index, rows.entity, "");
    LdtkJson* values = const_cast<LdtkJson*>(LdtkJson_Get(field, "realEditorValues"));
    // Erases only an index in range; later values shift down one place.
    if (values && values->kind == LdtkJson_Kind::Array && index >= 0 && index < int64_t(values->items.size())) {
      values->items.erase(values->items.begin() + index);
      Ldtk_Doc_FieldRebuild(doc, field);
      Ldtk_Doc_Mark(doc);
    }
    field_changed(rows, position);
  }
  level_tip("Remove this value", "fields");
}

// The project files the definition accepts, project-relative.
void file_list(EditorState* state, const Field_Rows& rows, int64_t position, const LdtkJson* def, int64_t index) {
  if (!ImGui::BeginPopup("##pickfile")) return;
  size_t shown = 0;
  for (std::string_view file : Editor_ListProjectFiles(state, "", {""})) {
    if (!Ldtk_FieldPathAccepted(def, file)) continue;
    if (shown++ >= FILE_LIST_LIMIT) break;
    const std::string path(file);
    if (ImGui::Selectable(Text_Format("%s##pick:%s", path.c_str(), path.c_str()).c_str())) {
      // Stores the path relative to the document through level_doc_rel, falling back to the listed
      // path when that gives an empty string.
      std::string rel = level_doc_rel(path);
      if (rel.empty()) rel = path;
      field_set(state, rows, position, index, rel, false);
      ImGui::CloseCurrentPopup();
    }
    Drive_Item("pick:" + path);
    UI_Tooltip("Use this file");
  }
  if (shown == 0) UI_DimText("No project file of an accepted type.");
  ImGui::EndPopup();
}

void enum_combo(EditorState* state, const Field_Rows& rows, int64_t position, const LdtkJson* def, int64_t index,
                bool inArray, const Ldtk_FieldText& value) {
  // A null value previews as "-".
  const std::string preview = value.null ? "-" : std::string(value.text);
  if (!ImGui::BeginCombo("##f", preview.c_str())) return;
  // The "-" entry sets an empty value. It is offered only for a nullable definition or for an
  // array element.
  if (ldtk_bool(def, "canBeNull", false) || inArray) {
    if (ImGui::Selectable("-", value.null)) field_set(state, rows, position, index, "", false);
    Drive_Item("pick:-");
  }
  const LdtkJson* enumDef = Ldtk_Doc_EnumDef(GlobalLevel.doc, Ldtk_FieldEnumUid(def));
  for (const LdtkJson* item : LdtkJson_Arr(enumDef, "values")) {
    const std::string id(ldtk_text(item, "id"));
    // "id##id" keeps each value's selectable id unique.
    if (ImGui::Selectable(Text_Format("%s##%s", id.c_str(), id.c_str()).c_str(), !value.null && value.text == id))
      field_set(state, rows, position, index, id, false);
    Drive_Item("pick:" + id);
  }
  ImGui::EndCombo();
}

void entity_ref(const Field_Rows& rows, int64_t position, int64_t index, const std::string& name,
                const Ldtk_FieldText& value) {
  const Ldtk_Doc* doc = GlobalLevel.doc;
  std::string label = "-";
  if (!value.null) {
    // The label shows the linked entity's identifier, "(lost)" when the iid matches no entity, and
    // "-" for a null value.
    const Ldtk_EntityFound found = Ldtk_Doc_FindEntity(doc, value.text);
    label = found.found ? Text_Format("%s  %s", ICON_LINK, std::string(ldtk_text(found.entity, "__identifier")).c_str())
                        : std::string("(lost)");
  }
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label.c_str());
  level_tip(value.null ? std::string("No entity") : "Points at entity " + std::string(value.text), "fields");
  ImGui::SameLine();
  pick_button(rows, position, index, Ldtk_FieldKind::EntityRef, ICON_CROSSHAIRS, name,
              "Pick the entity: click it in the level (Esc cancels)");
  // The go-to button appears only when a reference is set.
  if (!value.null) {
    ImGui::SameLine(0, 2);
    const std::string iid(value.text);
    if (UI_IconButton(ICON_GOTO, Text_Format("level.field.goto:%s:%d", name.c_str(), int(index)), "", 24))
      level_goto_entity(iid);
    level_tip("Go to that entity (opens its level)", "fields");
  }
}

void tile_value(EditorState* state, const Field_Rows& rows, int64_t position, const LdtkJson* def, int64_t index,
                const std::string& name, const Ldtk_FieldText& value) {
  const Level_State& lv = GlobalLevel;
  const int64_t uid = ldtk_int(def, "tilesetUid", -1);
  const Ldtk_TilesetCache* tileset = uid >= 0 ? Ldtk_Doc_Tileset(lv.doc, uid) : nullptr;
  // A thumbnail needs a tileset found by "tilesetUid", a non-null value of exactly four parts (x,
  // y, w, h in pixels), and a loaded texture of positive size. The UVs are the pixel rectangle
  // over the texture's size: on a 256x128 texture, "16,32,16,16" maps to (0.0625, 0.25)-(0.125,
  // 0.375).
  if (tileset && !value.null) {
    const std::vector<std::string_view> parts = ldtk_field_parts(value.text);
    const Texture2D* texture = level_texture_ptr(tileset->uid);
    if (parts.size() == 4 && texture && texture->id != 0 && texture->width > 0 && texture->height > 0) {
      const float x = float(level_read_int(parts[0])), y = float(level_read_int(parts[1]));
      const float w = float(level_read_int(parts[2])), h = float(level_read_int(parts[3]));
      const float tw = float(texture->width), th = float(texture->height);
      ImGui::Image(ImTextureRef(ImTextureID(texture->id)), ImVec2(24, 24), ImVec2(x / tw, y / th),
                   ImVec2((x + w) / tw, (y + h) / th));
      ImGui::SameLine();
    }
  }
  const std::string label = tileset ? "Use picked tile" : "No tileset";
  // The button acts only when the field has a tileset, and with no picked tiles it only posts a
  // notice.
  if (UI_Button(label, Text_Format("level.field.tile:%s:%d", name.c_str(), int(index))) && tileset) {
    if (lv.tileSel.empty()) {
      Level_Notice(state, Editor_LogLevel::Info, "Pick a tile in a tileset palette first");
    } else {
      // The first picked tile, with the stamp's size raised to at least 1x1, becomes a pixel
      // rectangle stored as "x,y,w,h".
      const Defs_TileRect r = defs_tile_rect(lv.tileSel.front(), tileset->cWid, tileset->tileGridSize, tileset->padding,
                                             tileset->spacing, std::max<int64_t>(lv.stampWid, 1),
                                             std::max<int64_t>(lv.stampHei, 1));
      field_set(state, rows, position, index, Text_Format("%d,%d,%d,%d", int(r.x), int(r.y), int(r.w), int(r.h)),
                false);
    }
  }
  level_tip(tileset ? "Use the tiles picked in a tileset palette" : "The field has no tileset (Entities tab > the field)",
            "fields");
}

}  // namespace

void value_widget(EditorState* state, const Field_Rows& rows, int64_t position, const LdtkJson* def, int64_t index,
                  Ldtk_FieldKind kind, bool inArray) {
  using K = Ldtk_FieldKind;
  Ldtk_Doc* doc = GlobalLevel.doc;
  LdtkJson* field = rows.fields[size_t(position)];
  const std::string name(ldtk_text(field, "__identifier"));
  const Ldtk_FieldText value = Ldtk_Doc_FieldText(doc, field, index);
  // An array element reserves 72 pixels for its three buttons.
  const float width = ImGui::GetContentRegionAvail().x - (inArray ? 72.0f : 0.0f);
  const std::string base = base_tip(def, kind);
  const std::string_view docText = ldtk_text(def, "doc");
  // The tooltip is the definition's "doc" text, a blank line, then the kind's tip; without doc
  // text it is "name: tip".
  const std::string tip = !docText.empty() ? std::string(docText) + "\n\n" + base
                                           : Text_Format("%s: %s", name.c_str(), base.c_str());
  // A null value is edited as empty text.
  std::string text = value.null ? std::string() : std::string(value.text);
  switch (kind) {
    case K::Int:
    case K::Float:
    case K::String: {
      ImGui::SetNextItemWidth(width);
      // Numbers and strings are written only on Enter. Numbers accept only the characters of
      // scientific notation.
      ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue;
      if (kind != K::String) flags |= ImGuiInputTextFlags_CharsScientific;
      if (ImGui::InputTextWithHint("##f", value.null ? "(empty)" : "", &text, flags))
        field_set(state, rows, position, index, text, false);
      level_tip(tip, "fields");
      break;
    }
    case K::Bool: {
      // The box is ticked only when the stored text is exactly "true".
      bool on = text == "true";
      if (ImGui::Checkbox("##f", &on)) field_set(state, rows, position, index, on ? "true" : "false", false);
      level_tip(tip, "fields");
      break;
    }
    case K::Text: {
      // Unlike the Enter-committed kinds, this writes on every change with field_set's last
      // argument true, and defs_drag_end runs once the widget is released.
      if (ImGui::InputTextMultiline("##f", &text, ImVec2(width, 60))) field_set(state, rows, position, index, text, true);
      if (ImGui::IsItemDeactivated()) defs_drag_end(doc, field);
      level_tip(tip, "fields");
      break;
    }
    case K::Color: {
      // An empty or unparsable colour shows as opaque black.
      const Color c = Ldtk_ParseHexColor(text, Color{0, 0, 0, 255});
      float rgb[3] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
      if (ImGui::ColorEdit3("##f", rgb, ImGuiColorEditFlags_NoInputs))
        field_set(state, rows, position, index, defs_hex_color(rgb), true);
      if (ImGui::IsItemDeactivated()) defs_drag_end(doc, field);
      level_tip(tip, "fields");
      if (value.null) {
        ImGui::SameLine();
        UI_DimText("(empty)");
      }
      break;
    }
    case K::Enum:
      ImGui::SetNextItemWidth(width);
      enum_combo(state, rows, position, def, index, inArray, value);
      level_tip(tip, "fields");
      break;
    case K::Point: {
      // 28 pixels are kept for the pick button beside the text box.
      ImGui::SetNextItemWidth(width - 28);
      if (ImGui::InputTextWithHint("##f", "cx,cy", &text, ImGuiInputTextFlags_EnterReturnsTrue))
        field_set(state, rows, position, index, text, false);
      level_tip(tip, "fields");
      ImGui::SameLine(0, 2);
      pick_button(rows, position, index, K::Point, ICON_POINT, name,
                  "Pick the point: click a cell in the level (Esc cancels)");
      break;
    }
    case K::Path: {
      ImGui::SetNextItemWidth(width - 28);
      if (ImGui::InputTextWithHint("##f", "(no file)", &text, ImGuiInputTextFlags_EnterReturnsTrue))
        field_set(state, rows, position, index, text, false);
      level_tip(tip, "fields");
      ImGui::SameLine(0, 2);
      // The folder button opens "##pickfile", which file_list then draws from the same id scope.
      if (UI_IconButton(ICON_FOLDER_OPEN, Text_Format("level.field.file:%s:%d", name.c_str(), int(index)), "", 24))
        ImGui::OpenPopup("##pickfile");
      level_tip("Pick a project file (paths are relative to the .ldtk)", "fields");
      file_list(state, rows, position, def, index);
      break;
    }
    case K::EntityRef:
      entity_ref(rows, position, index, name, value);
      break;
    case K::Tile:
      tile_value(state, rows, position, def, index, name, value);
      break;
    // Any other kind is shown as read-only text, "-" when null.
    default:
      ImGui::AlignTextToFramePadding();
      UI_DimText(value.null ? "-" : std::string(value.text));
      break;
  }
  // Only array elements get the reorder and remove buttons and the error line.
  if (!inArray) return;
  element_buttons(rows, position, def, index, name);
  const std::string error = field_error(doc, def, field, index, rows.entity);
  // A non-empty field_error text follows on the same line in the danger colour.
  if (!error.empty()) {
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, UI_DANGER);
    ImGui::TextUnformatted(error.c_str());
    ImGui::PopStyleColor();
  }
}
