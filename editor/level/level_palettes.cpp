#include "editor/level/level_palettes.h"

#include "editor/level/level_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_tiles.h"

void palette_save_selection(int64_t tilesetUid) {
  Level_State& lv = GlobalLevel;
  if (!lv.doc || lv.tileSel.size() < 2) return;
  // An unknown tileset changes nothing, so it records no step either.
  if (!Ldtk_Doc_Tileset(lv.doc, tilesetUid)) return;
  Ldtk_Doc_Checkpoint(lv.doc, -1, "Save Tile Selection");
  Ldtk_Doc_SaveTileSelection(lv.doc, tilesetUid, lv.tileSel, lv.tileRandom);
}
