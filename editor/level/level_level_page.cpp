// The Level page of the Level Panel: the active level's identifier and
// naming, place, size, depth, background colour and image, its field values,
// and a few facts about the project with its open and close buttons. While
// an entity is inspected, the inspector takes the page's place.

#include "editor/level/level_editor.h"
#include "editor/level/level_level_page.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/level/level_entity_inspector.h"
#include "editor/level/level_fields.h"
#include "editor/level/level_project.h"
#include "editor/level/level_reference.h"
#include "editor/level/level_state.h"
#include "editor/level/level_steps.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_topics.h"
#include "editor/level_defs/level_defs_widgets.h"
#include "editor/services/system_run.h"
#include "editor/settings/project_files.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_level_bg.h"
#include "engine/ldtk_doc/ldtk_doc_level_resize.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_json.h"
#include "lib/text/paths.h"

namespace {

// Label i stands for LDTK_BG_POS_NAMES[i]: the position combo maps both ways by this index.
constexpr const char* BG_POS_LABELS[5] = {"Not scaled", "Fit inside (keep aspect ratio)",
                                          "Cover level (keep aspect ratio)", "Cover (dirty scaling)", "Repeat"};

// The level's object in its external file, or nil.
LdtkJson* external_of(const Ldtk_DocLevel& level) {
  // Null when the level has no external object, or when the external object is the level's own
  // object.
  return level.external && level.external != level.level ? level.external : nullptr;
}

// The help button at the right end of the title row.
void help_button(EditorState* state, const char* id, const char* topic, const char* tip, float fromRight) {
  ImGui::SameLine();
  // Places the button `fromRight` px to the left of the content region's right edge.
  ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - fromRight);
  const bool clicked = UI_IconButton(ICON_HELP, id, "", 26);
  level_tip(tip, topic);
  if (clicked) LevelRef_Open(state, topic);
}

// Uses the same test as level_move_scope, for the world passed in.
bool world_has_auto_names(const Ldtk_Doc* doc, int64_t world) {
  for (const Ldtk_DocLevel& level : doc->levels)
    if (level.world == world && ldtk_bool(level.level, "useAutoIdentifier", false)) return true;
  return false;
}

// Sets a boolean key when it differs (a missing or non-boolean value counts
// as different).
void set_bool(Ldtk_Doc* doc, LdtkJson* object, std::string_view key, bool value) {
  const LdtkJson* old = LdtkJson_Get(object, key);
  if (old && old->kind == LdtkJson_Kind::Bool && old->boolean == value) return;
  LdtkJson_SetBool(object, key, value, &doc->allocator);
}

void identifier_row(EditorState* state, Ldtk_Doc* doc, int64_t index) {
  Ldtk_DocLevel& level = doc->levels[size_t(index)];
  const bool autoName = ldtk_bool(level.level, "useAutoIdentifier", false);
  UI_PropLabel("Identifier");
  std::string name(ldtk_text(level.level, "identifier"));
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 70);
  // While the level is auto-named, the field is read-only and shows the generated identifier.
  ImGui::BeginDisabled(autoName);
  const bool entered = ImGui::InputText("##lvl_name", &name, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::EndDisabled();
  Drive_Item("level.name");
  level_tip(autoName ? "Automatic: the project's level name pattern (Project tab) - untick Auto to name it yourself"
                     : "The level's identifier (unique; Enter applies)",
            "tab.level");
  ImGui::SameLine();
  bool on = autoName;
  if (ImGui::Checkbox("Auto##lvl_auto", &on)) {
    // A project-scope checkpoint, because turning Auto on can rename the levels of the whole
    // world.
    Ldtk_Doc_Checkpoint(doc, -1, "Automatic Level Identifier");
    set_bool(doc, level.level, "useAutoIdentifier", on);
    // The flag is written to the external file's object as well, so both copies agree.
    if (LdtkJson* external = external_of(level)) set_bool(doc, external, "useAutoIdentifier", on);
    level.dirty = true;
    if (on) Ldtk_Doc_ApplyAutoLevelIdentifiers(doc, level.world);
    Ldtk_Doc_Mark(doc);
  }
  Drive_Item("level.autoid");
  level_tip("Name it from the project's level name pattern (%idx, %x, %gx, %depth...), renamed when levels move",
            "project.names");
  // The identifier is read again from the document after the checkbox, since turning on Auto may
  // already have renamed the level. Only an Enter with a different name goes on.
  if (!entered || name == ldtk_text(doc->levels[size_t(index)].level, "identifier")) return;
  // A refused rename leaves no undo step.
  const bool renamed = level_step_if(doc, index, "Rename Level", [&] {
    const std::string clean(Ldtk_Doc_CleanIdentifier(doc, name, &doc->allocator));
    return Ldtk_Doc_RenameLevel(doc, index, clean);
  });
  if (renamed) return;
  // A refused rename is put down to a blank name when the trimmed text is empty, and to a taken
  // name otherwise.
  if (Text_Trim(name).empty()) Level_Notice(state, Editor_LogLevel::Warn, "A level needs an identifier");
  else Level_Notice(state, Editor_LogLevel::Warn, "A level is already called %s", name.c_str());
}

