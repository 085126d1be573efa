/*
 * Draws the Enums tab of the level definitions. It shows a list of local enums grouped by their
 * first tag and of external enums grouped by source file, the selected enum's form, and the
 * dialogs for deleting used enums or values and for syncing a changed file. All of it works on
 * GlobalLevel.doc and keeps its UI state in the global le: selection, clipboard, new-value text,
 * the cached source list and pending dialog requests. Edits make an undo checkpoint before calling
 * the document's enum functions. Imports and syncs go through LevelEnums_Sync, which applies a
 * file's diff at once or hands it to the sync dialog when used values would disappear.
 */
#include "editor/level_defs/level_defs_enums.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <filesystem>

#include "editor/drive/test_drive.h"
#include "editor/level/level_topics.h"
#include "editor/level/level_levels_panel.h"
#include "editor/level_defs/level_defs.h"
#include "editor/level_defs/level_defs_widgets.h"
#include "editor/settings/project_files.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_field_values.h"

namespace fs = std::filesystem;

// Shared by every function here: the list and form write selectedUid, the delete paths set the
// dialog requests and enumUid, and LevelEnums_Sync fills syncPath and syncChoices for the sync
// dialog.
Level_Enums_State le;

namespace {

constexpr const char* ENUMS_TOPIC = "tab.enums";
constexpr const char* EXTERNAL = "enums.external";
constexpr const char* ICON_LIST = "\uF03A";

struct Enum_Kind {
  const char* label;
  const char* extension;
  const char* tip;
};
// One import submenu per entry, in this order; the extension filters the project files offered,
// and the tip is shown on hover.
constexpr Enum_Kind ENUM_KINDS[] = {
    {"Text file", ".txt", "One enum per line: Name: A, B, C"},
    {"JSON", ".json", "{\"Name\": [\"A\", \"B\"]} or {\"Name\": \"A, B\"}"},
    {"Haxe source", ".hx", "Simple enums (no parameters) of a .hx file"},
    {"CastleDB", ".cdb", "Sheets with a unique identifier column (colours too)"},
};

// Passes the text through "%s" so any percent sign in a file name or note is printed as it is.
void log(Editor_LogLevel level, const std::string& text) { Editor_Log(&GlobalEditor, level, "%s", text.c_str()); }

// Keeps the part after the last '/', so "data/enums/items.txt" gives "items.txt" and "items.txt"
// stays as it is; an empty path gives ".". Backslashes are not treated as separators.
std::string enums_file_name(std::string_view path) {
  if (path.empty()) return ".";
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Caches the document's external enum sources, keyed by the document pointer and its change
// counter. The list is rebuilt only when either differs. Setting le.sourcesChanges to -1 elsewhere
// makes the next call rebuild it.
const std::vector<Ldtk_EnumSource>& sources(const Ldtk_Doc* doc) {
  if (le.sourcesDoc != doc || le.sourcesChanges != doc->changes) {
    le.sources = Ldtk_Doc_ExternalEnumSources(doc);
    le.sourcesDoc = doc;
    le.sourcesChanges = doc->changes;
  }
  return le.sources;
}

// A 26-pixel icon button for the form's title row, with its tooltip linked to a reference topic
// (the enums topic by default).
bool title_button(const char* icon, const char* id, const char* tip, const char* topic = ENUMS_TOPIC) {
  const bool clicked = UI_IconButton(icon, id, "", 26);
  level_tip(tip, topic);
  return clicked;
}

// True for a field definition of Enum kind whose enum uid is the given one; delete_enum uses it to
// find level and entity fields of an enum.
bool field_of_enum(const LdtkJson* def, int64_t uid) {
  return Ldtk_FieldKindOf(def) == Ldtk_FieldKind::Enum && Ldtk_FieldEnumUid(def) == uid;
}

// Applies a diff under one undo step, kept only when the project changed.
bool apply_with_step(Ldtk_Doc* doc, const Ldtk_EnumDiff& diff, std::string_view label) {
  // The checkpoint comes first so the undo step holds the state from before the sync. When nothing
  // changed, that step is freed and dropped again, so a no-op sync leaves no entry on the undo
  // stack.
  Ldtk_Doc_Checkpoint(doc, -1, label);
  const bool changed = Ldtk_Doc_ApplyEnumSync(doc, diff);
  if (!changed && !doc->undo.empty()) {
    ldtk_undo_free(doc, &doc->undo.back());
    doc->undo.pop_back();
  }
  // A sync can change a source's checksum or its changed flag, so the cached list is marked stale.
  le.sourcesChanges = -1;
  return changed;
}

// A modal that lets the user settle each used value a file no longer has. The dialog recomputes
// the diff itself from le.syncPath on the frame it is requested. If the file can no longer be
// read, the request is dropped and the dialog does not open.
void sync_dialog(Ldtk_Doc* doc) {
  const bool opening = le.syncRequest;
  if (opening && !Ldtk_Doc_ExternalEnumDiff(doc, le.syncPath, &le.syncDiff)) le.syncRequest = false;
  defs_dialog_request(&le.syncRequest, "Sync Enums###LevelEnumSync");
  if (!defs_dialog_begin("Sync Enums###LevelEnumSync")) return;
  UI_DimText(Text_Format("%s changed. These values are used but", enums_file_name(le.syncPath).c_str()));
  UI_DimText("aren't in the file any more: remove them, or rename them");
  UI_DimText("to a new value (the fields keep their choice).");
  Ldtk_EnumDiff& diff = le.syncDiff;
  if (UI_BeginProps("##sync_t")) {
    // Only removals of values that fields still use are listed; unused removals and additions are
    // applied as they are.
    for (const Ldtk_EnumChange& change : diff.changes) {
      if (change.action != Ldtk_EnumChangeAction::Remove || !change.used) continue;
      // An empty value marks the removal of a whole enum. It can't be renamed, so it is only
      // reported.
      if (change.value.empty()) {
        UI_PropLabel(Text_Format("enum %s", change.enumName.c_str()));
        UI_DimText("removed (with its fields)");
        continue;
      }
      const std::string key = change.enumName + "." + change.value;
      UI_PropLabel(key);
      // items and targets run in parallel: index 0 is "Remove it" with an empty target, and each
      // added value of the same enum follows. For example, if the file replaced Red with Crimson
      // in Colour, the row "Colour.Red" offers Remove it and Rename to Crimson.
      std::vector<std::string> items{"Remove it"};
      std::vector<std::string> targets{""};
      int current = 0;
      for (const Ldtk_EnumChange& add : diff.changes)
        if (add.action == Ldtk_EnumChangeAction::Add && add.enumName == change.enumName && !add.value.empty()) {
          items.push_back("Rename to " + add.value);
          targets.push_back(add.value);
          // operator[] adds an empty choice for a key not seen before, and an empty choice reads
          // as Remove, so new rows default to the first item.
          if (le.syncChoices[key] == add.value) current = int(targets.size()) - 1;
        }
      bool picked = false;
      const int chosen = UI_Combo("sync.choice:" + key, current, items, false, &picked);
      if (picked) le.syncChoices[key] = targets[size_t(chosen)];
      level_tip("What the fields using it get", EXTERNAL);
    }
    ImGui::EndTable();
  }
  if (UI_PrimaryButton("Sync", "sync.ok")) {
    // The choices are applied to a copy, so le.syncDiff still matches the file if the dialog is
    // opened again. A Remove whose key has a non-empty choice becomes a Rename, so "Colour.Red"
    // chosen as "Crimson" gets renameTo "Crimson". Whole-enum removals are skipped by their empty
    // value.
    Ldtk_EnumDiff applied = diff;
    for (Ldtk_EnumChange& change : applied.changes) {
      if (change.action != Ldtk_EnumChangeAction::Remove || change.value.empty()) continue;
      const auto choice = le.syncChoices.find(change.enumName + "." + change.value);
      if (choice == le.syncChoices.end() || choice->second.empty()) continue;
      change.action = Ldtk_EnumChangeAction::Rename;
      change.renameTo = choice->second;
    }
    apply_with_step(doc, applied, "Sync Enums");
    log(Editor_LogLevel::Info, Text_Format("%s: enums updated", enums_file_name(le.syncPath).c_str()));
    ImGui::CloseCurrentPopup();
  }
  level_tip("Apply the file's enums with these choices", EXTERNAL);
  ImGui::SameLine();
  const bool cancel = UI_Button("Cancel", "sync.cancel");
  level_tip("Close without changing anything", ENUMS_TOPIC);
  // Escape also closes the dialog; the choices stay in le.syncChoices until the next
  // LevelEnums_Sync clears them.
  if (cancel || ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Draws the three confirmation dialogs every frame. Each opens only when its request flag is set
// by delete_enum, delete_value or LevelEnums_Sync.
void enum_dialogs(Ldtk_Doc* doc) {
  defs_dialog_request(&le.deleteRequest, "Delete Enum###LevelDeleteEnum");
  if (defs_dialog_begin("Delete Enum###LevelDeleteEnum")) {
    UI_DimText("Fields use this enum: they are deleted with it, with");
    UI_DimText("their values in every level (undo brings them back).");
    // A result of 1 is the confirm button. The enum removed is the one delete_enum stored in
    // le.enumUid.
    if (defs_dialog_buttons("Delete", "deleteenum.ok", "deleteenum.cancel", ENUMS_TOPIC) == 1) {
      Ldtk_Doc_Checkpoint(doc, -1, "Delete Enum");
      Ldtk_Doc_RemoveEnum(doc, le.enumUid);
    }
    ImGui::EndPopup();
  }
  defs_dialog_request(&le.removeValueRequest, "Remove Value###LevelRemoveEnumValue");
  if (defs_dialog_begin("Remove Value###LevelRemoveEnumValue")) {
    UI_DimText(Text_Format("Fields use %s: they become empty there.", le.removeValueName.c_str()));
    if (defs_dialog_buttons("Remove", "removeenumvalue.ok", "removeenumvalue.cancel", ENUMS_TOPIC) == 1) {
      Ldtk_Doc_Checkpoint(doc, -1, "Remove Enum Value");
      // The value name is taken from le.removeValueName, which delete_value stored together with
      // le.enumUid when it asked.
      const std::string id = le.removeValueName;
      Ldtk_Doc_RemoveEnumValue(doc, le.enumUid, id);
    }
    ImGui::EndPopup();
  }
  sync_dialog(doc);
}

// Each kind is a submenu listing the project's files with its extension. Picking one converts the
// path with defs_doc_rel and runs a non-quiet LevelEnums_Sync, which imports the file the first
// time and syncs it later.
void import_popup() {
  if (!ImGui::BeginPopup("##enumimport")) return;
  for (const Enum_Kind& kind : ENUM_KINDS) {
    const bool open = ImGui::BeginMenu(Text_Format("%s (%s)", kind.label, kind.extension).c_str());
    Drive_Item(Text_Format("ctx:%s", kind.label));
    if (ImGui::IsItemHovered()) UI_Tooltip(kind.tip);
    if (!open) continue;
    const std::vector<std::string_view> files = Editor_ListProjectFiles(&GlobalEditor, "", {kind.extension});
    if (files.empty()) UI_DimText(Text_Format("No %s file in the project", kind.extension));
    for (std::string_view file : files) {
      const std::string path(file);
      const bool chosen = ImGui::MenuItem(path.c_str());
      Drive_Item("import:" + path);
      if (chosen) LevelEnums_Sync(defs_doc_rel(path), false);
    }
    ImGui::EndMenu();
  }
  ImGui::EndPopup();
}

// The list column; false when it stopped early (the list changed).
bool enum_list(Ldtk_Doc* doc) {
  // The list lives in a child region. Every early return below ends that child itself, because
  // defs_list_end is not reached then.
  defs_list_begin("##enum_list", 230);
  if (defs_add_button("Add enum", "defs.enum.add", "A new enum (a list of named values for Enum fields)", ENUMS_TOPIC)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Add Enum");
    // The new enum becomes the selection, so the form shows it in the same frame.
    le.selectedUid = Ldtk_Doc_AddEnum(doc);
  }
  ImGui::SameLine();
  if (UI_Button(Text_Format("%s  Import", ICON_IMPORT), "defs.enum.import")) ImGui::OpenPopup("##enumimport");
  level_tip("Enums from a file of your project (kept in sync with it)", EXTERNAL);
  import_popup();
  const std::string filter = level_filter_box("enums", "Filter enums");
  ImGui::Separator();
  // Pointers are copied out of the array first, so the loops iterate a fixed list even when a
  // row's action changes the document. A row that does this returns true, and drawing stops at
  // once.
  const std::vector<LdtkJson*> locals(LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "enums").begin(),
                                      LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "enums").end());
  // Group names start with "" for untagged enums, followed by each distinct string tag of any enum
  // in order of first appearance. Rows are placed only under their enum's first tag.
  std::vector<std::string> groups{""};
  for (const LdtkJson* e : locals)
    for (const LdtkJson* tag : LdtkJson_Arr(e, "tags"))
      if (tag && tag->kind == LdtkJson_Kind::String &&
          std::find(groups.begin(), groups.end(), tag->text) == groups.end())
        groups.emplace_back(tag->text);
  for (const std::string& group : groups) {
    // Headers appear only when some enum has a tag. They are upper-cased ASCII, so "ui" shows as
    // "UI" and "" as "UNTAGGED".
    if (groups.size() > 1) {
      std::string header = group.empty() ? "UNTAGGED" : group;
      for (char& c : header)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      UI_DimText(header);
    }
    for (LdtkJson* e : locals) {
      const std::span<LdtkJson* const> tags = LdtkJson_Arr(e, "tags");
      // A missing first tag, or a null entry there, puts the enum in the untagged group.
      const std::string first = tags.empty() || !tags[0] ? "" : std::string(tags[0]->text);
      if (first != group || !level_filter_match(filter, ldtk_text(e, "identifier"))) continue;
      if (enum_row(e, false)) {
        ImGui::EndChild();
        return false;
      }
    }
  }
  // External enums are drawn per source file, in the order of the cached sources, each with its
  // sync and remove buttons, a coloured file name and then its enums.
  const std::vector<Ldtk_EnumSource> files = sources(doc);
  const std::vector<LdtkJson*> externals(LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "externalEnums").begin(),
                                         LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "externalEnums").end());
  for (const Ldtk_EnumSource& source : files) {
    const std::string name = enums_file_name(source.path);
    ImGui::Dummy(ImVec2(0, 4));
    if (UI_IconButton(ICON_ROTATE, "defs.enum.sync:" + name, "", 22, source.changed)) LevelEnums_Sync(source.path, false);
    level_tip("Reload and sync its enums", EXTERNAL);
    ImGui::SameLine(0, 2);
    if (UI_IconButton(DEFS_ICON_TRASH, "defs.enum.removesource:" + name, "", 22)) {
      Ldtk_Doc_Checkpoint(doc, -1, "Remove External Enums");
      // Removing a source deletes every enum of that file and the fields using them. The enums
      // array just copied is then out of date, so the list stops here.
      Ldtk_Doc_RemoveExternalEnumSource(doc, source.path);
      ImGui::EndChild();
      return false;
    }
    level_tip("Remove this file's enums (and the fields using them)", EXTERNAL);
    ImGui::SameLine(0, 6);
    ImGui::AlignTextToFramePadding();
    // Missing takes precedence over changed: a missing file shows in the danger colour with
    // "(missing)", a changed one in the warning colour, and others dim.
    const ImVec4 colour = source.missing ? UI_DANGER : source.changed ? UI_WARNING : UI_TEXT_DIM;
    ImGui::TextColored(colour, "%s  %s%s", DEFS_ICON_FILE, name.c_str(),
                       source.missing ? " (missing)" : source.changed ? " (changed)" : "");
    level_tip(source.path + (source.missing   ? ": the file isn't there"
                             : source.changed ? ": changed since the last sync - sync it"
                                              : ""),
              EXTERNAL);
    // An enum belongs to this file when its externalRelPath matches the source path exactly and
    // its identifier passes the filter.
    for (LdtkJson* e : externals) {
      if (ldtk_text(e, "externalRelPath") != source.path || !level_filter_match(filter, ldtk_text(e, "identifier")))
        continue;
      if (enum_row(e, true)) {
        ImGui::EndChild();
        return false;
      }
    }
  }
  if (defs_list_end("##enumlistctx")) {
    // The list's context menu pastes after uid -1, which is the end of the list. A result above
    // zero is the new enum's uid and becomes the selection.
    if (ctx_item(DEFS_ICON_PASTE, "Paste enum", "Paste the copied enum at the end", !le.clipboard.empty())) {
      Ldtk_Doc_Checkpoint(doc, -1, "Paste Enum");
      const int64_t made = Ldtk_Doc_PasteEnum(doc, le.clipboard, -1);
      if (made > 0) le.selectedUid = made;
    }
    ImGui::EndPopup();
    ImGui::EndChild();
  }
  return true;
}

}  // namespace

