/*
 * Draws the Project tab of the level panel and commits its edits to the open LDtk document's root
 * JSON object. LevelProject_Page reads every row from the root each frame through the section
 * helpers, and each helper hands a confirmed change to a project_* function. Almost every
 * project_* commit follows the same order: step() opens an undo checkpoint, the root is changed
 * through the document's allocator, and Ldtk_Doc_Mark flags the document changed. The only state
 * kept across frames is the identifier-style dialog's request and the description's edit buffer in
 * lpp. Colour drags share one undo step through the document's mergeKey.
 */
#include "editor/level/level_project_page.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_project.h"
#include "editor/level/level_reference.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_topics.h"
#include "editor/level_defs/level_defs_entities.h"
#include "editor/level_defs/level_defs_widgets.h"
#include "editor/services/system_run.h"
#include "editor/settings/project_files.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/settings.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "engine/ldtk_doc/ldtk_doc_backup.h"
#include "engine/ldtk_doc/ldtk_doc_export.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_level_bg.h"
#include "engine/ldtk_doc/ldtk_doc_project.h"
#include "engine/ldtk_doc/ldtk_doc_settings.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_json.h"

std::string (*LevelProject_TrustKey)(const Ldtk_Doc* doc) = nullptr;
void (*LevelProject_RunManual)() = nullptr;