void place_rows(Ldtk_Doc* doc, int64_t index) {
  Level_State& l = lv();
  LdtkJson* json = doc->levels[size_t(index)].level;
  UI_PropLabel("Position");
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(doc, index);
  int xy[2] = {int(pos.x), int(pos.y)};
  ImGui::SetNextItemWidth(-1);
  // Speed 1 with min and max both 0, which ImGui treats as no limit.
  const bool moved = ImGui::DragInt2("##lvl_pos", xy, 1, 0, 0, "%d");
  const bool released = ImGui::IsItemDeactivated();
  Drive_Item("level.pos");
  level_tip("Its place in the world, in pixels (drag or type; linear layouts place levels themselves)", "tab.level");
  if (moved) {
    // Auto names can depend on position, so with any auto-named level in the world the move is a
    // project step.
    const int64_t scope = world_has_auto_names(doc, l.world) ? -1 : index;
    // A drag over many frames becomes one undo step. A checkpoint is taken only when the merge key
    // names another object, or when there is redo history to cut.
    if (doc->mergeKey != json || !doc->redo.empty()) Ldtk_Doc_Checkpoint(doc, scope, "Move Level");
    doc->mergeKey = json;
    Ldtk_Doc_MoveLevel(doc, index, xy[0], xy[1]);
  }
  if (released) {
    // Releasing ends the merge, so the next drag starts a new step. Automatic identifiers are
    // reapplied once, at the end.
    if (doc->mergeKey == json) doc->mergeKey = nullptr;
    Ldtk_Doc_ApplyAutoLevelIdentifiers(doc, l.world);
  }

  UI_PropLabel("Size (px)");
  const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(doc, index);
  int wh[2] = {int(size.x), int(size.y)};
  ImGui::SetNextItemWidth(-1);
  const bool entered = ImGui::InputInt2("##lvl_size", wh, ImGuiInputTextFlags_EnterReturnsTrue);
  Drive_Item("level.size");
  level_tip("Width, height in pixels (Enter applies; resized from the top-left - drag the handles around the level for "
            "the other sides)",
            "level.resize");
  // Only an Enter with a positive width and height that differ from the current size resizes.
  // Offsets 0, 0 keep the top-left corner in place.
  if (entered && wh[0] > 0 && wh[1] > 0 && (wh[0] != size.x || wh[1] != size.y)) {
    // The resize also rewrites the neighbours of other levels: a project step.
    Ldtk_Doc_Checkpoint(doc, -1, "Resize Level");
    Ldtk_Doc_ResizeLevelBounds(doc, index, 0, 0, wh[0], wh[1]);
  }

  UI_PropLabel("Depth");
  const LdtkJson* depthNode = LdtkJson_Get(json, "worldDepth");
  // Depth is 0 when missing or not a number. Steps are 1, or 100 with the fast step; each change
  // is its own level-scope undo step.
  int depth = depthNode && depthNode->kind == LdtkJson_Kind::Number ? int(depthNode->number) : 0;
  ImGui::SetNextItemWidth(-1);
  if (ImGui::InputInt("##lvl_depth", &depth, 1, 100)) {
    Ldtk_Doc_Checkpoint(doc, index, "Level Depth");
    Ldtk_Doc_SetLevelDepth(doc, index, depth);
  }
  Drive_Item("level.depth");
  level_tip("World depth: levels overlapping at another depth are drawn above / below (PageUp / PageDown)",
            "navigation");
}