// Reads the file, reports notes and failures to the console, and then takes one of three paths. If
// a used value would be removed, the choice goes to the dialog. If there are any changes, they are
// applied as one Import or Sync step. Otherwise an apply still runs to store the checksum, order
// and colours. quiet only silences the "already up to date" message.
void LevelEnums_Sync(std::string_view path, bool quiet) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  if (!doc) return;
  const std::string p(path);
  Ldtk_EnumDiff diff;
  le.sourcesChanges = -1;
  // Failing to read a file, a conflict with an enum the project already has, and a file with no
  // enums each stop here, before any change to the document.
  if (!Ldtk_Doc_ExternalEnumDiff(doc, p, &diff)) {
    log(Editor_LogLevel::Error, Text_Format("Could not read %s (missing or empty)", p.c_str()));
    return;
  }
  for (const std::string& note : diff.notes) log(Editor_LogLevel::Warn, note);
  if (!diff.conflict.empty()) {
    log(Editor_LogLevel::Error, Text_Format("Import failed: %s has the enum %s, which this project already has",
                                            p.c_str(), diff.conflict.c_str()));
    return;
  }
  if (diff.enums.empty()) {
    log(Editor_LogLevel::Warn, Text_Format("No enum found in %s", p.c_str()));
    return;
  }
  const bool asks = std::any_of(diff.changes.begin(), diff.changes.end(), [](const Ldtk_EnumChange& c) {
    return c.action == Ldtk_EnumChangeAction::Remove && c.used;
  });
  // The dialog computes its own diff from syncPath, so only the path is kept. The previous choices
  // are cleared so old keys don't carry over.
  if (asks) {
    le.syncPath = p;
    le.syncChoices.clear();
    le.syncRequest = true;
    return;
  }
  const std::string name = enums_file_name(p);
  if (!diff.changes.empty()) {
    apply_with_step(doc, diff, diff.isNew ? "Import Enums" : "Sync Enums");
    log(Editor_LogLevel::Info,
        Text_Format("%s: enums %s", name.c_str(), diff.isNew ? "imported" : "updated"));
    // After a first import, the first external enum from this path is selected so the user sees
    // what arrived.
    if (diff.isNew)
      for (const LdtkJson* e : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "externalEnums"))
        if (ldtk_text(e, "externalRelPath") == p) {
          le.selectedUid = ldtk_int(e, "uid", 0);
          break;
        }
    return;
  }
  // Nothing to add or remove: the checksum is stored all the same, and the
  // values' order and colours follow the file; those, when they change
  // anything, make an undo step.
  apply_with_step(doc, diff, "Sync Enums");
  if (!quiet) log(Editor_LogLevel::Info, Text_Format("%s: enums already up to date", name.c_str()));
}

