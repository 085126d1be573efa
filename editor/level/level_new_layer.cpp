/*
 * Holds the New Layer modal's choices in one shared record and turns them into a layer definition.
 * Level_OpenNewLayer resets the record and raises its dialogOpen flag. Level_NewLayerDialog runs
 * each frame: it turns that flag into an open popup, edits the record through its widgets, and on
 * Create calls Level_CreateNewLayer. That function records one undo checkpoint, then adds the
 * definition and adjusts its grid size and auto source. It then selects the definition in the
 * panel and makes it the active layer of the current level.
 */
#include "editor/level/level_new_layer.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_selection.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_topics.h"
#include "editor/shell/ui_style.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"

// The one record read by the opener, the dialog and the creator; being global, its fields persist
// between frames while the modal is up and until the next Level_OpenNewLayer.
Level_New_Layer newLayer;

namespace {

// The part after ### is the ImGui ID, so OpenPopup and BeginPopupModal pair up by that ID whatever
// the visible title.
constexpr const char* NEW_LAYER_PROMPT = "New Layer###LevelNewLayer";
// Indexed by newLayer.type (0 IntGrid, 1 Entities, 2 Tiles, 3 AutoLayer); also used to tell
// whether the identifier is still a default label.
constexpr const char* TYPE_LABELS[4] = {"IntGrid", "Entities", "Tiles", "AutoLayer"};
constexpr const char* NEW_LAYER_TOPIC = "layer.new";

// Zero-fills the whole buffer first so no bytes of a longer earlier name survive, then copies at
// most size - 1 bytes, keeping the last byte a terminator; a 70-byte text keeps its first 63
// bytes.
void set_name(std::string_view text) {
  newLayer.name.fill('\0');
  std::copy_n(text.begin(), std::min<size_t>(text.size(), newLayer.name.size() - 1), newLayer.name.begin());
}

}  // namespace

void Level_OpenNewLayer() {
  // Value-initialising the record drops the previous dialog's type, tileset and source choice.
  newLayer = Level_New_Layer{};
  newLayer.dialogOpen = true;
  set_name("IntGrid");
  // Without a document, or when defaultGridSize is missing or not a number, the cell size is 16; a
  // fractional number is truncated by the int32_t cast.
  const LdtkJson* grid = GlobalLevel.doc ? LdtkJson_Get(GlobalLevel.doc->root, "defaultGridSize") : nullptr;
  newLayer.cellSize = grid && grid->kind == LdtkJson_Kind::Number ? int32_t(grid->number) : 16;
}

int64_t Level_CreateNewLayer() {
  Level_State& lv = GlobalLevel;
  Ldtk_Doc* doc = lv.doc;
  if (!doc) return -1;
  // The checkpoint comes before any change so the add and the grid and source edits below undo as
  // one step.
  Ldtk_Doc_Checkpoint(doc, -1, "Add Layer");
  const int64_t tilesets = int64_t(doc->tilesets.size());
  // newLayer.tileset is 1-based with 0 for none, so it maps to index tileset - 1; 0, or a value
  // past the current list, gives -1 (no tileset).
  const int64_t tilesetUid =
      newLayer.tileset >= 1 && newLayer.tileset <= tilesets ? doc->tilesets[size_t(newLayer.tileset - 1)].uid : -1;
  const int64_t uid = Ldtk_Doc_AddLayerDef(doc, int(newLayer.type), newLayer.name.data(), tilesetUid);
  // Clamped again here so a zero or negative value in the global record never reaches the grid
  // setter.
  const int32_t cell = std::max<int32_t>(newLayer.cellSize, 1);
  bool changed = false;
  // The grid is written only when it differs from what the new definition was given.
  if (const Ldtk_LayerDefCache* def = Ldtk_Doc_LayerDef(doc, uid); def && def->gridSize != cell) {
    Ldtk_Doc_SetLayerGrid(doc, uid, cell);
    changed = true;
  }
  // Type 3 is AutoLayer; sourceUid -1 means no source was picked, and then nothing is written.
  if (newLayer.type == 3 && newLayer.sourceUid >= 0) {
    const Ldtk_LayerDefCache* def = Ldtk_Doc_LayerDef(doc, uid);
    if (def && ldtk_int(def->json, "autoSourceLayerDefUid", -1) != newLayer.sourceUid)
      LdtkJson_Set(def->json, "autoSourceLayerDefUid", LdtkJson_NewInt(newLayer.sourceUid, &doc->allocator),
                   &doc->allocator);
    changed = true;
  }
  // One change notification after both edits rather than one per edit.
  if (changed) Ldtk_Doc_LayerDefChanged(doc, uid);
  // LevelDefs_Select is a function pointer and may be unset, so it is checked before the call.
  if (LevelDefs_Select) LevelDefs_Select(Level_Panel_Tab::Layers, uid);
  // Looks for the new definition among the current level's layer slots by uid and makes that slot
  // active; skipped when the level index is out of range.
  if (lv.level >= 0 && lv.level < int64_t(doc->levels.size())) {
    for (size_t i = 0; i < doc->levels[size_t(lv.level)].layers.size(); ++i) {
      const Ldtk_LayerDefCache* def = level_layer_def(int64_t(i));
      if (def && def->uid == uid) {
        lv.layer = int64_t(i);
        lv.layerDefUid = uid;
      }
    }
  }
  // These follow-ups work on level state, so they run only when the document has at least one
  // level.
  if (!doc->levels.empty()) {
    level_follow_layer_uid();
    level_clear_selection();
    level_sync_palette();
  }
  return uid;
}