void colour_row(Ldtk_Doc* doc, int64_t index) {
  LdtkJson* json = doc->levels[size_t(index)].level;
  UI_PropLabel("Background");
  const LdtkJson* shown = LdtkJson_Get(json, "__bgColor");
  // The shown colour is the computed __bgColor; when it is missing or not a string, a fixed
  // fallback is parsed.
  const std::string_view hex = shown && shown->kind == LdtkJson_Kind::String ? shown->text : "#696A79";
  const Color c = Ldtk_ParseHexColor(hex, Color{0x69, 0x6A, 0x79, 255});
  float rgb[3] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
  if (ImGui::ColorEdit3("##lvl_bg", rgb, ImGuiColorEditFlags_NoInputs)) {
    // Colour drags merge into one undo step, by the same merge-key rule as position drags.
    if (doc->mergeKey != json || !doc->redo.empty()) Ldtk_Doc_Checkpoint(doc, index, "Level Colour");
    doc->mergeKey = json;
    Ldtk_Doc_SetLevelBgColor(doc, index, defs_hex_color(rgb));
  }
  level_tip("The level's background colour (default: the project's)", "tab.level");
  const LdtkJson* own = LdtkJson_Get(json, "bgColor");
  // The Default button shows only while the level holds its own non-null bgColor.
  if (own && own->kind != LdtkJson_Kind::Null) {
    ImGui::SameLine();
    if (UI_Button("Default", "level.bg.default")) {
      Ldtk_Doc_Checkpoint(doc, index, "Level Colour");
      Ldtk_Doc_SetLevelBgColor(doc, index, "");
    }
    level_tip("Use the project's default background colour", "tab.level");
  }
}

// Stores a key in the level's object and a copy in its external one.
void set_both(Ldtk_Doc* doc, Ldtk_DocLevel& level, std::string_view key, LdtkJson* value) {
  LdtkJson_Set(level.level, key, value, &doc->allocator);
  // The external object gets its own clone, so the two objects never share a node.
  if (LdtkJson* external = external_of(level)) LdtkJson_Set(external, key, LdtkJson_Clone(value, &doc->allocator), &doc->allocator);
}

}  // namespace