// Tells whether a path, relative to the document's folder, resolves inside the project folder. The
// project folder is the editor's projectDir, or the document's folder when that is empty. For
// example, with the document in /p/levels and projectDir /p, "../enums.txt" becomes "enums.txt"
// (inside), while "../../x.txt" becomes "../x.txt" (outside).
bool LevelEnums_SourceInProject(std::string_view path) {
  const Ldtk_Doc* doc = GlobalLevel.doc;
  if (!doc) return false;
  const std::string root = GlobalEditor.projectDir.empty() ? std::string(doc->dir) : GlobalEditor.projectDir;
  std::error_code error;
  const fs::path base = fs::weakly_canonical(fs::path(root), error);
  const fs::path file = fs::weakly_canonical(fs::path(std::string(doc->dir)) / std::string(path), error);
  const fs::path inside = file.lexically_relative(base);
  // lexically_relative gives an empty path when the two share no common root, so that case also
  // counts as outside.
  return !error && !inside.empty() && *inside.begin() != "..";
}

void LevelEnums_QuietSync(std::string_view path, bool quiet) {
  // A quiet sync (at open, or a watched file) reads only files inside the
  // project; the others wait for their sync button.
  if (quiet && !LevelEnums_SourceInProject(path)) return;
  LevelEnums_Sync(path, quiet);
}

