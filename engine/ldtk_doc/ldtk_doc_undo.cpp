#include "engine/ldtk_doc/ldtk_doc_undo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_rules.h"

namespace {

void undo_mark_level(Ldtk_DocLevel* level) {
  for (Ldtk_DocLayer& layer : level->layers) layer.gridDirty = layer.autoDirty = true;
  level->dirty = true;
}

bool undo_step(Ldtk_Doc* doc, std::pmr::vector<Ldtk_UndoEntry>* from, std::pmr::vector<Ldtk_UndoEntry>* to,
               std::string* error) {
  if (from->empty()) return false;
  doc->mergeKey = nullptr;
  // A cell step re-runs the rules, which joins the queued runs; the others
  // snapshot the level or project and rebuild its records, so the queued
  // runs are put in place first.
  if (from->back().kind != Ldtk_UndoKind::Cells) Ldtk_Doc_FinishRules(doc);
  Ldtk_UndoEntry inverse(doc->baseAllocator);
  if (!ldtk_apply_entry(doc, from->back(), &inverse, error)) return false;
  const bool levelStep = from->back().kind == Ldtk_UndoKind::Level;
  ldtk_undo_free(doc, &from->back());
  from->pop_back();
  to->push_back(std::move(inverse));
  // A restored level (moved or resized back) brings back its own neighbours
  // only: every other level's follow, and those that change are written at
  // the next save. Cell steps move no level, and project steps restore all.
  if (levelStep) Ldtk_Doc_UpdateNeighbours(doc);
  Ldtk_Doc_Mark(doc);
  return true;
}

// Keeps of a stroke's snapshot the earlier values of the cells that differ
// from the layer, as runs, and its tiles only when they changed. A snapshot
// whose runs would take more room than its cells stays whole.
void undo_compact_cells(Ldtk_UndoEntry* entry, const Ldtk_DocLayer& layer, bool tilesChanged) {
  std::pmr::memory_resource* allocator = entry->intGrid.get_allocator().resource();
  if (!tilesChanged) std::pmr::vector<Ldtk_DocTile>(allocator).swap(entry->gridTiles);
  entry->hasTiles = tilesChanged;
  if (entry->intGrid.size() != layer.intGrid.size()) return;
  std::pmr::vector<Ldtk_CellRun> runs(allocator);
  const int32_t* before = entry->intGrid.data();
  const int32_t* now = layer.intGrid.data();
  const size_t n = entry->intGrid.size();
  const size_t limit = n * sizeof(int32_t) / sizeof(Ldtk_CellRun);
  for (size_t i = 0; i < n; ++i) {
    if (before[i] == now[i]) continue;
    if (!runs.empty() && size_t(runs.back().start) + size_t(runs.back().count) == i && runs.back().value == before[i]) {
      ++runs.back().count;
      continue;
    }
    if (runs.size() >= limit) return;
    runs.push_back({(int32_t)i, 1, before[i]});
  }
  entry->cellRuns = std::move(runs);
  std::pmr::vector<int32_t>(allocator).swap(entry->intGrid);
  entry->compact = true;
}

// Puts a compact cell step's values and tiles into the layer, and the values
// and tiles they replace into `inverse`.
void undo_apply_runs(const Ldtk_UndoEntry& entry, Ldtk_DocLayer* layer, Ldtk_UndoEntry* inverse) {
  inverse->compact = true;
  inverse->hasTiles = entry.hasTiles;
  const size_t n = layer->intGrid.size();
  for (const Ldtk_CellRun& run : entry.cellRuns) {
    const size_t end = std::min(n, size_t(run.start) + size_t(run.count));
    for (size_t i = size_t(run.start); i < end; ++i) {
      const int32_t value = layer->intGrid[i];
      std::pmr::vector<Ldtk_CellRun>& runs = inverse->cellRuns;
      if (!runs.empty() && size_t(runs.back().start) + size_t(runs.back().count) == i && runs.back().value == value)
        ++runs.back().count;
      else
        runs.push_back({(int32_t)i, 1, value});
      layer->intGrid[i] = run.value;
    }
  }
  if (entry.hasTiles) {
    inverse->gridTiles.assign(layer->gridTiles.begin(), layer->gridTiles.end());
    layer->gridTiles.assign(entry.gridTiles.begin(), entry.gridTiles.end());
  }
}

}  // namespace