void Level_NewLayerDialog(EditorState* state) {
  (void)state;
  Ldtk_Doc* doc = GlobalLevel.doc;
  // dialogOpen is a one-shot request: it is cleared here and OpenPopup is called within the frame
  // that draws the modal.
  if (newLayer.dialogOpen) {
    newLayer.dialogOpen = false;
    ImGui::OpenPopup(NEW_LAYER_PROMPT);
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Centred on the main viewport and 420 px wide only when it appears, so a moved modal stays
  // where the user put it; height 0 leaves the height to AlwaysAutoResize.
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(420, 0), ImGuiCond_Appearing);
  // Nothing is drawn while the modal is closed; from here on the function always reaches EndPopup.
  if (!ImGui::BeginPopupModal(NEW_LAYER_PROMPT, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  if (UI_BeginProps("##newlayer")) {
    UI_PropLabel("Type");
    const std::vector<std::string> types(std::begin(TYPE_LABELS), std::end(TYPE_LABELS));
    bool changed = false;
    const int type = UI_Combo("defs.newlayer.type", int(newLayer.type), types, false, &changed);
    if (changed) {
      const std::string_view name = newLayer.name.data();
      // The identifier follows the type only while it still equals one of the default labels:
      // switching IntGrid to Tiles renames "IntGrid" to "Tiles", but a typed "Walls" is kept.
      if (std::find(types.begin(), types.end(), name) != types.end()) set_name(TYPE_LABELS[type]);
      newLayer.type = type;
    }
    level_tip("IntGrid: painted values (collisions, terrain) that rules can turn into tiles. Entities: objects. "
              "Tiles: painted tiles. Auto layer: tiles from another layer's values.",
              NEW_LAYER_TOPIC);
    UI_PropLabel("Identifier");
    // Edits the fixed 64-byte buffer in place; the size limits ImGui's writes to it.
    ImGui::InputText("##nl_name", newLayer.name.data(), newLayer.name.size());
    Drive_Item("defs.newlayer.name");
    level_tip("Its name (letters, digits, _)", NEW_LAYER_TOPIC);
    UI_PropLabel("Grid size");
    ImGui::InputInt("##nl_grid", &newLayer.cellSize, 1, 8);
    level_tip("Cell size in pixels", NEW_LAYER_TOPIC);
    // Clamped after the input so a typed 0 or negative size never stays in the record.
    newLayer.cellSize = std::max(newLayer.cellSize, 1);
    if (newLayer.type != 1) {
      UI_PropLabel("Tileset");
      // Index 0 is "(none)", so combo index n is the n-th tileset, the same 1-based numbering the
      // record uses.
      std::vector<std::string> names{"(none)"};
      for (const Ldtk_TilesetCache& tileset : doc->tilesets) names.emplace_back(tileset.identifier);
      // Clamped before it is shown so an index past the current tileset list falls back to the
      // last entry.
      newLayer.tileset = std::clamp<int64_t>(newLayer.tileset, 0, int64_t(doc->tilesets.size()));
      bool picked = false;
      newLayer.tileset = UI_Combo("defs.newlayer.tileset", int(newLayer.tileset), names, false, &picked);
      level_tip("The tileset it paints from (Tiles) or its rules place (IntGrid, Auto)", NEW_LAYER_TOPIC);
    }
    if (newLayer.type == 3) {
      UI_PropLabel("Rules read");
      std::vector<std::string> names{"(none)"};
      std::vector<int64_t> uids{-1};
      // current stays 0 ("(none)") when the stored uid matches no IntGrid definition.
      int current = 0;
      for (const Ldtk_LayerDefCache& def : doc->layerDefs) {
        if (def.type != LdtkLayerType::IntGrid) continue;
        if (def.uid == newLayer.sourceUid) current = int(uids.size());
        names.emplace_back(def.identifier);
        uids.push_back(def.uid);
      }
      bool picked = false;
      const int chosen = UI_Combo("defs.newlayer.source", current, names, false, &picked);
      // Written only on an actual pick, so drawing the combo never changes sourceUid by itself.
      if (picked) newLayer.sourceUid = uids[size_t(chosen)];
      level_tip("The IntGrid layer whose values its rules read", NEW_LAYER_TOPIC);
    }
    // Reached only when UI_BeginProps returned true.
    ImGui::EndTable();
  }
  // These hints only warn; Create stays enabled whatever the tileset and source.
  if (newLayer.type == 2 && newLayer.tileset == 0)
    UI_DimText("Tiles layers paint a tileset's tiles: pick one (or add one in Tilesets).");
  if (newLayer.type == 3 && (newLayer.tileset == 0 || newLayer.sourceUid < 0))
    UI_DimText("Auto layers need a tileset and an IntGrid layer to read.");
  ImGui::Dummy(ImVec2(0, 4));
  bool close = false;
  // Create and Cancel both only set close, so CloseCurrentPopup is called once, before EndPopup.
  if (UI_PrimaryButton("Create", "defs.newlayer.create")) {
    Level_CreateNewLayer();
    close = true;
  }
  level_tip("Add the layer (on top) to every level", NEW_LAYER_TOPIC);
  ImGui::SameLine();
  // Escape counts as Cancel; repeat is off so a held key acts once.
  if (UI_Button("Cancel", "defs.newlayer.cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) close = true;
  level_tip("Close without adding a layer", NEW_LAYER_TOPIC);
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