// Asks the document for fresh sources instead of the cache. Each missing file is warned about, and
// each changed file gets a quiet sync, which skips files outside the project.
void LevelEnums_SyncChanged() {
  Ldtk_Doc* doc = GlobalLevel.doc;
  if (!doc) return;
  for (const Ldtk_EnumSource& source : Ldtk_Doc_ExternalEnumSources(doc)) {
    if (source.missing) {
      log(Editor_LogLevel::Warn, Text_Format("External enum file not found: %s", source.path.c_str()));
      continue;
    }
    if (source.changed) LevelEnums_QuietSync(source.path, true);
  }
}

// An enum counts as used when the document reports it, or when any level field or entity field
// definition is an Enum field of it. A used enum is deleted only after the dialog confirms; an
// unused one is deleted at once with its own undo step.
void delete_enum(int64_t uid) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  bool used = Ldtk_Doc_EnumUsed(doc, uid);
  const LdtkJson* defsObj = LdtkJson_Get(doc->root, "defs");
  for (const LdtkJson* f : LdtkJson_Arr(defsObj, "levelFields")) used |= field_of_enum(f, uid);
  for (const LdtkJson* e : LdtkJson_Arr(defsObj, "entities"))
    for (const LdtkJson* f : LdtkJson_Arr(e, "fieldDefs")) used |= field_of_enum(f, uid);
  if (used) {
    le.deleteRequest = true;
    le.enumUid = uid;
    return;
  }
  Ldtk_Doc_Checkpoint(doc, -1, "Delete Enum");
  Ldtk_Doc_RemoveEnum(doc, uid);
}