size_t ldtk_undo_cells_bytes(const Ldtk_UndoEntry& entry) {
  return entry.intGrid.size() * sizeof(int32_t) + entry.cellRuns.size() * sizeof(Ldtk_CellRun) +
         entry.gridTiles.size() * sizeof(Ldtk_DocTile);
}

Ldtk_UndoEntry ldtk_capture_cells(Ldtk_Doc* doc, int64_t level, int64_t layer, std::string_view label) {
  const Ldtk_DocLayer& source = doc->levels[(size_t)level].layers[(size_t)layer];
  Ldtk_UndoEntry entry(doc->baseAllocator);
  entry.kind = Ldtk_UndoKind::Cells;
  entry.label = label;
  entry.level = level;
  entry.layer = layer;
  entry.intGrid.assign(source.intGrid.begin(), source.intGrid.end());
  entry.gridTiles.assign(source.gridTiles.begin(), source.gridTiles.end());
  return entry;
}

void ldtk_undo_push(Ldtk_Doc* doc, Ldtk_UndoEntry&& entry) {
  doc->mergeKey = nullptr;
  if (doc->undo.size() >= LDTK_UNDO_LIMIT) {
    ldtk_undo_free(doc, &doc->undo.front());
    doc->undo.erase(doc->undo.begin());
  }
  doc->undo.push_back(std::move(entry));
  for (Ldtk_UndoEntry& redo : doc->redo) ldtk_undo_free(doc, &redo);
  doc->redo.clear();
}

void Ldtk_Doc_Checkpoint(Ldtk_Doc* doc, int64_t level, std::string_view label) {
  Ldtk_Doc_FinishRules(doc);  // the snapshot holds the finished tiles
  Ldtk_UndoEntry entry(doc->baseAllocator);
  entry.label = label;
  entry.level = level;
  if (level >= 0 && (size_t)level < doc->levels.size()) {
    entry.kind = Ldtk_UndoKind::Level;
    ldtk_level_texts(doc, level, &entry.texts);
  } else {
    entry.kind = Ldtk_UndoKind::Project;
    ldtk_project_texts(doc, &entry.texts);
  }
  ldtk_undo_push(doc, std::move(entry));
}

void Ldtk_Doc_BeginCells(Ldtk_Doc* doc, int64_t level, int64_t layer, std::string_view label) {
  doc->pendingCells.reset();
  doc->pendingCells.emplace(ldtk_capture_cells(doc, level, layer, label));
}

void Ldtk_Doc_EndCells(Ldtk_Doc* doc) {
  if (!doc->pendingCells) return;
  Ldtk_UndoEntry entry = std::move(*doc->pendingCells);
  doc->pendingCells.reset();
  const Ldtk_DocLayer& layer = doc->levels[(size_t)entry.level].layers[(size_t)entry.layer];
  const bool cellsDiffer =
      entry.intGrid.size() != layer.intGrid.size() ||
      std::memcmp(entry.intGrid.data(), layer.intGrid.data(), entry.intGrid.size() * sizeof(int32_t)) != 0;
  bool tilesDiffer = entry.gridTiles.size() != layer.gridTiles.size();
  for (size_t i = 0; !tilesDiffer && i < entry.gridTiles.size(); ++i) {
    const Ldtk_DocTile& a = entry.gridTiles[i];
    const Ldtk_DocTile& b = layer.gridTiles[i];
    tilesDiffer = a.t != b.t || a.coord != b.coord || a.f != b.f;
  }
  if (cellsDiffer || tilesDiffer) {
    undo_compact_cells(&entry, layer, tilesDiffer);
    ldtk_undo_push(doc, std::move(entry));
  } else {
    ldtk_undo_free(doc, &entry);
  }
}

