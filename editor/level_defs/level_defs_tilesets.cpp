/*
 * Draws the Tilesets tab of the level definitions: a grouped, filterable list of tilesets with
 * context menus and a clipboard, the selected tileset's form, a clickable view of its image for
 * tile tags and custom data, and two confirmation dialogs. State that must outlive a frame lives
 * in `lt`: the selection, the clipboard, the picked tile, the paint tag and the dialog requests.
 * Each edit takes an undo checkpoint with Ldtk_Doc_Checkpoint before the Ldtk_Doc call that
 * changes the document, and most handlers return right after it, so the rest of the frame never
 * draws from values read before the change. Deleting a used tileset and changing the tag enum of a
 * tagged tileset only set request fields in `lt`, which tileset_dialogs turns into modal dialogs
 * on the frame's pass.
 */
#include "editor/level_defs/level_defs_tilesets.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <raylib.h>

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
#include "engine/ldtk/ldtk_tile_anim.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_tilesets.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_tiles.h"
#include "lib/text/paths.h"

// The tab's state for the editor's lifetime, shared by the list, the form, the tile editor and the
// dialogs.
Level_Tilesets_State lt;

namespace {

constexpr const char* TILESETS_TOPIC = "tab.tilesets";
constexpr const char* IMAGE = "tileset.image";
constexpr const char* TAGS = "tileset.tags";
constexpr const char* ANIM = "tile.animation";
constexpr const char* ICON_GRID = "\uF00A";
constexpr const char* ICON_POINTER = "\uF25A";

// The text goes in as a "%s" argument, so a percent sign in a file name is printed as it is and
// not read as a format.
void tilesets_log(Editor_LogLevel level, const std::string& text) { Editor_Log(&GlobalEditor, level, "%s", text.c_str()); }

// Project files with one of these image extensions; both image pickers, for adding a tileset and
// for replacing its image, list from here.
std::vector<std::string_view> image_files() {
  return Editor_ListProjectFiles(&GlobalEditor, "", {".png", ".jpg", ".jpeg", ".bmp"});
}

// The tileset's image read from disk relative to the document's folder; an embedded atlas has no
// path and gets an empty Image, whose null data makes unload skip it.
Image img_for(const Ldtk_Doc* doc, const Ldtk_TilesetCache& ts) {
  if (ts.relPath.empty()) return Image{};
  return LoadImage(Path_Join(doc->dir, ts.relPath).c_str());
}

// Frees only an image that was actually read, so img_for's empty result can be passed here.
void unload(Image* image) {
  if (image->data) UnloadImage(*image);
}

// A 26-pixel icon button with its tooltip, used by the form's header for Duplicate, Delete and
// Help.
bool header_button(const char* icon, const char* id, const char* tip) {
  const bool clicked = UI_IconButton(icon, id, "", 26);
  level_tip(tip, TILESETS_TOPIC);
  return clicked;
}

// A combo of the project's images: picking one reads it, and only a successful read takes the
// checkpoint, adds the tileset and selects its new uid. A failed read is logged and the loop goes
// on with the next file.
void add_tileset(Ldtk_Doc* doc) {
  ImGui::SetNextItemWidth(-1);
  if (ImGui::BeginCombo("##add_tileset", Text_Format("%s  Add from an image...", DEFS_ICON_PLUS).c_str())) {
    const std::vector<std::string_view> files = image_files();
    if (files.empty()) UI_DimText("No image in the project");
    for (std::string_view file : files) {
      const std::string path(file);
      const bool picked = ImGui::Selectable(path.c_str());
      Drive_Item("pick:" + path);
      if (!picked) continue;
      Image image = LoadImage(Path_Join(GlobalEditor.projectDir, path).c_str());
      if (!image.data) {
        tilesets_log(Editor_LogLevel::Error, Text_Format("Could not read %s", path.c_str()));
        continue;
      }
      Ldtk_Doc_Checkpoint(doc, -1, "Add Tileset");
      lt.selected = Ldtk_Doc_AddTileset(doc, defs_doc_rel(path), image);
      UnloadImage(image);
    }
    ImGui::EndCombo();
  }
  Drive_Item("defs.tileset.add");
  level_tip("A new tileset from an image of the project (its grid: the project's default)", TILESETS_TOPIC);
}

// A row's menu; true when the list changed under it.
bool tileset_menu(Ldtk_Doc* doc, const Ldtk_TilesetCache& ts) {
  // The uid is copied out because Cut and Delete change the document, and the checkpoint and calls
  // after them need the uid.
  const int64_t uid = ts.uid;
  // Copy and Cut need an image file: they are disabled for an embedded atlas, whose relPath is
  // empty.
  const bool file = !ts.relPath.empty();
  // Serialized once here, so Copy, Cut and Duplicate all use the definition as it was before any
  // change in this menu.
  const std::string text = ts.json ? LdtkJson_ToString(ts.json, LdtkJson_Style::Minified) : std::string();
  if (ctx_item(DEFS_ICON_COPY, "Copy", "Copy the tileset definition", file)) lt.clipboard = text;
  if (ctx_item(DEFS_ICON_CUT, "Cut", "Copy it, then delete it", file)) {
    lt.clipboard = text;
    delete_tileset(uid);
    return true;
  }
  if (ctx_item(DEFS_ICON_PASTE, "Paste after", "Paste the copied tileset after this one", !lt.clipboard.empty())) {
    Ldtk_Doc_Checkpoint(doc, -1, "Paste Tileset");
    const int64_t made = Ldtk_Doc_PasteTileset(doc, lt.clipboard, uid);
    // A made uid of zero or below means nothing was pasted, and the selection stays where it was.
    if (made > 0) lt.selected = made;
    return true;
  }
  // Duplicate pastes this row's own JSON after it, so it works even when the clipboard is empty
  // and leaves the clipboard as it is.
  if (ctx_item(DEFS_ICON_CLONE, "Duplicate", "A copy (tags, custom data, saved selections) after it", true)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Duplicate Tileset");
    const int64_t made = Ldtk_Doc_PasteTileset(doc, text, uid);
    if (made > 0) lt.selected = made;
    return true;
  }
  ImGui::Separator();
  if (ctx_item(DEFS_ICON_UP, "Move up", "Earlier in the list", true)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Move Tileset");
    // The step is -1 for up and 1 for down; both return true because the list order changed.
    Ldtk_Doc_MoveTileset(doc, uid, -1);
    return true;
  }
  if (ctx_item(DEFS_ICON_DOWN, "Move down", "Later in the list", true)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Move Tileset");
    Ldtk_Doc_MoveTileset(doc, uid, 1);
    return true;
  }
  // Reload changes the tileset but not the list's rows, so the menu stays open and the function
  // still returns false.
  if (file && ctx_item(ICON_ROTATE, "Reload image", "Read the image file again (tiles are remapped if its size changed)",
                       true))
    reload_image(uid, "");
  ImGui::Separator();
  if (ctx_item(DEFS_ICON_TRASH, "Delete", "Delete the tileset (layers, entities, fields and icons using it lose it; asks first)",
               true)) {
    delete_tileset(uid);
    return true;
  }
  ImGui::Separator();
  if (ctx_item(DEFS_ICON_HELP, "Help", "Tilesets in the reference", true)) defs_ref_open(TILESETS_TOPIC);
  return false;
}

// The list column; false when it stopped early.
bool tileset_list(Ldtk_Doc* doc) {
  // The list column is 230 pixels wide; the add combo and the filter box sit above the rows.
  defs_list_begin("##tileset_list", 230);
  add_tileset(doc);
  const std::string filter = level_filter_box("tilesets", "Filter tilesets");
  ImGui::Separator();
  // The rows are a copy, so a menu action that changes doc->tilesets cannot disturb this loop.
  const std::vector<Ldtk_TilesetCache> rows(doc->tilesets.begin(), doc->tilesets.end());
  // Group "" holds the untagged tilesets and always comes first; every other distinct string tag
  // is added in order of first appearance. A tileset tagged "cave, water" still shows only under
  // CAVE, since rows are placed by their first tag alone.
  std::vector<std::string> groups{""};
  for (const Ldtk_TilesetCache& ts : rows)
    for (const LdtkJson* tag : LdtkJson_Arr(ts.json, "tags"))
      if (tag && tag->kind == LdtkJson_Kind::String && std::find(groups.begin(), groups.end(), tag->text) == groups.end())
        groups.emplace_back(tag->text);
  for (const std::string& group : groups) {
    // With one group, which means no tags at all, no header is drawn.
    if (groups.size() > 1) {
      std::string header = group.empty() ? "UNTAGGED" : group;
      // Only ASCII letters are upper-cased; other bytes stay as they are.
      for (char& c : header)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      UI_DimText(header);
    }
    for (const Ldtk_TilesetCache& ts : rows) {
      const std::span<LdtkJson* const> tags = LdtkJson_Arr(ts.json, "tags");
      // A tileset with no tags has "" as its first tag and so falls in the untagged group.
      const std::string first = tags.empty() || !tags[0] ? "" : std::string(tags[0]->text);
      if (first != group || !level_filter_match(filter, ts.identifier)) continue;
      const bool embedded = ts.relPath.empty();
      const std::string id(ts.identifier);
      const std::string tip =
          Text_Format("%s: %dx%d px, %d px tiles%s. Right-click for more.", id.c_str(), int(ts.pxWid), int(ts.pxHei),
                      int(ts.tileGridSize), embedded ? " (LDtk's embedded atlas: no image file here)" : "");
      // A click selects the row and clears the paint tag, since a paint tag names a value of the
      // old tileset's tag enum.
      if (defs_row(std::string(embedded ? "[embedded] " : "") + id, "tsl", ts.uid, ts.uid == lt.selected, 22,
                   "defs.tileset:" + id, tip, TILESETS_TOPIC)) {
        lt.selected = ts.uid;
        lt.paintTag.clear();
      }
      // Each row's popup id carries its uid, so the menus of different rows stay apart; a negative
      // uid gets an empty id.
      const std::string menu = ts.uid < 0 ? std::string() : Text_Format("##tsctx%lld", static_cast<long long>(ts.uid));
      if (!ImGui::BeginPopupContextItem(menu.c_str())) continue;
      const bool changed = tileset_menu(doc, ts);
      if (changed) ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
      // After a change the popup is already closed, and the list child is ended here; returning
      // false makes LevelTilesets_Page skip the form for this frame.
      if (changed) {
        ImGui::EndChild();
        return false;
      }
    }
  }
  // The list's own context menu, opened on empty space, pastes at the end (after -1); here the
  // popup and the child are both ended inside this branch.
  if (defs_list_end("##tslistctx")) {
    if (ctx_item(DEFS_ICON_PASTE, "Paste tileset", "Paste the copied tileset at the end", !lt.clipboard.empty())) {
      Ldtk_Doc_Checkpoint(doc, -1, "Paste Tileset");
      const int64_t made = Ldtk_Doc_PasteTileset(doc, lt.clipboard, -1);
      if (made > 0) lt.selected = made;
    }
    ImGui::EndPopup();
    ImGui::EndChild();
  }
  return true;
}

void tileset_form(Ldtk_Doc* doc) {
  // A negative selection means nothing is picked, and a uid no longer found (for example after
  // undo) also shows the hint.
  const Ldtk_TilesetCache* cached = lt.selected >= 0 ? Ldtk_Doc_Tileset(doc, lt.selected) : nullptr;
  if (!cached) {
    UI_DimText("Pick a tileset, or add one from an image.");
    return;
  }
  // The form reads a copy of the cached record and not the pointer, because the edits below change
  // the document while the form still uses these values.
  const Ldtk_TilesetCache ts = *cached;
  const int64_t uid = ts.uid;
  LdtkJson* obj = ts.json;
  UI_PanelTitle(ICON_GRID, ts.identifier, ts.relPath.empty() ? std::string_view("embedded atlas") : ts.relPath,
                ImGui::GetContentRegionAvail().x - 90);
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 82);
  if (header_button(DEFS_ICON_CLONE, "defs.tileset.duplicate", "Duplicate the tileset")) {
    Ldtk_Doc_Checkpoint(doc, -1, "Duplicate Tileset");
    const std::string text = LdtkJson_ToString(obj, LdtkJson_Style::Minified);
    if (!text.empty()) {
      const int64_t made = Ldtk_Doc_PasteTileset(doc, text, uid);
      if (made > 0) lt.selected = made;
    }
    // It returns after the duplicate even when serializing gave nothing, so nothing else is drawn
    // from the old state this frame.
    return;
  }
  ImGui::SameLine(0, 2);
  if (header_button(DEFS_ICON_TRASH, "defs.tileset.remove", "Delete the tileset (asks when it is used)")) {
    delete_tileset(uid);
    return;
  }
  ImGui::SameLine(0, 2);
  if (header_button(DEFS_ICON_HELP, "defs.tileset.help", "Tilesets in the reference")) defs_ref_open(TILESETS_TOPIC);
  // From here on the properties table is open: each early return below calls ImGui::EndTable
  // first, and so must any new one.
  if (!UI_BeginProps("##ts_t")) return;
  UI_PropLabel("Identifier");
  std::string name;
  // defs_text_edit reports the text when it is applied; an empty result is ignored.
  const bool renamed = defs_text_edit("defs.tileset.name", obj, "identifier", &name);
  Drive_Item("defs.tileset.name");
  level_tip("Its name (unique; Enter applies)", TILESETS_TOPIC);
  if (renamed && !name.empty()) {
    Ldtk_Doc_Checkpoint(doc, -1, "Rename Tileset");
    // Names of only spaces and tabs are ignored, and so is a name that cleans to the current
    // identifier, as when only its case or spacing differs in ways the cleaning removes.
    const bool blank = std::all_of(name.begin(), name.end(), [](char c) { return c == ' ' || c == '\t'; });
    if (!blank && Ldtk_Doc_CleanIdentifier(doc, name, &doc->allocator) != ts.identifier) {
      // The name is made unique among "tilesets" before it is written, then the definition caches
      // are refreshed and the document is marked as changed.
      LdtkJson_SetStr(obj, "identifier", Ldtk_Doc_UniqueIdentifier(doc, "tilesets", name, &doc->allocator),
                      &doc->allocator);
      Ldtk_Doc_RefreshDefs(doc);
      Ldtk_Doc_Mark(doc);
    }
    ImGui::EndTable();
    return;
  }
  if (!ts.relPath.empty()) {
    UI_PropLabel("Image");
    const std::string current(ts.relPath);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 30);
    std::string picked;
    if (ImGui::BeginCombo("##tsimage", current.c_str())) {
      for (std::string_view file : image_files()) {
        const std::string path(file);
        // Entries are marked selected by comparing their document-relative form with the current
        // path, since the combo lists project-relative paths.
        if (ImGui::Selectable(path.c_str(), defs_doc_rel(path) == current)) picked = path;
        Drive_Item("pick:" + path);
      }
      ImGui::EndCombo();
    }
    Drive_Item("defs.tileset.image");
    level_tip("Another image for the tileset (tiles keep their place when the size changes)", IMAGE);
    ImGui::SameLine();
    const bool reload = UI_IconButton(ICON_ROTATE, "defs.tileset.reload", "", 26);
    level_tip("Read the image file again (it is also reloaded when it changes on disk)", IMAGE);
    // A new image and a plain reload both go through reload_image; an empty picked path there
    // means "read the current file again".
    if (!picked.empty() || reload) {
      reload_image(uid, picked);
      ImGui::EndTable();
      return;
    }
    // A texture id of 0 means no texture for this tileset, which the form reports as a missing
    // file.
    if (defs_texture(uid).id == 0) {
      UI_PropLabel("");
      ImGui::TextColored(UI_DANGER, "The image file is missing");
    }
  }
  UI_PropLabel("Tile size");
  int grid = int(ts.tileGridSize);
  const bool gridSet = ImGui::InputInt("##tsgrid", &grid, 1, 8, ImGuiInputTextFlags_EnterReturnsTrue);
  Drive_Item("defs.tileset.tileGridSize");
  level_tip("Tile size in pixels; painted tiles, rules, tags and custom data keep their place in the image", IMAGE);
  // Only sizes of 2 pixels or more that differ from the current one are applied. Going from 16 to
  // 8, for example, remaps painted tiles onto the finer grid; a false result means some tiles had
  // no place on the new grid, as the warning says.
  if (gridSet && grid >= 2 && grid != ts.tileGridSize) {
    // The image goes in so the remapping can use its size; it is freed after the caches are
    // refreshed.
    Image image = img_for(doc, ts);
    Ldtk_Doc_Checkpoint(doc, -1, "Tileset Grid");
    if (Ldtk_Doc_SetTilesetGrid(doc, uid, grid, image))
      tilesets_log(Editor_LogLevel::Info, "Tiles were remapped to the new grid");
    else
      tilesets_log(Editor_LogLevel::Warn, "The bigger grid lost some tiles in the remapping (undo brings them back)");
    defs_after_defs();
    unload(&image);
    ImGui::EndTable();
    return;
  }
  UI_PropLabel("Spacing, padding");
  int spacing = int(ts.spacing), padding = int(ts.padding);
  const float w = (ImGui::GetContentRegionAvail().x - 4) * 0.5f;
  ImGui::SetNextItemWidth(w);
  bool spaced = ImGui::InputInt("##tsspacing", &spacing, 0, 0, ImGuiInputTextFlags_EnterReturnsTrue);
  Drive_Item("defs.tileset.spacing");
  level_tip("Pixels between tiles", IMAGE);
  ImGui::SameLine(0, 4);
  ImGui::SetNextItemWidth(w);
  spaced |= ImGui::InputInt("##tspadding", &padding, 0, 0, ImGuiInputTextFlags_EnterReturnsTrue);
  Drive_Item("defs.tileset.padding");
  level_tip("Pixels around the whole image", IMAGE);
  // Negative spacing or padding is dropped with no message; the image is read and passed as for
  // the grid.
  if (spaced && spacing >= 0 && padding >= 0) {
    Image image = img_for(doc, ts);
    Ldtk_Doc_Checkpoint(doc, -1, "Tileset Spacing");
    Ldtk_Doc_SetTilesetSpacing(doc, uid, spacing, padding, image);
    defs_after_defs();
    unload(&image);
    ImGui::EndTable();
    return;
  }
  UI_PropLabel("Tags");
  // The tags are shown joined into one text, and on Enter split back into a list with
  // defs_split_list.
  std::string tags = defs_join_tags(obj, "tags");
  if (ImGui::InputTextWithHint("##tstags", "none", &tags, ImGuiInputTextFlags_EnterReturnsTrue)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Tileset Tags");
    const std::vector<std::string> pieces = defs_split_list(tags);
    const std::vector<std::string_view> views(pieces.begin(), pieces.end());
    Ldtk_Doc_SetTilesetTags(doc, uid, views);
  }
  Drive_Item("defs.tileset.tags");
  level_tip("Comma-separated: the list groups tilesets by their first tag", TILESETS_TOPIC);
  UI_PropLabel("Tag enum");
  // items and uids run in step: index 0 is "(none)" with uid -1, then one entry for each enum of
  // the project.
  std::vector<std::string> items{"(none)"};
  std::vector<int64_t> uids{-1};
  int current = 0;
  for (const LdtkJson* e : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "enums")) {
    items.emplace_back(ldtk_text(e, "identifier"));
    uids.push_back(ldtk_int(e, "uid", 0));
    // The field's default is -2 so that a tileset without tagsSourceEnumUid matches no enum, not
    // even one whose own uid is missing and read as 0.
    if (uids.back() == ldtk_int(obj, "tagsSourceEnumUid", -2)) current = int(uids.size()) - 1;
  }
  bool picked = false;
  const int chosen = UI_Combo("defs.tileset.tagenum", current, items, false, &picked);
  level_tip("An enum whose values tag tiles (games read them; tiles can carry several). Changing it forgets the tags.",
            TAGS);
  // The table closes before the tag enum is applied, so this return and the lines after it no
  // longer need EndTable.
  ImGui::EndTable();
  if (picked) {
    // A tileset whose tiles carry tags asks first, because changing the enum forgets those tags;
    // the chosen uid waits in lt.tagEnumUid until the dialog is confirmed.
    if (Ldtk_Doc_TilesetHasTags(doc, uid)) {
      lt.tagEnumRequest = true;
      lt.tagEnumUid = uids[size_t(chosen)];
    } else {
      Ldtk_Doc_Checkpoint(doc, -1, "Tag Enum");
      Ldtk_Doc_SetTilesetTagEnum(doc, uid, uids[size_t(chosen)]);
    }
    return;
  }
  UI_DimText(Text_Format("%dx%d px, %dx%d tiles", int(ts.pxWid), int(ts.pxHei), int(ts.cWid), int(ts.cHei)));
  tile_data_editor(uid);
}