void level_bg_image_props(EditorState* state) {
  Ldtk_Doc* doc = lv().doc;
  const int64_t index = lv().level;
  Ldtk_DocLevel& level = doc->levels[size_t(index)];
  const std::string current(ldtk_text(level.level, "bgRelPath"));
  UI_PropLabel("Image");
  // `labels` and `values` run in step. Entry 0 is None, and each project image is listed by its
  // file name and stored as a path relative to the document.
  std::vector<std::string> labels{"None"}, values{""};
  for (std::string_view file : Editor_ListProjectFiles(state, "", {".png", ".jpg", ".jpeg", ".bmp"})) {
    labels.emplace_back(file);
    values.push_back(level_doc_rel(file));
  }
  int selected = current.empty() ? 0 : -1;
  for (size_t i = 1; i < values.size() && selected < 0; ++i)
    if (values[i] == current) selected = int(i);
  // A stored path not found among the project files is appended as "(missing)", so the combo still
  // shows what the level uses.
  if (selected < 0) {
    labels.push_back(current + " (missing)");
    values.push_back(current);
    selected = int(values.size()) - 1;
  }
  ImGui::SetNextItemWidth(-1);
  bool changed = false;
  const int chosen = UI_Combo("level.bg.image", selected, labels, false, &changed);
  // The box may be too narrow for the path: the tooltip names the file.
  const std::string imageTip = "An image drawn behind the level's layers (a project image)";
  level_tip(selected > 0 ? labels[size_t(selected)] + "\n\n" + imageTip : imageTip, "level.bg");
  // Nothing is written unless the chosen path differs from the stored one.
  if (changed && chosen >= 0 && size_t(chosen) < values.size() && values[size_t(chosen)] != current) {
    Ldtk_Doc_Checkpoint(doc, index, "Level Background");
    Ldtk_Doc_SetLevelBg(doc, index, values[size_t(chosen)]);
  }
  const std::string path(ldtk_text(level.level, "bgRelPath"));
  if (path.empty()) return;
  // raylib reports a texture that failed to load with id 0.
  if (level_bg_texture(path).id == 0) {
    UI_PropLabel("");
    ImGui::PushStyleColor(ImGuiCol_Text, UI_DANGER);
    ImGui::TextUnformatted(Text_Format("Can't read %s", path.c_str()).c_str());
    ImGui::PopStyleColor();
  }

  UI_PropLabel("Image position");
  // When bgPos matches none of the five names, the combo shows entry 2.
  int posIndex = 2;
  const std::string_view bgPos = ldtk_text(level.level, "bgPos");
  for (int i = 0; i < 5; ++i)
    if (bgPos == LDTK_BG_POS_NAMES[i]) posIndex = i;
  const std::vector<std::string> posLabels(std::begin(BG_POS_LABELS), std::end(BG_POS_LABELS));
  bool posChanged = false;
  ImGui::SetNextItemWidth(-1);
  const int posChosen = UI_Combo("level.bg.pos", posIndex, posLabels, false, &posChanged);
  level_tip("How the image fills the level: as is, fitted inside, covering it (cropped), stretched, or repeated",
            "level.bg");
  if (posChanged && posChosen >= 0 && posChosen < 5) {
    Ldtk_Doc_Checkpoint(doc, index, "Level Background");
    // The position is written only while an image is set, to both objects, and then the derived
    // placement is recomputed.
    if (!ldtk_text(level.level, "bgRelPath").empty()) {
      set_both(doc, level, "bgPos", LdtkJson_NewString(LDTK_BG_POS_NAMES[posChosen], &doc->allocator));
      ldtk_update_bg_pos(doc, index);
      Ldtk_Doc_Mark(doc);
    }
  }

  UI_PropLabel("Image pivot");
  double pivot[2] = {0, 0};
  if (level_pivot_picker("level.bg.pivot", "Which part of the image stays visible when it is cropped, and where it sits",
                         "level.bg", ldtk_num(level.level, "bgPivotX", 0.5), ldtk_num(level.level, "bgPivotY", 0.5),
                         pivot)) {
    Ldtk_Doc_Checkpoint(doc, index, "Level Background");
    set_both(doc, level, "bgPivotX", LdtkJson_NewFloat(std::clamp(pivot[0], 0.0, 1.0), &doc->allocator));
    set_both(doc, level, "bgPivotY", LdtkJson_NewFloat(std::clamp(pivot[1], 0.0, 1.0), &doc->allocator));
    ldtk_update_bg_pos(doc, index);
    Ldtk_Doc_Mark(doc);
  }

  UI_PropLabel("");
  if (UI_Button(Text_Format("%s  Remove image", ICON_TRASH), "level.bg.remove")) {
    Ldtk_Doc_Checkpoint(doc, index, "Level Background");
    Ldtk_Doc_SetLevelBg(doc, index, "");
  }
  level_tip("No background image", "level.bg");
}