// Asks before removing a value that fields use, and removes an unused one at once. The dialog
// reads the uid and a copy of the name from le, because the view may not outlive this call.
void delete_value(int64_t uid, std::string_view id) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  if (Ldtk_Doc_EnumValueUsed(doc, uid, id)) {
    le.removeValueRequest = true;
    le.enumUid = uid;
    le.removeValueName = std::string(id.substr(0, 63));
    return;
  }
  Ldtk_Doc_Checkpoint(doc, -1, "Remove Enum Value");
  const std::string copy(id);
  Ldtk_Doc_RemoveEnumValue(doc, uid, copy);
}

// Draws one enum row and its right-click menu. It returns true when the menu changed the enum
// list, so the caller stops iterating its now stale pointers. External rows are indented by three
// spaces, and their menu offers only sync, remove source and help.
bool enum_row(LdtkJson* e, bool external) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  const int64_t uid = ldtk_int(e, "uid", 0);
  const std::string id(ldtk_text(e, "identifier"));
  const int count = int(LdtkJson_Arr(e, "values").size());
  if (defs_row(Text_Format("%s%s (%d)", external ? "   " : "", id.c_str(), count), "en", uid, uid == le.selectedUid,
               22, "defs.enum:" + id, Text_Format("%s: %d values. Right-click for more.", id.c_str(), count), ENUMS_TOPIC))
    le.selectedUid = uid;
  // The popup id includes the uid, so each row has its own context menu.
  if (!ImGui::BeginPopupContextItem(Text_Format("##enctx%lld", static_cast<long long>(uid)).c_str())) return false;
  bool changed = false;
  if (external) {
    const std::string path(ldtk_text(e, "externalRelPath"));
    // A sync only asks or applies through LevelEnums_Sync and is not reported as a change, so the
    // list keeps drawing.
    if (ctx_item(ICON_ROTATE, "Sync file", "Reload its file and sync", true)) LevelEnums_Sync(path, false);
    if (ctx_item(DEFS_ICON_TRASH, "Remove source", "Remove every enum of its file (and the fields using them)", true)) {
      Ldtk_Doc_Checkpoint(doc, -1, "Remove External Enums");
      Ldtk_Doc_RemoveExternalEnumSource(doc, path);
      changed = true;
    }
    ImGui::Separator();
    if (ctx_item(DEFS_ICON_HELP, "Help", "Enums in the reference", true)) defs_ref_open(EXTERNAL);
  } else {
    if (ctx_item(DEFS_ICON_COPY, "Copy", "Copy the enum", true))
      le.clipboard = LdtkJson_ToString(e, LdtkJson_Style::Minified);
    // From Cut on, the else chain stops drawing the rest of the menu once an item acts, since the
    // enum may be gone or moved. Copy does not stop the menu, as it only fills the clipboard.
    if (ctx_item(DEFS_ICON_CUT, "Cut", "Copy it, then delete it", true)) {
      le.clipboard = LdtkJson_ToString(e, LdtkJson_Style::Minified);
      // Cut deletes only after the clipboard is filled. If the enum is used, delete_enum opens the
      // dialog instead, and the copy is kept either way.
      delete_enum(uid);
      changed = true;
    } else if (ctx_item(DEFS_ICON_PASTE, "Paste after", "Paste the copied enum after this one",
                        !le.clipboard.empty())) {
      Ldtk_Doc_Checkpoint(doc, -1, "Paste Enum");
      const int64_t made = Ldtk_Doc_PasteEnum(doc, le.clipboard, uid);
      if (made > 0) le.selectedUid = made;
      changed = true;
    } else if (ctx_item(DEFS_ICON_CLONE, "Duplicate", "A copy after it", true)) {
      Ldtk_Doc_Checkpoint(doc, -1, "Duplicate Enum");
      // Duplicate pastes a minified copy of this enum right after it, without touching the
      // clipboard.
      const int64_t made = Ldtk_Doc_PasteEnum(doc, LdtkJson_ToString(e, LdtkJson_Style::Minified), uid);
      if (made > 0) le.selectedUid = made;
      changed = true;
    } else {
      ImGui::Separator();
      if (ctx_item(DEFS_ICON_UP, "Move up", "Earlier in the list", true)) {
        Ldtk_Doc_Checkpoint(doc, -1, "Move Enum");
        Ldtk_Doc_MoveEnum(doc, uid, -1);
        changed = true;
      } else if (ctx_item(DEFS_ICON_DOWN, "Move down", "Later in the list", true)) {
        Ldtk_Doc_Checkpoint(doc, -1, "Move Enum");
        Ldtk_Doc_MoveEnum(doc, uid, 1);
        changed = true;
      } else {
        ImGui::Separator();
        if (ctx_item(DEFS_ICON_TRASH, "Delete", "Delete the enum and the fields using it (asks when used)", true)) {
          delete_enum(uid);
          changed = true;
        } else {
          ImGui::Separator();
          if (ctx_item(DEFS_ICON_HELP, "Help", "Enums in the reference", true)) defs_ref_open(ENUMS_TOPIC);
        }
      }
    }
  }
  ImGui::EndPopup();
  return changed;
}