namespace {

// State that must outlive a frame. styleOpen asks style_dialog to open its popup on the next call,
// styleChoice is the style picked in the combo, and descBuf holds the description being typed for
// the document descDoc.
struct LevelProject_State {
  bool styleOpen = false;
  uint8_t styleChoice = 0;
  std::array<char, 2048> descBuf{};
  const Ldtk_Doc* descDoc = nullptr;
};
// The one instance for the page, reset by LevelProject_Shutdown.
LevelProject_State lpp;

constexpr const char* ICON_EXPORT = "\uF56E";

// The image export modes, in the combo's order.
const char* const IMAGE_MODES[4] = {"None", "OneImagePerLayer", "OneImagePerLevel", "LayersAndLevels"};

// The strings stored in a command's "when" key, index for index with WHEN_LABEL and the combo.
const char* const WHEN[4] = {"Manual", "AfterLoad", "BeforeSave", "AfterSave"};
const char* const WHEN_LABEL[4] = {"Run manually (Ctrl+R)", "Run after loading", "Run before saving",
                                   "Run after saving"};

// One checkbox of the Advanced section: name is the flag as the document stores it, label and tip
// are shown text.
struct ProjectFlag {
  const char* name;
  const char* label;
  const char* tip;
};
// Drawn in this order; only the "MultiWorlds" entry gets special handling in advanced_section.
const ProjectFlag FLAGS[5] = {
    {"MultiWorlds", "Multi-worlds", "Several worlds in one project (the World tab)."},
    {"PrependIndexToLevelFileNames", "Prefix level file names with their index",
     "External level files are named 0000-Level_0.ldtkl, ... so they sort in level order."},
    {"ExportPreCsvIntGridFormat", "Export the old IntGrid format",
     "Also writes each IntGrid layer as \"intGrid\": [{coordId, v}] (LDtk before 0.8), for old importers."},
    {"UseMultilinesType", "Use the \"Multilines\" type name",
     "Multi-line text fields are typed \"Multilines\" instead of \"String\" in the file."},
    {"ExportOldTableOfContentData", "Export the old table of contents",
     "The table of contents also lists entity instances' data in the old format."}};

// Combo index equals the value of Ldtk_Doc_IdentifierStyle; index 3, the free style, is the one
// style_dialog words differently.
const char* const STYLE_LABEL[4] = {"Capitalize: My_identifier_1", "Uppercase: MY_IDENTIFIER_1",
                                    "Lowercase: my_identifier_1", "Free: my_IdEnTiFiEr_1"};

// The colour keys' tags: the document remembers the one being dragged.
constexpr char WORKSPACE_TAG = 0;
// Two distinct objects, so their addresses differ even though both hold 0; only the address is
// used, as the mergeKey of a colour drag.
constexpr char LEVEL_BG_TAG = 0;
// "bgColor" maps to the workspace tag; every other key, including "defaultLevelBgColor", maps to
// the level background tag.
const void* colour_tag(std::string_view key) { return key == "bgColor" ? &WORKSPACE_TAG : &LEVEL_BG_TAG; }

Ldtk_Doc* doc() { return GlobalLevel.doc; }
// Dereferences the document, so it requires an open project.
LdtkJson* root() { return GlobalLevel.doc->root; }

// Every commit calls this before touching the root, so the change that follows is undone as one
// step named by label.
void step(std::string_view label) { Ldtk_Doc_Checkpoint(doc(), -1, label); }

// Leaves the root untouched when the key already holds this number; a missing key or a non-number
// is overwritten.
void set_int(std::string_view key, int64_t value) {
  const LdtkJson* now = LdtkJson_Get(root(), key);
  if (now && now->kind == LdtkJson_Kind::Number && now->number == double(value)) return;
  LdtkJson_SetInt(root(), key, value, &doc()->allocator);
}

// Same no-op check as set_int, for booleans.
void set_bool(std::string_view key, bool value) {
  const LdtkJson* now = LdtkJson_Get(root(), key);
  if (now && now->kind == LdtkJson_Kind::Bool && now->boolean == value) return;
  LdtkJson_SetBool(root(), key, value, &doc()->allocator);
}

// The box fills the column (width -1) and, with EnterReturnsTrue, returns true only when Enter is
// pressed, so callers commit on Enter rather than on every keystroke or +/- click.
bool int_box(const char* id, int* value, int step1, int stepFast) {
  ImGui::SetNextItemWidth(-1);
  const bool entered = ImGui::InputInt(Text_Format("##%s", id).c_str(), value, step1, stepFast,
                                       ImGuiInputTextFlags_EnterReturnsTrue);
  return entered;
}

// The extension of the path's last element, from its last '.'; empty
// without one.
std::string path_extension(std::string_view path) {
  // Only '/' counts as a separator: "maps/a.b/world" yields an empty extension, "maps/world.ldtk"
  // yields ".ldtk".
  const size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string project_file_name(std::string_view path) {
  // An empty path shows as "." instead of an empty name.
  if (path.empty()) return ".";
  return std::filesystem::path(std::string(path)).filename().string();
}

void warn_outside() {
  Editor_Log(&GlobalEditor, Editor_LogLevel::Warn,
             "The backup folder %s is outside the project's folder: choose a folder inside it",
             std::string(ldtk_text(root(), "backupRelPath")).c_str());
}

// UI_BeginProps returning false means no table was begun, so the early return skips the EndTable
// at the end.
void file_section() {
  const char* topic = "project.file";
  if (!UI_BeginProps("##proj_file")) return;
  UI_PropLabel("File extension");
  const std::vector<std::string> extensions{".ldtk (LDtk's)", ".json"};
  bool picked = false;
  // Shows ".json" only for a path ending in ".json"; any other extension shows as ".ldtk".
  const int extension = UI_Combo("defs.project.ext", path_extension(doc()->path) == ".json" ? 1 : 0, extensions,
                                 false, &picked);
  level_tip("Renames the project file (the same JSON either way)", topic);
  if (picked) project_set_extension(extension ? ".json" : ".ldtk");
  prop_bool("Backup on save", "defs.project.backup", root(), false, "backupOnSave",
           "Before each save, a copy of the files as they were goes to the backup folder", topic);
  if (ldtk_bool(root(), "backupOnSave", false)) {
    UI_PropLabel("Backups kept");
    // The stored limit, 10 when absent; project_set_backup_limit clamps what is typed.
    int limit = (int)ldtk_int(root(), "backupLimit", 10);
    const bool entered = int_box("blimit", &limit, 1, 5);
    Drive_Item("defs.project.backuplimit");
    level_tip("How many backups stay (3-50; the oldest go first)", topic);
    if (entered) project_set_backup_limit(limit);
    prop_text("Backup folder", "defs.project.backupdir", root(), "backupRelPath",
              "Relative to the project file; empty: <project name>/backups", topic);
    UI_PropLabel("");
    if (UI_Button(Text_Format("%s  Open backups", ICON_FOLDER_OPEN), "defs.project.openbackups")) project_open_backups();
    level_tip("Show the backup folder", topic);
    ImGui::SameLine();
    if (UI_Button(Text_Format("%s  Back up now", ICON_COPY), "defs.project.backupnow")) project_backup_now();
    level_tip("A backup of the saved files now", topic);
  }
  UI_PropLabel("Minify JSON");
  bool minify = ldtk_bool(root(), "minifyJson", false);
  // The flag is stored both in the root and on the document, and every level is flagged dirty as
  // well as the document, because the formatting applies to every level's JSON too.
  if (ImGui::Checkbox("##minify", &minify)) {
    step("Minify JSON");
    set_bool("minifyJson", minify);
    doc()->minifyJson = minify;
    for (Ldtk_DocLevel& level : doc()->levels) level.dirty = true;
    Ldtk_Doc_Mark(doc());
  }
  Drive_Item("defs.project.minify");
  level_tip("One line of JSON: smaller files, harder to read or merge", topic);
  UI_PropLabel("External level files");
  // Read from the document rather than the root; Ldtk_Doc_SetExternalLevels makes the change.
  bool external = doc()->externalLevels;
  if (ImGui::Checkbox("##external", &external)) {
    step("External Levels");
    Ldtk_Doc_SetExternalLevels(doc(), external);
  }
  Drive_Item("defs.project.external");
  level_tip("Each level in its own .ldtkl file (in a folder named like the project): good for big projects and "
            "version control",
            topic);
  ImGui::EndTable();
}

void exports_section() {
  const char* topic = "project.exports";
  if (!UI_BeginProps("##proj_exports")) return;
  const bool simplified = ldtk_bool(root(), "simplifiedExport", false);
  UI_PropLabel("Images");
  const std::vector<std::string> labels{"No images", "One PNG per layer", "One PNG per level (layers merged)",
                                        "One PNG per layer and per level"};
  int mode = 0;
  // Picks the index whose name matches the stored mode; an unknown or missing value leaves 0,
  // shown as "No images".
  for (int i = 0; i < 4; ++i)
    if (ldtk_text(root(), "imageExportMode") == IMAGE_MODES[i]) mode = i;
  // The simplified export writes its own images, so the mode cannot be changed while it is on.
  ImGui::BeginDisabled(simplified);
  bool changed = false;
  const int chosen = UI_Combo("defs.project.images", mode, labels, false, &changed);
  ImGui::EndDisabled();
  level_tip(simplified ? "The simplified export writes its own images"
                       : "PNGs written to <project name>/png on each save (IntGrid layers also as one pixel per "
                         "cell, \"-int\")",
            topic);
  if (changed) {
    step("Image Export");
    LdtkJson_SetStr(root(), "imageExportMode", IMAGE_MODES[chosen], &doc()->allocator);
    const LdtkJson* pattern = LdtkJson_Get(root(), "pngFilePattern");
    // Changing the mode clears a custom file name pattern, so the new mode starts from its own
    // default pattern.
    if (pattern && pattern->kind != LdtkJson_Kind::Null) LdtkJson_SetNull(root(), "pngFilePattern", &doc()->allocator);
    Ldtk_Doc_Mark(doc());
  }
  // The mode currently shown by the combo, used below to decide whether the file name row appears.
  const std::string_view exported = IMAGE_MODES[chosen];
  if (!simplified && exported != "None") {
    UI_PropLabel("File names");
    // The default pattern: levels only for one image per level, level and layer otherwise;
    // project_set_png_pattern uses the same rule.
    const std::string_view fallback =
        exported == "OneImagePerLevel" ? "%level_name" : "%level_name__%layer_name";
    const std::string_view stored = ldtk_text(root(), "pngFilePattern");
    std::array<char, 256> buf{};
    const std::string_view shown = stored.empty() ? fallback : stored;
    // At most 255 characters are copied into the zeroed buffer, so it stays terminated.
    shown.copy(buf.data(), buf.size() - 1);
    const bool entered =
        ImGui::InputText("##pngpat", buf.data(), buf.size(), ImGuiInputTextFlags_EnterReturnsTrue);
    Drive_Item("defs.project.pngpattern");
    level_tip("%level_name, %level_idx, %layer_name, %layer_idx, %world (Enter applies; empty: the default)", topic);
    if (entered) project_set_png_pattern(buf.data());
    prop_bool("Export backgrounds", "defs.project.exportbg", root(), true, "exportLevelBg",
              "Levels' background colour and image as <level>_bg.png (and under the merged images)", topic);
  }
  prop_bool("Simplified export", "defs.project.simplified", root(), false, "simplifiedExport",
           "Per level, in <project name>/simplified: data.json (level, fields, entities), layer PNGs, a merged PNG, "
           "IntGrid CSVs",
           topic);
  // prop_bool returns true on a toggle; the note is logged only when the toggle turned the export
  // on.
  if (prop_bool("Tiled export", "defs.project.tiled", root(), false, "exportTiled",
                "A Tiled map (.tmx) per level and a .world file, in <project name>/tiled (one grid size; for engines "
                "that only read Tiled)",
                topic) &&
      ldtk_bool(root(), "exportTiled", false))
    Editor_Log(&GlobalEditor, Editor_LogLevel::Info,
               "Tiled export: only for engines that just read Tiled files; some features (several grid sizes, "
               "off-grid tiles) don't exist there");
  UI_PropLabel("");
  if (UI_Button(Text_Format("%s  Export now", ICON_EXPORT), "defs.project.exportnow")) project_export_now();
  level_tip("Run the exports now (they also run on each save)", topic);
  ImGui::SameLine();
  if (UI_Button(Text_Format("%s  Open folder", ICON_FOLDER_OPEN), "defs.project.openexports")) project_open_exports();
  level_tip("Show the <project name> folder", topic);
  ImGui::EndTable();
}

void commands_section() {
  const char* topic = "project.commands";
  UI_DimText("Commands run in the project's folder (Ctrl+R runs the manual ones).");
  LdtkJson* list = LdtkJson_Get(root(), "customCommands");
  if (list && list->kind == LdtkJson_Kind::Array) {
    for (size_t i = 0; i < list->items.size(); ++i) {
      LdtkJson* entry = list->items[i];
      // Each row's widgets get their own ID scope, so the rows' identical labels do not collide.
      ImGui::PushID((int)i);
      // The command box takes what remains after about 210 pixels for the other widgets, but never
      // less than 60.
      ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 210, 60.0f));
      std::array<char, 512> buf{};
      const std::string_view command = ldtk_text(entry, "command");
      command.copy(buf.data(), 511);
      if (ImGui::InputTextWithHint("##cmd", "command and arguments", buf.data(), buf.size(),
                                   ImGuiInputTextFlags_EnterReturnsTrue)) {
        step("Custom Command");
        LdtkJson_SetStr(entry, "command", buf.data(), &doc()->allocator);
        Ldtk_Doc_Mark(doc());
      }
      Drive_Item(Text_Format("defs.command:%d", (int)i));
      level_tip("The command (quotes group arguments; Enter applies). Right-click for more.", topic);
      // Set by the context menu; any nonzero value ends this frame's drawing of the list.
      int moved = 0;  // -1 up, +1 down, 2 removed
      if (ImGui::BeginPopupContextItem("##cmdctx")) {
        if (ctx_item(ICON_UP, "Move up", "Run earlier", i > 0, {}, topic)) moved = -1;
        if (ctx_item(ICON_DOWN, "Move down", "Run later", i + 1 < list->items.size(), {}, topic)) moved = 1;
        if (ctx_item(ICON_TRASH, "Remove", "Remove the command", true, {}, topic)) moved = 2;
        ImGui::Separator();
        if (ctx_item(ICON_HELP, "Help", "Custom commands in the reference", true, {}, topic))
          LevelRef_Open(&GlobalEditor, topic);
        ImGui::EndPopup();
      }
      // Moving or removing changes the list being iterated, so the ID scope is closed and the loop
      // stops; the remaining rows are drawn again on the next frame.
      if (moved) {
        ImGui::PopID();
        if (moved == 2) project_remove_command(i);
        else project_move_command(i, moved);
        break;
      }
      ImGui::SameLine();
      int when = 0;
      // A missing "when" counts as "Manual"; an unknown value also falls back to index 0.
      for (int w = 0; w < 4; ++w)
        if (ldtk_text(entry, "when", "Manual") == WHEN[w]) when = w;
      const std::vector<std::string> labels(WHEN_LABEL, WHEN_LABEL + 4);
      ImGui::SetNextItemWidth(UI_ComboWidth(labels));
      bool changed = false;
      const int chosen = UI_Combo(Text_Format("defs.command.when:%d", (int)i), when, labels, false, &changed);
      level_tip("When it runs", topic);
      if (changed) {
        step("Custom Command");
        LdtkJson_SetStr(entry, "when", WHEN[chosen], &doc()->allocator);
        Ldtk_Doc_Mark(doc());
      }
      ImGui::SameLine();
      const bool remove = UI_IconButton(ICON_TRASH, Text_Format("defs.command.remove:%d", (int)i), "", 24);
      level_tip("Remove the command", topic);
      ImGui::PopID();
      // The ID was already popped above, so a removal only needs to stop the loop for the same
      // reason as the menu.
      if (remove) {
        project_remove_command(i);
        break;
      }
    }
  }
  if (UI_Button(Text_Format("%s  Command", ICON_PLUS), "defs.command.add")) {
    step("Add Custom Command");
    // Creates the array when "customCommands" is missing or holds something else, replacing that
    // value.
    if (!list || list->kind != LdtkJson_Kind::Array) {
      list = LdtkJson_New(LdtkJson_Kind::Array, &doc()->allocator);
      LdtkJson_Set(root(), "customCommands", list, &doc()->allocator);
    }
    // A new command starts empty and manual.
    LdtkJson* entry = LdtkJson_New(LdtkJson_Kind::Object, &doc()->allocator);
    jadd(entry, "command", LdtkJson_NewString("", &doc()->allocator), &doc()->allocator);
    jadd(entry, "when", LdtkJson_NewString("Manual", &doc()->allocator), &doc()->allocator);
    list->items.push_back(entry, &doc()->allocator);
    Ldtk_Doc_Mark(doc());
  }
  level_tip("A new command", topic);
  ImGui::SameLine();
  if (UI_Button("\uF04B  Run manual", "defs.command.run") && LevelProject_RunManual) LevelProject_RunManual();
  level_tip("Run the manual commands now (Ctrl+R)", topic);
  // The trust row appears only when a decision is stored (1 or 0).
  const int trust = project_trust();
  if (trust >= 0) {
    ImGui::SameLine();
    UI_DimText(trust ? "(allowed)" : "(blocked)");
    ImGui::SameLine();
    if (UI_Button("Reset trust", "defs.command.resettrust")) project_reset_trust();
    level_tip("Ask again before running this project's commands", topic);
  }
}