bool ldtk_apply_entry(Ldtk_Doc* doc, const Ldtk_UndoEntry& entry, Ldtk_UndoEntry* inverse, std::string* error) {
  std::pmr::memory_resource* allocator = &doc->allocator;
  auto unreadable = [&]() {
    if (error) *error = "The saved state of \"" + std::string(entry.label) + "\" could not be read";
    return false;
  };
  inverse->kind = entry.kind;
  inverse->label = entry.label;
  inverse->layer = 0;
  switch (entry.kind) {
    case Ldtk_UndoKind::Cells: {
      Ldtk_DocLevel& level = doc->levels[(size_t)entry.level];
      Ldtk_DocLayer& layer = level.layers[(size_t)entry.layer];
      if (entry.compact) {
        inverse->level = entry.level;
        inverse->layer = entry.layer;
        undo_apply_runs(entry, &layer, inverse);
      } else {
        *inverse = ldtk_capture_cells(doc, entry.level, entry.layer, entry.label);
        std::copy_n(entry.intGrid.begin(), std::min(layer.intGrid.size(), entry.intGrid.size()), layer.intGrid.begin());
        layer.gridTiles.assign(entry.gridTiles.begin(), entry.gridTiles.end());
      }
      layer.gridDirty = true;
      level.dirty = true;
      Ldtk_Doc_ApplyRulesFull(doc, entry.level);
      return true;
    }
    case Ldtk_UndoKind::Level: {
      if (entry.texts.size() < 2) return unreadable();
      LdtkJson* object = LdtkJson_ParseHeld(entry.texts[0], allocator);
      LdtkJson* external = entry.texts[1].empty() ? nullptr : LdtkJson_ParseHeld(entry.texts[1], allocator);
      if (!object || object->kind != LdtkJson_Kind::Object) return unreadable();
      if (!entry.texts[1].empty() && (!external || external->kind != LdtkJson_Kind::Object)) return unreadable();
      inverse->level = entry.level;
      ldtk_level_texts(doc, entry.level, &inverse->texts);
      Ldtk_DocLevel& level = doc->levels[(size_t)entry.level];
      for (LdtkJson*& item : doc->worlds[(size_t)level.world].levels->items) {
        if (item == level.level) item = object;
      }
      level.level = object;
      if (external) level.external = external;
      level.data = level.external ? level.external : object;
      ldtk_level_index_layers(doc, &level);
      undo_mark_level(&level);
      return true;
    }
    case Ldtk_UndoKind::Project: {
      if (entry.texts.empty()) return unreadable();
      // The whole tree is replaced: it is read into a fresh document arena
      // and the old one goes, so undoing and redoing the project does not
      // pile up copies of it.
      Arena previous = doc->arena;
      doc->arena = Arena{};
      doc->arena.minBlockSize = LDTK_DOC_ARENA_BLOCK;
      auto restore = [&]() {
        Arena_Destroy(&doc->arena);
        doc->arena = previous;
        return unreadable();
      };
      if (!Arena_Reserve(&doc->arena, LDTK_DOC_ARENA_BLOCK)) return restore();
      LdtkJson* root = LdtkJson_ParseHeld(entry.texts[0], allocator);
      if (!root || root->kind != LdtkJson_Kind::Object) return restore();
      std::vector<LdtkJson*> externals;
      for (size_t i = 1; i < entry.texts.size(); ++i) {
        LdtkJson* tree = entry.texts[i].empty() ? nullptr : LdtkJson_ParseHeld(entry.texts[i], allocator);
        if (!entry.texts[i].empty() && (!tree || tree->kind != LdtkJson_Kind::Object)) return restore();
        externals.push_back(tree);
      }
      inverse->level = -1;
      ldtk_project_texts(doc, &inverse->texts);
      doc->path = LdtkJson_CopyText(doc->path, allocator);
      doc->dir = LdtkJson_CopyText(doc->dir, allocator);
      doc->root = root;
      ldtk_doc_build_trees(doc, externals);
      // Both definition generations now point into the new tree.
      Ldtk_Doc_RefreshDefs(doc);
      Arena_Destroy(&previous);
      for (Ldtk_DocLevel& level : doc->levels) undo_mark_level(&level);
      return true;
    }
  }
  return unreadable();
}

bool Ldtk_Doc_Undo(Ldtk_Doc* doc, std::string* error) { return undo_step(doc, &doc->undo, &doc->redo, error); }

bool Ldtk_Doc_Redo(Ldtk_Doc* doc, std::string* error) { return undo_step(doc, &doc->redo, &doc->undo, error); }