// Draws the selected enum's form: a title with buttons, its properties, one row per value with
// colour, icon and name, and an add box for local enums. External enums show identifier and values
// read-only. Any action that restructures the enum returns at once, because e and the copied value
// pointers may no longer be valid.
void enum_form(LdtkJson* e) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  const int64_t uid = ldtk_int(e, "uid", 0);
  const bool external = !ldtk_text(e, "externalRelPath").empty();
  UI_PanelTitle(ICON_LIST, ldtk_text(e, "identifier"), external ? "external enum" : "enum",
                ImGui::GetContentRegionAvail().x - 90);
  // Right-aligns the title buttons: three 26-pixel buttons with two 2-pixel gaps need 82 pixels,
  // and the help button alone needs 26.
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - (external ? 26 : 82));
  if (!external) {
    if (title_button(DEFS_ICON_CLONE, "defs.enum.duplicate", "Duplicate the enum")) {
      Ldtk_Doc_Checkpoint(doc, -1, "Duplicate Enum");
      const int64_t made = Ldtk_Doc_PasteEnum(doc, LdtkJson_ToString(e, LdtkJson_Style::Minified), uid);
      if (made > 0) le.selectedUid = made;
      return;
    }
    ImGui::SameLine(0, 2);
    if (title_button(DEFS_ICON_TRASH, "defs.enum.remove", "Delete the enum (and the fields using it)")) {
      delete_enum(uid);
      return;
    }
    ImGui::SameLine(0, 2);
  }
  if (title_button(DEFS_ICON_HELP, "defs.enum.help", "Enums in the reference")) defs_ref_open(external ? EXTERNAL : ENUMS_TOPIC);
  if (UI_BeginProps("##enum_t")) {
    UI_PropLabel("Identifier");
    if (external) {
      UI_DimText(ldtk_text(e, "identifier"));
      level_tip("Comes from its file", ENUMS_TOPIC);
      UI_PropLabel("Source");
      UI_DimText(ldtk_text(e, "externalRelPath"));
      level_tip("The file it comes from (relative to the project)", EXTERNAL);
    } else {
      std::string name;
      // Returns true only when the edit is applied. An empty name is ignored. Otherwise the name
      // is made unique among the enums, excluding this enum's own uid, and the types that depend
      // on the enum are refreshed.
      const bool renamed = defs_text_edit("defs.enum.name", e, "identifier", &name);
      Drive_Item("defs.enum.name");
      level_tip("Its name (Enum fields show it; Enter applies)", ENUMS_TOPIC);
      if (renamed && !name.empty()) {
        Ldtk_Doc_Checkpoint(doc, -1, "Rename Enum");
        // Checks that the uid still names an enum of the document before writing into e.
        if (Ldtk_Doc_EnumDef(doc, uid)) {
          LdtkJson_SetStr(e, "identifier", Ldtk_Doc_UniqueEnumName(doc, name, uid, &doc->allocator), &doc->allocator);
          ldtk_enum_types_changed(doc, uid);
        }
      }
    }
    UI_PropLabel("Tags");
    std::string tags = defs_join_tags(e, "tags");
    if (ImGui::InputTextWithHint("##entags", "none", &tags, ImGuiInputTextFlags_EnterReturnsTrue)) {
      Ldtk_Doc_Checkpoint(doc, -1, "Enum Tags");
      // The views point into pieces, which must stay alive until Ldtk_Doc_SetEnumTags returns.
      const std::vector<std::string> pieces = defs_split_list(tags);
      const std::vector<std::string_view> views(pieces.begin(), pieces.end());
      Ldtk_Doc_SetEnumTags(doc, uid, views);
    }
    Drive_Item("defs.enum.tags");
    level_tip("Comma-separated: the list groups enums by their first tag", ENUMS_TOPIC);
    UI_PropLabel("Icons from");
    // Item 0 is "No icons", and item i + 1 is tileset i. A pick maps back to that tileset's uid,
    // or to -1 for item 0.
    std::vector<std::string> items{"No icons"};
    int current = 0;
    for (size_t i = 0; i < doc->tilesets.size(); ++i) {
      items.emplace_back(doc->tilesets[i].identifier);
      if (doc->tilesets[i].uid == ldtk_int(e, "iconTilesetUid", -1)) current = int(i) + 1;
    }
    bool picked = false;
    const int chosen = UI_Combo("defs.enum.icons", current, items, false, &picked);
    level_tip("A tileset to pick each value's icon from (the icons are cleared when it changes)", ENUMS_TOPIC);
    if (picked) {
      Ldtk_Doc_Checkpoint(doc, -1, "Enum Icons");
      Ldtk_Doc_SetEnumIconTileset(doc, uid, chosen > 0 ? doc->tilesets[size_t(chosen - 1)].uid : -1);
    }
    ImGui::EndTable();
  }
  UI_SectionHeader("Values", true);
  const int64_t iconTs = ldtk_int(e, "iconTilesetUid", -1);
  // The value pointers are copied so a rename, move or removal can't invalidate the loop; the loop
  // returns right after any of them.
  const std::vector<LdtkJson*> values(LdtkJson_Arr(e, "values").begin(), LdtkJson_Arr(e, "values").end());
  for (size_t i = 0; i < values.size(); ++i) {
    LdtkJson* value = values[i];
    const std::string id(ldtk_text(value, "id"));
    ImGui::PushID(int(i));
    const int64_t c = ldtk_int(value, "color", 0);
    // Colours are stored as 0xRRGGBB. For example, 0xFF8000 gives (1.0, 0.502, 0.0), and the
    // channel lambda turns 0.502 back into 128 by rounding.
    float rgb[3] = {float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f, float(c & 255) / 255.0f};
    if (ImGui::ColorEdit3("##vc", rgb, ImGuiColorEditFlags_NoInputs)) {
      // The colour is written on every change while the picker is held. The drag step starts it,
      // and defs_drag_end closes it when the picker is deactivated.
      defs_drag_step(doc, value, "Enum Value Colour");
      auto channel = [](float v) { return int64_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
      Ldtk_Doc_SetEnumValueColor(doc, uid, id, (channel(rgb[0]) << 16) | (channel(rgb[1]) << 8) | channel(rgb[2]));
    }
    if (ImGui::IsItemDeactivated()) defs_drag_end(doc, value);
    Drive_Item("defs.enum.value.color:" + id);
    level_tip("The value's colour (the canvas uses it for smart colours)", ENUMS_TOPIC);
    if (iconTs >= 0) {
      ImGui::SameLine();
      const LdtkJson* rect = LdtkJson_Get(value, "tileRect");
      const Ldtk_TilesetCache* ts = Ldtk_Doc_Tileset(doc, iconTs);
      const Defs_Texture tex = ts ? defs_texture(iconTs) : Defs_Texture{};
      bool open = false;
      // A stored rectangle is shown as a 20-pixel image of that texture region. UVs are pixel
      // positions over the texture size, so x 32, w 16 on a 256-wide sheet spans u 0.125 to
      // 0.1875. Without a rectangle or a loaded texture, a plain image icon is shown.
      if (rect && rect->kind == LdtkJson_Kind::Object && tex.id != 0) {
        const float x = float(ldtk_num(rect, "x", 0)), y = float(ldtk_num(rect, "y", 0));
        const float w = float(ldtk_num(rect, "w", 0)), h = float(ldtk_num(rect, "h", 0));
        open = ImGui::ImageButton("##vicon", ImTextureRef(ImTextureID(tex.id)), ImVec2(20, 20),
                                  ImVec2(x / float(tex.width), y / float(tex.height)),
                                  ImVec2((x + w) / float(tex.width), (y + h) / float(tex.height)));
      } else {
        open = UI_IconButton(ICON_IMAGE, "defs.enum.icon:" + id, "", 26);
      }
      level_tip("Its icon: click to pick a tile", ENUMS_TOPIC);
      if (open) ImGui::OpenPopup("##vtile");
      // The popup id is scoped by PushID(i), so each value opens its own tile picker.
      if (ImGui::BeginPopup("##vtile")) {
        int64_t tile = 0;
        if (tile_pick_popup("##vtile", iconTs, &tile) && ts) {
          // The picked tile index becomes a one-by-one tile rectangle, using the tileset's
          // columns, grid size, padding and spacing.
          const Defs_TileRect r = defs_tile_rect(tile, ts->cWid, ts->tileGridSize, ts->padding, ts->spacing, 1, 1);
          Ldtk_Doc_Checkpoint(doc, -1, "Enum Value Icon");
          Ldtk_Doc_SetEnumValueTile(doc, uid, id, iconTs, r.x, r.y, r.w, r.h);
        }
        ImGui::EndPopup();
      }
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(200);
    bool stop = false;
    if (external) {
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(id.c_str());
      level_tip("Comes from the file", ENUMS_TOPIC);
    } else {
      std::string name;
      const std::string nameId = "defs.enum.value.name:" + id;
      // A rename goes through the document, so field values using the old id follow it. The loop
      // then stops because the value list changed.
      const bool renamed = defs_text_edit(nameId, value, "id", &name);
      Drive_Item(nameId);
      level_tip("Rename it (field values using it follow; Enter applies). Right-click for more.", ENUMS_TOPIC);
      if (renamed && !name.empty()) {
        Ldtk_Doc_Checkpoint(doc, -1, "Rename Enum Value");
        Ldtk_Doc_RenameEnumValue(doc, uid, id, name);
        stop = true;
      }
    }
    // Move up is disabled on the first value and Move down on the last. Clear icon resets the tile
    // to tileset -1 and a zero rectangle, and the menu stays open for the rest.
    if (!stop && ImGui::BeginPopupContextItem("##valctx")) {
      if (ctx_item(DEFS_ICON_UP, "Move up", "Earlier in the list", i > 0)) {
        Ldtk_Doc_Checkpoint(doc, -1, "Move Enum Value");
        Ldtk_Doc_MoveEnumValue(doc, uid, id, -1);
        stop = true;
      } else if (ctx_item(DEFS_ICON_DOWN, "Move down", "Later in the list", i + 1 < values.size())) {
        Ldtk_Doc_Checkpoint(doc, -1, "Move Enum Value");
        Ldtk_Doc_MoveEnumValue(doc, uid, id, 1);
        stop = true;
      } else if (ctx_item(ICON_ERASER, "Clear icon", "No icon", true)) {
        Ldtk_Doc_Checkpoint(doc, -1, "Enum Value Icon");
        Ldtk_Doc_SetEnumValueTile(doc, uid, id, -1, 0, 0, 0, 0);
      }
      // External values can't be removed one by one, so their menu and row have no Remove.
      if (!stop && !external) {
        ImGui::Separator();
        if (ctx_item(DEFS_ICON_TRASH, "Remove", "Remove the value", true)) {
          delete_value(uid, id);
          stop = true;
        }
      }
      if (!stop) {
        ImGui::Separator();
        if (ctx_item(DEFS_ICON_HELP, "Help", "Enums in the reference", true)) defs_ref_open(ENUMS_TOPIC);
      }
      ImGui::EndPopup();
    }
    if (!stop && !external) {
      ImGui::SameLine();
      if (UI_IconButton(DEFS_ICON_TRASH, "defs.enum.value.remove:" + id, "", 24)) {
        delete_value(uid, id);
        stop = true;
      }
      level_tip("Remove the value (asks when fields use it)", ENUMS_TOPIC);
    }
    ImGui::PopID();
    // PopID runs first so the ID stack stays balanced when the loop returns early.
    if (stop) return;
  }
  if (external) return;
  ImGui::SetNextItemWidth(200);
  const bool entered =
      ImGui::InputTextWithHint("##newval", "New value", &le.newValue, ImGuiInputTextFlags_EnterReturnsTrue);
  Drive_Item("defs.enum.value.name");
  level_tip("The new value's name", ENUMS_TOPIC);
  ImGui::SameLine();
  const bool add = UI_Button(Text_Format("%s  Add", DEFS_ICON_PLUS), "defs.enum.value.add");
  level_tip("Add the value", ENUMS_TOPIC);
  // Enter in the box or the Add button adds the value. A duplicate only logs a warning, and the
  // box is cleared in both cases.
  if ((entered || add) && !le.newValue.empty()) {
    Ldtk_Doc_Checkpoint(doc, -1, "Add Enum Value");
    if (!Ldtk_Doc_AddEnumValue(doc, uid, le.newValue))
      log(Editor_LogLevel::Warn, "This enum already has that value");
    le.newValue.clear();
  }
}

// The properties pane is drawn only when the list ran to its end, so the form never sees a list
// changed in this frame. The dialogs are drawn every frame so a request set anywhere can open.
void LevelDefs_EnumsPage() {
  Ldtk_Doc* doc = GlobalLevel.doc;
  if (enum_list(doc)) {
    defs_props_begin("##enum_props");
    if (LdtkJson* e = Ldtk_Doc_EnumDef(doc, le.selectedUid))
      enum_form(e);
    else
      UI_DimText("Pick an enum, add one, or import some from a file.");
    defs_props_end();
  }
  enum_dialogs(doc);
}