void names_section() {
  const char* topic = "project.names";
  if (!UI_BeginProps("##proj_names")) return;
  UI_PropLabel("Identifier style");
  const int current = Ldtk_Doc_IdentifierStyle(doc());
  const std::vector<std::string> labels(STYLE_LABEL, STYLE_LABEL + 4);
  bool changed = false;
  const int chosen = UI_Combo("defs.project.style", current, labels, false, &changed);
  level_tip("How identifiers are written; changing it converts every identifier (asks first)", topic);
  // Picking a style only asks for confirmation: the dialog converts identifiers, so the combo
  // keeps showing the current style until then.
  if (changed && chosen != current) {
    lpp.styleChoice = uint8_t(chosen);
    lpp.styleOpen = true;
  }
  UI_PropLabel("Level names");
  std::string text;
  // The commit runs only when defs_text_edit reports an edit; project_set_level_names turns an
  // empty text into "Level_%idx".
  if (defs_text_edit("defs.project.levelnames", root(), "levelNamePattern", &text)) project_set_level_names(text);
  Drive_Item("defs.project.levelnames");
  level_tip("Levels' automatic names: %idx / %idx1 (index in the world), %world, %depth, %x / %y (position), "
            "%gx / %gy (GridVania cell)",
            topic);
  ImGui::EndTable();
}