namespace {

void project_section(EditorState* state) {
  Level_State& l = lv();
  Ldtk_Doc* doc = l.doc;
  if (!UI_SectionHeader("Project", false)) return;
  UI_DimText(l.path);
  UI_DimText(Text_Format("%d levels, %d layer defs, %d entities, %d tilesets", int(doc->levels.size()),
                         int(doc->layerDefs.size()), int(doc->entityDefs.size()), int(doc->tilesets.size())));
  // Uses the active world's owner object when the world index is valid, else the project root.
  const LdtkJson* world =
      l.world >= 0 && size_t(l.world) < doc->worlds.size() ? doc->worlds[size_t(l.world)].owner : doc->root;
  UI_DimText(Text_Format("World layout: %s%s", std::string(ldtk_text(world, "worldLayout")).c_str(),
                         doc->externalLevels ? ", external level files" : ""));
  if (UI_Button(Text_Format("%s  Open in LDtk", ICON_OPEN_EXTERNAL), "level.open_ldtk"))
    System_Open(state, Path_Join(state->projectDir, l.path));
  level_tip("Open the file with the system's application for .ldtk files (LDtk); save first", "saving");
  ImGui::SameLine();
  if (UI_Button(Text_Format("%s  Close", ICON_FOLDER_OPEN), "level.close")) {
    // Unsaved changes raise the close prompt instead of closing.
    if (doc->modified) l.closePrompt = true;
    else level_close_doc();
  }
  level_tip("Close the project (asks when there are unsaved changes)", "saving");
}

}  // namespace

void level_tab_level(EditorState* state) {
  Level_State& l = lv();
  Ldtk_Doc* doc = l.doc;
  if (!doc || doc->levels.empty()) return;
  // While an entity is inspected, the inspector replaces the whole page.
  if (l.inspectedEntity) {
    level_entity_inspector(state);
    return;
  }
  // The index is clamped into the level list, which is known not to be empty here.
  const int64_t index = std::clamp<int64_t>(l.level, 0, int64_t(doc->levels.size()) - 1);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float leftWidth = std::min(avail.x, 460.0f);
  // ImGui needs EndChild even when BeginChild returns false.
  if (!ImGui::BeginChild("##lvl_left", ImVec2(leftWidth, avail.y))) {
    ImGui::EndChild();
    return;
  }
  UI_PanelTitle(ICON_MAP, ldtk_text(doc->levels[size_t(index)].level, "identifier"), "level",
                ImGui::GetContentRegionAvail().x - 30);
  help_button(state, "level.help.level", "tab.level", "The Level tab in the reference", 26);
  if (UI_BeginProps("##level_props")) {
    identifier_row(state, doc, index);
    place_rows(doc, index);
    colour_row(doc, index);
    level_bg_image_props(state);
    ImGui::EndTable();
  }
  ImGui::EndChild();
  // The rows above can close the document or change or remove levels. The right side is skipped
  // this frame unless the document and the level index are still valid.
  if (l.doc != doc || l.level != index || index >= int64_t(doc->levels.size())) return;

  ImGui::SameLine(0, 16);
  if (ImGui::BeginChild("##lvl_right", ImVec2(0, avail.y))) {
    Ldtk_DocLevel& level = doc->levels[size_t(index)];
    const std::span<LdtkJson* const> fields = LdtkJson_Arr(level.level, "fieldInstances");
    if (!fields.empty() && UI_SectionHeader("Level fields", true)) {
      const LdtkJson* external = external_of(level);
      // The level's field instances are paired with those of its external object, if it has one,
      // so that edits can reach both.
      const Field_Rows rows{fields, LdtkJson_Arr(external, "fieldInstances"), nullptr, -1};
      LevelFields_Editor(state, rows);
    }
    project_section(state);
  }
  ImGui::EndChild();
}