void tileset_dialogs(Ldtk_Doc* doc) {
  // A request field raised by delete_tileset opens this dialog; Delete removes the tileset kept in
  // lt.deleteUid, and Escape or Cancel leave everything as it was.
  defs_dialog_request(&lt.deleteRequest, "Delete Tileset###LevelDeleteTileset");
  if (defs_dialog_begin("Delete Tileset###LevelDeleteTileset")) {
    UI_DimText("Layers, entities, fields or enum icons use this tileset:");
    UI_DimText("they lose it (undo brings it back). Delete it?");
    const bool ok = UI_PrimaryButton("Delete", "deletetileset.ok");
    level_tip("Delete it anyway", TILESETS_TOPIC);
    ImGui::SameLine();
    const bool cancel = UI_Button("Cancel", "deletetileset.cancel");
    level_tip("Keep the tileset", TILESETS_TOPIC);
    if (ok) {
      Ldtk_Doc_Checkpoint(doc, -1, "Delete Tileset");
      Ldtk_Doc_RemoveTileset(doc, lt.deleteUid);
      defs_after_defs();
    }
    if (ok || cancel || ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  defs_dialog_request(&lt.tagEnumRequest, "Tag Enum###LevelTagEnum");
  if (defs_dialog_begin("Tag Enum###LevelTagEnum")) {
    UI_DimText("Tiles of this tileset have tags: changing the enum");
    UI_DimText("forgets them (undo brings them back).");
    const bool ok = UI_PrimaryButton("Change", "tagenum.ok");
    level_tip("Use the other enum; the tags go", TAGS);
    ImGui::SameLine();
    const bool cancel = UI_Button("Cancel", "tagenum.cancel");
    level_tip("Keep the tags", TAGS);
    if (ok) {
      Ldtk_Doc_Checkpoint(doc, -1, "Tag Enum");
      // The change goes to lt.selected, the tileset whose form raised the request.
      Ldtk_Doc_SetTilesetTagEnum(doc, lt.selected, lt.tagEnumUid);
    }
    if (ok || cancel || ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
}

// Unpacks a 0xRRGGBB integer and rounds the alpha: 0x3366CC at 0.35 gives red 51, green 102, blue
// 204 and alpha int(89.75 + 0.5) = 90.
ImU32 rgb_color(int64_t rgb, float alpha) {
  return IM_COL32(int((rgb >> 16) & 255), int((rgb >> 8) & 255), int(rgb & 255), int(alpha * 255.0f + 0.5f));
}

}  // namespace

// Looks for users in layer definitions, entity definitions, level fields, entity field definitions
// and enum icon tilesets. A tileset with any user is not removed here but handed to the
// confirmation dialog; an unused one is removed at once with its own checkpoint.
void delete_tileset(int64_t uid) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  bool used = false;
  for (const Ldtk_LayerDefCache& def : doc->layerDefs) used |= def.tilesetDefUid == uid;
  for (const Ldtk_EntityDefCache& def : doc->entityDefs) used |= def.tilesetUid == uid;
  const LdtkJson* defsObj = LdtkJson_Get(doc->root, "defs");
  for (const LdtkJson* f : LdtkJson_Arr(defsObj, "levelFields")) used |= ldtk_int(f, "tilesetUid", -1) == uid;
  for (const LdtkJson* e : LdtkJson_Arr(defsObj, "entities"))
    for (const LdtkJson* f : LdtkJson_Arr(e, "fieldDefs")) used |= ldtk_int(f, "tilesetUid", -1) == uid;
  for (const LdtkJson* e : LdtkJson_Arr(defsObj, "enums")) used |= ldtk_int(e, "iconTilesetUid", -1) == uid;
  if (used) {
    lt.deleteRequest = true;
    lt.deleteUid = uid;
    return;
  }
  Ldtk_Doc_Checkpoint(doc, -1, "Delete Tileset");
  Ldtk_Doc_RemoveTileset(doc, uid);
  defs_after_defs();
}

// Rereads a tileset's image: an empty projectPath rereads the current file and passes an empty
// path, so the stored path is kept; otherwise the project path is made document-relative. A failed
// read is logged and changes nothing, not even the undo history.
void reload_image(int64_t uid, std::string_view projectPath) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  const Ldtk_TilesetCache* ts = uid >= 0 ? Ldtk_Doc_Tileset(doc, uid) : nullptr;
  if (!ts) return;
  const std::string rel = projectPath.empty() ? std::string(ts->relPath) : defs_doc_rel(projectPath);
  Image image = LoadImage(Path_Join(doc->dir, rel).c_str());
  if (!image.data) {
    tilesets_log(Editor_LogLevel::Error, Text_Format("Could not read %s", rel.c_str()));
    return;
  }
  Ldtk_Doc_Checkpoint(doc, -1, projectPath.empty() ? "Reload Tileset Image" : "Tileset Image");
  // Each outcome of the image change is logged: a resize that kept every tile, one that lost
  // tiles, one absorbed by shrinking the padding, or an image of the same size.
  switch (Ldtk_Doc_SetTilesetImage(doc, uid, projectPath.empty() ? std::string() : rel, image)) {
    case Ldtk_TilesetImageResult::Remapped:
      tilesets_log(Editor_LogLevel::Info, "The image's size changed: tiles were remapped to keep their place");
      break;
    case Ldtk_TilesetImageResult::Remap_Loss:
      tilesets_log(Editor_LogLevel::Warn, "The image is smaller: some tiles were lost in the remapping");
      break;
    case Ldtk_TilesetImageResult::Trimmed_Padding:
      tilesets_log(Editor_LogLevel::Info, "The image is smaller by its padding: the padding was reduced");
      break;
    case Ldtk_TilesetImageResult::Ok: tilesets_log(Editor_LogLevel::Info, "Image loaded"); break;
  }
  // The texture reload is optional: the host may leave the callback unset, and then only the
  // definitions are refreshed.
  if (levelDefsHost.reloadTexture) levelDefsHost.reloadTexture(uid);
  defs_after_defs();
  UnloadImage(image);
}

// Edits a tileset's tiles: the tag-paint buttons, the image with its marks, and for the picked
// tile (lt.tile) its custom text, animation and tags. The record is copied, as in the form, since
// the document changes during the call.
void tile_data_editor(int64_t uid) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  const Ldtk_TilesetCache* cached = Ldtk_Doc_Tileset(doc, uid);
  if (!cached) return;
  const Ldtk_TilesetCache ts = *cached;
  UI_SectionHeader("Tiles", true);
  const LdtkJson* tagEnum = Ldtk_Doc_EnumDef(doc, ldtk_int(ts.json, "tagsSourceEnumUid", -1));
  const std::span<LdtkJson* const> values = LdtkJson_Arr(tagEnum, "values");
  if (tagEnum) {
    // The pointer button turns paint mode off; the colour buttons of the enum values toggle
    // painting with one value, and are drawn brighter (scale 1 against 0.4) when active.
    if (UI_IconButton(ICON_POINTER, "defs.tile.painttag:none", "", 24, lt.paintTag.empty())) lt.paintTag.clear();
    level_tip("Click tiles to pick them (their data below)", TAGS);
    for (const LdtkJson* value : values) {
      const std::string id(ldtk_text(value, "id"));
      const int64_t rgb = ldtk_int(value, "color", 0);
      const float k = id == lt.paintTag ? 1.0f : 0.4f;
      ImGui::SameLine();
      ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(float((rgb >> 16) & 255) / 255 * k, float((rgb >> 8) & 255) / 255 * k,
                                                    float(rgb & 255) / 255 * k, 1));
      const bool clicked = ImGui::Button((id + "##pt").c_str());
      ImGui::PopStyleColor();
      Drive_Item("defs.tile.painttag:" + id);
      level_tip(Text_Format("Paint \"%s\": click tiles to tag / untag them", id.c_str()), TAGS);
      if (clicked) lt.paintTag = lt.paintTag == id ? std::string() : id;
    }
  }
  const Defs_Texture tex = defs_texture(uid);
  // With no texture only a note is drawn, and the tile section below is skipped.
  if (tex.id == 0) {
    UI_DimTextWrapped(ts.relPath.empty() ? "LDtk's embedded atlas isn't drawn here."
                                         : "Image not found: " + std::string(ts.relPath));
    return;
  }
  // The scale fits the image to the available width but at most 320 pixels high, clamped to
  // 0.25–3. A 256×512 image in a 400-pixel column gives min(1.5625, 0.625) = 0.625.
  float s = ImGui::GetContentRegionAvail().x / float(std::max(tex.width, 1));
  const float byHeight = 320.0f / float(std::max(tex.height, 1));
  s = std::isnan(s) ? byHeight : std::min(s, byHeight);
  s = std::clamp(s, 0.25f, 3.0f);
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const ImVec2 size(float(tex.width) * s, float(tex.height) * s);
  // An invisible button over the image catches the click; its size is kept at 1 pixel or more, as
  // ImGui needs a nonzero size.
  const bool clicked = ImGui::InvisibleButton("##tiles", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
  Drive_ItemRect("defs.tiles", true, o, ImVec2(o.x + 1, o.y + 1));
  level_tip(lt.paintTag.empty() ? std::string("Click a tile to edit its data")
                                : Text_Format("Click tiles to tag / untag them \"%s\"", lt.paintTag.c_str()),
            TILESETS_TOPIC);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddImage(ImTextureRef(ImTextureID(tex.id)), o, ImVec2(o.x + size.x, o.y + size.y));
  const float g = float(ts.tileGridSize), sp = float(ts.spacing), pad = float(ts.padding);
  const int64_t columns = std::max<int64_t>(ts.cWid, 1);
  // Maps a tile index to the screen position of its top-left corner. With 16-pixel tiles, spacing
  // 1, padding 2, 8 columns and scale 2, tile 10 is column 2, row 1, at o + ((2 + 2·17)·2, (2 +
  // 17)·2) = o + (72, 38).
  auto square = [&](int64_t t) {
    const float col = float(t % columns), row = float(t / columns);
    return ImVec2(o.x + (pad + col * (g + sp)) * s, o.y + (pad + row * (g + sp)) * s);
  };
  // A dot at the top-right of each tile with custom data, in the success colour when that data
  // parses as an animation.
  for (const LdtkJson* entry : LdtkJson_Arr(ts.json, "customData")) {
    const int64_t t = ldtk_int(entry, "tileId", 0);
    const ImVec2 a = square(t);
    const bool animated = Ldtk_Tileset_Anim(&ts, int32_t(t)) != nullptr;
    draw->AddCircleFilled(ImVec2(a.x + g * s - 5, a.y + 5), 3, ImGui::GetColorU32(animated ? UI_SUCCESS : UI_WARNING));
  }
  if (tagEnum) {
    for (const LdtkJson* entry : LdtkJson_Arr(ts.json, "enumTags")) {
      const std::string_view valueId = ldtk_text(entry, "enumValueId");
      // A tag whose value is not found in the enum gets white.
      int64_t rgb = 0xFFFFFF;
      for (const LdtkJson* value : values)
        if (ldtk_text(value, "id") == valueId) rgb = ldtk_int(value, "color", 0);
      const bool painted = !lt.paintTag.empty() && valueId == lt.paintTag;
      // While a value is painted, its tiles get a light fill and the other tags' bars fade to 0.3.
      const float alpha = lt.paintTag.empty() || painted ? 0.9f : 0.3f;
      for (const LdtkJson* id : LdtkJson_Arr(entry, "tileIds")) {
        const ImVec2 a = square(id ? int64_t(id->number) : 0);
        if (painted) draw->AddRectFilled(a, ImVec2(a.x + g * s, a.y + g * s), rgb_color(rgb, 0.35f));
        draw->AddRectFilled(ImVec2(a.x, a.y + g * s - 3), ImVec2(a.x + g * s, a.y + g * s), rgb_color(rgb, alpha));
      }
    }
  }
  if (clicked) {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // The click is mapped back through the same grid as square: with the numbers above, x = o.x +
    // 72 gives (72 − 4) / 34 = 2, column 2. Points outside the tile grid are dropped.
    const int64_t col = int64_t((mouse.x - o.x - pad * s) / ((g + sp) * s));
    const int64_t row = int64_t((mouse.y - o.y - pad * s) / ((g + sp) * s));
    if (col >= 0 && row >= 0 && col < ts.cWid && row < ts.cHei) {
      const int64_t t = row * ts.cWid + col;
      // In paint mode a click toggles the painted tag on that tile; in both modes the tile becomes
      // the picked one.
      if (!lt.paintTag.empty()) {
        Ldtk_Doc_Checkpoint(doc, -1, "Tile Tag");
        Ldtk_Doc_SetTileTag(doc, uid, t, lt.paintTag, !Ldtk_Doc_TileHasTag(doc, uid, t, lt.paintTag));
      }
      lt.tile = t;
    }
  }
  // The picked tile gets an accent frame even when it came from a previous frame or another
  // tileset.
  const ImVec2 sel = square(lt.tile);
  draw->AddRect(sel, ImVec2(sel.x + g * s, sel.y + g * s), ImGui::GetColorU32(UI_ACCENT), 0, 0, 2);
  UI_DimText("Dots: tiles with custom data (green: animated); bars: enum tags.");
  UI_SectionHeader(Text_Format("Tile %lld", static_cast<long long>(lt.tile)), true);
  // A growable text: long custom data is edited whole.
  std::string text(Ldtk_Doc_TileCustomData(doc, uid, lt.tile));
  const bool edited = ImGui::InputTextMultiline("##tile_custom", &text, ImVec2(-1, 70));
  const bool left = ImGui::IsItemDeactivated();
  Drive_Item("defs.tile.custom");
  level_tip("Free text for your scripts (node:ldtk_get_tile(layer, x, y).custom_data); \"anim=\" / \"fps=\" lines "
            "animate the tile",
            ANIM);
  // The merge key names the tileset and tile; it only needs to differ between
  // boxes, so it is built as an address-sized number and never dereferenced.
  const void* key = reinterpret_cast<const void*>(static_cast<uintptr_t>(uid * 100003 + lt.tile + 1));
  // Only a real change is written; defs_drag_step groups the typing under the key into one undo
  // step, and defs_drag_end closes it when the box loses focus.
  if (edited && text != Ldtk_Doc_TileCustomData(doc, uid, lt.tile)) {
    defs_drag_step(doc, key, "Tile Data");
    Ldtk_Doc_SetTileCustomData(doc, uid, lt.tile, text);
  }
  if (left) defs_drag_end(doc, key);
  // The parser allocates from this arena, which lives until the end of the function.
  std::pmr::monotonic_buffer_resource scratch;
  Ldtk_TileAnim anim;
  const bool animated = Ldtk_ParseTileAnim(Ldtk_Doc_TileCustomData(doc, uid, lt.tile), &scratch, &anim);
  if (animated) {
    std::string frames;
    for (int32_t f : anim.frames) frames += (frames.empty() ? "" : ", ") + std::to_string(f);
    UI_DimText(Text_Format("Animated: %s at %g fps", frames.c_str(), double(anim.fps)));
  }
  if (UI_Button(Text_Format("%s  Animate with picked tiles", ICON_PLAY), "defs.tile.animate")) {
    if (GlobalLevel.tileSel.size() < 2) {
      tilesets_log(Editor_LogLevel::Info, "Pick two or more tiles (the frames, in order) in the Layers panel's tileset first");
    } else {
      Ldtk_Doc_Checkpoint(doc, -1, "Tile Animation");
      // A tile that is already animated keeps its fps; a new animation starts at 8.
      Ldtk_Doc_SetTileAnimation(doc, uid, lt.tile, GlobalLevel.tileSel, animated ? anim.fps : 8.0f);
    }
  }
  level_tip("The frames: tiles picked in the Layers panel's tileset, left to right, top to bottom", ANIM);
  if (animated) {
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80);
    float fps = anim.fps;
    // Only a positive fps entered with Enter is applied; the frames are copied into a vector and
    // written again with the new rate.
    if (ImGui::InputFloat("fps##tile_fps", &fps, 0, 0, "%.1f", ImGuiInputTextFlags_EnterReturnsTrue) && fps > 0) {
      const std::vector<int32_t> frames(anim.frames.begin(), anim.frames.end());
      Ldtk_Doc_Checkpoint(doc, -1, "Tile Animation");
      Ldtk_Doc_SetTileAnimation(doc, uid, lt.tile, frames, fps);
    }
    Drive_Item("defs.tile.fps");
    level_tip("Frames per second (Enter applies)", ANIM);
    ImGui::SameLine();
    if (UI_Button("Stop", "defs.tile.animate.stop")) {
      Ldtk_Doc_Checkpoint(doc, -1, "Tile Animation");
      // No frames and 0 fps remove the animation.
      Ldtk_Doc_SetTileAnimation(doc, uid, lt.tile, {}, 0);
    }
    level_tip("No animation for this tile", ANIM);
  }
  if (tagEnum) {
    UI_DimText("Tags:");
    for (const LdtkJson* value : values) {
      const std::string id(ldtk_text(value, "id"));
      ImGui::SameLine();
      // One checkbox for each value of the enum, each a separate undoable change.
      bool on = Ldtk_Doc_TileHasTag(doc, uid, lt.tile, id);
      if (ImGui::Checkbox((id + "##tag").c_str(), &on)) {
        Ldtk_Doc_Checkpoint(doc, -1, "Tile Tag");
        Ldtk_Doc_SetTileTag(doc, uid, lt.tile, id, on);
      }
      Drive_Item("defs.tile.tag:" + id);
      level_tip(Text_Format("Tag this tile \"%s\"", id.c_str()), TAGS);
    }
  }
}

// The form is drawn only when the list finished the frame without a change. The dialogs come last
// and always, so a request raised by the list or the form opens on this same frame.
void LevelTilesets_Page() {
  Ldtk_Doc* doc = GlobalLevel.doc;
  if (tileset_list(doc)) {
    defs_props_begin("##tileset_props");
    tileset_form(doc);
    defs_props_end();
  }
  tileset_dialogs(doc);
}