void colour_row(const char* label, const char* key, const char* fallback, const char* tip) {
  UI_PropLabel(label);
  std::string_view text = ldtk_text(root(), key);
  // An empty or missing value shows the fallback colour; unparsable text shows black.
  if (text.empty()) text = fallback;
  const Color c = Ldtk_ParseHexColor(text, BLACK);
  float rgb[3] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
  // Every change during a drag commits, and the end of the drag below closes the shared undo step.
  if (ImGui::ColorEdit3(Text_Format("##%s", key).c_str(), rgb, ImGuiColorEditFlags_NoInputs))
    project_colour_change(key, label, rgb);
  if (ImGui::IsItemDeactivated()) project_colour_end(key);
  Drive_Item(Text_Format("defs.project.colour:%s", key));
  level_tip(tip, "project.defaults");
}

void defaults_section() {
  const char* topic = "project.defaults";
  if (!UI_BeginProps("##proj_defaults")) return;
  UI_PropLabel("Grid size");
  int grid = (int)ldtk_int(root(), "defaultGridSize", 16);
  const bool entered = int_box("pgrid", &grid, 1, 8);
  Drive_Item("defs.project.grid");
  level_tip("The grid of new layers", topic);
  if (entered) project_set_grid(grid);
  UI_PropLabel("Entity size");
  int size[2] = {(int)ldtk_int(root(), "defaultEntityWidth", 16), (int)ldtk_int(root(), "defaultEntityHeight", 16)};
  // Two boxes share the width, less the 4-pixel gap put between them.
  const float w = (ImGui::GetContentRegionAvail().x - 4) / 2;
  bool sized = false;
  for (int i = 0; i < 2; ++i) {
    if (i) ImGui::SameLine(0, 4);
    ImGui::SetNextItemWidth(w);
    const char* axis = i ? "y" : "x";
    // Steps of 0 hide the +/- buttons; Enter in either box commits both values.
    sized |= ImGui::InputInt(Text_Format("##defs.project.entitysize.%s", axis).c_str(), &size[i], 0, 0,
                             ImGuiInputTextFlags_EnterReturnsTrue);
    Drive_Item(Text_Format("defs.project.entitysize.%s", axis));
  }
  level_tip("The size of new entities (width, height; Enter applies)", topic);
  if (sized) project_set_entity_size(size[0], size[1]);
  UI_PropLabel("Entity pivot");
  double pivot[2];
  // Both pivot coordinates default to 0 when missing.
  if (level_pivot_picker("defs.project.pivot", "The pivot of new entities", topic, ldtk_num(root(), "defaultPivotX", 0),
                         ldtk_num(root(), "defaultPivotY", 0), pivot))
    project_set_pivot(pivot[0], pivot[1]);
  colour_row("Workspace", "bgColor", "#40465B", "The canvas background around the levels");
  colour_row("Level background", "defaultLevelBgColor", "#696A79", "The background of levels without their own colour");
  ImGui::EndTable();
}

void advanced_section() {
  for (const ProjectFlag& flag : FLAGS) {
    bool on = Ldtk_Doc_HasFlag(doc(), flag.name);
    // After a click, on holds the new state, which the code below applies or refuses.
    const bool clicked = ImGui::Checkbox(Text_Format("%s##%s", flag.label, flag.name).c_str(), &on);
    Drive_Item(Text_Format("defs.project.flag:%s", flag.name));
    level_tip(flag.tip, "project.flags");
    ImGui::Indent(28);
    // The tip is shown both on hover and as dimmed text under the box.
    UI_DimTextWrapped(flag.tip);
    ImGui::Unindent(28);
    if (!clicked) continue;
    // Turning multi-worlds off is refused while two or more worlds exist; the box shows the stored
    // flag again on the next frame.
    if (std::string_view(flag.name) == "MultiWorlds" && !on && doc()->worlds.size() >= 2) {
      Level_Notice(&GlobalEditor, Editor_LogLevel::Warn, "Delete the other worlds first");
      continue;
    }
    step(flag.label);
    Ldtk_Doc_SetProjectFlag(doc(), flag.name, on);
    if (std::string_view(flag.name) != "MultiWorlds") Ldtk_Doc_Mark(doc());
  }
}

void description_section() {
  // The buffer is reloaded only when a different document is open, so typing is not overwritten
  // each frame; text longer than 2047 characters is cut.
  if (lpp.descDoc != doc()) {
    lpp.descDoc = doc();
    lpp.descBuf.fill(0);
    const std::string_view text = ldtk_text(root(), "tutorialDesc");
    std::memcpy(lpp.descBuf.data(), text.data(), std::min<size_t>(text.size(), lpp.descBuf.size() - 1));
  }
  ImGui::InputTextMultiline("##desc", lpp.descBuf.data(), lpp.descBuf.size(),
                            ImVec2(ImGui::GetContentRegionAvail().x, 90));
  Drive_Item("defs.project.desc");
  level_tip("Notes about the project, saved in it", "tab.project");
  // Committed once, when the box loses focus after an edit; an empty text sets the key to null,
  // and a missing key is left missing.
  if (ImGui::IsItemDeactivatedAfterEdit()) {
    step("Project Description");
    const std::string_view text = lpp.descBuf.data();
    const LdtkJson* now = LdtkJson_Get(root(), "tutorialDesc");
    if (!text.empty()) LdtkJson_SetStr(root(), "tutorialDesc", text, &doc()->allocator);
    else if (now && now->kind != LdtkJson_Kind::Null) LdtkJson_SetNull(root(), "tutorialDesc", &doc()->allocator);
    Ldtk_Doc_Mark(doc());
  }
}

// Called after the page's child windows, at window level, so OpenPopup and BeginPopupModal see the
// same ID stack; the "###" part keeps the ID the same whatever the title text.
void style_dialog() {
  if (lpp.styleOpen) {
    lpp.styleOpen = false;
    ImGui::OpenPopup("Identifier Style###LevelIdStyle");
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal("Identifier Style###LevelIdStyle", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  UI_DimText("Make sure the game and importers you use support this style.");
  if (lpp.styleChoice != 3) UI_DimText("Every identifier of the project is converted to it (undo brings them back).");
  if (UI_PrimaryButton("Convert", "style.ok")) {
    step("Identifier Style");
    // The conversion is skipped when the style has not changed in the meantime; "& 3" keeps the
    // value within the combo's four styles.
    if (lpp.styleChoice != Ldtk_Doc_IdentifierStyle(doc())) Ldtk_Doc_SetIdentifierStyle(doc(), lpp.styleChoice & 3);
    level_after_defs();
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // Escape closes the dialog as Cancel does, leaving the style unchanged.
  if (UI_Button("Cancel", "style.cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
  level_tip("Close without changing anything", "tab.project");
  ImGui::EndPopup();
}

}  // namespace

void project_set_backup_limit(int64_t typed) {
  step("Backup Limit");
  // Example: typing 100 stores 50 and typing 1 stores 3.
  set_int("backupLimit", std::clamp<int64_t>(typed, 3, 50));
  Ldtk_Doc_Mark(doc());
}

void project_set_grid(int64_t typed) {
  // Zero or negative sizes are ignored without an undo step; 2000 becomes 1024.
  if (typed <= 0) return;
  step("Default Grid");
  set_int("defaultGridSize", std::min<int64_t>(typed, 1024));
  Ldtk_Doc_Mark(doc());
}

void project_set_entity_size(int64_t width, int64_t height) {
  // Both sizes must be positive, otherwise neither is changed.
  if (width <= 0 || height <= 0) return;
  step("Default Entity Size");
  set_int("defaultEntityWidth", width);
  set_int("defaultEntityHeight", height);
  Ldtk_Doc_Mark(doc());
}

void project_set_level_names(std::string_view text) {
  step("Level Names");
  LdtkJson_SetStr(root(), "levelNamePattern", text.empty() ? std::string_view("Level_%idx") : text,
                  &doc()->allocator);
  Ldtk_Doc_Mark(doc());
}

void project_colour_change(std::string_view key, std::string_view label, const float rgb[3]) {
  Ldtk_Doc* d = doc();
  const void* tag = colour_tag(key);
  // A new undo step is made only when this colour is not the one already being dragged; later
  // changes of the same drag overwrite the colour inside that step.
  if (d->mergeKey != tag) {
    step(label);  // clears the remembered key
    d->mergeKey = tag;
  }
  // Each channel is clamped to 0..1 and rounded: {1, 0, 0.5} gives 255, 0, 128, stored as
  // "#FF0080".
  auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  LdtkJson_SetStr(root(), key, Text_Format("#%02X%02X%02X", byte(rgb[0]), byte(rgb[1]), byte(rgb[2])),
                  &d->allocator);
  // Levels without a colour of their own (missing or null "bgColor") are passed to
  // Ldtk_Doc_SetLevelBgColor with an empty colour, so they follow the new project default.
  if (key == "defaultLevelBgColor")
    for (size_t i = 0; i < d->levels.size(); ++i) {
      const LdtkJson* own = LdtkJson_Get(d->levels[i].level, "bgColor");
      if (!own || own->kind == LdtkJson_Kind::Null) Ldtk_Doc_SetLevelBgColor(d, int64_t(i), "");
    }
  Ldtk_Doc_Mark(d);
}

void project_colour_end(std::string_view key) {
  // Clears the key only if it belongs to this colour, so the next drag of any colour starts a new
  // undo step.
  if (doc() && doc()->mergeKey == colour_tag(key)) doc()->mergeKey = nullptr;
}

bool project_open_backups() {
  // Refuses a backup folder outside the project's folder before making or opening anything.
  if (!Ldtk_Doc_BackupDirInside(doc())) {
    warn_outside();
    return false;
  }
  const std::string dir = Ldtk_Doc_BackupDir(doc());
  std::error_code error;
  // The folder is created first so it can be opened before the first backup; errors are ignored
  // and left to System_Open.
  std::filesystem::create_directories(dir, error);
  return System_Open(&GlobalEditor, dir);
}

bool project_backup_now() {
  if (!Ldtk_Doc_BackupDirInside(doc())) {
    warn_outside();
    return false;
  }
  // An empty folder name means nothing was backed up.
  const std::string folder = Ldtk_Doc_Backup(doc(), false);
  if (folder.empty()) {
    Level_Notice(&GlobalEditor, Editor_LogLevel::Warn, "Nothing to back up: save the project first");
    return false;
  }
  Editor_Log(&GlobalEditor, Editor_LogLevel::Info, "Backup: %s", folder.c_str());
  return true;
}

int project_trust() {
  if (!doc() || !LevelProject_TrustKey) return -1;
  const auto found = GlobalSettings.ldtk_trust.find(LevelProject_TrustKey(doc()));
  // -1 also when no decision is stored for this project's key.
  return found == GlobalSettings.ldtk_trust.end() ? -1 : found->second ? 1 : 0;
}

void project_reset_trust() {
  if (!doc() || !LevelProject_TrustKey) return;
  // The decision is erased and the settings saved, so the next run asks again.
  GlobalSettings.ldtk_trust.erase(LevelProject_TrustKey(doc()));
  Editor_SaveSettings();
}

bool project_set_extension(std::string_view extension) {
  Ldtk_Doc* d = doc();
  const std::string path(d->path);
  const std::string now = path_extension(path);
  if (now == extension) return false;
  // The old extension is cut from the end and the new one appended: "maps/world.ldtk" becomes
  // "maps/world.json".
  const std::string stem = path.substr(0, path.size() - now.size());
  const std::string target = stem + std::string(extension);
  const std::string name = project_file_name(target);
  std::error_code error;
  // Never overwrites an existing file of the new name.
  if (std::filesystem::exists(target, error)) {
    Level_Notice(&GlobalEditor, Editor_LogLevel::Warn, "%s already exists", name.c_str());
    return false;
  }
  // Rule-made tiles are completed before the save, as for the exports.
  Ldtk_Doc_FinishRules(d);
  if (!Ldtk_Doc_Save(d, target)) {
    Editor_Log(&GlobalEditor, Editor_LogLevel::Error, "Could not write %s", name.c_str());
    return false;
  }
  // The old file goes only after the new one was written; a failed removal is ignored.
  std::filesystem::remove(path, error);
  Level_State& lv = GlobalLevel;
  const std::string relNow = path_extension(lv.path);
  // The level state's own path gets the same extension swap, so both paths name the new file.
  lv.path = lv.path.substr(0, lv.path.size() - relNow.size()) + std::string(extension);
  assetThumbsStale = true;
  Editor_InvalidateProjectFiles();
  Editor_Log(&GlobalEditor, Editor_LogLevel::Info, "The project file is now %s", name.c_str());
  return true;
}

void project_set_png_pattern(std::string_view typed) {
  // Only spaces are trimmed, from both ends.
  size_t from = 0, to = typed.size();
  while (from < to && typed[from] == ' ') ++from;
  while (to > from && typed[to - 1] == ' ') --to;
  const std::string_view text = typed.substr(from, to - from);
  const std::string_view fallback =
      ldtk_text(root(), "imageExportMode") == "OneImagePerLevel" ? "%level_name" : "%level_name__%layer_name";
  step("PNG File Names");
  // A pattern equal to the mode's default is stored as null like an empty one: "  %level_name  "
  // in one image per level mode ends up null.
  if (!text.empty() && text != fallback) {
    LdtkJson_SetStr(root(), "pngFilePattern", text, &doc()->allocator);
  } else {
    const LdtkJson* now = LdtkJson_Get(root(), "pngFilePattern");
    // A missing key is also written as null.
    if (!now || now->kind != LdtkJson_Kind::Null) LdtkJson_SetNull(root(), "pngFilePattern", &doc()->allocator);
  }
  Ldtk_Doc_Mark(doc());
}

int64_t project_export_now() {
  Ldtk_Doc_FinishRules(doc());  // the exports draw every rule-made tile
  const Ldtk_ExportResult result = Ldtk_Doc_RunExports(doc());
  Editor_Log(&GlobalEditor, Editor_LogLevel::Info, "Exported %d file(s)", int(result.count));
  for (const std::string& problem : result.errors)
    Editor_Log(&GlobalEditor, Editor_LogLevel::Warn, "Export: %s", problem.c_str());
  assetThumbsStale = true;
  Editor_InvalidateProjectFiles();
  return result.count;
}

bool project_open_exports() {
  // The folder is created first so it can be opened before any export has run.
  const std::string dir = Ldtk_Doc_ExternalDir(doc());
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  return System_Open(&GlobalEditor, dir);
}

void project_move_command(size_t index, int step1) {
  LdtkJson* list = LdtkJson_Get(root(), "customCommands");
  if (!list || list->kind != LdtkJson_Kind::Array) return;
  // -1 wraps around in unsigned arithmetic: index 3 gives 2, while index 0 gives the largest
  // size_t, which the bounds check rejects.
  const size_t other = index + size_t(int64_t(step1));
  if (index >= list->items.size() || other >= list->items.size()) return;
  step("Move Custom Command");
  std::swap(list->items[index], list->items[other]);
  Ldtk_Doc_Mark(doc());
}

void project_remove_command(size_t index) {
  LdtkJson* list = LdtkJson_Get(root(), "customCommands");
  // Out-of-range indexes or a missing list do nothing and make no undo step.
  if (!list || list->kind != LdtkJson_Kind::Array || index >= list->items.size()) return;
  step("Remove Custom Command");
  list->items.erase(list->items.begin() + (ptrdiff_t)index);
  Ldtk_Doc_Mark(doc());
}

void project_set_pivot(double x, double y) {
  step("Default Pivot");
  // Writes only a value that differs from the stored number, or replaces a missing or non-number
  // value.
  auto set = [](std::string_view key, double value) {
    const LdtkJson* now = LdtkJson_Get(root(), key);
    if (!now || now->kind != LdtkJson_Kind::Number || now->number != value)
      LdtkJson_SetFloat(root(), key, value, &doc()->allocator);
  };
  set("defaultPivotX", x);
  set("defaultPivotY", y);
  Ldtk_Doc_Mark(doc());
}

// Also clears descDoc, so the description is read again from the next document shown.
void LevelProject_Shutdown() { lpp = LevelProject_State{}; }

void LevelProject_Page() {
  if (!doc()) return;
  const float height = ImGui::GetContentRegionAvail().y;
  // The settings take a fixed 460-pixel column at full height; the project's fields panel fills
  // the rest.
  ImGui::BeginChild("##project_props", ImVec2(460, height));
  UI_PanelTitle("\uF013", "Project", project_file_name(doc()->path), 400);
  ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - 26, 0.0f));
  if (UI_HeaderButton(ICON_HELP, "defs.project.help")) LevelRef_Open(&GlobalEditor, "tab.project");
  level_tip("The Project tab in the reference", "tab.project");
  if (UI_SectionHeader("File", true)) file_section();
  if (UI_SectionHeader("Exports", false)) exports_section();
  if (UI_SectionHeader("Custom commands", false)) commands_section();
  if (UI_SectionHeader("Names", true)) names_section();
  if (UI_SectionHeader("Defaults", true)) defaults_section();
  if (UI_SectionHeader("Advanced", false)) advanced_section();
  if (UI_SectionHeader("Description", false)) description_section();
  ImGui::EndChild();
  ImGui::SameLine(0, 8);
  ImGui::BeginChild("##project_fields", ImVec2(0, height));
  LevelDefs_FieldsPanel(-1);
  ImGui::EndChild();
  // Drawn on every frame so the modal can stay open across frames; it shows only after
  // names_section requested it.
  style_dialog();
}
